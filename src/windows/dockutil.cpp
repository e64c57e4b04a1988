/*
 * Holds the geometry rules of docking as functions of sizes and rectangles, apart from
 * ViewChanged, which posts a request. One group works during a drag: drop zones and the preview
 * rectangle. Another splits a frame into caption strip, button and client area, all depending on
 * whether the site is horizontal and collapsed. The rest computes panel extents when a client
 * arrives or leaves, where -1 means that the panel keeps its size.
 */
#include "windows/dockutil.h"

#include "core/requestqueue.h"

namespace kel {

// Null until set elsewhere, so users test it before reading Restoring or calling ViewChanged.
TDockUtils *DockUtils = nullptr;

void TDockUtils::ViewChanged() const
{
    // Restoring a layout moves widgets too, but must not be reported as a change of the view.
    if (!Restoring)
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

// The middle three fifths each way: 500 x 300 gives 100,60 to 399,239, both corners included.
// Integer division leaves any remainder to the right and bottom zones.
QRect DropCentreArea(const QSize &Client)
{
    const int32_t w5 = Client.width() / 5;
    const int32_t h5 = Client.height() / 5;
    return QRect(QPoint(w5, h5), QPoint(4 * w5 - 1, 4 * h5 - 1));
}

// P and Rect are in client coordinates. The return value names the zone, Rect receives the area to
// highlight, which for the sides is half the client and not just the fifth that was hit.
int32_t DropZoneAt(const QSize &Client, const QPoint &P, bool CentreAlways, bool Fallback,
                   QRect &Rect)
{
    const int32_t w = Client.width();
    const int32_t h = Client.height();
    const int32_t w5 = w / 5;
    const int32_t h5 = h / 5;
    const int32_t x = P.x();
    const int32_t y = P.y();
    const bool inside = x >= 0 && x < w && y >= 0 && y < h;
    const bool middle = x >= w5 && x < 4 * w5;
    int32_t zone = dzNone;
    if (inside) {
        // Left and right are tested first, so the corners belong to them: in 500 x 300 the point
        // 50,10 is dzLeft, while 250,10 is dzTop.
        if (x < w5)
            zone = dzLeft;
        else if (x >= 4 * w5)
            zone = dzRight;
        else if (y < h5)
            zone = dzTop;
        else if (y >= 4 * h5)
            zone = dzBottom;
        else if (middle)
            zone = dzCentre;
    }
    // A point inside has always found a zone above, so this concerns points outside the client.
    if (zone == dzNone && (CentreAlways || Fallback))
        zone = dzCentre;
    switch (zone) {
    case dzLeft:
        Rect = QRect(0, 0, w / 2, h);
        break;
    case dzRight:
        // Subtracting instead of halving gives the odd pixel to this side: a width of 101 splits
        // into 50 and 51.
        Rect = QRect(w / 2, 0, w - w / 2, h);
        break;
    case dzTop:
        Rect = QRect(0, 0, w, h / 2);
        break;
    case dzBottom:
        Rect = QRect(0, h / 2, w, h - h / 2);
        break;
    case dzCentre:
        Rect = DropCentreArea(Client);
        break;
    default:
        Rect = QRect();
        break;
    }
    return zone;
}

bool TDockSiteGeometry::Collapsed() const
{
    // The depth across the site counts: height for horizontal sites, width for the others. A size
    // equal to the minimum is already collapsed.
    if (Horizontal())
        return Size.height() <= MinSize.height();
    return Size.width() <= MinSize.width();
}

// Leaves the client what the grabber does not take. The grabber changes edge on collapse: side
// sites lose room at the top when open and at the left when collapsed, horizontal sites the other
// way round.
QRect AdjustDockRect(const TDockSiteGeometry &Site, const QRect &Rect, bool HideTitles)
{
    if (Site.WaveSite())
        return Rect;
    QRect r = Rect;
    if (!Site.Horizontal()) {
        if (Site.Collapsed())
            r.setLeft(r.left() + DockGrabberSize);
        else if (!HideTitles)
            r.setTop(r.top() + DockGrabberSize);
    } else {
        if (Site.Collapsed())
            r.setTop(r.top() + DockGrabberSize);
        else if (!HideTitles)
            r.setLeft(r.left() + DockGrabberSize);
    }
    return r;
}

QRect DockCaptionStrip(const TDockSiteGeometry &Site, const QRect &Frame, bool HideTitles)
{
    if (Site.WaveSite())
        return {};
    // Comes before the HideTitles test, so a collapsed panel still shows a strip with titles
    // hidden.
    if (Site.Collapsed())
        return Frame;
    if (HideTitles)
        return {};
    if (Site.Horizontal())
        return QRect(QPoint(Frame.left(), Frame.top() + DockGrabberSize),
                     QPoint(Frame.left() + DockCaptionSize - 1, Frame.bottom()));
    return QRect(QPoint(Frame.left(), Frame.top()),
                 QPoint(Frame.right() - DockGrabberSize, Frame.top() + DockCaptionSize - 1));
}

QRect DockCaptionButton(const TDockSiteGeometry &Site, const QRect &Frame)
{
    if (Site.Horizontal())
        return QRect(Frame.left() + 1, Frame.top() + 1, 16, 16);
    // Leaves one pixel at the right: in a frame 200 wide starting at 0 the button covers 183 to
    // 198.
    return QRect(Frame.left() + Frame.width() - 17, Frame.top() + 1, 16, 16);
}

QRect PositionDockRect(const TDockSiteGeometry &Site, bool HasClients, const QRect *DropControl,
                       TAlign Side, TAlign ParentAlign)
{
    const int32_t w = Site.Size.width();
    const int32_t h = Site.Size.height();
    if (HasClients) {
        // Without a control under the pointer the whole site is halved.
        QRect r = DropControl ? *DropControl : QRect(0, 0, w, h);
        switch (Side) {
        case TAlign::alLeft:
            r.setWidth(r.width() / 2);
            break;
        case TAlign::alRight:
            r.setLeft(r.left() + r.width() / 2);
            break;
        case TAlign::alTop:
            r.setHeight(r.height() / 2);
            break;
        case TAlign::alBottom:
            r.setTop(r.top() + r.height() / 2);
            break;
        default:
            break;
        }
        return r;
    }
    // A site without an edge of its own borrows one: the bottom if its parent lies there, else the
    // top.
    TAlign align = Site.Align;
    if (align == TAlign::alClient || align == TAlign::alNone)
        align = ParentAlign == TAlign::alBottom ? TAlign::alBottom : TAlign::alTop;
    switch (align) {
    case TAlign::alLeft:
        return QRect(0, 0, 40, h);
    case TAlign::alRight:
        // Right and bottom previews reach 40 outward, as an empty site may be very thin: with a
        // width of 8 the rectangle covers -40 to 7.
        return QRect(-40, 0, w + 40, h);
    case TAlign::alBottom:
        return QRect(0, -40, w, h + 40);
    default:
        return QRect(0, 0, w, 40);
    }
}

int32_t FitPanelHeight(int32_t Available, int32_t PanelHeight, int32_t PanelClientHeight,
                       int32_t BorderWidth, int32_t ClientCount, TAlign Side,
                       int32_t UndockedHeight)
{
    if (Side == TAlign::alLeft || Side == TAlign::alRight)
        return -1;
    const int32_t needed =
        UndockedHeight + (ClientCount == 1 ? BorderWidth - 16 : PanelHeight - BorderWidth - 16);
    const int32_t half = Available / 2;
    // The need is used only if it makes the panel larger and stays below half the available space;
    // in all other cases, even for a panel already large enough, the half is returned.
    return PanelClientHeight < needed && needed < half ? needed : half;
}

int32_t FitPanelWidth(int32_t Available, int32_t PanelWidth, int32_t PanelClientWidth,
                      int32_t BorderWidth, int32_t ClientCount, TAlign Side, int32_t UndockedWidth)
{
    if (Side != TAlign::alLeft && Side != TAlign::alRight)
        return -1;
    const int32_t needed =
        UndockedWidth + (ClientCount == 1 ? BorderWidth : PanelWidth - BorderWidth);
    const int32_t half = Available / 2;
    // An undocked width of 406 with one client and no border gives 406 when 1000 is available, but
    // 350 when 700 is.
    return PanelClientWidth < needed && needed < half ? needed : half;
}

// The panel shrinks only if the leaving client filled its whole length and the others line up with
// each other; otherwise the result is -1.
int32_t ShrinkPanelAfterUndock(const TDockSiteGeometry &Panel, const QRect &Leaving,
                               const std::vector<QRect> &Others)
{
    const int32_t b = Panel.BorderWidth + DockGrabberSize;
    const int32_t border = Panel.BorderWidth;
    if (Panel.Horizontal()) {
        if (Leaving.left() != b || Leaving.left() + Leaving.width() != Panel.Size.width() - border)
            return -1;
        // front() is read only inside the loop, so an empty list is no problem.
        for (const QRect &o : Others)
            if (o.top() != Others.front().top())
                return -1;
        return Panel.Size.height() - Leaving.height() - 2 * border;
    }
    if (Leaving.top() != b || Leaving.top() + Leaving.height() != Panel.Size.height() - border)
        return -1;
    for (const QRect &o : Others)
        if (o.left() != Others.front().left())
            return -1;
    // A side panel 300 wide without border, left by a client 120 wide, becomes 180.
    return Panel.Size.width() - Leaving.width() - 2 * border;
}

TUndockDecision DockPanelUnDock(const TDockSiteGeometry &Panel, bool HasSplitter,
                                bool TargetIsPanel, int32_t VisibleClients, const QRect &Leaving,
                                const std::vector<QRect> &Others)
{
    TUndockDecision d;
    // The decision is returned as constructed, with Allow not set.
    if (!HasSplitter || (TargetIsPanel && VisibleClients == 0))
        return d;
    d.Allow = true;
    // With other clients remaining the splitter stays as it is and the extent may be -1; only the
    // last visible client collapses the panel.
    if (VisibleClients != 1) {
        d.NewExtent = ShrinkPanelAfterUndock(Panel, Leaving, Others);
        return d;
    }
    d.DisableSplitter = true;
    d.NewExtent = Panel.Horizontal() || Panel.Align == TAlign::alClient ? Panel.MinSize.height()
                                                                        : Panel.MinSize.width();
    return d;
}

} // namespace kel
