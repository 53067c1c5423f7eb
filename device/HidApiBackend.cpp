#include "device/HidApiBackend.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <hidapi.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/HidKernelIds.h"
#include "device/HidReportDescriptor.h"
#include "device/HidStatus.h"
#include "device/HidrawSysfs.h"
#include "device/UdevCallLock.h"
#include "device/UdevDeviceWatch.h"
#include "device/UdevNode.h"

// hidapi 0.13 has no call for SET_REPORT(Output) on the control channel; the kernel's hidraw
// ioctls for it and GET_REPORT(Input) arrived in 5.11, after some C library headers were cut.
#ifndef HIDIOCSOUTPUT
#define HIDIOCSOUTPUT(len) _IOC(_IOC_WRITE | _IOC_READ, 'H', 0x0B, len)
#endif
#ifndef HIDIOCGINPUT
#define HIDIOCGINPUT(len) _IOC(_IOC_WRITE | _IOC_READ, 'H', 0x0A, len)
#endif

namespace {
uint8_t StatusFromOpenError(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return HID_DEVICE_PERMISSION_DENIED;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return HID_DEVICE_NOT_FOUND;
    default:
        return HID_DEVICE_UNKNOWN_ERROR;
    }
}

// What the kernel says of the open node, not what udev's view of the device's uevent says.
bool IsUsbNodeWithIds(int nodeFd, uint16_t vid, uint16_t pid) {
    hidraw_devinfo info{};
    return ioctl(nodeFd, HIDIOCGRAWINFO, &info) == 0 &&
           IsUsbDeviceWithIds({info.bustype, static_cast<uint16_t>(info.vendor),
                               static_cast<uint16_t>(info.product)},
                              vid, pid);
}

uint16_t ReadInputReportLength(int nodeFd) {
    int size = 0;
    if (ioctl(nodeFd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0)
        return 0;
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<uint32_t>(std::min(size, HID_MAX_DESCRIPTOR_SIZE));
    if (ioctl(nodeFd, HIDIOCGRDESC, &descriptor) < 0)
        return 0;
    return LongestInputReportLength({descriptor.value, descriptor.size});
}

// hidapi before 0.14 frees the device of an open whose node fails its first ioctl, as the node
// of a reader pulled out at that moment does, and then writes its error into it: the heap is
// corrupted and the program dies. There the connection does without hidapi's handle.
bool HidApiOpenIsSafe() {
    const hid_api_version* version = hid_version();
    return version->major > 0 || version->minor >= 14;
}

// hidapi before 0.15 keeps one error string per device that every call rewrites, so no two
// calls on one device may overlap: every hidapi call holds m_mutex, and a read waits for data on
// our own descriptor of the node, outside the lock, then takes the report with a zero-timeout
// hidapi read. A write or control transfer therefore never waits behind a pending read.
// Without hidapi's handle the reports go through our descriptor, which needs no lock.
class CHidApiConnection : public HidConnection {
public:
    // pDevice is hidapi's handle of the node, or null. Without an eventfd (none to be had) the
    // reads cannot be woken and end within their wait. opened tells the port and serial number
    // of the node open on nodeFd.
    CHidApiConnection(hid_device* pDevice, int nodeFd, uint16_t inputLength,
                      const HidDeviceInfo& opened)
        : m_pDevice(pDevice), m_nodeFd(nodeFd), m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          m_nInputLength(inputLength), m_strPortPath(opened.strPortPath),
          m_strSerialNumber(opened.strSerialNumber) {}
    ~CHidApiConnection() override {
        if (m_pDevice)
            hid_close(m_pDevice);
        ::close(m_nodeFd);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
    }
    CHidApiConnection(const CHidApiConnection&) = delete;
    CHidApiConnection& operator=(const CHidApiConnection&) = delete;

    uint16_t InputReportLength() override { return m_nInputLength; }

    uint8_t ReadInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead) override {
        return ReadInputReport(buffer, size, bytesRead,
                               std::chrono::milliseconds(HID_INTERRUPT_READ_TIMEOUT_MS));
    }

    uint8_t ReadInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead,
                            std::chrono::milliseconds wait) override {
        using Clock = std::chrono::steady_clock;
        // A wait with no end only where a wake can end it.
        if (wait == HID_WAIT_FOREVER && !CanWakeRead())
            wait = std::chrono::milliseconds(HID_INTERRUPT_READ_TIMEOUT_MS);
        const bool bForever = wait == HID_WAIT_FOREVER;
        const auto deadline = bForever ? Clock::time_point::max() : Clock::now() + wait;
        for (;;) {
            const int count = TakeReport(buffer, size);
            if (count > 0) {
                if (bytesRead)
                    *bytesRead = static_cast<uint32_t>(count);
                return HID_DEVICE_SUCCESS;
            }
            if (count < 0)
                return NodeIsGone() ? HID_DEVICE_GONE : HID_DEVICE_TRANSFER_FAILED;
            int timeoutMs = -1;
            if (!bForever) {
                const auto remaining = deadline - Clock::now();
                timeoutMs = static_cast<int>(std::max<int64_t>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(remaining).count()));
            }
            // The wake is a level, not an edge: poll sees a wake written at any time before it,
            // and it stays until a read returns through it.
            pollfd fds[] = {{m_nodeFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
            const int ready = poll(fds, CanWakeRead() ? 2 : 1, timeoutMs);
            if (ready < 0 && errno != EINTR)
                return HID_DEVICE_TRANSFER_FAILED;
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                return HID_DEVICE_GONE;
            if (fds[0].revents & POLLIN) {
                if (m_pDevice)
                    DrainNode(); // and hid_read takes the report
                continue;
            }
            if (fds[1].revents & POLLIN) {
                TakeWake();
                return HID_DEVICE_TRANSFER_TIMEOUT;
            }
            if (ready == 0 && timeoutMs == 0)
                return HID_DEVICE_TRANSFER_TIMEOUT;
        }
    }

    uint8_t WriteOutputReport(const uint8_t* report, uint32_t size) override {
        ssize_t count;
        if (m_pDevice) {
            std::lock_guard lock(m_mutex);
            count = hid_write(m_pDevice, report, size);
        } else {
            count = ::write(m_nodeFd, report, size);
        }
        return count == static_cast<ssize_t>(size) ? HID_DEVICE_SUCCESS
                                                   : HID_DEVICE_TRANSFER_FAILED;
    }

    uint8_t GetInputReport(uint8_t* buffer, uint32_t size) override {
        return GetInputReport(buffer, size, nullptr);
    }

    uint8_t GetInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead) override {
        int count;
        if (m_pDevice) {
            std::lock_guard lock(m_mutex);
            count = hid_get_input_report(m_pDevice, buffer, size);
        } else {
            count = ioctl(m_nodeFd, HIDIOCGINPUT(size), buffer);
        }
        if (count < 0)
            return HID_DEVICE_TRANSFER_FAILED;
        if (bytesRead)
            *bytesRead = static_cast<uint32_t>(count);
        return HID_DEVICE_SUCCESS;
    }

    uint8_t SetOutputReport(const uint8_t* report, uint32_t size) override {
        // Our own descriptor, not hidapi's: no lock needed.
        return ioctl(m_nodeFd, HIDIOCSOUTPUT(size), report) < 0 ? HID_DEVICE_TRANSFER_FAILED
                                                                : HID_DEVICE_SUCCESS;
    }

    bool CanWakeRead() const override { return m_wakeFd >= 0; }

    std::string PortPath() const override { return m_strPortPath; }
    std::string SerialNumber() const override { return m_strSerialNumber; }

    void WakeRead() override {
        if (!CanWakeRead())
            return;
        // Adds 1 to the counter, which cannot reach its limit: the write cannot fail.
        const uint64_t nOne = 1;
        [[maybe_unused]] const ssize_t nWritten = ::write(m_wakeFd, &nOne, sizeof nOne);
    }

