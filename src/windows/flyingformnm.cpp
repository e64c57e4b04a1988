/*
 * Shows a balloon beside a screen point, with a tail pointing at it. PopupAt sizes the form to its
 * content and calls PlaceAt, which finds the nearest monitor's work area and lets PlaceFlyPopup
 * try the sides around the point. The chosen rectangle and outline are kept in PlacedBounds and
 * BalloonOutline, which the timer and flyboxPaint use later. Showing the form may suspend polling,
 * and FSuspended makes sure that closing or destroying it resumes once.
 */
#include "windows/flyingformnm.h"

#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/formpos.h"
#include "coreui/themebutton.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace kel {

TFlyPollingHooks FlyPollingHooks;

namespace {

bool isCorner(int32_t Side)
{
    return Side == flyBelowRight || Side == flyAboveRight || Side == flyAboveLeft ||
           Side == flyBelowLeft;
}

// Doubling the code walks counter-clockwise round the point: below right, right, above right,
// above, above left, left, below left, below, then back to 1.
int32_t nextSide(int32_t Side)
{
    return Side >= flyBelow ? flyBelowRight : Side * 2;
}

// Vertical (Y) or horizontal (X) centring of a side placement within [Lo, Hi).
void centre(int32_t T0, int32_t Size, int32_t Lo, int32_t Hi, int32_t Extra, int32_t &A, int32_t &B)
{
    // Keeps the pop-up centred unless it would leave the range. With Lo 0, Hi 100, Size 20 and
    // Extra 0, a T0 of 90 would end at 110 and becomes 79 to 99, while a T0 of -5 becomes 1 to 21.
    // A Size too large for the range ends up below Lo, which farCornersInside then rejects.
    if (T0 > Lo) {
        A = T0;
        B = T0 + Size + Extra;
        if (B >= Hi) {
            B = Hi - 1;
            A = Hi - Size - 1;
        }
    } else {
        A = Lo + 1;
        B = Lo + Size + 1;
    }
}

// R is already cut back by the gap, so a corner placement just sits in the region's corner nearest
// the point; X and Y matter for centring the side placements. For point (500, 300), gap 4 and size
// 200 x 100, below right gives 504, 304, 704, 404.
TFlyRect sideRect(const TFlyRect &R, int32_t Side, int32_t X, int32_t Y, int32_t W, int32_t H)
{
    TFlyRect p;
    switch (Side) {
    case flyBelowRight:
        p = {R.Left, R.Top, R.Left + W, R.Top + H};
        break;
    case flyAboveRight:
        p = {R.Left, R.Bottom - H, R.Left + W, R.Bottom};
        break;
    case flyAboveLeft:
        p = {R.Right - W, R.Bottom - H, R.Right, R.Bottom};
        break;
    case flyBelowLeft:
        p = {R.Right - W, R.Top, R.Right, R.Top + H};
        break;
    case flyRight:
        p.Left = R.Left + 1;
        p.Right = R.Left + W + 1;
        centre(Y - H / 2 - 1, H, R.Top, R.Bottom, 0, p.Top, p.Bottom);
        break;
    case flyLeft:
        p.Right = R.Right - 1;
        p.Left = R.Right - W - 1;
        centre(Y - H / 2, H, R.Top, R.Bottom, 0, p.Top, p.Bottom);
        break;
    case flyAbove:
        p.Bottom = R.Bottom - 1;
        p.Top = R.Bottom - H - 1;
        centre(X - W / 2 - 1, W, R.Left, R.Right, 1, p.Left, p.Right);
        break;
    default: // below
        p.Top = R.Top + 1;
        p.Bottom = R.Top + H + 1;
        centre(X - W / 2 - 1, W, R.Left, R.Right, 1, p.Left, p.Right);
        break;
    }
    return p;
}

// The corners of the pop-up away from its tail must lie in the region.
bool farCornersInside(const TFlyRect &R, const TFlyRect &P, int32_t Side)
{
    // Contains excludes the right and bottom edges, so a pop-up ending exactly there fails: with a
    // region ending at 1920, a Right of 1919 passes and 1920 does not. A region left empty by a
    // point near the screen edge contains nothing, so that side is refused.
    switch (Side) {
    case flyBelowRight:
        return R.Contains(P.Right, P.Bottom);
    case flyAboveRight:
        return R.Contains(P.Right, P.Top);
    case flyAboveLeft:
        return R.Contains(P.Left, P.Top);
    case flyBelowLeft:
        return R.Contains(P.Left, P.Bottom);
    case flyRight:
        return R.Contains(P.Right, P.Top) && R.Contains(P.Right, P.Bottom);
    case flyLeft:
        return R.Contains(P.Left, P.Top) && R.Contains(P.Left, P.Bottom);
    case flyAbove:
        return R.Contains(P.Left, P.Top) && R.Contains(P.Right, P.Top);
    default:
        return R.Contains(P.Left, P.Bottom) && R.Contains(P.Right, P.Bottom);
    }
}

// The target's position along the pop-up's edge, in form coordinates. Corner outlines ignore it,
// as their tail tip is the form's own corner.
int32_t tailOf(const TFlyRect &P, int32_t Side, int32_t X, int32_t Y)
{
    return Side == flyRight || Side == flyLeft ? Y - P.Top : X - P.Left;
}

} // namespace

