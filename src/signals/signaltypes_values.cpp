/*
 * Reads a signal's values from the capture buffer, searches its edges and pages through its
 * transitions. Edge searches pass BitMask to the buffer, so changes on other channels do not
 * count, and values go through SampleToValue before they are shown. The index functions work on
 * entry numbers of the capture, whereas FindIndexEntry searches DisplayIndex, a list of such
 * numbers. The preview functions set the processing limits, run ProcessCapture when asked and
 * frame the first few edges. Without a capture the functions fall back to neutral results such as
 * zero, an empty text or the given time.
 */
#include "signals/signaltypes.h"

#include "core/LAData.h"
#include "core/canvas.h"
#include "core/radixformat.h"
#include "core/themes.h"
#include "core/utils_geometry.h"
#include "platform/keyboard.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kel {

// Values, edges and index navigation of the base signal. A signal's items are the capture's
// transitions: entries where the masked channel state changes.

namespace {

int64_t dataStart(const TLADataBuff *Buffer)
{
    // Without a buffer the global capture start stands in, so callers get a time in either case.
    return Buffer ? Buffer->FirstTime : CaptureFirstTime;
}

} // namespace

// Values

void TSignal::SampleToText(int32_t Radix, QString &Text, int64_t Sample)
{
    if (Ignored)
        Text = QStringLiteral("Ignored");
    else
        Int64ToRadixText(Tcformattype(Radix), false, Text, SampleToValue(Sample));
}

int64_t TSignal::GetValueAt(int64_t Time)
{
    // Zero also stands for an ignored signal or a missing capture, so callers that must tell them
    // apart test first, as the text functions do.
    if (Ignored || !CapturePresent())
        return 0;
    return SampleToValue(Buffer()->StateAt(Time));
}

void TSignal::GetValueTextAt(QString &Text, int64_t Time)
{
    if (Ignored)
        Text = QStringLiteral("Ignored");
    else if (!CapturePresent())
        Text.clear();
    else
        SampleToText(cfHex, Text, Buffer()->StateAt(Time));
}

void TSignal::FormatValueAtTime(int32_t Radix, bool Prefixed, QString &Text, int64_t Time)
{
    if (!Enabled || Ignored || !CapturePresent()) {
        Text.clear();
        return;
    }
    Int64ToRadixText(Tcformattype(Radix), Prefixed, Text, GetValueAt(Time));
}

bool TSignal::GetValuesAround(int32_t Shift, int32_t Count, std::vector<int64_t> &Values,
                              std::vector<int64_t> &Times, int64_t Centre, int64_t Step)
{
    if (Count <= 0 || Ignored || !CapturePresent())
        return false;
    std::vector<TTimeStatePair> points;
    // FillDisplayPoints has to deliver Count points, as the loop below reads that many.
    Buffer()->FillDisplayPoints(Shift, Count, points, BitMask, Centre, Step);
    Values.resize(size_t(Count));
    Times.resize(size_t(Count));
    for (size_t i = 0; i < size_t(Count); ++i) {
        Times[i] = points[i].Time;
        Values[i] = SampleToValue(points[i].State);
    }
    return true;
}

bool TSignal::GetValueTextsAround(int32_t Shift, int32_t Count, QStringList &Lines,
                                  std::vector<int64_t> &Times, int64_t Centre)
{
    std::vector<int64_t> values;
    if (!GetValuesAround(Shift, Count, values, Times, Centre, 0))
        return false;
    // Adds to Lines without clearing it. The unsigned cast shows negative values as their 64-bit
    // pattern; 0x1F with a HexWidth of 4 becomes 001F.
    for (const int64_t v : values)
        Lines.append(
            QString::number(quint64(v), 16).toUpper().rightJustified(HexWidth, QLatin1Char('0')));
    return true;
}

void TSignal::GetDecodedTextAt(int32_t Radix, int32_t Column, QString &Text, int64_t Time)
{
    Text.clear();
}

// Edges

int64_t TSignal::GetFirstEdgeTime()
{
    const TLADataBuff *buffer = Buffer();
    if (!CapturePresent() || buffer->Count <= 0 || DisplayIndex.empty())
        return dataStart(buffer);
    int32_t i = DisplayIndex.front();
    int64_t t = 0;
    // Moves t to the end of the first run of equal masked states, which is the first edge.
    buffer->SkipRun(i, t, BitMask);
    // A signal that never changes reaches the end of the data.
    return t == buffer->LastTime ? buffer->FirstTime : t;
}

