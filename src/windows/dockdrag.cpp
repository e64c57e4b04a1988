/*
 * Follows one window drag from press to drop. The event filter remembers a left press on a free
 * area and, once the pointer has travelled far enough, calls Begin and then Move; later mouse
 * moves call Move, and the release calls End. Move looks up the target under the pointer and
 * reshapes the preview; End repeats that lookup, copies the result, ends the drag through Cancel
 * and only then docks or floats the window. A single controller holds the drag state, so one drag
 * runs at a time, and its guarded pointers let windows be destroyed midway.
 */
#include "windows/dockdrag.h"

#include "core/requestqueue.h"
#include "core/tcolor.h"
#include "coreui/formpos.h"
#include "windows/docksite.h"
#include "windows/dockutil.h"
#include "windows/kmdockwin.h"
#include "windows/tabform.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kel {

namespace {

// Pixels added on each side of the drop rectangle while over a target: a 200 by 50 rectangle at
// (100, 100) gives a 228 by 78 preview at (86, 86).
constexpr int32_t PreviewGrow = 14;
constexpr int32_t DragThreshold = 4;

// The free areas of a window from which a press-and-drag docks it.
bool isFreeArea(const QObject *W)
{
    // The match is on the exact object name, so renaming one of these widgets silently stops drags
    // from starting there.
    static const char *const names[] = {"dockingcontents",  "tooldocktop",    "tooldockleft",
                                        "spacepaneltop",    "spacepanelleft", "spacepanelright",
                                        "spacepanelbottom", "kmtoolbar"};
    const QString n = W->objectName();
    for (const char *name : names)
        if (n == QLatin1String(name))
            return true;
    return false;
}

// Views with these names can neither be dragged from their free areas nor serve as a window target
// in findTarget.
bool builtInView(const QWidget *W)
{
    const QString n = W->objectName();
    return n == QLatin1String("wavegridwin") || n == QLatin1String("wavegridwin_1");
}

// Widgets of any other class are left alone, so callers may pass whatever is being dragged.
void setNoSnap(QWidget *W, bool On)
{
    if (auto *b = qobject_cast<Tbasekmform *>(W))
        b->NoSnap = On;
    else if (auto *t = qobject_cast<TTabForm *>(W))
        t->NoSnap = On;
}

// Snaps a proposed top-left corner to the edges of the other floating windows; returns the
// snapped edges (1 bottom, 2 top, 4 right, 8 left).
int32_t snapToWindows(const QWidget *Dragged, const QWidget *Preview, int32_t &X, int32_t &Y,
                      int32_t W, int32_t H)
{
    // Carried from window to window, unlike e, which starts at zero for each one; the search stops
    // once it reaches 3.
    int32_t changed = 0;
    int32_t edges = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == Dragged || w == Preview || !w->isVisible())
            continue;
        // Besides the two form classes, the window that is the dragged widget's parent also
        // counts, whatever its class.
        const bool target = qobject_cast<Tbasekmform *>(w) || qobject_cast<TTabForm *>(w) ||
                            qobject_cast<QWidget *>(w) == Dragged->parentWidget();
        if (!target)
            continue;
        int32_t e = 0;
        // X and Y are adjusted in place, and the height goes before the width here. Edges from
        // different windows combine: right from one (4) and bottom from another (1) return 5.
        SnapToFormEdges(*w, X, Y, DockSnapDistance, H, W, e, changed);
        edges |= e;
        if (changed == 3)
            break;
    }
    return edges;
}

} // namespace

TmyDragGraphic::TmyDragGraphic() : QWidget(nullptr)
{
    // The preview lies under the pointer for the whole drag, so it must let input through and must
    // not take the focus.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Cancel only closes the preview and relies on this attribute to have it deleted.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("TmyDragGraphic"));
    setEnabled(false);
}

void TmyDragGraphic::SetAlpha(int32_t Value)
{
    Alpha = Value;
    // Maps 0 to 255 onto Qt's 0.0 to 1.0; the 90 used over a target gives an opacity of about
    // 0.35.
    setWindowOpacity(Value / 255.0);
}

