#pragma once

#include <QChar>
#include <cstdint>
#include <vector>

namespace kel {

// Radix of a typed or shown value; stored as a byte.
enum Tcformattype : uint8_t
{
    cfHex = 0,
    cfDec = 1,
    cfBin = 2,
    cfOctal = 3,
    cfStr = 4,
    cfUnknown = 5
};

using DynIntArray = std::vector<int32_t>;

struct TInt64Rad
{
    int64_t Value = 0;
    Tcformattype Radix = cfDec;
    bool operator==(const TInt64Rad &) const = default;
};
using DynInt64RadArray = std::vector<TInt64Rad>;

// The special characters of value and pattern texts (Windows-1252 codes 133, 149, 177).
inline constexpr QChar kEllipsisChar{0x2026};
inline constexpr QChar kBulletChar{0x2022};
inline constexpr QChar kPlusMinusChar{0x00B1};

} // namespace kel