// A corner code cuts two edges and a side code one. In a 1920 x 1080 area with point (500, 300)
// and gap 4, flyAbove just lowers Bottom to 296. The result can be empty or inverted.
TFlyRect FlyCandidateRegion(const TFlyRect &WorkArea, int32_t Side, int32_t X, int32_t Y,
                            int32_t Gap)
{
    TFlyRect r = WorkArea;
    const bool right = Side == flyBelowRight || Side == flyRight || Side == flyAboveRight;
    const bool left = Side == flyAboveLeft || Side == flyLeft || Side == flyBelowLeft;
    const bool above = Side == flyAboveRight || Side == flyAbove || Side == flyAboveLeft;
    const bool below = Side == flyBelowRight || Side == flyBelowLeft || Side == flyBelow;
    if (right)
        r.Left = std::max(r.Left, X + Gap);
    if (left)
        r.Right = std::min(r.Right, X - Gap);
    if (above)
        r.Bottom = std::min(r.Bottom, Y - Gap);
    if (below)
        r.Top = std::max(r.Top, Y + Gap);
    return r;
}

// The body is inset by m on each edge and the tail fills that border. For a corner, the body
// corner next to the target is replaced by two points: below right with m = 10 runs from the tip
// (0, 0) to (20, 10) and returns through (10, 20). For a side, the tail base spans t - h to t + h,
// so t = 100 gives 95 to 105.
TFlyOutline FlyBalloonOutline(int32_t Side, int32_t W, int32_t H, int32_t m, int32_t t)
{
    const QPoint tl(m, m), tr(W - m, m), br(W - m, H - m), bl(m, H - m);
    const int32_t h = m / 2;
    switch (Side) {
    case flyBelowRight:
        return {QPoint(0, 0), QPoint(2 * m, m), tr, br, bl, QPoint(m, 2 * m), QPoint(0, 0)};
    case flyAboveRight:
        return {QPoint(0, H), QPoint(2 * m, H - m), br, tr, tl, QPoint(m, H - 2 * m), QPoint(0, H)};
    case flyAboveLeft:
        return {QPoint(W, H), QPoint(W - m, H - 2 * m), tr,          tl,
                bl,           QPoint(W - 2 * m, H - m), QPoint(W, H)};
    case flyBelowLeft:
        return {QPoint(W, 0), QPoint(W - m, 2 * m), br, bl, tl, QPoint(W - 2 * m, m), QPoint(W, 0)};
    case flyRight:
        return {QPoint(0, t), QPoint(m, t - h), tl, tr, br, bl, QPoint(m, t + h)};
    case flyLeft:
        return {QPoint(W, t), QPoint(W - m, t - h), tr, tl, bl, br, QPoint(W - m, t + h)};
    case flyAbove:
        return {QPoint(t, H), QPoint(t - h, H - m), bl, tl, tr, br, QPoint(t + h, H - m)};
    default:
        return {QPoint(t, 0), QPoint(t - h, m), tl, bl, br, tr, QPoint(t + h, m)};
    }
}

