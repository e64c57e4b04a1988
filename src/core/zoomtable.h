#pragma once

#include <cstdint>

namespace kel {

// The time-per-division table of the waveform and table views: 54 steps 0..53 of 1-2-5 from
// 1 ns to 50 weeks; nothing finer than SamplePeriod.
inline constexpr int32_t kZoomSteps = 54;

// The time per division of ZoomIndex in nanoseconds. The index is clamped to the table and
// moved past steps finer than SamplePeriod; Mode -1 (zooming in) keeps a 2 or 5 step there.
int64_t ZoomIndexToTime(int32_t &ZoomIndex, int32_t Mode);

// One step coarser or finer; step 44 (50 hours) is skipped.
void NextZoomIndex(int32_t &ZoomIndex);
void PrevZoomIndex(int32_t &ZoomIndex);

} // namespace kel
