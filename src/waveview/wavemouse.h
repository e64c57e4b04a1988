#pragma once

#include <QPoint>
#include <QString>
#include <cstdint>

namespace kel {

// "Click to bring @ to Edge (SHIFT = Edge to @)": exchanges the plain and the Shift click on a
// waveform (an environment option, not stored; off at start).
inline bool ClickBringsCenterToEdge = false;

// Screen cursor numbers of the waveform view (the program's cursor set).
enum TWaveCursor : int32_t
{
    wcDefault = 0,
    wcMarkerLeft = 1,  // + marker - 1: "M1L".."M6L"
    wcMarkerRight = 7, // "M1R".."M6R"
    wcMarkerUp = 13,   // "M1UP".."M6UP"
    wcMarkerDown = 19, // "M1DOWN".."M6DOWN"
    wcHandXY = 25,
    wcHandX = 26,
    wcHandY = 27,
    wcScrollCenter = 28,
    wcMoveRow = 29,
    wcPointUp = 30,
    wcZoom = 31,
    wcMarkerCDown = 32, // "M1CDOWN".."M6CDOWN"
    wcHandPoint = 100,  // standard cursors
    wcHelp = 101,
    wcSizeAll = 102
};

// The interaction state of the grid (not persisted).
struct TWaveMouseState
{
    Qt::MouseButtons Buttons;
    int32_t HotArea = 0;
    int32_t PressedCol = -1;
    QPoint PressPoint{-1, -1};
    int64_t CenterAtPress = 0;
    int64_t MouseTime = 0;
    int64_t PrevMouseTime = 0;
    int32_t PrevX = 0;
    int32_t GrabbedMarker = -1;
    bool GrabbedHalf = false; // the complement half
    bool FlagGrab = false;
    bool CtrlActivated = false;
    bool AllMarkersArmed = false;
    bool MarkerAssignedAtPress = false;
    bool PopupClosedByPress = false;
    int32_t PendingPopup = 0; // 1 trigger-mode selector, 2 simple-trigger editor, 3 quick search
    int32_t Cursor = wcDefault;
    QString Hint;
    // Drag gestures.
    int32_t DraggedMarker = -1;
    int64_t SnapTarget = 0;
    bool MarkerInRows = false;
    bool ScrollDecided = false;
    bool ScrollVertical = false;
    int32_t LastScrollY = 0;
    bool ZoomBoxActive = false;
    bool CenterGrabZone = false;
    bool CenterDrag = false;
    bool RowDrag = false;
    // Plot handles.
    bool PlotHovered = false;
    bool PlotDrag = false;
    int32_t PlotRow = -1; // grid row
    int32_t PlotSeries = 0;
    int32_t PlotGrab = 0;
    QPoint PlotLast{-1, -1};
    // Middle-button quick measurement.
    bool QuickShown = false;
    bool Measuring = false;
    bool Tracking = false;
    bool QuickDismissing = false;
    int64_t MeasuredStart = 0;
    int64_t MeasuredEnd = 0;
};

} // namespace kel
