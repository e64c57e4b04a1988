/*
 * Turns a tree of trigger objects into absolute pixel geometry, then answers mouse queries against
 * that geometry. Each node derives its own rectangles first, sorts its children by Align and gives
 * each non-empty class to a layout method, which writes a child's position, size and anchor before
 * recursing into it. Columns add a header and a clamped scroll offset, and the master sets columns
 * side by side. Hit and wire searches read the rectangles and anchors left by the last layout, so
 * a layout must have run before them. The gate outline builders stand apart and compute points
 * from a rectangle alone.
 */
#include "core/canvas.h"
#include "core/utils_geometry.h"
#include "trigger/triggerman.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kel {

namespace {

// Round to nearest, halves to even, of the exact quotient.
int32_t roundDiv(double a, double b)
{
    // Under the default rounding mode 5/2 gives 2 and 7/2 gives 4. The divisor must not be zero,
    // because converting an infinity to int32_t is undefined; this applies to every SizeDivisor
    // used below.
    return static_cast<int32_t>(std::nearbyint(a / b));
}

// Anchor must be set first. An anchor at (10, 20) gives the rectangle 8, 18, 13, 23, which reaches
// one further right and down so that half-open edges leave the anchor pixel in the middle.
void setHotRect(TtrigBaseObj *child)
{
    child->HotRect = {child->Anchor.x() - 2, child->Anchor.y() - 2, child->Anchor.x() + 3,
                      child->Anchor.y() + 3};
}

int32_t textHeightX(const TCanvas *canvas)
{
    if (canvas)
        return canvas->TextHeight(QStringLiteral("X"));
    // Without a canvas the text is measured with a font instead, so layout can run before there is
    // anything to paint on.
    return QFontMetrics(MakeFont(QStringLiteral("Arial"), 8)).height();
}

} // namespace

int32_t TtrigBaseObj::TitleHeight() const
{
    return textHeightX(Canvas);
}

// Scroll is added here and not stored back, so Left and Top stay unscrolled. FrameRect covers the
// whole box while Bounds and ClientHeight leave out the title. With Top 50, VScroll -20, Height
// 100 and a title of 14, FrameRect starts at 30, AbsTop and Bounds at 44, and ClientHeight is 86.
void TtrigBaseObj::CalcBounds()
{
    AbsTop = Top + VScroll;
    const int32_t left = Left + HScroll;
    FrameRect = {left, AbsTop, left + Width, AbsTop + Height};
    Bounds = FrameRect;
    ClientHeight = Height;
    if (HasTitle) {
        const int32_t h = TitleHeight();
        ClientHeight -= h;
        AbsTop += h;
        Bounds.Top += h;
    }
}

void TtrigBaseObj::Layout()
{
    if (!Visible)
        return;
    // Must come first, since the layout methods read AbsTop and ClientHeight. The classes then run
    // in order because a top row may widen Width and the edges may raise ClientHeight for those
    // after them. Children with Align above 4 are not placed.
    CalcBounds();
    std::vector<TtrigBaseObj *> classes[5];
    for (auto &child : FContents)
        if (child->Align <= 4)
            classes[child->Align].push_back(child.get());
    if (!classes[0].empty())
        LayoutFill(classes[0]);
    if (!classes[1].empty())
        LayoutTopRow(classes[1]);
    if (!classes[2].empty())
        LayoutLeftEdge(classes[2]);
    if (!classes[3].empty())
        LayoutRightEdge(classes[3]);
    if (!classes[4].empty())
        LayoutStack(classes[4]);
}

void TtrigBaseObj::LayoutFill(const std::vector<TtrigBaseObj *> &List)
{
    // Children overlap, each taking the full client height; their Width is left as it was.
    for (TtrigBaseObj *child : List) {
        child->Left = Left;
        child->Top = AbsTop;
        child->Height = ClientHeight;
        child->Layout();
    }
}

