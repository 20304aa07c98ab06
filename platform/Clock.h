#pragma once
// The one clock of both programs: every sleep, tick count and time-out goes
// through here, so that tests can install a virtual clock and a 100 s
// time-out passes in microseconds of real time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time in microseconds since an arbitrary start.
    virtual std::uint64_t NowUs() = 0;
    // Sleeps at least `us` microseconds (the full time, even when a signal
    // interrupts the wait).
    virtual void SleepUs(std::uint64_t us) = 0;
    // Wall-clock time, for time stamps in logs and file names.
    virtual std::chrono::system_clock::time_point WallTime() = 0;
};

class SystemClock final : public Clock {
public:
    std::uint64_t NowUs() override;
    void SleepUs(std::uint64_t us) override;
    std::chrono::system_clock::time_point WallTime() override;
};

// Time moves only when someone sleeps on it or a test advances it. Safe to
// use from several threads; a sleeper simply moves time forward.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::chrono::system_clock::time_point wallStart =
                              std::chrono::system_clock::time_point{});
    std::uint64_t NowUs() override { return now_.load(); }
    void SleepUs(std::uint64_t us) override;
    std::chrono::system_clock::time_point WallTime() override;
    void AdvanceUs(std::uint64_t us);
    void AdvanceMs(std::uint64_t ms) { AdvanceUs(ms * 1000); }
    // Called after every advance with the new time; lets a simulated peer act
    // "while" the code under test waits.
    void SetOnAdvance(std::function<void(std::uint64_t nowUs)> hook);

private:
    std::atomic<std::uint64_t> now_{0};
    std::chrono::system_clock::time_point wallStart_;
    std::mutex hookMutex_;
    std::function<void(std::uint64_t)> onAdvance_;
};

// The clock in force; the system clock unless a test installed another.
Clock& CurrentClock();
// Installs `clock` (nullptr restores the system clock). Not owned.
void InstallClock(Clock* clock);

// Installs a clock for the lifetime of a scope.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : previous_(&CurrentClock()) { InstallClock(&clock); }
    ~ScopedClock() { InstallClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

// Convenience wrappers in the units the programs use.
inline std::uint64_t NowMs() { return CurrentClock().NowUs() / 1000; }
// Milliseconds, wrapping at 32 bits like a system tick counter.
inline std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(NowMs()); }
inline void SleepMs(std::uint64_t ms) { CurrentClock().SleepUs(ms * 1000); }
inline void SleepUs(std::uint64_t us) { CurrentClock().SleepUs(us); }

}  // namespace platform
