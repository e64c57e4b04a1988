#pragma once

#include "platform/sim/kmestream.h"

#include <cstdint>
#include <vector>

// Shared pieces of the three stream encoders.

namespace kel::kmestream {

// Bytes in the order the host's decoder meets them (newest first); Finish gives stream order.
class TBackwardBytes
{
public:
    void Put(uint8_t Byte) { FBytes.push_back(Byte); }
    void Put(uint8_t Byte, int64_t Times) { FBytes.insert(FBytes.end(), size_t(Times), Byte); }
    // Value in digits of Bits bits, most significant first, each or-ed with Tag; the decoder
    // multiplies its accumulator by 2^Bits per digit. Nothing for 0.
    void PutDigits(uint64_t Value, int Bits, uint8_t Tag);
    std::vector<uint8_t> Finish();

private:
    std::vector<uint8_t> FBytes;
};

// Follows the decoder's rule for which samples start an entry.
class TEntryTracker
{
public:
    bool Creates(uint32_t State) const { return FLastIsNone || State != FLast || FTriggerOnTop; }
    // Feeds one sample; Trigger when its entry is the trigger entry.
    void Emit(uint32_t State, bool Trigger = false);
    // The entry made last is now the trigger entry.
    void MarkLastAsTrigger() { FTriggerOnTop = true; }

private:
    bool First = true;
    bool FLastIsNone = true;
    bool FTriggerOnTop = false;
    uint32_t FLast = 0;
};

// Checks the list (rising times, states within Mask, trigger inside or -1); throws otherwise.
void CheckSamples(const TKMESamples &Samples, int32_t TriggerIndex, uint32_t Mask);

[[noreturn]] void Fail(const char *Why);

} // namespace kel::kmestream
