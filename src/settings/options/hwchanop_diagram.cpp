/*
 * Shows a channel's logic as four columns, inputs, product terms, sum and result, and lets the
 * user wire their pins with the mouse. TVChanBox owns the objects, finds the one under the mouse
 * and keeps the connection being drawn; the objects read and write the edit copy directly. A wire
 * is stored at both ends, so both must change together. Commits and refreshes rebuild the objects
 * and therefore wait as pending requests until runPending, the last step of a mouse handler.
 * Painting also runs the pin hit test, without a click, to obtain the hint texts.
 */
#include "settings/options/hwchanop_diagram.h"

#include "core/tcolor.h"
#include "settings/options/hwchanop.h"
#include "windows/GraphicBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kel {

namespace {

// Half the side of a pin's hit square, in pixels.
constexpr int kPinReach = 4;
constexpr int kInputCount = 5;
constexpr int kTermCount = 5;

// The rectangles here have exclusive right and bottom edges: ltrb(2, 3, 10, 8) is 8 wide and 5
// high, and right() gives 10 again. QRect's own right() would give 9, so the helpers must not be
// mixed with it.
QRect ltrb(int L, int T, int R, int B)
{
    return {L, T, R - L, B - T};
}
int right(const QRect &R)
{
    return R.x() + R.width();
}
int bottom(const QRect &R)
{
    return R.y() + R.height();
}
bool within(const QRect &R, const QPoint &P)
{
    return P.x() >= R.x() && P.x() < right(R) && P.y() >= R.y() && P.y() < bottom(R);
}
// Outline and fill of R the way a 1-pixel pen covers the exclusive rectangle.
void rectangle(QPainter &P, const QRect &R)
{
    // A 1-pixel pen makes drawRect cover one pixel more than the width and height, hence the
    // reduction by one. Empty rectangles draw nothing.
    if (R.width() > 0 && R.height() > 0)
        P.drawRect(R.adjusted(0, 0, -1, -1));
}
TVCpin pinAt(int Kind, QPoint Point)
{
    // For a point at (100, 50) the square runs from 96 up to, but not including, 104 across and
    // from 46 to 54 down.
    return {Kind, Point,
            ltrb(Point.x() - kPinReach, Point.y() - kPinReach, Point.x() + kPinReach,
                 Point.y() + kPinReach)};
}

QFont font8(bool Bold = false)
{
    QFont f(QStringLiteral("Arial"), 8);
    f.setBold(Bold);
    return f;
}

// The largest bold size from Start down to 6 points at which "XX" fits into Width.
int fitNumberPoints(int Start, int Width)
{
    // A start below 6 skips the loop and is raised to 6 at the end; at 6 points the text is used
    // even if it does not fit.
    int pts = Start;
    while (pts > 6) {
        QFont f(QStringLiteral("Arial"), pts);
        f.setBold(true);
        if (QFontMetrics(f).horizontalAdvance(QStringLiteral("XX")) <= Width)
            break;
        --pts;
    }
    return pts < 6 ? 6 : pts;
}

int pointsFor(int Pixels, const QWidget *W)
{
    // At 96 dpi a height of 32 pixels gives 32 * 72 / 96 = 24 points. A reported resolution of 0
    // is replaced by 96.
    const int dpi = W->logicalDpiY() > 0 ? W->logicalDpiY() : 96;
    return int(std::lround(double(Pixels) * 72.0 / double(dpi)));
}

const QColor kCream = ToQColor(ClCream);
const QColor kGreen(0, 128, 0);
const QColor kActivePen(27, 51, 109);
const QColor kPressedBrush(180, 240, 100);
const QColor kFace = ToQColor(ClBtnFace);
const QColor kShadow = ToQColor(ClBtnShadow);
const QColor kButtonText = ToQColor(ClBtnText);

// Network fields that tolerate records with short arrays: reads of missing entries give 0,
// writes grow the array.
uint8_t termByte(const std::vector<uint32_t> &Terms, int Row, int K)
{
    // A term packs four bytes: 0 holds the mask of true inputs, 1 the mask of inverted inputs, 2
    // the mask of the wire to the sum and 3 the gate symbol.
    return Row >= 0 && size_t(Row) < Terms.size() ? QuadByte(Terms[size_t(Row)], K) : 0;
}
void setTermByte(Tvdata &D, int Row, int K, uint8_t Value)
{
    if (D.Terms.size() <= size_t(Row))
        D.Terms.resize(size_t(Row) + 1);
    SetQuadByte(D.Terms[size_t(Row)], K, Value);
}
Tphyscon inputOf(const std::vector<Tphyscon> &Inputs, int Row)
{
    return Row >= 0 && size_t(Row) < Inputs.size() ? Inputs[size_t(Row)] : Tphyscon{};
}
// The reference is into the vector, so it is good only until the array grows again.
Tphyscon &inputAt(Tvdata &D, int Row)
{
    if (D.Inputs.size() <= size_t(Row))
        D.Inputs.resize(size_t(Row) + 1);
    return D.Inputs[size_t(Row)];
}
void setBitIn(uint8_t &Mask, uint8_t Bit, bool On)
{
    Mask = On ? uint8_t(Mask | Bit) : uint8_t(Mask & ~Bit);
}

} // namespace

// The codes are those HitPins assigns. Other codes, such as 0, give an empty text.
QString PinHintText(int Code)
{
    switch (Code) {
    case 1:
        return QStringLiteral("Mouse over a Connection Point for help");
    case 2:
        return QStringLiteral("Click to Cancel");
    case 3:
        return QStringLiteral("Click to Start a Connection");
    case 4:
        return QStringLiteral("Click to Connect or Disconnect");
    case 5:
        return QStringLiteral("Click to Finish Connection");
    case 6:
        return QStringLiteral("Click to Disconnect");
    default:
        return {};
    }
}

