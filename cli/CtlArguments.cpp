#include "cli/CtlArguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/CardKey.h"
#include "cli/CtlExitCodes.h"
#include "cli/CtlReaders.h"
#include "cli/FlagValue.h"
#include "cli/ReaderFilter.h"
#include "cli/SettingsFile.h"
#include "protocol/SecretMemory.h"

namespace {
// Each line of the exit code table, for the commands that can end with it.
constexpr const char* EXIT_DONE = "  0  done";
constexpr const char* EXIT_STOPPED = "  0  done, or ended by Ctrl+C (SIGINT) or SIGTERM";
constexpr const char* EXIT_READER_FAILED = "  1  the reader answered with a failure";
constexpr const char* EXIT_USAGE = "  2  usage error; nothing was sent";
constexpr const char* EXIT_NO_READER = "  3  no reader attached, or none at --device";
constexpr const char* EXIT_TIMEOUT = "  4  no answer within --timeout";
constexpr const char* EXIT_IO_ERROR =
    "  5  I/O error, permission denied included, or stdout not writable";
constexpr const char* EXIT_REFUSED =
    "  6  a reader refused by --only-port or --only-serial; nothing was sent to it";
constexpr const char* EXIT_ONCE = "  1, 3, 4, 6  with --once: that reader's code, as set gives it";
constexpr const char* EXIT_SIGNAL = "  130, 143  ended by Ctrl+C (SIGINT) or SIGTERM";
constexpr const char* EXIT_SECOND_SIGNAL =
    "  130, 143  a second Ctrl+C or SIGTERM, which does not wait for the reader in progress";
constexpr const char* EXIT_ANY_DONE =
    "  0  done, or monitor or watch ended by Ctrl+C (SIGINT) or SIGTERM";
constexpr const char* EXIT_ANY_SIGNAL =
    "  130, 143  set or baud ended by Ctrl+C or SIGTERM, watch by a second one";

std::string FormatExitCodes(std::initializer_list<const char*> lines) {
    std::string strText = "Exit codes:";
    for (const char* pszLine : lines)
        strText.append("\n").append(pszLine);
    return strText;
}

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
        throw CLI::ValidationError(strOption,
                                   "not START-STOP with numbers 0 to " + std::to_string(nMax));
    nStart = static_cast<uint8_t>(*start);
    nStop = static_cast<uint8_t>(*stop);
}