void TtrigBaseObj::LayoutTopRow(const std::vector<TtrigBaseObj *> &List)
{
    const int32_t n = static_cast<int32_t>(List.size());
    // The minimum leaves room for n + 2 slots of 2 pixels. With Width 100 and three pins, w is 20
    // and gap is 10, so pins start at 10, 40 and 70 from Left and the last ends at 90.
    Width = std::max(Width, 2 * n + 4);
    const int32_t w = std::max(2, roundDiv(Width, n + 2));
    const int32_t gap = roundDiv(Width - n * w, n + 1);
    int32_t x = Left + gap;
    for (TtrigBaseObj *child : List) {
        child->Top = child->Offset + AbsTop;
        child->Left = x;
        child->Width = w;
        if (!child->FixedHeight)
            child->Height = std::max(2, roundDiv(ClientHeight, child->SizeDivisor));
        // Wires meet a pin at its top centre. The anchor comes before setHotRect, which reads it,
        // and the child's Layout comes last because it needs the final box.
        child->Anchor = QPoint(child->Left + roundDiv(w, 2), child->Top);
        setHotRect(child);
        child->Layout();
        x += w + gap;
    }
}

namespace {

// Pins along the left or right edge of a parent, spread over its client height.
void layoutEdge(TtrigBaseObj &parent, const std::vector<TtrigBaseObj *> &list, bool right)
{
    const int32_t n = static_cast<int32_t>(list.size());
    // Same spacing as LayoutTopRow turned on its side, and the raised ClientHeight stays in the
    // parent. A height of 80 with two pins gives h 20 and gap 13, so they start 13 and 46 below
    // AbsTop.
    parent.ClientHeight = std::max(parent.ClientHeight, 2 * n + 4);
    const int32_t h = std::max(2, roundDiv(parent.ClientHeight, n + 2));
    const int32_t gap = roundDiv(parent.ClientHeight - n * h, n + 1);
    int32_t y = parent.AbsTop + gap;
    for (TtrigBaseObj *child : list) {
        const int32_t d = std::max(2, roundDiv(parent.Width, child->SizeDivisor));
        child->Top = y;
        // A positive Offset moves the pin inward from either side. With parent width 100, d 10 and
        // Offset 5, a left pin spans 5 to 15 and a right pin 85 to 95. The anchor sits on the
        // pin's outer side.
        child->Left =
            right ? parent.Left + parent.Width - d - child->Offset : child->Offset + parent.Left;
        child->Width = d;
        child->Height = h;
        child->Anchor = QPoint(right ? child->Left + d : child->Left, child->Top + roundDiv(h, 2));
        setHotRect(child);
        child->Layout();
        y += h + gap;
    }
}

} // namespace

void TtrigBaseObj::LayoutLeftEdge(const std::vector<TtrigBaseObj *> &List)
{
    layoutEdge(*this, List, false);
}

void TtrigBaseObj::LayoutRightEdge(const std::vector<TtrigBaseObj *> &List)
{
    layoutEdge(*this, List, true);
}

void TtrigBaseObj::LayoutStack(const std::vector<TtrigBaseObj *> &List)
{
    const int32_t n = static_cast<int32_t>(List.size());
    ClientHeight = std::max(ClientHeight, 2 * n + 2);
    // Gaps are a fixed 10 pixels, not a share of the height. A ClientHeight of 90 with two
    // flexible children gives h 30, tops at 10 and 50 below AbsTop, and a total of 80.
    const int32_t h = std::max(2, roundDiv(ClientHeight, n + 1));
    int32_t y = AbsTop + 10;
    int32_t total = 0;
    for (TtrigBaseObj *child : List) {
        int32_t d = roundDiv(Width, child->SizeDivisor);
        // Centres a box of width d. Width 100 with SizeDivisor 4 gives d 25, c 38 and an anchor 12
        // further right, at the parent's centre of 50.
        const int32_t c = roundDiv(Width - d, 2);
        d = std::max(2, d);
        child->Top = y;
        if (child->FixedHeight) {
            y += child->Height + 10;
            total += child->Height + 10;
        } else {
            child->Height = h;
            y += h + 10;
            total += h + 10;
        }
        if (!child->FixedWidth)
            child->Width = d;
        child->Left = Left + c;
        child->Anchor = QPoint(child->Left + roundDiv(d, 2), child->Top);
        setHotRect(child);
        child->Layout();
    }
    if (!FixedHeight)
        Height = total;
}