// Symbols other than OR and NOR get the AND body. The nose takes half the height, so Rect should
// be at least that wide. The inverting bubble lies outside Rect, to its right.
void DrawGateSymbol(QPainter &P, const QRect &Rect, uint8_t Symbol)
{
    const int l = Rect.x(), t = Rect.y(), r = right(Rect), b = bottom(Rect);
    const int h = b - t;
    const int e = h / 2;
    QPainterPath path;
    if (Symbol == VCG_OR || Symbol == VCG_NOR) {
        // At a height of 24, e is 12 and s is 4. A quadratic curve reaches half way to its control
        // point, so a control point 8 pixels in bends the back by 4, and the short line below
        // closes the gap to the input lead.
        const int s = h / 6;
        path.moveTo(l, t);
        path.lineTo(r - e, t);
        path.quadTo(r - s, t, r, t + e);
        path.quadTo(r - s, b, r - e, b);
        path.lineTo(l, b);
        // The back bulges s inward at its middle.
        path.quadTo(l + 2 * s, t + e, l, t);
        path.closeSubpath();
        P.drawPath(path);
        P.drawLine(l, t + e, l + s, t + e);
    } else {
        path.moveTo(l, t);
        path.lineTo(r - e, t);
        path.cubicTo(r - h / 4, t, r, t + h / 4, r, t + e);
        path.cubicTo(r, b - h / 4, r - h / 4, b, r - e, b);
        path.lineTo(l, b);
        path.closeSubpath();
        P.drawPath(path);
    }
    if (Symbol == VCG_NAND || Symbol == VCG_NOR) {
        const int g = std::max(2, e / 6);
        P.drawEllipse(ltrb(r, t + e - g, r + 2 * g + 1, t + e + g).adjusted(0, 0, -1, -1));
    }
}

// --- TVCdrawobj ---

Tvdata &TVCdrawobj::data() const
{
    return Box->Frame()->EditCopy()->Channels[size_t(Box->Frame()->CurrentChannel())];
}

// The driver's own version of the channel, as opposed to the edit copy that data() returns.
const Tvdata &TVCdrawobj::stored() const
{
    return record().Channels[size_t(Box->Frame()->CurrentChannel())];
}

const ThwoCHANRec &TVCdrawobj::record() const
{
    return *Box->Frame()->ChannelRecord();
}

int TVCdrawobj::channelNumber() const
{
    return Box->Frame()->ChannelNumber();
}

// Null when the object has no pin of that kind. The pointer goes into FPins, so it does not
// survive another Layout or a rebuild.
const TVCpin *TVCdrawobj::Pin(int Kind) const
{
    for (const TVCpin &p : FPins)
        if (p.Kind == Kind)
            return &p;
    return nullptr;
}

void TVCdrawobj::MouseUp(Qt::MouseButton Button, const QPoint &At)
{
    (void)Button;
    // A click is the same hit test as in painting, but with Click set and no painter, so it acts
    // on the pin instead of marking it.
    HitPins(At, nullptr, true);
}

void TVCdrawobj::Paint(QPainter &P, const QPoint &Mouse)
{
    SetColors(P, Mouse);
    rectangle(P, Body);
}

void TVCdrawobj::SetColors(QPainter &P, const QPoint &Mouse)
{
    P.setFont(font8());
    TextColor = Qt::black;
    // Hover wins over pressed, pressed over active. The box finds the hovered object by ObjRect,
    // which is taller than Body, so the mouse must be inside Body as well to light it.
    if (Box->Hovered() == this && within(Body, Mouse)) {
        BrushColor = kCream;
        PenColor = kGreen;
    } else if (Box->Pressed() == this) {
        BrushColor = kPressedBrush;
        PenColor = kGreen;
    } else if (Active) {
        BrushColor = kCream;
        PenColor = kActivePen;
    } else {
        BrushColor = kFace;
        PenColor = kShadow;
    }
    P.setBrush(BrushColor);
    P.setPen(PenColor);
}

// The base answers describe an object without connectable pins. Classes with pins override these
// queries together with setBit.
bool TVCdrawobj::accepts(int, int, int) const
{
    return false;
}

bool TVCdrawobj::wiredTo(int, int, int) const
{
    return false;
}

bool TVCdrawobj::hasWire(int) const
{
    return false;
}

void TVCdrawobj::setBit(int, int, uint8_t, bool) {}

// Masks hold one bit for each row of the other column, so rows beyond 7 do not fit a byte and are
// ignored. Row 3 becomes 1 << 3 = 8.
void TVCdrawobj::setWire(int OtherKind, int OwnKind, int OtherRow, bool On)
{
    if (OtherRow < 0 || OtherRow > 7)
        return;
    setBit(OtherKind, OwnKind, uint8_t(1u << OtherRow), On);
}

void TVCdrawobj::Connect(int OtherKind, int OwnKind, int OtherRow)
{
    setWire(OtherKind, OwnKind, OtherRow, true);
}

void TVCdrawobj::Disconnect(int OtherKind, int OwnKind, int OtherRow)
{
    setWire(OtherKind, OwnKind, OtherRow, false);
}

// Works out what a click at this point would mean, then shows it, performs it or both. Returns
// false when there is nothing to show, which lets a gate offer its symbol hint instead.
bool TVCdrawobj::HitPins(const QPoint &At, QPainter *Paint, bool Click)
{
    int code = 0;
    const TVCpin *pin = nullptr;
    TVCpin sourcePin;
    // The source itself: its own pin cancels, and any other spot on the object only gives general
    // help and ignores clicks.
    if (Box->Connecting() && Box->Source() == this) {
        const TVCpin *own = Pin(Box->SourceKind());
        if (own && within(own->Rect, At)) {
            code = 2;
            pin = own;
        } else if (own) {
            code = 1;
            // The copy must live outside this block, because pin still points to it when the hint
            // is drawn.
            sourcePin = *own;
            pin = &sourcePin;
        }
    } else if (Box->Connecting() && Box->Source()) {
        const TVCdrawobj *src = Box->Source();
        for (const TVCpin &p : FPins) {
            // Pins that cannot take the source's kind of wire are passed over, so they neither
            // light up nor react.
            if (within(p.Rect, At) && accepts(p.Kind, src->Column, Box->SourceKind())) {
                code = wiredTo(p.Kind, Box->SourceKind(), src->Row) ? 6 : 5;
                pin = &p;
                break;
            }
        }
    } else if (!Box->Connecting()) {
        for (const TVCpin &p : FPins) {
            if (within(p.Rect, At)) {
                code = hasWire(p.Kind) ? 4 : 3;
                pin = &p;
                break;
            }
        }
    }
    if (!code)
        return false;
    if (Paint)
        ShowPinHint(Paint, pin->Rect, code);
    if (Click) {
        // Taken before EndConnection, which clears the source in the box.
        TVCdrawobj *src = Box->Source();
        const int srcKind = Box->SourceKind();
        switch (code) {
        case 2:
            Box->EndConnection();
            break;
        case 3:
        case 4:
            Box->StartConnection(this, pin->Kind, pin->Point, pin->Rect);
            break;
        case 5:
        case 6: {
            const int own = pin->Kind;
            // Each end stores its own half of the wire. From input 2's true output to term 1's
            // input, the term sets bit 2 (value 4) in its byte 0 and the input sets bit 1 (value
            // 2) in its TrueMask. Changing one half alone would let drawing and logic disagree.
            if (code == 5) {
                Connect(srcKind, own, src->Row);
                src->Connect(own, srcKind, Row);
            } else {
                Disconnect(srcKind, own, src->Row);
                src->Disconnect(own, srcKind, Row);
            }
            Box->EndConnection();
            break;
        }
        default:
            break;
        }
    }
    return true;
}

