// The real device path on a real kernel: hidapi, hidraw ioctls and the udev watch against
// tk318-virtual-reader instances that this program starts and stops, through uhid or, with
// --usb, as USB gadgets met by usbhid (then usbmon shows which pipe carried each report). Run
// as root in the VM that run-vm-checks.sh boots; prints one PASS or FAIL line per check.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTimer>
#include <grp.h>
#include <hidapi.h>
#include <sys/wait.h>
#include <unistd.h>

#include "device/HIDDevice.h"
#include "device/HidBackend.h"
#include "device/HidStatus.h"
#include "device/ReaderIds.h"
#include "protocol/BaudRate.h"
#include "protocol/ReaderSettings.h"
#include "protocol/Reports.h"
#include "tests/stress/ReadStops.h"
#include "tests/vm/CheckLog.h"
#include "tests/vm/UsbmonCapture.h"
#include "tests/vm/VirtualReaderProcess.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
// The plug and answer limits are upper bounds: WaitFor and ReadAnswer return as soon as the event
// comes, so a larger value slows only a failing run. SILENCE_WINDOW is different, because a check
// that expects no answer spends all of it.
constexpr auto PLUG_TIMEOUT = 5s;        // from plug or unplug to the system seeing it
constexpr auto ANSWER_TIMEOUT = 2s;      // from a command to the reader's answer
constexpr auto SILENCE_WINDOW = 600ms;   // three read timeouts without an answer
constexpr auto GONE_READ_LIMIT = 1s;     // a read on a removed reader returns within this
constexpr auto REPLUG_STEP_TIMEOUT = 3s; // one step of a one-second replug cycle
constexpr const char* REPLUG_SECONDS = "1";
constexpr uint16_t DESCRIPTOR_INPUT_LENGTH = 61;
// In hex 2400 is 0x0960, which is why CheckBaudRatePipe looks for fe00000960.
constexpr uint32_t POWER_ON_BAUD_RATE = 2400;
// It must differ from the power-on rate, or reading it back would not prove that the write took
// effect. 9600 is 0x2580, and those bytes are spelled out in CheckPipes, CheckBaudRatePipe and
// CheckUnplugWhileOpen, so a new value has to be changed there too.
constexpr uint32_t WRITTEN_BAUD_RATE = 9600;
constexpr uid_t NOBODY = 65534;
// It has to fit the eight bits of an exit status, since that is how the child in OpenAsNobody
// hands it over.
constexpr int PRIVILEGE_DROP_FAILED = 0xFE; // no status of HidStatus.h
constexpr const char* FIRST_CONTROLLER = "dummy_udc.0";
constexpr int READ_STOPS = 2000;
constexpr auto READ_STOP_LIMIT = 2s; // a woken read returns at once; a lost wake, never

// How the checks start a virtual reader: the program and the options of its transport.
struct CReaderLaunch {
    std::string strProgram;
    std::vector<std::string> astrTransportOptions; // {"--usb"} for the USB gadget

    // Any transport option at all counts as USB here, so an option added for the uhid transport
    // would also switch on the usbmon and gadget checks.
    bool IsUsb() const { return !astrTransportOptions.empty(); }
    // The list is taken by value, so the caller's copy stays as it was. The transport comes first:
    // {"--udc", "dummy_udc.0"} becomes {"--usb", "--udc", "dummy_udc.0"}.
    std::vector<std::string> Options(std::vector<std::string> astrOptions) const {
        astrOptions.insert(astrOptions.begin(), astrTransportOptions.begin(),
                           astrTransportOptions.end());
        return astrOptions;
    }
};

// The backend is asked anew on every call and nothing is kept here, so a WaitFor condition built
// on it sees readers come and go.
uint32_t CountReaders() {
    return HidBackend::System().GetNumHidDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID);
}

std::string DescribeCount() {
    return "count " + std::to_string(CountReaders());
}

std::string DescribeStatus(uint8_t status) {
    char szText[16];
    std::snprintf(szText, sizeof(szText), "0x%02X", status);
    return std::string("status ") + szText + " (" + DescribeHidStatus(status) + ")";
}

std::string FormatBytes(std::span<const uint8_t> bytes) {
    std::string strText;
    for (const uint8_t nByte : bytes) {
        // Two hex digits and the terminating zero need three of the four bytes.
        char szByte[4];
        std::snprintf(szByte, sizeof(szByte), "%02X", nByte);
        // The space goes in front of every byte but the first: 01, 03, AA gives "01 03 AA".
        strText += (strText.empty() ? "" : " ") + std::string(szByte);
    }
    return strText;
}

std::string DescribeEvents(const std::vector<bool>& abEvents) {
    std::string strText = "watch saw:";
    for (const bool bArrived : abEvents)
        strText += bArrived ? " arrival" : " removal";
    return abEvents.empty() ? "watch saw nothing" : strText;
}

