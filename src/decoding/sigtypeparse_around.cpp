// The decoded signal's rows around a time, as the decoded-list window asks for them.
#include "decoding/sigtypeparse.h"

#include <algorithm>
#include <limits>

namespace kel {

// Fills one entry per row, with index -1 and the lowest time as the blank value, so an early
// return leaves blank rows. The centre row takes the item found for Centre, moved by Shift items
// and clamped to the existing ones; the other rows walk outwards from it.
void TParsedSignal::GetIndexesAround(int32_t Shift, int32_t CentreRow,
                                     std::vector<int32_t> &Indexes, std::vector<int64_t> &Times,
                                     int32_t Count, int32_t Level, int64_t Centre)
{
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const size_t rows = size_t(std::max(0, Count));
    Indexes.assign(rows, -1);
    Times.assign(rows, kMin);
    if (!HasRecords() || CentreRow < 0 || CentreRow >= Count)
        return;
    const int32_t last = Level ? Store.RecordCount - 1 : Store.FrameCount - 1;
    if (last < 0)
        return;
    int32_t v = GetIndexAtTime(Level, false, Centre);
    StepForward(v, 0, Level);
    if (Shift > 0)
        StepForward(v, Shift, Level);
    else if (Shift < 0)
        StepBack(v, -Shift, Level);
    v = std::clamp(v, 0, last);

    // Times outside the items are the sentinels of GetIndexTime without clamping.
    int32_t i = v;
    for (int32_t row = CentreRow; row >= 0; --row) {
        Indexes[size_t(row)] = i;
        Times[size_t(row)] = GetIndexTime(i, Level, false);
        // A negative index is not stepped back again, so the rows further up repeat it.
        if (i >= 0)
            StepBack(i, 1, Level);
    }
    i = v;
    for (int32_t row = CentreRow; row < Count; ++row) {
        Indexes[size_t(row)] = i;
        Times[size_t(row)] = GetIndexTime(i, Level, false);
        StepForward(i, 1, Level);
    }
}

// First is also a result: it moves to the first data record found and stays unchanged when there
// is none or the range is invalid. With data records 4 and 6 in the range 3 to 7, the count is 2
// and First becomes 4.
int32_t TParsedSignal::CountFieldsInRange(int32_t &First, int32_t Last) const
{
    if (First < 0 || First >= Store.RecordCount || Last >= Store.RecordCount || Last < First)
        return 0;
    int32_t n = 0;
    int32_t first = -1;
    for (int32_t i = First; i <= Last; ++i)
        if (IsDataRecord(Store.Record(i))) {
            if (first < 0)
                first = i;
            ++n;
        }
    if (first >= 0)
        First = first;
    return n;
}

} // namespace kel
