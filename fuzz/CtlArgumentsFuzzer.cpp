/*
 * Feeds arbitrary command lines to ParseCtlArguments and aborts on any result that breaks a rule.
 * The input bytes become an argument list, then a null-terminated argv that points into that list,
 * and the parser's answer is sorted into one of four outcomes. Parsed options go on to
 * CheckOptions; the printed file, the help or version text, and the usage error are told apart by
 * exit code and leading text. An exception that leaves the parser is not caught here, so it ends
 * the run as a crash too.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CtlArguments.h"
#include "cli/CtlExitCodes.h"
#include "fuzz/FuzzCheck.h"

namespace {
// Counts the program name too, so at most 63 arguments come from the input.
constexpr size_t MAX_ARGUMENTS = 64;

// The input split at NUL bytes into the arguments after the program name.
std::vector<std::string> SplitArguments(const uint8_t* data, size_t size) {
    // The bytes "a", NUL, "b" give tk318ctl, a, b. Empty input still gives one empty argument
    // after the name, and so does a trailing NUL.
    std::vector<std::string> arguments{"tk318ctl"};
    std::string strCurrent;
    for (size_t i = 0; i < size && arguments.size() < MAX_ARGUMENTS; ++i) {
        if (data[i] == '\0') {
            arguments.push_back(std::move(strCurrent));
            // A moved-from string has an unspecified value, so it is emptied before the next
            // argument is gathered.
            strCurrent.clear();
        } else {
            strCurrent += static_cast<char>(data[i]);
        }
    }
    // Adds the piece after the last NUL. When the limit ended the loop, the list is full and the
    // rest of the input is dropped.
    if (arguments.size() < MAX_ARGUMENTS)
        arguments.push_back(std::move(strCurrent));
    return arguments;
}

void CheckOptions(const CCtlOptions& options) {
    const ReaderSettings& settings = options.settings;
    FuzzCheck(settings.nUltralightStartPage <= 15 && settings.nUltralightStopPage <= 15,
              "pages are 0 to 15");
    FuzzCheck(settings.nDirection == CardNumberDirection::Forward ||
                  settings.nDirection == CardNumberDirection::Reverse,
              "a direction of the two");
    FuzzCheck(settings.nFormat == CardNumberFormat::Hex ||
                  settings.nFormat == CardNumberFormat::Decimal,
              "a format of the two");
    FuzzCheck(settings.nKeyType == KeyType::KeyA || settings.nKeyType == KeyType::KeyB,
              "a key type of the two");
    // The count is in milliseconds: 10 is 0.01 s and 3600 * 1000 is an hour.
    FuzzCheck(options.timeout.count() >= 10 && options.timeout.count() <= 3600 * 1000,
              "the timeout is 0.01 s to an hour");
    FuzzCheck(options.nEmulatedReaders <= 16, "at most 16 emulated readers");
    // Without emulated readers the answer must still be Acknowledge.
    FuzzCheck(options.nEmulatedReaders > 0 || options.nEmulatedAnswer == ReaderAnswer::Acknowledge,
              "an emulated answer needs --emulate");
    FuzzCheck(!options.nBaudRate || options.nCommand == CtlCommand::Baud, "a rate belongs to baud");
    FuzzCheck(!(options.bAll && !options.strDevice.empty()), "--all excludes --device");
}
} // namespace

// Any command line: parsing never throws, and its result is either options that keep every
// limit, or the help or --version's line, or --print-config's file, or a usage error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> arguments = SplitArguments(data, size);
    std::vector<const char*> argv;
    // The pointers stay valid only while the list is left unchanged, so it is complete before this
    // loop.
    for (const std::string& strArgument : arguments)
        argv.push_back(strArgument.c_str());
    // As in main, a null pointer ends argv and is not part of the count passed on.
    argv.push_back(nullptr);

    const CCtlParseResult result =
        ParseCtlArguments(static_cast<int>(arguments.size()), argv.data());
    if (result.options) {
        FuzzCheck(result.nExitCode == CTL_EXIT_DONE && result.strText.empty() &&
                      result.strJsonOutput.empty(),
                  "parsed options come alone");
        CheckOptions(*result.options);
    } else if (result.strText.rfind("# The options of tk318ctl ", 0) == 0) {
        // This outcome is recognised by its first words, before the exit code is looked at,
        // because the help and the version line also end with CTL_EXIT_DONE.
        FuzzCheck(result.nExitCode == CTL_EXIT_DONE, "--print-config prints a file");
        // The leading newline limits the match to the start of a line, so a commented "# key ="
        // passes.
        FuzzCheck(result.strText.find("\nkey =") == std::string::npos,
                  "the printed file holds no key digits");
    } else if (result.nExitCode == CTL_EXIT_DONE) {
        // The first newline must also be the last character, which makes the text exactly one
        // line. The prefix test comes first, so the text is not empty when size() - 1 is taken.
        const bool bVersion = result.strText.rfind("tk318ctl ", 0) == 0 &&
                              result.strText.find('\n') == result.strText.size() - 1;
        FuzzCheck(bVersion || result.strText.find("Usage:") != std::string::npos,
                  "the help shows the usage, and --version is one line that names the tool");
    } else {
        FuzzCheck(result.nExitCode == CTL_EXIT_USAGE, "a refusal is a usage error");
        // The prefix test also guards back(), which must not be called on an empty string.
        FuzzCheck(result.strText.rfind("tk318ctl: ", 0) == 0 && result.strText.back() == '\n',
                  "a usage error names the tool and ends its line");
        FuzzCheck(result.strJsonOutput.empty() ||
                      (result.strJsonOutput.rfind("{\"error\":", 0) == 0 &&
                       result.strJsonOutput.find("\"exit\":2,") != std::string::npos &&
                       result.strJsonOutput.back() == '\n'),
                  "under --json a usage error is also one document that gives its code");
    }
    return 0;
}