// Only the beginning has to match, because further events may already have come when the loop
// looks: {true, false} still satisfies an expected {true}. The size is compared first, since
// std::equal would otherwise read past the end of a shorter abEvents.
bool EventsStartWith(const std::vector<bool>& abEvents, const std::vector<bool>& abExpected) {
    return abEvents.size() >= abExpected.size() &&
           std::equal(abExpected.begin(), abExpected.end(), abEvents.begin());
}

// Runs the event loop, which delivers the watch's callbacks, until the condition holds.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    // Without this timer, WaitForMoreEvents could sleep past the deadline, and conditions that no
    // Qt event announces, such as a device count or a process's output, would not be looked at
    // again.
    QTimer wake; // wakes the loop to look again
    wake.start(20);
    const QDeadlineTimer deadline(timeout.count());
    // The condition is tested before the deadline, so it is looked at at least once, and a change
    // during the last wait still counts as success.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Interrupt reads, as the dialog's reader thread makes them, until a report comes.
uint8_t ReadAnswer(CHIDDevice& device, ReportBuffer& report, std::chrono::milliseconds timeout) {
    // Clearing first means that a read without an answer leaves zeros, not the bytes of an earlier
    // report that could pass for an acknowledgement. Callers may therefore hand in an
    // uninitialised buffer.
    report.fill(0);
    // The length comes from the opened device, the buffer's size from the program, so the two are
    // compared before the device may write into the buffer.
    const uint16_t nLength = device.GetInputReportBufferLength();
    if (nLength > report.size())
        return HID_DEVICE_INVALID_BUFFER_SIZE;
    const auto deadline = Clock::now() + timeout;
    uint8_t status = HID_DEVICE_TRANSFER_TIMEOUT;
    // Only a timeout is tried again; success or any other error ends the loop at once. The
    // deadline is looked at between reads, so the whole call can overrun it by the length of one
    // read.
    do {
        uint32_t nRead = 0;
        status = device.GetInputReport_Interrupt(report.data(), nLength, 1, &nRead);
    } while (status == HID_DEVICE_TRANSFER_TIMEOUT && Clock::now() < deadline);
    return status;
}

// The default settings are part of what is expected: CheckPipes looks for 02 11 AA 10 at the start
// of this command, and CheckUnplugWhileOpen for its first eight bytes in the reader's output.
// Changed defaults may need both changed.
bool SendDefaultCommand(CHIDDevice& device) {
    return SendCommand(device, EncodeConfigCommand(ReaderSettings{}));
}

// nValue is decoded even when the transfer failed, so it means something only together with a
// success status; the callers test both.
uint8_t ReadBaudRate(CHIDDevice& device, uint32_t& nValue) {
    ReportBuffer report{};
    // The first byte tells the control transfer which report to fetch, so it must be set before
    // the call.
    report[0] = INPUT_REPORT_BAUD_RATE;
    const uint8_t status = device.GetInputReport_Control(report.data(), report.size());
    nValue = DecodeBaudRateReport(report);
    return status;
}

// The open of a process that is not root; root would pass any file mode.
uint8_t OpenAsNobody() {
    // The privileges are dropped in a child because setuid by root cannot be undone: the parent
    // has to stay root for the checks that follow.
    const pid_t pid = fork();
    if (pid == 0) {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. If the supplementary groups stayed, one of them might still grant access to the
        // node.
        if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
            _exit(PRIVILEGE_DROP_FAILED);
        CHIDDevice device;
        // The open's status travels to the parent as the exit status. _exit, unlike exit, does not
        // flush the output buffers copied from the parent, which could print verdicts twice.
        _exit(device.Open(0, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0));
    }
    int nStatus = 0;
    // The fork's failure is tested first, because waitpid with -1 would wait for any child, such
    // as a virtual reader. A child ended by a signal has no exit status and gives the unknown
    // error.
    if (pid < 0 || waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus))
        return HID_DEVICE_UNKNOWN_ERROR;
    return static_cast<uint8_t>(WEXITSTATUS(nStatus));
}

// Finds and opens the one attached reader, as the dialog's Connect does.
bool ConnectOnlyReader(CCheckLog& log, CHIDDevice& device, const std::string& strWhich) {
    // Exactly one is required, not at least one: the open below takes index 0, and with a leftover
    // reader still attached that could be the wrong device.
    const bool bOne = WaitFor([] { return CountReaders() == 1; }, PLUG_TIMEOUT);
    if (!log.Check(strWhich + " is counted as the one reader", bOne, DescribeCount()))
        return false;
    const uint8_t status = device.Open(0, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0);
    return log.Check(strWhich + " opens", status == HID_DEVICE_SUCCESS, DescribeStatus(status));
}

// The pointer may be null, as FindTransfer returns when nothing matched; the failure line then
// says "none" for that pipe.
std::string DescribeTransfer(const char* pszWhere, const CUsbmonCapture::Transfer* pTransfer) {
    return std::string(pszWhere) + ": " + (pTransfer ? pTransfer->strLine : "none");
}

