#include "platform/sim/kmestream_p.h"

#include <algorithm>

namespace kel::kmestream {

void TBackwardBytes::PutDigits(uint64_t Value, int Bits, uint8_t Tag)
{
    int digits = 0;
    for (uint64_t rest = Value; rest != 0; rest >>= Bits)
        ++digits;
    const uint64_t mask = (uint64_t(1) << Bits) - 1;
    for (int i = digits - 1; i >= 0; --i)
        Put(uint8_t(Tag | ((Value >> (i * Bits)) & mask)));
}

std::vector<uint8_t> TBackwardBytes::Finish()
{
    std::reverse(FBytes.begin(), FBytes.end());
    return std::move(FBytes);
}

void TEntryTracker::Emit(uint32_t State, bool Trigger)
{
    if (Creates(State))
        FTriggerOnTop = Trigger;
    // The newest sample ends the capture: the one after it always starts an entry.
    FLastIsNone = First;
    First = false;
    FLast = State;
}

void CheckSamples(const TKMESamples &Samples, int32_t TriggerIndex, uint32_t Mask)
{
    for (size_t i = 0; i < Samples.size(); ++i) {
        if (Samples[i].State & ~Mask)
            Fail("a state has more channels than the mode");
        if (i > 0 && Samples[i].Time <= Samples[i - 1].Time)
            Fail("sample times must rise");
    }
    if (TriggerIndex < -1 || TriggerIndex >= int32_t(Samples.size()))
        Fail("the trigger is not one of the samples");
}

void Fail(const char *Why)
{
    throw EStreamEncode(QStringLiteral("Stream encoder: %1").arg(QString::fromLatin1(Why)));
}

} // namespace kel::kmestream
