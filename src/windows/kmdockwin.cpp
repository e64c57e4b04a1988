/*
 * Provides the common behaviour of dockable windows: set-up, focus, link groups, notifications,
 * snapping and closing. Construction builds the widgets, but the state is set up by FormCreate on
 * the first show, which calls InitWindow for the specific window. Messages enter through
 * DispatchNotify, and most changes end in SetNeedRepaint, which marks the window and calls
 * InvalidateView. Focus and link group work together: the focus manager knows the focused group,
 * and linkable windows highlight themselves when theirs matches. Flags for creating, loading and
 * destroying hold back these reactions while the window is not in a steady state.
 */
#include "windows/kmdockwin.h"

#include "core/canvas.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "core/utils_geometry.h"
#include "coreui/formpos.h"
#include "coreui/themebutton.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "windows/kmmessageroute.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

namespace kel {

// Shared sets of optional functions: where one is set it replaces the default Qt query or action,
// and where it is empty the code falls back or skips the step.
TDockLink DockLink;
TWindowEnvironment WindowEnvironment;

TResizePanel::TResizePanel(QWidget *Parent, std::function<void()> OnResize)
    : QWidget(Parent), m_onResize(std::move(OnResize))
{}

void TResizePanel::resizeEvent(QResizeEvent *)
{
    // An empty function is allowed and makes this a plain widget.
    if (m_onResize)
        m_onResize();
}

Tbasekmform::Tbasekmform(QWidget *Parent) : QWidget(Parent)
{
    // Closing a window also deletes it, so pointers to it must not be used after the close has
    // been handled.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(20, 40);
    resize(406, 451);
    buildForm();
    buildMenus();
}

Tbasekmform::~Tbasekmform()
{
    // Set before anything is taken down, so that calls arriving during destruction see
    // BeingDestroyed and return.
    FDestroying = true;
    if (!QCoreApplication::closingDown() && FSigMan)
        FSigMan->RemoveSignalList(this);
    // The focus list and the link groups are left by TNotifyReceiver, which also copes
    // with lists that are already gone.
}

void Tbasekmform::FormCreate()
{
    if (FCreated)
        return;
    // Marked at once and not at the end, so a second show event during set-up cannot run it again.
    FCreated = true;
    // While this is set, focus changes, link highlighting and move handling are ignored, because
    // the window is still incomplete.
    FCreating = true;
    NeedRepaint = false;
    SkipNextContextMenu = false;
    FTopRelayout = FLeftRelayout = false;
    Autobar = true;
    BarHide = false;
    Baralign = 5;
    linkable = false;
    FLinkLocked = false;
    FFocussed = false;
    FLinkGroup = -1;
    FCenterTime = 0;
    NoSnap = false;
    SetWindowFont(QStringLiteral("Arial"), 8, false, false);
    applyBackground();
    // Runs after the defaults, so a derived window can change them here, as Tkmtoolwin does with
    // the title.
    InitWindow();
    orderToolbar();
    FCreating = false;
    PlaceToolbar(HostDockSite() ? HostDockSite() : this);
}

void Tbasekmform::InitWindow()
{
    FClassTitle = QStringLiteral("Kelmort Form");
}

void Tbasekmform::SetSigMan(TSigMan *Manager)
{
    // The window leaves the old manager before the pointer changes; otherwise that manager would
    // keep a list for a window that no longer uses it. Passing null just detaches.
    if (FSigMan)
        FSigMan->RemoveSignalList(this);
    FSignalList = nullptr;
    FSigMan = Manager;
    if (!FSigMan)
        return;
    FSignalList = FSigMan->AddSignalList(this, this);
    if (FSignalList) {
        // The handler captures this window, so the list must be removed before the window goes;
        // the destructor and the next SetSigMan call do that.
        FSignalList->OnListEvent = [this](uint8_t Code, int32_t Row) { SignalsChanged(Code, Row); };
        FSignalList->TakesStructuralEvents = true;
        FSignalList->TakesRowEvents = true;
    }
}

bool Tbasekmform::BeingDestroyed() const
{
    return FDestroying || QCoreApplication::closingDown();
}

void Tbasekmform::Setfocussed(bool Value)
{
    // Comes before the checks, so a tooltip disappears even when the focus change itself is
    // ignored.
    QToolTip::hideText();
    const bool appActive = WindowEnvironment.ApplicationActive
                               ? WindowEnvironment.ApplicationActive()
                               : QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (!FFocusMan || ProjectLoading || AppClosing || BeingDestroyed() || FCreating || !appActive)
        return;
    const bool previous = FFocussed;
    // Losing focus is accepted at once. Gaining it needs an enabled, visible and active window; a
    // focused window that is disabled or hidden loses its focus even when true is passed.
    if (!Value) {
        FFocussed = false;
    } else if (isEnabled() && isVisible()) {
        const bool active = WindowEnvironment.WindowActive ? WindowEnvironment.WindowActive(*this)
                                                           : isActiveWindow();
        if (active) {
            FFocussed = true;
            FFocusMan->SetFocused(this);
        }
    } else {
        if (!FFocussed)
            return;
        FFocussed = false;
    }
    // Compared after SetFocused has run, so the manager already knows this window as the focused
    // one.
    if (linkable)
        SetLinkHighlight(FFocusMan->FocusedLinkGroup() == FLinkGroup);
    if (dofocusedwin)
        dofocusedwin(previous);
    // Repaints just when the state changed and the request was met. A request for focus on an
    // inactive window leaves FFocussed false and causes no repaint.
    if (Value != previous && Value == FFocussed)
        SetNeedRepaint(true);
}

void Tbasekmform::SetLinkHighlight(bool On)
{
    const bool appActive = WindowEnvironment.ApplicationActive
                               ? WindowEnvironment.ApplicationActive()
                               : QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (BeingDestroyed() || FCreating || !appActive)
        return;
    if (linkable) {
        FLinkHighlight = On;
        UpdateLinkGroupPanel();
    } else {
        FLinkHighlight = false;
    }
}

void Tbasekmform::UpdateLinkGroupPanel()
{
    if (!PanLinkGroup)
        return;
    // Groups 0 to 3 are shown to the user as 1 to 4. Any other value, including no group and all
    // groups, shows an asterisk.
    PanLinkGroup->setText(FLinkGroup >= 0 && FLinkGroup <= 3 ? QString::number(FLinkGroup + 1)
                                                             : QStringLiteral("*"));
    const QColor text = ToQColor(GetThemeColor(tciFont));
    if (FLinkHighlight) {
        PanLinkGroup->setAutoFillBackground(true);
        PanLinkGroup->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; }")
                .arg(text.name(), ToQColor(GetThemeColor(tciSignalBG)).name()));
    } else {
        PanLinkGroup->setAutoFillBackground(false);
        PanLinkGroup->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: transparent; }").arg(text.name()));
    }
    PanLinkGroup->repaint();
}

