/*
 * Presents the reader as a USB HID gadget: it builds a directory tree in configfs, binds it to a
 * device controller and exchanges reports through the gadget's /dev/hidg node. PlugIn creates the
 * tree if there is none, binds it and opens the node. Unplug closes the node and unbinds but keeps
 * the tree and the chosen controller for the next PlugIn; the destructor removes the tree. The
 * helpers also pass errno along, since ChooseController and PlugIn look at it after a failed call.
 */
#include "tools/virtual-reader/UsbGadgetDevice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/ReaderIds.h"
#include "protocol/BaudRate.h"
#include "tools/virtual-reader/ReaderReportDescriptor.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
const fs::path CONFIGFS_DIR = "/sys/kernel/config";
const fs::path GADGET_ROOT = CONFIGFS_DIR / "usb_gadget";
const fs::path UDC_CLASS_DIR = "/sys/class/udc";
// The kernel reads the part before the dot as the function type, so "hid" is fixed while "reader"
// is a free instance name. A configuration's name likewise has to end in a dot and its number.
constexpr const char* FUNCTION = "hid.reader";
constexpr const char* CONFIGURATION = "c.1";
constexpr const char* ENGLISH = "0x409";
constexpr const char* MANUFACTURER = "TK318";
constexpr const char* MAX_POWER_MA = "100";
// Packet size of both interrupt pipes, the most a full-speed device has: one 61-byte report
// fits in one packet, as on the reader.
constexpr size_t PACKET_SIZE = 64;
constexpr auto NODE_TIMEOUT = 2s;         // from binding to the gadget's node appearing
constexpr auto WRITE_TIMEOUT = 1s;        // for the host to take the previous input report
constexpr auto UNCONFIGURED_PAUSE = 10ms; // between looks while the host configures the gadget

// An answer to GET_REPORT for usb_f_hid (Linux 6.12 and later; the layout of the kernel's
// struct usb_hidg_report). userspace_req 1: it answers the request waiting now, and the
// kernel asks this process again, by POLLPRI on the node, for every later one.
struct CGetReportAnswer {
    uint8_t nReportId;
    uint8_t nUserspaceRequest;
    uint16_t nLength;
    uint8_t abData[PACKET_SIZE];
    uint8_t abPadding[4];
};
// The fields add up to 1 + 1 + 2 + 64 + 4 = 72 bytes. The size is encoded in the ioctl number
// below, so a structure of another size would make a request the kernel does not know.
static_assert(sizeof(CGetReportAnswer) == 72);
constexpr unsigned long GADGET_HID_READ_GET_REPORT_ID = _IOR('g', 0x41, uint8_t);
constexpr unsigned long GADGET_HID_WRITE_GET_REPORT = _IOW('g', 0x42, CGetReportAnswer);

// Hands the value to the kernel in one write, as an attribute is stored per write call; a short
// write counts as failure. Without O_CREAT a missing attribute is an error, which is how an
// unsupported option shows up.
bool WriteAttribute(const fs::path& file, std::string_view value, std::string& strError) {
    const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    bool bWritten = false;
    if (fd >= 0) {
        bWritten = write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
        // close may change errno, and ChooseController later has to tell EBUSY from other failures
        // of the write.
        const int nError = errno;
        close(fd);
        errno = nError;
    }
    if (!bWritten) {
        const int nError = errno; // kept for the caller
        strError = "cannot write " + file.string() + ": " + std::strerror(nError);
        errno = nError;
    }
    return bWritten;
}

// Gives the first line without its newline. A file that is missing or cannot be read gives an
// empty string, the same as an empty attribute.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream stream(file);
    std::string strValue;
    std::getline(stream, strValue);
    return strValue;
}

// An existing directory counts as a failure as well. In configfs the kernel fills a new directory
// with its attribute files, so this has to precede writes below it.
bool MakeDir(const fs::path& dir, std::string& strError) {
    if (mkdir(dir.c_str(), 0755) == 0)
        return true;
    strError = "cannot make " + dir.string() + ": " + std::strerror(errno);
    return false;
}

bool IsConfigfsMounted() {
    std::ifstream mounts("/proc/mounts");
    std::string strDevice, strDir, strType, strRest;
    // A line such as "configfs /sys/kernel/config configfs rw 0 0" gives device, directory and
    // type; getline takes the rest so that the next round starts on a new line.
    while (mounts >> strDevice >> strDir >> strType && std::getline(mounts, strRest))
        if (strType == "configfs" && strDir == CONFIGFS_DIR)
            return true;
    return false;
}