CardKey ParseKey(const std::string& text) {
    CCardKeyText key = ParseCardKey(text);
    const CWipeOnExit wipeKey([&key] { WipeCardKey(key); });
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
        throw CLI::ValidationError("--timeout", "not a number of seconds from 0.01 to 3600");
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
        command
            .add_option("--device", options.strDevice,
                        "the reader at this node, or port:PORT on this USB port, or serial:S with "
                        "this serial number, each as list shows it")
            ->type_name("PATH")
            ->check(CLI::Validator(
                [](const std::string& strPath) {
                    // Empty would mean "the only reader": not what was asked for.
                    if (strPath.empty())
                        return std::string("the path is empty");
                    if (strPath == DEVICE_PORT_PREFIX || strPath == DEVICE_SERIAL_PREFIX)
                        return strPath + " names nothing after it";
                    return std::string();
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
                // No serial line runs at 0.
                if (!options.nBaudRate || *options.nBaudRate == 0)
                    throw CLI::ValidationError("RATE", "not a whole number from 1 to 4294967295");
            },
            "the rate to set; without it, the reader's rate is printed")
        ->type_name("");
    AddReaderSelection(baud, options, true);
}

void AddSetOptions(CLI::App& set, CCtlOptions& options, bool& bPrintConfig) {
    AddSettingsOptions(set, options);
    AddReaderFilterOptions(set, options.filter);
    AddReaderSelection(set, options, true);
    set.add_flag("--print-config", bPrintConfig,
                 "print the settings file (--config) that stands for the options given, and send "
                 "nothing; a key only as key-file")
        ->configurable(false);
}

void AddWatchOptions(CLI::App& watch, CCtlOptions& options) {
    AddSettingsOptions(watch, options);
    AddReaderFilterOptions(watch, options.filter);
    watch
        .add_flag("--once", options.bOnce,
                  "end after the first reader, with its exit code, instead of at Ctrl+C or "
                  "SIGTERM")
        ->configurable(false);
    watch
        .add_flag("--check-files", options.bCheckFiles,
                  "judge the settings and key files as watch does, with its warnings and its "
                  "refusal (exit 2), and end without watching")
        ->configurable(false);
}

// Whether the word is the name of an option of the tool or of one of its commands.
bool IsOptionName(const CLI::App& app, const std::string& strWord) {
    if (strWord.rfind('-', 0) != 0)
        return false;
    if (app.get_option_no_throw(strWord))
        return true;
    const auto commands = app.get_subcommands({});
    return std::any_of(commands.begin(), commands.end(), [&strWord](const CLI::App* pCommand) {
        return pCommand->get_option_no_throw(strWord) != nullptr;
    });
}

// CLI11's own messages show the words they could not place, and the value they could not
// convert: any of them may be the key. Only the names of options are shown.
std::string DescribeParseError(const CLI::ParseError& error, const CLI::App& app) {
    const std::string strError = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        std::string strNames;
        bool bHidden = false;
        for (const std::string& strWord : app.remaining(true)) {
            const std::string strName = strWord.substr(0, strWord.find('='));
            if (IsOptionName(app, strName))
                strNames += (strNames.empty() ? ": " : ", ") + strName;
            else
                bHidden = true;
        }
        return "arguments were not expected" + strNames +
               (bHidden ? std::string(strNames.empty() ? " (" : " (and others; ") +
                              "not shown, as they may hold the key)"
                        : "");
    }
    if (dynamic_cast<const CLI::ConversionError*>(&error)) {
        constexpr std::string_view PREFIX = "Could not convert: ";
        const size_t end = strError.find(" = ");
        if (strError.rfind(PREFIX, 0) == 0 && end != std::string::npos &&
            IsOptionName(app, strError.substr(PREFIX.size(), end - PREFIX.size())))
            return strError.substr(PREFIX.size(), end - PREFIX.size()) +
                   ": a value it does not take (not shown, as it may be the key)";
        return "a value could not be read (not shown, as it may be the key)";
    }
    return strError;
}

void AddEmulation(CLI::App& app, CCtlOptions& options) {
    CLI::Option* pEmulate =
        app.add_option_function<std::string>(
               "--emulate",
               [&options](const std::string& text) {
                   const auto nReaders = ParseDecimal(text, MAX_EMULATED_READERS);
                   if (!nReaders || *nReaders == 0)
                       throw CLI::ValidationError("--emulate",
                                                  "not a number of readers from 1 to " +
                                                      std::to_string(MAX_EMULATED_READERS));
                   options.nEmulatedReaders = *nReaders;
               },
               "use N emulated readers (default 1) instead of the attached ones")
            ->expected(0, 1)
            ->default_str("1")
            ->option_text("[=N]");
    const std::map<std::string, ReaderAnswer> answers{{"ack", ReaderAnswer::Acknowledge},
                                                      {"fail", ReaderAnswer::Fail},
                                                      {"silent", ReaderAnswer::Silent}};
    app.add_option_function<std::string>(
           "--emulate-answer",
           [&options, answers](const std::string& text) {
               const auto answer = answers.find(text);
               if (answer == answers.end())
                   throw CLI::ValidationError("--emulate-answer", "not ack, fail or silent");
               options.nEmulatedAnswer = answer->second;
           },
           "how the emulated readers answer set: ack (default), fail or silent")
        ->option_text("ack|fail|silent")
        ->needs(pEmulate);
}
} // namespace

