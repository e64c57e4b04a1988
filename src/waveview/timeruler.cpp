/*
 * Paints the time ruler of a waveform view and works out its ticks, labels and texts. The tick
 * scheme chosen from the span and sample period feeds the tick list, which in turn feeds the
 * labels, and these steps need no canvas, only a text width function. PaintTimeRuler then draws in
 * layers from back to front: background and frame, ticks and labels, the centre flag, marker tags,
 * marker flags and finally the texts. The axis must already hold its grid lines, centre pixel and
 * span. The drawing helpers change the canvas font, pen and brush, so each step sets what it
 * depends on.
 */
#include "waveview/timeruler.h"

#include "core/canvas.h"
#include "core/capturescale.h"
#include "core/quantitytexts.h"
#include "core/shading.h"
#include "core/themes.h"
#include "core/timetexts.h"
#include "signals/marker.h"
#include "waveview/wavedraw.h"
#include "waveview/wavetimeaxis.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kel {

TRulerScheme RulerTickScheme(int64_t Span, int64_t SamplePeriod, int32_t TimeScale)
{
    TRulerScheme s;
    const long double scale = TimeScale > 0 ? TimeScale : 1;
    const long double d = Span / 10.0L / scale;
    const long double p = SamplePeriod / scale;
    // Per-sample ticks are considered only when a division holds at most about ten samples. The
    // time scale cancels out of n, which is the number of samples in the whole span.
    if (p > 0 && p >= d / 10) {
        const int64_t n = static_cast<int64_t>(std::nearbyint(d / p * 10));
        // An even n makes half the span a whole number of samples. A span of 2000 with a period of
        // 100 gives n = 20, a spacing of 100 and a major tick at every second sample. MajorEvery
        // truncates, so n = 24 also gives 2, and n >= 10 keeps it from being zero as a divisor in
        // RulerTicks.
        if (n >= 10 && n % 2 == 0 && n <= 1000) {
            s.PerSample = true;
            s.Count = int32_t(n);
            s.Spacing = static_cast<long double>(Span) / n;
            s.MajorEvery = int32_t(n / 10);
            return s;
        }
    }
    // Otherwise a tick stands at each hundredth of the span, ten to a division, and Count and
    // MajorEvery keep their defaults. A span of 2000 with a period of 10 is spaced by 20.
    s.Spacing = Span / 100.0L;
    return s;
}

// Ticks are counted outward from the centre time, so they stay put on screen while the view
// scrolls. The left half comes first, then the right, and RulerLabels depends on that order when
// labels collide.
std::vector<TRulerTick> RulerTicks(const TWaveTimeAxis &Axis, const TRulerScheme &Scheme)
{
    std::vector<TRulerTick> ticks;
    ticks.reserve(size_t(2 * Scheme.Count));
    const auto add = [&](int32_t i, int64_t Offset) {
        int32_t x = 0;
        const int64_t t = Axis.CenterTime + Offset;
        if (!Axis.TryPixelOfTime(x, t))
            return;
        x += Axis.WaveLeft;
        // Strictly inside, so no tick falls on the column's edges. Per-sample ticks all have to
        // pass this test, but in the other scheme only major ones do; the shorter ticks rely on
        // TryPixelOfTime alone.
        const bool inside = x > Axis.WaveLeft && x < Axis.WaveRight;
        TRulerTick tick{x, RulerMinorTick, Offset, false};
        if (Scheme.PerSample) {
            if (!inside)
                return;
            if (i % Scheme.MajorEvery == 0) {
                tick.Length = RulerMajorTick;
                // The tick at the centre stays without a label, as the "@" flag is drawn there.
                tick.Label = i > 0;
            }
        } else if (i % 10 == 0) {
            if (!inside)
                return;
            tick.Length = RulerMajorTick;
            tick.Label = i > 0;
        } else if (i % 5 == 0) {
            tick.Length = RulerMediumTick;
        }
        ticks.push_back(tick);
    };
    // The centre tick belongs to this loop, and the next one starts at 1 so as not to add it
    // twice.
    for (int32_t i = 0; i < Scheme.Count; ++i)
        add(i, -static_cast<int64_t>(std::nearbyint(i * Scheme.Spacing)));
    for (int32_t i = 1; i < Scheme.Count; ++i)
        add(i, static_cast<int64_t>(std::nearbyint(i * Scheme.Spacing)));
    return ticks;
}

