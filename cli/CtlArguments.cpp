#include "cli/CtlArguments.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include <CLI/CLI.hpp>

#include "cli/CardKey.h"
#include "cli/CtlExitCodes.h"
#include "cli/SettingsFile.h"

namespace {
constexpr const char* EXIT_CODES_FOOTER = R"(Exit codes:
  0  done
  1  the reader answered with a failure
  2  usage error; nothing was sent
  3  no reader attached, or none at --device
  4  no answer within --timeout
  5  I/O error, permission denied included, or stdout not writable
  130, 143  set or baud ended by Ctrl+C (SIGINT) or SIGTERM; monitor and watch end with 0)";

constexpr uint32_t MAX_ULTRALIGHT_PAGE = 15;
constexpr uint32_t MAX_MIFARE_BLOCK = 255;
constexpr uint32_t MAX_EMULATED_READERS = 16;

// Plain decimal digits up to nMax: no sign, no blank, no base prefix.
std::optional<uint32_t> ParseDecimal(std::string_view text, uint32_t nMax) {
    uint32_t value = 0;
    const char* pEnd = text.data() + text.size();
    const auto [pStop, error] = std::from_chars(text.data(), pEnd, value);
    if (text.empty() || error != std::errc() || pStop != pEnd || value > nMax)
        return std::nullopt;
    return value;
}

// "START-STOP", or one number for both; a start above its stop is kept as given.
void ParseRange(const std::string& strOption, const std::string& text, uint32_t nMax,
                uint8_t& nStart, uint8_t& nStop) {
    const size_t dash = text.find('-');
    const std::string_view view = text;
    const auto start = ParseDecimal(view.substr(0, dash), nMax);
    const auto stop = dash == std::string::npos ? start : ParseDecimal(view.substr(dash + 1), nMax);
    if (!start || !stop)
        throw CLI::ValidationError(strOption, "'" + text +
                                                  "' is not START-STOP with numbers 0 to " +
                                                  std::to_string(nMax));
    nStart = static_cast<uint8_t>(*start);
    nStop = static_cast<uint8_t>(*stop);
}

CardKey ParseKey(const std::string& text) {
    const CCardKeyText key = ParseCardKey(text);
    if (!key.abKey)
        throw CLI::ValidationError("--key", key.strError);
    return *key.abKey;
}

