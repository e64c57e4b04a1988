/*
 * Paints the waveform grid into an image, cell by cell, and turns mouse heights back into rows
 * with the same row heights. Grid row 0 is the header and grid row n shows signal n - 1, so the
 * code changes between the two countings at many calls. Render walks rows and columns, clips to
 * the cell and hands it to PaintCell, which picks the painter by column number. The waveform
 * itself goes through a bitmap kept in the row data and is redrawn only when something it depends
 * on is seen to change. Painting also writes to the row data: the rectangles of the clickable
 * spots and, for plots, the selected series.
 */
#include "waveview/wavepaint.h"

#include "core/LAData.h"
#include "core/canvas.h"
#include "core/shading.h"
#include "core/themes.h"
#include "core/timetexts.h"
#include "signals/marker.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "waveview/instantmeasure.h"
#include "waveview/timeruler.h"
#include "waveview/wavedraw.h"
#include "waveview/wavesearchhooks.h"
#include "waveview/waveviewmodel.h"

#include <QPainter>
#include <algorithm>
#include <tuple>

namespace kel {

namespace {

void line(TCanvas &C, int X1, int Y1, int X2, int Y2)
{
    WaveLine(C, X1, Y1, X2, Y2);
}

// Spans the full height of the cell; the clip set in Render keeps the end point from reaching the
// row below.
void vline(TCanvas &C, int X, const QRect &Cell)
{
    line(C, X, Cell.top(), X, RectBottom(Cell));
}

// Folds three cases into one null result: no store, no buffer, or a buffer that is not valid.
// Callers need to test only the pointer before reading the capture times.
const TLADataBuff *captureOf(const TWaveViewModel &M)
{
    const TLADataBuff *b = M.Store ? M.Store->Buffer() : nullptr;
    return b && b->Valid ? b : nullptr;
}

} // namespace

// Takes a grid row, so the row data is looked up at GridRow - 1. A row's own height is raised to
// MinRowHeight if it is smaller; a row without data gets DefaultRowHeight as it stands.
int32_t TWaveViewPainter::RowHeight(int32_t GridRow) const
{
    if (GridRow == 0)
        return WaveHeaderHeight;
    const TGridSig *g = m_model.RowData(GridRow - 1);
    return g ? std::max(g->rowheight, m_model.MinRowHeight) : m_model.DefaultRowHeight;
}

// Inverse of the layout in Render. FirstRow is a signal index counted from 0, but the result is a
// grid row: with FirstRow = 3 and at least four signals, a Y just below the header gives 4.
// Heights above the image or below the last row give -1. A change to how Render stacks rows must
// be made here too.
int32_t TWaveViewPainter::GridRowAt(int32_t Y, int32_t FirstRow) const
{
    if (Y < WaveHeaderHeight)
        return Y >= 0 ? 0 : -1;
    int32_t y = WaveHeaderHeight;
    const int32_t rows = m_model.Signals() ? m_model.Signals()->Count() : 0;
    for (int32_t r = FirstRow; r < rows; ++r) {
        y += RowHeight(r + 1);
        // y is already the bottom of row r here, and the test is strict, so a boundary pixel
        // belongs to the next row. With rows 20 high, offsets 0 to 19 below the header hit the
        // first row and offset 20 the second.
        if (Y < y)
            return r + 1;
    }
    return -1;
}

// FirstRow is the signal index of the first row shown under the header. The row loop stops once y
// passes the image height, so a last row that fits only in part is still painted and cut off by
// the image edge.
void TWaveViewPainter::Render(QImage &Image, int32_t FirstRow)
{
    TCanvas canvas(&Image);
    QPainter &p = *canvas.Painter();
    canvas.Brush.Color = GetThemeColor(tciWindow);
    // The fill covers the whole image because the cells may not: space below the last row or right
    // of the last column is not touched again, and some cell painters return without filling their
    // background.
    canvas.FillRect(Image.rect());
    const std::vector<TWaveColumn> &columns = m_model.Axis.Columns;
    const int32_t rows = m_model.Signals() ? m_model.Signals()->Count() : 0;
    int32_t y = 0;
    // The bound is inclusive because the header takes grid row 0; without a signal list rows is 0
    // and just the header is painted.
    for (int32_t gridRow = 0; gridRow <= rows && y < Image.height(); ++gridRow) {
        // Skipped rows do not advance y, which keeps the header in place while the rows scroll.
        // With FirstRow = 2, grid rows 1 and 2 are passed over and row 3 lands directly under the
        // header.
        if (gridRow > 0 && gridRow - 1 < FirstRow)
            continue;
        const int32_t h = RowHeight(gridRow);
        int32_t x = 0;
        for (int32_t c = 0; c < int32_t(columns.size()); ++c) {
            const QRect cell(x, y, columns[size_t(c)].Width, h);
            x += columns[size_t(c)].Width;
            // A column of width 0 draws nothing but still uses up its index, so the fixed column
            // numbers in PaintCell stay right.
            if (cell.width() <= 0)
                continue;
            // The clip lasts for one cell only. Painters rely on it: the name box and the header
            // readout are drawn wider than their cell and cut to size here. PaintCell sets no clip
            // itself, so another caller has to provide one.
            p.save();
            p.setClipRect(cell);
            PaintCell(c, gridRow, canvas, cell);
            p.restore();
        }
        y += h;
    }
}

// The header painter gets the column number, while the row painters differ in what they expect:
// the handle cell takes the grid row, the others the signal index. Columns without a case of their
// own fall to the waveform painter.
void TWaveViewPainter::PaintCell(int32_t Column, int32_t GridRow, TCanvas &Canvas,
                                 const QRect &Cell)
{
    // Each cell starts from default pen and brush, so a colour or a cleared brush left by the
    // previous cell cannot leak into this one.
    Canvas.Pen = TCanvasPen{};
    Canvas.Brush = TCanvasBrush{};
    Canvas.Font = WindowFont;
    if (GridRow == 0) {
        paintHeaderCell(Column, Canvas, Cell);
        return;
    }
    const int32_t row = GridRow - 1;
    switch (Column) {
    case 0:
        paintHandleCell(GridRow, Canvas, Cell);
        break;
    case 1:
        paintNameCell(row, Canvas, Cell);
        break;
    case 2:
        paintTriggerCell(row, Canvas, Cell);
        break;
    case 3:
        paintValueCell(row, Canvas, Cell);
        break;
    case 4:
        paintMeasureCell(row, Canvas, Cell);
        break;
    default:
        paintWaveCell(row, Canvas, Cell);
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Waveform column

bool TWaveViewPainter::markerOnSignal(int32_t Index, TSignal *S) const
{
    const TMarker *m = m_model.Markers ? m_model.Markers->GetMarker(Index) : nullptr;
    if (!m || !S)
        return false;
    // The direct pointer is tried first; the full name is built only when that fails, which lets a
    // marker that holds just a signal name match as well.
    if (m->wf == S)
        return true;
    QString full;
    S->GetFullName(full);
    // The empty check keeps a marker without a stored name from matching a signal whose full name
    // is empty.
    return !m->wfname.isEmpty() && m->wfname == full;
}

// Brings the row's bitmap up to date, or returns at once if it still fits. Changes of view start,
// span and size are noticed here, as is a signal that is not ready. Changes of radix, selected
// series, colours or signal data are not, so whoever makes them must set G.redraw.
void TWaveViewPainter::updateRowBitmap(TSignal *S, TGridSig &G, int32_t Width, int32_t Height)
{
    const bool ready = S->StatusCode() == SIGSTAT_READY;
    const TWaveTimeAxis &axis = m_model.Axis;
    if (S->IndexBuilding) {
        // A paint while the signal is processed (its progress pumps events) keeps the row's
        // last bitmap and draws it once the index is done.
        G.redraw = true;
        // A bitmap of the wrong size is replaced by a blank one even while indexing, so the caller
        // has an image that fits the row.
        if (G.RowBitmap.width() != Width || G.RowBitmap.height() != Height) {
            // The lower bound of 1 avoids a null QImage, which is what Qt makes of a zero width or
            // height and which cannot be painted on.
            G.RowBitmap = QImage(std::max(Width, 1), std::max(Height, 1),
                                 QImage::Format_ARGB32_Premultiplied);
            G.RowBitmap.fill(Qt::transparent);
        }
        return;
    }
    if (!ready)
        G.redraw = true; // drawn afresh on every paint
    // Scrolling changes the start and zooming the span; either one makes the stored pixels belong
    // to another stretch of time.
    if (G.DrawnStart != axis.ViewStart || G.DrawnSpan != axis.Span)
        G.redraw = true;
    if (!G.redraw && G.RowBitmap.width() == Width && G.RowBitmap.height() == Height)
        return;
    G.DrawnStart = axis.ViewStart;
    G.DrawnSpan = axis.Span;
    // The bitmap keeps its storage; it is only resized. A transparent fill lets the grid
    // and marker lines drawn before show through.
    if (G.RowBitmap.width() != Width || G.RowBitmap.height() != Height ||
        G.RowBitmap.format() != QImage::Format_ARGB32_Premultiplied)
        G.RowBitmap =
            QImage(std::max(Width, 1), std::max(Height, 1), QImage::Format_ARGB32_Premultiplied);
    G.RowBitmap.fill(Qt::transparent);
    QPainter painter(&G.RowBitmap);
    painter.setFont(WindowFont);
    const QRect rect(0, 0, Width, Height);
    // A signal that is not ready shows its status text in place of a waveform, except after a
    // definition error, when the bitmap stays transparent. A ready signal without a valid capture
    // also leaves it transparent.
    if (!ready) {
        if (S->StatusCode() != SIGSTAT_DEFINITIONERROR)
            S->DrawRowMessage(rect, painter, S->StatusText().trimmed());
    } else if (captureOf(m_model)) {
        TWaveDrawParams params;
        params.StartTime = m_model.Axis.ViewStart;
        params.TimeSpan = m_model.Axis.Span;
        params.Radix = G.Dmode;
        // -1 stands for no selected series, since Plotndx has a meaning only for rows shown as
        // plots.
        params.SelectedSeries = S->ShowAsPlot ? G.Plotndx : -1;
        // Counts actual waveform draws; reused bitmaps and status messages do not add to it.
        ++DrawWaveCalls;
        S->DrawWave(rect, painter, params);
    }
    // With KeepRowCachesDirty set, a raised redraw flag stays raised and the next paint draws the
    // waveform again.
    if (!m_model.KeepRowCachesDirty)
        G.redraw = false;
}

// Draws this cell's piece of the marker lines: dashed at a marker's main time and, if it has a
// shadow, dotted at its second time. The lines look continuous because each waveform cell repeats
// them at the same x.
void TWaveViewPainter::paintMarkerLines(TCanvas &Canvas, const QRect &Cell)
{
    TMarkers *markers = m_model.Markers;
    if (!markers)
        return;
    TWaveTimeAxis &axis = m_model.Axis;
    QPainter &p = *Canvas.Painter();
    for (int32_t i = 0; i < markers->Count(); ++i) {
        const TMarker *m = markers->GetMarker(i);
        if (!m || !m->enabled)
            continue;
        for (int half = 0; half < (m->shadow ? 2 : 1); ++half) {
            const int32_t px = axis.PixelOfTime(half ? m->otime : m->time);
            // The two out-of-view results are special values, not positions. They must be sorted
            // out before WaveLeft is added, or they could pass for ordinary coordinates.
            if (px == PixelLeftOfView || px == PixelRightOfView)
                continue;
            const int32_t x = axis.WaveLeft + px;
            if (x < axis.WaveLeft || x >= axis.WaveRight)
                continue;
            QPen pen(ToQColor(m->color));
            pen.setStyle(half ? Qt::DotLine : Qt::DashLine);
            p.setPen(pen);
            p.drawLine(x, Cell.top(), x, RectBottom(Cell) - 1);
        }
    }
}

// Draws the arrows, dotted line and duration label of the shadowed markers that sit on this
// signal. Nothing appears unless StaticMeasure is on.
void TWaveViewPainter::paintMarkerSpans(TSignal *S, TCanvas &Canvas, const QRect &Cell)
{
    TMarkers *markers = m_model.Markers;
    if (!markers || !m_model.StaticMeasure)
        return;
    TWaveTimeAxis &axis = m_model.Axis;
    const int32_t active = m_model.ActiveMarkerIndex;
    const auto drawSpan = [&](int32_t Index) {
        const TMarker *m = markers->GetMarker(Index);
        if (!m || !m->enabled)
            return;
        // The tests below rely on an end that is out of view coming back outside
        // WaveLeft..WaveRight; the ends are brought into the column only after those tests.
        // Sorting them first means the code below need not care which of the two times is earlier.
        int32_t x1 = axis.ClampedPixelOfTime(axis.WaveLeft, axis.WaveRight, 10, m->time);
        int32_t x2 = axis.ClampedPixelOfTime(axis.WaveLeft, axis.WaveRight, 10, m->otime);
        if (x2 < x1)
            std::swap(x1, x2);
        // True only when the whole span lies to one side. A span that covers the view from edge to
        // edge is neither, so it is still drawn with AMhideOSD on.
        const bool leftOut = x2 < axis.WaveLeft, rightOut = x1 >= axis.WaveRight;
        if (AMhideOSD && (leftOut || rightOut))
            return;
        // Must be decided before the clamp, which hides whether an end was in view. With WaveLeft
        // = 500 and x1 = 490, arrow1 is false and x1 then becomes 500: the line starts at the edge
        // without an arrowhead.
        const bool arrow1 = x1 >= axis.WaveLeft, arrow2 = x2 < axis.WaveRight;
        x1 = std::clamp(x1, axis.WaveLeft, axis.WaveRight - 1);
        x2 = std::clamp(x2, axis.WaveLeft, axis.WaveRight - 1);
        const int32_t y = Cell.top() + 8;
        Canvas.Pen.Color = m->color;
        Canvas.Brush.Color = m->color;
        // dir turns the arrowheads outward: the left tip lies 5 pixels left of x1, the right tip 5
        // pixels right of x2.
        for (const auto &[x, shown, dir] :
             {std::tuple{x1, arrow1, -1}, std::tuple{x2, arrow2, 1}}) {
            if (!shown)
                continue;
            line(Canvas, x, Cell.top() + 4, x, Cell.top() + 13);
            Canvas.Pen.Color = m->complementColor;
            Canvas.Polygon({QPoint(x + 5 * dir, y), QPoint(x, y - 5), QPoint(x, y + 5)});
            Canvas.Pen.Color = m->color;
        }
        QString duration;
        // The label shows the distance between the two times without a sign, whichever is later.
        const int64_t d = m->time > m->otime ? m->time - m->otime : m->otime - m->time;
        FormatTimeValue(false, duration, d);
        const QString text = m->name + QStringLiteral(": ") + duration;
        Canvas.Font = MakeFont(QStringLiteral("Arial"), 8);
        const int32_t w = Canvas.TextWidth(text);
        QRect box;
        // The label goes between the ends if it fits with more than 20 pixels to spare, else to
        // the right of the span if the cell has room there, else to the left. A text 60 wide needs
        // a span of at least 81 pixels to go inside.
        if (w < (x2 - x1) - 20)
            box = RectLTRB((x1 + x2 - w) / 2 - 4, Cell.top() + 1, (x1 + x2 + w) / 2 + 4,
                           Cell.top() + 16);
        else if (x2 < RectRight(Cell) - w - 20)
            box = RectLTRB(x2 + 16, Cell.top() + 1, x2 + 24 + w, Cell.top() + 16);
        else
            box = RectLTRB(x1 - 24 - w, Cell.top() + 1, x1 - 16, Cell.top() + 16);
        QPen dotted(ToQColor(m->color));
        dotted.setStyle(Qt::DotLine);
        Canvas.Painter()->setPen(dotted);
        Canvas.Painter()->drawLine(x1, y, x2, y);
        // The active marker gets a filled label, with its two colours exchanged while the shadow
        // half is the active one. Other markers, and marker 0 even when active, get a dimmed box
        // with an outline.
        if (Index == active && Index >= 1) {
            const bool comp = m->shadowactive;
            Canvas.Brush.Color = comp ? m->complementColor : m->color;
            Canvas.FontColor = comp ? m->color : m->complementColor;
            Canvas.Pen.Color = m->color;
            Canvas.Rectangle(box);
        } else {
            DimRect(&Canvas, box, 70);
            // The cleared brush lets the dimmed waveform show inside the outline; it is set back
            // afterwards because the next span fills its arrowheads with the same brush.
            Canvas.Brush.Clear = true;
            Canvas.Pen.Color = m->color;
            Canvas.Rectangle(box);
            Canvas.Brush.Clear = false;
            Canvas.FontColor = GetThemeColor(tciFont);
        }
        Canvas.TextRect(box, text, tfCenter | tfVCenter | tfSingleLine);
    };
    // Set when the loop meets the active marker and puts it off, not when it has been drawn. Its
    // span comes last so that it lies on top of the others.
    bool activeDrawn = false;
    for (int32_t i = 1; i < markers->Count(); ++i) {
        const TMarker *m = markers->GetMarker(i);
        if (!m || !m->shadow || !markerOnSignal(i, S))
            continue;
        if (i == active)
            activeDrawn = true;
        else
            drawSpan(i);
    }
    // The second test serves marker 0, which the loop leaves out. markerOnSignal returns false for
    // a missing marker, so it has to stand before the GetMarker result is dereferenced.
    if (activeDrawn ||
        (active >= 0 && markerOnSignal(active, S) && markers->GetMarker(active)->shadow))
        drawSpan(active);
}

// Shows an outline at DragTime while a marker is being dragged, only in the row the active marker
// belongs to and never for marker 0.
void TWaveViewPainter::paintDragPreview(TSignal *S, TCanvas &Canvas, int32_t Top, int32_t Bottom)
{
    const int32_t active = m_model.ActiveMarkerIndex;
    const TMarker *m = m_model.Markers ? m_model.Markers->GetMarker(active) : nullptr;
    if (m_model.DraggedMarker < 0 || active <= 0 || !m || !markerOnSignal(active, S))
        return;
    TWaveTimeAxis &axis = m_model.Axis;
    const int32_t offset = axis.PixelOfTime(m_model.DragTime);
    if (offset == PixelLeftOfView || offset == PixelRightOfView)
        return;
    const int32_t x = axis.WaveLeft + offset;
    if (x < axis.WaveLeft || x > axis.WaveRight)
        return;
    Canvas.Pen.Color = m->color;
    Canvas.Brush.Clear = true;
    // Five pixels wide with x in the middle: from x - 2 up to, but not including, x + 3.
    Canvas.Rectangle(RectLTRB(x - 2, Top, x + 3, Bottom));
    Canvas.Brush.Clear = false;
}

// Dims the stretch selected for zooming. Render does not call it, so it has to be drawn over the
// finished grid by the caller. Both ends are canvas positions with WaveLeft already included; a
// negative one means there is no band.
void TWaveViewPainter::PaintZoomBand(TCanvas &Canvas, const QRect &Area)
{
    if (!m_model.ZoomBandShown || m_model.ZoomBandStart < 0 || m_model.ZoomBandEnd < 0)
        return;
    // The ends may come in either order: a drag from 300 back to 120 gives the band 120 to 300.
    // Equal ends draw nothing.
    const int32_t x1 = std::min(m_model.ZoomBandStart, m_model.ZoomBandEnd);
    const int32_t x2 = std::max(m_model.ZoomBandStart, m_model.ZoomBandEnd);
    // Keeps the band below the header, so the time ruler stays undimmed.
    const int32_t top = std::max(WaveHeaderHeight, Area.top() + 2);
    if (x2 > x1 && RectBottom(Area) > top)
        DimRect(&Canvas, RectLTRB(x1, top, x2, RectBottom(Area)), 70);
}

// Paints one row of the waveform column in layers, and the order of the steps decides what covers
// what. The signal list must exist; Render ensures this, because without a list it has no signal
// rows to visit.
void TWaveViewPainter::paintWaveCell(int32_t Row, TCanvas &Canvas, const QRect &Cell)
{
    TSignal *s = m_model.Signals()->GetSignal(Row);
    TGridSig *g = m_model.RowData(Row);
    TWaveTimeAxis &axis = m_model.Axis;
    const TLADataBuff *capture = captureOf(m_model);
    const bool ready = s && s->StatusCode() == SIGSTAT_READY;
    // Ordinary rows can give up a strip at the top, where the marker spans are drawn clear of the
    // waveform; plots keep the full height.
    const bool gutter = UseGutter && s && !s->ShowAsPlot;
    const int32_t bandTop = Cell.top() + (gutter ? GutterHeight : 0);

    // 1. Window background and the band where the capture has data.
    if (ready) {
        Canvas.Brush.Color = GetThemeColor(tciWindow);
        Canvas.FillRect(Cell);
        if (capture) {
            const int32_t x1 =
                axis.ClampedPixelOfTime(axis.WaveLeft, axis.WaveRight, 0, capture->FirstTime);
            // The + 1 takes in the pixel of LastTime itself, as the right edge of the rectangle is
            // exclusive.
            const int32_t x2 =
                axis.ClampedPixelOfTime(axis.WaveLeft, axis.WaveRight, 0, capture->LastTime) + 1;
            Canvas.Brush.Color = s->BgColor;
            Canvas.FillRect(RectLTRB(x1, bandTop, x2, RectBottom(Cell) - 1));
        }
    }
    // 2.-5. Division grid that follows the centre time, horizontal lines, centre line.
    Canvas.Pen.Color = GetThemeColor(tciGrid);
    Canvas.Brush.Color = GetThemeColor(tciGrid);
    if (s && ShowVGrids) {
        // Steps of a tenth of the span go out from the centre to both sides: with centre 5000 and
        // span 1000, k = 3 gives 4700 and 5300. Ten steps each way fill the view even if the
        // centre line stands at one edge; TryPixelOfTime drops those outside.
        for (int32_t k = 0; k <= 10; ++k) {
            const int64_t d = RoundTime(axis.Span / 10.0L * k);
            for (const int64_t t : {axis.CenterTime - d, axis.CenterTime + d}) {
                int32_t x = 0;
                if (axis.TryPixelOfTime(x, t))
                    vline(Canvas, axis.WaveLeft + x, Cell);
            }
        }
        // A three-pixel bar at the centre. CenterPixel is used as a canvas position, unlike the
        // result of TryPixelOfTime, which needs WaveLeft added.
        Canvas.FillRect(
            RectLTRB(axis.CenterPixel - 1, Cell.top(), axis.CenterPixel + 2, RectBottom(Cell)));
    }
    if (s && ShowHGrids) {
        line(Canvas, Cell.left(), Cell.top(), RectRight(Cell), Cell.top());
        line(Canvas, Cell.left(), RectBottom(Cell) - 1, RectRight(Cell), RectBottom(Cell) - 1);
    }
    if (ShowGCenter) {
        QPen dotted(ToQColor(GetThemeColor(tciFont)));
        dotted.setStyle(Qt::DotLine);
        Canvas.Painter()->setPen(dotted);
        Canvas.Painter()->drawLine(axis.CenterPixel, Cell.top(), axis.CenterPixel,
                                   RectBottom(Cell) - 1);
    }
    // 6. Where the dragged active marker would go, 7. marker lines under the waveform.
    if (s && ready)
        paintDragPreview(s, Canvas, bandTop, RectBottom(Cell) - 1);
    // Comes before the check for a missing signal, so marker lines also run through rows that have
    // nothing to show.
    paintMarkerLines(Canvas, Cell);
    if (!s || !g)
        return;
    // 8. The waveform from the row's bitmap.
    const int32_t top = ready ? bandTop : Cell.top();
    // The height runs from top to the cell's bottom, so the bitmap can be drawn unscaled at top. A
    // row that is not ready uses the whole cell for its message, gutter included.
    updateRowBitmap(s, *g, Cell.width(), RectBottom(Cell) - top);
    Canvas.Painter()->drawImage(Cell.left(), top, g->RowBitmap);
    // 9.-10. Overlays.
    paintMarkerSpans(s, Canvas, Cell);
    TInstantMeasureData &im = m_model.Instant;
    // Only the row of the measured signal gets the overlay. A plot shows its value tag instead,
    // and only while a time is pinned.
    if (m_model.InstantMeasure && !im.NothingShown && im.Signal == s) {
        if (!s->ShowAsPlot) {
            Canvas.Font = MakeFont(QStringLiteral("Arial"), 8);
            DrawInstantOverlay(Canvas, im, axis, Cell);
        } else if (s->InstantPinned) {
            s->DrawPlotValueTag(Cell, *Canvas.Painter(), true, g->Plotndx, g->Dmode, Cell.left(),
                                s->InstantPinTime, axis.Span, axis.ViewStart);
        }
    }
    // Here rows are counted as grid rows; the header passes 0 for the same reason.
    paintQuickMeasure(Row + 1, Canvas, Cell);
}

// ---------------------------------------------------------------------------------------
// Header row and the other signal-row cells

void TWaveViewPainter::paintHeaderCell(int32_t Column, TCanvas &Canvas, const QRect &Cell)
{
    TWaveTimeAxis &axis = m_model.Axis;
    if (Column == 5) {
        TRulerInputs in;
        in.Markers = m_model.Markers;
        in.ActiveMarker = m_model.ActiveMarkerIndex;
        in.HotMarker = HotMarker;
        // Without a valid capture the capture fields of the ruler input keep their defaults.
        if (const TLADataBuff *b = captureOf(m_model)) {
            in.CaptureValid = true;
            in.FirstTime = b->FirstTime;
            in.LastTime = b->LastTime;
        }
        PaintTimeRuler(Canvas, Cell, axis, in);
        paintQuickMeasure(0, Canvas, Cell);
        return;
    }
    DimRect(&Canvas, Cell, 56);
    Canvas.Font = MakeFont(QStringLiteral("Arial"), 8);
    Canvas.Pen.Color = GetThemeColor(tciFrame);
    line(Canvas, Cell.left(), Cell.top(), RectRight(Cell), Cell.top());
    const TMarker *active =
        m_model.Markers ? m_model.Markers->GetMarker(m_model.ActiveMarkerIndex) : nullptr;
    if (Column == 0) {
        Canvas.Pen.Color = GetThemeColor(tciWindow);
        line(Canvas, Cell.left(), Cell.top(), Cell.left(), RectBottom(Cell));
        paintHelpButtons(Canvas, Cell);
    } else if (Column >= 1 && Column <= 3) {
        line(Canvas, Cell.left(), RectBottom(Cell) - 1, RectRight(Cell), RectBottom(Cell) - 1);
        // The active-marker readout spans the name, trigger and value columns.
        const std::vector<TWaveColumn> &c = axis.Columns;
        // The name, trigger and value header cells each draw this same box, and the clip leaves
        // each its own part. The geometry therefore must not depend on Column or Cell.left(), or
        // the parts would no longer join into one readout.
        const int32_t left = c[0].Width;
        const int32_t right = left + c[1].Width + c[2].Width + c[3].Width;
        const QRect box = RectLTRB(left, Cell.top(), right,
                                   Cell.top() + Canvas.TextHeight(QStringLiteral("X")) + 4);
        if (active && active->enabled) {
            const int64_t t = active->ActiveTime();
            QString text;
            // The difference is formatted as a magnitude and the sign put in front afterwards:
            // with the centre at 500, a marker at 300 gives the text for 200 with a minus.
            FormatTimeValue(false, text,
                            t > axis.CenterTime ? t - axis.CenterTime : axis.CenterTime - t);
            if (t < axis.CenterTime)
                text = QStringLiteral("-") + text;
            const bool comp = active->shadowactive;
            Canvas.Brush.Color = comp ? active->complementColor : active->color;
            Canvas.Pen.Color = comp ? active->color : active->complementColor;
            Canvas.FontColor = Canvas.Pen.Color;
            Canvas.Rectangle(box);
            Canvas.TextRect(RectLTRB(box.left() + 4, box.top(), RectRight(box), RectBottom(box)),
                            active->name + QStringLiteral(" @ ") + text,
                            tfVCenter | tfSingleLine | tfEndEllipsis);
        }
        if (Column == 2)
            paintTriggerModeButton(Canvas, Cell);
        // A column narrower than a line of text has no room for the source button. The letters
        // follow the numbering of ColumnValueSource that ValueText uses; other numbers show a
        // question mark.
        if (Column == 3 && Cell.width() > Canvas.TextHeight(QStringLiteral("X"))) {
            static const char *const kSources[] = {"@", "A", "M", "T"};
            const int32_t src = m_model.ColumnValueSource;
            const QRect button(Cell.left(), RectBottom(Cell) - 22, 20, 20);
            Canvas.Brush.Color = GetThemeColor(tciTitle);
            Canvas.Pen.Color = GetThemeColor(tciTitle);
            Canvas.Rectangle(button);
            Canvas.FontColor = GetThemeColor(tciTitleText);
            Canvas.TextRect(
                button, src >= 0 && src <= 3 ? QLatin1String(kSources[src]) : QStringLiteral("?"),
                tfCenter | tfVCenter | tfSingleLine);
        }
    } else if (Column == 4) {
        line(Canvas, Cell.left(), RectBottom(Cell) - 1, RectRight(Cell), RectBottom(Cell) - 1);
        if (active && m_model.ActiveMarkerIndex >= 1) {
            const int32_t mx = Cell.left() + Cell.width() / 2;
            const int32_t y = Cell.top() + 8;
            // Looks at the signal pointer alone, so a marker that only holds a signal name gets
            // hollow triangles although markerOnSignal may still match it by name.
            const bool attached = active->wf != nullptr;
            Canvas.Brush.Color = active->color;
            Canvas.Brush.Clear = !attached;
            Canvas.Pen.Color = attached ? active->complementColor : GetThemeColor(tciMarkerText);
            Canvas.Polygon({QPoint(mx - 7, y), QPoint(mx - 1, y - 6), QPoint(mx - 1, y + 6)});
            Canvas.Polygon({QPoint(mx + 7, y), QPoint(mx + 1, y - 6), QPoint(mx + 1, y + 6)});
            Canvas.Brush.Clear = false;
        }
    }
}

// Draws the expand glyph, the name box and the search spot, and stores their rectangles in the row
// data. These are image positions from the last paint, so they hold only until the row moves.
void TWaveViewPainter::paintNameCell(int32_t Row, TCanvas &Canvas, const QRect &Cell)
{
    TSignal *s = m_model.Signals()->GetSignal(Row);
    TGridSig *g = m_model.RowData(Row);
    Canvas.Brush.Color = GetThemeColor(tciWindow);
    Canvas.FillRect(Cell);
    if (!s || !g)
        return;
    const bool child = s->IsChildRow;
    // Three levels of indent: 2 pixels for a top row, 16 for its child and 28 for a child of a
    // child; deeper levels stay at 28.
    const int32_t indent =
        Cell.left() + (!child ? 2 : (s->parentSignal && s->parentSignal->IsChildRow ? 28 : 16));
    const int32_t middle = Cell.top() + Cell.height() / 2;
    g->GlyphRect = RectLTRB(indent, middle + 2, indent + 17, middle + 10);
    g->MenuRect = RectLTRB(indent, Cell.top(), indent + 17, Cell.top() + 14);
    const TColor frame = GetThemeColor(tciFrame);
    Canvas.Brush.Color = GetThemeColor(tciFont);
    Canvas.Pen.Color = GetThemeColor(tciFont);
    if (s->Expandable) {
        // An expanded row has a triangle filling the lower right corner, a collapsed one a
        // triangle pointing right. GlyphRect is set for rows without a glyph too, since the name
        // box starts at its right edge.
        const int32_t l = g->GlyphRect.left(), b = RectBottom(g->GlyphRect);
        if (g->exp)
            Canvas.Polygon({QPoint(l + 1, b - 1), QPoint(l + 7, b - 1), QPoint(l + 7, b - 7)});
        else
            Canvas.Polygon({QPoint(l + 1, b - 9), QPoint(l + 1, b - 1), QPoint(l + 5, b - 5)});
    }
    // Children, and parents that are expanded, give up the one-pixel gap at the shared edge, so
    // that a group reads as one block.
    const int32_t boxTop = child ? Cell.top() : Cell.top() + 1;
    const int32_t boxBottom = child || g->exp ? RectBottom(Cell) : RectBottom(Cell) - 1;
    // The box runs 4 pixels past the cell, so its rounded right corners are clipped away and that
    // side looks straight.
    const QRect box = RectLTRB(RectRight(g->GlyphRect), boxTop, RectRight(Cell) + 4, boxBottom);
    QPainter &p = *Canvas.Painter();
    p.setPen(ToQColor(frame));
    p.setBrush(ToQColor(frame));
    p.drawRoundedRect(box.adjusted(0, 0, -1, -1), 4, 4);
    // A row with a simple-search node has its quick-search hot spot at the box's right end,
    // when the box leaves room for some of the name beside it.
    g->SearchRect = QRect();
    int32_t textRight = RectRight(Cell);
    const int32_t spotLeft = RectRight(Cell) - 3 - QuickSearchSpotSize;
    // If this fails, SearchRect stays the empty rectangle, which contains no point, so a row that
    // has lost its spot leaves no old hit area behind.
    if (g->SimpleSearch && WaveSearchHooks.FindSimpleSearch &&
        spotLeft - box.left() >= 2 * QuickSearchSpotSize) {
        const int32_t top = (box.top() + RectBottom(box) - QuickSearchSpotSize) / 2;
        g->SearchRect = QRect(spotLeft, top, QuickSearchSpotSize, QuickSearchSpotSize);
        // Ends the name before the spot, so a long name gets its ellipsis there and does not run
        // underneath.
        textRight = spotLeft - 2;
        paintQuickSearchSpot(Row, Canvas, g->SearchRect);
    }
    Canvas.Font = MakeFont(QStringLiteral("Arial"), 10, true);
    Canvas.FontColor = GetThemeColor(tciFrameText);
    Canvas.TextRect(RectLTRB(box.left() + 4, box.top(), textRight, RectBottom(box)), s->Name,
                    tfVCenter | tfSingleLine | tfEndEllipsis);
    paintDropLines(Row + 1, Canvas, Cell);
}

// Shows the value of a ready signal, in the active marker's colours if that marker sits on this
// signal and in the signal's own colours otherwise. Text is left out when the column is narrower
// than a line is high.
void TWaveViewPainter::paintValueCell(int32_t Row, TCanvas &Canvas, const QRect &Cell)
{
    TSignal *s = m_model.Signals()->GetSignal(Row);
    TGridSig *g = m_model.RowData(Row);
    Canvas.Brush.Color = GetThemeColor(tciWindow);
    Canvas.FillRect(Cell);
    if (!s || !g || s->StatusCode() != SIGSTAT_READY ||
        Cell.width() <= Canvas.TextHeight(QStringLiteral("X")))
        return;
    const int32_t active = m_model.ActiveMarkerIndex;
    const TMarker *marker =
        m_model.Markers && active > 0 ? m_model.Markers->GetMarker(active) : nullptr;
    QString upper;
    // upper is filled for plots only, with the series name; it decides between the one-line and
    // the two-line layout below.
    const QString text = ValueText(Row, upper);
    if (marker && markerOnSignal(active, s)) {
        const bool comp = marker->shadowactive;
        Canvas.Brush.Color = comp ? marker->complementColor : marker->color;
        Canvas.FontColor = comp ? marker->color : marker->complementColor;
        Canvas.Pen.Color = GetThemeColor(tciFrame);
        Canvas.Rectangle(
            RectLTRB(Cell.left(), Cell.top() + 1, RectRight(Cell), RectBottom(Cell) - 1));
    } else {
        Canvas.Brush.Color = s->BgColor;
        Canvas.Pen.Color = GetThemeColor(tciFrame);
        Canvas.FontColor = s->Color;
        Canvas.Rectangle(Cell);
    }
    Canvas.Pen.Color = GetThemeColor(tciGrid);
    line(Canvas, Cell.left(), Cell.top(), RectRight(Cell), Cell.top());
    line(Canvas, Cell.left(), RectBottom(Cell) - 1, RectRight(Cell), RectBottom(Cell) - 1);
    if (upper.isEmpty()) {
        Canvas.TextRect(Cell, text, tfCenter | tfVCenter | tfSingleLine | tfEndEllipsis);
        return;
    }
    // The series name sits on the middle, the value below it.
    const int32_t middle = Cell.top() + Cell.height() / 2;
    const int32_t th = Canvas.TextHeight(upper);
    // In a row too short for two lines the name is cut at the cell's top and does not start above
    // it.
    Canvas.TextRect(
        RectLTRB(Cell.left(), std::max(Cell.top(), middle - th), RectRight(Cell), middle), upper,
        tfCenter | tfVCenter | tfSingleLine | tfEndEllipsis);
    Canvas.TextRect(RectLTRB(Cell.left(), middle, RectRight(Cell), RectBottom(Cell)), text,
                    tfCenter | tfVCenter | tfSingleLine | tfEndEllipsis);
}

// Picks a time from the column's value source, then reads the signal at that time. A missing row,
// or source 1 without an active marker above 0, gives a question mark. The signal's status is not
// checked here; paintValueCell does that before calling.
QString TWaveViewPainter::ValueText(int32_t Row, QString &UpperLine)
{
    UpperLine.clear();
    TSignal *s = m_model.Signals() ? m_model.Signals()->GetSignal(Row) : nullptr;
    const TGridSig *g = m_model.RowData(Row);
    QString text = QStringLiteral("?");
    if (!s || !g)
        return text;
    const int32_t active = m_model.ActiveMarkerIndex;
    const TMarker *marker =
        m_model.Markers && active > 0 ? m_model.Markers->GetMarker(active) : nullptr;
    int64_t t = 0;
    // 0 is the centre time, 1 the active half of the active marker, 2 the mouse time. Source 3 and
    // all other numbers leave t at 0.
    switch (m_model.ColumnValueSource) {
    case 0:
        t = m_model.Axis.CenterTime;
        break;
    case 1:
        if (!marker)
            return text;
        t = marker->ActiveTime();
        break;
    case 2:
        t = m_model.Instant.MouseTime;
        break;
    default:
        break;
    }
    if (s->ShowAsPlot) {
        const int32_t series = std::clamp(g->Plotndx, 0, int32_t(s->PlotSeries.size()) - 1);
        s->PlotValueTextAtTime(series, g->Dmode, text, t);
        UpperLine = s->PlotSeries[size_t(series)].name;
    } else if (s->IsDecoded()) {
        s->GetDecodedTextAt(g->Dmode, 0, text, t);
    } else if (s->GetSigType() == 0) {
        // Signals of type 0 are formatted with a fixed 2, so the row's Dmode has no effect on
        // them.
        s->FormatValueAtTime(2, false, text, t);
    } else {
        s->FormatValueAtTime(g->Dmode, true, text, t);
    }
    return text;
}

// Draws the button with the previous and next triangles and stores its rectangle for hit tests. A
// disabled signal returns first and keeps the MeasureRect it had.
void TWaveViewPainter::paintMeasureCell(int32_t Row, TCanvas &Canvas, const QRect &Cell)
{
    TSignal *s = m_model.Signals()->GetSignal(Row);
    TGridSig *g = m_model.RowData(Row);
    if (!s || !g || !s->Enabled)
        return;
    Canvas.Brush.Color = GetThemeColor(tciWindow);
    Canvas.Pen.Color = GetThemeColor(tciGrid);
    Canvas.Rectangle(Cell);
    const int32_t middle = Cell.top() + Cell.height() / 2;
    // 20 pixels high around the middle: a cell from 100 to 140 has its button at 110 to 130.
    g->MeasureRect = RectLTRB(Cell.left() + 2, middle - 10, RectRight(Cell) - 2, middle + 10);
    // A plot whose series is switched off shows its first enabled series.
    const TPlotSeriesRec *series = nullptr;
    if (s->ShowAsPlot) {
        const auto enabled = [&](int32_t I) {
            return I >= 0 && I < int32_t(s->PlotSeries.size()) && s->PlotSeries[size_t(I)].enabled;
        };
        // The condition checks Plotndx again after each step, so the search ends at the first
        // enabled series: with 0 and 1 off and 2 on, Plotndx goes from 0 to 2. The choice is kept
        // in the row data, where the value and waveform cells read it as well. If no series is
        // enabled, Plotndx stays and the signal's own colours are used.
        for (int32_t i = 0; !enabled(g->Plotndx) && i < int32_t(s->PlotSeries.size()); ++i)
            if (enabled(i))
                g->Plotndx = i;
        if (enabled(g->Plotndx))
            series = &s->PlotSeries[size_t(g->Plotndx)];
    }
    // HotItemRow counts grid rows, hence the + 1.
    const bool hot = m_model.HotItem == 11 && m_model.HotItemRow == Row + 1;
    TColor fill = series ? series->color : s->BgColor;
    TColor ink = series ? GetThemeColor(tciWindow) : s->Color;
    if (hot)
        std::swap(fill, ink);
    Canvas.Brush.Color = fill;
    // After the exchange for a hot button, fill holds the colour ink had before, so an ordinary
    // signal keeps the same outline whether hot or not. A plot's outline is black in both states.
    Canvas.Pen.Color = series ? TColor(clBlack) : (hot ? fill : ink);
    Canvas.Rectangle(g->MeasureRect);
    // Left and right triangles: the previous and next change of the signal.
    Canvas.Brush.Color = ink;
    Canvas.Pen.Color = ink;
    const QRect &r = g->MeasureRect;
    const int32_t cy = middle;
    Canvas.Polygon(
        {QPoint(r.left() + 2, cy), QPoint(r.left() + 7, cy - 5), QPoint(r.left() + 7, cy + 5)});
    Canvas.Polygon({QPoint(RectRight(r) - 3, cy), QPoint(RectRight(r) - 8, cy - 5),
                    QPoint(RectRight(r) - 8, cy + 5)});
    Canvas.Pen.Color = GetThemeColor(tciGrid);
    line(Canvas, Cell.left(), Cell.top(), RectRight(Cell), Cell.top());
    line(Canvas, Cell.left(), RectBottom(Cell) - 1, RectRight(Cell), RectBottom(Cell) - 1);
}

} // namespace kel