void Tbasekmform::Setcentertime(int64_t Time)
{
    FCenterTime = Time;
    // The time is passed on just from a window in one of the four groups; one without a group, or
    // in all of them, changes its own time alone.
    if (FLinkGroup >= 0 && FLinkGroup <= 3) {
        if (TLinkMan *group = kel::GetLinkGroup(FLinkGroup))
            group->Notify(TNotifySender(this), WM_KM_CENTERTIME, Time);
    }
    SetNeedRepaint(true);
}

void Tbasekmform::InvalidateView() {}

void Tbasekmform::RenderView() {}

void Tbasekmform::ApplyColorScheme()
{
    applyBackground();
    if (dockingcontents)
        dockingcontents->repaint();
    UpdateLinkGroupPanel();
    SetNeedRepaint(true);
}

void Tbasekmform::RefreshContents() {}

void Tbasekmform::RefreshLayout() {}

void Tbasekmform::SignalsChanged(uint8_t, int32_t) {}

void Tbasekmform::HandleNotify(TMessage &)
{
    SetNeedRepaint(true);
}

void Tbasekmform::OtherMessage(TMessage &) {}

// The route table decides in two steps: the condition may drop the message, and then the target
// picks the handler. Messages without a route go to OtherMessage, so a derived window can handle
// its own there.
void Tbasekmform::DispatchNotify(TMessage &Msg)
{
    const TBaseRoute *route = FindBaseRoute(Msg.Msg);
    if (!route) {
        OtherMessage(Msg);
        return;
    }
    switch (route->Condition) {
    case TRouteCondition::Always:
        break;
    case TRouteCondition::LinkableOnly:
        if (!linkable)
            return;
        break;
    case TRouteCondition::NotWhileCapturing:
        // Dropped and not queued: a message that arrives during capture is not delivered later.
        if (CaptureProcessing)
            return;
        break;
    }
    if (route->Target == TRouteTarget::ApplyColorScheme)
        ApplyColorScheme();
    else
        HandleNotify(Msg);
}

