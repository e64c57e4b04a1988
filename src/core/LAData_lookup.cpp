#include "core/LAData.h"

namespace kel {

int32_t TLADataBuff::IndexOfTime(int64_t Time) const
{
    if (Count <= 0 || Time <= FTimes[0])
        return 0;
    if (Time >= FTimes[Count - 1])
        return Count - 1;
    // Halving search over the bits of the result; the search step covers every index below
    // the capacity, so at most 31 steps.
    int32_t result = 0;
    for (int32_t step = FSearchStep; step > 0; step >>= 1) {
        const int32_t candidate = result | step;
        if (candidate < Count && FTimes[candidate] <= Time)
            result = candidate;
    }
    return result;
}

} // namespace kel