CCtlParseResult ParseCtlArguments(int argc, const char* const* argv) {
    CCtlOptions options;
    // The result holds a copy of its own.
    const CWipeOnExit wipeKey([&options] { WipeCardKey(options.settings.abKey); });
    CLI::App app("Configures TK318 USB RFID readers from the command line.", "tk318ctl");
    app.fallthrough();
    app.require_subcommand(1);
    app.footer(FormatExitCodes({EXIT_ANY_DONE, EXIT_READER_FAILED, EXIT_USAGE, EXIT_NO_READER,
                                EXIT_TIMEOUT, EXIT_IO_ERROR, EXIT_REFUSED, EXIT_ANY_SIGNAL}));
    app.set_version_flag("--version", "tk318ctl " TK318_VERSION, "print the version and exit");
    app.add_flag("--json", options.bJson, "machine-readable output");
    const auto pSettingsFile =
        std::make_shared<CSettingsFileFormat>(app, std::vector<std::string>{"set", "watch"});
    app.set_config("--config", "",
                   "set and watch: their options from this file, INI or TOML, one a line named "
                   "as the option (pages = 0-3, reverse = true); the command line outranks it")
        ->type_name("FILE")
        ->transform(CLI::Validator(
            [pSettingsFile](std::string& strPath) {
                const std::string strError = pSettingsFile->Load(strPath);
                // CLI11 opens the name it is given, which could by then be another file or a
                // FIFO that never ends: it gets one that holds nothing, and the text read by
                // Load stands for the file.
                if (strError.empty())
                    strPath = "/dev/null";
                return strError;
            },
            ""));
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
    const CLI::Option* pJson = app.get_option("--json");
    const CLI::Option* pConfig = app.get_option("--config");
    const CLI::Option* pEmulate = app.get_option("--emulate");
    const CLI::Option* pEmulateAnswer = app.get_option("--emulate-answer");
    // Laid out as the command's own options are.
    const CLI::Formatter formatter;
    const auto describe = [&formatter](CLI::App& command,
                                       std::initializer_list<const CLI::Option*> shared,
                                       std::initializer_list<const char*> exitCodes) {
        std::string strFooter = "Options of tk318ctl that work here too:\n";
        for (const CLI::Option* pOption : shared)
            strFooter += formatter.make_option(pOption, false);
        command.footer(strFooter + "\n" + FormatExitCodes(exitCodes));
    };
    describe(*pList, {pJson, pEmulate}, {EXIT_DONE, EXIT_USAGE, EXIT_NO_READER, EXIT_IO_ERROR});
    describe(*pSet, {pJson, pConfig, pEmulate, pEmulateAnswer},
             {EXIT_DONE, EXIT_READER_FAILED, EXIT_USAGE, EXIT_NO_READER, EXIT_TIMEOUT,
              EXIT_IO_ERROR, EXIT_REFUSED, EXIT_SIGNAL});
    describe(*pBaud, {pJson, pEmulate},
             {EXIT_DONE, EXIT_USAGE, EXIT_NO_READER, EXIT_IO_ERROR, EXIT_SIGNAL});
    describe(*pMonitor, {pJson, pEmulate},
             {EXIT_STOPPED, EXIT_USAGE, EXIT_NO_READER, EXIT_IO_ERROR});
    describe(*pWatch, {pJson, pConfig, pEmulate, pEmulateAnswer},
             {EXIT_STOPPED, EXIT_ONCE, EXIT_USAGE, EXIT_IO_ERROR, EXIT_SECOND_SIGNAL});

    if (const std::string strError = CheckFlagValues(app, argc, argv); !strError.empty())
        return {
            std::nullopt, CTL_EXIT_USAGE, "tk318ctl: " + strError + " (see tk318ctl --help)\n", {}};
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& version) {
        return {std::nullopt, CTL_EXIT_DONE, std::string(version.what()) + "\n", {}};
    } catch (const CLI::CallForHelp&) {
        return {std::nullopt, CTL_EXIT_DONE, app.help(), {}};
    } catch (const CLI::ParseError& error) {
        std::string strError = pSettingsFile->Locate(error);
        if (strError.empty())
            strError = app.get_subcommands().empty()
                           ? "a command is required: list, set, baud, monitor or watch"
                           : DescribeParseError(error, app);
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