// Which pipe carried each output report and the acknowledgement, as usbmon saw them: the
// interrupt OUT pipe when the reader has one, else SET_REPORT(Output) on endpoint 0, and never
// both.
void CheckPipes(CCheckLog& log, const std::vector<CUsbmonCapture::Transfer>& transfers,
                bool bOutEndpoint) {
    // The data is matched as usbmon prints it, lower-case hex without spaces. In fd00002580 the id
    // FD is followed by 9600 = 0x00002580, high byte first. In the setup packet 21 09 02fd, the 02
    // of 02fd is the type Output and fd the report's id.
    const struct {
        const char* pszWhat;
        const char* pszData;  // the report's first bytes
        const char* pszSetup; // SET_REPORT, type Output (02) and the report's id
    } aReports[] = {
        {"the command report 02", "0211aa10", "21 09 0202"},
        {"the baud-rate report FD", "fd00002580", "21 09 02fd"},
    };
    for (const auto& report : aReports) {
        // Output data is looked for on the submission (S), where usbmon shows what the host sends;
        // data from the device appears on the completion (C), as with the acknowledgement below.
        // The pointers lead into transfers and live no longer than it does.
        const auto* pInterrupt = FindTransfer(transfers, 'S', "Io", "", report.pszData);
        const auto* pControl = FindTransfer(transfers, 'S', "Co", report.pszSetup, report.pszData);
        // Finding the report on the expected pipe is not enough: it must also be absent from the
        // other. With an OUT endpoint, an interrupt transfer together with a SET_REPORT of the
        // same report fails.
        log.Check(std::string(report.pszWhat) +
                      (bOutEndpoint ? " goes over the interrupt OUT pipe (usbmon)"
                                    : " goes as SET_REPORT on endpoint 0 without an OUT pipe "
                                      "(usbmon)"),
                  bOutEndpoint ? pInterrupt && !pControl : pControl && !pInterrupt,
                  DescribeTransfer("interrupt OUT", pInterrupt) + "; " +
                      DescribeTransfer("SET_REPORT", pControl));
    }
    const auto* pAcknowledgement = FindTransfer(transfers, 'C', "Ii", "", "0103aa1000");
    log.Check("the acknowledgement comes over the interrupt IN pipe (usbmon)",
              pAcknowledgement != nullptr, DescribeTransfer("interrupt IN", pAcknowledgement));
}

// FE, read at power-on (2400) and after the FD report (9600): GET_REPORT(Input) on endpoint 0
// answered with those values, never an interrupt transfer.
void CheckBaudRatePipe(CCheckLog& log, const std::vector<CUsbmonCapture::Transfer>& transfers) {
    // In the setup packet a1 01 01fe, the request 01 is GET_REPORT, and 01fe holds the type Input
    // (01) and the id FE. The values are in the completions: 0x0960 is 2400 and 0x2580 is 9600.
    // The capture must therefore span both reads, before and after the write.
    const auto* pRequest = FindTransfer(transfers, 'S', "Ci", "a1 01 01fe", "");
    const auto* pPowerOn = FindTransfer(transfers, 'C', "Ci", "", "fe00000960");
    const auto* pWritten = FindTransfer(transfers, 'C', "Ci", "", "fe00002580");
    const auto* pInterrupt = FindTransfer(transfers, 'C', "Ii", "", "fe");
    log.Check("the baud-rate report FE is read as GET_REPORT on endpoint 0 (usbmon)",
              pRequest && pPowerOn && pWritten && !pInterrupt,
              DescribeTransfer("GET_REPORT", pRequest) + "; " +
                  DescribeTransfer("answer 2400", pPowerOn) + "; " +
                  DescribeTransfer("answer 9600", pWritten) + "; " +
                  DescribeTransfer("interrupt IN", pInterrupt));
}

bool StartCapture(CCheckLog& log, CUsbmonCapture& capture) {
    std::string strError;
    // Check takes the text by reference, so it sees what Start wrote into strError, whichever
    // argument is evaluated first.
    return log.Check("usbmon captures the USB traffic", capture.Start(strError), strError);
}

