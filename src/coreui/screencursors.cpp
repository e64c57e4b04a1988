#include "coreui/screencursors.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>
#include <vector>

namespace kel {

namespace {

constexpr int kSize = 32;
constexpr int kHot = 15; // the marker line and the hot spot of most cursors

enum class TDir
{
    Left,
    Right,
    Up,
    Down
};

// Digits 1 to 6 as 3 x 5 pixel patterns (bit 2 is the left column), drawn twice the size.
constexpr std::array<std::array<uint8_t, 5>, 6> kDigits = {{
    {2, 6, 2, 2, 7}, // 1
    {7, 1, 7, 4, 7}, // 2
    {7, 1, 3, 1, 7}, // 3
    {5, 5, 7, 1, 1}, // 4
    {7, 4, 7, 1, 7}, // 5
    {7, 4, 7, 5, 7}, // 6
}};

void outlined(QPainter &P)
{
    P.setPen(QPen(Qt::black, 1));
    P.setBrush(Qt::white);
}

// A box 10 x 14 with the marker's number; Inverse draws it white on black (the main half of
// a marker in the ruler), otherwise black on white.
void numberBox(QPainter &P, int Left, int Top, int Marker, bool Inverse)
{
    P.setPen(QPen(Qt::black, 1));
    P.setBrush(Inverse ? Qt::black : Qt::white);
    P.drawRect(Left, Top, 9, 13);
    const QColor ink = Inverse ? Qt::white : Qt::black;
    const auto &rows = kDigits[size_t(std::clamp(Marker, 1, 6) - 1)];
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            if (rows[size_t(r)] & (4 >> c))
                P.fillRect(Left + 2 + c * 2, Top + 2 + r * 2, 2, 2, ink);
}

// A filled arrow head whose tip is at Tip, Size pixels long.
void arrowHead(QPainter &P, QPointF Tip, TDir Dir, qreal Size)
{
    QPolygonF head;
    const qreal w = Size * 0.8;
    switch (Dir) {
    case TDir::Left:
        head << Tip << Tip + QPointF(Size, -w) << Tip + QPointF(Size, w);
        break;
    case TDir::Right:
        head << Tip << Tip + QPointF(-Size, -w) << Tip + QPointF(-Size, w);
        break;
    case TDir::Up:
        head << Tip << Tip + QPointF(-w, Size) << Tip + QPointF(w, Size);
        break;
    case TDir::Down:
        head << Tip << Tip + QPointF(-w, -Size) << Tip + QPointF(w, -Size);
        break;
    }
    outlined(P);
    P.drawPolygon(head);
}

// An arrow with a 3-pixel shaft from From to its tip at Tip.
void arrow(QPainter &P, QPointF From, QPointF Tip, TDir Dir)
{
    const qreal head = 5;
    QPointF shaftEnd = Tip;
    switch (Dir) {
    case TDir::Left:
        shaftEnd.rx() += head;
        break;
    case TDir::Right:
        shaftEnd.rx() -= head;
        break;
    case TDir::Up:
        shaftEnd.ry() += head;
        break;
    case TDir::Down:
        shaftEnd.ry() -= head;
        break;
    }
    outlined(P);
    const QRectF shaft = QRectF(From, shaftEnd).normalized().adjusted(-1, -1, 1, 1);
    P.drawRect(shaft);
    arrowHead(P, Tip, Dir, head);
}

// The marker line through the hot spot.
void markerLine(QPainter &P, int Top, int Bottom, bool Dashed)
{
    P.setBrush(Qt::NoBrush);
    P.setPen(QPen(Qt::white, 3));
    P.drawLine(kHot, Top, kHot, Bottom);
    P.setPen(QPen(Qt::black, 1, Dashed ? Qt::DashLine : Qt::SolidLine));
    P.drawLine(kHot, Top, kHot, Bottom);
}

// An open hand (palm and four fingers, thumb at the left) centred on (Cx, Cy).
void hand(QPainter &P, qreal Cx, qreal Cy)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(Cx - 6, Cy - 2, 12, 9), 3, 3);
    for (int f = 0; f < 4; ++f)
        path.addRoundedRect(QRectF(Cx - 6 + f * 3, Cy - 8 + (f == 0 || f == 3 ? 2 : 0), 3, 9), 1.5,
                            1.5);
    path.addRoundedRect(QRectF(Cx - 9.5, Cy - 1, 5, 4), 2, 2);
    outlined(P);
    P.drawPath(path.simplified());
    P.setPen(QPen(Qt::black, 1));
    for (int f = 1; f < 4; ++f)
        P.drawLine(QPointF(Cx - 6 + f * 3, Cy - 5), QPointF(Cx - 6 + f * 3, Cy - 1));
}

