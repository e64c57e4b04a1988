/*
 * Checks the trigger schematic's geometry and what it paints. Bare TtrigBaseObj trees pin down the
 * rounding and raising rules of Layout with exact numbers, while tests on a whole schematic read
 * anchors and gate rectangles back from the objects. The painting tests put a canvas on an
 * offscreen QImage, change states or wires, paint and then sample single pixels. Each test builds
 * its own tree, so none depends on another.
 */
#include "schematic_fixture.h"

#include "core/canvas.h"
#include "core/tcolor.h"
#include "core/themes.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

// Reduces a child to its four layout numbers, so that one comparison covers a whole row of
// children.
struct Box
{
    int32_t left, top, width, height;
};

std::vector<Box> boxes(const TtrigBaseObj &parent)
{
    std::vector<Box> out;
    for (const auto &child : parent.Contents())
        out.push_back({child->Left, child->Top, child->Width, child->Height});
    return out;
}

// std::vector's comparison finds this operator through argument-dependent lookup, which works
// because it shares the unnamed namespace with Box.
bool operator==(const Box &a, const Box &b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// A parent of n plain children of one alignment class, laid out in a 0,0-based frame.
std::unique_ptr<TtrigBaseObj> parentOf(int n, uint8_t align, int32_t width, int32_t height,
                                       int32_t divisor = 1)
{
    auto parent = std::make_unique<TtrigBaseObj>(QStringLiteral("P"));
    parent->Width = width;
    parent->Height = height;
    for (int i = 0; i < n; ++i) {
        auto child = std::make_unique<TtrigBaseObj>(QStringLiteral("P%1").arg(i));
        child->Align = align;
        child->SizeDivisor = divisor;
        parent->AddChild(std::move(child));
    }
    // Layout runs after the last child is added because sizes and gaps depend on the number of
    // siblings. It may also enlarge the parent, so tests read its size again afterwards.
    parent->Layout();
    return parent;
}

// A schematic bound to a canvas on a white offscreen image of its size.
struct PaintedSchematic
{
    PaintedSchematic() : image(600, 500, QImage::Format_RGB32), canvas(&image)
    {
        // QImage leaves new pixels uninitialised; white gives the tests a known background.
        image.fill(Qt::white);
        master.Frame = &frame;
        master.Canvas = &canvas;
        master.Width = image.width();
        master.Height = image.height();
        master.AttachAndRestore(nullptr, master.Name, nullptr, Tcfg());
    }
    // Declaration order matters: the canvas is constructed from the address of image, and master,
    // declared last, is destroyed first, while the frame and canvas it points to still exist.
    QImage image;
    TCanvas canvas;
    FrameSpy frame;
    TestMaster master;
};

} // namespace

TEST(TriggerLayout, AlignmentClassesRoundHalvesToEvenAndRaiseSmallParents)
{
    // Stack of 3 in a client height of 5: raised to 8, h = 2, 10 pixels apart.
    auto stack = parentOf(3, 4, 100, 5);
    EXPECT_EQ(stack->ClientHeight, 8);
    // Each top is the previous bottom plus 10: 10, then 10 + 2 + 10 = 22 and 22 + 2 + 10 = 34. The
    // last bottom, 34 + 2 = 36, becomes the stack's height.
    EXPECT_EQ(boxes(*stack), (std::vector<Box>{{0, 10, 100, 2}, {0, 22, 100, 2}, {0, 34, 100, 2}}));
    EXPECT_EQ(stack->Height, 36) << "the stack's total";
    // The anchor is at half the width, 100 / 2 = 50, and at the child's top, 22. The hot rectangle
    // runs from 2 before the anchor to 3 after it on both axes.
    EXPECT_EQ(stack->Contents()[1]->Anchor, QPoint(50, 22));
    EXPECT_EQ(stack->Contents()[1]->HotRect, (TtrigRect{48, 20, 53, 25}));

    // Left edge: h = round(20 / 3) = 7, gap = round(6.5) = 6, anchor y = 6 + round(3.5) = 10.
    auto left = parentOf(1, 2, 60, 20, 6);
    EXPECT_EQ(boxes(*left), (std::vector<Box>{{0, 6, 10, 7}}));
    EXPECT_EQ(left->Contents()[0]->Anchor, QPoint(0, 10));
    auto right = parentOf(1, 3, 60, 20, 6);
    EXPECT_EQ(boxes(*right), (std::vector<Box>{{50, 6, 10, 7}}));
    EXPECT_EQ(right->Contents()[0]->Anchor, QPoint(60, 10));

    // Top row of 3 in a width of 7: raised to 10, w = 2, gap = 1.
    auto row = parentOf(3, 1, 7, 30, 2);
    EXPECT_EQ(row->Width, 10);
    // Three widths and four gaps fill the raised row: 3 * 2 + 4 * 1 = 10, which puts the children
    // at 1, 4 and 7. The divisor applies to the other direction, 30 / 2 = 15.
    EXPECT_EQ(boxes(*row), (std::vector<Box>{{1, 0, 2, 15}, {4, 0, 2, 15}, {7, 0, 2, 15}}));

    // Class 0 stretches the child to the parent's height only; its width is 0 here, not 40.
    auto fill = parentOf(1, 0, 40, 30);
    EXPECT_EQ(boxes(*fill), (std::vector<Box>{{0, 0, 0, 30}}));
}

