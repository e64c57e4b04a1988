#include "platform/clock.h"

#include <chrono>

namespace kel {

namespace {

std::function<int64_t()> &clockSource()
{
    static std::function<int64_t()> source;
    return source;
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

FakeClock::FakeClock(int64_t startMs) : m_now(startMs)
{
    SetClockSource([this] { return m_now; });
}

FakeClock::~FakeClock()
{
    SetClockSource({});
}

} // namespace kel
