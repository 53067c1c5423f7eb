#include "cli/LoopWake.h"

#include <cerrno>

#include <QSocketNotifier>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

CLoopWake::CLoopWake() : m_nHandle(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CLoopWake::~CLoopWake() {
    if (IsValid())
        ::close(static_cast<int>(m_nHandle));
}

bool CLoopWake::IsValid() const {
    return m_nHandle >= 0;
}

void CLoopWake::Raise() const {
    if (IsValid()) {
        const uint64_t nOne = 1;
        [[maybe_unused]] const ssize_t nWritten =
            ::write(static_cast<int>(m_nHandle), &nOne, sizeof nOne);
    }
}

void CLoopWake::Lower() const {
    if (IsValid()) {
        uint64_t nCount;
        [[maybe_unused]] const ssize_t nRead =
            ::read(static_cast<int>(m_nHandle), &nCount, sizeof nCount);
    }
}

bool CLoopWake::AwaitRaised(std::chrono::milliseconds timeout) const {
    if (!IsValid())
        return false;
    pollfd raised{static_cast<int>(m_nHandle), POLLIN, 0};
    int nReady;
    do
        nReady = ::poll(&raised, 1, static_cast<int>(timeout.count()));
    while (nReady < 0 && errno == EINTR);
    return nReady == 1;
}

std::unique_ptr<QObject> CLoopWake::MakeNotifier() const {
    if (!IsValid())
        return nullptr;
    return std::make_unique<QSocketNotifier>(static_cast<int>(m_nHandle), QSocketNotifier::Read);
}
