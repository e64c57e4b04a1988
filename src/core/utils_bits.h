#pragma once

#include <bit>
#include <cstdint>

namespace kel {

// Channel masks and states are 64-bit, bit n = channel n. A packed value holds the masked
// channels' levels, the lowest masked channel in bit 0.

// Number of set bits (0..64).
inline int32_t CountBits(int64_t Value)
{
    return std::popcount(static_cast<uint64_t>(Value));
}

// 1-based position of the highest set bit; 0 for 0, 64 for a negative value.
inline int32_t SignificantBits(int64_t Value)
{
    return 64 - std::countl_zero(static_cast<uint64_t>(Value));
}

// 0-based position of the highest set bit; 0 for 0 and for 1.
inline int32_t HighestBitIndex(int64_t Value)
{
    return Value == 0 ? 0 : 63 - std::countl_zero(static_cast<uint64_t>(Value));
}

// The highest set bit as a one-bit mask; 0 for 0.
inline uint32_t HighestBit(int32_t Value)
{
    return std::bit_floor(static_cast<uint32_t>(Value));
}

// The low Count bits of Value in reverse order (bit 0 becomes bit Count - 1); higher bits of
// Value are dropped. Count 0 gives 0.
inline uint32_t ReverseLowBits(uint32_t Value, int32_t Count)
{
    uint32_t r = 0;
    for (int32_t i = 0; i < Count; ++i)
        r = (r << 1) | ((Value >> i) & 1u);
    return r;
}

// HighBit: the highest bit of Mask at or below bit 35; LowBit: the lowest bit of Mask (both
// one-bit masks). Bit 35 stands for a high end that Mask does not have (Mask 0, or bits only
// above 35); bit 0 for the low end of Mask 0.
void GetMaskEndBits(int64_t &HighBit, int64_t &LowBit, int64_t Mask);

// Packs the bits of Value at the set positions of Mask below Width, the highest position
// first, into the low bits of the result.
int64_t GatherBits(int32_t Width, int64_t Value, int64_t Mask);

// The inverse: the low bits of Value, least significant first, go to the set positions of
// Mask below Width.
int64_t ScatterBits(int32_t Width, int64_t Value, int64_t Mask);

// GatherBits over the positions from the one-bit HighBit down to the one-bit LowBit.
int64_t GatherBitsBetween(int64_t Mask, int64_t Value, int64_t HighBit, int64_t LowBit);

namespace bits_detail {
// Bit extract and deposit: BMI2 instructions where the processor has them, else a loop over
// the set mask bits. Exposed for tests and benchmarks.
uint64_t ExtractPortable(uint64_t Value, uint64_t Mask);
uint64_t DepositPortable(uint64_t Value, uint64_t Mask);
uint64_t Extract(uint64_t Value, uint64_t Mask);
uint64_t Deposit(uint64_t Value, uint64_t Mask);
bool HasFastBitInstructions();
} // namespace bits_detail

} // namespace kel
