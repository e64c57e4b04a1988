#pragma once

#include <cstdint>

namespace kel {

// Converts a time stored under the time scale NewScale to the current TimeScale: unchanged
// when equal, Value x TimeScale when NewScale is smaller, Value / NewScale rounded half to
// even when it is larger. Results beyond the 64-bit range saturate.
int64_t RescaleTimeValue(int32_t NewScale, int64_t Value);

} // namespace kel