TFlyPlacement PlaceFlyPopup(const TFlyRect &WorkArea, int32_t X, int32_t Y, int32_t W, int32_t H,
                            int32_t Preferred, int32_t Gap, int32_t Margin)
{
    TFlyPlacement result;
    int32_t side = Preferred;
    // Eight steps cover the circle once; the count also ends the loop for a Preferred that is not
    // one of the codes, which the walk would not meet again.
    for (int32_t i = 0; i < 8; ++i) {
        const TFlyRect region = FlyCandidateRegion(WorkArea, side, X, Y, Gap);
        const TFlyRect p = sideRect(region, side, X, Y, W, H);
        result.Bounds = p;
        result.Side = side;
        const bool inside = farCornersInside(region, p, side);
        // The preferred side gets its outline even when it does not fit, so there is a balloon to
        // draw if no side fits.
        if (side == Preferred || inside) {
            const int32_t t = tailOf(p, side, X, Y);
            result.Outline = FlyBalloonOutline(side, W, H, Margin, t);
            bool fits = inside;
            if (fits && !isCorner(side)) {
                const int32_t extent = side == flyRight || side == flyLeft ? H : W;
                // The tail must stay clear of the body's ends: W = 200 and Margin = 10 allow t
                // from 11 to 179. A target at X = 5 on a screen starting at 0 shifts the pop-up to
                // 1, so t is 4 and the side is refused although the rectangle fits.
                fits = Margin < t && t < extent - 2 * Margin;
            }
            if (fits) {
                result.Fitted = true;
                return result;
            }
        }
        side = nextSide(side);
        if (side == Preferred)
            break;
    }
    return result;
}

TFlyFormNM::TFlyFormNM(QWidget *Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // FormCreate
    setObjectName(QStringLiteral("FlyFormNM"));
    // The form frees itself after close(), so a pointer kept elsewhere does not outlive it.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    flybox = new TOurPaintBox(this);
    flybox->setObjectName(QStringLiteral("flybox"));
    flybox->OnPaint = [this](QPainter &Canvas) { flyboxPaint(Canvas); };
    // A left-button drag on the free area moves the pop-up.
    flybox->OnMouseDown = [this](QWidget *, Qt::MouseButton B, Qt::KeyboardModifiers, int X,
                                 int Y) {
        if (B == Qt::LeftButton)
            FDragFrom = flybox->mapToGlobal(QPoint(X, Y));
    };
    flybox->OnMouseMove = [this](QWidget *, Qt::KeyboardModifiers, int X, int Y) {
        // INT_MIN marks that no drag is under way.
        if (FDragFrom.x() == INT_MIN)
            return;
        // Screen coordinates are needed because flybox moves along with the form, which shifts its
        // local coordinates during the drag.
        const QPoint at = flybox->mapToGlobal(QPoint(X, Y));
        move(pos() + at - FDragFrom);
        FDragFrom = at;
        // Otherwise a timer tick after an early drag would move the form back.
        PlacedBounds = {x(), y(), x() + width(), y() + height()};
    };
    flybox->OnMouseUp = [this](QWidget *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        FDragFrom = QPoint(INT_MIN, INT_MIN);
    };
    ConPanel = new QWidget(this);
    ConPanel->setObjectName(QStringLiteral("ConPanel"));
    ConPanel->setAutoFillBackground(true);
    bclosex = new Tthemeclosex(this);
    bclosex->setObjectName(QStringLiteral("bclosex"));
    bclosex->resize(18, 18);
    bclosex->setToolTip(QStringLiteral("Close"));
    bclosex->setCursor(Qt::PointingHandCursor);
    bclosex->OnClick = [this] { close(); };
    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    layoutParts();
    // In a constructor this virtual call runs the version of this class; a derived class has to
    // colour its own parts itself. The child widgets must exist by now.
    ApplyColors();
}

