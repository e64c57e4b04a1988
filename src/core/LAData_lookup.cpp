#include "core/LAData.h"
#include "core/LAData_scan.h"

#include <algorithm>

namespace kel {

int32_t TLADataBuff::IndexOfTime(int64_t Time) const
{
    if (Count <= 0 || Time <= FTimes[0])
        return 0;
    if (Time >= FTimes[Count - 1])
        return Count - 1;
    // Halving search over the bits of the result; the search step covers every index below
    // the capacity, so at most 31 steps.
    int32_t result = 0;
    for (int32_t step = FSearchStep; step > 0; step >>= 1) {
        const int32_t candidate = result | step;
        if (candidate < Count && FTimes[candidate] <= Time)
            result = candidate;
    }
    return result;
}

int64_t TLADataBuff::StateAt(int64_t Time) const
{
    return Valid && Count > 0 ? FStates[IndexOfTime(Time)] : 0;
}

int32_t TLADataBuff::clampIndex(int64_t Index) const
{
    return int32_t(std::clamp<int64_t>(Index, 0, std::max(Count - 1, 0)));
}

int32_t TLADataBuff::nextChangeAfter(int32_t Index, int64_t Mask) const
{
    const int32_t j = scan::forwardDiffer(FStates, Index + 1, Count, Mask, FStates[Index]);
    return j < Count ? j : -1;
}

int32_t TLADataBuff::runStartOf(int32_t Index, int64_t Mask) const
{
    return Index <= 0 ? 0 : scan::backwardDiffer(FStates, Index - 1, Mask, FStates[Index]) + 1;
}

bool TLADataBuff::noEntries(int32_t &Index, int64_t &Time, int64_t &State) const
{
    if (Count > 0)
        return false;
    Index = 0;
    Time = NoValue;
    State = 0;
    return true;
}

void TLADataBuff::entryAt(int32_t Index, int64_t Mask, int64_t &Time, int64_t &State) const
{
    Time = FTimes[Index];
    State = FStates[Index] & Mask;
}

bool TLADataBuff::NextChange(int32_t &Index, int64_t &Time, int64_t &State, int64_t Mask) const
{
    if (noEntries(Index, Time, State))
        return false;
    const int32_t j = nextChangeAfter(clampIndex(Index), Mask);
    Index = j >= 0 ? j : Count - 1;
    entryAt(Index, Mask, Time, State);
    return j >= 0;
}

bool TLADataBuff::StepNextChange(int32_t &Index, int64_t &Time, int64_t &State, int64_t Mask) const
{
    return !NextChange(Index, Time, State, Mask);
}

bool TLADataBuff::StepPrevChange(int32_t &Index, int64_t &Time, int64_t &State, int64_t Mask) const
{
    if (noEntries(Index, Time, State))
        return true;
    const int32_t i = clampIndex(Index);
    const int32_t j = i > 0 ? scan::backwardDiffer(FStates, i - 1, Mask, FStates[i]) : -1;
    Index = std::max(j, 0);
    entryAt(Index, Mask, Time, State);
    return j < 0;
}

bool TLADataBuff::ScanNextChange(int32_t &Index, int64_t &State, int64_t &Time, int64_t Mask) const
{
    if (noEntries(Index, Time, State))
        return true;
    const int32_t i = std::max(Index, 0);
    if (i >= Count - 1 && i > 0) {
        Index = Count - 1;
        entryAt(Index, Mask, Time, State);
        return true;
    }
    const int32_t j = nextChangeAfter(i, Mask);
    Index = j >= 0 ? j : i;
    entryAt(Index, Mask, Time, State);
    return j < 0;
}

bool TLADataBuff::FindNextChangeIndex(int32_t &Index, int64_t &Time, int64_t Mask) const
{
    int64_t none = 0;
    if (noEntries(Index, Time, none))
        return true;
    const int32_t i = clampIndex(Index);
    const int32_t j = nextChangeAfter(i, Mask);
    Index = j >= 0 ? j : i;
    Time = FTimes[Index];
    return j < 0 || j == Count - 1;
}

bool TLADataBuff::SkipRun(int32_t &Index, int64_t &Time, int64_t Mask) const
{
    int64_t none = 0;
    if (noEntries(Index, Time, none))
        return true;
    const int32_t j = nextChangeAfter(clampIndex(Index), Mask);
    Index = j >= 0 ? j : Count - 1;
    Time = FTimes[Index];
    return Index == Count - 1;
}

bool TLADataBuff::IterRuns(int32_t &Pos, int64_t &State, int64_t &Time, int64_t Mask) const
{
    if (noEntries(Pos, Time, State))
        return true;
    if (Pos < 0) {
        Pos = 0;
        State = FStates[0]; // the first run comes with every channel
        Time = FTimes[0];
        return Count == 1;
    }
    const int32_t j = nextChangeAfter(clampIndex(Pos), Mask);
    Pos = j >= 0 ? j : Count - 1;
    entryAt(Pos, Mask, Time, State);
    return Pos == Count - 1;
}

void TLADataBuff::SeekRunStart(int32_t &Index, int64_t &Time, int64_t &State, bool StepBack,
                               int64_t Mask) const
{
    if (noEntries(Index, Time, State))
        return;
    int32_t i = clampIndex(Index);
    // From a run's start this reaches the start of the run before.
    if (i > 0 && (StepBack || Time == FTimes[i]))
        --i;
    Index = runStartOf(i, Mask);
    entryAt(Index, Mask, Time, State);
}

} // namespace kel