void TVCdrawobj::ShowPinHint(QPainter *P, const QRect &Rect, int Code)
{
    // Code 0 draws only the red frame and leaves the hint text alone; paintEvent uses it to keep
    // the source pin marked while another object is hovered.
    if (Code >= 1 && Code <= 6)
        Box->SetPinHintText(PinHintText(Code));
    if (!P)
        return;
    P->save();
    P->setBrush(Qt::NoBrush);
    P->setPen(Qt::red);
    rectangle(*P, Rect);
    P->restore();
}

int TVCdrawobj::ListItemAt(const QPoint &At) const
{
    if (ListCount <= 0 || ListEntryHeight <= 0 || !within(ListRect, At))
        return -1;
    // With entries 28 pixels high, a point 60 pixels below the top gives entry 2. The check
    // against ListCount covers a rectangle higher than its entries.
    const int k = (At.y() - ListRect.y()) / ListEntryHeight;
    return k < ListCount ? k : -1;
}

bool TVCdrawobj::ListMouseMove(const QPoint &At)
{
    ListHover = ListItemAt(At);
    return ListHover >= 0;
}

bool TVCdrawobj::ListMouseUp(const QPoint &At)
{
    // A release outside the list leaves -1 and returns false, so no entry is taken.
    ListHover = ListChosen = ListItemAt(At);
    return ListChosen >= 0;
}

void TVCdrawobj::OpenList(const QPoint &At)
{
    (void)At;
    Box->OpenSymbolList(this);
}

void TVCdrawobj::CloseList()
{
    // With a count of 0 neither PaintList nor ListItemAt does anything until the list is opened
    // again.
    ListHover = ListChosen = -1;
    ListRect = QRect();
    ListAnchor = QPoint();
    ListCount = ListEntryHeight = ListWidth = 0;
}

void TVCdrawobj::paintPin(QPainter &P, const TVCpin &Pin, bool Wired) const
{
    // A filled dot marks a wired pin, a cross a free one. PenColor is the colour left by
    // SetColors, so Paint has to call that first.
    const QRect r = Pin.Rect.adjusted(2, 2, -2, -2);
    P.save();
    if (Wired) {
        P.setBrush(PenColor);
        P.drawEllipse(r.adjusted(0, 0, -1, -1));
    } else {
        P.drawLine(r.x(), r.y(), right(r) - 1, bottom(r) - 1);
        P.drawLine(right(r) - 1, r.y(), r.x(), bottom(r) - 1);
    }
    P.restore();
}

// --- TVCPHYSobj ---

int TVCPHYSobj::InputChannel() const
{
    const auto &inputs = stored().Inputs;
    // The channel number is read from the driver's record, not the copy. An input missing there
    // stands for the channel being edited.
    return size_t(Row) < inputs.size() ? inputs[size_t(Row)].Channel : channelNumber();
}

// The channel ID takes one text line at the top; the height d left below it sets the size of the
// square buffer symbol at the right. Number and colour boxes share the left third.
void TVCPHYSobj::Layout()
{
    const QFontMetrics fm(font8());
    const int th = fm.height();
    const int h = Body.y() + th + 4;
    const int d = bottom(Body) - h;
    const int third = Body.width() / 3;
    SymbolSize = d;
    NumberBox = ltrb(Body.x() + 10, h + 10, Body.x() + 10 + third / 2, bottom(Body) - 10);
    ColorBox = ltrb(right(NumberBox), h + 10, Body.x() + third, bottom(Body) - 10);
    NumberPoints = fitNumberPoints(pointsFor(d - 4, Box), NumberBox.width() - 4);
    Probe = ProbeColor(InputChannel());
    const int mid = h + d / 2;
    InputPoint = QPoint(right(Body) - d, mid); // the triangle's back
    // Paint uses these by position, so the true output must stay first. With d = 40 they lie 10
    // pixels above and below the middle.
    FPins = {pinAt(VCP_OUTPUT, QPoint(right(Body), mid - d / 4)),
             pinAt(VCP_INVERTED, QPoint(right(Body), mid + d / 4))};
    OutputPoint = FPins[0].Point;
}

void TVCPHYSobj::Paint(QPainter &P, const QPoint &Mouse)
{
    SetColors(P, Mouse);
    const ThwoCHANRec &rec = *Box->Frame()->EditCopy();
    const int count = int(rec.Channels.size());
    if (count > 0) {
        // Turns the channel number into an index that stays inside the list. With first channel 16
        // and 8 channels, input 14 gives -2, and -2 + 8 = 6.
        const int index = (((InputChannel() - record().Value1) % count) + count) % count;
        P.setPen(TextColor);
        P.drawText(QRect(Body.x(), Body.y(), Body.width(), P.fontMetrics().height()),
                   Qt::AlignLeft | Qt::AlignTop, rec.Channels[size_t(index)].Text1);
    }
    P.setPen(kShadow);
    P.setBrush(Qt::white);
    rectangle(P, NumberBox);
    QFont nf(QStringLiteral("Arial"), NumberPoints);
    // Bold marks the input that is the edited channel itself.
    nf.setBold(InputChannel() == channelNumber());
    P.setFont(nf);
    P.setPen(Qt::black);
    P.drawText(NumberBox, Qt::AlignCenter, QString::number(InputChannel()));
    P.setPen(Probe);
    P.setBrush(Probe);
    rectangle(P, ColorBox);
    P.setPen(Qt::black);
    P.setBrush(Qt::NoBrush);
    rectangle(P, ltrb(NumberBox.x(), NumberBox.y(), right(ColorBox), bottom(ColorBox)));

    const int d = SymbolSize;
    const int r = right(Body);
    const int h = bottom(Body) - d;
    const int mid = h + d / 2;
    P.setPen(PenColor);
    P.setBrush(BrushColor);
    P.drawLine(right(ColorBox), mid, r - d, mid);
    const QPoint triangle[3] = {QPoint(r - d, h), QPoint(r, mid), QPoint(r - d, bottom(Body))};
    P.drawPolygon(triangle, 3);
    const int stubLeft = r - d / 2;
    P.drawLine(stubLeft, mid - d / 4, r, mid - d / 4);
    P.drawLine(stubLeft, mid + d / 4, r, mid + d / 4);
    P.drawEllipse(QRect(stubLeft, mid + d / 4 - 3, 7, 6).adjusted(0, 0, -1, -1));
    const Tphyscon in = inputOf(data().Inputs, Row);
    paintPin(P, FPins[0], in.TrueMask != 0);
    paintPin(P, FPins[1], in.InvMask != 0);
}

