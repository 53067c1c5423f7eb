/*
 * Turns the command line into a virtual reader and keeps it running until a stop signal. The
 * options are parsed into local variables, whose values then go into the option struct of either
 * the uhid or the USB gadget transport. That transport is handed to the reader, which is started,
 * run and unplugged in that order. The stop signals are blocked before any device is made, so that
 * ending by one of them still passes through the unplugging. A wrong command line ends with status
 * 2, a failure while running with 1.
 */
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <sys/signalfd.h>
#include <unistd.h>

#include "protocol/HelpText.h"
#include "tools/virtual-reader/ReaderReportDescriptor.h"
#include "tools/virtual-reader/UhidTransport.h"
#include "tools/virtual-reader/UsbGadgetDevice.h"
#include "tools/virtual-reader/VirtualReader.h"

namespace {
// One day. The validator's message says "at most a day" in words, so the two must change together.
// The bound also keeps the period in milliseconds, at most 86,400,000, within a 32-bit long.
constexpr double MAX_REPLUG_SECONDS = 86400.0;
constexpr size_t HELP_WIDTH = 80;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// --help and --version: text that does not reach stdout (a full disk) is a failure, said so.
int PrintInformation(const std::string& strText) {
    // A failing stream need not set errno, so it is cleared first: a zero afterwards means there
    // is no reason to print, not an old one.
    errno = 0;
    // The flush belongs to the test, because buffered text may meet a full disk only when it is
    // flushed.
    if (std::cout << strText << std::flush)
        return EXIT_SUCCESS;
    // Kept at once, since writing to stderr may change errno.
    const int nError = errno;
    std::cerr << "tk318-virtual-reader: writing the output failed";
    if (nError != 0)
        std::cerr << ": " << std::strerror(nError);
    std::cerr << std::endl;
    return EXIT_FAILED;
}

// "FE 00 25" or "FE0025": hex bytes, blanks between them allowed; "none" for no bytes at all.
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& strText) {
    // An empty vector is a valid result here; an unset optional means that the text could not be
    // read.
    if (strText == "none")
        return std::vector<uint8_t>{};
    std::string strDigits;
    for (const char c : strText)
        if (c != ' ')
            strDigits += c;
    // Checked before converting, so that std::stoul below gets two hex digits each time and cannot
    // throw. "FE 0" leaves three digits and is refused, as is a tab, since only spaces were
    // dropped.
    if (strDigits.empty() || strDigits.size() % 2 != 0 ||
        strDigits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    std::vector<uint8_t> abBytes;
    // "FE0025" is cut at 0, 2 and 4 into FE, 00 and 25.
    for (size_t i = 0; i < strDigits.size(); i += 2)
        abBytes.push_back(static_cast<uint8_t>(std::stoul(strDigits.substr(i, 2), nullptr, 16)));
    return abBytes;
}

// "10c4:8468": a vendor and a product id, four hex digits each.
std::optional<std::pair<uint16_t, uint16_t>> ParseIds(const std::string& strText) {
    // Four digits, the colon and four digits make nine characters, so both substrings below are in
    // range.
    if (strText.size() != 9 || strText[4] != ':')
        return std::nullopt;
    const std::optional<std::vector<uint8_t>> abVendor = ParseHexBytes(strText.substr(0, 4));
    const std::optional<std::vector<uint8_t>> abProduct = ParseHexBytes(strText.substr(5));
    // The sizes are checked too, because "none" also has four characters and parses to no bytes,
    // and blanks can leave fewer digits. Without this, "none:8468" would index an empty vector.
    if (!abVendor || !abProduct || abVendor->size() != 2 || abProduct->size() != 2)
        return std::nullopt;
    // The first byte is the high one: 10 and c4 give 0x10C4.
    return std::pair{static_cast<uint16_t>((*abVendor)[0] << 8 | (*abVendor)[1]),
                     static_cast<uint16_t>((*abProduct)[0] << 8 | (*abProduct)[1])};
}

// The stop signals arrive on a handle that the reader's wait watches, so that a signal
// between two waits is not lost; the reader then unplugs itself before it exits.
int OpenStopSignalHandle() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // A signalfd receives only signals that are blocked; left unblocked, they would end the
    // process by their default action, with no unplugging.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    return signalfd(-1, &signals, SFD_CLOEXEC);
}
} // namespace

