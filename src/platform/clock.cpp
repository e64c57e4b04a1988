#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kel {

namespace {

std::function<int64_t()> &clockSource()
{
    static std::function<int64_t()> source;
    return source;
}

std::function<void(int64_t)> &sleepSource()
{
    static std::function<void(int64_t)> sleep;
    return sleep;
}

int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int64_t NowMs()
{
    const auto &source = clockSource();
    return source ? source() : steadyMs();
}

uint32_t TickCount32()
{
    return static_cast<uint32_t>(NowMs());
}

void SetClockSource(std::function<int64_t()> source)
{
    clockSource() = std::move(source);
}

void SleepMs(int64_t ms)
{
    const auto &sleep = sleepSource();
    if (sleep)
        sleep(ms);
    else if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetSleepSource(std::function<void(int64_t)> sleep)
{
    sleepSource() = std::move(sleep);
}

FakeClock::FakeClock(int64_t startMs) : m_now(startMs)
{
    SetClockSource([this] { return m_now; });
    SetSleepSource([this](int64_t ms) { m_now += std::max<int64_t>(ms, 0); });
}

FakeClock::~FakeClock()
{
    SetClockSource({});
    SetSleepSource({});
}

} // namespace kel
