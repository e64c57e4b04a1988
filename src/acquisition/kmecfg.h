#pragma once

// Notes on this unit:
//
// TKMECFG (acquisition/kmecfg.h) keeps the third generation's configuration data and keys and only
// compiles its own word list; like TKMC5CFG it reads the connected device and the capture store's
// capacity through its CurrentDriver hook. A store below eight entries gives depth 0 (the depth (C
// - 8) / 8 must not wrap below zero).

#include "acquisition/kmccfg.h"

#include <functional>

namespace kel {

// The fifth generation's hardware configuration: the third generation's data and keys, compiled
// into the fifth generation's word list.
class TKMECFG : public TKMCCFG
{
public:
    using TKMCCFG::TKMCCFG;
    void Compile() override;

    // The capture controller's current driver: its identity and capture store fill the header
    // and the store words; without one they are 0.
    std::function<const TKMHW *()> CurrentDriver;
};

// 1 << (X & 15).
uint16_t OneHotWord(uint32_t X);
// Bits min(N, 31) to 31 set, the lower ones clear.
uint32_t LowClearMask(int32_t N);

} // namespace kel