bool TVCPHYSobj::HitPins(const QPoint &At, QPainter *Paint, bool Click)
{
    // Removes the symbol hint a gate may have left. No repaint is asked for, since this also runs
    // during painting.
    Box->ClearMessageHint(false);
    return TVCdrawobj::HitPins(At, Paint, Click);
}

void TVCPHYSobj::LoadState()
{
    const Tphyscon in = inputOf(data().Inputs, Row);
    // Cached for drawing; LoadState must run again after the masks change, or colours and wires
    // stay behind.
    Active = in.TrueMask != 0 || in.InvMask != 0;
}

// Compares with the record's defaults and not with the stored channel, because this decides
// whether the channel is virtual, not whether it was edited. Only the wires count; channel and
// label do not.
bool TVCPHYSobj::IsModified() const
{
    const Tphyscon in = inputOf(data().Inputs, Row);
    const Tphyscon def = inputOf(record().DefaultInputs, Row);
    return in.TrueMask != def.TrueMask || in.InvMask != def.InvMask;
}

bool TVCPHYSobj::accepts(int OwnKind, int SourceColumn, int SourceKind) const
{
    // Either output may go to the input pin of a product term, which is column 1, and nowhere
    // else.
    return (OwnKind == VCP_OUTPUT || OwnKind == VCP_INVERTED) && SourceColumn == 1 &&
           SourceKind == VCP_INPUT;
}

bool TVCPHYSobj::wiredTo(int OwnKind, int, int SourceRow) const
{
    const Tphyscon in = inputOf(data().Inputs, Row);
    const uint8_t mask = OwnKind == VCP_INVERTED ? in.InvMask : in.TrueMask;
    return (mask >> SourceRow) & 1;
}

bool TVCPHYSobj::hasWire(int OwnKind) const
{
    const Tphyscon in = inputOf(data().Inputs, Row);
    return (OwnKind == VCP_INVERTED ? in.InvMask : in.TrueMask) != 0;
}

void TVCPHYSobj::setBit(int, int OwnKind, uint8_t Bit, bool On)
{
    // OwnKind picks the mask: the true and the inverted output keep their wires apart. A short
    // input array grows here.
    Tphyscon &in = inputAt(data(), Row);
    if (OwnKind == VCP_OUTPUT)
        setBitIn(in.TrueMask, Bit, On);
    else if (OwnKind == VCP_INVERTED)
        setBitIn(in.InvMask, Bit, On);
}

// --- TVCLOGICobj ---

void TVCLOGICobj::Layout()
{
    const int a = Body.height() / 2;
    const int t = Body.width() / 3;
    const int mid = Body.y() + a;
    Gate = ltrb(Body.x() + t, mid - t / 2, right(Body) - t, mid + t / 2);
    InputPoint = QPoint(Gate.x() - t / 2, mid);
    OutputPoint = QPoint(right(Gate) + t / 2, mid);
    FPins = {pinAt(VCP_INPUT, InputPoint), pinAt(VCP_OUTPUT, OutputPoint)};
}

void TVCLOGICobj::Paint(QPainter &P, const QPoint &Mouse)
{
    SetColors(P, Mouse);
    const int mid = InputPoint.y();
    P.drawLine(InputPoint, QPoint(Gate.x(), mid));
    P.drawLine(QPoint(right(Gate), mid), OutputPoint);
    DrawGateSymbol(P, Gate, GetSymbol());
    paintPin(P, FPins[0], hasWire(VCP_INPUT));
    // TVCSUMobj::Layout keeps one pin only, so this test has to stand before the access to
    // FPins[1].
    if (showsOutputPin())
        paintPin(P, FPins[1], hasWire(VCP_OUTPUT));
}

void TVCLOGICobj::MouseUp(Qt::MouseButton Button, const QPoint &At)
{
    if (Button == Qt::RightButton)
        OpenList(At);
    else
        TVCdrawobj::MouseUp(Button, At);
}

bool TVCLOGICobj::HitPins(const QPoint &At, QPainter *Paint, bool Click)
{
    const bool hit = TVCdrawobj::HitPins(At, Paint, Click);
    // The message is offered only away from the pins, so it does not compete with a pin hint.
    if (!hit)
        Box->SetMessageHint(QStringLiteral("Right-Click to change symbol"));
    return hit;
}

bool TVCLOGICobj::ListMouseUp(const QPoint &At)
{
    if (!TVCdrawobj::ListMouseUp(At))
        return false;
    // The symbol is taken before closing, because CloseList resets ListChosen to -1. The entry
    // number is the symbol code itself.
    SetSymbol(uint8_t(ListChosen));
    Box->CloseSymbolList();
    return true;
}

// Sizes follow the font: with a text height of 14 an entry is 28 high and the list 56 by 112.
// SymbolRect is relative to an entry's corner, here 20 by 20 at (18, 4).
void TVCLOGICobj::OpenList(const QPoint &At)
{
    const int e = QFontMetrics(font8()).height() + 14;
    ListCount = 4;
    ListEntryHeight = e;
    ListWidth = 2 * e;
    SymbolRect = ltrb(e / 2, 0, e / 2 + e, e).adjusted(4, 4, -4, -4);
    ListAnchor = At;
    ListRect = ltrb(At.x(), At.y(), At.x() + 2 * e, At.y() + 4 * e);
    // Comes last, because the box may move the finished ListRect up to fit the diagram.
    TVCdrawobj::OpenList(At);
}