// ENOENT means that the usb_gadget directory itself is missing, which has two causes: configfs is
// not mounted, or it is mounted and libcomposite is not loaded. The mount table tells them apart.
std::string DescribeGadgetDirError(int nError) {
    if (nError == EACCES || nError == EPERM)
        return "no permission to make a USB gadget in " + GADGET_ROOT.string() +
               ": run as root (sudo)";
    if (nError != ENOENT)
        return "cannot make a USB gadget in " + GADGET_ROOT.string() + ": " + std::strerror(nError);
    if (!IsConfigfsMounted())
        return "configfs is not mounted at " + CONFIGFS_DIR.string() +
               ": load libcomposite and mount it (sudo modprobe libcomposite && sudo mount -t "
               "configfs none " +
               CONFIGFS_DIR.string() + ")";
    return "the USB gadget framework is not loaded: load libcomposite (sudo modprobe libcomposite)";
}

constexpr const char* GADGET_PREFIX = "tk318-virtual-reader-"; // and the process id

// Unbinds a gadget made here and removes it, children before parents as configfs wants; what
// was never made is passed over.
void RemoveGadget(const fs::path& gadgetDir) {
    std::string strIgnored;
    // A lone newline names no controller and so unbinds the gadget; a write of no bytes would give
    // the kernel nothing to act on.
    WriteAttribute(gadgetDir / "UDC", "\n", strIgnored);
    const fs::path configuration = gadgetDir / "configs" / CONFIGURATION;
    // The link has to go first: configfs does not remove a function that a configuration still
    // links to, nor a configuration that still holds the link.
    unlink((configuration / FUNCTION).c_str());
    // rmdir is enough although the directories show attribute files, because those belong to the
    // kernel and vanish with their directory. Results are ignored so that a half-built tree is
    // removed as far as it exists.
    for (const fs::path& dir :
         {configuration / "strings" / ENGLISH, configuration, gadgetDir / "functions" / FUNCTION,
          gadgetDir / "strings" / ENGLISH, gadgetDir})
        rmdir(dir.c_str());
}

// A reader that was killed could not remove its gadget, which keeps its controller taken.
void RemoveGadgetsOfEndedReaders() {
    std::error_code error;
    for (const fs::directory_entry& gadget : fs::directory_iterator(GADGET_ROOT, error)) {
        const std::string strName = gadget.path().filename().string();
        if (!strName.starts_with(GADGET_PREFIX))
            continue;
        // "tk318-virtual-reader-4711" gives 4711. A name without digits gives 0, which must not
        // reach kill, where 0 means the caller's own process group.
        const long nPid = std::strtol(strName.c_str() + std::strlen(GADGET_PREFIX), nullptr, 10);
        // Signal 0 only asks whether the process exists. EPERM would mean that it runs under
        // another user, so just ESRCH allows the removal.
        if (nPid > 0 && kill(static_cast<pid_t>(nPid), 0) != 0 && errno == ESRCH)
            RemoveGadget(gadget.path());
    }
}

// Looks at every gadget in configfs, whoever made it; an empty UDC attribute means that the gadget
// is not bound.
std::vector<std::string> ControllersInUse() {
    std::vector<std::string> astrInUse;
    std::error_code error;
    // With an error code instead of an exception, a directory that cannot be opened simply gives
    // an empty list.
    for (const fs::directory_entry& gadget : fs::directory_iterator(GADGET_ROOT, error))
        if (const std::string strUdc = ReadAttribute(gadget.path() / "UDC"); !strUdc.empty())
            astrInUse.push_back(strUdc);
    return astrInUse;
}

std::vector<std::string> Controllers() {
    std::vector<std::string> astrControllers;
    std::error_code error;
    for (const fs::directory_entry& udc : fs::directory_iterator(UDC_CLASS_DIR, error))
        astrControllers.push_back(udc.path().filename().string());
    // Directory order is unspecified; sorting makes the choice of the first free controller
    // repeatable.
    std::sort(astrControllers.begin(), astrControllers.end());
    return astrControllers;
}
} // namespace

// The directory name depends on the process id alone, so a process can have just one such gadget
// at a time: mkdir for a second one would fail with EEXIST.
CUsbGadgetDevice::CUsbGadgetDevice(Options options)
    : m_options(std::move(options)),
      m_gadgetDir(GADGET_ROOT / (GADGET_PREFIX + std::to_string(getpid()))) {}

CUsbGadgetDevice::~CUsbGadgetDevice() {
    // The node is closed and the gadget unbound before its tree is taken down.
    Unplug();
    Remove();
}

