#pragma once

// The geometry rules of docking, apart from any widget: drop zones of a target, the
// grabber space a dock site takes from a client, the drop preview rectangle of a site,
// and how a dock panel is sized when a client arrives or leaves. The dock sites and the
// drag controller (docksite.h, dockdrag.h) apply them; TDockUtils keeps the program-wide
// docking state.

#include "core/utils_drawing.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

namespace kel {

class TWinMan;

// Drop zones of a target's client area (fifths of its width and height); only the centre
// docks.
enum TDropZone : int32_t
{
    dzNone = 0,
    dzTop = 1,
    dzBottom = 2,
    dzLeft = 3,
    dzRight = 4,
    dzCentre = 5,
};

// The zone of P (client coordinates) in a client area of the size; Rect becomes the zone's
// dock rectangle in client coordinates (the halves for the border zones, the centre area
// itself for the centre). With CentreAlways every point outside the four border zones is
// centre; with Fallback a point in no zone (outside the area) is centre.
int32_t DropZoneAt(const QSize &Client, const QPoint &P, bool CentreAlways, bool Fallback,
                   QRect &Rect);
// The centre area of a client area.
QRect DropCentreArea(const QSize &Client);

// Space of a docked client's caption strip.
constexpr int32_t DockGrabberSize = 18;
// Height (or width) of a painted caption strip, and its caption button.
constexpr int32_t DockCaptionSize = 16;
// Snapping distance of floating windows while they move.
constexpr int32_t DockSnapDistance = 6;

// What the dock rules read of a dock site.
struct TDockSiteGeometry
{
    QString Name;                  // component name ("LDock", "WCDock1", a tab window's pages)
    TAlign Align = TAlign::alNone; // the site's alignment in its parent
    QSize Size;                    // current size of the site
    QSize MinSize{8, 8};           // its minimum size (collapsed when reached)
    int32_t BorderWidth = 0;

    // Top and bottom sites (and client sites inside them) lay clients out side by side
    // with a vertical caption strip; the others stack them with a horizontal strip.
    bool Horizontal() const { return Align == TAlign::alTop || Align == TAlign::alBottom; }
    // Collapsed: at its minimum height (top, bottom) or width (left, right, client).
    bool Collapsed() const;
    // The waveform-view sites keep their clients without caption strips.
    bool WaveSite() const
    {
        return Name == QLatin1String("WCDock1") || Name == QLatin1String("WCDock2");
    }
};

// TKMDockTree.AdjustDockRect: the part of a client's frame Rect left to the client after
// the caption strip took its grabber space (HideTitles: no strip in an expanded site).
QRect AdjustDockRect(const TDockSiteGeometry &Site, const QRect &Rect, bool HideTitles);
// The caption strip of a client whose frame (bounds grown by the grabber) is Frame, and
// the caption button in it; empty when the site shows no strip.
QRect DockCaptionStrip(const TDockSiteGeometry &Site, const QRect &Frame, bool HideTitles);
QRect DockCaptionButton(const TDockSiteGeometry &Site, const QRect &Frame);

// TKMDockTree.PositionDockRect in site coordinates: with clients and a drop control, the
// drop control's bounds halved towards Side; with clients and none, the same over the
// whole site; an empty site gives a 40-pixel strip along its inner edge (ParentAlign
// chooses the strip of a client-aligned site).
QRect PositionDockRect(const TDockSiteGeometry &Site, bool HasClients, const QRect *DropControl,
                       TAlign Side, TAlign ParentAlign = TAlign::alTop);

// TDockUtils.FitPanelHeight / FitPanelWidth: the new panel extent when a client of the
// undocked extent is inserted at Side without a drop control, -1 for no change.
int32_t FitPanelHeight(int32_t Available, int32_t PanelHeight, int32_t PanelClientHeight,
                       int32_t BorderWidth, int32_t ClientCount, TAlign Side,
                       int32_t UndockedHeight);
int32_t FitPanelWidth(int32_t Available, int32_t PanelWidth, int32_t PanelClientWidth,
                      int32_t BorderWidth, int32_t ClientCount, TAlign Side, int32_t UndockedWidth);

// TDockUtils.ShrinkPanelAfterUndock: the panel's new extent (height of a top or bottom
// panel, else width) after the client Leaving left it; -1 when it keeps its size.
int32_t ShrinkPanelAfterUndock(const TDockSiteGeometry &Panel, const QRect &Leaving,
                               const std::vector<QRect> &Others);

// What TDockUtils.DockPanelUnDock decides for a client leaving a panel.
struct TUndockDecision
{
    bool Allow = false;
    bool DisableSplitter = false;
    int32_t NewExtent = -1; // the panel's new height (top, bottom, client) or width; -1 none
};
TUndockDecision DockPanelUnDock(const TDockSiteGeometry &Panel, bool HasSplitter,
                                bool TargetIsPanel, int32_t VisibleClients, const QRect &Leaving,
                                const std::vector<QRect> &Others);

// The program-wide docking helper (one instance, made by the main form).
class TDockUtils
{
public:
    TWinMan *WinMan = nullptr;
    // Set while the project reader restores the dock sites: no REQ_VIEWCHANGED and no panel
    // resizing meanwhile.
    bool Restoring = false;

    // Posts REQ_VIEWCHANGED (value 1) unless restoring.
    void ViewChanged() const;
};
extern TDockUtils *DockUtils; // null while no main form exists

} // namespace kel
