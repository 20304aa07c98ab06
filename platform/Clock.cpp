/*
 * Provides the steady-clock implementation, a virtual clock whose time moves only through SleepUs
 * and AdvanceUs, and the process-wide slot for the clock in force. CurrentClock reads the slot
 * with acquire ordering and falls back to a lazily made system clock, so callers always get a
 * clock. InstallClock publishes with release ordering.
 */
#include "platform/Clock.h"

#include <thread>

namespace platform {

std::uint64_t SystemClock::NowUs() {
    using namespace std::chrono;
    // Only differences between these values mean anything, because the steady clock's epoch is
    // arbitrary.
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::SleepUs(std::uint64_t us) {
    // sleep_until on the steady clock resumes after a signal until the
    // deadline has really passed.
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::microseconds(us));
}

std::chrono::system_clock::time_point SystemClock::WallTime() {
    return std::chrono::system_clock::now();
}

// A default-constructed time point (the epoch) means "start the wall clock now".
VirtualClock::VirtualClock(std::chrono::system_clock::time_point wallStart)
    : wallStart_(wallStart == std::chrono::system_clock::time_point{}
                     ? std::chrono::system_clock::now()
                     : wallStart) {}

void VirtualClock::SleepUs(std::uint64_t us) {
    AdvanceUs(us);
    // Let real threads (a worker feeding a pipe) make progress meanwhile.
    std::this_thread::yield();
}

void VirtualClock::AdvanceUs(std::uint64_t us) {
    // fetch_add returns the old value, so adding us gives the new time. Two threads advancing at
    // once each get a distinct time.
    const std::uint64_t now = now_.fetch_add(us) + us;
    std::function<void(std::uint64_t)> hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex_);
        // The hook is copied under the lock and called outside it. A hook may therefore call
        // SetOnAdvance or advance the clock again without blocking on hookMutex_.
        hook = onAdvance_;
    }
    if (hook) hook(now);
}

std::chrono::system_clock::time_point VirtualClock::WallTime() {
    // After AdvanceMs(1500), this reports wallStart_ plus 1.5 s.
    return wallStart_ + std::chrono::microseconds(now_.load());
}

void VirtualClock::SetOnAdvance(std::function<void(std::uint64_t)> hook) {
    std::lock_guard<std::mutex> lock(hookMutex_);
    onAdvance_ = std::move(hook);
}

namespace {
SystemClock& systemClock() {
    static SystemClock clock;
    return clock;
}
std::atomic<Clock*> installed{nullptr};
}  // namespace

Clock& CurrentClock() {
    Clock* c = installed.load(std::memory_order_acquire);
    return c ? *c : systemClock();
}

void InstallClock(Clock* clock) {
    // Installing the system clock itself stores null, the same state as the default. ScopedClock
    // can then restore &CurrentClock() without caring which case was in force.
    installed.store(clock == &systemClock() ? nullptr : clock, std::memory_order_release);
}

}  // namespace platform
