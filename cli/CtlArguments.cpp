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
#include "cli/CtlHelpFormatter.h"
#include "cli/CtlLines.h"
#include "cli/CtlReaders.h"
#include "cli/CtlUsageError.h"
#include "cli/FlagValue.h"
#include "cli/ReaderFilter.h"
#include "cli/SettingsFile.h"
#include "protocol/SecretMemory.h"

namespace {
// The lines of the tool's own exit code table that speak of several commands.
constexpr const char* EXIT_ANY_DONE =
    "  0  done, or monitor or watch ended by Ctrl+C (SIGINT) or SIGTERM";
constexpr const char* EXIT_ANY_SIGNAL =
    "  130, 143  set or baud ended by Ctrl+C or SIGTERM, watch by a second one";

std::string FormatExitCodes(const std::vector<const char*>& lines) {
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
} // namespace

void AddListOptions(const CCtlCommandSetup&) {}

void AddBaudOptions(const CCtlCommandSetup& setup) {
    CLI::App& baud = setup.command;
    CCtlOptions& options = setup.options;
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

void AddSetOptions(const CCtlCommandSetup& setup) {
    CLI::App& set = setup.command;
    CCtlOptions& options = setup.options;
    AddSettingsOptions(set, options);
    AddReaderFilterOptions(set, options.filter);
    AddReaderSelection(set, options, true);
    set.add_flag("--print-config", setup.bPrintConfig,
                 "print the settings file (--config) that stands for the options given, and send "
                 "nothing; a key only as key-file")
        ->configurable(false);
}

void AddMonitorOptions(const CCtlCommandSetup& setup) {
    AddReaderSelection(setup.command, setup.options, false);
}

void AddWatchOptions(const CCtlCommandSetup& setup) {
    CLI::App& watch = setup.command;
    CCtlOptions& options = setup.options;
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

namespace {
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

// Whether --json was given, as far as the command line was read before it failed.
bool IsJsonAsked(const CLI::Option& json) {
    try {
        return json.count() > 0 && json.as<bool>();
    } catch (const CLI::Error&) {
        return false;
    }
}

// One line on stderr, and under --json the one document on stdout, as for any other failure.
CCtlParseResult RefuseUsage(const std::string& strError, const std::string& strAfter, bool bJson,
                            std::string strWarning) {
    return {std::nullopt, CTL_EXIT_USAGE, FormatCtlLine(strError + strAfter), std::move(strWarning),
            bJson ? FormatJsonDocument(CTL_EXIT_USAGE, {}, strError) : std::string()};
}

// Each command's help ends with the options of the tool that it takes too, laid out as its own,
// and with its exit codes.
void DescribeCommand(CLI::App& command, const CCtlCommandEntry& entry, const CLI::App& app,
                     const CLI::Formatter& formatter) {
    std::string strFooter = "Options of tk318ctl that work here too:\n";
    for (const char* pszOption : entry.apszSharedOptions)
        strFooter += formatter.make_option(app.get_option(pszOption), false);
    command.footer(strFooter + "\n" + FormatExitCodes(entry.apszExitCodes));
}
} // namespace

CCtlParseResult ParseCtlArguments(int argc, const char* const* argv) {
    CCtlOptions options;
    // The result holds a copy of its own.
    const CWipeOnExit wipeKey([&options] { WipeCardKey(options.settings.abKey); });
    CLI::App app("Configures TK318 USB RFID readers from the command line.", "tk318ctl");
    // First: the commands take the tool's formatter as they are added.
    const auto pFormatter = std::make_shared<CCtlHelpFormatter>();
    app.formatter(pFormatter);
    app.fallthrough();
    app.require_subcommand(1);
    app.footer(FormatExitCodes({EXIT_ANY_DONE, CTL_EXIT_READER_FAILED_LINE, CTL_EXIT_USAGE_LINE,
                                CTL_EXIT_NO_READER_LINE, CTL_EXIT_TIMEOUT_LINE,
                                CTL_EXIT_IO_ERROR_LINE, CTL_EXIT_REFUSED_LINE, EXIT_ANY_SIGNAL}));
    app.set_version_flag("--version", "tk318ctl " TK318_VERSION, "print the version and exit");
    const CLI::Option* pJson = app.add_flag("--json", options.bJson, "machine-readable output");
    std::vector<std::string> astrConfigured;
    for (const CCtlCommandEntry& entry : CtlCommandTable())
        if (std::find(entry.apszSharedOptions.begin(), entry.apszSharedOptions.end(),
                      std::string_view("--config")) != entry.apszSharedOptions.end())
            astrConfigured.push_back(entry.pszName);
    const auto pSettingsFile = std::make_shared<CSettingsFileFormat>(app, astrConfigured);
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

    bool bPrintConfig = false;
    for (const CCtlCommandEntry& entry : CtlCommandTable()) {
        CLI::App* pCommand = app.add_subcommand(entry.pszName, entry.pszHelp);
        entry.pfnAddOptions({*pCommand, options, bPrintConfig});
        DescribeCommand(*pCommand, entry, app, *pFormatter);
    }

    // Before CLI11 reads a flag's value, each of its versions in its own way.
    if (const std::string strError = CheckFlagValues(app, argc, argv); !strError.empty())
        return RefuseUsage(strError, " (see tk318ctl --help)", IsFlagGiven(argc, argv, "--json"),
                           {});
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& version) {
        return {std::nullopt, CTL_EXIT_DONE, std::string(version.what()) + "\n", {}, {}};
    } catch (const CLI::CallForHelp&) {
        return {std::nullopt, CTL_EXIT_DONE, app.help(), {}, {}};
    } catch (const CLI::ParseError& error) {
        std::string strError = pSettingsFile->Locate(error);
        if (strError.empty())
            strError =
                app.get_subcommands().empty() && dynamic_cast<const CLI::RequiredError*>(&error)
                    ? DescribeMissingCommand(app)
                    : DescribeParseError(error, app);
        return RefuseUsage(strError, " (see tk318ctl --help)", IsJsonAsked(*pJson),
                           pSettingsFile->Warning());
    }

    const CLI::App& command = *app.get_subcommands().front();
    if (bPrintConfig) {
        const CSettingsFileText file = WriteSettingsFile(command);
        if (!file.strError.empty())
            return RefuseUsage(file.strError, "", options.bJson, pSettingsFile->Warning());
        return {std::nullopt, CTL_EXIT_DONE, file.strText, pSettingsFile->Warning(), {}};
    }
    for (const CCtlCommandEntry& entry : CtlCommandTable())
        if (command.get_name() == entry.pszName)
            options.nCommand = entry.nCommand;
    options.strKeyFileOrigin = pSettingsFile->Origin("key-file");
    return {std::move(options), CTL_EXIT_DONE, {}, pSettingsFile->Warning(), {}};
}