// Returns false only when the reader could not be connected. A failed check further down is logged
// and the run goes on, because the device is open and the later checks can still use it.
bool CheckFirstReader(CCheckLog& log, CHIDDevice& device, const CReaderLaunch& launch) {
    if (!ConnectOnlyReader(log, device, "the virtual reader"))
        return false;
    CUsbmonCapture capture;
    // The capture begins before the first command, so that every report sent below falls into it.
    // Over uhid there is no USB traffic and Start is not called; if it fails over USB, only the
    // pipe checks are left out.
    const bool bCapturing = launch.IsUsb() && StartCapture(log, capture);
    const uint16_t nLength = device.GetInputReportBufferLength();
    log.Check("the input report length is the descriptor's 61", nLength == DESCRIPTOR_INPUT_LENGTH,
              "length " + std::to_string(nLength));

    const bool bSent = SendDefaultCommand(device);
    ReportBuffer answer;
    const uint8_t nReadStatus = ReadAnswer(device, answer, ANSWER_TIMEOUT);
    log.Check(
        "the configuration command is acknowledged through an interrupt read",
        bSent && nReadStatus == HID_DEVICE_SUCCESS && CheckAcknowledgement(answer) == AckResult::Ok,
        std::string(bSent ? "written" : "write failed") + ", read " + DescribeStatus(nReadStatus) +
            ", answer " + FormatBytes(std::span(answer).first(5)));

    // This read has to come before the write below, while the freshly started reader still holds
    // its power-on value.
    uint32_t nBaudRate = 0;
    uint8_t status = ReadBaudRate(device, nBaudRate);
    log.Check("the baud rate reads 2400 at power-on (FE, control channel)",
              status == HID_DEVICE_SUCCESS && nBaudRate == POWER_ON_BAUD_RATE,
              DescribeStatus(status) + ", value " + std::to_string(nBaudRate));

    ReportBuffer setReport = EncodeBaudRateReport(WRITTEN_BAUD_RATE);
    const uint8_t nSetStatus = device.SetOutputReport_Control(setReport.data(), setReport.size());
    // The status and value of the first read are reused, so the verdict above must be logged
    // before this line.
    status = ReadBaudRate(device, nBaudRate);
    log.Check("a baud rate written (FD, SET_REPORT on the control channel) reads back",
              nSetStatus == HID_DEVICE_SUCCESS && status == HID_DEVICE_SUCCESS &&
                  nBaudRate == WRITTEN_BAUD_RATE,
              "write " + DescribeStatus(nSetStatus) + ", read " + DescribeStatus(status) +
                  ", value " + std::to_string(nBaudRate));
    if (bCapturing) {
        // Taken only now, after the command, both reads and the write, since the two pipe checks
        // look for all of them in one list.
        const std::vector<CUsbmonCapture::Transfer> transfers = capture.Take();
        CheckPipes(log, transfers, true);
        CheckBaudRatePipe(log, transfers);
    }
    return true;
}

// A gadget reader without an interrupt OUT endpoint: the same Set and baud-rate write, each
// report as SET_REPORT on endpoint 0.
void CheckWithoutOutEndpoint(CCheckLog& log, const CReaderLaunch& launch) {
    const std::string strWhich = "a reader started with --no-out-endpoint";
    // The reader is declared before the device, so on every return the device object is destroyed
    // first and the process object after it.
    CVirtualReaderProcess reader(launch.strProgram, launch.Options({"--no-out-endpoint"}));
    CHIDDevice device;
    CUsbmonCapture capture;
    // Each step needs the one before, and the chain stops at the first that fails. Unlike in
    // CheckFirstReader, a failed capture ends the check, since the pipes are what it is about.
    if (!log.Check(strWhich + " starts", reader.Start()) ||
        !ConnectOnlyReader(log, device, strWhich) || !StartCapture(log, capture))
        return;
    const bool bSent = SendDefaultCommand(device);
    ReportBuffer answer;
    const uint8_t nReadStatus = ReadAnswer(device, answer, ANSWER_TIMEOUT);
    log.Check(strWhich + " acknowledges the command",
              bSent && nReadStatus == HID_DEVICE_SUCCESS &&
                  CheckAcknowledgement(answer) == AckResult::Ok,
              DescribeStatus(nReadStatus) + ", answer " + FormatBytes(std::span(answer).first(5)));
    ReportBuffer setReport = EncodeBaudRateReport(WRITTEN_BAUD_RATE);
    const uint8_t nSetStatus = device.SetOutputReport_Control(setReport.data(), setReport.size());
    uint32_t nBaudRate = 0;
    const uint8_t nGetStatus = ReadBaudRate(device, nBaudRate);
    log.Check(strWhich + " takes the baud rate and reads it back at once",
              nSetStatus == HID_DEVICE_SUCCESS && nGetStatus == HID_DEVICE_SUCCESS &&
                  nBaudRate == WRITTEN_BAUD_RATE,
              "write " + DescribeStatus(nSetStatus) + ", read " + DescribeStatus(nGetStatus) +
                  ", value " + std::to_string(nBaudRate));
    CheckPipes(log, capture.Take(), false);
}