std::vector<TRulerLabel> RulerLabels(const std::vector<TRulerTick> &Ticks,
                                     const std::function<int32_t(const QString &)> &TextWidth,
                                     int32_t Bottom, int32_t Height)
{
    std::vector<TRulerLabel> kept;
    for (const TRulerTick &t : Ticks) {
        if (!t.Label)
            continue;
        TRulerLabel l;
        l.Text = RulerLabel(t.Offset);
        const int32_t w = TextWidth(l.Text) + 8;
        l.Box = QRect(t.X - w / 2, Bottom - Height, w, Height);
        // The candidate is widened by the gap on both sides and dropped if it touches a label
        // already kept. Earlier ticks therefore win, and within each half those are the ones
        // nearer the centre.
        const QRect room = l.Box.adjusted(-RulerLabelGap, 0, RulerLabelGap, 0);
        if (std::none_of(kept.begin(), kept.end(),
                         [&](const TRulerLabel &k) { return k.Box.intersects(room); }))
            kept.push_back(std::move(l));
    }
    return kept;
}

QString RulerLabel(int64_t Offset)
{
    QString text;
    FormatTimeValue(true, text, Offset);
    return Offset > 0 ? QStringLiteral("+") + text : text;
}

QString RulerDivisionText(int64_t Span)
{
    QString text;
    FormatTimeValueCompact(text, Span / 10);
    return text + QStringLiteral("/Div");
}

QString RulerScreensText(int64_t FirstTime, int64_t LastTime, int64_t Span)
{
    // Converting before taking the magnitudes keeps the sum from overflowing 64 bits. Times of
    // -1000 and 3000 with a span of 500 give 8 screens, and a span of zero or less gives 0.
    const long double length = std::fabs(static_cast<long double>(FirstTime)) +
                               std::fabs(static_cast<long double>(LastTime));
    QString count;
    FormatCountCompact(count, Span > 0 ? float(length / Span) : 0.0f);
    return QStringLiteral("(") + count + QStringLiteral(" Screens)");
}

