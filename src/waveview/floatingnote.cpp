/*
 * Provides the frameless note window that other notes derive from: it sizes itself to its title
 * and lines, finds a place near a point and paints itself in theme colours. ShowAt is the central
 * path: it looks up the work area, has Layout compute the inner size and font, sets the close box
 * and lets PlaceNear move and show the window. Painting relies on the metrics Layout left behind,
 * so changed Lines need another ShowAt. Mouse events arrive through the paint box's callbacks and
 * drive dragging and closing.
 */
#include "waveview/floatingnote.h"

#include "core/canvas.h"
#include "core/tcolor.h"
#include "core/themebuttons.h"
#include "core/themes.h"
#include "coreui/formpos.h"
#include "coreui/themebutton.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace kel {

// Tries four positions around P, pushes each into the work area and takes the first that still
// keeps its distance from P. For a 200 by 100 note in a 1920 by 1040 area and P at 1900,1000, the
// first is pushed to 1720,940 and covers P; the second becomes 1720,870, ends at row 969 and is
// accepted. If none fits, the note starts at P and is only pushed inside.
QPoint PlaceNoteNear(const QRect &WorkArea, const QPoint &P, const QSize &Size)
{
    const int32_t w = Size.width(), h = Size.height();
    const QPoint offsets[] = {{30, 30}, {30, -h - 30}, {-w - 30, -30}, {-w - 30, -h - 30}};
    for (const QPoint &o : offsets) {
        QPoint pos = P + o;
        // Kept inside the work area.
        pos.setX(
            std::max(std::min(pos.x(), WorkArea.left() + WorkArea.width() - w), WorkArea.left()));
        pos.setY(
            std::max(std::min(pos.y(), WorkArea.top() + WorkArea.height() - h), WorkArea.top()));
        const QRect note(pos, Size);
        if (WorkArea.contains(note.topLeft()) && WorkArea.contains(note.bottomRight()) &&
            !note.adjusted(-29, -29, 29, 29).contains(P))
            return pos;
    }
    QPoint pos = P;
    const int32_t right = WorkArea.left() + WorkArea.width(),
                  bottom = WorkArea.top() + WorkArea.height();
    if (pos.y() + h > bottom)
        pos.setY(bottom - h);
    // Top and left are corrected last, so a note larger than the work area keeps its title
    // visible.
    if (pos.y() < WorkArea.top())
        pos.setY(WorkArea.top());
    if (pos.x() + w > right)
        pos.setX(right - w);
    if (pos.x() < WorkArea.left())
        pos.setX(WorkArea.left());
    return pos;
}

TNoteForm::TNoteForm(QWidget *Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The note appears without taking activation from the window the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    notebox = new TOurPaintBox(this);
    notebox->setObjectName(QStringLiteral("notebox"));
    // Without tracking, moves with no button held would not arrive, and CloseHot, which mouseDown
    // relies on, would stay unset.
    notebox->setMouseTracking(true);
    notebox->OnPaint = [this](QPainter &Canvas) { noteboxPaint(Canvas); };
    notebox->OnMouseDown = [this](QWidget *, Qt::MouseButton B, Qt::KeyboardModifiers, int X,
                                  int Y) { mouseDown(B, notebox->mapToGlobal(QPoint(X, Y))); };
    notebox->OnMouseMove = [this](QWidget *, Qt::KeyboardModifiers, int X, int Y) {
        mouseMove(QPoint(X, Y), notebox->mapToGlobal(QPoint(X, Y)),
                  QGuiApplication::mouseButtons().testFlag(Qt::LeftButton));
    };
    notebox->OnMouseUp = [this](QWidget *, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
        DragPoint = notebox->mapToGlobal(QPoint(X, Y));
    };
}

TNoteForm::~TNoteForm()
{
    FDestroying = true;
}

int32_t TNoteForm::textWidth(const QString &Text) const
{
    return QFontMetrics(notebox->font()).horizontalAdvance(Text);
}

void TNoteForm::Layout()
{
    // The first font is kept so that each layout starts from it and not from a size shrunk for an
    // earlier, longer text.
    if (!FBaseFont)
        FBaseFont = notebox->font();
    notebox->setFont(*FBaseFont);
    int32_t w = textWidth(Title);
    for (const QString &l : Lines)
        w = std::max(w, textWidth(l));
    w += 10;
    w = w < MinTextWidth ? MinTextWidth : std::min(w, MaxTextWidth);
    InnerWidth = w + 16;
    // A note taller than its work area closes up its lines, then takes a smaller font.
    const auto height = [this] {
        // Calling this also stores LineHeight and InnerHeight. With 46 lines, a line height of 15
        // and a gap of 4 it returns 47 * 19 + 28 = 921; in a room of 728 the gap closes, which
        // gives 733, and the font shrinks next.
        LineHeight = QFontMetrics(notebox->font()).height();
        InnerHeight = (static_cast<int32_t>(Lines.size()) + 1) * (LineHeight + LineGap) + 16;
        return InnerHeight + 12;
    };
    LineGap = 4;
    const int32_t room = FArea.isEmpty() ? 0 : FArea.height();
    if (room > 0 && height() > room)
        LineGap = 0;
    while (room > 0 && height() > room && notebox->font().pointSize() > 5) {
        QFont f = notebox->font();
        f.setPointSize(f.pointSize() - 1);
        notebox->setFont(f);
    }
    // With no known work area neither check above has run, so this call sets the metrics used
    // below.
    height();
    resize(InnerWidth + 12, InnerHeight + 12);
    notebox->setGeometry(0, 0, width(), height());
}

