#include "core/LAData.h"
#include "core/capturescale.h"

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

constexpr int64_t KMACounterBits = 18;
constexpr int64_t KMAStateMask = (int64_t(1) << 18) - 1;

} // namespace

void TLADataBuff::TakeEndTimes()
{
    FirstTime = FTimes[0];
    LastTime = FTimes[Count - 1];
    CaptureFirstTime = FirstTime;
    CaptureLastTime = LastTime;
}

void TLADataBuff::FinishRebased(int32_t Trigger, int32_t N)
{
    if (N <= 0 || N > FCapacity) {
        Clear();
        return;
    }
    Trigger = std::clamp(Trigger, 0, N - 1);
    // Stored times that span more than the 64-bit range wrap instead of overflowing.
    const uint64_t base = uint64_t(FTimes[Trigger]);
    if (base != 0)
        for (int32_t i = 0; i < N; ++i)
            FTimes[i] = int64_t(uint64_t(FTimes[i]) - base);
    TriggerIndex = Trigger;
    Count = N;
    TakeEndTimes();
    // Span in samples: SamplePeriod / TimeScale ticks per sample.
    const double ticksPerSample =
        (SamplePeriod > 0 && TimeScale > 0) ? double(SamplePeriod) / TimeScale : 1.0;
    CaptureSpan = std::llrint(double(__int128(LastTime) - FirstTime) / ticksPerSample);
    Valid = N > 1;
    DoChanged();
}

// ---------------------------------------------------------------------------------------------

void TLADataKMA::ConvertRaw()
{
    const int32_t n = std::clamp(Count, 0, Capacity());
    int64_t *times = Times();
    int64_t wraps = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (times[i] == 0)
            ++wraps;
        times[i] = (times[i] | (wraps << KMACounterBits)) * SamplePeriod;
    }
}

void TLADataKMA::FinishCapture(int32_t Trigger, int32_t N)
{
    if (N <= 0 || N > Capacity()) {
        Clear();
        return;
    }
    int64_t *times = Times();
    int64_t *states = States();
    Trigger = std::clamp(Trigger, 0, N - 1);
    const int64_t base = times[Trigger];
    int32_t kept = 0;
    int32_t zeroAt = -1;
    for (int32_t i = 0; i < N; ++i) {
        const int64_t state = states[i] & KMAStateMask;
        if (kept > 0 && i < N - 1 && state == states[kept - 1])
            continue;
        times[kept] = int64_t(uint64_t(times[i]) - uint64_t(base));
        states[kept] = state;
        if (times[kept] == 0)
            zeroAt = kept;
        ++kept;
    }
    // Without a kept entry at time 0 the trigger entry was merged away; the given index
    // may then lie beyond the kept entries, so it is held inside them.
    TriggerIndex = zeroAt >= 0 ? zeroAt : std::min(Trigger, kept - 1);
    Count = kept;
    TakeEndTimes();
    CaptureSpan = SamplePeriod != 0 ? int64_t((__int128(LastTime) - FirstTime) / SamplePeriod) : 0;
    Valid = kept > 1;
    DoChanged();
}

// ---------------------------------------------------------------------------------------------

void TLADataKMC::ConvertRaw()
{
    const int32_t n = std::clamp(Count, 0, Capacity());
    std::reverse(Times(), Times() + n);
    std::reverse(States(), States() + n);
}

void TLADataKMC::FinishCapture(int32_t Trigger, int32_t N)
{
    FinishRebased(Trigger, N);
}

} // namespace kel
