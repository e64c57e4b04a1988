/*
 * Builds the overview strip and lets the mouse move the view's centre time with it. The paint box
 * hands its events to the grid window, which lets Overview interpret the point and applies the
 * resulting time through Setcentertime. A press, its moves and its release are tied together by
 * Overview.PressPoint and Overview.Dragging, which the release resets.
 */
#include "waveview/kmwavegridwin.h"

#include "core/LAData.h"
#include "core/NotifyListClass.h"
#include "core/shellglobals.h"
#include "coreui/themebutton.h"
#include "signals/marker.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolTip>

namespace kel {

void Twavegridwin::buildOverviewStrip()
{
    birdpanel = new QWidget(ClientArea());
    birdpanel->setObjectName(QStringLiteral("birdpanel"));
    birdpanel->setFixedHeight(21);
    BirdBox = new TOurPaintBox(birdpanel);
    BirdBox->setObjectName(QStringLiteral("BirdBox"));
    BirdBox->setCursor(Qt::PointingHandCursor);
    // Without tracking Qt reports moves only while a button is down, and the hints need the others
    // too.
    BirdBox->setMouseTracking(true);
    auto *layout = new QHBoxLayout(birdpanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BirdBox);
    BirdBox->OnPaint = [this](QPainter &Canvas) { BirdBoxPaint(Canvas); };
    BirdBox->OnMouseDown = [this](QWidget *, Qt::MouseButton B, Qt::KeyboardModifiers M, int X,
                                  int Y) { BirdBoxMouseDown(B, M, X, Y); };
    BirdBox->OnMouseMove = [this](QWidget *, Qt::KeyboardModifiers M, int X, int Y) {
        BirdBoxMouseMove(M, X, Y);
    };
    BirdBox->OnMouseUp = [this](QWidget *, Qt::MouseButton B, Qt::KeyboardModifiers M, int X,
                                int Y) { BirdBoxMouseUp(B, M, X, Y); };
    BirdBox->OnWantFocus = [this] { BirdBoxWantFocus(); };
    if (ClientArea()->layout())
        ClientArea()->layout()->addWidget(birdpanel);
}

// Runs before painting, a press and a click, so that Overview works with the current capture and
// axis. The size is passed as 0 while there is no BirdBox.
void Twavegridwin::updateOverviewRange()
{
    const TLADataBuff *b = FModel.Store ? FModel.Store->Buffer() : nullptr;
    TOverviewRange r;
    r.HasData = CaptureDataValid && b && b->Valid;
    r.DataStart = dataTime(false);
    r.DataEnd = dataTime(true);
    r.CenterTime = FModel.Axis.CenterTime;
    r.Span = FModel.Axis.Span;
    Overview.SetRange(r, BirdBox ? BirdBox->width() : 0, BirdBox ? BirdBox->height() : 0);
}

void Twavegridwin::InvalidateOverview()
{
    if (BirdBox)
        BirdBox->update();
}

void Twavegridwin::BirdBoxPaint(QPainter &Canvas)
{
    updateOverviewRange();
    Overview.Paint(Canvas, markerlist, markerlist ? markerlist->Active : -1);
}

void Twavegridwin::BirdBoxMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    updateOverviewRange();
    Overview.Press(X, Y);
}

void Twavegridwin::BirdBoxMouseMove(Qt::KeyboardModifiers, int X, int Y)
{
    // A button pressed in the grid owns the gesture, so the strip ignores the move.
    if (Mouse.Buttons != Qt::NoButton)
        return;
    if (QGuiApplication::mouseButtons().testFlag(Qt::LeftButton) || Overview.PressPoint.x() >= 0) {
        QToolTip::hideText();
        int64_t centre = 0;
        if (Overview.Move(X, centre)) {
            Setcentertime(centre);
            InvalidateOverview();
        }
        return;
    }
    if (ShowHints) {
        const QString hint = Overview.Hint(X, Y);
        // Comparing with the last text shows a hint once per change, not on each move.
        if (hint != FBirdHint) {
            FBirdHint = hint;
            ShowHintAt(BirdBox, hint, X, Y);
        }
    }
}

void Twavegridwin::BirdBoxMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    // The release that ends a drag stops here; otherwise it would also count as a click and could
    // move the centre again.
    if (Overview.Dragging) {
        Overview.Dragging = false;
        Overview.PressPoint = QPoint(-1, -1);
        return;
    }
    Overview.PressPoint = QPoint(-1, -1);
    if (Button == Qt::RightButton || Button == Qt::MiddleButton || Mouse.Buttons != Qt::NoButton) {
        CRTboxMouseUp(CRTbox, Button, Shift, X, Y);
        return;
    }
    int64_t centre = 0;
    int32_t slot = -1;
    updateOverviewRange();
    if (!Overview.Click(X, Shift.testFlag(Qt::ControlModifier), markerlist, centre, slot))
        return;
    Setcentertime(centre);
    // Slots form two sets of seven: slot 2 activates marker 2 with false as the last argument,
    // slot 9 the same marker with true. A slot of -1 only moves the centre.
    if (slot >= 0 && markerlist)
        markerlist->ActivateMarker(slot % 7, LinkGroup(), slot >= 7);
    InvalidateOverview();
}

void Twavegridwin::BirdBoxWantFocus()
{
    if (!focussed())
        Setfocussed(true);
    // Asks focussed() again instead of assuming that the call above took effect.
    if (focussed() && FocusMan() && FocusMan()->FocusedWindow() != this)
        FocusMan()->SetFocused(this);
}

} // namespace kel
