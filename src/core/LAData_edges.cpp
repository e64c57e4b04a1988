#include "core/LAData.h"
#include "core/LAData_scan.h"

#include <algorithm>

namespace kel {

namespace {

// Distances between times compared without overflow, whatever the caller passes.
using Wide = __int128;

int64_t saturatingSub(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? TimeAfterData : NoValue;
    return r;
}

} // namespace

int32_t TLADataBuff::RunStartIndex(int64_t Time, int64_t Mask) const
{
    if (Count <= 0)
        return 0;
    const int32_t r = runStartOf(IndexOfTime(Time), Mask);
    if (r > 0)
        return r;
    // The initial run has no start of its own: take the first change.
    const int32_t j = nextChangeAfter(0, Mask);
    return j >= 0 ? j : Count - 1;
}

int32_t TLADataBuff::NextRunStartIndex(int64_t Time, int64_t Mask) const
{
    if (Count <= 0)
        return 0;
    const int32_t j = nextChangeAfter(IndexOfTime(Time), Mask);
    return j >= 0 ? j : Count - 1;
}

bool TLADataBuff::IsEdgeAt(int32_t Index, int64_t Mask) const
{
    if (Index < 0 || Index >= Count)
        return false;
    return Index == 0 || !scan::same(FStates[Index], Mask, FStates[Index - 1]);
}

int32_t TLADataBuff::CountEdges(int32_t FromIndex, int32_t ToIndex, int64_t Mask) const
{
    const int32_t from = clampIndex(FromIndex);
    const int32_t to = clampIndex(ToIndex);
    return Count > 0 && from < to ? scan::countChanges(FStates, from, to, Mask) : 0;
}

int32_t TLADataBuff::ChangeIndexes(int32_t FromIndex, int32_t ToIndex, int64_t Mask,
                                   int32_t *Out) const
{
    const int32_t from = clampIndex(FromIndex);
    const int32_t to = clampIndex(ToIndex);
    return Count > 0 && from < to ? scan::collectChanges(FStates, from, to, Mask, Out) : 0;
}

int32_t TLADataBuff::EnteringBits(int32_t FromIndex, int32_t ToIndex, int64_t Mask, int64_t Value,
                                  uint64_t *Bits) const
{
    const int32_t from = clampIndex(FromIndex);
    const int32_t to = clampIndex(ToIndex);
    return Count > 0 && from < to ? scan::enteringBits(FStates, from, to, Mask, Value & Mask, Bits)
                                  : 0;
}

int32_t TLADataBuff::NextMaskedRun(int32_t FromIndex, int64_t Mask, int64_t Value,
                                   int32_t &End) const
{
    End = Count;
    if (Count <= 0)
        return Count;
    const int64_t value = Value & Mask;
    const int32_t from = clampIndex(FromIndex);
    int32_t i = scan::forwardDiffer(FStates, from, Count, Mask, value);
    i = scan::forwardEqual(FStates, i, Count, Mask, value);
    if (i < Count)
        End = scan::forwardDiffer(FStates, i + 1, Count, Mask, value);
    return i;
}

int32_t TLADataBuff::NextChangeUpTo(int32_t FromIndex, int32_t ToIndex, int64_t Mask) const
{
    if (Count <= 0)
        return -1;
    const int32_t from = clampIndex(FromIndex);
    const int32_t end = clampIndex(ToIndex) + 1;
    const int32_t j = scan::forwardDiffer(FStates, from + 1, end, Mask, FStates[from]);
    return j < end ? j : -1;
}

int32_t TLADataBuff::RunStartAt(int32_t Index, int64_t Mask) const
{
    return Count > 0 ? runStartOf(clampIndex(Index), Mask) : 0;
}

int64_t TLADataBuff::PrevEdge(int32_t &Index, int64_t Mask, int64_t Time) const
{
    if (Count <= 0) {
        Index = 0;
        return NoValue;
    }
    int32_t i = IndexOfTime(Time);
    if (FTimes[i] < Time && i < Count - 1)
        ++i;
    int64_t t = 0, state = 0;
    SeekRunStart(i, t, state, true, Mask);
    Index = i;
    return t;
}

int64_t TLADataBuff::PrevEdgeTime(int64_t Mask, int64_t Time) const
{
    int32_t index = 0;
    return PrevEdge(index, Mask, Time);
}

int64_t TLADataBuff::NextEdgeTime(int64_t Mask, int64_t Time) const
{
    return Count > 0 ? FTimes[NextRunStartIndex(Time, Mask)] : NoValue;
}

int64_t TLADataBuff::NearestEdgeTime(int64_t Mask, int64_t Time) const
{
    if (Count <= 0)
        return NoValue;
    const int32_t i = IndexOfTime(Time);
    const int64_t u = FTimes[runStartOf(i, Mask)];
    const int32_t j = nextChangeAfter(i, Mask);
    const int64_t v = FTimes[j >= 0 ? j : Count - 1];
    return Wide(v) - Time < Wide(Time) - u ? v : u;
}

int32_t TLADataBuff::NearestEdgeIndex(int64_t Mask, int64_t Time) const
{
    if (Count <= 0)
        return 0;
    const int32_t i = IndexOfTime(Time);
    const int32_t j = nextChangeAfter(i, Mask);
    const int64_t v = FTimes[j >= 0 ? j : Count - 1];
    int32_t r = i;
    int64_t R = 0, state = 0;
    SeekRunStart(r, R, state, true, Mask);
    if (v == Time && R == Time)
        return i;
    return Wide(Time) - R <= Wide(v) - Time ? r : i;
}

int64_t TLADataBuff::PrevSameStateTime(int64_t Mask, int64_t Time) const
{
    if (Count <= 0)
        return Time;
    const int32_t i = IndexOfTime(Time);
    const int64_t wanted = FStates[i] & Mask;
    int32_t j = (FTimes[i] < Time && i < Count - 1) ? i + 1 : i;
    int64_t t = 0, state = 0;
    do {
        SeekRunStart(j, t, state, true, Mask);
    } while (state != wanted && t != FTimes[0]);
    return state == wanted ? t : Time;
}

int64_t TLADataBuff::NextSameStateTime(int64_t Mask, int64_t Time) const
{
    if (Count <= 0)
        return Time;
    int32_t j = IndexOfTime(Time);
    const int64_t wanted = FStates[j] & Mask;
    int64_t t = 0, state = 0;
    for (;;) {
        const bool found = NextChange(j, t, state, Mask);
        if (found && state == wanted)
            return t;
        if (!found || j == Count - 1)
            return Time;
    }
}

int32_t TLADataBuff::MeasureCycleAt(int64_t Time, int64_t Range, int64_t Mask, int64_t &T1,
                                    int64_t &T2, int64_t &T3) const
{
    T1 = T2 = T3 = NoValue;
    if (Count <= 0)
        return 0;
    const int64_t R = saturatingSub(Time, Range);
    int32_t i = IndexOfTime(R);
    if (FTimes[i] < Time && i < Count - 1)
        ++i;
    int64_t state = 0;
    do {
        SeekRunStart(i, T1, state, true, Mask);
    } while (T1 > R && i > 0);
    if (i == Count - 1)
        return 0;
    const int32_t i1 = i;
    if (SkipRun(i, T2, Mask) && T2 == T1)
        return 0;
    if (T2 == T1)
        return 0;
    if (i1 == 0)
        return 2;
    FindNextChangeIndex(i, T3, Mask);
    return T3 == T2 ? 2 : 3;
}

bool TLADataBuff::MeasureRangeIndexes(int64_t Mask, int64_t From, int64_t To, int32_t &StartIndex,
                                      int32_t &EndIndex) const
{
    StartIndex = EndIndex = 0;
    if (Count <= 0)
        return true;
    EndIndex = NextRunStartIndex(To, Mask);
    if (FTimes[EndIndex] != To)
        EndIndex = RunStartIndex(To, Mask);
    StartIndex = RunStartIndex(From, Mask);
    if (FTimes[StartIndex] < From)
        StartIndex = NextRunStartIndex(FTimes[StartIndex], Mask);
    const int64_t start = FTimes[StartIndex];
    const int64_t next = FTimes[NextRunStartIndex(start, Mask)];
    const bool usable = FTimes[EndIndex] >= start && start >= From && next != From && next <= To;
    return !usable;
}

} // namespace kel
