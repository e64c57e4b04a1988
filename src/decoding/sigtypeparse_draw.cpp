/*
 * Paints a decoded signal's row and its type icon. DrawWave first settles the cases without a
 * waveform, then walks the records from just before the visible start and groups them into runs. A
 * run is one record, or several too close together to be told apart, and its kind selects the box,
 * hatching or line. The walk keeps one run of look-ahead, because the right end of a box depends
 * on what follows. Its cost depends on what is visible rather than on the number of records.
 */
#include "decoding/sigtypeparse.h"

#include "core/LAData.h"
#include "core/canvas.h"
#include "core/themes.h"
#include "signals/displaywalk.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <cmath>

namespace kel {

namespace {

// Run kinds of a decoded row.
enum TRunKind
{
    // The two busy kinds come from merging records in nextRun; the others come from the flags of a
    // single record through KindOf.
    rkBusy,
    rkBusyFrame,
    rkField,
    rkFieldIdle,
    rkFrameStart,
    rkFrameIdle,
    rkNone
};

// The order of the tests is a ranking: a record flagged as both frame start and field is drawn as
// a frame start.
TRunKind KindOf(uint8_t Flags)
{
    if (Flags & PRF_FRAMESTART)
        return rkFrameStart;
    if (Flags & PRF_FIELD)
        return rkField;
    if (Flags & PRF_FRAMEIDLE)
        return rkFrameIdle;
    if (Flags & PRF_FIELDIDLE)
        return rkFieldIdle;
    return rkNone;
}

// The brush styles of field formats: solid, clear, horizontal, vertical, forward and backward
// diagonals, cross, diagonal cross.
Qt::BrushStyle BrushStyleOf(uint8_t Style)
{
    static constexpr Qt::BrushStyle styles[] = {
        Qt::SolidPattern, Qt::NoBrush,      Qt::HorPattern,   Qt::VerPattern,
        Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    // A style number beyond the table falls back to a solid brush.
    return Style < std::size(styles) ? styles[Style] : Qt::SolidPattern;
}

struct TRun
{
    TRunKind kind = rkNone;
    int32_t first = 0; // its first record
    int64_t end = 0;   // the time of the record after it
};

} // namespace

// The decoded row: boxes for fields and frame starts with their value texts, cross-hatched busy
// runs where records lie closer than four pixels, idles as a middle line or hatched box.
void TParsedSignal::DrawWave(const QRect &Row, QPainter &Canvas, const TWaveDrawParams &Params)
{
    // Tested before the empty store, because a failed Decode also leaves no records and its error
    // text would give way to the no-data message.
    if (ParseError) {
        DrawRowMessage(Row, Canvas, LoadError);
        return;
    }
    const TLADataBuff *buffer = Buffer();
    if (!Enabled || Store.RecordCount == 0 || !buffer || !buffer->Valid) {
        DrawNoDataMessage(Row, Canvas);
        return;
    }
    CurrentRadix = uint8_t(Params.Radix);
    const TColor fill = DefaultBgColor;
    if (ShowAsPlot) {
        DrawPlots(Row, Canvas, Params);
        return;
    }
    if (Params.TimeSpan <= 0)
        return;

    Canvas.save();
    TCanvas canvas(&Canvas);
    canvas.Font = Canvas.font();
    const TRowScale scale(Row, Params);
    const int top = Row.top() + 3;
    const int bottom = RectBottom(Row) - 3;
    const int middle = top + int(std::nearbyint((bottom - top) / 2.0));
    // Four pixels as a time: at 2.5 ticks per pixel, records up to 10 ticks apart are merged.
    const int64_t mergeTicks = std::llround(4 * scale.TimePerPixel);
    QPen pen(ToQColor(Color));
    pen.setWidth(1);
    const bool hasFrames = Store.FrameCount > 0;

    // Walk start: the record before the visible start.
    int32_t k = GetIndexAtTime(1, false, scale.Start);
    // A record lasts until the next one, so the one before the visible start may reach into the
    // row. The clamp below covers the case where there is none before it.
    if (k >= 0 && k < Store.RecordCount && Store.Record(k).time >= scale.Start)
        --k;
    k = std::clamp(k, 0, Store.RecordCount - 1);

    // The last record from From on whose time is at most Limit (records are in time order):
    // a gallop, then a binary search.
    const auto lastUpTo = [&](int32_t From, int64_t Limit) {
        int32_t lo = From;
        int32_t step = 1;
        // The stride doubles while the record it lands on still fits. If records up to 10 fit and
        // From is 0, lo goes to 1, 3 and 7, record 15 is too late, and the search goes on between
        // 7 and 14.
        while (step <= Store.RecordCount - 1 - lo && Store.Record(lo + step).time <= Limit) {
            lo += step;
            step *= 2;
        }
        int32_t hi = std::min(Store.RecordCount - 1, lo + step - 1);
        while (lo < hi) {
            // Rounded up so that mid is above lo; with lo and hi adjacent, a lower mid would equal
            // lo and the loop would not end.
            const int32_t mid = lo + (hi - lo + 1) / 2;
            if (Store.Record(mid).time <= Limit)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    };
    // A run merges records whose gaps are at most mergeTicks. Every record up to mergeTicks after
    // the run's last one joins it, so the walk steps by the merge distance instead of by record;
    // once a merged run reaches past the row its end lies outside the row anyway.
    const auto nextRun = [&](int32_t From) {
        // With mergeTicks 5 and records at 0, 3, 8 and 20, the run grows to 3, then to 8, finds
        // nothing up to 13 and stops. It ends at 20, the time of the next record.
        TRun run;
        run.first = From;
        int32_t last = From;
        for (;;) {
            const int64_t t = Store.Record(last).time;
            if (last > From && t > scale.End)
                break;
            const int32_t j = lastUpTo(last, t + mergeTicks);
            if (j == last)
                break;
            last = j;
        }
        const uint8_t flags = Store.Record(From).Type();
        // A merged run takes its kind from its first record alone, so frame starts further inside
        // it do not show.
        run.kind = last > From ? ((flags & PRF_FRAMESTART) ? rkBusyFrame : rkBusy) : KindOf(flags);
        // The last record has no successor and extends to the end of the capture.
        run.end = last + 1 < Store.RecordCount ? Store.Record(last + 1).time : buffer->LastTime;
        return std::pair(run, last + 1);
    };
    // Ends beyond the visible time land 10 pixels outside the row, so the closing edge of the box
    // is not seen.
    const auto xOf = [&](int64_t t) { return t > scale.End ? scale.Right + 10 : scale.X(t); };

    // Draws a box whose ends are pointed where a frame begins or ends, and straight where the box
    // is cut off by the row. A point takes at most half the width: 3 pixels in a box 6 wide, 4 in
    // one 20 wide.
    const auto drawBox = [&](int X1, int X2, bool LeftPoint, bool RightPoint, const QBrush &Brush) {
        const int len = std::min(4, (X2 - X1) / 2);
        const int l = LeftPoint && X1 >= scale.Left ? len : 0;
        const int r = RightPoint && X2 <= scale.Right ? len : 0;
        QPolygon p;
        p << QPoint(X1, middle) << QPoint(X1 + l, top) << QPoint(X2 - r, top) << QPoint(X2, middle)
          << QPoint(X2 - r, bottom) << QPoint(X1 + l, bottom);
        if (l == 0)
            p[0] = QPoint(X1, top), p.insert(5, QPoint(X1, bottom));
        Canvas.setPen(pen);
        Canvas.setBrush(Brush);
        Canvas.drawPolygon(p);
    };

    auto [run, after] = nextRun(k);
    int x = std::max(scale.Left, scale.X(Store.Record(k).time));
    for (;;) {
        const bool more = after < Store.RecordCount;
        TRun next;
        // Without a further run, next keeps the kind rkNone and the right end stays straight.
        int32_t nextAfter = after;
        if (more)
            std::tie(next, nextAfter) = nextRun(after);
        const int x2 = xOf(run.end);
        // Runs that end before the visible start or take up no pixel of their own are passed over,
        // but the walk still advances past them.
        if (run.end >= scale.Start && x2 > x && run.kind != rkNone) {
            const bool rightPoint = more && (next.kind == rkFrameStart ||
                                             next.kind == rkBusyFrame || next.kind == rkFrameIdle);
            const TParsedRecord &rec = Store.Record(run.first);
            switch (run.kind) {
            case rkBusy:
            case rkBusyFrame:
                drawBox(x, x2, run.kind == rkBusyFrame, rightPoint,
                        QBrush(ToQColor(Color), Qt::DiagCrossPattern));
                break;
            case rkField:
            case rkFrameStart: {
                QBrush brush(Qt::NoBrush);
                // The record's code is an index into FieldFormats; a code outside it is drawn
                // without a brush and in the theme's text colour.
                const TFieldInfoRecord *f =
                    rec.Code() < FieldFormats.size() ? &FieldFormats[rec.Code()] : nullptr;
                // -1 stands for no colour of its own. A background equal to the row's needs no
                // brush either.
                if (f && f->bgColor != -1 && TColor(f->bgColor) != fill)
                    brush = QBrush(ToQColor(TColor(f->bgColor)), BrushStyleOf(f->brushStyle));
                drawBox(x, x2, run.kind == rkFrameStart, rightPoint, brush);
                QString text;
                FormatFieldValue(rec, rec.Code(), text, false);
                const QRect r = RectLTRB(x + 2, top, x2 - 2, bottom);
                if (r.width() > 0 && !text.isEmpty()) {
                    canvas.FontColor =
                        f && f->textColor != -1 ? TColor(f->textColor) : GetThemeColor(1);
                    canvas.TextRect(r, text, tfCenter | tfVCenter | tfSingleLine | tfEndEllipsis);
                }
                break;
            }
            case rkFieldIdle:
                // Idle time between fields gets a hatched box only when the signal has frames,
                // where it must differ from the line between frames. Without frames it is drawn as
                // that line.
                if (hasFrames) {
                    drawBox(x, x2, false, rightPoint, QBrush(ToQColor(Color), Qt::BDiagPattern));
                    break;
                }
                [[fallthrough]];
            case rkFrameIdle:
                Canvas.setPen(pen);
                Canvas.drawLine(x, middle, x2, middle);
                break;
            default:
                break;
            }
        }
        // The next run starts where this one ended, so neighbouring boxes share an edge. Runs left
        // of the row keep x at its left border.
        x = std::max(scale.Left, x2);
        // Reaching the visible end time is not enough: because of rounding, the pixels may stop
        // short of the right edge, so the walk goes on until that is covered or the capture itself
        // has ended.
        if (run.end >= scale.End && (scale.End >= buffer->LastTime || x2 >= scale.Right))
            break;
        if (!more)
            break;
        run = next;
        after = nextAfter;
    }
    Canvas.restore();
}

// Built-in decoders show their name in a box, plug-ins two rings; a red dot marks a failed
// decode.
void TParsedSignal::DrawTypeIcon(QPainter &Canvas, const QRect &Rect)
{
    Canvas.save();
    TCanvas canvas(&Canvas);
    // The box leaves 6 pixels free at the bottom; the bar starts one pixel below it and is 3 high.
    const QRect box = Rect.adjusted(2, 2, -2, -6);
    const QRect bar =
        RectLTRB(box.left(), RectBottom(box) + 1, RectRight(box), RectBottom(Rect) - 2);
    if (IsBuiltInParser(TypeName)) {
        canvas.Pen.Color = Color;
        canvas.Brush.Color = BgColor;
        canvas.Rectangle(box);
        canvas.Font = MakeFont(QStringLiteral("Arial"), 7);
        canvas.FontColor = Color;
        canvas.TextRect(box, TypeName.toUpper(), tfCenter | tfVCenter | tfSingleLine);
    } else {
        // The smaller side sets the diameter, so the rings stay round and centred in a box that is
        // not square.
        const int d = std::min(box.width(), box.height());
        const QRect outer(box.left() + (box.width() - d) / 2, box.top() + (box.height() - d) / 2, d,
                          d);
        Canvas.setPen(ToQColor(clBlack));
        Canvas.setBrush(ToQColor(BgColor));
        Canvas.drawEllipse(outer.adjusted(0, 0, -1, -1));
        Canvas.setPen(ToQColor(Color));
        Canvas.setBrush(ToQColor(Color));
        Canvas.drawEllipse(outer.adjusted(4, 4, -5, -5));
    }
    canvas.Pen.Color = GetThemeColor(1);
    canvas.Brush.Color = DefaultBgColor;
    canvas.Rectangle(bar);
    if (ParseError) {
        // The dot is as wide as an X in this font, lies at the right edge and is drawn last, on
        // top of the icon.
        const int w = QFontMetrics(MakeFont(QStringLiteral("Arial"), 12)).horizontalAdvance('X');
        const QRect dot(RectRight(Rect) - w, Rect.top() + (Rect.height() - w) / 2, w, w);
        Canvas.setPen(ToQColor(clRed));
        Canvas.setBrush(ToQColor(clRed));
        Canvas.drawEllipse(dot.adjusted(0, 0, -1, -1));
    }
    canvas.Font = MakeFont(QStringLiteral("Arial"), 8);
    Canvas.restore();
}

} // namespace kel
