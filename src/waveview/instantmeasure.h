#pragma once

// The instant measurement's update and repaint decision apart from the widget
// (TInstantMeasureView), with the overlay geometry as a pure layout. The tolerance's lower bound is
// half the sample period in ticks (SamplePeriod), not its product with the time scale.

#include "waveview/wavegridsig.h"

#include <QRect>
#include <cstdint>

namespace kel {

class TSignal;
class TWaveTimeAxis;
class TCanvas;

// What one mouse move hands the instant measurement.
struct TInstantMeasureInput
{
    TSignal *Signal = nullptr; // the signal of the row under the mouse, or none
    int32_t Row = -1;
    bool Shift = false;
    int64_t Time = 0;
    bool Focused = true;       // the view has the focus: the mouse time is taken
    bool CaptureValid = false; // a valid capture is displayed
    bool Busy = false;         // a capture is fetched or processed
    int64_t Span = 0;
    int64_t SamplePeriod = 1; // ticks per sample
};

// Repaints the instant measurement asks for.
class TInstantMeasureView
{
public:
    virtual ~TInstantMeasureView() = default;
    virtual void RepaintWholeView() = 0;
    virtual void RedrawWaveCell(int32_t Row) = 0;
};

// The tolerance around the mouse time: half a ruler tick, at least half a sample.
int64_t InstantMeasureTolerance(int64_t Span, int64_t SamplePeriod);

// Updates the record for the row and time under the mouse and repaints what changed.
void UpdateInstantMeasure(TInstantMeasureData &D, const TInstantMeasureInput &In,
                          TInstantMeasureView &View);
// Removes a shown measurement (releasing a pin) and repaints.
void ClearInstantMeasure(TInstantMeasureData &D, bool Shift, TInstantMeasureView &View);

// Geometry of the overlay in a waveform cell, computed apart from the painting.
struct TInstantOverlay
{
    bool Visible = false;
    int32_t X1 = 0, X2 = 0;
    QRect Backdrop;
    bool TextInside = false; // between the two line pieces
    bool TextRight = false;  // outside: right of x2, else left of x1
    bool DrawLine = false;   // false when the ends are 12 pixels or less apart
    bool ArrowsInward = false;
    QRect TextRect;
};

TInstantOverlay LayoutInstantOverlay(const TInstantMeasureData &D, TWaveTimeAxis &Axis,
                                     const QRect &Cell, int32_t TextWidth, int32_t TextHeight);
// Draws the overlay into the measured row's waveform cell (font set by the caller).
void DrawInstantOverlay(TCanvas &Canvas, TInstantMeasureData &D, TWaveTimeAxis &Axis,
                        const QRect &Cell);

} // namespace kel