void TSignal::SkipEdges(int32_t Kind, int32_t Count, int64_t &EndTime, int64_t &Time)
{
    const TLADataBuff *buffer = Buffer();
    EndTime = dataStart(buffer);
    if (!CapturePresent() || Count <= 0 || DisplayIndex.empty())
        return;
    int32_t i = GetIndexAtTime(0, false, Time);
    for (int32_t n = 0; n < Count && i < buffer->Count - 1; ++n) {
        // Each pass moves i and EndTime to the next change, so the search continues where the last
        // one ended.
        const bool last = buffer->SkipRun(i, EndTime, BitMask);
        if (last)
            break;
    }
}

int64_t TSignal::FindEdge(int32_t Direction, int64_t Time)
{
    if (!CapturePresent() || Direction < 0 || Direction > 2)
        return Time;
    const TLADataBuff *buffer = Buffer();
    // Direction 0 looks back, 1 ahead and 2 for the nearest edge. Shift turns the first two into a
    // search for the same state and has no effect on the third, which returns before the key is
    // tested.
    if (Direction == 2)
        return buffer->NearestEdgeTime(BitMask, Time);
    if (ShiftKeyDown())
        return Direction == 0 ? buffer->PrevSameStateTime(BitMask, Time)
                              : buffer->NextSameStateTime(BitMask, Time);
    return Direction == 0 ? buffer->PrevEdgeTime(BitMask, Time)
                          : buffer->NextEdgeTime(BitMask, Time);
}

bool TSignal::FindPattern(int32_t Direction, int64_t &FoundTime, int64_t &Duration, int32_t &Index,
                          int64_t From)
{
    int64_t care = 0, value = 0;
    if (!PatternMasks(care, value))
        return false;
    return Buffer()->FindMaskedValue(uint8_t(Direction == 1 ? 1 : 0), care, value, From, &FoundTime,
                                     &Duration, &Index);
}

bool TSignal::PatternMasks(int64_t &Care, int64_t &Value) const
{
    Care = PatternCare;
    Value = PatternValue;
    return CapturePresent();
}

// Index navigation over the capture entries

int32_t TSignal::GetIndexCount(int32_t Level)
{
    const TLADataBuff *buffer = Buffer();
    return buffer ? buffer->Count : 0;
}

int64_t TSignal::GetIndexTime(int32_t Index, int32_t Level, bool Clamp)
{
    const TLADataBuff *buffer = Buffer();
    if (!buffer)
        return NoValue;
    // Without Clamp an index before the data gives NoValue and one after it TimeAfterData, so
    // callers can tell the sides apart.
    if (Index < 0)
        return Clamp ? buffer->FirstTime : NoValue;
    if (Index >= buffer->Count)
        return Clamp ? buffer->LastTime : TimeAfterData;
    return buffer->GetTime(Index);
}

int32_t TSignal::GetIndexAtTime(int32_t Level, bool Clamp, int64_t Time)
{
    const TLADataBuff *buffer = Buffer();
    return buffer ? buffer->IndexOfTime(Time) : 0;
}

void TSignal::StepBack(int32_t &Index, int32_t Count, int32_t Level)
{
    const TLADataBuff *buffer = Buffer();
    const int64_t b = Index;
    const int64_t d = b - Count;
    if (!buffer || buffer->Count <= 0 || d < 0 || b < 0) {
        Index = 0;
        return;
    }
    // Jumps back by entries and then snaps to the nearest edge, which may be the one it started
    // from. From index 10 with Count 1 the edge nearest to entry 9 can be 10 again; the run start
    // search then looks further back.
    Index = buffer->NearestEdgeIndex(BitMask, buffer->GetTime(d));
    if (Count != 0 && Index == b) {
        int64_t t = buffer->GetTime(Index), state = 0;
        buffer->SeekRunStart(Index, t, state, true, BitMask);
    }
}

