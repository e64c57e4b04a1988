#include "core/utils_bits.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KEL_HAVE_BMI2_PATH 1
#endif

namespace kel {

namespace bits_detail {

uint64_t ExtractPortable(uint64_t Value, uint64_t Mask)
{
    uint64_t result = 0;
    for (uint64_t out = 1; Mask != 0; out <<= 1) {
        const uint64_t lowest = Mask & (0 - Mask);
        if ((Value & lowest) != 0) {
            result |= out;
        }
        Mask ^= lowest;
    }
    return result;
}

uint64_t DepositPortable(uint64_t Value, uint64_t Mask)
{
    uint64_t result = 0;
    for (uint64_t in = 1; Mask != 0; in <<= 1) {
        const uint64_t lowest = Mask & (0 - Mask);
        if ((Value & in) != 0) {
            result |= lowest;
        }
        Mask ^= lowest;
    }
    return result;
}

namespace {

using BitFn = uint64_t (*)(uint64_t, uint64_t);

#ifdef KEL_HAVE_BMI2_PATH
__attribute__((target("bmi2"))) uint64_t extractBmi2(uint64_t Value, uint64_t Mask)
{
    return _pext_u64(Value, Mask);
}

__attribute__((target("bmi2"))) uint64_t depositBmi2(uint64_t Value, uint64_t Mask)
{
    return _pdep_u64(Value, Mask);
}
#endif

struct BitFns
{
    BitFn extract = ExtractPortable;
    BitFn deposit = DepositPortable;
    bool fast = false;
};

const BitFns &bitFns()
{
    static const BitFns fns = [] {
        BitFns f;
#ifdef KEL_HAVE_BMI2_PATH
        __builtin_cpu_init();
        if (__builtin_cpu_supports("bmi2")) {
            f = {extractBmi2, depositBmi2, true};
        }
#endif
        return f;
    }();
    return fns;
}

} // namespace

uint64_t Extract(uint64_t Value, uint64_t Mask)
{
    return bitFns().extract(Value, Mask);
}

uint64_t Deposit(uint64_t Value, uint64_t Mask)
{
    return bitFns().deposit(Value, Mask);
}

bool HasFastBitInstructions()
{
    return bitFns().fast;
}

} // namespace bits_detail

namespace {

constexpr uint64_t kBit35 = uint64_t{1} << 35;

uint64_t lowBits(int32_t Width)
{
    if (Width <= 0) {
        return 0;
    }
    return Width >= 64 ? ~uint64_t{0} : (uint64_t{1} << Width) - 1;
}

} // namespace

void GetMaskEndBits(int64_t &HighBit, int64_t &LowBit, int64_t Mask)
{
    const uint64_t mask = static_cast<uint64_t>(Mask);
    const uint64_t low36 = mask & ((kBit35 << 1) - 1);
    HighBit = static_cast<int64_t>(low36 != 0 ? std::bit_floor(low36) : kBit35);
    LowBit = static_cast<int64_t>(mask != 0 ? mask & (0 - mask) : 1);
}

int64_t GatherBits(int32_t Width, int64_t Value, int64_t Mask)
{
    const uint64_t mask = static_cast<uint64_t>(Mask) & lowBits(Width);
    return static_cast<int64_t>(bits_detail::Extract(static_cast<uint64_t>(Value), mask));
}

int64_t ScatterBits(int32_t Width, int64_t Value, int64_t Mask)
{
    const uint64_t mask = static_cast<uint64_t>(Mask) & lowBits(Width);
    return static_cast<int64_t>(bits_detail::Deposit(static_cast<uint64_t>(Value), mask));
}

int64_t GatherBitsBetween(int64_t Mask, int64_t Value, int64_t HighBit, int64_t LowBit)
{
    const uint64_t high = std::bit_floor(static_cast<uint64_t>(HighBit));
    const uint64_t low = static_cast<uint64_t>(LowBit) & (0 - static_cast<uint64_t>(LowBit));
    if ((Mask & Value) == 0 || high == 0 || low == 0 || high < low) {
        return 0;
    }
    // Positions low..high inclusive.
    const uint64_t range = (high - low) | high;
    const uint64_t mask = static_cast<uint64_t>(Mask) & range;
    return static_cast<int64_t>(bits_detail::Extract(static_cast<uint64_t>(Value), mask));
}

} // namespace kel
