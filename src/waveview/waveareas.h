#pragma once

// The hit-test table and the area hints as pure functions; the mouse handling is wavemouse.cpp and
// wavegestures.cpp. The grid tracks the buttons it was pressed with itself (TWaveMouseState), so
// drags do not depend on the platform's button state. Screen cursors are numbers (TWaveCursor)
// mapped to standard Qt shapes. "Time at grid x" in the ruler is the time of the nearest division
// tick. A press that closes a trigger pop-up owns its release, so the release never reopens it.

#include <QRect>
#include <QString>
#include <cstdint>

namespace kel {

// Hot areas of the waveform grid (the view's hot item codes).
enum TWaveArea : int32_t
{
    waNone = 0,
    waRowHandle = 1,
    waMarkerSnap = 2,
    waTriggerMode = 3,
    waSimpleTrigger = 4,
    waRuler = 8,
    waMarkerFlags = 9,
    waWaveform = 10,
    waMeasureBox = 11,
    waRowName = 12,
    waAllMarkers = 13,
    waValueCell = 14,
    waHeaderText = 15,
    waValueBand = 16,
    waValueSource = 17,
    waRowMenu = 18,
    waRowGlyph = 19,
    waHandleHeader = 20,
    waMouseHelp = 21,
    waKeyHelp = 22,
    waTimePerDiv = 23,
    waQuickSearch = 24 // the quick-search hot spot of a row with a simple-search node
};

// Marker flags in the ruler: 7 flags (trigger and M1..M6) of 16 pixels, then the
// all-markers flag.
inline constexpr int32_t MarkerFlagWidth = 16;
inline constexpr int32_t MarkerFlagCount = 7;

// What the hit test needs of the cell under the point (grid-area coordinates, right and
// bottom exclusive).
struct TWaveAreaCell
{
    int32_t Col = -1;
    bool Header = false;
    QRect Cell;
    // Signal rows: the row's rectangles as the painter placed them, and its signal's state.
    QRect GlyphRect;
    QRect MenuRect;
    QRect MeasureRect;
    QRect SearchRect;
    bool Expandable = false;
    bool TopLevel = true;
    bool Measurable = false; // enabled and not ignored
};

// The area code of (X, Y) in the cell.
int32_t WaveAreaAt(const TWaveAreaCell &Cell, int32_t X, int32_t Y);

// How a signal's own edge search steps, for the snap hints.
enum class TSnapKind
{
    Plot,
    Decoded,
    Bus,
    Bool,
    Other
};

// What the area hints read besides the area.
struct TWaveHintState
{
    int32_t Flag = 0; // flag index under the pointer (area 9)
    TSnapKind Kind = TSnapKind::Other;
    bool SnapToFrames = false; // "snapto"
    bool SnapToCycle = false;  // "snapcycle"
    bool SignalRow = false;
    QString RowName;          // full name of the row's signal
    int32_t ValueSource = -1; // 0 centre, 1 active marker, 2 mouse, 3 trigger
    int32_t ActiveMarker = -1;
    bool ComplementActive = false;
    bool MarkerOnRow = false; // the active marker is attached to the row's signal
    bool MarkerAttached = false; // the active marker is attached to a signal
    int32_t TriggerMode = 0;     // 0 always, 1 never, 2 simple, 3 advanced
};

// The hint of an area (lines separated by carriage returns; empty for none).
QString WaveAreaHint(int32_t Area, const TWaveHintState &State);
// The snap lines of a measure box (Marker false) or of the value cell (Marker true).
QString WaveSnapHintLines(TSnapKind Kind, bool SnapToFrames, bool SnapToCycle, bool Marker);
QString ValueSourceText(int32_t Source, const QString &None);

// Plot handles: the handle of a series sits in the cell's band (top + 3 .. bottom - 3) at its
// vertical offset (percent of the band; a signed series from the band's middle).
int32_t PlotHandleY(const QRect &Cell, int32_t Offset, bool Signed);
// The box of series Series' handle at height Y.
QRect PlotHandleBox(const QRect &Cell, int32_t Series, int32_t Y);
// A gain after a horizontal drag of Dx pixels (right lowers it): 0.1 .. 10 on a scale of 200
// steps with 1.0 in the middle.
double PlotGainAfterDrag(double Gain, int32_t Dx);
// The vertical offset for a handle dragged to Y (grabbed GrabOffset pixels from its centre).
int32_t PlotOffsetAt(const QRect &Cell, int32_t GrabOffset, int32_t Y, bool Signed);

} // namespace kel