void TSignal::StepForward(int32_t &Index, int32_t Count, int32_t Level)
{
    const TLADataBuff *buffer = Buffer();
    const int64_t n = buffer ? buffer->Count : 0;
    const int64_t b = Index;
    const int64_t d = b + Count;
    if (d >= n || b >= n) {
        // Past the end the index becomes Count, one beyond the last entry, which GetIndexTime
        // treats as after the data; StepBack stops at 0 instead.
        Index = int32_t(n);
        return;
    }
    Index = buffer->NearestEdgeIndex(BitMask, buffer->GetTime(d));
    if (Count != 0 && Index == b) {
        int64_t t = 0, state = 0;
        buffer->NextChange(Index, t, state, BitMask);
    }
}

void TSignal::GetIndexesAround(int32_t Shift, int32_t CentreRow, std::vector<int32_t> &Indexes,
                               std::vector<int64_t> &Times, int32_t Count, int32_t Level,
                               int64_t Centre)
{
    const size_t rows = size_t(std::max(0, Count));
    Indexes.assign(rows, -1);
    Times.assign(rows, NoValue);
    if (!Enabled || !CapturePresent() || CentreRow < 0 || CentreRow >= Count)
        return;
    const TLADataBuff *buffer = Buffer();
    Centre = std::clamp(Centre, buffer->FirstTime, buffer->LastTime);
    // At either end of the data there is nothing to shift to, so the centre stays.
    if ((Shift > 0 && Centre == buffer->LastTime) || (Shift < 0 && Centre == buffer->FirstTime))
        Shift = 0;

    int32_t v = buffer->IndexOfTime(Centre);
    int64_t t = 0, state = 0;
    for (int32_t n = 0; n < Shift; ++n)
        if (buffer->StepNextChange(v, t, state, BitMask))
            break;
    for (int32_t n = Shift; n < 0; ++n)
        if (buffer->StepPrevChange(v, t, state, BitMask))
            break;
    const int32_t centreIndex = v;
    Indexes[size_t(CentreRow)] = v;
    Times[size_t(CentreRow)] = buffer->GetTime(v);

    t = buffer->GetTime(v);
    for (int32_t row = CentreRow - 1; row >= 0; --row) {
        // Once entry 0 is reached, the rows above repeat index 0 but keep NoValue as their time,
        // which marks them as before the data.
        if (v != 0) {
            buffer->SeekRunStart(v, t, state, false, BitMask);
            Times[size_t(row)] = t;
        }
        Indexes[size_t(row)] = v;
    }
    v = centreIndex;
    const int32_t last = buffer->Count - 1;
    for (int32_t row = CentreRow + 1; row < Count; ++row) {
        // Rows past the last entry likewise repeat its index, with TimeAfterData.
        if (v == last) {
            Times[size_t(row)] = TimeAfterData;
        } else {
            buffer->StepNextChange(v, t, state, BitMask);
            Times[size_t(row)] = t;
        }
        Indexes[size_t(row)] = v;
    }
}

int32_t TSignal::FindIndexEntry(int64_t Time)
{
    const TLADataBuff *buffer = Buffer();
    const int32_t n = int32_t(DisplayIndex.size());
    if (n == 0 || !buffer || Time <= IndexFirstTime)
        return 0;
    if (Time >= IndexLastTime)
        return n - 1;
    int32_t r = 0;
    // Binary search that builds the row from its highest bit down, keeping the time of entry r at
    // or before Time. With 6 rows and a step of 4, row 5 is found by taking 4, refusing 6 as out
    // of range and taking 1 more. It needs a power of two as step and ascending times.
    for (int32_t s = IndexSearchStep; s > 0; s >>= 1) {
        const int32_t k = s | r;
        if (k < n && buffer->GetTime(DisplayIndex[size_t(k)]) <= Time)
            r = k;
    }
    return r;
}

// Preview and processing limits