// The caller has to check that the point belongs here, as this node returns itself without testing
// its own Bounds. A child that answers null lets later siblings try, and a transparent node never
// returns itself.
TtrigBaseObj *TtrigBaseObj::HitTest(int32_t X, int32_t Y)
{
    for (auto &child : FContents)
        if (child->Visible && child->Bounds.Contains(X, Y))
            if (TtrigBaseObj *hit = child->HitTest(X, Y))
                return hit;
    if ((Style & Transparent) || !Visible)
        return HitNearChild(X, Y);
    return this;
}

TtrigBaseObj *TtrigBaseObj::HitNearChild(int32_t X, int32_t Y)
{
    // Gives 6 pixels of slack around the point. The first visible child touching the box decides
    // the result, even if that is null.
    const TtrigRect box{X - 6, Y - 6, X + 6, Y + 6};
    for (auto &child : FContents) {
        if (!child->Visible || !child->FrameRect.Intersects(box))
            continue;
        const TtrigRect &f = child->FrameRect;
        const int32_t l = std::max(f.Left, box.Left), r = std::min(f.Right, box.Right);
        const int32_t t = std::max(f.Top, box.Top), b = std::min(f.Bottom, box.Bottom);
        // The point is moved to the middle of the overlap so that it falls within the child's
        // frame. For (100, 50) and a frame of 104 to 120 by 40 to 60, the child is asked about
        // (105, 50).
        return child->HitTest((l + r) / 2, (t + b) / 2);
    }
    return nullptr;
}

void TtrigBaseObj::NearestWire(int32_t X, int32_t Y, int32_t &Distance, TtrigBaseObj *&PinA,
                               TtrigBaseObj *&PinB)
{
    // With no visible connection this maximum is returned and PinA and PinB stay untouched, which
    // WireAt relies on. On equal distances the first connection wins.
    Distance = std::numeric_limits<int32_t>::max();
    for (TtrigBaseObj *far : FConnections) {
        if (!far->Visible)
            continue;
        const int32_t d = DistanceToSegment(QPoint(X, Y), Anchor, far->Anchor);
        if (d < Distance) {
            Distance = d;
            PinA = this;
            PinB = far;
        }
    }
}

// Columns.

void TtrigColumn::CalcBounds()
{
    // Unlike the base version this ignores VScroll: a column stays in place and passes its offset
    // to its groups.
    AbsTop = Top;
    FrameRect = {Left, Top, Left + Width, Top + Height};
    Bounds = FrameRect;
    ClientHeight = Height;
}

void TtrigColumn::LayoutHeader()
{
    // Restarts from the bare 16-pixel bar each time, so repeated calls do not let the tab row
    // accumulate.
    HeaderRect = {Left, Top, Left + Width, Top + 16};
    ButtonBar = HeaderRect;
    LayoutButtons();
}

void TtrigColumn::LayoutButtons()
{
    const int32_t h = ButtonBar.Bottom - ButtonBar.Top;
    const int32_t d = h - 1;
    // Centres two buttons spaced h apart. For a bar from 0 to 100 and 16 high, the down button
    // spans 34 to 49 and the up button 50 to 65.
    const int32_t x0 = (ButtonBar.Left + ButtonBar.Right) / 2 - h * 2 / 2;
    auto place = [&](TColButtonRec &b, int32_t left, bool down) {
        b.Rect = {left, ButtonBar.Top + 1, left + d, ButtonBar.Bottom - 1};
        const TtrigRect &r = b.Rect;
        if (down) {
            b.Arrow[0] = QPoint(r.Left + d / 2, r.Bottom - 4);
            b.Arrow[1] = QPoint(r.Left + 4, r.Top + 4);
            b.Arrow[2] = QPoint(r.Right - 4, r.Top + 4);
        } else {
            b.Arrow[0] = QPoint(r.Left + d / 2, r.Top + 4);
            b.Arrow[1] = QPoint(r.Left + 4, r.Bottom - 4);
            b.Arrow[2] = QPoint(r.Right - 4, r.Bottom - 4);
        }
    };
    place(Buttons[1], x0, true);
    place(Buttons[0], x0 + h, false);
    if (!HasTabs)
        return;
    const QFontMetrics metrics(MakeFont(QStringLiteral("Arial"), 8));
    const int32_t textHeight = Canvas ? Canvas->TextHeight(QStringLiteral("X")) : metrics.height();
    int32_t x = ButtonBar.Left + 1;
    for (TColTabRec &tab : Tabs) {
        const QString text = tab.Caption + QStringLiteral("XX");
        const int32_t w = Canvas ? Canvas->TextWidth(text) : metrics.horizontalAdvance(text);
        tab.Rect = {x, ButtonBar.Bottom + 4, x + w, ButtonBar.Bottom + 12 + textHeight};
        x += w;
    }
    // The header grows past the tabs so that clicks on them reach the column and groups start
    // below them. With a bar bottom of 16 and text height 14, tabs span 20 to 42 and the header
    // ends at 43.
    HeaderRect.Bottom = ButtonBar.Bottom + 13 + textHeight;
}

