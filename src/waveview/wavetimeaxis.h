#pragma once

// TWaveTimeAxis is the time window as plain arithmetic (time and pixel conversions with their
// sentinels, zoom, column fitting, scrolling, the 256-entry view history); its effects (link group,
// published span, modified mark, row caches, repaint) go out through TWaveAxisListener, which the
// window implements.

#include <array>
#include <cstdint>
#include <vector>

namespace kel {

// Limits of a waveform view's times: the centre time stays within ViewTimeLimit; every time
// computed from a position or taken as a range end within TimeLimit (the link groups' limit).
inline constexpr int64_t ViewTimeLimit = 151'200'000'000'000'000LL;
inline constexpr int64_t TimeLimit = 151'200'000'000'000'001LL;
// PixelOfTime results for a time outside the view.
inline constexpr int32_t PixelLeftOfView = -2'147'483'647 - 1;
inline constexpr int32_t PixelRightOfView = -2'147'483'647;
inline constexpr int32_t DivisionsPerScreen = 10;
inline constexpr int32_t ViewHistorySize = 256;
inline constexpr int32_t WaveColumnCount = 6;
inline constexpr int32_t WaveColumn = 5;

// Nearest integer, halves to even; and the two-decimal rounding Trunc(v x 100 + 0.5) / 100.
int64_t RoundTime(long double V);
long double Round2(long double V);
int64_t ClampTime(int64_t Time, int64_t Limit);

// One column of the view's grid as the axis sees it.
struct TWaveColumn
{
    int32_t Width = 0;
    int32_t MinWidth = 0;
    bool Sizable = false;
};

struct TViewHistoryEntry
{
    int32_t ZoomIndex = 10;
    int64_t CenterTime = 0;
    bool operator==(const TViewHistoryEntry &) const = default;
};

// The ring of the view history: Write is the last recorded entry, View the one shown, Count
// the entries that can be stepped back to (at most 255), BackCount the steps taken back.
struct TViewHistory
{
    std::array<TViewHistoryEntry, ViewHistorySize> Entries{};
    int32_t Write = 0;
    int32_t View = 0;
    int32_t Count = 0;
    int32_t BackCount = 0;
    bool Lock = false;
};

// What a change of the time axis sets off outside the arithmetic (the view fills it).
class TWaveAxisListener
{
public:
    virtual ~TWaveAxisListener() = default;
    // The centre time changed through SetCenterTime (the link group is to be told).
    virtual void AxisCenterTimeChanged(int64_t Time) { (void)Time; }
    // Every recomputation: published span, time references, OnSpanChange.
    virtual void AxisSpanChanged() {}
    // After a recomputation (overview strip, quick-measurement pixels); with Notify the
    // project is to be marked modified.
    virtual void AxisRecalculated(bool Notify) { (void)Notify; }
    virtual void AxisRowCachesInvalid() {}
    virtual void AxisRepaint() {}
    // Recording is suppressed while a project is being opened.
    virtual bool AxisProjectOpening() const;
};

// The time window of a waveform view: centre time, zoom, the column widths it fits, the
// conversions between times and x positions (drawing-area coordinates) and the view history.
// Pure arithmetic; the view forwards the effects through the listener.
class TWaveTimeAxis
{
public:
    TWaveTimeAxis();

    void SetListener(TWaveAxisListener *Listener) { m_listener = Listener; }

    // Conversions
    int64_t TimeAtPixel(int32_t X) const;
    int64_t TimeAtMouseX(int32_t X) const; // X in paint-box coordinates
    int32_t PixelOfTime(int64_t Time);
    bool TryPixelOfTime(int32_t &X, int64_t Time) const;
    int32_t ClampedPixelOfTime(int32_t Left, int32_t Right, int32_t Margin, int64_t Time);
    int32_t CenterGridX() const { return GridLines[0]; }
    bool SnapToGridLine(int32_t &X) const;

    // View changes
    void SetCenterTime(int64_t Time);
    void SetZoomIndex(int32_t Index);
    void RecalcTimeAxis(bool Notify);
    void SetView(int32_t Zoom, int64_t Center);
    void ZoomIn();
    void ZoomOut();
    void ZoomMaxIn();
    void ZoomToRange(int64_t Time1, int64_t Time2);
    void ScrollDivisions(int32_t Count);
    void PlaceCenterAt(bool Move, int64_t Time);
    // Keep the time window steady over a change of column widths or of the area's width
    // (AreaWidth below 0: columns only).
    void ColumnsResized();
    void AreaResized(int32_t NewAreaWidth);

    // View history
    void RecordViewHistory();
    void StepViewHistory(bool Forward);
    void GotoViewHistory(int32_t Position);

    // State (read by the painters; written directly by loading)
    int64_t CenterTime = 0;
    int32_t ZoomIndex = 10;
    int64_t Span = 100;
    int32_t CenterPixel = 0;
    int32_t WaveLeft = 0;
    int32_t WaveRight = 0;
    int32_t WaveWidth = 150;
    long double TimePerPixel = 0;
    int64_t ViewStart = 0;
    std::array<int32_t, 11> GridLines{};

    // The six columns of the grid and the drawing area's left edge and width.
    std::vector<TWaveColumn> Columns;
    int32_t AreaLeft = 1;
    int32_t AreaWidth = 0;

    TViewHistory History;

private:
    void calcGridLines();
    void fitColumns();
    void recalcTimePerPixel();
    int32_t offsetOf(int64_t Time) const;

    TWaveAxisListener m_nullListener;
    TWaveAxisListener *m_listener = nullptr;
    TWaveAxisListener &events() { return m_listener ? *m_listener : m_nullListener; }
};

// The default columns of a waveform view for a paint box of the given width.
std::vector<TWaveColumn> DefaultWaveColumns(int32_t PaintBoxWidth);

} // namespace kel