void TmyDragGraphic::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    if (OverTarget) {
        p.fillRect(r, Qt::black);
        p.setPen(QPen(Qt::red, 4));
        p.setBrush(Qt::NoBrush);
        // The pen is 4 wide and centred on its path, so an inset of 2 keeps the whole stroke
        // inside the widget.
        p.drawRect(r.adjusted(2, 2, -2, -2));
        return;
    }
    p.fillRect(r, Qt::black);
    if (!Picture.isNull())
        p.drawImage(r.adjusted(8, 8, -8, -8), Picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().color(QPalette::Highlight));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Snap lines: a red line with a maroon one inside along the snapped edges.
    const auto line = [&](QPoint A, QPoint B, QPoint Inward) {
        p.setPen(Qt::red);
        p.drawLine(A, B);
        p.setPen(QColor(128, 0, 0));
        p.drawLine(A + Inward, B + Inward);
    };
    // Snap lines stop 14 pixels short of each corner: at a width of 200 the top line runs from x
    // 14 to 185.
    const int l = 14, t = 14, rr = r.width() - 15, b = r.height() - 15;
    // One line is drawn per axis; if both bits of an axis are set, left wins over right and top
    // over bottom.
    if (SnapEdges & 8)
        line({0, t}, {0, b}, {1, 0});
    else if (SnapEdges & 4)
        line({r.width() - 1, t}, {r.width() - 1, b}, {-1, 0});
    if (SnapEdges & 2)
        line({l, 0}, {rr, 0}, {0, 1});
    else if (SnapEdges & 1)
        line({l, r.height() - 1}, {rr, r.height() - 1}, {0, -1});
}

TDragDockController &TDragDockController::Instance()
{
    static TDragDockController controller;
    return controller;
}

void TDragDockController::Begin(QWidget *Dragged, const QPoint &Global)
{
    if (!Dragged || Active())
        return;
    FDragged = Dragged;
    FWasFloating = Dragged->isWindow();
    // The offset of the press inside the window, which Move subtracts from the pointer so that the
    // window keeps its place under it.
    FGrab = Global - Dragged->mapToGlobal(QPoint(0, 0));
    FKind = TTargetKind::None;
    FTarget = nullptr;
    auto *preview = new TmyDragGraphic();
    FPreview = preview;
    // The picture must be taken here, while the window is still in its normal state, as it may be
    // made fully transparent below.
    preview->Picture = Dragged->grab().toImage();
    preview->setGeometry(QRect(Dragged->mapToGlobal(QPoint(0, 0)), Dragged->size()));
    // A floating window is seen only through its opaque preview; a docked one stays.
    preview->SetAlpha(FWasFloating ? 255 : 0);
    preview->show();
    if (FWasFloating)
        Dragged->setWindowOpacity(0.0);
}

// Leaves FKind at None when nothing fits, and then FDropRect keeps its old value until Move sets
// the floating bounds. Empty sites are tried first, so their strips win over any window lying at
// the same point.
void TDragDockController::findTarget(const QPoint &Global)
{
    FKind = TTargetKind::None;
    FTarget = nullptr;
    QWidget *dragged = FDragged;
    // A hidden site never accepts. Without a SiteAccepts rule every visible site does.
    const auto accepts = [&](TDockSite &S) {
        if (!S.isVisible())
            return false;
        if (SiteAccepts)
            return SiteAccepts(S, dragged);
        return true;
    };
    // Empty sites offer a strip along their inner edge.
    for (const QPointer<TDockSite> &s : Sites) {
        if (!s || s->ClientCount() > 0 || !accepts(*s))
            continue;
        const QRect strip = PositionDockRect(s->Geometry(), false, nullptr, TAlign::alNone);
        const QRect global(s->mapToGlobal(strip.topLeft()), strip.size());
        if (global.contains(Global)) {
            FKind = TTargetKind::Site;
            FTarget = s.data();
            FDropRect = global;
            return;
        }
    }
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top == FPreview || top == dragged ||
            !top->geometry().contains(Global))
            continue;
        QWidget *w = top->childAt(top->mapFromGlobal(Global));
        if (!w)
            w = top;
        // Climbs from the innermost widget outwards. Here continue tries the parent, while break
        // gives up on this top-level window and goes on to the next.
        for (; w; w = w->parentWidget()) {
            // A window can't be dropped into itself or onto its own children.
            if (w == dragged || dragged->isAncestorOf(w))
                break;
            const QPoint local = w->mapFromGlobal(Global);
            QRect zone;
            if (auto *tab = qobject_cast<TTabForm *>(w)) {
                // Only the centre zone makes a tab window the target. Elsewhere the climb goes on,
                // so a site hosting it can still be chosen.
                if (DropZoneAt(tab->size(), local, false, true, zone) == dzCentre) {
                    FKind = TTargetKind::TabWindow;
                    FTarget = tab;
                    FLocal = local;
                    FDropRect = QRect(tab->mapToGlobal(zone.topLeft()), zone.size());
                    return;
                }
                continue;
            }
            // A form that is a page of a tab window is passed over here, so that the climb reaches
            // the tab window and that becomes the target instead.
            if (auto *b = qobject_cast<Tbasekmform *>(w); b && !builtInView(b) && !TabWindowOf(b)) {
                auto *host = qobject_cast<TDockSite *>(HostSiteOf(b));
                // A form in a collapsed site is no target; one that has no site counts as open.
                const bool open = !host || !host->Collapsed();
                if (open && DropZoneAt(b->size(), local, false, true, zone) == dzCentre) {
                    FKind = TTargetKind::Window;
                    FTarget = b;
                    FLocal = local;
                    FDropRect = QRect(b->mapToGlobal(zone.topLeft()), zone.size());
                    return;
                }
                continue;
            }
            auto *site = qobject_cast<TDockSite *>(w);
            if (!site)
                continue;
            bool registered = false;
            for (const QPointer<TDockSite> &s : Sites)
                registered |= s == site;
            if (!registered || !accepts(*site))
                break;
            // The drop rectangle is requested at the right end of a horizontal site and at the
            // bottom of any other.
            const TAlign side = site->Geometry().Horizontal() ? TAlign::alRight : TAlign::alBottom;
            const QRect r =
                PositionDockRect(site->Geometry(), site->ClientCount() > 0, nullptr, side);
            FKind = TTargetKind::Site;
            FTarget = site;
            FDropRect = QRect(site->mapToGlobal(r.topLeft()), r.size());
            return;
        }
    }
}