void TVCLOGICobj::PaintList(QPainter &P)
{
    if (ListCount <= 0)
        return;
    const QColor highlight = Box->palette().color(QPalette::Highlight);
    P.save();
    P.setPen(kShadow);
    P.setBrush(kFace);
    rectangle(P, ListRect);
    P.setPen(Qt::black);
    P.drawLine(ListRect.x() + 1, bottom(ListRect), right(ListRect), bottom(ListRect));
    P.drawLine(right(ListRect), ListRect.y() + 1, right(ListRect), bottom(ListRect));
    const int current = GetSymbol();
    // The current symbol gets a background, a highlight fill and a frame; a hovered one gets just
    // the frame. k doubles as the symbol code, as in ListMouseUp.
    for (int k = 0; k < ListCount; ++k) {
        const QRect entry(ListRect.x(), ListRect.y() + k * ListEntryHeight, ListRect.width(),
                          ListEntryHeight);
        if (k == current) {
            P.setPen(kButtonText);
            P.setBrush(TVChanBox::Background());
            rectangle(P, entry);
        }
        P.setPen(kButtonText);
        P.setBrush(k == current ? highlight : QColor(Qt::white));
        DrawGateSymbol(P, SymbolRect.translated(entry.topLeft()), uint8_t(k));
        if (k == ListHover || k == current) {
            P.setPen(highlight);
            P.setBrush(Qt::NoBrush);
            rectangle(P, entry.adjusted(2, 2, -2, -2));
        }
    }
    P.restore();
}

// --- TVCPRODobj ---

void TVCPRODobj::LoadState()
{
    const auto &terms = data().Terms;
    // The symbol in byte 3 is left out: a term counts as active only through its wires.
    Active = termByte(terms, Row, 0) || termByte(terms, Row, 1) || termByte(terms, Row, 2);
}

bool TVCPRODobj::IsModified() const
{
    // Wires are compared first. The last test uses the cached Active, so LoadState must have run
    // since the wires last changed.
    const auto &terms = data().Terms;
    const auto &defs = record().DefaultTerms;
    for (int k = 0; k < 3; ++k)
        if (termByte(terms, Row, k) != termByte(defs, Row, k))
            return true;
    // The symbol of an unwired term does not count.
    return Active && termByte(terms, Row, 3) != termByte(defs, Row, 3);
}

uint8_t TVCPRODobj::GetSymbol() const
{
    return termByte(data().Terms, Row, 3);
}

void TVCPRODobj::SetSymbol(uint8_t Symbol)
{
    if (Symbol == GetSymbol())
        return;
    setTermByte(data(), Row, 3, Symbol);
    if (Symbol != termByte(stored().Terms, Row, 3))
        Box->CommitLater();
}

// The input pin takes either output of a physical input (column 0); the output pin takes the input
// pin of the sum (column 2).
bool TVCPRODobj::accepts(int OwnKind, int SourceColumn, int SourceKind) const
{
    if (OwnKind == VCP_INPUT)
        return SourceColumn == 0 && (SourceKind == VCP_OUTPUT || SourceKind == VCP_INVERTED);
    return OwnKind == VCP_OUTPUT && SourceColumn == 2 && SourceKind == VCP_INPUT;
}

bool TVCPRODobj::wiredTo(int OwnKind, int SourceKind, int SourceRow) const
{
    // Picks the byte to test: 2 for the wire to the sum, otherwise 1 or 0 depending on whether the
    // source pin is inverted.
    const int k = OwnKind == VCP_OUTPUT ? 2 : SourceKind == VCP_INVERTED ? 1 : 0;
    return (termByte(data().Terms, Row, k) >> SourceRow) & 1;
}

bool TVCPRODobj::hasWire(int OwnKind) const
{
    const auto &terms = data().Terms;
    if (OwnKind == VCP_OUTPUT)
        return termByte(terms, Row, 2) != 0;
    return termByte(terms, Row, 0) != 0 || termByte(terms, Row, 1) != 0;
}

void TVCPRODobj::setBit(int OtherKind, int, uint8_t Bit, bool On)
{
    // The other end's kind tells the byte here: a true output goes to byte 0, an inverted one to
    // byte 1, and the sum's input pin to byte 2. This must agree with wiredTo.
    const int k = OtherKind == VCP_OUTPUT ? 0 : OtherKind == VCP_INVERTED ? 1 : 2;
    uint8_t b = termByte(data().Terms, Row, k);
    setBitIn(b, Bit, On);
    setTermByte(data(), Row, k, b);
}

// --- TVCSUMobj ---

void TVCSUMobj::Layout()
{
    TVCLOGICobj::Layout();
    // Runs after the base layout, which has already set OutputPoint; the line to the result still
    // needs that point.
    FPins.resize(1); // the output always drives the result
}

bool TVCSUMobj::IsModified() const
{
    return data().SumMask != record().DefaultSumMask ||
           data().SumSymbol != record().DefaultSumSymbol;
}

uint8_t TVCSUMobj::GetSymbol() const
{
    return data().SumSymbol;
}

void TVCSUMobj::SetSymbol(uint8_t Symbol)
{
    if (Symbol == data().SumSymbol)
        return;
    data().SumSymbol = Symbol;
    if (Symbol != stored().SumSymbol)
        Box->CommitLater();
}

bool TVCSUMobj::accepts(int OwnKind, int SourceColumn, int SourceKind) const
{
    return OwnKind == VCP_INPUT && SourceColumn == 1 && SourceKind == VCP_OUTPUT;
}

// Bit n of SumMask stands for product term n, so a mask of 5 means terms 0 and 2.
bool TVCSUMobj::wiredTo(int, int, int SourceRow) const
{
    return (data().SumMask >> SourceRow) & 1;
}

bool TVCSUMobj::hasWire(int OwnKind) const
{
    return OwnKind == VCP_INPUT && data().SumMask != 0;
}

void TVCSUMobj::setBit(int OtherKind, int, uint8_t Bit, bool On)
{
    if (OtherKind != VCP_OUTPUT)
        return;
    Tvdata &d = data();
    d.SumMask = On ? uint16_t(d.SumMask | Bit) : uint16_t(d.SumMask & ~Bit);
}

// --- TVCRESULTobj ---

void TVCRESULTobj::Layout()
{
    // The box is a square half as wide as the body. At a width of 80 it spans 20 to 60 across and
    // 20 pixels either side of the middle, with the label in a band above it.
    const int a = Body.height() / 2;
    const int b = Body.width() / 2;
    const int c = b / 2;
    const int mid = Body.y() + a;
    ResultBox = ltrb(Body.x() + c, mid - c, right(Body) - c, mid + b - c);
    const int band = QFontMetrics(font8(true)).height() + 4;
    LabelRect = ltrb(Body.x(), ResultBox.y() - band, right(Body), ResultBox.y());
    NumberPoints = fitNumberPoints(pointsFor(ResultBox.height() - 4, Box), ResultBox.width() - 4);
    InputPoint = QPoint(Body.x(), mid);
    // Without pins the result can be neither start nor end of a connection; its line from the sum
    // is fixed.
    FPins.clear();
}

