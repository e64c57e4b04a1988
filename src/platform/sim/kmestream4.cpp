#include "platform/sim/kmestream_p.h"

#include <array>

// 4 channels, four samples per clock. Going backwards the decoder meets per record: 0xFE for
// every 2^24 clocks of a longer gap, the gap digits (clocks skipped since the newer record),
// then one of: a single sample (0x80, offset and state), two samples of one clock (0xC0, both
// offsets, one data byte), or a run of whole clocks (group-count digits, 0x60, two data bytes
// per clock, newest clock first). 0xFC after a record marks the entry made last as the trigger.

namespace kel {

using namespace kmestream;

namespace {

constexpr int64_t LongGapClocks = int64_t(1) << 24;

int64_t FloorDiv4(int64_t V)
{
    return V >= 0 ? V / 4 : -((-V + 3) / 4);
}

struct TClock
{
    int64_t Base = 0;                              // position of offset 0
    std::array<int32_t, 4> Sample{-1, -1, -1, -1}; // sample index (k-th newest) per offset
    int32_t Count = 0;
    bool HasTrigger = false;
};

class TEncoder4
{
public:
    TEncoder4(const TKMESamples &Samples, int32_t TriggerIndex);
    std::vector<uint8_t> Run();

private:
    uint32_t StateAt(const TClock &C, int Offset) const;
    bool Whole(size_t I) const { return FClocks[I].Count >= 3; }

    std::vector<TClock> FClocks;   // newest first
    std::vector<uint32_t> FStates; // k-th newest
    TBackwardBytes FOut;
};

TEncoder4::TEncoder4(const TKMESamples &Samples, int32_t TriggerIndex)
{
    const int32_t n = int32_t(Samples.size());
    const int64_t newest = Samples.back().Time;
    // The trigger goes to offset 0 so that it is the last sample of its record; without one
    // the newest sample takes offset 3.
    const int64_t top =
        TriggerIndex >= 0 ? ((newest - Samples[size_t(TriggerIndex)].Time) % 4 + 4) % 4 : 3;
    for (int32_t k = 0; k < n; ++k) {
        const TKMEStreamSample &s = Samples[size_t(n - 1 - k)];
        const int64_t pos = s.Time - newest + top - 4; // the first record's clock starts at -4
        const int64_t base = FloorDiv4(pos) * 4;
        if (FClocks.empty() || FClocks.back().Base != base)
            FClocks.push_back(TClock{base});
        TClock &clock = FClocks.back();
        clock.Sample[size_t(pos - base)] = k;
        ++clock.Count;
        clock.HasTrigger = clock.HasTrigger || n - 1 - k == TriggerIndex;
        FStates.push_back(s.State);
    }
    const TClock &first = FClocks.front();
    if (first.Count >= 3 && first.Sample[3] < 0)
        Fail("the newest sample must end its clock when three samples share it");
    const TClock &last = FClocks.back();
    if (last.Count >= 3 && last.Sample[0] < 0)
        Fail("the oldest sample must begin its clock when three samples share it");
}

uint32_t TEncoder4::StateAt(const TClock &C, int Offset) const
{
    // The state in force: the nearest sample at or below the offset, else the clock's oldest
    // sample's older neighbour, which is the next sample after the clock's lowest one.
    for (int o = Offset; o >= 0; --o)
        if (C.Sample[size_t(o)] >= 0)
            return FStates[size_t(C.Sample[size_t(o)])];
    int32_t lowest = -1;
    for (int o = 3; o >= 0; --o)
        if (C.Sample[size_t(o)] >= 0)
            lowest = C.Sample[size_t(o)];
    return FStates[size_t(lowest + 1)];
}

std::vector<uint8_t> TEncoder4::Run()
{
    int64_t previous = 0; // clock base of the newer record
    for (size_t i = 0; i < FClocks.size();) {
        const TClock &c = FClocks[i];
        const int64_t gap = (previous - c.Base) / 4 - 1; // clocks skipped
        const int64_t shifts = gap / LongGapClocks;
        FOut.Put(0xFE, shifts);
        FOut.PutDigits(uint64_t(gap - shifts * LongGapClocks), 6, 0x00);
        size_t end = i + 1;
        if (Whole(i)) {
            // Adjacent whole clocks share one run; a trigger clock ends it.
            while (!FClocks[end - 1].HasTrigger && end < FClocks.size() && Whole(end) &&
                   FClocks[end].Base == FClocks[end - 1].Base - 4)
                ++end;
            const uint64_t groups = end - i;
            FOut.PutDigits(groups >> 5, 5, 0x40);
            FOut.Put(uint8_t(0x60 | (groups & 31)));
            for (size_t j = i; j < end; ++j) {
                const TClock &w = FClocks[j];
                FOut.Put(uint8_t(StateAt(w, 3) << 4 | StateAt(w, 2)));
                FOut.Put(uint8_t(StateAt(w, 1) << 4 | StateAt(w, 0)));
            }
        } else {
            int offsets[2] = {-1, -1};
            int found = 0;
            for (int o = 3; o >= 0; --o)
                if (c.Sample[size_t(o)] >= 0)
                    offsets[found++] = o;
            const uint32_t a = FStates[size_t(c.Sample[size_t(offsets[0])])];
            if (found == 1) {
                FOut.Put(uint8_t(0x80 | offsets[0] << 4 | a));
            } else {
                const uint32_t b = FStates[size_t(c.Sample[size_t(offsets[1])])];
                FOut.Put(uint8_t(0xC0 | offsets[0] << 2 | offsets[1]));
                FOut.Put(uint8_t(a << 4 | b));
            }
        }
        if (FClocks[end - 1].HasTrigger)
            FOut.Put(0xFC);
        previous = FClocks[end - 1].Base;
        i = end;
    }
    return FOut.Finish();
}

} // namespace

std::vector<uint8_t> EncodeKMEStream4(const TKMESamples &Samples, int32_t TriggerIndex)
{
    CheckSamples(Samples, TriggerIndex, 0xF);
    if (Samples.empty())
        return {};
    return TEncoder4(Samples, TriggerIndex).Run();
}

} // namespace kel
