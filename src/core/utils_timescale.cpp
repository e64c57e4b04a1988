#include "core/utils_timescale.h"

#include "core/capturescale.h"

#include <limits>

namespace kel {

namespace {

// Integer division rounded to the nearest quotient, halves to even; Divisor > 0.
int64_t divideRoundEven(int64_t Value, int64_t Divisor)
{
    int64_t q = Value / Divisor;
    const int64_t r = Value % Divisor;
    const uint64_t twice = 2 * static_cast<uint64_t>(r < 0 ? -r : r);
    if (twice > static_cast<uint64_t>(Divisor) ||
        (twice == static_cast<uint64_t>(Divisor) && (q & 1) != 0)) {
        q += r < 0 ? -1 : 1;
    }
    return q;
}

} // namespace

int64_t RescaleTimeValue(int32_t NewScale, int64_t Value)
{
    if (NewScale == TimeScale) {
        return Value;
    }
    if (NewScale < TimeScale) {
        int64_t result = 0;
        if (__builtin_mul_overflow(Value, int64_t{TimeScale}, &result)) {
            return (Value < 0) != (TimeScale < 0) ? std::numeric_limits<int64_t>::min()
                                                  : std::numeric_limits<int64_t>::max();
        }
        return result;
    }
    return NewScale > 0 ? divideRoundEven(Value, NewScale) : Value;
}

} // namespace kel