TFlyFormNM::~TFlyFormNM()
{
    FDestroying = true;
    // A pop-up freed without closing still gives back its polling suspension.
    resumePolling();
}

// The panel and the balloon's fill both use theme colour 0, so the panel blends into the body.
void TFlyFormNM::ApplyColors()
{
    QPalette pal = ConPanel->palette();
    pal.setColor(QPalette::Window, ToQColor(GetThemeColor(0)));
    ConPanel->setPalette(pal);
    bclosex->setPalette(pal);
    ConPanel->update();
    flybox->update();
}

void TFlyFormNM::UpdateCaption()
{
    if (windowTitle().isEmpty())
        setWindowTitle(QStringLiteral("NOTE:"));
}

// Leaves both values alone, so PopupAt then takes the form's present size as the content size.
void TFlyFormNM::GetContentSize(int32_t &, int32_t &) {}

// Mind the parameter order: Gap stands between X and Y. The caption and doOnBeforePopup come
// before GetContentSize, so an override can prepare the content that is measured. With the default
// margins and the 18 pixel button, content of 300 x 200 makes a form of 336 x 254.
void TFlyFormNM::PopupAt(int32_t Side, int32_t X, int32_t Gap, int32_t Y)
{
    PointerGap = Gap;
    PreferredSide = Side;
    UpdateCaption();
    doOnBeforePopup();
    int32_t w = width(), h = height();
    GetContentSize(w, h);
    const int32_t m = FrameMargin, p = ContentPadding;
    resize(w + 2 * m + 2 * p, bclosex->height() + h + 2 * m + 2 * p);
    PlacedBounds = {x(), y(), x() + width(), y() + height()};
    // A hidden widget gets its resize event only when shown, so the parts are laid out here
    // directly.
    layoutParts();
    PlaceAt(X, Y);
}

// Works the sizes of PopupAt backwards: a 336 x 254 form has its body at 10, 10, 326, 244 and its
// content at 18, 36, 318, 236, which is 300 x 200 again. ConPanel is moved but not resized.
void TFlyFormNM::layoutParts()
{
    const int32_t m = FrameMargin, p = ContentPadding;
    flybox->setGeometry(0, 0, width(), height());
    BodyRect = {m, m, flybox->width() - m, flybox->height() - m};
    ContentRect = {BodyRect.Left + p, BodyRect.Top + bclosex->height() + p, BodyRect.Right - p,
                   BodyRect.Bottom - p};
    bclosex->move(width() - m - bclosex->width() - 2, m + 2);
    ConPanel->move(ContentRect.Left, ContentRect.Top);
    // flybox covers the whole form, so the button has to lie above it to get its clicks.
    bclosex->raise();
}