int main(int argc, char** argv) {
    CLI::App app{"A TK318 RFID reader made in software: a USB HID device (10c4:8468) that answers "
                 "as the reader does, so that tk318-config can be tried without hardware. It is "
                 "made through /dev/uhid, or with --usb as a USB gadget on a USB device "
                 "controller (dummy_hcd's without a real one). Stops, and unplugs, on Ctrl+C or "
                 "SIGTERM.",
                 "tk318-virtual-reader"};
    app.set_version_flag("--version", "tk318-virtual-reader " TK318_VERSION,
                         "Print the version and exit");
    bool bSilent = false;
    bool bFail = false;
    double dReplugSeconds = 0.0;
    bool bUsb = false;
    CUsbGadgetDevice::Options usbOptions;
    // The process id tells two virtual readers apart, as a serial number would.
    std::string strSerialNumber = std::to_string(getpid());
    std::string strProduct = READER_NAME;
    CUhidTransport::Options uhidOptions;
    std::optional<std::vector<uint8_t>> abBaudRateAnswer;
    int nFloodMs = 0;
    bool bNoOutEndpoint = false;
    // The pointer is kept so that --fail can exclude this option.
    CLI::Option* pSilent =
        app.add_flag("--silent", bSilent, "Never answer a configuration command");
    app.add_flag("--fail", bFail, "Answer every configuration command with a failure")
        ->excludes(pSilent);
    app.add_option("--replug-after", dReplugSeconds,
                   "Unplug after this many seconds, plug in again as long after, and so on")
        ->check(CLI::Validator(
            [](std::string& strValue) {
                // The end pointer shows whether the whole text was a number: "5s" stops at the "s"
                // and is refused. Empty text gives 0 and fails the lower bound, and NaN fails both
                // comparisons.
                char* pEnd = nullptr;
                const double dValue = std::strtod(strValue.c_str(), &pEnd);
                const bool bValid = *pEnd == '\0' && dValue > 0.0 && dValue <= MAX_REPLUG_SECONDS;
                // For CLI11 an empty string means the value is valid; other text is the error.
                return bValid ? std::string()
                              : "must be a number of seconds, above 0, at most a day";
            },
            "SECONDS"));
    CLI::Option* pUsb = app.add_flag(
        "--usb", bUsb,
        "Be a USB gadget, met by the kernel's USB HID driver as a reader on a cable is");
    app.add_option("--udc", usbOptions.strUdc,
                   "The USB device controller to plug into (one of /sys/class/udc; without it "
                   "the first free one)")
        ->needs(pUsb);
    app.add_option("--serial", strSerialNumber,
                   "The serial number string (without it the process id)");
    app.add_option("--product", strProduct,
                   std::string("The product string (without it \"") + READER_NAME + "\")");
    // Read by a function to keep three cases apart: unset when the option is not given, empty for
    // "none", else the bytes.
    app.add_option_function<std::string>(
           "--baud-answer",
           [&abBaudRateAnswer](const std::string& strText) {
               abBaudRateAnswer = ParseHexBytes(strText);
               // A ValidationError is a ParseError, so it reaches the last handler around the
               // parsing and ends with the usage status.
               if (!abBaudRateAnswer)
                   throw CLI::ValidationError("--baud-answer",
                                              "'" + strText + "' is neither hex bytes nor none");
           },
           "Answer a baud-rate read with these bytes as they are, however short or of whatever "
           "report id (FE 00 25), or not at all (none)")
        ->type_name("HEX|none");
    app.add_option("--flood", nFloodMs,
                   "Send an unasked 100-byte input report 1 every this many milliseconds, and one "
                   "just ahead of each answer")
        ->check(CLI::Range(1, 60000))
        ->type_name("MS");
    app.add_flag("--no-out-endpoint", bNoOutEndpoint,
                 "Have no interrupt OUT endpoint: output reports then come as SET_REPORT on "
                 "endpoint 0")
        ->needs(pUsb);
    // For trying how a program tells a reader from a device that only looks like one.
    app.add_option("--bus", uhidOptions.nBus,
                   "The bus the kernel is told the device is on, as linux/input.h numbers them "
                   "(without it 3, USB; 5 is Bluetooth)")
        ->check(CLI::Range(1, 0xFFFF))
        ->type_name("NUMBER")
        ->excludes(pUsb);
    app.add_option_function<std::string>(
           "--ids",
           [&uhidOptions](const std::string& strText) {
               const auto ids = ParseIds(strText);
               if (!ids)
                   throw CLI::ValidationError("--ids", "'" + strText + "' is not VVVV:PPPP in hex");
               std::tie(uhidOptions.nVendor, uhidOptions.nProduct) = *ids;
           },
           "The vendor and product id the kernel is told (without it 10c4:8468)")
        ->type_name("VVVV:PPPP")
        ->excludes(pUsb);
    // The help and version exceptions derive from ParseError too, so their handlers must stand
    // before its own, or --help would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return PrintInformation(WrapHelpText(app.help(), HELP_WIDTH));
    } catch (const CLI::CallForVersion& version) {
        return PrintInformation(std::string(version.what()) + "\n");
    } catch (const CLI::ParseError& error) {
        std::cerr << "tk318-virtual-reader: " << error.what()
                  << " (see tk318-virtual-reader --help)" << std::endl;
        return EXIT_USAGE;
    }
    // Copied only after parsing, when the values are final. Both structs are filled from the same
    // product and serial strings, though just one of them is used.
    usbOptions.bOutEndpoint = !bNoOutEndpoint;
    usbOptions.strSerialNumber = strSerialNumber;
    usbOptions.strProduct = strProduct;
    uhidOptions.strName = strProduct;
    uhidOptions.strUniq = strSerialNumber;

    std::optional<std::chrono::milliseconds> replugPeriod;
    // Zero means the option was not given, as the validator refuses it. 2.5 seconds become 2500
    // ms; 0.0001 would round to 0 and is raised to 1 ms.
    if (dReplugSeconds > 0.0)
        replugPeriod = std::chrono::milliseconds(std::max(1L, std::lround(dReplugSeconds * 1000)));
    // The order of the tests does not matter, since the parser refuses --silent together with
    // --fail.
    const ReaderAnswer nAnswer =
        bSilent ? ReaderAnswer::Silent : (bFail ? ReaderAnswer::Fail : ReaderAnswer::Acknowledge);

    // Opened before the reader starts, so that a signal during the start stays pending on the
    // handle until Run watches it.
    const int nStopHandle = OpenStopSignalHandle();
    if (nStopHandle < 0) {
        std::perror("tk318-virtual-reader: cannot watch for stop signals");
        return EXIT_FAILED;
    }
    std::unique_ptr<CReaderTransport> pTransport;
    if (bUsb)
        pTransport = std::make_unique<CUsbGadgetDevice>(std::move(usbOptions));
    else
        pTransport = std::make_unique<CUhidTransport>(std::move(uhidOptions));
    CVirtualReader reader(nAnswer, std::move(pTransport), std::cout, std::cerr);
    reader.SetBaudRateAnswer(abBaudRateAnswer);
    if (nFloodMs > 0)
        reader.SetFlood(std::chrono::milliseconds(nFloodMs));
    std::string strError;
    // Run is reached only if Start succeeded, so strError comes from the step that failed.
    const bool bOk = reader.Start(strError) && reader.Run(nStopHandle, replugPeriod, strError);
    // Reached after a failed start or run as well, before the error is printed.
    reader.Unplug();
    if (!bOk) {
        std::cerr << "tk318-virtual-reader: " << strError << std::endl;
        return EXIT_FAILED;
    }
    return EXIT_SUCCESS;
}