bool CUsbGadgetDevice::Create(std::string& strError) {
    // Comes first because a leftover gadget may hold the controller that this one is going to
    // need.
    RemoveGadgetsOfEndedReaders();
    if (mkdir(m_gadgetDir.c_str(), 0755) != 0) {
        strError = DescribeGadgetDirError(errno);
        return false;
    }
    // Set as soon as the top directory exists, so that Remove also clears a tree that a later step
    // left unfinished.
    m_bCreated = true;
    // "0x" and four hex digits take 6 characters plus the terminator, so 8 bytes are enough:
    // version 0x0100 becomes "0x0100".
    char szVendor[8], szProduct[8], szVersion[8];
    std::snprintf(szVendor, sizeof(szVendor), "0x%04x", TK318_VENDOR_ID);
    std::snprintf(szProduct, sizeof(szProduct), "0x%04x", TK318_PRODUCT_ID);
    std::snprintf(szVersion, sizeof(szVersion), "0x%04x", READER_VERSION);
    const fs::path strings = m_gadgetDir / "strings" / ENGLISH;
    const fs::path configuration = m_gadgetDir / "configs" / CONFIGURATION;
    const fs::path function = m_gadgetDir / "functions" / FUNCTION;
    // The chain stops at the first failure, so strError describes the step that failed. Its order
    // matters: each directory is made before the attributes inside it are written.
    if (!WriteAttribute(m_gadgetDir / "idVendor", szVendor, strError) ||
        !WriteAttribute(m_gadgetDir / "idProduct", szProduct, strError) ||
        !WriteAttribute(m_gadgetDir / "bcdDevice", szVersion, strError) ||
        !WriteAttribute(m_gadgetDir / "bcdUSB", "0x0200", strError) ||
        !MakeDir(strings, strError) ||
        !WriteAttribute(strings / "manufacturer", MANUFACTURER, strError) ||
        !WriteAttribute(strings / "product", m_options.strProduct, strError) ||
        !WriteAttribute(strings / "serialnumber", m_options.strSerialNumber, strError) ||
        !MakeDir(configuration, strError) ||
        !WriteAttribute(configuration / "MaxPower", MAX_POWER_MA, strError) ||
        !MakeDir(configuration / "strings" / ENGLISH, strError) ||
        !WriteAttribute(configuration / "strings" / ENGLISH / "configuration", READER_NAME,
                        strError))
        return false;
    if (mkdir(function.c_str(), 0755) != 0) {
        strError = errno == ENOENT
                       ? "the USB HID gadget function is not loaded: load usb_f_hid "
                         "(sudo modprobe usb_f_hid)"
                       : "cannot make " + function.string() + ": " + std::strerror(errno);
        return false;
    }
    // Built from the array's bounds because the descriptor contains zero bytes, the first already
    // at its second byte; treated as a C string it would end there.
    const std::string strDescriptor(std::begin(READER_REPORT_DESCRIPTOR),
                                    std::end(READER_REPORT_DESCRIPTOR));
    // report_length is the packet size of 64, which leaves room for the 61-byte reports.
    if (!WriteAttribute(function / "protocol", "0", strError) ||
        !WriteAttribute(function / "subclass", "0", strError) ||
        !WriteAttribute(function / "report_length", std::to_string(PACKET_SIZE), strError) ||
        !WriteAttribute(function / "report_desc", strDescriptor, strError))
        return false;
    // Written only when the endpoint is unwanted, so a kernel without this attribute still works
    // with the default. The host then sends output reports by SET_REPORT on the control pipe.
    if (!m_options.bOutEndpoint && !WriteAttribute(function / "no_out_endpoint", "1", strError)) {
        strError += " (this kernel's usb_f_hid cannot leave the OUT endpoint out)";
        return false;
    }
    // The link adds the function to the configuration. It comes last because usb_f_hid refuses
    // changes to the function's attributes once it is linked.
    if (symlink(function.c_str(), (configuration / FUNCTION).c_str()) != 0) {
        strError = "cannot add the HID function to the gadget's configuration: " +
                   std::string(std::strerror(errno));
        return false;
    }
    return true;
}

void CUsbGadgetDevice::Remove() {
    if (!m_bCreated)
        return;
    RemoveGadget(m_gadgetDir);
    m_bCreated = false;
}

