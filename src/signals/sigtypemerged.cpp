#include "signals/sigtypemerged.h"

#include "core/LAData.h"
#include "core/utils_bits.h"
#include "signals/exportrows.h"
#include "signals/signallist.h"

namespace kel {

namespace {

// One column per row of the owner list, in the row's display radix.
class TMergedColumns : public TExportColumns
{
public:
    TMergedColumns(const TSignals &List, int32_t HexWidth) : HexWidth(HexWidth)
    {
        for (int32_t r = 0; r < List.Count(); ++r) {
            TSignal *s = List.GetSignal(r);
            Columns.push_back({s, List.GetRowRadix(r), s ? CountBits(s->BitMask) : 0});
        }
    }

    void AppendNames(TExportText &Row, char Separator, bool Lead) override
    {
        for (const TColumn &c : Columns) {
            if (Lead)
                Row.Append(Separator);
            Lead = true;
            if (c.Signal)
                Row.AppendText(c.Signal->Name);
        }
    }

    size_t ValueBytes() const override
    {
        size_t n = 0;
        for (const TColumn &c : Columns)
            n += 1 + RadixValueBytes(HexWidth, c.Digits);
        return n;
    }

    char *PutValues(char *Out, int64_t State, char Separator, bool Lead) override
    {
        for (const TColumn &c : Columns) {
            if (Lead)
                *Out++ = Separator;
            Lead = true;
            const int64_t value = c.Signal ? c.Signal->SampleToValue(State) : 0;
            Out = PutRadixValue(Out, value, c.Radix, HexWidth, c.Digits);
        }
        return Out;
    }

private:
    struct TColumn
    {
        TSignal *Signal;
        uint8_t Radix;
        int32_t Digits;
    };
    const int32_t HexWidth;
    std::vector<TColumn> Columns;
};

} // namespace

TMergedSig::TMergedSig() : TSignal(QStringLiteral("Merged Signals"), false) {}

void TMergedSig::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix, int64_t ChannelMask)
{
    TSignal::LoadFromCfg(Cfg, Prefix, ChannelMask);
    UpdateMask();
}

bool TMergedSig::PatternMasks(int64_t &Care, int64_t &Value) const
{
    Care = 0;
    Value = 0;
    if (!CapturePresent() || !OwnerList)
        return false;
    for (int32_t r = 0; r < OwnerList->Count(); ++r)
        if (const TSignal *s = OwnerList->GetSignal(r)) {
            Care |= s->PatternCare;
            Value |= s->PatternValue;
        }
    return true;
}

void TMergedSig::DrawWave(const QRect &, QPainter &, const TWaveDrawParams &) {}

bool TMergedSig::GetValuesAround(int32_t Shift, int32_t Count, std::vector<int64_t> &Values,
                                 std::vector<int64_t> &Times, int64_t Centre, int64_t Step)
{
    if (Count <= 0 || Ignored || !CapturePresent() || !OwnerList)
        return false;
    std::vector<TTimeStatePair> points;
    Buffer()->FillDisplayPoints(Shift, Count, points, BitMask, Centre, Step);
    const size_t rows = size_t(OwnerList->Count());
    Times.resize(size_t(Count));
    Values.resize(size_t(Count) * rows);
    for (size_t i = 0; i < size_t(Count); ++i) {
        Times[i] = points[i].Time;
        for (size_t j = 0; j < rows; ++j) {
            const TSignal *s = OwnerList->GetSignal(int32_t(j));
            Values[i * rows + j] = s ? s->SampleToValue(points[i].State) : 0;
        }
    }
    return true;
}

void TMergedSig::ExportData(int32_t Zoom, bool Exporting, int64_t From, int64_t Stop, int64_t Limit,
                            bool &Abort)
{
    if (!OwnerList || OwnerList->Count() == 0) {
        WriteExportMessage(*this, QStringLiteral(" No Signals To Export"), Abort);
        return;
    }
    if (!CapturePresent()) {
        WriteExportMessage(*this, SignalStatusText(SIGSTAT_NOCAPTURE), Abort);
        return;
    }
    TExportLayout layout;
    layout.LineNumbers = LineNumbers;
    layout.TimeStamp = TimeColumn;
    layout.DeltaTime = DeltaTime;
    layout.StepMode = OneRowPerStep;
    layout.Separator = ExportSeparatorChar(SeparatorKind);
    TMergedColumns columns(*OwnerList, HexWidth);
    WriteExportRows(*this, BitMask, layout, columns, Zoom, Exporting, From, Stop, Limit, Abort);
}

void TMergedSig::ShowExportDialog(QString &, const QString &) {}

void TMergedSig::ExportExample(bool &Abort, int32_t Zoom, int64_t LineCount, int64_t To,
                               int64_t From)
{
    RunExportExample(*this, BitMask, OneRowPerStep, Abort, Zoom, LineCount, To, From);
}

int32_t TMergedSig::GetMinBits()
{
    return 0;
}

uint8_t TMergedSig::GetSigType()
{
    return 10;
}

int32_t TMergedSig::Reserved75()
{
    return 0;
}

void TMergedSig::SetOwnerList(TSignals *List)
{
    OwnerList = List;
}

void TMergedSig::UpdateMask()
{
    SetBitMask(0);
    if (!OwnerList)
        return;
    for (int32_t r = 0; r < OwnerList->Count(); ++r) {
        TSignal *s = OwnerList->GetSignal(r);
        if (!s)
            continue;
        if (s->GetBitCount() <= 1)
            OwnerList->SetRowRadix(r, 2);
        SetBitMask(BitMask | s->BitMask);
        OwnerList->UpdateRowDigits(r);
    }
}

} // namespace kel
