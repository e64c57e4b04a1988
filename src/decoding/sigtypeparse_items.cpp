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

// Whether record R holds the slice conditions of FindFieldMatch.
bool FieldMatches(const std::vector<TSliceFormats> &Formats, const TParsedRecord &R,
                  std::span<const int64_t> Values, int32_t High, std::span<const int32_t> Ops,
                  int32_t Format)
{
    const uint8_t code = R.Code();
    if ((Format >= 0 && code != Format) || code >= Formats.size())
        return false;
    const TSliceFormats &slices = Formats[code];
    const size_t conditions = size_t(std::max(0, High + 1));
    for (size_t i = 0; i < conditions; ++i) {
        const int32_t op = i < Ops.size() ? Ops[i] : 0;
        const int64_t value = i < Values.size() ? Values[i] : 0;
        if (!(i < slices.size() ? SliceMatches(slices[i], R.Value(), op, value) : op == 0))
            return false;
    }
    return true;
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
    while (Record <= end) {
        if (FieldMatches(SliceFormats, Store.Record(Record), Values, High, Ops, Format))
            return true;
        StepForward(Record, 1, 1);
    }
    return false;
}

bool TParsedSignal::FindFieldMatchBack(int32_t &Record, int32_t First,
                                       std::span<const int64_t> Values, int32_t High,
                                       std::span<const int32_t> Ops, int32_t Format)
{
    const int32_t first = std::max(First, 0);
    for (Record = std::min(Record, Store.RecordCount - 1); Record >= first; --Record) {
        const TParsedRecord &r = Store.Record(Record);
        if (IsDataRecord(r) && FieldMatches(SliceFormats, r, Values, High, Ops, Format))
            return true;
    }
    return false;
}

} // namespace kel