struct TCursorImage
{
    QImage Image;
    QPoint Hot{kHot, kHot};
};

TCursorImage blank()
{
    TCursorImage c;
    c.Image = QImage(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    c.Image.fill(Qt::transparent);
    return c;
}

// "MnL" / "MnR": the marker line with the number box and an arrow to the side it snaps to.
TCursorImage markerSide(int Marker, TDir Dir)
{
    TCursorImage c = blank();
    QPainter p(&c.Image);
    markerLine(p, 2, 29, false);
    if (Dir == TDir::Left) {
        numberBox(p, kHot + 3, 1, Marker, false);
        arrow(p, QPointF(kHot - 2, 22), QPointF(2, 22), TDir::Left);
    } else {
        numberBox(p, kHot - 12, 1, Marker, false);
        arrow(p, QPointF(kHot + 2, 22), QPointF(29, 22), TDir::Right);
    }
    return c;
}

// "MnUP": the marker line with the number box under an arrow pointing up.
TCursorImage markerUp(int Marker)
{
    TCursorImage c = blank();
    QPainter p(&c.Image);
    markerLine(p, 1, 30, false);
    arrow(p, QPointF(kHot + 8, 13), QPointF(kHot + 8, 1), TDir::Up);
    numberBox(p, kHot + 3, 16, Marker, false);
    return c;
}

// "MnDOWN" / "MnCDOWN": the marker's flag in the ruler, pointing down at its line; the
// complement half draws an outlined flag and a dashed line.
TCursorImage markerDown(int Marker, bool Complement)
{
    TCursorImage c = blank();
    QPainter p(&c.Image);
    markerLine(p, 16, 30, Complement);
    numberBox(p, kHot - 4, 0, Marker, !Complement);
    arrowHead(p, QPointF(kHot, 20), TDir::Down, 5);
    return c;
}

TCursorImage handCursor(bool Horizontal, bool Vertical)
{
    TCursorImage c = blank();
    QPainter p(&c.Image);
    p.setRenderHint(QPainter::Antialiasing);
    if (Horizontal) {
        arrowHead(p, QPointF(1, kHot), TDir::Left, 5);
        arrowHead(p, QPointF(30, kHot), TDir::Right, 5);
    }
    if (Vertical) {
        arrowHead(p, QPointF(kHot, 1), TDir::Up, 5);
        arrowHead(p, QPointF(kHot, 30), TDir::Down, 5);
    }
    hand(p, kHot, kHot + 1);
    return c;
}

// The centre line of the ruler with a double arrow across it.
TCursorImage scrollCenter()
{
    TCursorImage c = blank();
    QPainter p(&c.Image);
    markerLine(p, 1, 30, false);
    arrow(p, QPointF(kHot - 2, kHot), QPointF(1, kHot), TDir::Left);
    arrow(p, QPointF(kHot + 2, kHot), QPointF(30, kHot), TDir::Right);
    return c;
}

// Two rows with a double arrow up and down between them.
TCursorImage moveRow()
{
    TCursorImage c = blank();
    QPainter p(&c.Image);
    outlined(p);
    p.drawRect(2, 10, 27, 4);
    p.drawRect(2, 17, 27, 4);
    arrow(p, QPointF(kHot, kHot), QPointF(kHot, 1), TDir::Up);
    arrow(p, QPointF(kHot, kHot + 1), QPointF(kHot, 30), TDir::Down);
    return c;
}

// A hand pointing up with its index finger; the hot spot is the finger's tip.
TCursorImage pointUp()
{
    TCursorImage c = blank();
    c.Hot = QPoint(12, 1);
    QPainter p(&c.Image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(10, 1, 4.5, 14), 2, 2);    // index finger
    path.addRoundedRect(QRectF(8, 12, 14, 13), 3, 3);     // palm and folded fingers
    path.addRoundedRect(QRectF(4, 15, 6, 4.5), 2, 2);     // thumb
    path.addRoundedRect(QRectF(10, 24, 11, 6), 1.5, 1.5); // wrist
    outlined(p);
    p.drawPath(path.simplified());
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(15.5, 16), QPointF(15.5, 20));
    p.drawLine(QPointF(18.5, 16), QPointF(18.5, 20));
    return c;
}