void TNoteForm::SetTopic(int32_t NewTopic)
{
    if (NewTopic == Topic)
        return;
    Topic = NewTopic;
    ShowAt(QPoint(x() - Distance, y() - Distance), true);
}

void TNoteForm::ApplyColors(bool Repaint)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(GetThemeColor(0)));
    setPalette(pal);
    ShowAt(QPoint(x() - Distance, y() - Distance), Repaint);
}

void TNoteForm::ShowAt(const QPoint &Point, bool Repaint)
{
    if (FDestroying)
        return;
    // The order matters: Layout needs FArea for its height limit, CloseRect needs the new
    // InnerWidth, and PlaceNear needs the new window size.
    FArea = workAreaAt(Point);
    Layout();
    CloseRect = QRect(QPoint(InnerWidth - 8, 0), QPoint(InnerWidth + 7, 15));
    PlaceNear(Point, Repaint);
}

// A point outside all monitors falls back to the first one. An empty result means no monitor is
// known; Layout then sets no height limit and PlaceNear uses the point unchanged.
QRect TNoteForm::workAreaAt(const QPoint &Point)
{
    const std::vector<TMonitorInfo> monitors = Monitors();
    for (const TMonitorInfo &m : monitors)
        if (m.Bounds.contains(Point))
            return m.WorkArea;
    return monitors.empty() ? QRect() : monitors.front().WorkArea;
}

void TNoteForm::PlaceNear(const QPoint &Point, bool Repaint)
{
    const QRect area = workAreaAt(Point);
    move(area.isEmpty() ? Point : PlaceNoteNear(area, Point, size()));
    if (FDestroying || FShowing)
        return;
    if (!isVisible()) {
        // Guards against show() leading back into this method before it returns; such a nested
        // call only moves the window.
        FShowing = true;
        show();
        FShowing = false;
        QWidget *owner = parentWidget();
        if (!Interactive && owner && !owner->hasFocus())
            owner->setFocus();
    } else if (Repaint) {
        notebox->update();
    }
}

// Splits at the first colon, which stays on the left: "Width: 12 ns" gives "Width:" and " 12 ns".
bool TNoteForm::SplitLine(const QString &Line, QString &Left, QString &Right)
{
    const qsizetype i = Line.indexOf(QLatin1Char(':'));
    if (i < 0) {
        Left = Line;
        Right.clear();
        return false;
    }
    Left = Line.left(i + 1);
    Right = Line.mid(i + 1);
    return true;
}

void TNoteForm::noteboxPaint(QPainter &Canvas)
{
    const QColor frame = ToQColor(GetThemeColor(tciFrame)),
                 title = ToQColor(GetThemeColor(tciTitle));
    const QColor titleText = ToQColor(GetThemeColor(tciTitleText));
    const QColor text = ToQColor(GetThemeColor(tciFrameText));
    Canvas.setPen(title);
    Canvas.setBrush(frame);
    Canvas.drawRoundedRect(QRect(0, 0, InnerWidth + 8, InnerHeight), 4, 4);
    // The title bar, squared off at its bottom.
    const int32_t barHeight = LineHeight + 4;
    Canvas.setBrush(title);
    Canvas.drawRoundedRect(QRect(0, 0, InnerWidth + 8, barHeight), 4, 4);
    Canvas.fillRect(QRect(0, barHeight - 8, InnerWidth + 8, 8), title);
    Canvas.setPen(titleText);
    Canvas.drawText(QRect(0, 0, InnerWidth + 8, barHeight), Qt::AlignCenter | Qt::TextSingleLine,
                    Title);
    if (Interactive) {
        TCanvas canvas(&Canvas);
        DrawCloseButton(&canvas, CloseRect, CloseHot);
    }
    Canvas.setPen(text);
    // Steps match Layout: with a line height of 15 and a gap of 4 the bar is 19 high and lines
    // start at 23, 42, 61.
    int32_t y = barHeight + 4;
    for (const QString &line : Lines) {
        const QRect r(Margin, y, InnerWidth - Margin, LineHeight + LineGap);
        QString left, right;
        if (SplitAtColon && SplitLine(line, left, right)) {
            Canvas.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, left);
            Canvas.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, right);
        } else {
            Canvas.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        }
        y += LineHeight + LineGap;
    }
}

void TNoteForm::mouseDown(Qt::MouseButton Button, const QPoint &Global)
{
    if (Button != Qt::LeftButton)
        return;
    DragPoint = Global;
    if (CloseHot)
        userClosed();
}

void TNoteForm::mouseMove(const QPoint &Local, const QPoint &Global, bool Left)
{
    // Global coordinates are needed because the window moves under the pointer, which would
    // distort local ones. DragPoint advances with each event, so a step from 100,100 to 110,105
    // shifts the note by 10,5.
    if (Left && DragPoint.x() >= 0) {
        move(pos() + Global - DragPoint);
        DragPoint = Global;
        return;
    }
    const bool hot = Interactive && CloseRect.contains(Local);
    notebox->setCursor(hot ? Qt::PointingHandCursor : NoteCursor);
    if (hot != CloseHot) {
        CloseHot = hot;
        notebox->update();
    }
}

void TNoteForm::userClosed()
{
    // Nothing here hides the note. OnClose goes through PostRequest and is not called directly
    // from the note's own mouse or key handler.
    Closed = true;
    if (OnClose.IsAssigned())
        PostRequest(REQ_CALL, this, {}, -1, OnClose);
}

void TNoteForm::keyPressEvent(QKeyEvent *Event)
{
    QWidget::keyPressEvent(Event);
}

} // namespace kel