void Tbasekmform::TakeInputFocus()
{
    setFocus(Qt::OtherFocusReason);
}

void Tbasekmform::RenderToBitmap(QImage &Bitmap)
{
    Bitmap = QImage(size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the fill gives a defined background wherever the
    // widgets paint nothing.
    Bitmap.fill(Qt::white);
    QPainter p(&Bitmap);
    p.setFont(font());
    render(&p);
}

void Tbasekmform::PrintWindow(bool ToImage)
{
    // Brings the window to the front and paints it at once, so its picture is up to date before
    // printing starts.
    raise();
    repaint();
    if (WinMan)
        WinMan->PrintWindow(this, ToImage);
}

void Tbasekmform::SetWindowCaption(const QString &Text)
{
    // An empty text builds a default from the class title and Tag, for example "Tool Window: 3".
    const QString caption =
        Text.isEmpty() ? FClassTitle + QStringLiteral(": ") + QString::number(Tag) : Text;
    if (windowTitle() == caption)
        return;
    setWindowTitle(caption);
    if (Bmenu)
        Bmenu->setToolTip(QStringLiteral("Menu: ") + caption);
    if (QWidget *site = HostDockSite())
        site->update();
}

void Tbasekmform::WheelScroll(bool) {}

void Tbasekmform::SetNeedRepaint(bool Value)
{
    // While a project loads, the flag does not change at all, so even a call with false leaves an
    // earlier mark standing.
    if (ProjectLoading)
        return;
    NeedRepaint = Value;
    if (Value)
        InvalidateView();
}

// Works from the current FLinkGroup, so it must run before that field changes; joinLinkGroup must
// run after it. A window in all groups is a member of each of the four.
void Tbasekmform::leaveLinkGroup()
{
    if (FLinkGroup == LINKGROUP_ALL) {
        for (int g = 0; g < 4; ++g)
            if (TLinkMan *group = kel::GetLinkGroup(g))
                group->Remove(this);
    } else if (FLinkGroup >= 0 && FLinkGroup <= 3) {
        if (TLinkMan *group = kel::GetLinkGroup(FLinkGroup))
            group->Remove(this);
    }
}

void Tbasekmform::joinLinkGroup()
{
    if (FLinkGroup == LINKGROUP_ALL) {
        for (int g = 0; g < 4; ++g)
            if (TLinkMan *group = kel::GetLinkGroup(g))
                group->Add(this);
    } else if (FLinkGroup >= 0 && FLinkGroup <= 3) {
        if (TLinkMan *group = kel::GetLinkGroup(FLinkGroup))
            group->Add(this);
    }
}

void Tbasekmform::SetLinkGroup(int32_t Group)
{
    if (!linkable || LinkGroups.empty() || FLinkLocked || Group == FLinkGroup)
        return;
    // Accepts -1 for no group, 0 to 3 and the value for all groups; anything else leaves the
    // membership as it was.
    if (Group != LINKGROUP_ALL && (Group < -1 || Group > 3))
        return;
    leaveLinkGroup();
    FLinkGroup = Group;
    joinLinkGroup();
    if (dolinkgroup)
        dolinkgroup(Group);
    if (FFocusMan) {
        // The focused group is set before the notification goes out, so a receiver that asks for
        // it gets the new one.
        FFocusMan->SetFocusedLinkGroup(Group);
        FFocusMan->Notify(TNotifySender(this), WM_KM_FOCUSCHANGED, 0);
        SetLinkHighlight(true);
    }
}

void Tbasekmform::SetLinkGroupLocked(bool Locked)
{
    if (Locked == FLinkLocked)
        return;
    // SetLinkGroup refuses changes while this is set; hiding the selector and changing the cursor
    // just show that to the user.
    FLinkLocked = Locked;
    if (ImageSelGroup)
        ImageSelGroup->setVisible(!Locked);
    if (PanLinkGroup)
        PanLinkGroup->setCursor(Locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void Tbasekmform::SetFocusMan(TFocusMan *Manager)
{
    // Removed from the old manager before joining the new one, so the window is not left
    // registered with both.
    if (FFocusMan)
        FFocusMan->Remove(this);
    FFocusMan = Manager;
    if (FFocusMan)
        FFocusMan->Add(this);
}

bool Tbasekmform::IsDocked() const
{
    return HostDockSite() != nullptr;
}

QWidget *Tbasekmform::HostDockSite() const
{
    if (DockLink.HostDockSite)
        return DockLink.HostDockSite(this);
    // By default a window counts as docked when it is not a top-level window, and its parent is
    // then the site.
    return isWindow() ? nullptr : parentWidget();
}

void Tbasekmform::FormEndDock(bool Floating)
{
    PostRequest(REQ_RAISEWINDOW, this, objectName(), Floating ? 10 : 8);
}

void Tbasekmform::FormUnDock()
{
    PostRequest(REQ_RAISEWINDOW, this, objectName(), 8);
    // The toolbar is placed at once, on the site if there still is one and otherwise on the window
    // itself, while the new layout follows as a request.
    PlaceToolbar(HostDockSite() ? HostDockSite() : this);
    // Guarded: the call does nothing once the window is gone.
    PostRequest(REQ_CALL, this, {}, -1, TRequestProc::Bind(this, &Tbasekmform::RefreshLayout));
}

bool Tbasekmform::SnapToWindows(int32_t &X, int32_t &Y, int32_t Width, int32_t Height)
{
    int32_t changed = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible() || !w->isWindow())
            continue;
        const bool target = WindowEnvironment.IsSnapTarget
                                ? WindowEnvironment.IsSnapTarget(*w)
                                : qobject_cast<Tbasekmform *>(w) != nullptr;
        if (!target)
            continue;
        // X and Y may be moved by one window and then serve as input for the next. edges starts
        // afresh for each, while changed carries over and ends the search when it reaches 3.
        int32_t edges = 0;
        SnapToFormEdges(*w, X, Y, 6, Height, Width, edges, changed);
        if (changed == 3)
            break;
    }
    return changed > 0;
}

bool Tbasekmform::event(QEvent *Event)
{
    const auto type = Event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // Caught ahead of QWidget::event, which could otherwise use such keys to move the focus
        // between child widgets.
        if (TOurPaintBox::IsNavigationKey(key->key())) {
            auto &handler = type == QEvent::KeyPress ? OnNavigateKeyDown : OnNavigateKeyUp;
            int k = key->key();
            if (handler)
                handler(this, k, key->modifiers());
            key->accept(); // without a handler the key is dropped
            return true;
        }
    }
    // Set-up runs before Qt handles the show event, so the window is complete when its own show
    // handling starts.
    if (type == QEvent::Show && !FCreated)
        FormCreate();
    return QWidget::event(Event);
}