// Binds the gadget to the controller named in the options, or else to the first free one in sorted
// order. A named controller is tried even when it looks taken, so that the bind itself decides.
// With dummy_udc.0 in use and dummy_udc.1 free, only the second becomes a candidate.
bool CUsbGadgetDevice::ChooseController(std::string& strError) {
    const std::vector<std::string> astrControllers = Controllers();
    const std::vector<std::string> astrInUse = ControllersInUse();
    const auto isInUse = [&](const std::string& strUdc) {
        return std::find(astrInUse.begin(), astrInUse.end(), strUdc) != astrInUse.end();
    };
    if (astrControllers.empty()) {
        strError = "no USB device controller: load dummy_hcd (sudo modprobe dummy_hcd; num=N "
                   "gives N, one for each reader)";
        return false;
    }
    std::vector<std::string> astrCandidates;
    if (!m_options.strUdc.empty()) {
        if (std::find(astrControllers.begin(), astrControllers.end(), m_options.strUdc) ==
            astrControllers.end()) {
            strError = "no USB device controller " + m_options.strUdc + " (those there are in " +
                       UDC_CLASS_DIR.string() + ")";
            return false;
        }
        astrCandidates.push_back(m_options.strUdc);
    } else {
        std::copy_if(astrControllers.begin(), astrControllers.end(),
                     std::back_inserter(astrCandidates),
                     [&](const std::string& strUdc) { return !isInUse(strUdc); });
    }
    // Another gadget may take a controller between the look and the bind: try the next one.
    for (const std::string& strUdc : astrCandidates) {
        // Writing a controller's name to UDC binds the gadget, which makes it visible to the host.
        // The name is remembered so that a later PlugIn returns to the same controller.
        if (WriteAttribute(m_gadgetDir / "UDC", strUdc, strError)) {
            m_strUdc = strUdc;
            return true;
        }
        // Only a taken controller is worth passing over; for other errors the message from
        // WriteAttribute stands.
        if (errno != EBUSY)
            return false;
    }
    // Reached when all candidates were busy, and also when there was no free controller to try. It
    // replaces the message of the last failed bind.
    strError = m_options.strUdc.empty()
                   ? "every USB device controller is taken: load dummy_hcd with one more "
                     "(sudo modprobe -r dummy_hcd && sudo modprobe dummy_hcd num=N)"
                   : "USB device controller " + m_options.strUdc + " is taken by another gadget";
    return false;
}