void TFlyFormNM::PlaceAt(int32_t X, int32_t Y)
{
    move(X, Y);
    // The work area of the monitor nearest the point.
    TFlyRect area{0, 0, 1 << 20, 1 << 20};
    // The first monitor beats this start value, one that contains the point has distance 0, and a
    // tie keeps the earlier one. With no monitors the large default area stays.
    int64_t best = LLONG_MAX;
    for (const TMonitorInfo &mon : Monitors()) {
        const QRect &wa = mon.WorkArea;
        // QRect::right() is the last pixel inside: for a work area from 0 with width 1920 it is
        // 1919, so X = 1925 lies 6 away. The area below is built from left plus width to get the
        // exclusive edge the placement expects.
        const int64_t dx = X < wa.left() ? wa.left() - X : (X > wa.right() ? X - wa.right() : 0);
        const int64_t dy = Y < wa.top() ? wa.top() - Y : (Y > wa.bottom() ? Y - wa.bottom() : 0);
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            area = {wa.left(), wa.top(), wa.left() + wa.width(), wa.top() + wa.height()};
        }
    }
    const TFlyPlacement place =
        PlaceFlyPopup(area, X, Y, width(), height(), PreferredSide, PointerGap, FrameMargin);
    // Later calls then start from the side that worked; without a fit the earlier preference
    // stays.
    if (place.Fitted)
        PreferredSide = place.Side;
    BalloonOutline = place.Outline;
    PlacedBounds = place.Bounds;
    setGeometry(place.Bounds.Left, place.Bounds.Top, place.Bounds.Right - place.Bounds.Left,
                place.Bounds.Bottom - place.Bounds.Top);
    // Size limits of the form can override the requested geometry; the outline is then made again
    // for the real size, or the frame and tail would miss its edges.
    if (place.Bounds.Right - place.Bounds.Left != width() ||
        place.Bounds.Bottom - place.Bounds.Top != height())
        BalloonOutline = FlyBalloonOutline(place.Side, width(), height(), FrameMargin,
                                           place.Side == flyRight || place.Side == flyLeft
                                               ? Y - place.Bounds.Top
                                               : X - place.Bounds.Left);
    layoutParts();
    // The geometry is set before the first show, and showing starts the timer and the polling
    // suspension through showEvent.
    if (!isVisible())
        show();
    flybox->update();
}

void TFlyFormNM::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    Timer1->start();
    // The flag stops a second show from suspending again and is set even when the hook is empty,
    // so suspending and resuming stay paired.
    if (HardwareReady && !FSuspended) {
        FSuspended = true;
        if (FlyPollingHooks.Suspend)
            FlyPollingHooks.Suspend();
    }
}

void TFlyFormNM::resumePolling()
{
    if (!FSuspended)
        return;
    // Cleared before the hook runs, so the destructor's call after a close, or a call from within
    // the hook, does nothing.
    FSuspended = false;
    if (FlyPollingHooks.Resume)
        FlyPollingHooks.Resume();
}

void TFlyFormNM::closeEvent(QCloseEvent *Event)
{
    // A repeated close does not notify again. The callback gets the form while it is still whole,
    // and polling resumes after it returns.
    if (!FClosed) {
        FClosed = true;
        if (OnPopupClosed)
            OnPopupClosed(this);
        resumePolling();
    }
    Event->accept();
}

void TFlyFormNM::Timer1Timer()
{
    if (FDestroying)
        return;
    Timer1->stop();
    // One tick, 200 ms after showing, undoes a move that PlacedBounds does not know of; the size
    // is not corrected.
    if (x() != PlacedBounds.Left || y() != PlacedBounds.Top)
        move(PlacedBounds.Left, PlacedBounds.Top);
}

void TFlyFormNM::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TFlyFormNM::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    layoutParts();
}

void TFlyFormNM::flyboxPaint(QPainter &Canvas)
{
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setBrush(ToQColor(GetThemeColor(0)));
    Canvas.setPen(QPen(ToQColor(GetThemeColor(1)), 2, Qt::SolidLine));
    // drawPolygon joins the last point to the first, which closes the side outlines; the corner
    // outlines repeat their first point.
    Canvas.drawPolygon(BalloonOutline.data(), static_cast<int>(BalloonOutline.size()));
    Canvas.setPen(ToQColor(GetThemeColor(1)));
    // The caption shares the button's row and leaves out its width: content from 18 to 318 gives a
    // text width of 282. A form too narrow for both gets width 0 instead of a negative one.
    const QRect text(ContentRect.Left, bclosex->y(),
                     std::max(ContentRect.Right - ContentRect.Left - bclosex->width(), 0),
                     bclosex->height());
    const QString caption = Canvas.fontMetrics().elidedText(QStringLiteral(" ") + windowTitle(),
                                                            Qt::ElideRight, text.width());
    Canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
}

} // namespace kel
