#include "platform/sim/kmestream_p.h"

#include <algorithm>
#include <functional>

// 9 channels. The decoder's position T starts at 0 for the newest sample and every group
// starts at an even T. Going backwards it meets per group: the run digits, the opcode (bit 0
// is state bit 8 of all the group's samples) and one data byte per sample, the samples one
// tick apart going back from T; then 0xF0 for every 2^28 samples of a longer gap. After the
// group the next one starts at (last position, made even) - 2 x run: a one- or two-sample
// group chooses its run, a four- or six-sample group has run 1. So after a group that ends on
// an odd position the even position below it cannot hold a sample; the four- and six-sample
// groups, filled with the states in force, are what can hold two samples of one such pair.

namespace kel {

using namespace kmestream;

namespace {

constexpr int64_t LongGap = int64_t(1) << 28;

struct TGroup
{
    int64_t Start = 0; // even T of the group
    int32_t Size = 1;  // samples
    bool Odd = false;  // the one sample sits at Start + 1
    int64_t Top() const { return Start + (Odd ? 1 : 0); }
    int64_t Bottom() const { return Size == 1 ? Top() : Start - Size + 1; }
};

class TEncoder9
{
public:
    TEncoder9(const TKMESamples &Samples, int32_t TriggerIndex, int64_t Base);

    // False when no grouping fits this alignment.
    bool Plan();
    std::vector<uint8_t> Write();

private:
    int32_t Count() const { return int32_t(FPos.size()); }
    // Index of the newest sample at or below position P (Count() when none).
    int32_t Covering(int64_t P) const;
    bool IsSample(int64_t P) const
    {
        const int32_t i = Covering(P);
        return i < Count() && FPos[size_t(i)] == P;
    }
    uint32_t StateAt(int64_t P) const { return FStates[size_t(Covering(P))]; }
    // A filler there would start the trigger sample's entry before the trigger sample.
    bool InTriggerRun(int64_t P) const
    {
        return FTrigger > 0 && P > FPos[size_t(FTrigger)] && P < FPos[size_t(FTrigger - 1)];
    }
    // Start of a group that must begin at Fixed (or whole 2^28 shifts lower) for sample P.
    static int64_t Shifted(int64_t Fixed, int64_t P);
    bool FixedStartFits(int64_t Fixed, int32_t Next) const;
    bool GroupFits(const TGroup &G) const;
    void Add(const TGroup &G);
    // The best group with its top at Start covering sample K; false when none fits.
    bool AddEven(int64_t Start, int32_t K);