void TVCRESULTobj::Paint(QPainter &P, const QPoint &Mouse)
{
    SetColors(P, Mouse);
    P.drawLine(InputPoint, QPoint(ResultBox.x(), InputPoint.y()));
    P.setPen(Qt::black);
    P.setBrush(Qt::white);
    rectangle(P, ResultBox);
    P.setFont(font8(true));
    P.drawText(LabelRect, Qt::AlignCenter, Label());
    QFont nf(QStringLiteral("Arial"), NumberPoints);
    nf.setBold(true);
    P.setFont(nf);
    P.drawText(ResultBox.adjusted(0, 1, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
               QString::number(channelNumber()));
    P.setPen(ProbeColor(channelNumber()));
    P.setBrush(Qt::NoBrush);
    rectangle(P, ResultBox.adjusted(1, 1, -1, -1));
}

QString TVCRESULTobj::Label() const
{
    // Reads the flag that UpdateVirtualFlag derives, so the text follows the wiring after each
    // refresh.
    return data().Flag1 ? QStringLiteral("Virtual") : QStringLiteral("Real");
}

bool TVCRESULTobj::HitPins(const QPoint &, QPainter *, bool)
{
    Box->ClearMessageHint(false);
    return false;
}

// --- TVChanBox ---

TVChanBox::TVChanBox(THWOpChannels *Frame, QWidget *Parent) : QWidget(Parent), FFrame(Frame)
{
    setObjectName(QStringLiteral("VChanbox"));
    // Without tracking, Qt reports moves only while a button is held, and hover and hints would
    // not work.
    setMouseTracking(true);
    setFont(font8());
    FColumns[0].Count = kInputCount;
    FColumns[1].Count = kTermCount;
    FColumns[2].Count = 1;
    FColumns[3].Count = 1;
}

TVChanBox::~TVChanBox() = default;

void TVChanBox::ResetState()
{
    clearPointerState();
    FMouse = QPoint(-1, -1);
    FPinHintShown = true;
    FMessagePending = true;
    HintsEnabled = true;
    FPinHintText.clear();
    FMessageText.clear();
    FShownHint.clear();
}

// These are plain pointers to objects owned by the columns, so they have to be dropped before the
// objects are destroyed.
void TVChanBox::clearPointerState()
{
    FHovered = FPressed = nullptr;
    FConnecting = false;
    FSource = nullptr;
    FSourceKind = 0;
    FSourceRect = QRect(-1, -1, 0, 0);
    FSourcePoint = QPoint(-1, -1);
    FListMode = false;
    FListObject = nullptr;
}

void TVChanBox::LayoutDiagram()
{
    // The top edge lies at -1, outside the widget, and is therefore clipped; the box above
    // supplies the rest of the frame.
    FBorder = ltrb(0, -1, width() - 1, height() - 1);
    BuildDiagram();
}

TVCdrawobj *TVChanBox::Object(int Column, int Row) const
{
    if (Column < 0 || Column > 3 || Row < 0)
        return nullptr;
    const auto &objs = FColumns[size_t(Column)].Objects;
    return size_t(Row) < objs.size() ? objs[size_t(Row)].get() : nullptr;
}

// Replaces all objects with new ones for the current channel. Pointers to the old ones are dead
// afterwards. Without a valid channel the columns stay empty and FBuilt stays false.
void TVChanBox::BuildDiagram()
{
    FBuilt = false;
    clearPointerState();
    const int w0 = width();
    // The input column is wider than the others. At a width of 385, a is 128 + 30 = 158 and w is
    // 227 / 3 = 75, so the columns start at 0, 158, 233 and 308.
    const int a = w0 / 3 + 30;
    const int w = (w0 - a) / 3;
    for (int i = 0; i < 4; ++i) {
        TVcolumndata &c = FColumns[size_t(i)];
        const int l = i == 0 ? 0 : a + w * (i - 1);
        const int r = i == 0 ? a : a + w * i;
        c.ColRect = ltrb(l, 0, r, height());
        c.Width = c.ColRect.width();
        c.Inner = c.ColRect.adjusted(8, 8, -8, -8);
        c.Objects.clear();
    }
    const ThwoCHANRec *copy = FFrame->EditCopy();
    const ThwoCHANRec *rec = FFrame->ChannelRecord();
    const int current = FFrame->CurrentChannel();
    if (!copy || !rec || current < 0 || size_t(current) >= copy->Channels.size() ||
        size_t(current) >= rec->Channels.size())
        return;
    const int number = FFrame->ChannelNumber();
    const Tvdata &stored = rec->Channels[size_t(current)];
    for (int i = 0; i < 4; ++i) {
        TVcolumndata &c = FColumns[size_t(i)];
        // With a height of 385 the inner height is 369, which gives five rows of 73 pixels; a
        // single object takes all 369.
        const int rowHeight = c.Inner.height() / c.Count;
        for (int j = 0; j < c.Count; ++j) {
            std::unique_ptr<TVCdrawobj> o;
            switch (i) {
            case 0:
                o = std::make_unique<TVCPHYSobj>(i, j, this);
                break;
            case 1:
                o = std::make_unique<TVCPRODobj>(i, j, this);
                break;
            case 2:
                o = std::make_unique<TVCSUMobj>(i, j, this);
                break;
            default:
                o = std::make_unique<TVCRESULTobj>(i, j, this);
                break;
            }
            const int l = c.ColRect.x();
            QRect r = ltrb(l + 8, c.ColRect.y() + 8 + rowHeight * j, l + c.Width - 16,
                           c.ColRect.y() + 8 + rowHeight * (j + 1));
            if (i == 0) {
                const int channel =
                    size_t(j) < stored.Inputs.size() ? stored.Inputs[size_t(j)].Channel : number;
                // Inputs taken from other channels are indented by 40 pixels and slightly lower,
                // so the channel's own input stands out.
                if (channel != number)
                    r = ltrb(r.x() + 40, r.y() + 4, right(r), bottom(r) - 4);
            }
            o->ObjRect = r;
            o->Body = ltrb(r.x(), r.y() + 8, right(r), bottom(r) - 8);
            c.Objects.push_back(std::move(o));
        }
    }
    for (auto &c : FColumns)
        for (auto &o : c.Objects) {
            // Positions and states are set once all columns exist; only then is the diagram
            // declared built for hit testing and the virtual flag.
            o->Layout();
            o->LoadState();
        }
    FBuilt = true;
}

// Refreshes the cached states without replacing the objects, so it may be called from within one
// of them.
void TVChanBox::LoadObjectStates()
{
    for (auto &c : FColumns)
        for (auto &o : c.Objects)
            o->LoadState();
}

bool TVChanBox::AnyObjectModified() const
{
    for (const auto &c : FColumns)
        for (const auto &o : c.Objects)
            if (o->IsModified())
                return true;
    return false;
}

// Finds the column first, then the row. Edges are inclusive and the first match wins, so x = 158
// still belongs to column 0 in a box 385 wide. The point (-1, -1) hits nothing.
void TVChanBox::HitTest(const QPoint &At, bool Press)
{
    FMouse = At;
    FHovered = nullptr;
    int column = -1;
    for (int i = 0; i < 4 && FBuilt; ++i) {
        const QRect &r = FColumns[size_t(i)].ColRect;
        if (At.x() >= r.x() && At.x() <= right(r)) {
            column = i;
            break;
        }
    }
    if (column >= 0) {
        for (const auto &o : FColumns[size_t(column)].Objects) {
            if (At.y() >= o->ObjRect.y() && At.y() <= bottom(o->ObjRect)) {
                FHovered = o.get();
                break;
            }
        }
    }
    // FPressed changes on a press only; a press on empty ground clears it.
    if (Press)
        FPressed = FHovered;
}

void TVChanBox::StartConnection(TVCdrawobj *Object, int PinKind, const QPoint &Point,
                                const QRect &Rect)
{
    FConnecting = true;
    FSource = Object;
    FSourceKind = PinKind;
    FSourceRect = Rect;
    FSourcePoint = Point;
    FPinHintText.clear();
}

void TVChanBox::EndConnection()
{
    FConnecting = false;
    FSource = nullptr;
    FSourceKind = 0;
    FSourceRect = QRect(-1, -1, 0, 0);
    FSourcePoint = QPoint(-1, -1);
    FPinHintText.clear();
    // The masks have just changed, so the cached states are renewed now and the repaint before the
    // commit already shows the right wires.
    LoadObjectStates();
    // The commit rebuilds the objects; the one that ended the connection is still running.
    CommitLater();
}

void TVChanBox::SetMessageHint(const QString &Text)
{
    if (!FMessagePending || FMessageText != Text) {
        FMessageText = Text;
        FMessagePending = true;
    }
}

void TVChanBox::ClearMessageHint(bool Repaint)
{
    // With Repaint false the caller is painting already, and another update would only cause an
    // extra paint.
    if (!FMessagePending)
        return;
    FMessageText.clear();
    FMessagePending = false;
    if (Repaint)
        update();
}

void TVChanBox::OpenSymbolList(TVCdrawobj *Object)
{
    FHovered = nullptr;
    FListObject = Object;
    const int limit = bottom(FBorder);
    // Moves a list that would cross the lower border up to 4 pixels above it. With a limit of 384
    // and a list ending at 400, dy is 380 - 400 = -20.
    if (bottom(Object->ListRect) >= limit) {
        const int dy = (limit - 4) - bottom(Object->ListRect);
        Object->ListRect.translate(0, dy);
        Object->ListAnchor += QPoint(0, dy);
    }
    FMouse = QPoint(-1, -1);
    FListMode = true;
    update();
}

void TVChanBox::CloseSymbolList()
{
    // Makes a second call harmless: a chosen entry closes the list itself, and the release handler
    // then closes it again.
    if (!FListMode)
        return;
    FListMode = false;
    if (FListObject)
        FListObject->CloseList();
    FHovered = FPressed;
    FPressed = nullptr;
    FListObject = nullptr;
    // The refresh replaces the objects, and the caller may be one of them, so it is only requested
    // here.
    FRefreshPending = true;
}

void TVChanBox::runPending()
{
    const bool commit = FCommitPending;
    const bool refresh = FRefreshPending;
    // Cleared before the work starts, so a request made while it runs is not lost. A commit
    // includes the refresh, which is why only one of the two runs.
    FCommitPending = FRefreshPending = false;
    if (commit) {
        FFrame->Commit(true); // refreshes the channel, so rebuilds the diagram
    } else if (refresh) {
        FFrame->RefreshChannel();
    }
}

void TVChanBox::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint at = Event->position().toPoint();
    // While the list is open it alone gets the moves; the diagram behind it keeps its state.
    if (FListMode) {
        if (FListObject && FListObject->ListMouseMove(at))
            update();
        return;
    }
    HitTest(at, false);
    if (FHovered)
        FHovered->MouseMove();
    update();
}

