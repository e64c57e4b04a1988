#include "core/canvas.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "trigger/trigFPGroup.h"
#include "trigger/trigOutGroup.h"
#include "trigger/triggerman.h"
#include "trigger/triggerterm.h"

#include <QPainter>
#include <QPainterPath>

namespace kel {

namespace {

constexpr TColor kInUseBrush = 0xDBE3E6, kInUsePen = 0x6D331B, kCream = 0xF0FBFF, kBlue = 0xFF0000,
                 kGreen = 0x008000, kRed = 0x0000FF;

// Gate bodies of blocks between their ports: from the input port's right edge to the output
// port's left edge over the client height.
TtrigRect gateRect(const TtrigBaseObj &block)
{
    const auto &ports = block.Contents();
    if (ports.size() < 2)
        return {};
    return {ports[0]->Bounds.Right, block.AbsTop + block.Margin, ports[1]->Bounds.Left,
            block.AbsTop + block.ClientHeight - block.Margin};
}

TtrigBaseObj *firstPin(const TtrigBaseObj &port)
{
    return port.Contents().empty() ? nullptr : port.Contents().front().get();
}

QPoint bezier(const QPoint &a, const QPoint &b, const QPoint &c, const QPoint &d, double t)
{
    const double u = 1 - t;
    const double x =
        u * u * u * a.x() + 3 * u * u * t * b.x() + 3 * u * t * t * c.x() + t * t * t * d.x();
    const double y =
        u * u * u * a.y() + 3 * u * u * t * b.y() + 3 * u * t * t * c.y() + t * t * t * d.y();
    return QPoint(qRound(x), qRound(y));
}

void appendCurve(QList<QPoint> &poly, const QPoint *p)
{
    for (int i = 0; i <= 16; ++i)
        poly.append(bezier(p[0], p[1], p[2], p[3], i / 16.0));
}

void line(TCanvas *canvas, QPoint a, QPoint b)
{
    canvas->MoveTo(a.x(), a.y());
    canvas->LineTo(b.x(), b.y());
}

// Stubs of the input and output pins of an OR-gate block, then the gate.
void paintOrBlock(TtrigBaseObj &block, const std::vector<QPoint> &outline)
{
    if (!block.Canvas || outline.size() < 24 || block.Contents().size() < 2)
        return;
    line(block.Canvas, outline[20], outline[21]);
    line(block.Canvas, outline[22], outline[23]);
    DrawOrGate(block.Canvas, outline);
}

void orLayout(TtrigBaseObj &block, TtrigRect &rect, std::vector<QPoint> &outline)
{
    rect = gateRect(block);
    if (block.Contents().size() < 2)
        return;
    block.HintCaption = block.Title;
    const TtrigBaseObj *in = firstPin(*block.Contents()[0]);
    if (!in)
        return;
    rect.Left = in->Anchor.x() + in->Width;
    outline = BuildOrGateOutline(rect, in->Anchor.y());
}

} // namespace

void DrawAndGate(TCanvas *Canvas, const std::vector<QPoint> &Points)
{
    if (!Canvas || Points.size() < 7)
        return;
    // The closed outline filled with the brush stands for the flood fill inside the pen.
    QList<QPoint> poly;
    appendCurve(poly, Points.data());
    for (size_t i = 4; i < 7; ++i)
        poly.append(Points[i]);
    Canvas->Polygon(poly);
}

void DrawOrGate(TCanvas *Canvas, const std::vector<QPoint> &Points)
{
    if (!Canvas || Points.size() < 24)
        return;
    QList<QPoint> back, front;
    appendCurve(back, &Points[0]);
    appendCurve(back, &Points[4]);
    appendCurve(front, &Points[8]);
    appendCurve(front, &Points[12]);
    // Surface: top line, front curve, bottom line, back curve upwards.
    QList<QPoint> poly;
    poly.append(Points[16]);
    poly.append(front);
    for (auto it = back.rbegin(); it != back.rend(); ++it)
        poly.append(*it);
    const TCanvasPen pen = Canvas->Pen;
    Canvas->Pen.Style = Qt::NoPen;
    Canvas->Polygon(poly);
    Canvas->Pen = pen;
    for (const QList<QPoint> *curve : {&back, &front})
        for (qsizetype i = 1; i < curve->size(); ++i)
            line(Canvas, (*curve)[i - 1], (*curve)[i]);
    line(Canvas, Points[16], Points[17]);
    line(Canvas, Points[18], Points[19]);
}

void TtrigBaseObj::PaintTree()
{
    if (!Canvas)
        return;
    QPainter *painter = Canvas->Painter();
    const QRect clip = painter->hasClipping()
                           ? painter->clipBoundingRect().toAlignedRect()
                           : QRect(0, 0, painter->device()->width(), painter->device()->height());
    const TtrigRect clipRect{clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1};
    const bool empty = Bounds.Right <= Bounds.Left || Bounds.Bottom <= Bounds.Top;
    if (!empty && !Bounds.Intersects(clipRect))
        return;
    if (Visible && !(Style & Transparent)) {
        Canvas->FontColor = GetThemeColor(1);
        TColor pen = GetThemeColor(1), brush = GetThemeColor(4);
        if (!Has(Active)) {
        } else if (Has(Selected)) {
            pen = kRed, brush = kCream;
        } else if (Has(Highlighted)) {
            pen = kGreen, brush = kCream;
        } else if (Has(PathHighlighted)) {
            pen = kBlue, brush = kCream;
        } else if (Has(InUse)) {
            pen = kInUsePen, brush = kInUseBrush;
        }
        Canvas->Pen.Color = pen;
        Canvas->Brush.Color = brush;
        Canvas->Brush.Clear = false;
        PaintBody();
        if (HasTitle && ShowTitle)
            PaintTitle();
    }
    if (Visible)
        for (auto &child : FContents)
            child->PaintTree();
}

void TtrigBaseObj::PaintTitle()
{
    if (!Canvas)
        return;
    const QFont font = Canvas->Font;
    const TCanvasBrush brush = Canvas->Brush;
    Canvas->Font.setBold(true);
    Canvas->Brush.Clear = true;
    Canvas->TextRect(
        QRect(QPoint(FrameRect.Left, FrameRect.Top), QPoint(FrameRect.Right - 1, AbsTop - 1)),
        Title, tfLeft | tfSingleLine);
    Canvas->Font = font;
    Canvas->Brush = brush;
}

void TtrigPin::PaintPin()
{
    if (!Canvas)
        return;
    if (SubKind == 11)
        line(Canvas, Anchor, Anchor + QPoint(0, Height));
    else if (Direction == trigdir::Input || Direction == trigdir::FixedInput)
        line(Canvas, Anchor, Anchor + QPoint(Width, 0));
    else if (Direction == trigdir::Output || Direction == trigdir::FixedOutput ||
             Direction == trigdir::TriggerOut)
        line(Canvas, Anchor, Anchor - QPoint(Width + 1, 0));
    if (Direction == trigdir::FixedInput || Direction == trigdir::FixedOutput)
        return;
    const QRect hot(QPoint(HotRect.Left, HotRect.Top),
                    QPoint(HotRect.Right - 1, HotRect.Bottom - 1));
    const bool wired = Block && std::find(Block->Connections().begin(), Block->Connections().end(),
                                          this) != Block->Connections().end();
    if (wired) {
        Canvas->Brush.Color = Canvas->Pen.Color;
        Canvas->FillRect(hot.adjusted(1, 1, -1, -1));
    } else {
        line(Canvas, hot.topLeft(), hot.bottomRight() + QPoint(1, 1));
        line(Canvas, hot.topRight() + QPoint(1, 0), hot.bottomLeft() + QPoint(0, 1));
    }
    if (Has(Highlighted)) {
        const TCanvasPen pen = Canvas->Pen;
        const TCanvasBrush brush = Canvas->Brush;
        Canvas->Pen.Color = kRed;
        Canvas->Brush.Clear = true;
        Canvas->Rectangle(hot);
        Canvas->Pen = pen;
        Canvas->Brush = brush;
    }
}

void TtrigBaseObj::PaintWires(TtrigBaseObj *SelectedObj, int Pass)
{
    if (!Canvas || Direction == trigdir::FixedInput || Direction == trigdir::FixedOutput)
        return;
    for (TtrigBaseObj *far : FConnections) {
        if (far->Direction == trigdir::FixedInput || far->Direction == trigdir::FixedOutput)
            continue;
        const int visibleEnds = (Visible ? 1 : 0) + (far->Visible ? 1 : 0);
        if ((Pass == 1 && visibleEnds != 2) || (Pass == 2 && visibleEnds != 1))
            continue;
        TColor colour = GetThemeColor(4);
        if (Pass == 1 && (far == SelectedObj || far->Has(Highlighted) ||
                          (Has(PathHighlighted) && far->Has(PathHighlighted))))
            colour = kBlue;
        Canvas->Pen.Color = colour;
        Canvas->Pen.Width = 1;
        if (far->SubKind == 11 && Block) {
            const int32_t bottom = Block->FrameRect.Bottom;
            QList<QPoint> route{far->Anchor, QPoint(far->Anchor.x(), bottom),
                                QPoint(Anchor.x() + 8, bottom), QPoint(Anchor.x() + 8, Anchor.y()),
                                Anchor};
            for (qsizetype i = 1; i < route.size(); ++i)
                line(Canvas, route[i - 1], route[i]);
        } else {
            line(Canvas, Anchor, far->Anchor);
        }
    }
}

void TtrigMaster::PaintWires(TtrigBaseObj *SelectedObj, int Pass)
{
    if (!Canvas)
        return;
    for (TtrigBaseObj *pin : Connections())
        pin->PaintWires(SelectedObj, Pass);
    if (Pass != 1 || !SelectedObj || !SelectedObj->IsPin() || !SelectedObj->Visible ||
        (SelectedObj->Direction != trigdir::Input && SelectedObj->Direction != trigdir::Output))
        return;
    const TCanvasPen pen = Canvas->Pen;
    Canvas->Pen.Color = kRed;
    Canvas->Pen.Width = 2;
    line(Canvas, SelectedObj->Anchor, QPoint(MouseX, MouseY));
    Canvas->Pen = pen;
}

// Gate blocks.

void TtrigTerms::Layout()
{
    TtrigBaseObj::Layout();
    GateRect = gateRect(*this);
    Outline = BuildAndGateOutline(GateRect);
}

void TtrigTerms::PaintBody()
{
    DrawAndGate(Canvas, Outline);
}

void TtrigPassthru::Layout()
{
    TtrigBaseObj::Layout();
    orLayout(*this, GateRect, Outline);
}

void TtrigPassthru::PaintBody()
{
    if (Visible)
        paintOrBlock(*this, Outline);
}

void TFinalTrig::Layout()
{
    TtrigBaseObj::Layout();
    orLayout(*this, GateRect, Outline);
}

void TFinalTrig::PaintBody()
{
    if (InputPin)
        paintOrBlock(*this, Outline);
}

} // namespace kel