void TDragDockController::Move(const QPoint &Global, Qt::KeyboardModifiers Modifiers)
{
    if (!Active())
        return;
    const bool ctrl = Modifiers & Qt::ControlModifier;
    // Set on every move, so pressing or releasing Ctrl in the middle of a drag takes effect at
    // once; Cancel switches it off again.
    setNoSnap(FDragged, ctrl);
    findTarget(Global);
    if (!FPreview)
        return;
    FPreview->CtrlHeld = ctrl;
    if (FKind != TTargetKind::None) {
        FPreview->OverTarget = true;
        FPreview->SnapEdges = 0;
        FPreview->setGeometry(
            FDropRect.adjusted(-PreviewGrow, -PreviewGrow, PreviewGrow, PreviewGrow));
        FPreview->SetAlpha(90);
    } else {
        // With the window grabbed at (30, 10) and the pointer at (500, 300), its corner is
        // proposed at (470, 290).
        int32_t x = Global.x() - FGrab.x();
        int32_t y = Global.y() - FGrab.y();
        // A docked window is previewed at the size its site gives for undocking, since its present
        // size is dictated by the site. End applies that same rectangle.
        const QSize size =
            FDragged->isWindow()
                ? FDragged->size()
                : (qobject_cast<TDockSite *>(HostSiteOf(FDragged))
                       ? qobject_cast<TDockSite *>(HostSiteOf(FDragged))->UndockedSize(FDragged)
                       : FDragged->size());
        // Must run before FDropRect is built, because snapping changes x and y.
        FPreview->SnapEdges =
            ctrl ? 0 : snapToWindows(FDragged, FPreview, x, y, size.width(), size.height());
        FDropRect = QRect(QPoint(x, y), size);
        FPreview->OverTarget = false;
        FPreview->setGeometry(FDropRect);
        FPreview->SetAlpha(255);
    }
    FPreview->update();
}

