#pragma once

#include "core/cfgclass.h"

#include <concepts>
#include <cstdint>
#include <limits>

namespace kel {

// A stored number read into a field of type T: a value T cannot hold is damaged and reads as
// Default, like an unreadable one, never as the value cut to T's width (4294967297 is not 1).
// The caller's own range check then sees the stored number or the default.
template <std::integral T> T ReadCfgInt(const Tcfg &Cfg, const QString &Name, T Default)
{
    const int64_t v = Cfg.ReadInt64(Name, int64_t(Default));
    if constexpr (std::numeric_limits<T>::digits >= 63) {
        return T(v);
    } else {
        if (v < int64_t(std::numeric_limits<T>::min()) ||
            v > int64_t(std::numeric_limits<T>::max()))
            return Default;
        return T(v);
    }
}

} // namespace kel