private:
    // The report waiting, if one is: its length, 0 without one, or -1 when the read failed.
    int TakeReport(uint8_t* buffer, uint32_t size) {
        if (m_pDevice) {
            std::lock_guard lock(m_mutex);
            return hid_read_timeout(m_pDevice, buffer, size, 0);
        }
        const ssize_t count = ::read(m_nodeFd, buffer, size);
        if (count < 0)
            return errno == EAGAIN ? 0 : -1;
        return static_cast<int>(count);
    }

    // Our descriptor gets a copy of every report hidapi's gets; it only tells that one came.
    void DrainNode() {
        uint8_t discard[HID_MAX_DESCRIPTOR_SIZE];
        while (::read(m_nodeFd, discard, sizeof discard) > 0) {
        }
    }

    // Back to no wake: reading the counter resets it, however many wakes it holds.
    void TakeWake() {
        uint64_t nCount;
        [[maybe_unused]] const ssize_t nRead = ::read(m_wakeFd, &nCount, sizeof nCount);
    }

    bool NodeIsGone() {
        pollfd node{m_nodeFd, 0, 0};
        return poll(&node, 1, 0) > 0 && (node.revents & (POLLERR | POLLHUP | POLLNVAL));
    }

    hid_device* const m_pDevice;
    const int m_nodeFd;
    const int m_wakeFd; // an eventfd: non-zero while a wake waits for a read to return through
    const uint16_t m_nInputLength;
    const std::string m_strPortPath;
    const std::string m_strSerialNumber;
    std::mutex m_mutex;
};

} // namespace

HidBackend& HidBackend::System() {
    static CHidApiBackend backend;
    return backend;
}

CHidApiBackend::CHidApiBackend() {
    hid_init();
}

CHidApiBackend::~CHidApiBackend() {
    m_pWatch.reset();
    hid_exit();
}

uint32_t CHidApiBackend::GetNumHidDevices(uint16_t vid, uint16_t pid) {
    return static_cast<uint32_t>(EnumerateDevices(vid, pid).size());
}