void Tbasekmform::wheelEvent(QWheelEvent *Event)
{
    const int delta = Event->angleDelta().y();
    // Zero is excluded above, so a purely horizontal wheel movement does nothing. The argument is
    // true for a negative delta.
    if (delta != 0)
        WheelScroll(delta <= 0);
    Event->accept();
}

void Tbasekmform::contextMenuEvent(QContextMenuEvent *Event)
{
    Event->accept();
    // The flag suppresses one menu and then clears itself, so the next right click works as usual.
    if (SkipNextContextMenu) {
        SkipNextContextMenu = false;
        return;
    }
    ShowWindowMenu(Event->globalPos());
}

void Tbasekmform::closeEvent(QCloseEvent *Event)
{
    // A docked window is floated first, so the dock site lets go of it before the window manager
    // does. Both steps are skipped when the window is already being destroyed.
    if (!BeingDestroyed()) {
        if (IsDocked() && DockLink.FloatForm)
            DockLink.FloatForm(this);
        if (WinMan)
            WinMan->RemoveWindow(this);
    }
    Event->accept(); // freed: WA_DeleteOnClose
}

void Tbasekmform::moveEvent(QMoveEvent *Event)
{
    QWidget::moveEvent(Event);
}

void Tbasekmform::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    if (dockingcontents)
        dockingcontents->setGeometry(rect());
}

