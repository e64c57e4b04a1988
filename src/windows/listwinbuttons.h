#pragma once

// Pieces the table and decoded-list windows share: their tool buttons and the time, unit,
// marker and Goto menu entries (the panel that reports its resizes is TResizePanel of
// kmdockwin.h).

#include "windows/kmdockwin.h"

#include <QMenu>
#include <QToolButton>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QPainter;
class QString;

namespace kel {

class Tbasekmform;
class TMarkers;
class TSignals;

enum class TListGlyph
{
    Search,
    Clock,
    Compress,
    Names,
    Frames,
    Width
};

// A 30 x 30 flat tool button with a drawn glyph that reports presses and releases of any
// mouse button (the right button does not open a context menu).
class TListToolButton : public QToolButton
{
public:
    TListToolButton(const QString &Hint, TListGlyph Glyph, QWidget *Parent = nullptr);
    std::function<void(Qt::MouseButton Button)> OnDown;
    std::function<void(Qt::MouseButton Button)> OnUp;

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
};

// The time-units panel ("PanTU"): shows the unit text, hint "Time Units".
QToolButton *MakeTimeUnitButton(QWidget *Parent);

// The unit entries "&Auto", "&ns" .. "&Wks" (units 9, 0 .. 7), checkable and exclusive;
// with Caption a title item "Select Time Units" first.
void AddTimeUnitItems(QMenu *Menu, std::vector<QAction *> &Items,
                      const std::function<void(int32_t Unit)> &OnUnit, bool Caption = true);
// Checks the entry of Unit ("&Auto" for a unit outside 0 .. 7).
void CheckTimeUnitItems(const std::vector<QAction *> &Items, int32_t Unit);

// "Ti&me" ("&Absolute", "&Delta") and "&Units" submenus of a window menu.
void AddListTimeMenus(QMenu *Menu, QAction *&Absolute, QAction *&Delta,
                      std::vector<QAction *> &UnitItems,
                      const std::function<void(bool Absolute)> &OnTimeMode,
                      const std::function<void(int32_t Unit)> &OnUnit);

// "Goto &Trigger", "&Goto Marker" 1..6, "Goto &Other" (Top, Bottom, link-group times),
// "&Set Marker" 1..6 and "&Clear Marker" 1..6 and "A&ll".
struct TListMarkerMenuHandlers
{
    std::function<void(int32_t Marker)> GoToMarker, SetMarker, ClearMarker;
    std::function<void()> ClearAll, Top, Bottom;
    std::function<void(int32_t Group)> LinkGroupTime; // group index 0..3
};
void AddListMarkerMenus(QMenu *Menu, const TListMarkerMenuHandlers &Handlers);

// The time and unit submenus, the marker and Goto entries and "&Print", "Save &Image" and
// "Export" of a list window's menu, and its time-units pop-up, bound to the window's handlers
// of those names. Returns the three output entries.
struct TListOutputItems
{
    QAction *Print = nullptr, *Image = nullptr, *Export = nullptr;
};
TListOutputItems AddListOutputItems(QMenu *Menu, const char *PrintName,
                                    const std::function<void(bool ToImage)> &Print,
                                    const std::function<void()> &Export);
QMenu *MakeTimeUnitMenu(QWidget *Parent, std::vector<QAction *> &Items,
                        const std::function<void(int32_t Unit)> &OnUnit);
template <class W> TListOutputItems AddListWindowMenus(W &Win, QMenu *Menu, const char *PrintName)
{
    AddListTimeMenus(
        Menu, Win.Absolute1, Win.Delta1, Win.UnitItems,
        [&Win](bool Absolute) { Win.SetAbsoluteTime(Absolute); },
        [&Win](int32_t Unit) { Win.SetTimeUnit(Unit); });
    TListMarkerMenuHandlers h;
    h.GoToMarker = [&Win](int32_t i) { Win.GoToMarkerClick(i); };
    h.SetMarker = [&Win](int32_t i) { Win.SetCursorClick(i); };
    h.ClearMarker = [&Win](int32_t i) { Win.clrcrsrClick(i); };
    h.ClearAll = [&Win] { Win.ClrAllMarkersClick(); };
    h.Top = [&Win] { Win.BbeginClick(); };
    h.Bottom = [&Win] { Win.BendClick(); };
    h.LinkGroupTime = [&Win](int32_t g) { Win.GoToLinkGroupTime(g); };
    AddListMarkerMenus(Menu, h);
    TListOutputItems out = AddListOutputItems(
        Menu, PrintName, [&Win](bool ToImage) { Win.PrintWindow(ToImage); },
        [&Win] { Win.exportlist1Click(); });
    Win.PopupTUMenu1 =
        MakeTimeUnitMenu(&Win, Win.TUMenuItems, [&Win](int32_t Unit) { Win.SetTimeUnit(Unit); });
    return out;
}

// Marker entries shared by the list windows (all do nothing without markers): clear one,
// clear markers 1 .. 6 and tell the windows once, and go to a marker inside the list after
// making it the active one of the window's group.
void ClearListMarker(TMarkers *Markers, int32_t Marker);
void ClearAllListMarkers(TMarkers *Markers);
void GoToListMarker(TMarkers *Markers, int32_t Marker, int32_t LinkGroup,
                    const std::function<void(int64_t Time)> &GoTo);

// "Edit": REQ_EDITSIGNAL for the top-level row of Row, with the window's host dock site (or
// the window itself) as object; the main waveform view is focused when no view ever was.
void PostEditSignalRequest(Tbasekmform &Window, TSignals *List, int32_t Row);

// Marker triangles, frames and bands over the rows of a list window. Row r spans
// Top + r x RowHeight; a marker on a row gets the frame (Left + FrameInsetX, top + FrameTop)
// to (Right - FrameInsetX, top + FrameBottom) and its triangle at top + CentreOffset; one
// between rows a band just above the later row; one outside the rows a triangle at Top or
// Bottom. Triangles point at x = TriangleX - (marker mod 5) x TriangleStep.
struct TListMarkerGeometry
{
    int32_t Top = 0, RowHeight = 1, Left = 0, Right = 0, Bottom = 0;
    int32_t FrameInsetX = 0, FrameTop = 0, FrameBottom = 0, CentreOffset = 0;
    int32_t TriangleX = 0, TriangleStep = 0;
};
void PaintListMarkers(QPainter &Canvas, const TMarkers *Markers, const std::vector<int64_t> &Times,
                      const TListMarkerGeometry &Geometry);

// A time in a list window's unit (0 .. 7; any other value: the automatic unit).
QString ListTimeText(int32_t Unit, int64_t Time);
// The time text of row Row of a list of row times: absolute, or the delta to the row beside
// it towards the centre row (">" absolute "<" on the centre row, "?" next to a row outside
// the data); "-" for a row outside the data, "?" past the rows.
QString ListRowTimeText(const std::vector<int64_t> &Times, int32_t Row, int32_t CentreRow,
                        bool Absolute, int32_t Unit);

} // namespace kel
