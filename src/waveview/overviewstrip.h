#pragma once

// The overview strip's mapping, painting and click rules apart from its paint box BirdBox
// (wavebirdbox.cpp), which sits under the grid and is repainted with every view repaint.

#include <QRect>
#include <QString>
#include <array>
#include <cstdint>

class QPainter;

namespace kel {

class TMarkers;

// One marker tick of the overview strip (slot i the main half of marker i, i + 7 its
// complement).
struct TOverviewTick
{
    int32_t Left = 0;
    int32_t Centre = 0;
    int32_t Right = 0;
    bool Present = false;
};

// What the strip shows: the capture and the view's window over it.
struct TOverviewRange
{
    bool HasData = false;
    int64_t DataStart = 0;
    int64_t DataEnd = 0;
    int64_t CenterTime = 0;
    int64_t Span = 0;
};

// The overview strip of a waveform view apart from its widget: the mapping of the whole
// capture (and the view, when it lies beyond the data) onto the strip's width, its painting,
// and the state of a press, drag or Ctrl+click in it.
class TOverviewStrip
{
public:
    static constexpr int32_t TickCount = 14;

    // Takes the range and the strip's size; computes the overview start and length.
    void SetRange(const TOverviewRange &Range, int32_t Width, int32_t Height);
    int32_t PixelOf(int64_t Time) const;
    // The time under strip pixel X.
    int64_t TimeAt(int32_t X) const;
    int64_t ViewStart() const;
    int64_t ViewEnd() const;

    // Paints the strip; Active is the view's active marker (-1 none).
    void Paint(QPainter &Canvas, const TMarkers *Markers, int32_t Active);

    // Press, move and release in strip pixels. Move returns true with the new centre time
    // while dragging; Release gives the centre time of a click (and with Ctrl the tick slot
    // hit, -1 none). Both return false when nothing is to happen.
    void Press(int32_t X, int32_t Y);
    bool Move(int32_t X, int64_t &Center);
    bool Click(int32_t X, bool Ctrl, const TMarkers *Markers, int64_t &Center, int32_t &Slot) const;
    // The present tick whose span holds X, the nearest centre first; -1 none.
    int32_t TickAt(int32_t X) const;
    // The strip's hint for the pointer at X.
    QString Hint(int32_t X, int32_t Y) const;

    TOverviewRange Range;
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t Start = 0;  // os
    int64_t Length = 0; // L
    long double TicksPerPixel = 1;
    QRect DataBand;
    QRect ViewWindow;
    std::array<TOverviewTick, TickCount> Ticks{};
    QPoint PressPoint{-1, -1};
    int32_t GrabOffset = 0;
    bool Dragging = false;

private:
    void paintViewWindow(QPainter &Canvas, int32_t X1, int32_t Top, int32_t X2, int32_t Bottom);
    void paintMarker(QPainter &Canvas, const TMarkers *Markers, int32_t Index, bool Highlight,
                     int32_t Active);
    void paintTick(QPainter &Canvas, int32_t Slot, int64_t Time, bool Complement, uint32_t Color,
                   uint32_t Outline);
};

} // namespace kel