// The second reader is opened and configured on a node of its own: its answer does not reach
// the first reader's connection.
void CheckSecondReader(CCheckLog& log, const CReaderLaunch& launch, CHIDDevice& first) {
    CVirtualReaderProcess second(launch.strProgram, launch.Options({}));
    const bool bTwo = second.Start() && WaitFor([] { return CountReaders() == 2; }, PLUG_TIMEOUT);
    log.Check("a second virtual reader makes the count 2", bTwo, DescribeCount());
    if (bTwo) {
        // What watch learns of a node that comes, looked up alone, and the listing, both read
        // from udev, say what hidapi's own enumeration says of each reader.
        const auto text = [](const wchar_t* psz) {
            // hidapi may give a null string for a device that lacks one; it becomes an empty
            // string, so that it can be compared.
            return QString::fromWCharArray(psz ? psz : L"").toStdString();
        };
        // Keyed by path, so that entries hidapi may list more than once for one node count as one,
        // and each listed reader can be looked up by its node.
        std::map<std::string, HidDeviceInfo> byHidapi;
        hid_device_info* pList = hid_enumerate(TK318_VENDOR_ID, TK318_PRODUCT_ID);
        for (const hid_device_info* pInfo = pList; pInfo; pInfo = pInfo->next)
            byHidapi[pInfo->path] = {pInfo->path, text(pInfo->manufacturer_string),
                                     text(pInfo->product_string), text(pInfo->serial_number), ""};
        // The list can go here because the map holds copies of its strings.
        hid_free_enumeration(pList);
        const auto describe = [](const HidDeviceInfo* pInfo) {
            return pInfo ? "'" + pInfo->strManufacturer + "' '" + pInfo->strProduct + "' '" +
                               pInfo->strSerialNumber + "'"
                         : std::string("none");
        };
        // A missing entry on either side counts as a difference, so a reader that one of the
        // sources does not know is reported too.
        const auto same = [](const HidDeviceInfo* a, const HidDeviceInfo* b) {
            return a && b && a->strManufacturer == b->strManufacturer &&
                   a->strProduct == b->strProduct && a->strSerialNumber == b->strSerialNumber;
        };
        const std::vector<HidDeviceInfo> listed =
            HidBackend::System().EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID);
        // The loop below walks only the listed readers and would not notice one that hidapi alone
        // has. If hidapi names two and the listing one, the text starts as " (another count)" and
        // the check fails even when that one agrees.
        std::string strDiffering = listed.size() == byHidapi.size() ? "" : " (another count)";
        for (const HidDeviceInfo& info : listed) {
            const std::optional<HidDeviceInfo> alone = HidBackend::System().DescribeDevicePath(
                info.strPath, TK318_VENDOR_ID, TK318_PRODUCT_ID);
            const auto found = byHidapi.find(info.strPath);
            const HidDeviceInfo* pHidapi = found == byHidapi.end() ? nullptr : &found->second;
            if (!same(&info, pHidapi) || !same(alone ? &*alone : nullptr, pHidapi))
                strDiffering += " " + info.strPath + " (listed " + describe(&info) + ", alone " +
                                describe(alone ? &*alone : nullptr) + ", hidapi " +
                                describe(pHidapi) + ")";
        }
        log.Check("each reader is listed, and looked up alone, as hidapi's enumeration names it",
                  strDiffering.empty(), "differing:" + strDiffering);
        CHIDDevice device;
        // Index 1 is the second of the two attached readers, as index 0 is already open in first.
        const uint8_t nOpenStatus = device.Open(1, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0);
        const bool bSent = nOpenStatus == HID_DEVICE_SUCCESS && SendDefaultCommand(device);
        ReportBuffer answer;
        const uint8_t nReadStatus = ReadAnswer(device, answer, ANSWER_TIMEOUT);
        ReportBuffer strayAnswer;
        // hidraw hands each input report to every open handle of its node. Had the open above
        // landed on the first reader's node, the answer would arrive here as well, so a timeout is
        // the proof of two separate nodes.
        const uint8_t nFirstStatus = ReadAnswer(first, strayAnswer, SILENCE_WINDOW);
        log.Check("the second reader is opened and configured on its own node",
                  bSent && nReadStatus == HID_DEVICE_SUCCESS &&
                      CheckAcknowledgement(answer) == AckResult::Ok &&
                      nFirstStatus == HID_DEVICE_TRANSFER_TIMEOUT,
                  "open " + DescribeStatus(nOpenStatus) + ", read " + DescribeStatus(nReadStatus) +
                      ", answer " + FormatBytes(std::span(answer).first(5)) +
                      ", the first reader's read " + DescribeStatus(nFirstStatus));
    }
    // Stopped even when the count never became 2. The wait below matters to CheckOpenStatuses,
    // which relies on exactly one reader being attached.
    const int nExit = second.Stop();
    const bool bOne = WaitFor([] { return CountReaders() == 1; }, PLUG_TIMEOUT);
    log.Check("SIGTERM makes a virtual reader unplug itself and exit", nExit == 0 && bOne,
              "exit status " + std::to_string(nExit) + ", " + DescribeCount());
}

void CheckOpenStatuses(CCheckLog& log) {
    // With one reader attached, index 0 exists and index 1 is the first that does not.
    CHIDDevice absent;
    uint8_t status = absent.Open(1, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0);
    log.Check("opening a second reader when one is attached gives not-found",
              status == HID_DEVICE_NOT_FOUND, DescribeStatus(status));
    status = OpenAsNobody();
    // The child's own failure code is sorted out before the description, because DescribeStatus
    // has no meaning for it.
    log.Check("opening a node without permission gives permission-denied",
              status == HID_DEVICE_PERMISSION_DENIED,
              status == PRIVILEGE_DROP_FAILED ? "could not become nobody: not run as root?"
                                              : DescribeStatus(status));
}