void TSignal::GetPreviewRange(int64_t &First, int64_t &PreviewEnd, bool &ProcessNow,
                              int32_t &LastIndex)
{
    const TLADataBuff *buffer = Buffer();
    if (!CapturePresent() || buffer->Count <= 0) {
        First = 0;
        PreviewEnd = 0;
        LastIndex = 0;
        ProcessingLimit = 0;
        PreviewProcessedTo = -1;
        PreviewLimit = 0;
        // ProcessNow is an output too: an empty capture sets it to true.
        ProcessNow = true;
        return;
    }
    LastIndex = buffer->Count - 1;
    if (ProcessNow) {
        ProcessingNow = true;
        ProcessingLimit = LastIndex;
        PreviewLimit = LastIndex;
        PreviewProcessedTo = -1;
        // The flag is cleared and the range framed even when processing fails.
        const auto finish = [&] {
            ProcessingNow = false;
            First = GetFirstEdgeTime();
            SkipEdges(1, 6, PreviewEnd, First);
        };
        try {
            ProcessCapture();
        } catch (...) {
            finish();
            throw;
        }
        finish();
        return;
    }
    First = GetFirstEdgeTime();
    SkipEdges(1, 6, PreviewEnd, First);
    ProcessingLimit = LastIndex;
    // Marks the capture as processed to the end, so ExtendPreviewRange does not process it again
    // while this value stands; the branch above leaves -1.
    PreviewProcessedTo = LastIndex;
    PreviewLimit = LastIndex;
}

bool TSignal::ExtendPreviewRange(bool Reprocess, int64_t Time)
{
    if (PreviewDecoding && CapturePresent()) {
        const TLADataBuff *buffer = Buffer();
        // Reaches 1000000 entries past Time, but not beyond the last entry; the sum is formed in
        // 64 bits to avoid overflow.
        const int32_t d = int32_t(
            std::min<int64_t>(int64_t(buffer->IndexOfTime(Time)) + 1000000, buffer->Count - 1));
        PreviewLimit = d;
        // Processing runs again only when the limit moves past what was processed before.
        if (Reprocess && PreviewProcessedTo < d) {
            PreviewProcessedTo = d;
            ProcessingLimit = d;
            ProcessCapture();
        }
        return true;
    }
    ProcessingLimit = 0;
    PreviewProcessedTo = -1;
    PreviewLimit = 0;
    return false;
}

// Row messages and previews

void TSignal::DrawNoDataMessage(const QRect &Rect, QPainter &Canvas)
{
    DrawRowMessage(Rect, Canvas, QStringLiteral("No Data to Display"));
}

void TSignal::DrawRowMessage(const QRect &Rect, QPainter &Canvas, const QString &Text)
{
    TCanvas canvas(&Canvas);
    canvas.Font = Canvas.font();
    canvas.FontColor = GetThemeColor(1);
    canvas.Pen.Color = GetThemeColor(1);
    canvas.Brush.Color = GetThemeColor(4);
    const int h = canvas.TextHeight(QStringLiteral("W"));
    const int w = canvas.TextWidth(Text);
    const int left = Rect.left();
    const int y = int(std::nearbyint(Rect.top() + (RectBottom(Rect) - Rect.top()) / 2.0 - h / 2.0));
    // Corners of 8 x 8 pixels; the box's right and bottom edges are exclusive.
    const QRect box = RectLTRB(left + 4, y - 1, left + w + 12, y + h + 1);
    Canvas.save();
    QPen pen(ToQColor(canvas.Pen.Color));
    pen.setWidth(1);
    Canvas.setPen(pen);
    Canvas.setBrush(ToQColor(canvas.Brush.Color));
    // The outline of a one pixel pen adds a pixel at the right and bottom, hence the rectangle is
    // one pixel smaller there.
    Canvas.drawRoundedRect(box.adjusted(0, 0, -1, -1), 4, 4);
    Canvas.restore();
    // A clear brush keeps the text from painting over the box.
    canvas.Brush.Clear = true;
    canvas.TextOut(left + 8, y, Text);
}

void TSignal::DrawPreview(QImage &Bitmap, const TWaveDrawParams &Params, const QRect &Rect)
{
    if (!Buffer() || Params.TimeSpan <= 0)
        return;
    QRect r = Rect;
    if (!ShowAsPlot)
        r.setTop(r.top() + int(std::nearbyint(Bitmap.height() / 3.0)));
    QRect filled;
    InflateRectSides(r, 2, -6, 2, -6, filled);
    QPainter painter(&Bitmap);
    TCanvas canvas(&painter);
    canvas.Pen.Color = BgColor;
    canvas.Brush.Color = BgColor;
    // The background goes first, as DrawWave paints into the same area.
    canvas.Rectangle(filled);
    DrawWave(filled, painter, Params);
}

} // namespace kel
