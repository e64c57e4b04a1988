#include "core/utils_drawing.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kel;

namespace {

constexpr TColor kBack = 0x202020;
constexpr TColor kOne = 0x0000FF;
constexpr TColor kTwo = 0x00FF00;

class Drawing : public testing::Test
{
protected:
    QImage image{40, 120, QImage::Format_RGB32};
    Drawing() { image.fill(ToQColor(kBack)); }
    TColor at(int x, int y) const { return FromQColor(image.pixelColor(x, y)); }
};

} // namespace

TEST_F(Drawing, BevelFrameDrawsBothHalvesAndReturnsInner)
{
    QRect inner;
    {
        QPainter p(&image);
        DrawBevelFrame(0, QRect(0, 0, 20, 10), kOne, inner, true, p, kTwo);
    }
    EXPECT_EQ(inner, QRect(1, 1, 17, 7));
    EXPECT_EQ(at(0, 5), kOne);
    EXPECT_EQ(at(10, 0), kOne);
    EXPECT_EQ(at(19, 5), kTwo);
    EXPECT_EQ(at(10, 9), kTwo);
    EXPECT_EQ(at(1, 1), kBack);
    EXPECT_EQ(at(18, 8), kBack);
    EXPECT_EQ(at(20, 5), kBack);

    image.fill(ToQColor(kBack));
    {
        QPainter p(&image);
        DrawBevelFrame(2, QRect(0, 0, 20, 10), kOne, inner, false, p, kTwo);
    }
    EXPECT_EQ(inner, QRect(2, 2, 15, 5));
    EXPECT_EQ(at(0, 0), kBack);
}

TEST_F(Drawing, DashedFrameRunsOnePixelInside)
{
    {
        QPainter p(&image);
        DrawDashedFrame(QRect(0, 0, 20, 10), kOne, kTwo, true, p);
    }
    int pen = 0, gap = 0;
    for (int x = 1; x <= 19; ++x) {
        for (const int y : {1, 9}) {
            const TColor c = at(x, y);
            EXPECT_TRUE(c == kOne || c == kTwo) << x << "," << y;
            pen += c == kOne;
            gap += c == kTwo;
        }
    }
    EXPECT_GT(pen, 0);
    EXPECT_GT(gap, 0);
    EXPECT_EQ(at(0, 0), kBack);
    EXPECT_EQ(at(10, 0), kBack);
    EXPECT_EQ(at(10, 5), kBack);
    EXPECT_NE(at(19, 5), kBack);
}

TEST_F(Drawing, SplitterGripAcrossTheBar)
{
    {
        QPainter p(&image);
        DrawSplitterGrip(p, TAlign::alTop, QRect(0, 0, 40, 8), kOne, kTwo);
        DrawSplitterGrip(p, TAlign::alLeft, QRect(0, 10, 8, 100), kOne, kTwo);
    }
    // Horizontal bar: the box fills the 40-pixel width, outlined in the bar colour.
    EXPECT_EQ(at(0, 3), kOne);
    EXPECT_EQ(at(1, 2), kTwo);
    EXPECT_EQ(at(38, 1), kTwo);
    EXPECT_EQ(at(1, 7), kOne);
    bool dotted = false;
    for (int x = 1; x < 39; ++x) {
        dotted |= at(x, 4) == kOne;
    }
    EXPECT_TRUE(dotted);
    // Vertical bar: a 40-pixel box centred on the height (rows 40..79).
    EXPECT_EQ(at(2, 20), kOne);
    EXPECT_EQ(at(1, 41), kTwo);
    EXPECT_EQ(at(1, 78), kTwo);
    EXPECT_EQ(at(1, 79), kOne);
    EXPECT_EQ(at(1, 80), kOne);
    EXPECT_EQ(at(1, 40 + 10), kTwo);
}