TEST(TriggerLayout, TitlesTakeOneTextHeightAndScrollMovesTheBody)
{
    TtrigBaseObj block(QStringLiteral("B"));
    block.HasTitle = true;
    block.Top = 100;
    block.Height = 52;
    block.Width = 40;
    block.VScroll = -30;
    block.Layout();
    // The title height is read back, so the checks hold for whatever text height is in force. At
    // 0, Bounds and FrameRect would agree and the title's offset would go unchecked.
    const int32_t h = block.TitleHeight();
    ASSERT_GT(h, 0);
    EXPECT_EQ(block.FrameRect, (TtrigRect{0, 70, 40, 122}));
    EXPECT_EQ(block.Bounds, (TtrigRect{0, 70 + h, 40, 122}));
    EXPECT_EQ(block.AbsTop, 70 + h);
    EXPECT_EQ(block.ClientHeight, 52 - h);
}

TEST(TriggerLayout, GateOutlines)
{
    // Half the width gives x = 10 + 15 = 25. Points may lie outside the rectangle: 45 exceeds its
    // right edge, yet a cubic curve with control values 25, 45, 45, 25 peaks at (25 + 3 * 45 + 3 *
    // 45 + 25) / 8 = 40, exactly that edge.
    EXPECT_EQ(BuildAndGateOutline({10, 20, 40, 50}),
              (std::vector<QPoint>{
                  {25, 20}, {45, 20}, {45, 50}, {25, 50}, {10, 50}, {10, 20}, {25, 20}}));
    // H 20, s 20, x1 20, x2 40, top 0, bottom 20, q 10, q2 5, k 3.
    EXPECT_EQ(BuildOrGateOutline({0, 0, 60, 20}, 10),
              (std::vector<QPoint>{{20, 0},  {23, 5},  {23, 10}, {23, 10}, {23, 10}, {23, 10},
                                   {23, 15}, {20, 20}, {30, 0},  {37, 0},  {40, 10}, {40, 10},
                                   {40, 10}, {40, 10}, {37, 20}, {30, 20}, {20, 0},  {31, 0},
                                   {20, 20}, {31, 20}, {0, 10},  {23, 10}, {40, 10}, {60, 10}}));
}

TEST(TriggerLayout, ColumnsScrollWithinTheirContent)
{
    Schematic s;
    s.master.Height = 200;
    s.master.Layout();
    auto &terms = static_cast<TtrigColumn &>(*s["TC1COL2"]);
    EXPECT_EQ(terms.Left, 100) << "columns keep their own width, side by side";
    EXPECT_LT(terms.MinOffset, 0) << "eight terms blocks do not fit 200 pixels";
    EXPECT_TRUE(terms.Buttons[0].Disabled);
    EXPECT_FALSE(terms.Buttons[1].Disabled);
    terms.ButtonDown(1, Qt::LeftButton, {});
    terms.MouseUpAt();
    EXPECT_EQ(terms.VScroll, -40) << "a short click scrolls one step on release";
    // A page is the column height, so the next offset is -40 - 200 = -240. Both values are
    // negative and the larger wins: with a MinOffset of -230 the page would stop there.
    ASSERT_EQ(terms.Height, 200);
    terms.ScrollStep(3);
    EXPECT_EQ(terms.VScroll, std::max(-240, terms.MinOffset)) << "page down: the column height";
    terms.ButtonDown(0, Qt::RightButton, {});
    terms.MouseUpAt();
    EXPECT_EQ(terms.VScroll, std::max(-280, terms.MinOffset))
        << "a right click on the up button scrolls down";
    terms.ScrollBy(1000);
    EXPECT_EQ(terms.VScroll, 0);

    auto &output = static_cast<TtrigColumn &>(*s["TC1COL4"]);
    EXPECT_EQ(output.MinOffset, 0);
    EXPECT_TRUE(output.Buttons[0].Disabled && output.Buttons[1].Disabled);
    EXPECT_FALSE(output.Scrollable);
}