// abEvents is the vector the watch callback appends to. It is const here but grows while WaitFor
// runs the event loop, so the watch has to be set before this call.
void CheckUnplugWhileOpen(CCheckLog& log, CHIDDevice& device, CVirtualReaderProcess& reader,
                          const std::vector<bool>& abEvents) {
    reader.Stop();
    const bool bRemoved = WaitFor([&] { return EventsStartWith(abEvents, {false}); }, PLUG_TIMEOUT);
    log.Check("an unplug is seen by the watch as a removal", bRemoved, DescribeEvents(abEvents));

    ReportBuffer report{};
    uint32_t nRead = 0;
    const auto start = Clock::now();
    // A single read, not ReadAnswer, which would repeat timeouts and blur how long one call takes
    // on a removed node.
    const uint8_t status = device.GetInputReport_Interrupt(
        report.data(), device.GetInputReportBufferLength(), 1, &nRead);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    log.Check("a read after the unplug fails as removed and does not hang",
              status == HID_DEVICE_GONE && elapsed < GONE_READ_LIMIT,
              DescribeStatus(status) + " after " + std::to_string(elapsed.count()) + " ms");

    uint32_t nBaudRate = 0;
    // Any failing status will do here, while the interrupt read above must report HID_DEVICE_GONE
    // exactly.
    const uint8_t nControlStatus = ReadBaudRate(device, nBaudRate);
    const bool bWritten = SendDefaultCommand(device);
    log.Check("a control transfer and a write after the unplug fail",
              nControlStatus != HID_DEVICE_SUCCESS && !bWritten,
              "control " + DescribeStatus(nControlStatus) +
                  (bWritten ? ", write succeeded" : ", write failed"));
    device.Close();

    // What the reader printed: the command (interrupt), the FD report (control), its exit; a
    // gadget reader warns when the kernel refuses its GET_REPORT answers.
    const std::string strOutput = reader.Output();
    // The bytes are matched in the reader's own upper-case print with spaces. They come from the
    // default settings and WRITTEN_BAUD_RATE, both sent in CheckFirstReader, so this check depends
    // on that one having run with the same reader.
    log.Check("the virtual reader prints each report it receives and its unplug, and no warning",
              strOutput.find(": 02 11 AA 10 00 01 01 00") != std::string::npos &&
                  strOutput.find(": FD 00 00 25 80 00") != std::string::npos &&
                  strOutput.find("unplugged\n") != std::string::npos &&
                  strOutput.find("warning") == std::string::npos,
              "output in " + reader.OutputPath());
}

void CheckReplug(CCheckLog& log, const CReaderLaunch& launch, std::vector<bool>& abEvents) {
    // The removal left by the unplug check has to go: with it in front, the list would begin with
    // false and none of the prefixes below could match.
    abEvents.clear();
    CVirtualReaderProcess replugging(launch.strProgram,
                                     launch.Options({"--replug-after", REPLUG_SECONDS}));
    const bool bPlugged = replugging.Start() &&
                          WaitFor([&] { return EventsStartWith(abEvents, {true}); }, PLUG_TIMEOUT);
    log.Check("a plug is seen by the watch as an arrival", bPlugged, DescribeEvents(abEvents));
    // The list is not cleared between the steps. Each wait asks for a longer prefix, {true},
    // {true, false}, {true, false, true}, so an event that comes before its wait begins is not
    // missed.
    const bool bUnplugged = WaitFor(
        [&] {
            return EventsStartWith(abEvents, {true, false});
        },
        REPLUG_STEP_TIMEOUT);
    log.Check("--replug-after unplugs the reader: the watch sees a removal", bUnplugged,
              DescribeEvents(abEvents));
    const bool bReplugged = WaitFor(
        [&] {
            return EventsStartWith(abEvents, {true, false, true});
        },
        REPLUG_STEP_TIMEOUT);
    log.Check("the replug is seen by the watch as an arrival, and the reader counts again",
              bReplugged && CountReaders() == 1, DescribeEvents(abEvents) + ", " + DescribeCount());
}

// A gadget reader killed before it could unplug leaves its gadget bound; the next reader on
// that controller removes it and serves the host itself.
void CheckAfterKilledReader(CCheckLog& log, const CReaderLaunch& launch) {
    // Both readers name the same controller; otherwise the second might take a free one and the
    // takeover would not be tested.
    const std::vector<std::string> astrOptions = launch.Options({"--udc", FIRST_CONTROLLER});
    CVirtualReaderProcess killed(launch.strProgram, astrOptions);
    const bool bPlugged =
        killed.Start() && WaitFor([] { return CountReaders() == 1; }, PLUG_TIMEOUT);
    // SIGKILL cannot be caught, so the process has no chance to remove its gadget.
    killed.Stop(SIGKILL);
    CVirtualReaderProcess next(launch.strProgram, astrOptions);
    CHIDDevice device;
    // The count cannot tell the two apart, since the gadget left behind would also count as one
    // reader. The new process's own message shows that it has plugged in.
    const bool bStarted =
        bPlugged && next.Start() &&
        WaitFor([&] { return next.Output().find("plugged in") != std::string::npos; },
                PLUG_TIMEOUT);
    if (!log.Check("a reader takes the controller of a killed one", bStarted,
                   "output in " + next.OutputPath()) ||
        !ConnectOnlyReader(log, device, "the reader after the killed one"))
        return;
    // A leftover gadget has no process to answer, so the acknowledgement shows that the new reader
    // serves the host.
    const bool bSent = SendDefaultCommand(device);
    ReportBuffer answer;
    const uint8_t status = ReadAnswer(device, answer, ANSWER_TIMEOUT);
    log.Check("the reader after the killed one acknowledges the command",
              bSent && status == HID_DEVICE_SUCCESS &&
                  CheckAcknowledgement(answer) == AckResult::Ok,
              DescribeStatus(status) + ", answer " + FormatBytes(std::span(answer).first(5)));
}

