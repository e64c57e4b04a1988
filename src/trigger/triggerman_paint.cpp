/*
 * Paints the trigger diagram onto a TCanvas: block bodies, titles, pins, wires, the hint box and
 * the column headers. Layout measures the gates and stores their outline points, and PaintBody
 * later replays those points, so a gate shows nothing until its layout has run. PaintTree walks
 * the objects parent first and picks pen and brush from each object's state, while PaintWires is
 * run with a pass number that selects wires by how many of their ends are visible. The hint is
 * positioned, measured and pushed back into view before it is drawn. Drawing code shares the
 * canvas pen, brush and font, so temporary changes are mostly saved and put back.
 */
#include "core/canvas.h"
#include "core/tcolor.h"
#include "core/themebuttons.h"
#include "core/themes.h"
#include "trigger/trigFPGroup.h"
#include "trigger/trigOutGroup.h"
#include "trigger/triggerman.h"
#include "trigger/triggerterm.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kel {

namespace {

// Colours hold blue in the high byte and red in the low one, so 0x0000FF is red and kCream
// 0xF0FBFF has red FF, green FB and blue F0.
constexpr TColor kInUseBrush = 0xDBE3E6, kInUsePen = 0x6D331B, kCream = 0xF0FBFF, kBlue = 0xFF0000,
                 kGreen = 0x008000, kRed = 0x0000FF;

// Gate bodies of blocks between their ports: from the input port's right edge to the output
// port's left edge over the client height.
TtrigRect gateRect(const TtrigBaseObj &block)
{
    const auto &ports = block.Contents();
    // The first two children are taken by position as input and output port; with fewer there is
    // no gap to measure and a default rectangle is returned.
    if (ports.size() < 2)
        return {};
    return {ports[0]->Bounds.Right, block.AbsTop + block.Margin, ports[1]->Bounds.Left,
            block.AbsTop + block.ClientHeight - block.Margin};
}

// Gives a borrowed pointer that the port still owns, or null for a port without children, which
// callers have to test.
TtrigBaseObj *firstPin(const TtrigBaseObj &port)
{
    return port.Contents().empty() ? nullptr : port.Contents().front().get();
}

// Cubic Bezier point in Bernstein form: t = 0 gives a, t = 1 gives d, and b and c only pull the
// curve. For (0,0), (0,8), (8,8), (8,0) at t = 0.5 the weights are 1/8, 3/8, 3/8, 1/8, which gives
// (4,6).
QPoint bezier(const QPoint &a, const QPoint &b, const QPoint &c, const QPoint &d, double t)
{
    const double u = 1 - t;
    const double x =
        u * u * u * a.x() + 3 * u * u * t * b.x() + 3 * u * t * t * c.x() + t * t * t * d.x();
    const double y =
        u * u * u * a.y() + 3 * u * u * t * b.y() + 3 * u * t * t * c.y() + t * t * t * d.y();
    return QPoint(qRound(x), qRound(y));
}

// Reads four control points from p and appends 17 points, both ends included, so the curve becomes
// 16 straight pieces.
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
    // The outline stays empty until orLayout finds an input pin, so a block without one is skipped
    // here instead of being indexed out of range.
    if (!block.Canvas || outline.size() < 24 || block.Contents().size() < 2)
        return;
    line(block.Canvas, outline[20], outline[21]);
    line(block.Canvas, outline[22], outline[23]);
    DrawOrGate(block.Canvas, outline);
}

// Shared layout of the two OR-shaped blocks. It needs the ports' Bounds and the pin's Anchor to be
// final, so the base layout has to run first.
void orLayout(TtrigBaseObj &block, TtrigRect &rect, std::vector<QPoint> &outline)
{
    rect = gateRect(block);
    if (block.Contents().size() < 2)
        return;
    block.HintCaption = block.Title;
    const TtrigBaseObj *in = firstPin(*block.Contents()[0]);
    if (!in)
        return;
    // An input pin is drawn from its Anchor over its Width, so the gate starts where that line
    // ends instead of at the port's edge.
    rect.Left = in->Anchor.x() + in->Width;
    outline = BuildOrGateOutline(rect, in->Anchor.y());
}

} // namespace

// Points 0 to 3 are the control points of the one curve and 4 to 6 the straight corners, hence the
// minimum of seven. Pen and brush are those the caller has set.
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

