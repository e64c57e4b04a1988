#pragma once

#include <cstdint>
#include <functional>

namespace kel {

// Monotonic millisecond clock. Everything that depends on elapsed time reads it here,
// so tests can replace it and never sleep.
int64_t NowMs();

// The 32-bit millisecond tick counter (wraps modulo 2^32), read from NowMs().
uint32_t TickCount32();

// Replaces the clock (empty function: back to the steady clock).
void SetClockSource(std::function<int64_t()> source);

// Waits ms milliseconds: a real sleep, or whatever the installed sleep does (a test clock
// moves itself on instead).
void SleepMs(int64_t ms);

// Replaces the sleep (empty function: back to the real sleep).
void SetSleepSource(std::function<void(int64_t)> sleep);

// Test clock: installs itself (clock and sleep) for its lifetime and advances only when told
// or slept on.
class FakeClock
{
public:
    explicit FakeClock(int64_t startMs = 1000);
    ~FakeClock();
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    int64_t now() const { return m_now; }
    void set(int64_t ms) { m_now = ms; }
    void advance(int64_t ms) { m_now += ms; }

private:
    int64_t m_now;
};

} // namespace kel
