#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

class QObject;

// A flag that any thread raises and one thread's event loop hears: an eventfd, or an event
// object. It stays raised until it is lowered, so a loop that lowers it before it takes what is
// due misses nothing raised after.
class CLoopWake {
public:
    CLoopWake();
    ~CLoopWake();
    CLoopWake(const CLoopWake&) = delete;
    CLoopWake& operator=(const CLoopWake&) = delete;

    // False when the system gave none (out of descriptors); it then wakes nobody.
    bool IsValid() const;
    void Raise() const;
    void Lower() const;
    // Whether it is raised, or is within the time (zero: at once).
    bool AwaitRaised(std::chrono::milliseconds timeout) const;
    // Wakes the calling thread's event loop while the flag is raised (level-triggered); null
    // when the flag is not valid.
    std::unique_ptr<QObject> MakeNotifier() const;

private:
    intptr_t m_nHandle; // the descriptor, or the event's handle
};