bool CUsbGadgetDevice::OpenNode(std::string& strError) {
    // "major:minor" of the gadget's character device; its node is /dev/hidg<minor>.
    const std::string strDev = ReadAttribute(m_gadgetDir / "functions" / FUNCTION / "dev");
    // "236:1" leads to /dev/hidg1. An empty attribute has no colon and ends here as well.
    const size_t nColon = strDev.find(':');
    if (nColon == std::string::npos) {
        strError = "the HID function has no device node";
        return false;
    }
    const fs::path node = "/dev/hidg" + strDev.substr(nColon + 1);
    const auto deadline = std::chrono::steady_clock::now() + NODE_TIMEOUT;
    // The node can appear a moment after the bind, so ENOENT is retried until the deadline while
    // other errors end the wait at once. O_NONBLOCK matters later: TakeOutputReports reads until
    // the node has nothing more.
    while ((m_nNode = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0) {
        if (errno != ENOENT || std::chrono::steady_clock::now() >= deadline) {
            strError = "cannot open " + node.string() + ": " + std::strerror(errno);
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool CUsbGadgetDevice::PlugIn(CReaderPort& port, std::string& strError) {
    if (!m_bCreated && !Create(strError))
        return false;
    // The first successful bind picks the controller; later ones reuse it and fail if another
    // gadget has taken it meanwhile.
    const bool bBound = m_strUdc.empty() ? ChooseController(strError)
                                         : WriteAttribute(m_gadgetDir / "UDC", m_strUdc, strError);
    if (!bBound)
        return false;
    // Without a node nobody could serve the host, so the gadget is unbound again instead of
    // staying visible to it.
    if (!OpenNode(strError)) {
        std::string strIgnored;
        WriteAttribute(m_gadgetDir / "UDC", "\n", strIgnored);
        return false;
    }
    port.Log("USB gadget on device controller " + m_strUdc +
             (m_options.bOutEndpoint ? "" : ", without an interrupt OUT endpoint"));
    // An empty answer for the baud rate, kept by nobody, makes the kernel ask this process for
    // every GET_REPORT of it; a kernel that refuses it cannot take answers at all.
    if (!SetGetReportAnswer(INPUT_REPORT_BAUD_RATE, {}) && !m_bWarnedGetReport) {
        // Remembered in the object, so plugging in repeatedly warns once.
        m_bWarnedGetReport = true;
        port.Warn("this kernel's USB HID gadget cannot answer GET_REPORT (Linux 6.12 and later "
                  "can): a baud-rate read gets zeros instead of the rate (" +
                  std::string(std::strerror(errno)) + ")");
    }
    return true;
}

void CUsbGadgetDevice::Unplug() {
    // A negative m_nNode means unplugged, which makes a second call do nothing.
    if (m_nNode < 0)
        return;
    close(m_nNode);
    m_nNode = -1;
    std::string strIgnored;
    WriteAttribute(m_gadgetDir / "UDC", "\n", strIgnored);
}

bool CUsbGadgetDevice::Serve(CReaderPort& port, std::string& strError) {
    // The state is taken before the output reports are read. Polling afterwards could find a
    // GET_REPORT whose preceding output report arrived after the reading had ended; this way such
    // a request waits for the next Serve.
    pollfd handle{m_nNode, POLLIN | POLLPRI, 0};
    if (poll(&handle, 1, 0) < 0)
        return true; // interrupted: the next wait looks again
    // Every output report sent before a GET_REPORT is taken before it is answered, so that a
    // baud rate read after one is written reads the new one.
    if (!TakeOutputReports(port, strError))
        return false;
    if (handle.revents & POLLPRI)
        AnswerPendingGetReport(port);
    return true;
}

bool CUsbGadgetDevice::TakeOutputReports(CReaderPort& port, std::string& strError) {
    for (;;) {
        // One read gives at most one report, and 64 bytes hold a 61-byte report whole.
        uint8_t abReport[PACKET_SIZE];
        const ssize_t nRead = read(m_nNode, abReport, sizeof(abReport));
        if (nRead >= 0) {
            port.TakeOutputReport({abReport, static_cast<size_t>(nRead)},
                                  m_options.bOutEndpoint ? "received output report (interrupt OUT)"
                                                         : "received output report (SET_REPORT)");
            continue;
        }
        // EAGAIN means that the queue is drained. After an interruption, whatever is left keeps
        // the node readable for the next Serve.
        if (errno == EAGAIN || errno == EINTR)
            return true;
        // Not a failure, so the gadget stays in service; without the pause, a caller waiting on
        // the readable node would spin.
        if (errno == ESHUTDOWN) {
            // Bound, but not yet configured by the host: the node stays readable until then.
            std::this_thread::sleep_for(UNCONFIGURED_PAUSE);
            return true;
        }
        strError = std::string("reading from the gadget's node failed: ") + std::strerror(errno);
        return false;
    }
}

void CUsbGadgetDevice::AnswerPendingGetReport(CReaderPort& port) {
    uint8_t nReportId = 0;
    // Fetches the id of the report the host is waiting for. If that fails, there is no id to
    // answer under.
    if (ioctl(m_nNode, GADGET_HID_READ_GET_REPORT_ID, &nReportId) != 0)
        return;
    char szId[8];
    std::snprintf(szId, sizeof(szId), "%02X", nReportId);
    port.Log(std::string("asked for input report ") + szId);
    const auto report = port.AnswerGetReport(nReportId);
    // usb_f_hid cannot stall a request: a report the reader lacks gets an empty answer.
    if (report)
        port.LogReport("answered", *report);
    else
        port.Log("refused: the reader has no such report");
    // A missing report and an empty one both go out with length 0, so the host gets a reply in
    // either case. The temporary vector lives until the call returns, long enough for the span
    // that refers to it.
    SetGetReportAnswer(nReportId, report.value_or(std::vector<uint8_t>{}));
}

bool CUsbGadgetDevice::SendInputReport(std::span<const uint8_t> report) {
    // The previous report may still wait for the host to poll the IN pipe.
    pollfd handle{m_nNode, POLLOUT, 0};
    // One second becomes 1000 ms. A result of 0 is a timeout and a negative one an error; either
    // way the report is dropped and the caller learns it from false. The calling thread can be
    // held up for that whole second.
    if (poll(&handle, 1, static_cast<int>(WRITE_TIMEOUT.count() * 1000)) <= 0)
        return false;
    return write(m_nNode, report.data(), report.size()) == static_cast<ssize_t>(report.size());
}

bool CUsbGadgetDevice::SetGetReportAnswer(uint8_t nReportId, std::span<const uint8_t> report) {
    CGetReportAnswer answer{};
    answer.nReportId = nReportId;
    answer.nUserspaceRequest = 1;
    // Longer reports are cut to the 64 bytes of abData. A 61-byte report gets length 61, and the
    // three bytes after it stay zero because the structure starts zeroed.
    answer.nLength = static_cast<uint16_t>(std::min(report.size(), sizeof(answer.abData)));
    std::copy_n(report.begin(), answer.nLength, answer.abData);
    // On failure errno is left as the ioctl set it, for the warning in PlugIn.
    return ioctl(m_nNode, GADGET_HID_WRITE_GET_REPORT, &answer) == 0;
}