int TtrigColumn::ButtonAt(int32_t X, int32_t Y) const
{
    // Disabled is not consulted, so a shown but disabled button is still reported.
    for (int i = 0; i < 2; ++i)
        if (Buttons[i].Shown && Buttons[i].Rect.Contains(X, Y))
            return i;
    return -1;
}

void TtrigColumn::LayoutStack(const std::vector<TtrigBaseObj *> &List)
{
    const int32_t boxHeight = Master ? Master->Height : Height;
    int32_t y = 8;
    if (ShowHeader) {
        LayoutHeader();
        y = HeaderRect.Bottom + 8;
    }
    MaxOffset = 0;
    // Stacks the groups from unscrolled tops and returns the end of the content. A group's Height
    // is read after its Layout because its own stacking may change it; hidden groups take no
    // space.
    auto place = [&]() {
        int32_t at = y;
        for (TtrigBaseObj *child : List) {
            child->VScroll = VScroll;
            child->Left = Left + Margin + 8;
            child->Width = Width - 2 * Margin - 16;
            child->Top = at;
            child->Layout();
            if (child->Visible)
                at += child->Height + 8;
        }
        return at;
    };
    const int32_t end = place();
    const int32_t c = std::max(end, boxHeight);
    // Taking c as at least boxHeight keeps MinOffset at or below MaxOffset, as std::clamp
    // requires. Content ending at 650 in a box of 400 allows offsets from -250 to 0; content
    // ending at 300 forces 0.
    MinOffset = boxHeight - c;
    VScroll = std::clamp(VScroll, MinOffset, MaxOffset);
    if (ShowHeader) {
        Buttons[0].Disabled = VScroll == MaxOffset;
        Buttons[1].Disabled = c + VScroll <= boxHeight;
        Scrollable = !(Buttons[0].Disabled && Buttons[1].Disabled);
    }
    // Only the groups take the column's offset: their contents are placed from their scrolled
    // tops, so an offset in the whole subtree would move each level by it once more.
    for (TtrigBaseObj *child : List) {
        if (!child->Visible)
            continue;
        child->OnVScroll(0);
        // Assigned after OnVScroll(0) so the group ends with the clamped offset; the first pass
        // may have used one out of range.
        child->VScroll = VScroll;
        child->Layout();
    }
}

TtrigBaseObj *TtrigColumn::HitTest(int32_t X, int32_t Y)
{
    // Tested first so that a group scrolled beneath the header cannot take its clicks.
    if (ShowHeader && HeaderRect.Contains(X, Y))
        return this;
    for (auto &child : Contents())
        if (child->Visible && child->Bounds.Contains(X, Y))
            return child->HitTest(X, Y);
    return HitNearChild(X, Y);
}

// The master.

void TtrigMaster::Layout()
{
    // The size must be taken before the base Layout, whose CalcBounds reads it.
    if (PaintBox) {
        Width = PaintBox->width();
        Height = PaintBox->height();
    }
    TtrigBaseObj::Layout();
}