void CheckAnswerOptions(CCheckLog& log, const CReaderLaunch& launch) {
    struct AnswerCase {
        const char* pszOption;
        std::chrono::milliseconds wait;
        uint8_t nExpectedStatus;
        std::optional<AckResult> nExpectedResult; // none: no report may come
    };
    // With --fail a report does arrive, so the read succeeds and the acknowledgement carries the
    // failure. With --silent the read must time out for the whole window.
    const AnswerCase aCases[] = {
        {"--fail", ANSWER_TIMEOUT, HID_DEVICE_SUCCESS, AckResult::Failed},
        {"--silent", SILENCE_WINDOW, HID_DEVICE_TRANSFER_TIMEOUT, std::nullopt},
    };
    for (const AnswerCase& answerCase : aCases) {
        const std::string strWhich = std::string("a reader started with ") + answerCase.pszOption;
        // Reader and device live for one round of the loop, so the next case starts a fresh
        // reader; ConnectOnlyReader then waits until just that one is counted.
        CVirtualReaderProcess reader(launch.strProgram, launch.Options({answerCase.pszOption}));
        CHIDDevice device;
        if (!log.Check(strWhich + " starts", reader.Start()) ||
            !ConnectOnlyReader(log, device, strWhich))
            continue;
        const bool bSent = SendDefaultCommand(device);
        ReportBuffer answer;
        const uint8_t status = ReadAnswer(device, answer, answerCase.wait);
        // Without an expected result the status alone decides. For --silent, a timeout makes the
        // first part true and the empty optional the second, and the cleared buffer is not
        // examined.
        const bool bAsExpected = status == answerCase.nExpectedStatus &&
                                 (!answerCase.nExpectedResult ||
                                  CheckAcknowledgement(answer) == *answerCase.nExpectedResult);
        log.Check(strWhich + " answers the command as told", bSent && bAsExpected,
                  DescribeStatus(status) + ", answer " + FormatBytes(std::span(answer).first(5)));
    }
}

// Stops of a read with no end to its wait, at random moments, some while an answer comes in:
// the eventfd beside the node ends every one of them.
void CheckReadStops(CCheckLog& log, const CReaderLaunch& launch) {
    CVirtualReaderProcess reader(launch.strProgram, launch.Options({}));
    CHIDDevice device;
    if (!log.Check("a reader for the read stops starts", reader.Start()) ||
        !ConnectOnlyReader(log, device, "the reader for the read stops"))
        return;
    const auto start = Clock::now();
    // The last argument sends a command, and its answers are what may be coming in when a stop
    // falls.
    const CReadStopsResult result =
        RunReadStops(device, READ_STOPS, READ_STOP_LIMIT, [&] { SendDefaultCommand(device); });
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // The number of stops is compared as well, because a run that ended early could show no lost
    // ones: 1500 stops with 0 lost fails.
    log.Check(std::to_string(READ_STOPS) + " stops at random moments each wake the read at once",
              device.CanWakeRead() && result.nStops == READ_STOPS && result.nLost == 0,
              std::to_string(result.nLost) + " lost, longest " +
                  std::to_string(result.longest.count()) + " us, all in " +
                  std::to_string(elapsed.count()) + " ms");
    device.Close();
    reader.Stop();
    // The wait for zero keeps this reader out of the next check, whose first step needs a count of
    // exactly one.
    log.Check("the reader for the read stops goes",
              WaitFor([] { return CountReaders() == 0; }, PLUG_TIMEOUT), DescribeCount());
}

// The hidraw nodes there are now.
std::set<std::string> ListNodes() {
    std::set<std::string> nodes;
    std::error_code error;
    // With the error code, a directory that cannot be opened gives an empty set instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error))
        if (entry.path().filename().string().starts_with("hidraw"))
            nodes.insert(entry.path().string());
    return nodes;
}

// A hidraw node there now that was not before; empty when there is none.
std::string FindNewNode(const std::set<std::string>& before) {
    for (const std::string& strPath : ListNodes())
        if (!before.count(strPath))
            return strPath;
    return {};
}