void TDragDockController::End(const QPoint &Global, Qt::KeyboardModifiers Modifiers)
{
    if (!Active())
        return;
    // Brings target and rectangle up to date with the release point, which may differ from the
    // last mouse move.
    Move(Global, Modifiers);
    // Copies are needed because Cancel clears the target and its kind. Cancel comes before the
    // drop so that opacity and snapping are restored and Active is already false while windows
    // change hosts.
    QPointer<QWidget> dragged = FDragged;
    const TTargetKind kind = FKind;
    QPointer<QWidget> target = FTarget;
    const QRect drop = FDropRect;
    const QPoint local = FLocal;
    Cancel();
    if (!dragged)
        return;
    bool floating = false;
    switch (kind) {
    case TTargetKind::Site: {
        auto *site = qobject_cast<TDockSite *>(target.data());
        // Dropping a window on the site that already hosts it changes nothing.
        if (!site || HostSiteOf(dragged) == site)
            break;
        // The window has to leave its old host before it is docked again: a tab window hands over
        // the page, while a site may refuse, and then the window stays where it was.
        if (TTabForm *tab = TabWindowOf(dragged))
            tab->TakePage(dragged);
        else if (auto *old = qobject_cast<TDockSite *>(HostSiteOf(dragged));
                 old && !old->UndockClient(dragged))
            break;
        site->DockClient(dragged);
        if (auto *tab = qobject_cast<TTabForm *>(dragged.data()))
            tab->FinishCreation();
        break;
    }
    case TTargetKind::Window:
        if (auto *b = qobject_cast<Tbasekmform *>(target.data()); b && WinMan)
            DockOntoWindow(dragged, *b, local, *WinMan);
        break;
    case TTargetKind::TabWindow:
        if (auto *tab = qobject_cast<TTabForm *>(target.data()))
            DockOntoTabWindow(dragged, *tab, local);
        break;
    case TTargetKind::None:
        floating = true;
        if (!dragged->isWindow()) {
            // The form that owns the window it leaves (a floating tab window's own owner).
            QWidget *owner = dragged->window();
            // Settled before the window is taken out, because afterwards its own window() no
            // longer leads to the old owner.
            if (TabWindowOf(dragged) == owner && owner->parentWidget())
                owner = owner->parentWidget()->window();
            if (TTabForm *tab = TabWindowOf(dragged))
                tab->TakePage(dragged);
            else if (!FloatFromSite(dragged))
                break;
            // A page leaves its tab window parentless: it floats owned by the form too.
            if (!dragged->isWindow() || dragged->parentWidget() != owner)
                dragged->setParent(owner, FloatingWindowType);
            dragged->setGeometry(drop);
            dragged->show();
        } else {
            // A window that was already floating is only moved and keeps its size.
            dragged->setGeometry(QRect(drop.topLeft(), dragged->size()));
        }
        // A window dropped near a screen edge comes to lie wholly inside the work area.
        if (dragged->isWindow()) {
            KeepFormOnScreen(dragged, true);
            QPoint at;
            FitFormPosToWorkArea(dragged->pos(), dragged, at);
            dragged->move(at);
        }
        if (auto *b = qobject_cast<Tbasekmform *>(dragged.data()))
            b->EndMoveSize();
        else
            PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
        break;
    }
    if (dragged && OnDropped)
        OnDropped(dragged, floating);
}

// May be called with no drag running, as each step checks its pointer first.
void TDragDockController::Cancel()
{
    if (FPreview)
        FPreview->close();
    FPreview = nullptr;
    if (FDragged) {
        setNoSnap(FDragged, false);
        if (FDragged->isWindow())
            FDragged->setWindowOpacity(1.0);
    }
    FDragged = nullptr;
    FTarget = nullptr;
    FKind = TTargetKind::None;
    // Forgetting the press matters after Escape: with the button still held, the next mouse move
    // would otherwise start the drag again.
    FPressWindow = nullptr;
}

bool TDragDockController::eventFilter(QObject *Watched, QEvent *Event)
{
    const auto type = Event->type();
    if (type == QEvent::KeyPress && Active() &&
        static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape) {
        Cancel();
        return true;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    if (qobject_cast<TDockFrame *>(Watched))
        return false; // the frames drive their own drags
    auto *me = static_cast<QMouseEvent *>(Event);
    const QPoint global = me->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        // The widget check must precede the cast below, since a filter on the application also
        // sees events for objects that are not widgets.
        if (me->button() != Qt::LeftButton || Active() || !Watched->isWidgetType() ||
            !isFreeArea(Watched))
            return false;
        // The nearest enclosing form or tab window is the one to be dragged; a built-in view ends
        // the search without arming a drag.
        for (auto *w = static_cast<QWidget *>(Watched); w; w = w->parentWidget())
            if (qobject_cast<Tbasekmform *>(w) || qobject_cast<TTabForm *>(w)) {
                if (!builtInView(w))
                    FPressWindow = w;
                break;
            }
        FPressAt = global;
        // The press is not consumed, so the widget still gets it and plain clicks keep working.
        return false;
    }
    if (type == QEvent::MouseMove) {
        if (Active()) {
            Move(global, me->modifiers());
            return true;
        }
        // The distance is the sum of both axes: 3 across and 1 down reaches 4 and starts the drag,
        // 2 and 1 does not.
        if (FPressWindow && (me->buttons() & Qt::LeftButton) &&
            (global - FPressAt).manhattanLength() >= DragThreshold) {
            // Begin gets the original press point so that the grab offset is exact; Move then
            // catches up with the pointer.
            Begin(FPressWindow, FPressAt);
            Move(global, me->modifiers());
            return true;
        }
        return false;
    }
    // Releasing any button disarms a pending press, but only the left one drops a running drag.
    FPressWindow = nullptr;
    if (Active() && me->button() == Qt::LeftButton) {
        End(global, me->modifiers());
        return true;
    }
    return false;
}

} // namespace kel