// Described from sysfs and udev's records, as a lookup of one node is, and in the order of the
// nodes' paths, so that counting, listing and opening agree.
std::vector<HidDeviceInfo> CHidApiBackend::EnumerateDevices(uint16_t vid, uint16_t pid) {
    const std::vector<CHidrawNodeDescription> descriptions = DescribeHidrawNodes(vid, pid);
    m_knownNodes.RememberAll(descriptions);
    std::vector<HidDeviceInfo> devices;
    devices.reserve(descriptions.size());
    for (const CHidrawNodeDescription& description : descriptions)
        devices.push_back(description.info);
    return devices;
}

uint8_t CHidApiBackend::OpenDevice(uint32_t index, uint16_t vid, uint16_t pid,
                                   std::unique_ptr<HidConnection>& connection) {
    return OpenListedDevice(index, vid, pid, connection);
}

uint8_t CHidApiBackend::OpenDevicePath(const std::string& strPath, uint16_t vid, uint16_t pid,
                                       std::unique_ptr<HidConnection>& connection) {
    connection.reset();
    // Our own descriptor first: it tells "permission denied" apart, which hidapi does not,
    // and whether the node still belongs to a device with these ids. This first open is the
    // slow one over USB (the device starts up); it is made outside the lock, so that opens
    // of several readers overlap.
    const int nodeFd = ::open(strPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (nodeFd < 0)
        return StatusFromOpenError(errno);
    if (!IsUsbNodeWithIds(nodeFd, vid, pid)) {
        ::close(nodeFd);
        return HID_DEVICE_NOT_FOUND;
    }
    // The port and serial number of the node that is open, not of whatever the path names by
    // now. hidapi opens the node's path again, but while our descriptor is open the kernel keeps
    // its minor number from any other device, so both reach the same one.
    struct stat node {};
    const std::optional<HidDeviceInfo> opened =
        fstat(nodeFd, &node) == 0 && S_ISCHR(node.st_mode)
            ? DescribeOpenedNode(node.st_rdev, strPath, vid, pid)
            : std::nullopt;
    if (!opened) {
        ::close(nodeFd);
        return HID_DEVICE_NOT_FOUND;
    }
    const uint16_t inputLength = ReadInputReportLength(nodeFd);
    if (!inputLength) {
        ::close(nodeFd);
        return HID_DEVICE_UNKNOWN_ERROR;
    }
    hid_device* pDevice = nullptr;
    if (HidApiOpenIsSafe()) {
        // hidapi keeps one error string for the calls that belong to no device, which its open
        // rewrites: the lock keeps two opens apart as well.
        const std::lock_guard lock(UdevCallMutex());
        pDevice = hid_open_path(strPath.c_str());
        if (!pDevice) {
            ::close(nodeFd);
            return HID_DEVICE_UNKNOWN_ERROR;
        }
    }
    connection = std::make_unique<CHidApiConnection>(pDevice, nodeFd, inputLength, *opened);
    return HID_DEVICE_SUCCESS;
}

void CHidApiBackend::WatchDevices(std::function<void(bool bArrived)> onChange) {
    m_pWatch.reset();
    if (onChange)
        m_pWatch = std::make_unique<CUdevDeviceWatch>(std::move(onChange));
}

// hidapi names a hidraw device by its node, as udev does.
void CHidApiBackend::WatchDeviceNodes(
    std::function<void(bool bArrived, const std::string& strPath)> onChange) {
    m_pWatch.reset();
    if (onChange)
        m_pWatch = std::make_unique<CUdevDeviceWatch>(std::move(onChange));
}

std::optional<HidDeviceInfo> CHidApiBackend::DescribeDevicePath(const std::string& strPath,
                                                                uint16_t vid, uint16_t pid) {
    return Remember(DescribeHidrawNode(strPath, vid, pid));
}

// While the node is open its device number stays with its device, so the sysfs path that
// number leads to now is the opened device's, or none once it has gone. When that is the path
// the last description was made for, the description is of this very device: readers opened
// at once then need no lookup each, one after another under the udev lock where its daemon runs.
std::optional<HidDeviceInfo> CHidApiBackend::DescribeOpenedNode(dev_t nodeNumber,
                                                                const std::string& strPath,
                                                                uint16_t vid, uint16_t pid) {
    if (std::optional<HidDeviceInfo> known =
            m_knownNodes.Find(nodeNumber, FindCharacterDeviceSysPath(nodeNumber)))
        return known;
    return Remember(DescribeHidrawDevice(nodeNumber, strPath, vid, pid));
}

std::optional<HidDeviceInfo>
CHidApiBackend::Remember(const std::optional<CHidrawNodeDescription>& description) {
    if (!description)
        return std::nullopt;
    m_knownNodes.Remember(*description);
    return description->info;
}

bool CHidApiBackend::IsDeviceNodeSettled(const std::string& strPath) {
    return IsHidrawNodeSettled(strPath);
}

bool CHidApiBackend::IsDeviceManagerBusy() {
    return IsUdevBusy();
}
