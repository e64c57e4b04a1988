#include "core/canvas.h"
#include "core/shading.h"
#include "core/themes.h"
#include "paint_helpers.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

constexpr TColor Grey200 = 0xC8C8C8;

TColor Grey(int v)
{
    return RGBColor(v, v, v);
}

class Shading : public ThemedPaintTest
{
protected:
    QImage image = FilledImage(40, 30, Grey200);
};

} // namespace

TEST(Canvas, RectangleAndLinesFollowThePlatformConvention)
{
    QImage image = FilledImage(20, 20, clWhite);
    {
        TCanvas canvas(&image);
        canvas.Brush = {clLime, false};
        canvas.Pen = {clRed, 1, Qt::SolidLine};
        canvas.Rectangle(QRect(2, 2, 6, 5)); // Right 8, Bottom 7 exclusive
        canvas.Pen.Color = clBlue;
        canvas.MoveTo(2, 12);
        canvas.LineTo(10, 12);
        canvas.LineTo(10, 16);
    }
    EXPECT_EQ(Pixel(image, 2, 2), clRed);
    EXPECT_EQ(Pixel(image, 7, 6), clRed);
    EXPECT_EQ(Pixel(image, 8, 6), clWhite);
    EXPECT_EQ(Pixel(image, 7, 7), clWhite);
    EXPECT_EQ(Pixel(image, 3, 3), clLime);
    EXPECT_EQ(Pixel(image, 6, 5), clLime);
    EXPECT_EQ(Pixel(image, 2, 12), clBlue);
    EXPECT_EQ(Pixel(image, 10, 12), clBlue); // the corner, drawn by the second line
    EXPECT_EQ(Pixel(image, 10, 15), clBlue);
    EXPECT_EQ(Pixel(image, 10, 16), clWhite); // the end point is not drawn
}