    std::vector<int64_t> FPos; // newest first, descending
    std::vector<uint32_t> FStates;
    int32_t FTrigger; // as k-th newest, -1 none
    std::vector<TGroup> FGroups;
    int32_t FNext = 0; // next sample not yet in a group
};

TEncoder9::TEncoder9(const TKMESamples &Samples, int32_t TriggerIndex, int64_t Base)
{
    const int32_t n = int32_t(Samples.size());
    const int64_t newest = Samples.back().Time;
    for (int32_t k = 0; k < n; ++k) {
        FPos.push_back(Samples[size_t(n - 1 - k)].Time - newest + Base);
        FStates.push_back(Samples[size_t(n - 1 - k)].State);
    }
    FTrigger = TriggerIndex < 0 ? -1 : n - 1 - TriggerIndex;
}

int32_t TEncoder9::Covering(int64_t P) const
{
    const auto it = std::lower_bound(FPos.begin(), FPos.end(), P, std::greater<int64_t>());
    return int32_t(it - FPos.begin());
}

int64_t TEncoder9::Shifted(int64_t Fixed, int64_t P)
{
    return Fixed - P > 1 ? Fixed - (Fixed - P + 1) / LongGap * LongGap : Fixed;
}

bool TEncoder9::FixedStartFits(int64_t Fixed, int32_t Next) const
{
    if (Next >= Count())
        return true;
    const int64_t p = FPos[size_t(Next)];
    const int64_t start = Shifted(Fixed, p);
    if (p == start + 1)
        return !IsSample(p - 1);
    // Higher up the group needs a filler in the sample's own run.
    return p == start || Next != FTrigger;
}

bool TEncoder9::GroupFits(const TGroup &G) const
{
    const int64_t bottom = G.Bottom();
    if (bottom < FPos.back())
        return false;
    const uint32_t high = StateAt(G.Top()) >> 8;
    for (int64_t p = G.Top(); p >= bottom; --p) {
        if (StateAt(p) >> 8 != high)
            return false;
        if (!IsSample(p) && InTriggerRun(p))
            return false;
    }
    if (G.Size == 1 && !G.Odd)
        return true;
    // The position below an odd end is out of reach.
    if (IsSample(bottom - 1))
        return false;
    return G.Size < 4 || FixedStartFits(bottom - 3, Covering(bottom - 1));
}

void TEncoder9::Add(const TGroup &G)
{
    FGroups.push_back(G);
    FNext = Covering(G.Bottom() - 1);
}

bool TEncoder9::AddEven(int64_t Start, int32_t K)
{
    const int32_t minSamples = FPos[size_t(K)] == Start ? 3 : 2;
    for (const int32_t size : {6, 4}) {
        const TGroup g{Start, size, false};
        if (Covering(g.Bottom() - 1) - K >= minSamples && GroupFits(g)) {
            Add(g);
            return true;
        }
    }
    if (FPos[size_t(K)] == Start) {
        const TGroup pair{Start, 2, false};
        if (IsSample(Start - 1) && GroupFits(pair))
            Add(pair);
        else
            Add(TGroup{Start, 1, false});
        return true;
    }
    return false;
}

bool TEncoder9::Plan()
{
    bool fixed = true; // after a four- or six-sample group (and at the start)
    int64_t limit = 0; // the fixed start, or the highest free start
    while (FNext < Count()) {
        const int32_t k = FNext;
        const int64_t p = FPos[size_t(k)];
        int64_t start = 0;
        if (fixed) {
            start = Shifted(limit, p);
        } else {
            if (p > limit + 1)
                return false;
            start = (p & 1) && p + 1 <= limit ? p + 1 : p & ~int64_t(1);
        }
        const TGroup odd{p - 1, 1, true};
        if (p == start + 1) {
            if (!GroupFits(odd))
                return false;
            Add(odd);
        } else if (p == start) {
            AddEven(start, k);
        } else if (fixed || !GroupFits(odd)) {
            // A group above the sample, in its run: one with room for more, else a filler.
            if (k == FTrigger)
                return false;
            if (!AddEven(start, k)) {
                if (!fixed)
                    return false;
                FGroups.push_back(TGroup{start, 1, false});
                fixed = false;
                limit = start - 2;
                continue;
            }
        } else {
            Add(odd);
        }
        const TGroup &g = FGroups.back();
        fixed = g.Size >= 4;
        limit = fixed ? g.Bottom() - 3 : (g.Bottom() & ~int64_t(1)) - 2;
    }
    return true;
}

std::vector<uint8_t> TEncoder9::Write()
{
    TBackwardBytes out;
    TEntryTracker entries;
    for (size_t gi = 0; gi < FGroups.size(); ++gi) {
        const TGroup &g = FGroups[gi];
        std::vector<int64_t> positions;
        for (int64_t p = g.Top(); p >= g.Bottom(); --p)
            positions.push_back(p);
        const int64_t trigger = FTrigger >= 0 ? FPos[size_t(FTrigger)] : INT64_MIN;
        if (trigger <= g.Top() && trigger >= g.Bottom()) {
            TEntryTracker ahead = entries;
            int32_t before = 0;
            for (const int64_t p : positions) {
                if (p == trigger)
                    break;
                before += ahead.Creates(StateAt(p)) ? 1 : 0;
                ahead.Emit(StateAt(p));
            }
            if (before > 15 || !ahead.Creates(StateAt(trigger)))
                Fail("the trigger sample repeats the state before it");
            out.Put(uint8_t(0xE0 | before));
        }
        // Distance to the next group: 2 x run + whole 2^28 shifts.
        const int64_t end = g.Bottom() & ~int64_t(1);
        const int64_t next = gi + 1 < FGroups.size() ? FGroups[gi + 1].Start : end - 2;
        const uint8_t high = uint8_t(StateAt(g.Top()) >> 8);
        int64_t shifts = 0;
        if (g.Size >= 4) {
            shifts = (end - 2 - next) / LongGap;
            out.Put(uint8_t((g.Size == 6 ? 0x80 : 0xC0) | high));
        } else {
            const int64_t half = (end - next) / 2; // runs of 2 samples, at least 1
            shifts = (half - 1) / (LongGap / 2);
            const int64_t run = half - shifts * (LongGap / 2);
            out.PutDigits(uint64_t(run - 1) >> 3, 6, 0x00);
            const uint8_t kind = g.Size == 2 ? 0x60 : uint8_t(0x40 | (g.Odd ? 2 : 0));
            out.Put(uint8_t(kind | ((run - 1) & 7) << 2 | high));
        }
        for (const int64_t p : positions) {
            out.Put(uint8_t(StateAt(p)));
            entries.Emit(StateAt(p), p == trigger);
        }
        out.Put(0xF0, shifts);
    }
    return out.Finish();
}

} // namespace

std::vector<uint8_t> EncodeKMEStream9(const TKMESamples &Samples, int32_t TriggerIndex)
{
    CheckSamples(Samples, TriggerIndex, 0x1FF);
    if (Samples.empty())
        return {};
    for (const int64_t base : {0, 1}) {
        TEncoder9 encoder(Samples, TriggerIndex, base);
        if (encoder.Plan())
            return encoder.Write();
    }
    Fail("the 9-channel stream cannot hold these samples one tick apart");
}

} // namespace kel