void TtrigMaster::LayoutTopRow(const std::vector<TtrigBaseObj *> &List)
{
    const int32_t n = static_cast<int32_t>(List.size());
    int32_t x = Left;
    for (TtrigBaseObj *child : List) {
        child->Top = 0;
        child->Left = x;
        // Every column counts in n, fixed ones included, so a width of 900 with three columns
        // gives each flexible one 300.
        if (!child->FixedWidth)
            child->Width = roundDiv(Width, n);
        child->Height = Height;
        // Needed for a column without stacked children, whose LayoutStack does not run and so
        // would not place the header. Left, Top and Width must already be set.
        if (auto *column = dynamic_cast<TtrigColumn *>(child); column && column->ShowHeader)
            column->LayoutHeader();
        child->Layout();
        x += child->Width;
    }
}

TtrigBaseObj *TtrigMaster::HitTest(int32_t X, int32_t Y)
{
    for (auto &child : Contents())
        if (child->Kind == trigkind::Column && child->Visible && child->Bounds.Contains(X, Y)) {
            // HotColumn is updated on each call, and cleared when the point is outside every
            // visible column.
            HotColumn = child.get();
            return child->HitTest(X, Y);
        }
    HotColumn = nullptr;
    return HitNearChild(X, Y);
}

bool TtrigMaster::WireAt(int32_t X, int32_t Y, TtrigBaseObj *&PinA, TtrigBaseObj *&PinB)
{
    int32_t best = std::numeric_limits<int32_t>::max();
    for (TtrigBaseObj *pin : Connections()) {
        if (!pin->Visible)
            continue;
        int32_t d = 0;
        TtrigBaseObj *a = nullptr, *b = nullptr;
        pin->NearestWire(X, Y, d, a, b);
        // The pins follow the nearest wire even when it is 10 or more pixels away, so they mean a
        // hit only when the result is true.
        if (a && d < best) {
            best = d;
            PinA = a;
            PinB = b;
        }
    }
    return best < 10;
}

// Gate outlines.

std::vector<QPoint> BuildAndGateOutline(const TtrigRect &R)
{
    const int32_t w = R.Right - R.Left;
    const int32_t mid = R.Left + roundDiv(w, 2);
    // Read as a cubic Bezier, the first four points bulge exactly to R.Right before rounding: with
    // w 60, ends at 30 and controls at 70 peak at 60.
    const int32_t front = R.Right + roundDiv(w, 6);
    return {{mid, R.Top},       {front, R.Top},  {front, R.Bottom}, {mid, R.Bottom},
            {R.Left, R.Bottom}, {R.Left, R.Top}, {mid, R.Top}};
}

std::vector<QPoint> BuildOrGateOutline(const TtrigRect &R, int32_t CentreY)
{
    const int32_t H = R.Bottom - R.Top;
    // Centres a body as wide as it is high, leaving s on each side for the stubs. A 100 by 40
    // rectangle gives s 30, q 20, q2 10 and k 6.
    const int32_t s = (R.Right - R.Left - H) / 2;
    const int32_t x1 = R.Left + s, x2 = R.Right - s;
    const int32_t hh = H / 2;
    const int32_t top = CentreY - hh, bottom = CentreY + hh;
    const int32_t q = (bottom - top) / 2, q2 = q / 2, k = (bottom - top) / 6;
    // Point order is part of the result: two curves of eight points, each in two groups of four,
    // then four separate segments as point pairs. The repeated points are where the halves of a
    // curve meet, and the input stub ends there on the back curve.
    return {// back curve
            {x1, top},
            {x1 + k, top + q2},
            {x1 + k, top + q},
            {x1 + k, top + q},
            {x1 + k, top + q},
            {x1 + k, top + q},
            {x1 + k, bottom - q2},
            {x1, bottom},
            // front curve
            {x2 - q, top},
            {x2 - k, top},
            {x2, top + q},
            {x2, top + q},
            {x2, top + q},
            {x2, top + q},
            {x2 - k, bottom},
            {x2 - q, bottom},
            // top and bottom lines
            {x1, top},
            {x2 - q + 1, top},
            {x1, bottom},
            {x2 - q + 1, bottom},
            // input and output stubs
            {R.Left, CentreY},
            {x1 + k, CentreY},
            {x2, CentreY},
            {R.Right, CentreY}};
}

} // namespace kel