namespace {

void line(TCanvas &C, int X1, int Y1, int X2, int Y2)
{
    WaveLine(C, X1, Y1, X2, Y2);
}

void roundBox(TCanvas &C, const QRect &R, TColor Fill, TColor Outline)
{
    QPainter *p = C.Painter();
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(ToQColor(Outline));
    p->setBrush(ToQColor(Fill));
    // The outline reaches one pixel beyond the rectangle given to the painter, so it is shrunk to
    // stay within R.
    p->drawRoundedRect(R.adjusted(0, 0, -1, -1), 4, 4);
    p->restore();
}

// One marker half's tag on the axis, with its line down to the cell's bottom.
void drawTag(TCanvas &C, const QRect &Cell, TWaveTimeAxis &Axis, const TMarker &M, bool Complement,
             int32_t Y1, bool Shade)
{
    const int32_t p = Axis.PixelOfTime(Complement ? M.otime : M.time);
    // These two results are markers for "out of view", not positions, and must be caught before
    // WaveLeft is added.
    if (p == PixelLeftOfView || p == PixelRightOfView)
        return;
    const int32_t x = Axis.WaveLeft + p;
    // With no offset the 13 pixel tag is centred on its line: x = 300 puts its left at 294. An
    // offset moves the tag only, while the line stays at the true time.
    const int32_t left = x + (Complement ? M.negLabelOffset : M.labelOffset) - 6;
    if (left + 13 < Cell.left() || left > RectRight(Cell))
        return;
    C.Font = MakeFont(QStringLiteral("Arial"), 8, true);
    const int32_t h = C.TextHeight(QStringLiteral("X"));
    const QRect box(left, Y1 + 6, 13, h);
    // The complement swaps fill and outline to tell the halves apart, but both lines keep the
    // marker's main colour.
    const TColor fill = Complement ? M.complementColor : M.color;
    const TColor other = Complement ? M.color : M.complementColor;
    C.Pen.Color = M.color;
    C.Pen.Style = Qt::SolidLine;
    line(C, x, RectBottom(box), x, RectBottom(Cell));
    C.Brush.Color = fill;
    C.Brush.Clear = false;
    C.Pen.Color = other;
    C.Rectangle(box);
    C.FontColor = other;
    C.TextRect(box, QString(M.key), tfCenter | tfVCenter | tfSingleLine);
    if (Shade)
        ShadeRectGradient(&C, box, 40, 0);
}

void drawMarkerTags(TCanvas &C, const QRect &Cell, TWaveTimeAxis &Axis, const TRulerInputs &In,
                    int32_t Y1)
{
    if (!In.Markers)
        return;
    // The hot marker takes precedence over the active one. The chosen marker is left out of the
    // loop and drawn last and unshaded, so it lies over the other tags.
    const int32_t top = In.HotMarker >= 0 ? In.HotMarker : In.ActiveMarker;
    for (int32_t i = 0; i < In.Markers->Count(); ++i) {
        const TMarker *m = In.Markers->GetMarker(i);
        if (!m || !m->enabled || i == top)
            continue;
        // Marker 0 never gets a complement tag, even with its shadow set; the same rule holds for
        // the top marker below.
        if (i > 0 && m->shadow)
            drawTag(C, Cell, Axis, *m, true, Y1, true);
        drawTag(C, Cell, Axis, *m, false, Y1, true);
    }
    const TMarker *m = In.Markers->GetMarker(top);
    if (!m || !m->enabled)
        return;
    const bool split = top > 0 && m->shadow;
    // The half selected by shadowactive is drawn second, to end up above the other where they
    // overlap.
    if (split && m->shadowactive) {
        drawTag(C, Cell, Axis, *m, false, Y1, false);
        drawTag(C, Cell, Axis, *m, true, Y1, false);
    } else {
        if (split)
            drawTag(C, Cell, Axis, *m, true, Y1, false);
        drawTag(C, Cell, Axis, *m, false, Y1, false);
    }
}

// The strip of marker flags from the cell's left edge; returns the all-markers flag's right.
int32_t drawMarkerFlags(TCanvas &C, const QRect &Cell, const TRulerInputs &In)
{
    int32_t x = Cell.left();
    const int32_t bottom = Cell.top() + Cell.height() / 2 - 6;
    C.Font = MakeFont(QStringLiteral("Arial"), 8, true);
    const int32_t count = In.Markers ? In.Markers->Count() : 0;
    // Disabled markers get a flag too, so a marker's place in the strip depends on its index
    // alone.
    for (int32_t i = 0; i < count; ++i, x += MarkerFlagWidth) {
        const TMarker *m = In.Markers->GetMarker(i);
        const QRect flag = RectLTRB(x, Cell.top(), x + MarkerFlagWidth, bottom);
        C.Brush.Color = m->color;
        C.Brush.Clear = false;
        C.Pen.Color = m->color;
        C.Rectangle(flag);
        C.FontColor = m->complementColor;
        // A marker with a shadow splits its flag: the sign in the upper half, which changes when
        // the marker is locked, and the key in the lower half.
        if (m->shadow) {
            const QString mark =
                m->locked ? QStringLiteral("\u00A8\u0302") : QStringLiteral("\u00A8");
            C.TextRect(
                RectLTRB(flag.left(), flag.top(), RectRight(flag), flag.top() + flag.height() / 2),
                mark, tfCenter | tfSingleLine);
            C.TextRect(RectLTRB(flag.left(), flag.top() + flag.height() / 2, RectRight(flag),
                                RectBottom(flag)),
                       QString(m->key), tfCenter | tfVCenter | tfSingleLine);
        } else {
            C.TextRect(flag, QString(m->key), tfCenter | tfVCenter | tfSingleLine);
        }
        // Flags other than the hot and active ones are shaded over their lower two thirds, leaving
        // those two to stand out.
        if (i != In.HotMarker && i != In.ActiveMarker) {
            const int32_t third = flag.height() / 3;
            ShadeRectGradient(
                &C, RectLTRB(flag.left(), flag.top() + third, RectRight(flag), RectBottom(flag)),
                50, 0);
        }
    }
    // After the loop x is just past the last flag, or at the cell's left edge without markers. The
    // brush is made solid again afterwards because later fills expect it.
    C.Brush.Clear = true;
    C.Pen.Color = GetThemeColor(tciSignalBG);
    C.Rectangle(RectLTRB(x, Cell.top(), x + MarkerFlagWidth, bottom));
    C.Brush.Clear = false;
    return x + MarkerFlagWidth;
}

} // namespace

