#pragma once

#include <bit>
#include <cstdint>

namespace kel {

// Number of set bits (0..64).
inline int32_t CountBits(int64_t Value)
{
    return std::popcount(static_cast<uint64_t>(Value));
}

} // namespace kel