TEST(TriggerLayout, HitTestsGivePinsAndWiresATolerance)
{
    Schematic s;
    s.master.Height = 600;
    ASSERT_TRUE(s.wire("TC1TGT0POPN", "TC1FG1PTPIPN"));
    s.master.Layout();
    TtrigBaseObj *pin = s["TC1TGT0PIPN"];
    EXPECT_EQ(s.master.HitTest(pin->Anchor.x() + 1, pin->Anchor.y()), pin);
    // HitTest leaves the column it found in HotColumn, so this check depends on the call before
    // it.
    EXPECT_EQ(s.master.HotColumn, s["TC1COL2"]);
    EXPECT_EQ(s.master.HitTest(pin->FrameRect.Left - 5, pin->Anchor.y()), pin)
        << "within 6 pixels of the pin's frame";
    TtrigBaseObj *terms = s["TC1TGT0"];
    const auto &gate = static_cast<TtrigTerms *>(terms)->GateRect;
    EXPECT_EQ(s.master.HitTest((gate.Left + gate.Right) / 2, (gate.Top + gate.Bottom) / 2), terms);

    TtrigBaseObj *a = nullptr, *b = nullptr;
    const QPoint from = s["TC1TGT0POPN"]->Anchor, to = s["TC1FG1PTPIPN"]->Anchor;
    // The midpoint of the anchors is taken as a point on the wire. QPoint's division rounds and
    // the first probe is one pixel lower still, so a hit needs some tolerance; 40 pixels lower
    // must miss.
    const QPoint mid = (from + to) / 2;
    ASSERT_TRUE(s.master.WireAt(mid.x(), mid.y() + 1, a, b));
    EXPECT_EQ(a, s["TC1TGT0POPN"]);
    EXPECT_EQ(b, s["TC1FG1PTPIPN"]);
    EXPECT_FALSE(s.master.WireAt(mid.x(), mid.y() + 40, a, b));
}

