#pragma once

#include "signals/signallist.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

namespace kel {

class TSSdata;
class TSignal;

// Remembered settings of one child row (one channel group) of an expandable row.
struct SigExpandArray
{
    QString Name; // ":" + the channel group's name
    bool Spare = false;
    bool Expanded = false;
    bool Swap = true;
    int32_t Dmode = 0;
    QString DmodeStr = QStringLiteral("Default");
    int32_t RowHeight = 0;
    uint8_t WFcft = 5;
};

// The row data a waveform view keeps for each of its rows: settings, hit areas of the name
// and measurement cells (placed by every paint), the cached waveform bitmap and the row's
// simple-search node (the search manager's, looked up by the row's name path).
class TGridSig : public TRowData
{
public:
    TGridSig() = default;
    TGridSig(const QRect &Rect, int32_t Height, bool SwapRows, uint8_t Format, int32_t Mode,
             bool Measure);

    bool exp = false;
    QRect GlyphRect;
    QRect MenuRect;
    QRect MeasureRect;
    // The quick-search hot spot; empty when the row has no simple-search node.
    QRect SearchRect;
    int32_t Plotndx = 0;
    int32_t rowheight = 0;
    bool swap = true;
    uint8_t WFcft = 0;
    int32_t Dmode = 0;
    bool ShowMeasure = false;
    // The row's waveform as last drawn, and whether it must be drawn again before it is shown.
    QImage RowBitmap;
    bool redraw = true;
    // The time window the bitmap was drawn for; another one draws it again.
    int64_t DrawnStart = 0;
    int64_t DrawnSpan = -1;
    std::vector<SigExpandArray> ChildSettings;
    TSSdata *SimpleSearch = nullptr;
};

// The measurement under the mouse (instant measurement).
struct TInstantMeasureData
{
    bool NothingShown = true;
    bool Changed = false;
    bool Pinned = false;
    bool EdgeValid[3] = {false, false, false};
    bool LastShift = false; // Shift state of the previous repaint decision
    TSignal *Signal = nullptr;
    int32_t Row = -1;
    int32_t EdgeX[3] = {0, 0, 0};
    int64_t MouseTime = 0;
    int64_t EdgeTime[3] = {0, 0, 0};
    QString Text = QStringLiteral("?");
    QString SignalName = QStringLiteral("None");
};

// The quick (drag) measurement between two points.
struct TQuickMeasureData
{
    bool Shown = false;
    int32_t Row1 = -1;
    int32_t Row2 = -1;
    int64_t Time1 = 0;
    int64_t Time2 = 0;
    int64_t Snapped1 = 0;
    int64_t Snapped2 = 0;
    int32_t X1 = 0;
    int32_t X2 = 0;
};

} // namespace kel