void Tbasekmform::EndMoveSize()
{
    if (isWindow() && !FCreating && !ProjectLoading && !BeingDestroyed())
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

// X and Y hold the proposed position and are changed in place; the result tells whether a snap
// took place. Docked windows and those with NoSnap keep their position.
bool Tbasekmform::MovingSnap(int32_t &X, int32_t &Y)
{
    if (!isWindow() || FCreating || ProjectLoading || BeingDestroyed() || NoSnap)
        return false;
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    // Uses the frame size, title bar and borders included, so the outer edges are what meets the
    // other window.
    return SnapToWindows(X, Y, frameGeometry().width(), frameGeometry().height());
}

void Tbasekmform::applyBackground()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(GetThemeColor(tciWindow)));
    pal.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFont)));
    setPalette(pal);
    if (dockingcontents)
        dockingcontents->update();
}

void Tbasekmform::SetWindowFont(const QString &Name, int PointSize, bool Bold, bool Italic)
{
    FFontName = Name;
    // A size of zero or less falls back to 8 points, since Qt does not accept such a font size.
    QFont f = MakeFont(Name, PointSize > 0 ? PointSize : 8, Bold);
    f.setItalic(Italic);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFont)));
    setPalette(pal);
}

QImage Tbasekmform::StatusIcon(TStatusIcon Icon)
{
    // Our own pictures: a coloured disc with a sign, 22 x 22.
    QImage img(22, 22, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    QString sign;
    switch (Icon) {
    case TStatusIcon::info:
        fill = QColor(40, 110, 210), sign = QStringLiteral("i");
        break;
    case TStatusIcon::error:
        fill = QColor(200, 30, 30), sign = QStringLiteral("x");
        break;
    case TStatusIcon::warn:
        fill = QColor(230, 170, 0), sign = QStringLiteral("!");
        break;
    case TStatusIcon::ParseError:
        fill = QColor(170, 40, 150), sign = QStringLiteral("P");
        break;
    case TStatusIcon::invalid:
        fill = QColor(120, 120, 120), sign = QStringLiteral("?");
        break;
    case TStatusIcon::Ignore:
        fill = QColor(90, 90, 160), sign = QStringLiteral("-");
        break;
    case TStatusIcon::nodata:
        fill = QColor(60, 150, 90), sign = QStringLiteral("0");
        break;
    case TStatusIcon::ParseCFGError:
        fill = QColor(200, 90, 30), sign = QStringLiteral("C");
        break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // The disc leaves one pixel free on each side, so its smoothed edge is not cut off. The full
    // 22 x 22 matches the glyph area of DrawCellGlyph.
    p.drawEllipse(QRectF(1, 1, 20, 20));
    p.setPen(Qt::white);
    QFont f = MakeFont(QStringLiteral("Arial"), 10, true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 22, 22), Qt::AlignCenter, sign);
    return img;
}

void Tkmtoolwin::InitWindow()
{
    Tbasekmform::InitWindow();
    FClassTitle = QStringLiteral("Tool Window");
    // Repaints after each focus call that passes the checks, while the base class does so just
    // when the state has changed.
    dofocusedwin = [this](bool) { SetNeedRepaint(true); };
}

void Tkmtoolwin::FormActivate()
{
    // Checked here as well as in Setfocussed, which would hide a tooltip before it returns.
    if (!ProjectLoading)
        Setfocussed(true);
}

void Tkmtoolwin::FormDeactivate()
{
    if (!ProjectLoading)
        Setfocussed(false);
}

void Tkmtoolwin::changeEvent(QEvent *Event)
{
    Tbasekmform::changeEvent(Event);
    // Qt sends this event both when the window becomes active and when it stops being so, so the
    // current state decides which of the two happened.
    if (Event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
}

} // namespace kel