void TVChanBox::mousePressEvent(QMouseEvent *Event)
{
    FFrame->setFocus(Qt::MouseFocusReason);
    // The list reacts to the release, so the press must not change the pressed object.
    if (FListMode)
        return;
    HitTest(Event->position().toPoint(), true);
    if (FHovered)
        FHovered->MouseDown();
    update();
}

void TVChanBox::mouseReleaseEvent(QMouseEvent *Event)
{
    const QPoint at = Event->position().toPoint();
    if (FListMode) {
        if (FListObject)
            FListObject->ListMouseUp(at);
        CloseSymbolList();
    } else {
        if (FHovered)
            FHovered->MouseUp(Event->button(), at);
        // The pressed object is kept while a connection is open, so that its source stays lit, and
        // while the list is open, because CloseSymbolList makes it the hovered one again.
        if (!FConnecting && !FListMode)
            FPressed = nullptr;
    }
    update();
    // Must stay last: it may destroy the very object whose MouseUp has just returned.
    runPending();
}

void TVChanBox::enterEvent(QEnterEvent *Event)
{
    QWidget::enterEvent(Event);
    update();
}

void TVChanBox::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    // A point outside every column clears the hovered object.
    HitTest(QPoint(-1, -1), false);
    FMouse = QPoint(-1, -1);
    CloseSymbolList();
    if (FConnecting) {
        // The connection is abandoned: its source no longer shows pressed.
        FConnecting = false;
        FSource = nullptr;
        FSourceKind = 0;
        FPressed = nullptr;
    }
    update();
    runPending();
}

