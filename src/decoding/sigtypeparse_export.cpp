/*
 * Reads plot values and export rows out of the stored records. For plots, GetPlotValue cuts one
 * slice out of a record's value, and BuildPlotMap compiles the series and replays the records
 * through the plot map when it is marked as outdated. For export, ExportData turns a time range
 * into items, which are frames or single records, and has ExportItemRow write each as text. The
 * same loop serves the example, the real export and the size estimate, chosen by ExampleMode and
 * Exporting.
 */
#include "decoding/sigtypeparse.h"

#include "core/LAData.h"
#include "signals/exportrows.h"

#include <algorithm>

namespace kel {

// Plot values and export rows of a decoded signal, both read from its stored records.

void TParsedSignal::GetPlotValue(int32_t Index, int32_t Slice, bool Raw, int64_t &Value,
                                 int64_t &Time, int32_t Series)
{
    Value = 0;
    Time = 0;
    if (Store.RecordCount <= 0)
        return;
    // Index is clamped to the existing records. An unknown field code or slice still returns the
    // record's time, with a value of 0.
    const TParsedRecord &r = Store.Record(std::clamp(Index, 0, Store.RecordCount - 1));
    Time = r.time;
    if (r.Code() >= SliceFormats.size())
        return;
    const TSliceFormats &slices = SliceFormats[r.Code()];
    if (Slice < 0 || Slice >= int32_t(slices.size()))
        return;
    const TSliceFormat &s = slices[size_t(Slice)];
    // With mask 0xF0 and shift 4, a record value of 0xA5 gives 0xA.
    Value = int64_t((r.Value() & uint64_t(s.mask)) >> s.shift);
    if (!Raw && Series >= 0 && Series <= 3 && PlotSeries[size_t(Series)].signFormat != 0)
        ApplyPlotSignFormat(Value, s.width, Series);
}

void TParsedSignal::GetPlotFields(QStringList &Names, std::vector<std::vector<int32_t>> &Slices)
{
    Names.clear();
    Slices.clear();
    for (size_t f = 0; f < SliceFormats.size(); ++f) {
        // Builds a label such as "Name    (A%1B)" from a slice with prefix A and a width, followed
        // by one with prefix B and width 0.
        QString name =
            (f < FieldFormats.size() ? FieldFormats[f].name : QString()) + QStringLiteral("    (");
        std::vector<int32_t> tables;
        const TSliceFormats &slices = SliceFormats[f];
        for (size_t k = 0; k < slices.size(); ++k) {
            name += slices[k].prefix;
            if (slices[k].width > 0)
                name += QLatin1Char('%') + QString::number(k + 1);
            // A slice without width gets an entry unless it is the last, so the positions in the
            // list match the slice numbers.
            if (slices[k].width > 0 || k + 1 < slices.size())
                tables.push_back(slices[k].lookupTable < 0 ? -1 : slices[k].lookupTable);
        }
        Names.append(name + QLatin1Char(')'));
        Slices.push_back(std::move(tables));
    }
}

void TParsedSignal::BuildPlotMap()
{
    TplotMap *map = PlotMap();
    if (!map || !map->NeedsRebuild())
        return;
    if (map->SequenceCount() < 4)
        map->SetSequenceCount(4);
    for (int32_t n = 0; n < 4; ++n) {
        TPlotSeriesRec &p = PlotSeries[size_t(n)];
        // State 0 means not compiled yet, 1 compiled and 2 failed. A failed sequence is therefore
        // not tried again until its state is set back to 0.
        if (p.compileState != 0)
            continue;
        // A disabled series is compiled as an empty sequence, which replaces what the map held for
        // it.
        const bool ok = map->Compile(n, p.enabled ? p.sequence : QString(), p.sync,
                                     uint8_t(p.fieldSelection), uint8_t(p.sliceSelection));
        p.compileState = ok ? 1 : 2;
        p.compileError = ok ? QString() : map->ErrorText();
        p.expectedTokens = map->GetExpectedTokens();
    }
    map->ResetPoints(Store.RecordCount);
    // The last record is left out; after a completed run it is the PREC_END mark and not data.
    for (int32_t r = 0; r + 1 < Store.RecordCount; ++r) {
        const TParsedRecord &rec = Store.Record(r);
        map->Step(rec.Code(), (rec.Type() & PRF_FRAMESTART) != 0, (rec.Type() & PRF_FIELD) != 0);
    }
    map->SetNeedsRebuild(false);
}

// Appends one export row of an item to Row.
void TParsedSignal::ExportItemRow(TExportText &Row, const TExportTimeFormat &Times, int32_t Item,
                                  int32_t Level, int64_t LineNo, char Separator)
{
    // Room for the line number, the time and their two separators. The writes below go straight to
    // the pointer, so another column needs a larger sum.
    const size_t numbers = DecimalBytes + TExportTimeFormat::MaxBytes + 2;
    char *p = Row.Room(numbers);
    if (ExLineNumbers) {
        p = PutDecimal(p, LineNo);
        *p++ = Separator;
    }
    if (ExTimeStamp) {
        p = Times.Put(p, GetIndexTime(Item, Level, false));
        *p++ = Separator;
    }
    Row.Commit(p);
    // A record is its own range; a frame is widened to its records. A negative first record ends
    // the loop at once and leaves the row without fields.
    int32_t first = Item, last = Item;
    if (!Level)
        GetFrameRecords(Item, first, false, last);
    bool lead = false;
    TFieldInfoRecord info;
    for (int32_t r = first; r <= last && r >= 0; ++r) {
        GetFieldInfo(Store.Record(r), false, info);
        if (info.name.isEmpty())
            continue;
        // The separator goes before each named field but the first, so skipped fields leave no
        // empty columns.
        if (lead)
            Row.Append(Separator);
        if (ExFieldNames) {
            Row.AppendText(info.name);
            Row.Append(Separator);
        }
        Row.AppendText(info.text);
        lead = true;
    }
}

void TParsedSignal::ExportData(int32_t Zoom, bool Exporting, int64_t From, int64_t Stop,
                               int64_t Limit, bool &Abort)
{
    if (StatusCode() != SIGSTAT_READY) {
        WriteExportMessage(*this, StatusText(), Abort);
        return;
    }
    if (Abort)
        return;
    const char separator = ExportSeparatorChar(ExSeparator);
    const int32_t level = ExFieldMode ? 1 : 0;
    const int32_t count = level ? Store.RecordCount : Store.FrameCount;
    // Finds the first item at or after Bound, so From is included and Stop is not. With items at
    // 10, 20 and 30, the range 15 to 30 exports only the one at 20.
    const auto itemAt = [&](int64_t Bound) {
        int32_t i = std::max(0, GetIndexAtTime(level, false, Bound));
        if (level)
            StepForward(i, 0, 1);
        if (i < count && GetIndexTime(i, level, false) < Bound) {
            if (level)
                StepForward(i, 1, 1);
            else
                ++i;
        }
        return i;
    };
    int32_t first = itemAt(From);
    int32_t last = itemAt(Stop);
    if (ExampleMode)
        last = std::min(last, first + 20);
    first = std::clamp(first, 0, std::max(0, count));
    last = std::clamp(last, 0, std::max(0, count));

    // A missing handler aborts the export, as nothing would receive the rows.
    const auto emitRow = [&](int64_t Time) {
        if (ExampleMode) {
            if (OnShowExample)
                OnShowExample(Time, Abort);
            else
                Abort = true;
        } else if (Exporting) {
            if (OnExportRow)
                OnExportRow(Time, Abort);
            else
                Abort = true;
        }
    };
    if (first >= last) {
        ExportRow = QStringLiteral("!- Nothing to Export -!");
        emitRow(0);
        Abort = true;
        return;
    }
    ExportRow.resize(0);
    CurrentRadix = uint8_t(std::clamp(ExParsedRadix, 0, 4));
    int64_t estimate = 0;
    int64_t lineNo = 0;
    TExportRowOutput out(*this, Exporting);
    const TExportTimeFormat times;
    for (int32_t k = first; k < last && !Abort;) {
        ExportItemRow(out.Text(), times, k, level, ++lineNo, separator);
        if (ExampleMode || Exporting) {
            out.EndRow(GetIndexTime(k, level, false), Abort);
        } else {
            // Only measures: each row counts two bytes more than its text, so 30 bytes add 32, and
            // the text is dropped.
            estimate += int64_t(out.RowBytes()) + 2;
            out.DropRow();
        }
        if (level)
            StepForward(k, 1, 1);
        else
            ++k;
    }
    out.Finish(Abort);
    if (!ExampleMode && !Exporting) {
        if (OnExportRow)
            OnExportRow(estimate, Abort);
        else
            Abort = true;
    }
}

void TParsedSignal::ExportExample(bool &Abort, int32_t Zoom, int64_t LineCount, int64_t To,
                                  int64_t From)
{
    // Resets ExampleMode however ExportData is left, since a flag still set would cut the next
    // export to 20 items.
    struct TExampleFlag
    {
        bool &Flag;
        explicit TExampleFlag(bool &F) : Flag(F) { Flag = true; }
        ~TExampleFlag() { Flag = false; }
    } flag(ExampleMode);
    ExportData(Zoom, true, From, To, To, Abort);
}

} // namespace kel