std::chrono::milliseconds ParseTimeout(const std::string& text) {
    double seconds = 0;
    const char* pEnd = text.data() + text.size();
    const auto [pStop, error] = std::from_chars(text.data(), pEnd, seconds);
    if (text.empty() || error != std::errc() || pStop != pEnd || !(seconds >= 0.01) ||
        seconds > 3600)
        throw CLI::ValidationError("--timeout",
                                   "'" + text + "' is not a number of seconds from 0.01 to 3600");
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// Two flags that choose between two values; giving both is an error.
template <typename T>
void AddChoice(CLI::App& command, T& value, const std::string& strFirst, T first,
               const std::string& strFirstHelp, const std::string& strSecond, T second,
               const std::string& strSecondHelp) {
    CLI::Option* pFirst = command.add_flag_callback(
        strFirst, [&value, first] { value = first; }, strFirstHelp);
    command
        .add_flag_callback(
            strSecond, [&value, second] { value = second; }, strSecondHelp)
        ->excludes(pFirst);
}

void AddReaderSelection(CLI::App& command, CCtlOptions& options, bool bWithAll) {
    CLI::Option* pDevice =
        command.add_option("--device", options.strDevice, "the reader at this node (see list)")
            ->type_name("PATH")
            ->check(CLI::Validator(
                [](const std::string& strPath) {
                    // Empty would mean "the only reader": not what was asked for.
                    return strPath.empty() ? std::string("the path is empty") : std::string();
                },
                ""));
    if (bWithAll)
        command.add_flag("--all", options.bAll, "every attached reader, all at once")
            ->excludes(pDevice);
}

// What set sends, as set and watch take it.
void AddSettingsOptions(CLI::App& set, CCtlOptions& options) {
    ReaderSettings& settings = options.settings;
    AddChoice(set, settings.bReadCardNumber, "--card-number", true,
              "the reader gives the card number", "--no-card-number", false,
              "it does not (default)");
    AddChoice(set, settings.nDirection, "--forward", CardNumberDirection::Forward,
              "card number in forward byte order (default)", "--reverse",
              CardNumberDirection::Reverse, "in reverse byte order");
    AddChoice(set, settings.nFormat, "--hex", CardNumberFormat::Hex,
              "card number in hex digits (default)", "--decimal", CardNumberFormat::Decimal,
              "in decimal digits");
    AddChoice(set, settings.bReadData, "--data", true, "the reader reads data from the card",
              "--no-data", false, "it does not (default)");
    set.add_option_function<std::string>(
           "--pages",
           [&settings](const std::string& text) {
               ParseRange("--pages", text, MAX_ULTRALIGHT_PAGE, settings.nUltralightStartPage,
                          settings.nUltralightStopPage);
           },
           "Ultralight pages, 0-15 (default 0-0)")
        ->type_name("START-STOP");
    set.add_option_function<std::string>(
           "--blocks",
           [&settings](const std::string& text) {
               ParseRange("--blocks", text, MAX_MIFARE_BLOCK, settings.nMifareStartBlock,
                          settings.nMifareStopBlock);
           },
           "Mifare blocks, 0-255 (default 0-0)")
        ->type_name("START-STOP");
    AddChoice(set, settings.nKeyType, "--key-a", KeyType::KeyA,
              "read the blocks with key A (default)", "--key-b", KeyType::KeyB, "with key B");
    CLI::Option* pKey =
        set.add_option_function<std::string>(
               "--key", [&settings](const std::string& text) { settings.abKey = ParseKey(text); },
               "the key, up to 12 hex digits, two to a byte; an odd last digit makes a byte "
               "alone (default all 0). Other users can see it (ps, shell history): use "
               "--key-file")
            ->type_name("HEX");
    set.add_option_function<std::string>(
           "--key-file",
           [&options](const std::string& strPath) {
               if (strPath.empty())
                   throw CLI::ValidationError("--key-file", "needs a path, or - for standard "
                                                            "input");
               options.strKeyFile = strPath;
           },
           "read the key from this file, or from standard input for -: one line of hex digits "
           "as for --key, read when set runs")
        ->type_name("PATH")
        ->excludes(pKey);
    set.add_option_function<std::string>(
           "--timeout",
           [&options](const std::string& text) { options.timeout = ParseTimeout(text); },
           "how long to wait for the reader's answer (default 2)")
        ->type_name("SECONDS");
}

void AddBaudOptions(CLI::App& baud, CCtlOptions& options) {
    baud.add_option_function<std::string>(
        "RATE",
        [&options](const std::string& text) {
            options.nBaudRate = ParseDecimal(text, std::numeric_limits<uint32_t>::max());
            if (!options.nBaudRate)
                throw CLI::ValidationError(
                    "RATE", "'" + text + "' is not a whole number from 0 to 4294967295");
        },
        "the rate to set; without it, the reader's rate is printed");
    AddReaderSelection(baud, options, true);
}

void AddSetOptions(CLI::App& set, CCtlOptions& options, bool& bPrintConfig) {
    AddSettingsOptions(set, options);
    AddReaderSelection(set, options, true);
    set.add_flag("--print-config", bPrintConfig,
                 "print the settings file (--config) that stands for the options given, and send "
                 "nothing; a key only as key-file")
        ->configurable(false);
}

void AddWatchOptions(CLI::App& watch, CCtlOptions& options) {
    AddSettingsOptions(watch, options);
    watch
        .add_flag("--once", options.bOnce,
                  "end after the first reader, with its exit code, instead of at Ctrl+C or "
                  "SIGTERM")
        ->configurable(false);
}

// Words left over beside --key may be the rest of a key written with blanks: they are not shown.
std::string DescribeParseError(const CLI::ParseError& error, const CLI::App& command) {
    const CLI::Option* pKey = command.get_option_no_throw("--key");
    if (dynamic_cast<const CLI::ExtrasError*>(&error) && pKey && pKey->count() > 0)
        return "arguments were not expected (not shown, as they may hold part of the key: "
               "the key is one word of hex digits)";
    return error.what();
}

void AddEmulation(CLI::App& app, CCtlOptions& options) {
    CLI::Option* pEmulate =
        app.add_option("--emulate", options.nEmulatedReaders,
                       "use N emulated readers (default 1) instead of the attached ones")
            ->expected(0, 1)
            ->default_str("1")
            ->option_text("[=N]")
            ->check(CLI::Range(uint32_t{1}, MAX_EMULATED_READERS));
    app.add_option("--emulate-answer", options.nEmulatedAnswer,
                   "how the emulated readers answer set: ack (default), fail or silent")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, ReaderAnswer>{{"ack", ReaderAnswer::Acknowledge},
                                                {"fail", ReaderAnswer::Fail},
                                                {"silent", ReaderAnswer::Silent}}))
        ->option_text("ack|fail|silent")
        ->needs(pEmulate);
}
} // namespace