TEST(Canvas, MapsWindowsFontNames)
{
    EXPECT_EQ(MapFontName(QStringLiteral("Arial")), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(MapFontName(QStringLiteral("courier new")), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(MapFontName(QStringLiteral("Courier")), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(MapFontName(QStringLiteral("DejaVu Sans")), QStringLiteral("DejaVu Sans"));
    const QFont font = MakeFont(QStringLiteral("Arial"), 9, true);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(font.pointSize(), 9);
    EXPECT_TRUE(font.bold());
}

TEST_F(Shading, DimRectLimitsPercentToOneAndNinetyNine)
{
    struct Case
    {
        int32_t percent;
        int expected;
    };
    const Case cases[] = {{0, 2}, {1, 2}, {50, 100}, {99, 198}, {150, 198}, {35, 70}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        QImage img = FilledImage(12, 8, Grey200);
        const QImage before = img;
        {
            TCanvas canvas(&img);
            DimRect(&canvas, QRect(2, 1, 6, 4), c.percent);
        }
        EXPECT_EQ(Pixel(img, 2, 1), Grey(c.expected));
        EXPECT_EQ(Pixel(img, 7, 4), Grey(c.expected));
        EXPECT_TRUE(UnchangedOutside(img, before, QRect(2, 1, 6, 4)));
    }
}

TEST_F(Shading, DimRectCreatesTheWorkBitmapWhenMissing)
{
    ResetThemes();
    {
        TCanvas canvas(&image);
        DimRect(&canvas, QRect(0, 0, 4, 4), 50);
    }
    EXPECT_FALSE(GradientTall.isNull());
    EXPECT_EQ(Pixel(image, 0, 0), Grey(100));
}

TEST_F(Shading, GradientFadesFromAnUnchangedTopRow)
{
    const QRect rect(5, 3, 20, 10);
    const QImage before = image;
    {
        TCanvas canvas(&image);
        ShadeRectGradient(&canvas, rect, 50, 4);
    }
    // f = 0.5 + 0.5 / 4 x (4 - r): 1, 0.875, 0.75, 0.625, then 0.5.
    const int expected[] = {200, 175, 150, 125, 100, 100, 100, 100, 100, 100};
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(Pixel(image, 10, 3 + r), Grey(expected[r])) << r;
    EXPECT_TRUE(UnchangedOutside(image, before, rect));
}

TEST_F(Shading, GradientRowsCountFromTheRectangleWhenItLeavesTheDevice)
{
    {
        TCanvas canvas(&image);
        ShadeRectGradient(&canvas, QRect(0, -2, 10, 8), 50, 4); // rows 0 and 1 are off the image
    }
    EXPECT_EQ(Pixel(image, 0, 0), Grey(150));
    EXPECT_EQ(Pixel(image, 0, 1), Grey(125));
    EXPECT_EQ(Pixel(image, 0, 2), Grey(100));
}

TEST_F(Shading, EdgesAreBrightLeftAndRiseAgainRight)
{
    {
        TCanvas canvas(&image);
        ShadeRectEdges(&canvas, QRect(10, 0, 20, 5), 50, 4);
    }
    // step 0.125: left columns 1, 0.875, 0.75, 0.625; right columns 16..19 0.5 .. 0.875.
    const int expected[] = {200, 175, 150, 125, 100, 100, 100, 100, 100, 100,
                            100, 100, 100, 100, 100, 100, 100, 125, 150, 175};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Pixel(image, 10 + i, 2), Grey(expected[i])) << i;
    EXPECT_EQ(Pixel(image, 9, 2), Grey200);
}

TEST_F(Shading, ShadingFollowsThePainterTranslation)
{
    QPainter painter(&image);
    painter.translate(10, 5);
    TCanvas canvas(&painter);
    DimRect(&canvas, QRect(0, 0, 2, 2), 50);
    painter.end();
    EXPECT_EQ(Pixel(image, 10, 5), Grey(100));
    EXPECT_EQ(Pixel(image, 11, 6), Grey(100));
    EXPECT_EQ(Pixel(image, 0, 0), Grey200);
}

TEST_F(Shading, ShadingFollowsThePainterScale)
{
    // Each device pixel of a painter scaled by 2 takes the factor of the rectangle's
    // position it belongs to: edges over columns, the fade over rows.
    struct Case
    {
        bool Edges;
        QRect Rect; // logical; at scale 2 it covers twice the device pixels
        QPoint Device;
        int Expected;
    };
    const Case cases[] = {
        {true, QRect(0, 0, 10, 5), QPoint(1, 4), 200},   // column 0
        {true, QRect(0, 0, 10, 5), QPoint(2, 4), 175},   // column 1
        {true, QRect(0, 0, 10, 5), QPoint(10, 4), 100},  // column 5, the middle
        {true, QRect(0, 0, 10, 5), QPoint(19, 4), 175},  // column 9, the right edge
        {true, QRect(0, 0, 10, 5), QPoint(20, 4), 200},  // outside the rectangle
        {false, QRect(0, 0, 10, 10), QPoint(3, 1), 200}, // row 0
        {false, QRect(0, 0, 10, 10), QPoint(3, 3), 175}, // row 1
        {false, QRect(0, 0, 10, 10), QPoint(3, 19), 100},
        {false, QRect(0, -2, 10, 8), QPoint(3, 0), 150}, // row 2: rows 0 and 1 are off
        {false, QRect(0, -2, 10, 8), QPoint(3, 2), 125}, // row 3
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Edges << " " << c.Device.x() << "," << c.Device.y());
        QImage img = FilledImage(40, 30, Grey200);
        {
            QPainter painter(&img);
            painter.scale(2, 2);
            TCanvas canvas(&painter);
            if (c.Edges)
                ShadeRectEdges(&canvas, c.Rect, 50, 4);
            else
                ShadeRectGradient(&canvas, c.Rect, 50, 4);
        }
        EXPECT_EQ(Pixel(img, c.Device.x(), c.Device.y()), Grey(c.Expected));
    }
}

TEST_F(Shading, NothingWithoutCanvasOrWorkBitmap)
{
    DimRect(nullptr, QRect(0, 0, 4, 4), 50);
    ResetThemes(); // no work bitmap: the gradient and edge shading do nothing
    const QImage before = image;
    {
        TCanvas canvas(&image);
        ShadeRectGradient(&canvas, QRect(0, 0, 10, 10), 50, 4);
        ShadeRectEdges(&canvas, QRect(0, 0, 10, 10), 50, 4);
    }
    EXPECT_EQ(image, before);
}

TEST_F(Shading, SatinFinishShadesTheLowerTwoThirdsInGradientModeOnly)
{
    const QRect rect(0, 0, 10, 30);
    {
        TCanvas canvas(&image);
        DrawSatinFinish(&canvas, rect);
    }
    EXPECT_EQ(Pixel(image, 5, 9), Grey200);
    EXPECT_EQ(Pixel(image, 5, 10), Grey200); // first faded row is unchanged
    EXPECT_EQ(Pixel(image, 5, 29), Grey(130));

    GradientMode = 1;
    QImage flat = FilledImage(10, 30, Grey200);
    {
        TCanvas canvas(&flat);
        DrawSatinFinish(&canvas, rect);
    }
    EXPECT_EQ(flat, FilledImage(10, 30, Grey200));
}
