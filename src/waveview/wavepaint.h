#pragma once

// TWaveViewPainter draws every cell. A row bitmap (QImage, ARGB32 with real alpha instead of a
// colour key) is drawn by the signal only when its redraw flag is set or the time window it was
// drawn for (view start, span, size) differs, so every view, focused or not, shows current rows; a
// not-ready row shows its status text on every paint. The painting reads the [WView] switches of
// core/shellglobals.h. bench/bench_waveview.cpp times whole-view repaints (16 rows, 1600 pixels)
// over 10 and 100 million transitions, cold and warm, and a zoom step and a one-screen scroll with
// their repaints.

#include <QFont>
#include <QImage>
#include <QRect>
#include <cstdint>

namespace kel {

class TCanvas;
class TGridSig;
class TSignal;
class TWaveViewModel;

inline constexpr int32_t GutterHeight = 16;
inline constexpr int32_t WaveHeaderHeight = 44;
// The side of a row's quick-search hot spot.
inline constexpr int32_t QuickSearchSpotSize = 14;

// Paints a waveform view's grid: the header row (readout, buttons, time ruler) and one row
// per signal, each waveform from the row's cached bitmap, which the signal draws only when
// the row is marked for redrawing. Coordinates are those of the drawing area.
class TWaveViewPainter
{
public:
    explicit TWaveViewPainter(TWaveViewModel &Model) : m_model(Model) {}

    // The whole grid into Image (the drawing area), signal rows from FirstRow on.
    void Render(QImage &Image, int32_t FirstRow = 0);
    // One cell: column 0..5, grid row (0 the header, r the signal row r - 1).
    void PaintCell(int32_t Column, int32_t GridRow, TCanvas &Canvas, const QRect &Cell);

    // Height of a grid row and the grid row at a y position (-1 below the last row).
    int32_t RowHeight(int32_t GridRow) const;
    int32_t GridRowAt(int32_t Y, int32_t FirstRow = 0) const;
    // The zoom-selection band over the rows of Area, darkened.
    void PaintZoomBand(TCanvas &Canvas, const QRect &Area);

    // The value-column text of a signal row at the column's source time ("?" without a
    // time); a plotted signal also gives its series name as the upper line.
    QString ValueText(int32_t Row, QString &UpperLine);

    QFont WindowFont;
    // DrawWave calls so far (the costly step; tests and benchmarks read it).
    int64_t DrawWaveCalls = 0;
    // The active marker's hot row and marker under the mouse in the ruler (-1 none).
    int32_t HotMarker = -1;

private:
    void paintWaveCell(int32_t Row, TCanvas &Canvas, const QRect &Cell);
    void paintHeaderCell(int32_t Column, TCanvas &Canvas, const QRect &Cell);
    void paintNameCell(int32_t Row, TCanvas &Canvas, const QRect &Cell);
    void paintValueCell(int32_t Row, TCanvas &Canvas, const QRect &Cell);
    void paintMeasureCell(int32_t Row, TCanvas &Canvas, const QRect &Cell);
    void paintMarkerLines(TCanvas &Canvas, const QRect &Cell);
    // wavecells.cpp
    void paintHandleCell(int32_t GridRow, TCanvas &Canvas, const QRect &Cell);
    void paintHelpButtons(TCanvas &Canvas, const QRect &Cell);
    void paintTriggerCell(int32_t Row, TCanvas &Canvas, const QRect &Cell);
    void paintTriggerModeButton(TCanvas &Canvas, const QRect &Cell);
    void paintQuickSearchSpot(int32_t Row, TCanvas &Canvas, const QRect &Spot);
    void paintDropLines(int32_t GridRow, TCanvas &Canvas, const QRect &Cell);
    void paintQuickMeasure(int32_t GridRow, TCanvas &Canvas, const QRect &Cell);
    void paintDragPreview(TSignal *S, TCanvas &Canvas, int32_t Top, int32_t Bottom);
    void paintMarkerSpans(TSignal *S, TCanvas &Canvas, const QRect &Cell);
    void updateRowBitmap(TSignal *S, TGridSig &G, int32_t Width, int32_t Height);
    bool markerOnSignal(int32_t Index, TSignal *S) const;

    TWaveViewModel &m_model;
};

} // namespace kel
