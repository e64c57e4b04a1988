#include "decoding/sigtypeparse.h"

#include "core/LAData.h"
#include "core/shellglobals.h"
#include "platform/keyboard.h"
#include "signals/sigfactory.h"

#include <limits>

namespace kel {

namespace {
constexpr int64_t kMinTime = std::numeric_limits<int64_t>::min();
constexpr int64_t kMaxTime = std::numeric_limits<int64_t>::max();

// Leading zeros are dropped; one digit always stays.
QString DigitsOf(uint64_t V, int Base)
{
    return QString::number(V, Base).toUpper();
}
} // namespace

uint8_t TParsedSignal::GetSearchKind()
{
    return SRCHKIND_PARSEDSEQ;
}

void TParsedSignal::GetSearchKindName(QString &Text)
{
    GetSigTypeName(Text);
}

void TParsedSignal::GetTypeChar(QChar &Ch)
{
    Ch = QLatin1Char('|');
}

int32_t TParsedSignal::GetRadixCount()
{
    return 5;
}

bool TParsedSignal::HasRecords() const
{
    return Enabled && Store.RecordCount > 0;
}

void TParsedSignal::GetFrameRecords(int32_t Frame, int32_t &First, bool IncludeEnd,
                                    int32_t &Last) const
{
    if (Frame < 0 || Frame >= Store.FrameCount) {
        First = Last = -1;
        return;
    }
    First = Store.FrameRecord(Frame);
    Last = Frame + 1 < Store.FrameCount ? Store.FrameRecord(Frame + 1) - 1 : Store.RecordCount - 1;
    if (IncludeEnd && Decoder && !Decoder->HasFrameIdles() && Last + 1 < Store.RecordCount)
        ++Last;
}

int64_t TParsedSignal::GetIndexTime(int32_t Index, int32_t Level, bool Clamp)
{
    const TLADataBuff *buffer = Buffer();
    const int32_t count = Level ? Store.RecordCount : Store.FrameCount;
    if (Index < 0)
        return Clamp && buffer ? buffer->FirstTime : kMinTime;
    if (Index >= count)
        return Clamp && buffer ? buffer->LastTime : kMaxTime;
    return Store.Record(Level ? Index : Store.FrameRecord(Index)).time;
}

int32_t TParsedSignal::GetIndexAtTime(int32_t Level, bool Clamp, int64_t Time)
{
    if (!HasRecords() || (!Level && Store.FrameCount == 0))
        return -1;
    const int32_t count = Level ? Store.RecordCount : Store.FrameCount;
    const auto timeOf = [&](int32_t i) {
        return Store.Record(Level ? i : Store.FrameRecord(i)).time;
    };
    if (Time < timeOf(0))
        return Clamp ? 0 : -1;
    if (Time > timeOf(count - 1))
        return Clamp ? count - 1 : count;
    int32_t r = 0;
    for (int32_t s = Level ? Store.RecordStep : Store.FrameStep; s > 0; s >>= 1) {
        const int32_t k = r | s;
        if (k < count && timeOf(k) <= Time)
            r = k;
    }
    return r;
}

int32_t TParsedSignal::GetIndexCount(int32_t Level)
{
    return Level ? std::max(0, Store.RecordCount - 1) : Store.FrameCount;
}

void TParsedSignal::StepBack(int32_t &Index, int32_t Count, int32_t Level)
{
    if (!Level) {
        Index = std::min(Index, Store.FrameCount - 1);
        Index = std::max(-1, Index - std::max(0, Count));
        return;
    }
    Index = std::min(Index, Store.RecordCount - 1);
    int32_t left = std::max(0, Count);
    for (; Index >= 0; --Index)
        if (IsDataRecord(Store.Record(Index)) && left-- == 0)
            return;
    Index = -1;
}

void TParsedSignal::StepForward(int32_t &Index, int32_t Count, int32_t Level)
{
    if (Index < 0)
        return;
    if (!Level) {
        Index = std::min(Store.FrameCount, Index + std::max(0, Count));
        return;
    }
    int32_t left = std::max(0, Count);
    for (; Index < Store.RecordCount; ++Index)
        if (IsDataRecord(Store.Record(Index)) && left-- == 0)
            return;
    Index = Store.RecordCount;
}

int64_t TParsedSignal::GetFirstEdgeTime()
{
    const TLADataBuff *buffer = Buffer();
    if (!buffer || !buffer->Valid || Store.RecordCount == 0)
        return buffer ? buffer->FirstTime : 0;
    int32_t i = 0;
    StepForward(i, 0, 1);
    return i < Store.RecordCount ? Store.Record(i).time : buffer->FirstTime;
}

int32_t TParsedSignal::EdgeLevel() const
{
    if (Store.FrameCount == 0)
        return 1;
    bool frames = SnapToFrames;
    if (KeyboardModifiers() & Qt::ShiftModifier)
        frames = !frames;
    return frames ? 0 : 1;
}

int64_t TParsedSignal::FindEdge(int32_t Direction, int64_t Time)
{
    const int32_t level = EdgeLevel();
    int32_t e = GetIndexAtTime(level, false, Time);
    if (Direction == 0) {
        if (GetIndexTime(e, level, true) >= Time)
            --e;
        return GetIndexTime(e, level, true);
    }
    if (Direction == 1)
        return GetIndexTime(e + 1, level, true);
    const int64_t a = GetIndexTime(e, level, true);
    const int64_t b = GetIndexTime(e + 1, level, true);
    return (b - Time < Time - a) ? b : a;
}

int64_t TParsedSignal::JumpEdge(int32_t Direction, int64_t Time)
{
    const int32_t level = EdgeLevel();
    int32_t e = GetIndexAtTime(level, false, Time);
    if (Direction == 0) {
        int32_t p = e - 1 >= 0 ? e - 1 : -1;
        if (p >= 0)
            StepBack(p, 0, level);
        if (p >= 0 && GetIndexTime(p, level, true) >= Time) {
            --p;
            if (p >= 0)
                StepBack(p, 0, level);
        }
        return GetIndexTime(p, level, true);
    }
    if (Direction == 1) {
        int32_t n = std::max(0, e + 1);
        StepForward(n, 0, level);
        return GetIndexTime(n, level, true);
    }
    const int64_t a = GetIndexTime(e, level, true);
    const int64_t b = GetIndexTime(e + 1, level, true);
    return (b - Time < Time - a) ? b : a;
}

void TParsedSignal::FormatFieldValue(const TParsedRecord &Record, int32_t Format, QString &Text,
                                     bool Prefixed) const
{
    Text.clear();
    if (Format < 0 || Format >= int32_t(SliceFormats.size()))
        return;
    const TFieldInfoRecord &info = FieldFormats[size_t(Format)];
    for (const TSliceFormat &s : SliceFormats[size_t(Format)]) {
        Text += s.prefix;
        if (s.width <= 0)
            continue;
        const int32_t width = std::min(s.width, 48);
        const uint64_t v = (Record.Value() & uint64_t(s.mask)) >> s.shift;
        if (s.lookupTable >= 0) {
            if (s.lookupTable < int32_t(LookupTables.size()) &&
                v < uint64_t(LookupTables[size_t(s.lookupTable)].size()))
                Text += LookupTables[size_t(s.lookupTable)][int(v)];
            continue;
        }
        int32_t radix = width == 1 ? 2 : info.radix;
        if (radix == FIELDRADIX_SIGNAL)
            radix = CurrentRadix;
        switch (radix) {
        case 0:
            Text += (Prefixed ? QStringLiteral("0x") : QString()) + DigitsOf(v, 16);
            break;
        case 2:
            Text += (Prefixed ? QStringLiteral("b") : QString()) + DigitsOf(v, 2);
            break;
        case 3:
            Text += (Prefixed ? QStringLiteral("@") : QString()) + DigitsOf(v, 8);
            break;
        case 4:
            Text += v >= 32 && v <= 126 ? QString(QChar(char16_t(v)))
                                        : QStringLiteral("#") + QString::number(v);
            break;
        default:
            Text += QString::number(v);
        }
    }
}

void TParsedSignal::GetFieldInfo(const TParsedRecord &Record, bool Prefixed,
                                 TFieldInfoRecord &Info) const
{
    Info = TFieldInfoRecord();
    if (!IsDataRecord(Record) || Record.Code() == PREC_NOFORMAT ||
        Record.Code() >= FieldFormats.size())
        return;
    Info = FieldFormats[Record.Code()];
    FormatFieldValue(Record, Record.Code(), Info.text, Prefixed);
}

void TParsedSignal::GetDecodedTextAt(int32_t Radix, int32_t Column, QString &Text, int64_t Time)
{
    Text.clear();
    if (!HasRecords())
        return;
    CurrentRadix = uint8_t(Radix);
    const int32_t i = GetIndexAtTime(1, false, Time);
    if (i < 0 || i >= Store.RecordCount)
        return;
    TFieldInfoRecord info;
    GetFieldInfo(Store.Record(i), Column != 0, info);
    Text = info.text;
}

} // namespace kel
