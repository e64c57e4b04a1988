#include "core/LAData.h"
#include "core/LAData_scan.h"

#include <algorithm>

namespace kel {

bool TLADataBuff::FindMaskedValue(uint8_t Direction, int64_t Mask, int64_t Value, int64_t From,
                                  int64_t *Time, int64_t *Duration, int32_t *Index) const
{
    if (Count < 2)
        return false;
    const int64_t value = Value & Mask;
    const int32_t start = IndexOfTime(From);
    int32_t i = -1;
    // The run the search starts in is passed over, so repeated searches step run by run.
    if (Direction == 1) {
        i = scan::forwardDiffer(FStates, start, Count, Mask, value);
        i = scan::forwardEqual(FStates, i, Count, Mask, value);
    } else if (Direction == 0) {
        i = scan::backwardDiffer(FStates, start > 0 ? start - 1 : start, Mask, value);
        if (i >= 0)
            i = scan::backwardEqual(FStates, i, Mask, value);
        if (i > 0)
            i = scan::backwardDiffer(FStates, i - 1, Mask, value) + 1;
    }
    if (i < 0 || i >= Count)
        return false;
    if (Index)
        *Index = i;
    if (Time) {
        *Time = FTimes[i];
        if (Duration) {
            int32_t j = i;
            int64_t end = 0, state = 0;
            StepNextChange(j, end, state, Mask);
            *Duration = end - FTimes[i];
        }
    }
    return true;
}

void TLADataBuff::FillDisplayPoints(int32_t Shift, int32_t NumPoints,
                                    std::vector<TTimeStatePair> &Points, int64_t Mask,
                                    int64_t Center, int64_t Step) const
{
    using Wide = __int128;
    if (NumPoints <= 0)
        return;
    if (Points.size() < size_t(NumPoints))
        Points.resize(size_t(NumPoints));
    if (Count <= 0) {
        std::fill_n(Points.begin(), NumPoints, TTimeStatePair{NoValue, 0});
        return;
    }
    const int64_t first = FTimes[0];
    const int64_t last = FTimes[Count - 1];
    Center = std::clamp(Center, first, last);
    if ((Shift > 0 && Center == last) || (Shift < 0 && Center == first))
        Shift = 0;
    const int32_t middle = (NumPoints + 1) / 2 - 1;

    if (Step > 0) {
        const int64_t base =
            int64_t(std::clamp<Wide>(Wide(Center) + Wide(Shift) * Step, first, last));
        bool after = false;
        for (int32_t k = 0; k < NumPoints; ++k) {
            const Wide t = Wide(base) + Wide(k - middle) * Step;
            after = after || t > last;
            if (after)
                Points[k] = {TimeAfterData, 0};
            else if (t < first)
                Points[k] = {NoValue, 0};
            else
                Points[k] = {int64_t(t), FStates[IndexOfTime(int64_t(t))]};
        }
        return;
    }

    // Edges: the middle point, run starts before it, changes after it.
    int32_t j = IndexOfTime(Center);
    int64_t t = Center;
    int64_t state = FStates[j] & Mask;
    for (int32_t n = Shift; n < 0; ++n)
        if (StepPrevChange(j, t, state, Mask))
            break;
    for (int32_t n = 0; n < Shift; ++n)
        if (StepNextChange(j, t, state, Mask))
            break;
    Points[middle] = {t, state};

    int32_t back = j;
    int64_t backTime = t, backState = 0;
    for (int32_t k = middle - 1; k >= 0; --k) {
        if (back == 0) {
            Points[k] = {NoValue, 0};
            continue;
        }
        SeekRunStart(back, backTime, backState, false, Mask);
        Points[k] = {backTime, backState};
    }
    int32_t ahead = j;
    int64_t aheadTime = 0, aheadState = 0;
    for (int32_t k = middle + 1; k < NumPoints; ++k) {
        if (ahead == Count - 1) {
            Points[k] = {TimeAfterData, 0};
            continue;
        }
        StepNextChange(ahead, aheadTime, aheadState, Mask);
        Points[k] = {aheadTime, aheadState};
    }
}

} // namespace kel
