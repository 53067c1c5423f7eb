#include "cli/LoopWake.h"

#include <windows.h>

#include <QWinEventNotifier>

namespace {
HANDLE EventOf(intptr_t nHandle) {
    return reinterpret_cast<HANDLE>(nHandle);
}
} // namespace

// Reset by hand: it stays signalled for every wait until it is lowered.
CLoopWake::CLoopWake()
    : m_nHandle(reinterpret_cast<intptr_t>(CreateEventW(nullptr, TRUE, FALSE, nullptr))) {}

CLoopWake::~CLoopWake() {
    if (IsValid())
        CloseHandle(EventOf(m_nHandle));
}

bool CLoopWake::IsValid() const {
    return m_nHandle != 0;
}

void CLoopWake::Raise() const {
    if (IsValid())
        SetEvent(EventOf(m_nHandle));
}

void CLoopWake::Lower() const {
    if (IsValid())
        ResetEvent(EventOf(m_nHandle));
}

bool CLoopWake::AwaitRaised(std::chrono::milliseconds timeout) const {
    return IsValid() && WaitForSingleObject(EventOf(m_nHandle),
                                            static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

std::unique_ptr<QObject> CLoopWake::MakeNotifier() const {
    if (!IsValid())
        return nullptr;
    return std::make_unique<QWinEventNotifier>(EventOf(m_nHandle));
}