TEST(TriggerPaint, StateColoursOnAnOffscreenRender)
{
    PaintedSchematic painted;
    QImage &image = painted.image;
    TestMaster &master = painted.master;
    auto wire = [&](const char *out, const char *in) {
        ASSERT_TRUE(master.FindInTree(in)->CanConnect(master.FindInTree(out), false));
    };
    wire("TC1TGT0POPN", "TC1FG1PTPIPN");
    master.Layout();
    master.FindInTree("TC1TGT2")->SetState(nullptr, false, trigstate::Select, true);
    master.FindInTree("TC1FG1PTPIPN")->SetState(nullptr, false, trigstate::Path, true);
    master.FindInTree("TC1TGT0POPN")->SetState(nullptr, false, trigstate::Path, true);

    // Later painting covers earlier, so the order decides what stays visible: one wire pass, then
    // the blocks, then the other wire pass.
    master.PaintWires(nullptr, 2);
    master.PaintTree();
    master.PaintWires(nullptr, 1);

    auto centre = [&](const char *name) {
        const TtrigRect &g = static_cast<TtrigTerms *>(master.FindInTree(name))->GateRect;
        return image.pixelColor((g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2);
    };
    EXPECT_EQ(centre("TC1TGT0"), QColor(0xE6, 0xE3, 0xDB)) << "in-use brush";
    EXPECT_EQ(centre("TC1TGT2"), QColor(0xFF, 0xFB, 0xF0)) << "selected: cream";
    const TtrigRect &g2 = static_cast<TtrigTerms *>(master.FindInTree("TC1TGT2"))->GateRect;
    EXPECT_EQ(image.pixelColor(g2.Left, (g2.Top + g2.Bottom) / 2), QColor(Qt::red))
        << "selected: red pen on the gate's back";
    const QPoint a = master.FindInTree("TC1TGT0POPN")->Anchor;
    const QPoint b = master.FindInTree("TC1FG1PTPIPN")->Anchor;
    const QPoint mid = (a + b) / 2;
    bool blue = false;
    // Line drawing may colour a pixel next to the computed midpoint, so one blue pixel in the 3 by
    // 3 neighbourhood is enough.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            blue = blue || image.pixelColor(mid + QPoint(dx, dy)) == QColor(Qt::blue);
    EXPECT_TRUE(blue) << "a wire on the highlighted path";
}

TEST(TriggerPaint, HintBoxMeasuresStaysInsideAndPaintsOnlyWithText)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    Schematic s;
    s.master.Canvas = &canvas;
    s.master.Width = image.width();
    s.master.Height = image.height();
    TtrigHint &hint = *s.master.HintBox;

    s.master.ShowHint(300, 200, QString(), nullptr, 4);
    s.master.PaintHint();
    // Only PaintHint has had a chance to draw so far, so a white pixel inside the bounds shows
    // that it drew nothing.
    EXPECT_EQ(image.pixelColor(hint.Bounds.Left + 1, hint.Bounds.Top + 1), QColor(Qt::white))
        << "an empty caption paints nothing";

    ASSERT_TRUE(s.wire("TC1MGM0POPN", "TC1TGT0PIPN"));
    s.master.TrackMouse(290, 10);
    s.master.ShowHint(300, 200, QString(), s["TC1TGT0"], 1);
    EXPECT_EQ(hint.Lines, (QStringList{"Terms 1: ", "    Match 1", "        CH0 = 1"}));
    EXPECT_LE(hint.Left + hint.Width, 300) << "moved left into the paint box";
    EXPECT_GE(hint.Top, 0);
    const int32_t m = hint.Margin, c = m + 5;
    // Three text lines plus the padding c above and below, where c is the margin plus 5.
    EXPECT_EQ(hint.Height, 3 * hint.LineHeight + 2 * c);
    EXPECT_EQ(hint.Bounds.Top, hint.Top + m);
    s.master.PaintHint();
    const QColor frame = ToQColor(GetThemeColor(10));
    EXPECT_EQ(image.pixelColor(hint.Bounds.Left + 3, hint.Bounds.Bottom - 3), frame);

    s.master.ShowHint(300, 200, QString(), s["TC1TG"], 1);
    EXPECT_FALSE(hint.Visible) << "groups show no hint";
}

TEST(TriggerPaint, WireBeingDrawnAndSubtreesOutsideTheClip)
{
    PaintedSchematic painted;
    QImage &image = painted.image;
    TCanvas &canvas = painted.canvas;
    TestMaster &master = painted.master;
    TtrigBaseObj *pin = master.FindInTree("TC1TGT0POPN");
    // A mouse at the pin's own height makes the pending wire horizontal, so the point 30 of 60
    // pixels along lies on it.
    master.MouseX = pin->Anchor.x() + 60;
    master.MouseY = pin->Anchor.y();
    master.PaintWires(pin, 1);
    EXPECT_EQ(image.pixelColor(pin->Anchor.x() + 30, pin->Anchor.y()), QColor(Qt::red))
        << "the wire being drawn from the selected pin";

    // A clip beside a block paints nothing of it, not even its children inside the clip.
    image.fill(Qt::white);
    TtrigBaseObj *terms = master.FindInTree("TC1TGT1");
    canvas.Painter()->setClipRect(0, 0, 10, 10);
    terms->PaintTree();
    canvas.Painter()->setClipping(false);
    const auto &g = static_cast<TtrigTerms *>(terms)->GateRect;
    EXPECT_EQ(image.pixelColor((g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2), QColor(Qt::white));
    // The same call without the clip is the counter-check: it shows that this pixel is painted at
    // all, so the white above came from the clip.
    terms->PaintTree();
    EXPECT_NE(image.pixelColor((g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2), QColor(Qt::white));
}