void TVChanBox::wheelEvent(QWheelEvent *Event)
{
    // Passed on to the frame, so that the wheel steps through the channels over the diagram too.
    FFrame->wheelEvent(Event);
}

void TVChanBox::paintObjects(QPainter &P)
{
    P.fillRect(FBorder, Background());
    // Only the background remains in a multiple selection, since the diagram can show just one
    // channel.
    if (FFrame->CurrentChannel() < 0 || FFrame->MultiSelect())
        return;
    for (auto &c : FColumns)
        for (auto &o : c.Objects) {
            P.save();
            o->Paint(P, FMouse);
            P.restore();
        }
}

void TVChanBox::paintConnections(QPainter &P)
{
    if (FFrame->CurrentChannel() < 0 || FFrame->MultiSelect())
        return;
    const TVCdrawobj *sum = Object(2, 0);
    const TVCdrawobj *result = Object(3, 0);
    if (!sum || !result)
        return;
    const Tvdata &d = FFrame->EditCopy()->Channels[size_t(FFrame->CurrentChannel())];
    P.save();
    P.setPen(Qt::blue);
    for (int j = 0; j < kInputCount; ++j) {
        const TVCdrawobj *in = Object(0, j);
        if (!in || !in->Active)
            continue;
        const Tphyscon con = inputOf(d.Inputs, j);
        for (int p = 0; p < kTermCount; ++p) {
            const TVCdrawobj *term = Object(1, p);
            if (!term)
                continue;
            // Input wires are drawn from the inputs' masks alone: a TrueMask of 5 gives lines to
            // terms 0 and 2. The term's own bytes are not consulted, so both halves of a wire must
            // agree.
            if ((con.TrueMask >> p) & 1)
                P.drawLine(in->Pin(VCP_OUTPUT)->Point, term->InputPoint);
            if ((con.InvMask >> p) & 1)
                P.drawLine(in->Pin(VCP_INVERTED)->Point, term->InputPoint);
        }
    }
    for (int p = 0; p < kTermCount; ++p) {
        const TVCdrawobj *term = Object(1, p);
        if (term && term->Active && termByte(d.Terms, p, 2))
            P.drawLine(term->OutputPoint, sum->InputPoint);
    }
    // This line does not depend on data, as the sum always feeds the result.
    P.drawLine(sum->OutputPoint, result->InputPoint);
    if (FConnecting && !FListMode && FSource) {
        // The red line follows the mouse from the source pin until the connection ends.
        P.setPen(Qt::red);
        P.drawLine(FMouse, FSourcePoint);
    }
    P.restore();
}

void TVChanBox::paintHintBox(QPainter &P, const QString &Text)
{
    P.save();
    P.setFont(font8());
    const QFontMetrics fm = P.fontMetrics();
    const int tw = fm.horizontalAdvance(Text);
    const int th = fm.height();
    const int x = FMouse.x(), y = FMouse.y();
    int top, bot;
    // Normally the box starts 24 pixels above the mouse: at y = 100 with a text height of 14 it
    // spans 76 to 98. Near the upper border it moves just below that border.
    if (y - 24 > FBorder.y()) {
        top = y - 24;
        bot = top + th + 8;
    } else {
        top = FBorder.y() + 4;
        bot = FBorder.y() + th + 12;
    }
    if (bot >= bottom(FBorder)) {
        const int dy = bot - (bottom(FBorder) - 4);
        top -= dy;
        bot -= dy;
    }
    int left = x + 12, rightEdge = x + tw + 20;
    // Too close to the right border, the box is set 4 pixels inside it. Its width stays tw + 8 in
    // both cases.
    if (rightEdge >= right(FBorder)) {
        left = right(FBorder) - tw - 12;
        rightEdge = right(FBorder) - 4;
    }
    P.setPen(QColor(214, 169, 16));
    P.setBrush(kCream);
    P.drawRoundedRect(ltrb(left, top, rightEdge, bot).adjusted(0, 0, -1, -1), 3, 3);
    P.setPen(Qt::black);
    P.drawText(left + 4, top + 4 + fm.ascent(), Text);
    P.restore();
    FShownHint = Text;
}

void TVChanBox::paintBorder(QPainter &P)
{
    P.save();
    P.setPen(kShadow);
    P.setBrush(Qt::NoBrush);
    rectangle(P, FBorder);
    P.setPen(Qt::black);
    P.drawLine(FBorder.x(), bottom(FBorder) - 1, right(FBorder) - 1, bottom(FBorder) - 1);
    P.drawLine(right(FBorder) - 1, FBorder.y(), right(FBorder) - 1, bottom(FBorder) - 1);
    P.restore();
}

void TVChanBox::paintEvent(QPaintEvent *)
{
    if (!FFrame->VirtualSupported())
        return;
    // Lays out on demand; if there is still no valid channel afterwards, only the empty frame is
    // drawn.
    if (!FBuilt)
        LayoutDiagram();
    QPainter p(this);
    FShownHint.clear();
    if (!FBuilt) {
        p.fillRect(FBorder, Background());
        paintBorder(p);
        return;
    }
    paintObjects(p);
    const bool objectsShown = FFrame->CurrentChannel() >= 0 && !FFrame->MultiSelect();
    if (objectsShown && FConnecting) {
        // A hovered source marks its pin through its own HitPins, so the extra frame is for the
        // case that the mouse is elsewhere.
        if (FSource && FSource != FHovered)
            FSource->ShowPinHint(&p, FSourceRect, 0);
        // The hit test runs here without a click, so it marks pins and sets the hint text but
        // changes no data. It must come before the hint box, which uses that text.
        FPinHintShown = FHovered && FHovered->HitPins(FMouse, &p, false);
        ClearMessageHint(false);
    } else if (objectsShown && FHovered) {
        FPinHintShown = FHovered->HitPins(FMouse, &p, false);
        if (FPinHintShown)
            ClearMessageHint(false);
    } else {
        FPinHintShown = false;
        ClearMessageHint(false);
    }
    paintConnections(p);
    if (HintsEnabled) {
        // A pin hint wins over the message about the symbol list; with neither, no box is drawn.
        const QString text = FPinHintShown     ? FPinHintText
                             : FMessagePending ? FMessageText
                                               : QString();
        if (!text.isEmpty())
            paintHintBox(p, text);
    }
    // Painted after wires and hints so that the open list covers them.
    if (FListMode && FListObject)
        FListObject->PaintList(p);
    paintBorder(p);
}

} // namespace kel