// Devices that only look like a reader, each alone: made through uhid, they are what the
// kernel is told, and a reader is what the kernel says, not what a device's name says: not
// listed, not looked up alone, not opened.
void CheckImpostors(CCheckLog& log, const CReaderLaunch& launch) {
    // The forged name holds a line break, so that what follows it reads like a line of its own in
    // a text of KEY=value lines. A lookup that searched such text for HID_ID without telling the
    // name apart would take the device for a reader.
    const struct {
        const char* pszWhat;
        std::vector<std::string> astrOptions;
    } impostors[] = {
        {"a device on the Bluetooth bus with the reader's ids", {"--bus", "5"}},
        {"a 1234:5678 device whose name forges the reader's HID_ID",
         {"--ids", "1234:5678", "--product", "x\nHID_ID=0003:000010C4:00008468"}},
    };
    for (const auto& impostor : impostors) {
        // The snapshot must be taken before the start, since the new node is found as the
        // difference from it.
        const std::set<std::string> before = ListNodes();
        CVirtualReaderProcess device(launch.strProgram, launch.Options(impostor.astrOptions));
        std::string strNode;
        const bool bStarted =
            device.Start() &&
            WaitFor([&] { return !(strNode = FindNewNode(before)).empty(); }, PLUG_TIMEOUT);
        const std::string strWhat = impostor.pszWhat;
        if (!log.Check(strWhat + " gets a hidraw node", bStarted,
                       bStarted ? strNode : "none; it printed: " + device.Output()))
            continue;
        CHIDDevice opened;
        // The path leads to a node that exists, so not-found here means that the ids or the bus
        // were refused, not that the node was missing.
        const uint8_t nStatus = opened.OpenPath(strNode, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0);
        const bool bDescribed = HidBackend::System()
                                    .DescribeDevicePath(strNode, TK318_VENDOR_ID, TK318_PRODUCT_ID)
                                    .has_value();
        log.Check(strWhat + " is not listed, looked up or opened as a reader",
                  CountReaders() == 0 && !bDescribed && nStatus == HID_DEVICE_NOT_FOUND,
                  DescribeCount() + (bDescribed ? ", looked up as a reader" : "") + ", open " +
                      DescribeStatus(nStatus));
        device.Stop();
        // If the old node were still there, it would enter the next round's snapshot, and a new
        // device given the same name would not be recognised as new.
        WaitFor([&] { return ListNodes() == before; }, PLUG_TIMEOUT);
    }
}

// The checks that start from one reader, opened, and follow it through its unplug.
void CheckAroundFirstReader(CCheckLog& log, const CReaderLaunch& launch) {
    CVirtualReaderProcess first(launch.strProgram, launch.Options({}));
    CHIDDevice device;
    // Without a connected reader nothing below makes sense, so the rest is skipped.
    if (!log.Check("the virtual reader starts", first.Start()) ||
        !CheckFirstReader(log, device, launch))
        return;
    CheckSecondReader(log, launch, device);
    CheckOpenStatuses(log);
    std::vector<bool> abEvents;
    // The watch is set only after the second reader has come and gone, so that the list can begin
    // with the first reader's removal, as CheckUnplugWhileOpen expects.
    HidBackend::System().WatchDevices([&abEvents](bool bArrived) { abEvents.push_back(bArrived); });
    CheckUnplugWhileOpen(log, device, first, abEvents);
    CheckReplug(log, launch, abEvents);
    // The callback holds a reference to the local abEvents, so it must be replaced before this
    // function returns; a later event would write into a destroyed vector.
    HidBackend::System().WatchDevices({});
}
} // namespace

int main(int argc, char** argv) {
    // The timer and event loop in WaitFor need the application object, so it is made before any
    // check.
    QCoreApplication app(argc, argv);
    // argc is tested first, so that argv[2] is read only when it was given.
    const bool bUsb = argc == 3 && std::string(argv[2]) == "--usb";
    if (argc != 2 && !bUsb) {
        std::cerr << "usage: tk318_vm_checks PATH-OF-tk318-virtual-reader [--usb]" << std::endl;
        return 2;
    }
    const CReaderLaunch launch{argv[1], bUsb ? std::vector<std::string>{"--usb"}
                                             : std::vector<std::string>{}};
    CCheckLog log;
    // Every later count is absolute, 0, 1 or 2, so a reader attached beforehand would spoil them
    // all; then nothing else is run.
    if (log.Check("no reader is attached before the checks", CountReaders() == 0,
                  DescribeCount())) {
        CheckReadStops(log, launch);
        CheckAroundFirstReader(log, launch);
        // A missing OUT endpoint and a controller left bound exist only for gadgets, while the
        // impostors further down are made through uhid.
        if (launch.IsUsb()) {
            CheckWithoutOutEndpoint(log, launch);
            CheckAfterKilledReader(log, launch);
        }
        CheckAnswerOptions(log, launch);
        if (!launch.IsUsb())
            CheckImpostors(log, launch);
    }
    log.PrintSummary();
    // The exit status is 0 when all checks passed and 1 when one failed; 2, above, stands for
    // wrong arguments.
    return log.Failures() == 0 ? 0 : 1;
}