CCtlParseResult ParseCtlArguments(int argc, const char* const* argv) {
    CCtlOptions options;
    CLI::App app("Configures TK318 USB RFID readers from the command line.", "tk318ctl");
    app.fallthrough();
    app.require_subcommand(1);
    app.footer(EXIT_CODES_FOOTER);
    app.add_flag("--json", options.bJson, "machine-readable output");
    app.set_config("--config", "",
                   "set and watch: their options from this file, INI or TOML, one a line named "
                   "as the option (pages = 0-3, reverse = true); the command line outranks it")
        ->type_name("FILE");
    const auto pSettingsFile =
        std::make_shared<CSettingsFileFormat>(app, std::vector<std::string>{"set", "watch"});
    app.config_formatter(pSettingsFile);
    AddEmulation(app, options);

    CLI::App* pList = app.add_subcommand(
        "list", "every attached reader: node, manufacturer, product and serial number");
    CLI::App* pSet = app.add_subcommand(
        "set", "send the reader settings and wait for its acknowledgement; unset options take "
               "the configuration window's opening values");
    CLI::App* pBaud = app.add_subcommand("baud", "print the reader's baud rate, or set it");
    CLI::App* pMonitor = app.add_subcommand(
        "monitor", "print every input report with a timestamp until interrupted");
    CLI::App* pWatch = app.add_subcommand(
        "watch", "configure every attached reader as set does, then each one as it is plugged "
                 "in, one line per reader, until Ctrl+C or SIGTERM");
    bool bPrintConfig = false;
    AddSetOptions(*pSet, options, bPrintConfig);
    AddBaudOptions(*pBaud, options);
    AddReaderSelection(*pMonitor, options, false);
    AddWatchOptions(*pWatch, options);
    for (CLI::App* pCommand : {pList, pSet, pBaud, pMonitor, pWatch})
        pCommand->footer(EXIT_CODES_FOOTER);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return {std::nullopt, CTL_EXIT_DONE, app.help(), {}};
    } catch (const CLI::ParseError& error) {
        std::string strError = pSettingsFile->Locate(error);
        if (strError.empty())
            strError = app.get_subcommands().empty()
                           ? "a command is required: list, set, baud, monitor or watch"
                           : DescribeParseError(error, *app.get_subcommands().front());
        return {std::nullopt, CTL_EXIT_USAGE, "tk318ctl: " + strError + " (see tk318ctl --help)\n",
                pSettingsFile->Warning()};
    }

    if (bPrintConfig) {
        const CSettingsFileText file = WriteSettingsFile(*pSet);
        if (!file.strError.empty())
            return {std::nullopt, CTL_EXIT_USAGE, "tk318ctl: " + file.strError + "\n",
                    pSettingsFile->Warning()};
        return {std::nullopt, CTL_EXIT_DONE, file.strText, pSettingsFile->Warning()};
    }
    if (*pWatch)
        options.nCommand = CtlCommand::Watch;
    else if (*pSet)
        options.nCommand = CtlCommand::Set;
    else if (*pBaud)
        options.nCommand = CtlCommand::Baud;
    else if (*pMonitor)
        options.nCommand = CtlCommand::Monitor;
    else
        options.nCommand = CtlCommand::List;
    options.strKeyFileOrigin = pSettingsFile->Origin("key-file");
    return {std::move(options), CTL_EXIT_DONE, {}, pSettingsFile->Warning()};
}