// A magnifier with a plus in its lens; the hot spot is the lens's centre.
TCursorImage zoom()
{
    TCursorImage c = blank();
    c.Hot = QPoint(12, 12);
    QPainter p(&c.Image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 19), QPointF(28, 28));
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19.5, 19.5), QPointF(27.5, 27.5));
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(8, 11, 9, 2, Qt::black);
    p.fillRect(11, 8, 2, 9, Qt::black);
    return c;
}

TCursorImage draw(int32_t Index)
{
    if (Index >= 1 && Index <= 6)
        return markerSide(Index, TDir::Left);
    if (Index <= 12)
        return markerSide(Index - 6, TDir::Right);
    if (Index <= 18)
        return markerUp(Index - 12);
    if (Index <= 24)
        return markerDown(Index - 18, false);
    switch (Index) {
    case 25:
        return handCursor(true, true);
    case 26:
        return handCursor(true, false);
    case 27:
        return handCursor(false, true);
    case 28:
        return scrollCenter();
    case 29:
        return moveRow();
    case 30:
        return pointUp();
    case 31:
        return zoom();
    default:
        return markerDown(Index - 31, true);
    }
}

std::vector<QCursor> &table()
{
    static std::vector<QCursor> cursors;
    return cursors;
}

} // namespace

void LoadScreenCursors()
{
    std::vector<QCursor> &cursors = table();
    if (!cursors.empty())
        return;
    cursors.reserve(ScreenCursorCount);
    for (int32_t i = 1; i <= ScreenCursorCount; ++i) {
        const TCursorImage c = draw(i);
        cursors.emplace_back(QPixmap::fromImage(c.Image), c.Hot.x(), c.Hot.y());
    }
}

const QCursor &ScreenCursor(int32_t Index)
{
    static const QCursor arrowCursor(Qt::ArrowCursor);
    if (Index < 1 || Index > ScreenCursorCount)
        return arrowCursor;
    LoadScreenCursors();
    return table()[size_t(Index - 1)];
}

QString ScreenCursorName(int32_t Index)
{
    if (Index < 1 || Index > ScreenCursorCount)
        return {};
    static const char *const fixed[] = {"HANDXY",  "HANDX",   "HANDY", "SCROLLCENTER",
                                        "MOVEROW", "POINTUP", "ZOOM"};
    if (Index >= 25 && Index <= 31)
        return QString::fromLatin1(fixed[Index - 25]);
    static const char *const suffix[] = {"L", "R", "UP", "DOWN"};
    if (Index <= 24)
        return QStringLiteral("M%1%2")
            .arg((Index - 1) % 6 + 1)
            .arg(QLatin1String(suffix[(Index - 1) / 6]));
    return QStringLiteral("M%1CDOWN").arg(Index - 31);
}

} // namespace kel
