#include "acquisition/kmestatus.h"

#include "acquisition/hwif.h"

#include <algorithm>
#include <cmath>

namespace kel {

TKMEStatusPacket DecodeKMEStatus(const uint8_t *Bytes)
{
    TKMEStatusPacket p;
    p.Flags = Bytes[0];
    p.StreamCount = uint32_t(Bytes[1]) | uint32_t(Bytes[2]) << 8 | uint32_t(Bytes[3]) << 16 |
                    uint32_t(Bytes[4] & 7) << 24;
    p.Counter = uint32_t(Bytes[5]) | uint32_t(Bytes[6]) << 8 | uint32_t(Bytes[7] & 3) << 16;
    return p;
}

uint8_t KMEStateOf(uint8_t Flags, bool DataDone, uint8_t PrefillPercent, bool EarlyTrigger,
                   uint8_t &Triggered)
{
    if (Flags == 0xFF) {
        Triggered = 0;
        return HWS_NOTREADY;
    }
    if (DataDone)
        return HWS_FULL;
    Triggered = (Flags >> 1) & 1;
    auto all = [Flags](uint8_t Bits) { return (Flags & Bits) == Bits; };
    if (Flags & 0x40)
        return HWS_IDLE;
    if (Flags & 0x10)
        return HWS_RESETTING;
    if (all(0x22))
        return HWS_POSTFILLING;
    if (all(0x29))
        return HWS_WAITTRIGGER;
    if (all(0x28))
        return PrefillPercent == 0 ? HWS_WAITTRIGGER
               : EarlyTrigger      ? HWS_PREFILLARMED
                                   : HWS_WAITPREFILL;
    if (all(0x21))
        return HWS_WAITRUN;
    if (Flags & 0x20)
        return PrefillPercent > 0 ? HWS_PREFILLING : HWS_WAITRUN;
    return HWS_HALTED;
}

int64_t SplitKMETransfer(const uint8_t *Buffer, uint32_t Size,
                         const std::function<void(const uint8_t *, int64_t)> &Append)
{
    int64_t handed = 0;
    for (uint32_t at = 0; at < Size; at += KMEBlockSize) {
        const uint32_t block = std::min(KMEBlockSize, Size - at);
        const int64_t data = int64_t(block & ~3u) - KMEStatusSize;
        if (data <= 0)
            continue;
        Append(Buffer + at + KMEStatusSize, data);
        handed += data;
    }
    return handed;
}

int32_t KMEDacCode(int32_t Threshold)
{
    const double v = Threshold;
    const int32_t code = Threshold > 0 ? int32_t(std::lround(v * -72 / 100)) + 467
                                       : int32_t(std::lround(v * -84 / 100)) + 464;
    return std::clamp(code, 0, 1023);
}

uint32_t KMEThresholdWord(int32_t Threshold)
{
    return 1u | 358u << 2 | uint32_t(KMEDacCode(Threshold)) << 12;
}

} // namespace kel