void PaintTimeRuler(TCanvas &Canvas, const QRect &Cell, TWaveTimeAxis &Axis, const TRulerInputs &In)
{
    TCanvas &C = Canvas;
    const int32_t bottom = RectBottom(Cell);
    DimRect(&C, Cell, 56);
    C.Pen.Style = Qt::SolidLine;
    C.Pen.Width = 1;
    C.Pen.Color = GetThemeColor(tciFrame);
    line(C, Cell.left(), bottom, Cell.left(), Cell.top());
    line(C, Cell.left(), Cell.top(), RectRight(Cell) - 1, Cell.top());
    line(C, RectRight(Cell) - 1, Cell.top(), RectRight(Cell) - 1, bottom);

    // Division ticks at the nine lines inside the column.
    C.Pen.Color = GetThemeColor(tciGrid);
    for (size_t k = 1; k <= 9; ++k)
        line(C, Axis.GridLines[k], bottom, Axis.GridLines[k], bottom - RulerMajorTick);

    // Ruler ticks and their labels.
    C.Font = MakeFont(QStringLiteral("Arial"), 8);
    const int32_t labelHeight = C.TextHeight(QStringLiteral("WXYZ"));
    // SamplePeriod and TimeScale are not part of the inputs or the axis, so a change to either
    // shows only at the next paint.
    const TRulerScheme scheme = RulerTickScheme(Axis.Span, SamplePeriod, TimeScale);
    C.FontColor = GetThemeColor(tciFont);
    const std::vector<TRulerTick> ticks = RulerTicks(Axis, scheme);
    for (const TRulerTick &t : ticks) {
        if (t.Length == RulerMajorTick) {
            C.Brush.Color = GetThemeColor(tciGrid);
            C.FillRect(RectLTRB(t.X - 1, bottom - RulerMajorTick, t.X + 2, bottom));
        } else {
            line(C, t.X, bottom, t.X, bottom - t.Length);
        }
    }
    // Labels are measured with the font set above, so it must not change between the ticks and
    // this loop. Those wholly outside the cell are skipped only here, after they have taken part
    // in the collision test.
    for (const TRulerLabel &l :
         RulerLabels(ticks, [&C](const QString &T) { return C.TextWidth(T); },
                     bottom - RulerMajorTick, labelHeight))
        if (l.Box.intersects(Cell))
            C.TextRect(l.Box, l.Text, tfCenter | tfVCenter | tfSingleLine);
    line(C, Cell.left(), bottom - 1, RectRight(Cell), bottom - 1);

    // The centre flag "@".
    C.Font = MakeFont(QStringLiteral("Arial"), 8, true);
    // CenterPixel is used as it stands, like GridLines, whereas pixels from PixelOfTime need
    // WaveLeft added.
    const int32_t cx = Axis.CenterPixel;
    const int32_t y0 = Cell.top() + Cell.height() / 2 - C.TextWidth(QStringLiteral("X")) / 2;
    C.Brush.Color = GetThemeColor(tciTitle);
    C.Pen.Color = GetThemeColor(tciFrame);
    C.Polygon({QPoint(cx, bottom - 3), QPoint(cx - 9, bottom - 12), QPoint(cx - 9, y0),
               QPoint(cx + 9, y0), QPoint(cx + 9, bottom - 12)});
    C.FontColor = GetThemeColor(tciTitleText);
    C.TextRect(RectLTRB(cx - 9, y0, cx + 10, bottom - 12), QStringLiteral("@"),
               tfCenter | tfSingleLine);

    C.Font = MakeFont(QStringLiteral("Arial"), 8);
    const int32_t y1 = Cell.top() + C.TextHeight(QStringLiteral("X"));
    drawMarkerTags(C, Cell, Axis, In, y1);
    const int32_t flagsRight = drawMarkerFlags(C, Cell, In);

    // The centre time and the time per division.
    C.Font = MakeFont(QStringLiteral("Arial"), 8, true);
    QString centre;
    FormatTimeValue(false, centre, Axis.CenterTime);
    centre = QStringLiteral("@ ") + centre;
    // The text starts a third of the way into the waveform column unless the flags reach that far.
    // A width of 900 and a cell left of 100 give 401, and flags ending at 450 push it to 454.
    const int32_t tx = std::max(Axis.WaveWidth / 3 + Cell.left() + 1, flagsRight + 4);
    C.FontColor = GetThemeColor(tciSignalBG);
    C.Brush.Clear = true;
    C.TextOut(tx, Cell.top(), centre);
    C.Brush.Clear = false;
    const int32_t textEnd = tx + C.TextWidth(centre);
    const int32_t h = C.TextHeight(QStringLiteral("X"));
    // The box takes the right 170 pixels but gives way to the centre time. With the cell ending at
    // 1000 it starts at 830, or at 860 if the text ends there, and it is left out when no width
    // remains.
    const QRect box = RectLTRB(std::max(RectRight(Cell) - 170, textEnd), Cell.top(),
                               RectRight(Cell), Cell.top() + h + 4);
    if (box.width() > 0) {
        roundBox(C, box, GetThemeColor(tciTitle), GetThemeColor(tciTitle));
        const QString perDivision = RulerDivisionText(Axis.Span);
        C.FontColor = GetThemeColor(tciTitleText);
        // Measured while the bold font is still set, as the screens text starts after this width.
        // Both texts are cut with an ellipsis when the box is too narrow.
        const int32_t w = C.TextWidth(perDivision);
        C.TextRect(RectLTRB(box.left() + 4, box.top(), RectRight(box), RectBottom(box)),
                   perDivision, tfVCenter | tfSingleLine | tfEndEllipsis);
        C.Font = MakeFont(QStringLiteral("Arial"), 8);
        const QString screens = RulerScreensText(In.FirstTime, In.LastTime, Axis.Span);
        C.TextRect(RectLTRB(box.left() + 8 + w, box.top(), RectRight(box), RectBottom(box)),
                   screens, tfVCenter | tfSingleLine | tfEndEllipsis);
    }
}

} // namespace kel