// Index map of Points: 0 to 7 are the two back curves, 8 to 15 the two front curves, 16 and 17 the
// top line, 18 and 19 the bottom line. Points 20 to 23 are the pin stubs, which paintOrBlock
// draws.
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
    // The back curve is walked in reverse so that the polygon runs round the gate once; in forward
    // order its edges would cross the surface.
    for (auto it = back.rbegin(); it != back.rend(); ++it)
        poly.append(*it);
    // The surface is filled without a pen and the edges are stroked afterwards with the restored
    // one, so joins that merely close the polygon leave no visible line.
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

// Draws this object and then its children, so children end up on top. An invisible object hides
// its whole subtree, while a Transparent one skips only its own body and title.
void TtrigBaseObj::PaintTree()
{
    if (!Canvas)
        return;
    QPainter *painter = Canvas->Painter();
    const QRect clip = painter->hasClipping()
                           ? painter->clipBoundingRect().toAlignedRect()
                           : QRect(0, 0, painter->device()->width(), painter->device()->height());
    // QRect's right() and bottom() are the last pixel inside, whereas TtrigRect's edges lie one
    // past it: a clip from 0 to 99 becomes 0 to 100.
    const TtrigRect clipRect{clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1};
    // Objects without an area are not culled, because their children may still have one. A culled
    // object takes its children with it, so they have to lie within its Bounds.
    const bool empty = Bounds.Right <= Bounds.Left || Bounds.Bottom <= Bounds.Top;
    if (!empty && !Bounds.Intersects(clipRect))
        return;
    if (Visible && !(Style & Transparent)) {
        Canvas->FontColor = GetThemeColor(1);
        TColor pen = GetThemeColor(1), brush = GetThemeColor(4);
        // An object that is not Active keeps the theme colours whatever else is set. Otherwise the
        // first match wins: one that is both Selected and InUse is painted red on cream.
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
        // The body painters use whatever pen and brush the canvas holds, so these are set anew
        // before each body.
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

// Writes the title in the strip between the frame's top and the block's own top. The font is
// restored because the bold setting would otherwise carry over to later text.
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
    // SubKind 11 takes precedence over the direction and gets a line downwards. Other pins run
    // inwards from Anchor: with Width 10 an input at x 20 is drawn to 30, and an output at x 100
    // back to 89.
    if (SubKind == 11)
        line(Canvas, Anchor, Anchor + QPoint(0, Height));
    else if (Direction == trigdir::Input || Direction == trigdir::FixedInput)
        line(Canvas, Anchor, Anchor + QPoint(Width, 0));
    else if (Direction == trigdir::Output || Direction == trigdir::FixedOutput ||
             Direction == trigdir::TriggerOut)
        line(Canvas, Anchor, Anchor - QPoint(Width + 1, 0));
    // Fixed pins consist of the line alone; PaintWires skips them too, so they need no box that
    // shows whether they are wired.
    if (Direction == trigdir::FixedInput || Direction == trigdir::FixedOutput)
        return;
    const QRect hot(QPoint(HotRect.Left, HotRect.Top),
                    QPoint(HotRect.Right - 1, HotRect.Bottom - 1));
    // A pin counts as wired when its block lists it among its connections; a pin without a block
    // counts as unwired.
    const bool wired = Block && std::find(Block->Connections().begin(), Block->Connections().end(),
                                          this) != Block->Connections().end();
    if (wired) {
        Canvas->Brush.Color = Canvas->Pen.Color;
        Canvas->FillRect(hot.adjusted(1, 1, -1, -1));
    } else {
        // The cross ends one pixel past the inclusive rectangle: a HotRect from 10 to 20 gives
        // lines (10,10) to (20,20) and (20,10) to (10,20).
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

// Draws the wires of one pin. Pass 1 takes wires with both ends visible and pass 2 those with
// exactly one, so a wire with two hidden ends is drawn in neither. The pen is left changed, which
// the master's PaintWires makes good.
void TtrigBaseObj::PaintWires(TtrigBaseObj *SelectedObj, int Pass)
{
    if (!Canvas || Direction == trigdir::FixedInput || Direction == trigdir::FixedOutput)
        return;
    bool outline = Pass == 1 && Has(Highlighted) && Visible;
    bool lastDrawn = false;
    for (TtrigBaseObj *far : FConnections) {
        if (far->Direction == trigdir::FixedInput || far->Direction == trigdir::FixedOutput) {
            outline = false;
            continue;
        }
        const int visibleEnds = (Visible ? 1 : 0) + (far->Visible ? 1 : 0);
        lastDrawn = (Pass == 1 && visibleEnds == 2) || (Pass == 2 && visibleEnds == 1);
        if (!lastDrawn)
            continue;
        TColor colour = GetThemeColor(4);
        if (Pass == 1 && (far == SelectedObj || far->Has(Highlighted))) {
            colour = kBlue;
            outline = true;
        } else if (Pass == 1 && Has(PathHighlighted) && far->Has(PathHighlighted)) {
            colour = kBlue;
        }
        Canvas->Pen.Color = colour;
        Canvas->Pen.Width = 1;
        // The wire detours below the block and comes up 8 pixels right of this pin. With the far
        // end at (200,50), Anchor (100,80) and bottom 150 it runs (200,50), (200,150), (108,150),
        // (108,80), (100,80).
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
    if (outline && lastDrawn) {
        const TCanvasPen pen = Canvas->Pen;
        const TCanvasBrush brush = Canvas->Brush;
        Canvas->Pen.Color = kRed;
        Canvas->Brush.Clear = true;
        Canvas->Rectangle(QRect(QPoint(HotRect.Left, HotRect.Top),
                                QPoint(HotRect.Right - 1, HotRect.Bottom - 1)));
        Canvas->Pen = pen;
        Canvas->Brush = brush;
    }
}

// Draws the wires of the connected pins for one pass and, in pass 1 only, the thick red line on
// top: either the wire being pulled from the selected pin or the one under the mouse.
void TtrigMaster::PaintWires(TtrigBaseObj *SelectedObj, int Pass)
{
    if (!Canvas)
        return;
    const TCanvasPen saved = Canvas->Pen;
    Canvas->Pen.Style = Qt::SolidLine;
    Canvas->Pen.Width = 1;
    for (TtrigBaseObj *pin : Connections())
        pin->PaintWires(SelectedObj, Pass);
    const bool fixedSelected = SelectedObj && (SelectedObj->Direction == trigdir::FixedInput ||
                                               SelectedObj->Direction == trigdir::FixedOutput);
    if (Pass == 1 && !fixedSelected) {
        Canvas->Pen.Color = kRed;
        Canvas->Pen.Width = 2;
        TtrigBaseObj *a = nullptr, *b = nullptr;
        // A selected, visible input or output pin wins over the wire under the mouse. Its frame is
        // drawn one pixel wide, then the line to the last position stored by TrackMouse at two.
        if (SelectedObj && SelectedObj->IsPin() && SelectedObj->Visible &&
            (SelectedObj->Direction == trigdir::Input ||
             SelectedObj->Direction == trigdir::Output)) {
            const TtrigRect &h = SelectedObj->HotRect;
            Canvas->Brush.Clear = true;
            Canvas->Pen.Width = 1;
            Canvas->Rectangle(QRect(QPoint(h.Left, h.Top), QPoint(h.Right - 1, h.Bottom - 1)));
            Canvas->Pen.Width = 2;
            line(Canvas, SelectedObj->Anchor, QPoint(MouseX, MouseY));
        } else if (Frame && Frame->WireUnderMouse(a, b) && a && b && a->Visible && b->Visible) {
            line(Canvas, a->Anchor, b->Anchor);
        }
    }
    Canvas->Pen = saved;
}

// Gate blocks.

void TtrigTerms::Layout()
{
    TtrigBaseObj::Layout();
    // Measured after the base layout, since gateRect reads the ports' Bounds and the block's
    // AbsTop.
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

namespace kel {

namespace {

constexpr TColor kButtonDark = 0x075369, kButtonMid = 0x0A7696, kButtonLight = 0x10A9D6,
                 kButtonFace = 0xEAF4F7, kSilver = 0xC0C0C0;

// Turns exclusive right and bottom edges into QRect's inclusive corners: 10 to 20 becomes pixels
// 10 to 19, still 10 wide.
QRect toQRect(const TtrigRect &r)
{
    return QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1));
}

// The corner is a diameter, halved because Qt expects radii, so 8 gives a radius of 4. It paints
// directly through the painter, and save and restore keep its pen and brush from leaking into
// later drawing.
void roundRect(TCanvas *canvas, const TtrigRect &r, int corner, TColor pen, TColor brush)
{
    QPainter *p = canvas->Painter();
    p->save();
    p->setPen(ToQColor(pen));
    p->setBrush(ToQColor(brush));
    p->drawRoundedRect(toQRect(r), corner / 2.0, corner / 2.0);
    p->restore();
}

} // namespace

// Works out the hint's size and derives text position and Bounds from Left and Top, so it has to
// run again after each move. Without a canvas, a default font stands in for the measuring.
void TtrigHint::Measure()
{
    if (HintKind == 5)
        Lines.clear();
    const int32_t lineHeight = TitleHeight();
    LineHeight = lineHeight;
    const QFontMetrics metrics(Canvas ? Canvas->Font : MakeFont(QStringLiteral("Arial"), 8));
    auto width = [&](const QString &t) {
        return Canvas ? Canvas->TextWidth(t) : metrics.horizontalAdvance(t);
    };
    int32_t w = 0, h = 0;
    if (HintKind == 4) {
        // The added space is measured but not drawn, which leaves some slack at the right end of
        // the text.
        w = width(QStringLiteral(" ") + HintCaption);
        h = lineHeight;
    } else {
        for (const QString &line : Lines)
            w = std::max(w, width(QStringLiteral(" ") + line));
        h = static_cast<int32_t>(Lines.size()) * lineHeight;
    }
    const int32_t m = Margin;
    // The padding is the margin plus half of it, rounded to even on a tie. With Margin 4 and text
    // 100 wide, c is 6, Width 112, and Bounds run from Left + 4 to Left + 108.
    const int32_t c = m + static_cast<int32_t>(std::nearbyint(m / 2.0));
    TextX = Left + c;
    TextY = Top + c;
    Width = w + 2 * c;
    Height = h + 2 * c;
    Bounds = {Left + m, Top + m, Left + w + 2 * c - m, Top + h + 2 * c - m};
}

void TtrigHint::KeepInside(int32_t Right, int32_t Bottom)
{
    if (Left + Width > Right) {
        Left = Right - Width;
        Measure();
    }
    if (Top + Height > Bottom) {
        Top = Bottom - Height;
        Measure();
    }
    // Checked last so that the top wins: a hint 120 high in an area of 100 is first moved to -20
    // and then back to 0.
    if (Top < 0) {
        Top = 0;
        Measure();
    }
}

void TtrigHint::PaintBody()
{
    if (!Canvas || HintKind == 5 || (HintKind == 4 && HintCaption.isEmpty()) ||
        (HintKind == 2 && Lines.isEmpty()))
        return;
    roundRect(Canvas, Bounds, 8, GetThemeColor(8), GetThemeColor(10));
    const TCanvasBrush brush = Canvas->Brush;
    const TColor font = Canvas->FontColor;
    Canvas->Brush.Clear = true;
    Canvas->FontColor = GetThemeColor(9);
    if (HintKind == 4) {
        Canvas->TextOut(TextX, TextY, HintCaption);
    } else {
        int32_t y = TextY;
        for (const QString &line : Lines) {
            Canvas->TextOut(TextX, y, line);
            y += LineHeight;
        }
    }
    Canvas->Brush = brush;
    Canvas->FontColor = font;
}

void TtrigMaster::ShowHint(int32_t Right, int32_t Bottom, const QString &Text, TtrigBaseObj *Object,
                           int Kind)
{
    TtrigHint &hint = *HintBox;
    // Kind 4 brings its own text, so it needs no object and appears even with hints disabled. For
    // other kinds a missing object leaves the current hint as it is.
    if (Kind != 4 && (!Object || !hint.HintsEnabled))
        return;
    hint.HintKind = Kind;
    if (!hint.Canvas)
        hint.Canvas = Canvas;
    bool show = true;
    if (Kind == 4) {
        hint.HintCaption = Text;
    } else {
        hint.Lines.clear();
        if (Kind != 5)
            Object->GetHint(Kind, show, hint.Lines);
    }
    // Set before the early return, so that an object declining its hint also hides the previous
    // one.
    hint.Visible = show;
    if (!show)
        return;
    // KeepInside relies on Width and Height, which are only known after measuring.
    hint.Measure();
    hint.KeepInside(Right, Bottom);
}

// Stores the mouse position for the line drawn by PaintWires and moves the hint 20 right of and 40
// above it: a mouse at (300,200) puts the hint at (320,160) before it is kept inside.
void TtrigMaster::TrackMouse(int32_t X, int32_t Y)
{
    MouseX = X;
    MouseY = Y;
    TtrigHint &hint = *HintBox;
    hint.Left = X + 20;
    hint.Top = Y - 40;
    hint.Measure();
    if (hint.HintKind != 5)
        hint.KeepInside(Width, Height);
}

void TtrigMaster::PaintHint()
{
    TtrigHint &hint = *HintBox;
    if (!Canvas || !hint.Visible || (hint.Style & Transparent))
        return;
    hint.Canvas = Canvas;
    QPainter *p = Canvas->Painter();
    const QRect clip = p->hasClipping() ? p->clipBoundingRect().toAlignedRect()
                                        : QRect(0, 0, p->device()->width(), p->device()->height());
    // Here the limit is the area being painted, which may be smaller than the one ShowHint used.
    if (hint.Left + hint.Width > clip.right() + 1)
        hint.Left = clip.right() + 1 - hint.Width;
    if (hint.Top + hint.Height > clip.bottom() + 1)
        hint.Top = clip.bottom() + 1 - hint.Height;
    hint.Measure();
    hint.PaintBody();
}

// Finds columns by name, Name followed by COL1, COL2 and so on, and stops at the first gap: with
// COL1, COL2 and COL4 the last gets no header.
void TtrigMaster::PaintColumnHeaders()
{
    for (int i = 1; i <= 20; ++i) {
        auto *column = dynamic_cast<TtrigColumn *>(
            FindInTree(Name + QStringLiteral("COL") + QString::number(i)));
        if (!column)
            break;
        column->PaintHeader();
    }
}

// Gives the index of the first tab containing the point, or -1 for a miss or when header or tabs
// are switched off.
int TtrigColumn::TabAt(int32_t X, int32_t Y) const
{
    if (!ShowHeader || !HasTabs)
        return -1;
    for (size_t i = 0; i < Tabs.size(); ++i)
        if (Tabs[i].Rect.Contains(X, Y))
            return static_cast<int>(i);
    return -1;
}

void TtrigColumn::PaintTabFrame()
{
    if (!Canvas || !HasTabs)
        return;
    // The frame's top row is HeaderRect.Bottom - 1, the row PaintHeader paints cream under the
    // selected tab, so the frame has to be drawn before the header.
    roundRect(Canvas, {Left, HeaderRect.Bottom - 1, Left + Width, Top + Height - 1}, 6,
              GetThemeColor(4), kCream);
}

void TtrigColumn::PaintHeader()
{
    if (!Canvas || !ShowHeader)
        return;
    if (Scrollable) {
        roundRect(Canvas, ButtonBar, 6, GetThemeColor(4), kCream);
        for (const TColButtonRec &b : Buttons) {
            if (!b.Shown)
                continue;
            TColor arrowPen = kButtonMid, arrowFill = kButtonLight;
            // A pressed button gets two nested outlines and a darker arrow; a merely highlighted
            // column gives its buttons a single outline.
            if (b.Pressed) {
                roundRect(Canvas, b.Rect, 2, b.Disabled ? kSilver : 0x000000, kButtonFace);
                const TtrigRect inner{b.Rect.Left + 1, b.Rect.Top + 1, b.Rect.Right - 1,
                                      b.Rect.Bottom - 1};
                roundRect(Canvas, inner, 2, b.Disabled ? kSilver : kButtonDark, kButtonFace);
                arrowPen = kButtonDark;
                arrowFill = kButtonMid;
            } else if (Has(Highlighted)) {
                roundRect(Canvas, b.Rect, 2, b.Disabled ? kSilver : kButtonDark, kButtonFace);
            }
            // Comes after the pressed case so that a disabled button ends up with a grey arrow
            // either way.
            if (b.Disabled) {
                arrowPen = kSilver;
                arrowFill = kButtonFace;
            }
            const TCanvasPen pen = Canvas->Pen;
            const TCanvasBrush brush = Canvas->Brush;
            Canvas->Pen.Color = arrowPen;
            Canvas->Brush = {arrowFill, false};
            Canvas->Polygon({b.Arrow[0], b.Arrow[1], b.Arrow[2]});
            Canvas->Pen = pen;
            Canvas->Brush = brush;
        }
    }
    for (const TColTabRec &tab : Tabs) {
        DrawCaptionBox(Canvas, toQRect(tab.Rect), tab.Caption, tab.Selected);
        const TCanvasPen pen = Canvas->Pen;
        Canvas->Pen.Color = GetThemeColor(4);
        const TtrigRect &r = tab.Rect;
        line(Canvas, QPoint(r.Left, r.Bottom - 1), QPoint(r.Left, r.Top));
        line(Canvas, QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Top));
        line(Canvas, QPoint(r.Right - 1, r.Top), QPoint(r.Right - 1, HeaderRect.Bottom - 1));
        // The selected tab has its lower edge painted over in cream so it opens into the frame
        // below; the others get a closing line.
        if (tab.Selected) {
            Canvas->Pen.Color = kCream;
            line(Canvas, QPoint(r.Left + 1, HeaderRect.Bottom - 1),
                 QPoint(r.Right - 1, HeaderRect.Bottom - 1));
        } else {
            line(Canvas, QPoint(r.Left, r.Bottom - 1), QPoint(r.Right - 1, r.Bottom - 1));
        }
        Canvas->Pen = pen;
    }
}

} // namespace kel
