/*
 * Wraps a /dev/uhid handle on which one virtual HID device can be created and destroyed. Each
 * operation fills a zeroed uhid_event and passes it to Write, while the kernel's requests come
 * back through ReadEvent. Open has to succeed before Create, and m_bCreated tells Destroy whether
 * there is a device to remove. When reading or writing fails, the methods return false and leave
 * the reason in errno for the caller to describe.
 */
#include "tools/virtual-reader/UhidDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr const char* UHID_PATH = "/dev/uhid";

std::string DescribeOpenError(int nError) {
    switch (nError) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        // Without the module the node is missing, or a static node cannot load it.
        return std::string(UHID_PATH) +
               " is not available: load the uhid module (sudo modprobe uhid)";
    case EACCES:
    case EPERM:
        return std::string("no permission to open ") + UHID_PATH +
               ": run as root (sudo) or give this user read and write access to " + UHID_PATH;
    default:
        return std::string("cannot open ") + UHID_PATH + ": " + std::strerror(nError);
    }
}

// Writes no terminator itself, so the field has to be zeroed beforehand, as it is in an event made
// with {}. Longer text is cut: a field of 64 bytes takes 63 characters.
void CopyText(const std::string& strText, uint8_t* pField, size_t nFieldSize) {
    const size_t nLength = std::min(strText.size(), nFieldSize - 1); // keeps the terminator
    std::memcpy(pField, strText.data(), nLength);
}
} // namespace

CUhidDevice::~CUhidDevice() {
    // Has to come before close, because the destroy event is written to the same handle.
    Destroy();
    if (m_fd >= 0)
        close(m_fd);
}

bool CUhidDevice::Open(std::string& strError) {
    m_fd = open(UHID_PATH, O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        strError = DescribeOpenError(errno);
        return false;
    }
    return true;
}

bool CUhidDevice::Create(const Identity& identity, std::span<const uint8_t> descriptor,
                         std::string& strError) {
    uhid_event event{};
    event.type = UHID_CREATE2;
    uhid_create2_req& request = event.u.create2;
    // Refused instead of cut: rd_data has a fixed size, and a shortened descriptor would describe
    // different reports.
    if (descriptor.size() > sizeof(request.rd_data)) {
        strError = "report descriptor too long";
        return false;
    }
    CopyText(identity.strName, request.name, sizeof(request.name));
    CopyText(identity.strPhys, request.phys, sizeof(request.phys));
    CopyText(identity.strUniq, request.uniq, sizeof(request.uniq));
    request.rd_size = static_cast<uint16_t>(descriptor.size());
    request.bus = identity.nBus;
    request.vendor = identity.nVendor;
    request.product = identity.nProduct;
    request.version = identity.nVersion;
    std::copy(descriptor.begin(), descriptor.end(), request.rd_data);
    if (!Write(event)) {
        strError = std::string("the kernel refused the virtual device: ") + std::strerror(errno);
        return false;
    }
    // Set only once the kernel has accepted the event, so Destroy never sends a destroy event for
    // a device that was refused.
    m_bCreated = true;
    return true;
}

void CUhidDevice::Destroy() {
    // Makes repeated calls harmless, such as the destructor's after an explicit Destroy.
    if (!m_bCreated)
        return;
    uhid_event event{};
    event.type = UHID_DESTROY;
    Write(event);
    m_bCreated = false;
}

// Open leaves the handle in blocking mode, so this sleeps until an event arrives. A caller that
// must not wait has to poll Handle first.
bool CUhidDevice::ReadEvent(uhid_event& event) {
    for (;;) {
        const ssize_t nRead = read(m_fd, &event, sizeof(event));
        if (nRead >= 0)
            return true;
        if (errno != EINTR && errno != EAGAIN)
            return false;
    }
}

bool CUhidDevice::SendInputReport(std::span<const uint8_t> report) {
    uhid_event event{};
    event.type = UHID_INPUT2;
    // A report larger than the event's data array is cut to fit; a 61-byte report goes out with
    // size 61.
    const size_t nSize = std::min(report.size(), sizeof(event.u.input2.data));
    event.u.input2.size = static_cast<uint16_t>(nSize);
    std::copy_n(report.begin(), nSize, event.u.input2.data);
    return Write(event);
}

// The request id ties the answer to the kernel's question, so it has to be the one from the
// UHID_GET_REPORT event. A refusal passes a non-zero err and an empty report, which gives size 0.
bool CUhidDevice::ReplyGetReport(uint32_t nRequestId, uint16_t err,
                                 std::span<const uint8_t> report) {
    uhid_event event{};
    event.type = UHID_GET_REPORT_REPLY;
    uhid_get_report_reply_req& reply = event.u.get_report_reply;
    reply.id = nRequestId;
    reply.err = err;
    const size_t nSize = std::min(report.size(), sizeof(reply.data));
    reply.size = static_cast<uint16_t>(nSize);
    std::copy_n(report.begin(), nSize, reply.data);
    return Write(event);
}

bool CUhidDevice::ReplySetReport(uint32_t nRequestId, uint16_t err) {
    uhid_event event{};
    event.type = UHID_SET_REPORT_REPLY;
    event.u.set_report_reply.id = nRequestId;
    event.u.set_report_reply.err = err;
    return Write(event);
}

// An event counts as sent only when the whole structure was taken. An interrupted write is
// repeated; other failures return with errno set, which Create turns into its message.
bool CUhidDevice::Write(const uhid_event& event) {
    for (;;) {
        const ssize_t nWritten = write(m_fd, &event, sizeof(event));
        if (nWritten == static_cast<ssize_t>(sizeof(event)))
            return true;
        if (nWritten >= 0) {
            errno = EIO; // a short write leaves errno alone
            return false;
        }
        if (errno != EINTR)
            return false;
    }
}
