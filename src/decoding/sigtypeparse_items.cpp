#include "decoding/sigtypeparse.h"

#include "core/LAData.h"

#include <algorithm>

namespace kel {

// Walks over fields and frames: skipping for previews and the field match of the protocol
// search.

void TParsedSignal::SkipEdges(int32_t Kind, int32_t Count, int64_t &EndTime, int64_t &Time)
{
    if (const TLADataBuff *buffer = Buffer())
        Time = std::max(Time, buffer->FirstTime);
    EndTime = Time;
    if (!HasRecords())
        return;
    int32_t i = GetIndexAtTime(1, true, Time);
    StepForward(i, 0, 1);
    if (i < 0 || i >= Store.RecordCount)
        return;
    const int64_t given = Time;
    Time = EndTime = Store.Record(i).time;
    int32_t steps = 0;
    if (Kind != 0) {
        if (Time < given) {
            if (++i >= Store.RecordCount)
                return;
            Time = EndTime = Store.Record(i).time;
        }
        while (steps < Count) {
            StepForward(i, 1, 1);
            if (i >= Store.RecordCount)
                return;
            const int64_t t = Store.Record(i).time;
            if (t > EndTime) {
                EndTime = t;
                ++steps;
            }
        }
        return;
    }
    int32_t f = GetIndexAtTime(0, true, Time);
    if (f < 0)
        return;
    int32_t first = 0, last = 0;
    GetFrameRecords(f, first, false, last);
    if (Store.Record(first).time < given || first == last)
        ++f;
    if (f >= Store.FrameCount)
        return;
    Time = EndTime = GetIndexTime(f, 0, false);
    for (; steps < Count && f < Store.FrameCount; ++f, ++steps) {
        GetFrameRecords(f, first, true, last);
        EndTime = std::max(EndTime, Store.Record(last).time);
    }
}

void TParsedSignal::GetLookupTableItems(int32_t Table, QStringList &List) const
{
    if (Table < 0 || Table >= int32_t(LookupTables.size()))
        return;
    List.append(QStringLiteral("Any"));
    List.append(LookupTables[size_t(Table)]);
}

bool TParsedSignal::GetFieldNumericValue(const TParsedRecord &Record, int64_t &Value) const
{
    Value = 0;
    if (!IsDataRecord(Record) || Record.Code() >= SliceFormats.size())
        return false;
    bool any = false;
    for (const TSliceFormat &s : SliceFormats[Record.Code()])
        if (s.width > 0 && s.lookupTable < 0) {
            Value += int64_t((Record.Value() & uint64_t(s.mask)) >> s.shift);
            any = true;
        }
    return any;
}

namespace {

// One slice condition of the protocol search.
bool SliceMatches(const TSliceFormat &Slice, uint64_t RecordValue, int32_t Op, int64_t Value)
{
    if (Op == 0)
        return true;
    const int64_t v =
        Slice.width > 0 ? int64_t((RecordValue & uint64_t(Slice.mask)) >> Slice.shift) : 0;
    if (Op >= 1000)
        return Slice.lookupTable == Op - 1000 && (Value == 0 || v == Value - 1);
    if (Slice.lookupTable >= 0)
        return false;
    switch (Op) {
    case 1:
        return v > Value;
    case 2:
        return v < Value;
    case 3:
        return v >= Value;
    case 4:
        return v <= Value;
    case 5:
        return v == Value;
    case 6:
        return v != Value;
    default:
        return true;
    }
}

} // namespace

bool TParsedSignal::FindFieldMatch(int32_t &Record, int32_t Last, std::span<const int32_t> Values,
                                   int32_t High, std::span<const int32_t> Ops, int32_t Format)
{
    const std::vector<int64_t> wide(Values.begin(), Values.end());
    return FindFieldMatch(Record, Last, std::span<const int64_t>(wide), High, Ops, Format);
}

bool TParsedSignal::FindFieldMatch(int32_t &Record, int32_t Last, std::span<const int64_t> Values,
                                   int32_t High, std::span<const int32_t> Ops, int32_t Format)
{
    Record = std::max(Record, 0);
    StepForward(Record, 0, 1);
    const int32_t end = std::min(Last, Store.RecordCount - 1);
    const size_t conditions = size_t(std::max(0, High + 1));
    while (Record <= end) {
        const TParsedRecord &r = Store.Record(Record);
        const uint8_t code = r.Code();
        if ((Format < 0 || code == Format) && code < SliceFormats.size()) {
            const TSliceFormats &slices = SliceFormats[code];
            bool all = true;
            for (size_t i = 0; i < conditions && all; ++i) {
                const int32_t op = i < Ops.size() ? Ops[i] : 0;
                const int64_t value = i < Values.size() ? Values[i] : 0;
                all = i < slices.size() ? SliceMatches(slices[i], r.Value(), op, value) : op == 0;
            }
            if (all)
                return true;
        }
        StepForward(Record, 1, 1);
    }
    return false;
}

} // namespace kel
