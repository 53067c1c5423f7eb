#pragma once

#include <functional>
#include <memory>

#include <sys/types.h>

#include "bench/TimingBackend.h"
#include "device/EmulatedHidBackend.h"
#include "ui/VorentaDlg.h"

// Runs the event loop for this long, or until the condition holds (false on the timeout).
void RunEventsFor(int nMs);
bool RunEventsUntil(const std::function<bool()>& condition, int nTimeoutMs);

// The configuration dialog on an emulated reader, seen through a timing backend, as the
// benchmark drives it. The emulator's reads can be woken, as the hidapi backend's are, and
// keep its default read timeout, so the reader thread waits as it would on a real reader.
class CBenchDialog {
public:
    CBenchDialog();
    ~CBenchDialog();
    CBenchDialog(const CBenchDialog&) = delete;
    CBenchDialog& operator=(const CBenchDialog&) = delete;

    // Shown, then connected with "连接"; false unless its reader thread is running.
    bool ShowConnected();
    // A new reader plugged in after an unplug: the arrival connects it.
    bool Replug();
    void Click(int nID);
    bool IsBarEmpty() const;

    CVorentaDlg& Dlg() { return *m_pDlg; }
    EmulatedHidBackend& Emulated() { return m_emulated; }
    CTimingBackend& Timing() { return m_timing; }
    CEmulatedDevice& Reader() { return m_emulated.Device(m_nReader); }
    EmulatedHidBackend::DeviceId ReaderId() const { return m_nReader; }
    // The reader thread's task id, found as the task that connecting started.
    pid_t ReaderTask() const { return m_readerTask; }

private:
    bool FindReaderTask(const std::function<void()>& connect);

    EmulatedHidBackend m_emulated;
    CTimingBackend m_timing{m_emulated};
    EmulatedHidBackend::DeviceId m_nReader;
    std::unique_ptr<CVorentaDlg> m_pDlg;
    pid_t m_readerTask = -1;
};
