#include "platform/sim/kmestream_p.h"

// 18 channels. Going backwards the decoder meets per sample group: the run digits, the opcode
// (bits 16-17 of each sample), two data bytes per sample (bits 8-15, then 0-7); then 0xF0 for
// every 2^28 samples of a longer gap. A run record gives one sample and the distance to the
// next older one; the two- and three-sample groups hold samples one tick apart.

namespace kel {

using namespace kmestream;

namespace {

constexpr int64_t LongGap = int64_t(1) << 28;

class TEncoder18
{
public:
    TEncoder18(const TKMESamples &Samples, int32_t TriggerIndex)
        : FSamples(Samples), FCount(int32_t(Samples.size())),
          FTrigger(TriggerIndex < 0 ? -1 : FCount - 1 - TriggerIndex)
    {}

    std::vector<uint8_t> Run();

private:
    // The k-th newest sample.
    const TKMEStreamSample &At(int32_t K) const { return FSamples[size_t(FCount - 1 - K)]; }
    // Samples from the k-th newest back to the one before it (the oldest gets 1).
    int64_t Gap(int32_t K) const { return K + 1 < FCount ? At(K).Time - At(K + 1).Time : 1; }
    bool OneTick(int32_t K) const { return K < FCount && Gap(K) == 1; }
    // The last sample of a group may be followed by whole 2^28 shifts only.
    bool EndsGroup(int32_t K) const { return K < FCount && (Gap(K) - 1) % LongGap == 0; }
    void PutTriggerMarker(int32_t K, int32_t Size);
    void PutData(int32_t K);

    const TKMESamples &FSamples;
    const int32_t FCount;
    const int32_t FTrigger; // as k-th newest
    TBackwardBytes FOut;
    TEntryTracker FEntries;
};

void TEncoder18::PutTriggerMarker(int32_t K, int32_t Size)
{
    if (FTrigger < K || FTrigger >= K + Size)
        return;
    TEntryTracker ahead = FEntries;
    int32_t before = 0;
    for (int32_t i = K; i < FTrigger; ++i) {
        before += ahead.Creates(At(i).State) ? 1 : 0;
        ahead.Emit(At(i).State);
    }
    if (!ahead.Creates(At(FTrigger).State))
        Fail("the trigger sample repeats the state before it");
    FOut.Put(uint8_t(0xE1 + before));
}

void TEncoder18::PutData(int32_t K)
{
    const uint32_t state = At(K).State;
    FOut.Put(uint8_t(state >> 8));
    FOut.Put(uint8_t(state));
    FEntries.Emit(state, K == FTrigger);
}

std::vector<uint8_t> TEncoder18::Run()
{
    for (int32_t k = 0; k < FCount;) {
        int32_t size = 1;
        if (OneTick(k) && OneTick(k + 1) && EndsGroup(k + 2))
            size = 3;
        else if (OneTick(k) && EndsGroup(k + 1))
            size = 2;
        PutTriggerMarker(k, size);
        const int32_t last = k + size - 1;
        int64_t shifts = (Gap(last) - 1) / LongGap;
        auto high = [&](int32_t i) { return uint8_t((At(i).State >> 16) & 3); };
        if (size == 3) {
            FOut.Put(uint8_t(0x80 | high(k) | high(k + 1) << 4 | high(k + 2) << 2));
        } else if (size == 2) {
            FOut.Put(uint8_t(0xC0 | high(k) | high(k + 1) << 2));
        } else {
            const int64_t run = Gap(k) - shifts * LongGap; // 1 .. 2^28
            FOut.PutDigits(uint64_t(run - 1) >> 4, 6, 0x00);
            FOut.Put(uint8_t(0x40 | ((run - 1) & 15) << 2 | high(k)));
        }
        for (int32_t i = k; i <= last; ++i)
            PutData(i);
        FOut.Put(0xF0, shifts);
        k += size;
    }
    return FOut.Finish();
}

} // namespace

std::vector<uint8_t> EncodeKMEStream18(const TKMESamples &Samples, int32_t TriggerIndex)
{
    CheckSamples(Samples, TriggerIndex, 0x3FFFF);
    return TEncoder18(Samples, TriggerIndex).Run();
}

} // namespace kel
