/*
 * Runs many rounds on one open device: a thread reads in a loop, is told to stop after a random
 * pause, and the time until it ends is measured. The flag, mutex and condition belong to one
 * round, while the buffer serves them all, which works because each thread is joined before the
 * next starts.
 */
#include "tests/stress/ReadStops.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {
constexpr unsigned READ_STOPS_SEED = 318;
// Up to this long from the thread's start to its stop: before its first read begins, while
// it waits, or as it takes a report.
constexpr int LONGEST_PHASE_US = 400;
} // namespace

CReadStopsResult RunReadStops(CHIDDevice& device, int nStops, std::chrono::milliseconds limit,
                              const std::function<void()>& send) {
    std::mt19937 random(READ_STOPS_SEED);
    std::vector<uint8_t> abBuffer(device.GetInputReportBufferLength());
    CReadStopsResult result;
    for (int i = 0; i < nStops; ++i) {
        std::atomic<bool> bReading = true;
        std::mutex mutex;
        std::condition_variable ended;
        bool bEnded = false;
        std::thread reader([&] {
            // At least one read begins, even when the stop came before the thread ran, so a wake
            // given ahead of the read has to count for it.
            do {
                uint32_t nRead = 0;
                device.GetInputReport_Interrupt(abBuffer.data(),
                                                static_cast<uint32_t>(abBuffer.size()), 1, &nRead,
                                                HID_WAIT_FOREVER);
            } while (bReading);
            std::lock_guard lock(mutex);
            bEnded = true;
            ended.notify_all();
        });
        if (std::uniform_int_distribution(0, 1)(random) == 1)
            send();
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution(0, LONGEST_PHASE_US)(random)));

        const auto stopAt = std::chrono::steady_clock::now();
        // The flag falls before the wake: the other way round, the woken reader could still see it
        // up and begin another endless wait.
        bReading = false;
        device.WakeRead();
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, limit, [&] { return bEnded; })) {
            ++result.nLost;
            // The thread refers to this round's locals, so the round can't be left until it has
            // ended.
            while (!ended.wait_for(lock, limit, [&] { return bEnded; }))
                device.WakeRead();
        }
        result.longest =
            std::max(result.longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - stopAt));
        lock.unlock();
        reader.join();
        ++result.nStops;
    }
    return result;
}
