#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/HidBackend.h"
#include "device/ReaderBehaviour.h"

// One device attached to the emulated backend: a TK318 running CReaderBehaviour, or any other
// HID device that only counts. Shared by the backend and the connections opened on it, so an
// open connection sees the device go away. Every member is safe from any thread.
// Input reports behave as on a hidraw node: every open connection gets its own copy of each
// one, and a report sent while no connection is open is lost.
class CEmulatedDevice {
public:
    enum class Channel { Interrupt, Control };
    using ConnectionId = uint64_t;
    struct WrittenReport {
        Channel nChannel;
        std::vector<uint8_t> abBytes;
    };

    CEmulatedDevice(uint16_t vid, uint16_t pid, HidDeviceInfo info, bool bIsReader);

    uint16_t VendorId() const { return m_nVid; }
    uint16_t ProductId() const { return m_nPid; }
    const HidDeviceInfo& Info() const { return m_info; }

    // Injected behaviour, for tests and for trying the tool.
    void SetAnswer(ReaderAnswer answer, std::vector<uint8_t> customReport = {});
    void SetBaudRateAnswer(std::optional<std::vector<uint8_t>> answer); // see CReaderBehaviour
    void SetFailWrites(bool bFail);
    void SetFailReads(bool bFail); // reads fail at once, as on a device in error
    void SetFailControlTransfers(bool bFail);
    void SetReadTimeout(std::chrono::milliseconds timeout);
    // Connections that cannot wake a read, as a backend without HidConnection::WakeRead.
    void SetReadsWakeable(bool bWakeable);
    bool AreReadsWakeable() const;
    // An input report the reader sends unasked, to the connections open now.
    void QueueInputReport(std::vector<uint8_t> report);

    // What happened, for tests.
    std::vector<WrittenReport> WrittenReports() const;
    size_t PendingInputReports() const; // sent but not yet read, over every open connection
    uint64_t ReadCount() const;
    uint32_t BaudRate() const;
    bool IsAttached() const;

    // The transport side, used by the backend and its connections. A connection reads only
    // between its Connect and its Disconnect.
    void Detach();
    ConnectionId Connect();
    void Disconnect(ConnectionId connection);
    // Waits the given time (HID_WAIT_FOREVER: with no end), or without one the read timeout
    // set above. A wake ends it as a timeout, as HidConnection::WakeRead tells.
    uint8_t Read(ConnectionId connection, uint8_t* buffer, uint32_t size, uint32_t* bytesRead,
                 std::optional<std::chrono::milliseconds> wait = std::nullopt);
    void WakeRead(ConnectionId connection);
    uint8_t Write(const uint8_t* report, uint32_t size);
    uint8_t GetInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead = nullptr);
    uint8_t SetOutputReport(const uint8_t* report, uint32_t size);

private:
    uint8_t CheckTransfer(uint32_t size, bool bFail) const;
    void DeliverInputReport(const std::vector<uint8_t>& report); // the mutex held

    const uint16_t m_nVid;
    const uint16_t m_nPid;
    const HidDeviceInfo m_info;
    const bool m_bIsReader;

    mutable std::mutex m_mutex;
    std::condition_variable m_reportArrived;
    CReaderBehaviour m_behaviour;
    struct CConnectionState {
        std::deque<std::vector<uint8_t>> inputQueue;
        bool bWakePending = false; // held until a read returns through it
    };
    std::map<ConnectionId, CConnectionState> m_connections;
    ConnectionId m_nNextConnection = 0;
    std::vector<WrittenReport> m_written;
    std::chrono::milliseconds m_readTimeout;
    uint64_t m_nReads = 0;
    bool m_bAttached = true;
    bool m_bFailWrites = false;
    bool m_bFailReads = false;
    bool m_bFailControl = false;
    bool m_bReadsWakeable = true;
};
