#pragma once

#include <cstdint>

namespace kel {

// Time base of the current hardware mode, set by the driver when it applies a sample mode.
// Times are counted in ticks: TimeScale ticks make one nanosecond (2 in the 400 Msps modes,
// else 1) and one sample lasts SamplePeriod ticks. Every time text divides by TimeScale.
inline int32_t SamplePeriod = 10;
inline int32_t TimeScale = 1;

// Back to the start-up values (tests).
inline void ResetCaptureScale()
{
    SamplePeriod = 10;
    TimeScale = 1;
}

} // namespace kel
