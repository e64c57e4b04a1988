#include "core/themebuttons.h"
#include "core/themes.h"
#include "paint_helpers.h"

#include <QFontInfo>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

class ThemeButtons : public ThemedPaintTest
{
protected:
    QImage image = FilledImage(140, 40, clWhite);
};

// Pixels with any green or blue are the white glyph on a red button.
QRect GlyphBounds(const QImage &image, const QRect &area)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (GetGValue(Pixel(image, x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace

TEST_F(ThemeButtons, CloseButtonIsRedWithACentredGlyphAndShadedByPressedState)
{
    struct Case
    {
        bool pressed;
        uint8_t redBelowFade, frameBottomLeft;
    };
    // Red 255 and frame text 238 scaled by 54 % or 34 %.
    const Case cases[] = {{true, 138, 129}, {false, 87, 81}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pressed);
        QImage img = FilledImage(30, 30, clWhite);
        {
            TCanvas canvas(&img);
            DrawCloseButton(&canvas, QRect(0, 0, 24, 24), c.pressed);
        }
        EXPECT_EQ(Pixel(img, 0, 0), GetThemeColorOf(1, tciFrameText)); // top row is not faded
        EXPECT_EQ(Pixel(img, 1, 22), RGBColor(c.redBelowFade, 0, 0));
        EXPECT_EQ(Pixel(img, 0, 23),
                  RGBColor(c.frameBottomLeft, c.frameBottomLeft, c.frameBottomLeft));
        EXPECT_EQ(Pixel(img, 24, 10), clWhite);
        const QRect glyph = GlyphBounds(img, QRect(1, 1, 22, 22));
        ASSERT_FALSE(glyph.isEmpty());
        EXPECT_NEAR(glyph.center().x(), 11.5, 1.5);
        EXPECT_NEAR(glyph.center().y(), 11.5, 2.0);
    }
}

TEST_F(ThemeButtons, ArrowButtonsAreGreenAndPointBothWays)
{
    QImage left = FilledImage(24, 24, clWhite), right = left;
    {
        TCanvas a(&left), b(&right);
        DrawArrowButton(&a, QRect(0, 0, 24, 24), true, false);
        DrawArrowButton(&b, QRect(0, 0, 24, 24), false, false);
    }
    EXPECT_EQ(Pixel(left, 1, 22), RGBColor(0, 44, 0)); // 128 x 34 %
    EXPECT_NE(left, right);
}

TEST_F(ThemeButtons, CheckItemPlacesTextEightPixelsRightOfTheSquare)
{
    const QString text = QStringLiteral("Abc");
    for (bool checked : {true, false}) {
        SCOPED_TRACE(checked);
        QImage img = FilledImage(140, 20, clWhite);
        int width = 0;
        {
            TCanvas canvas(&img);
            DrawCheckItem(&canvas, QRect(0, 2, 120, 16), text, clBlack, checked, false);
            width = canvas.TextWidth(text);
        }
        const QRect ink = InkBounds(img, QRect(16, 0, 124, 20), clWhite);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.left(), 24);
        EXPECT_LE(ink.left(), 26);
        EXPECT_NEAR(ink.width(), width, 3);
        EXPECT_NEAR(ink.center().y(), 10, 2);
        // The check mark is white (red channel) on the green square.
        bool mark = false;
        for (int y = 3; y < 17; ++y)
            for (int x = 1; x < 15; ++x)
                mark |= GetRValue(Pixel(img, x, y)) > 0;
        EXPECT_EQ(mark, checked);
    }
}

TEST_F(ThemeButtons, SmallButtonFaceAndShade)
{
    {
        TCanvas canvas(&image);
        DrawSmallButtonFace(&canvas, QRect(0, 0, 10, 10), true, false, true);
        DrawSmallButtonFace(&canvas, QRect(20, 0, 10, 10), true, false, false);
        ShadeSmallButton(&canvas, QRect(20, 0, 10, 10), true, true, false); // hot: nothing
        EXPECT_EQ(canvas.FontColor, GetThemeColorOf(1, tciTitleText));
    }
    EXPECT_EQ(Pixel(image, 0, 0), GetThemeColorOf(1, tciFrame));
    EXPECT_EQ(Pixel(image, 5, 5), GetThemeColorOf(1, tciFrameText));
    EXPECT_EQ(Pixel(image, 20, 0), GetThemeColorOf(1, tciTitleText));
    EXPECT_EQ(Pixel(image, 25, 9), GetThemeColorOf(1, tciTitleText));
    {
        TCanvas canvas(&image);
        ShadeSmallButton(&canvas, QRect(20, 0, 10, 10), false, true, true); // disabled: 50 %
    }
    EXPECT_EQ(Pixel(image, 25, 8), ScaleColor(GetThemeColorOf(1, tciTitle), 50));
}

TEST_F(ThemeButtons, TrigModeGlyphDrawsALetterAndASymbolForKnownModes)
{
    auto draw = [](int32_t mode, QFont *after = nullptr) {
        QImage img = FilledImage(30, 30, clWhite);
        TCanvas canvas(&img);
        canvas.Font = MakeFont(QStringLiteral("Arial"), 9);
        DrawTrigModeGlyph(&canvas, QRect(0, 0, 30, 30), mode);
        if (after)
            *after = canvas.Font;
        return img;
    };
    QImage question = FilledImage(30, 30, clWhite);
    {
        TCanvas canvas(&question);
        canvas.Font = MakeFont(QStringLiteral("Arial"), 9);
        canvas.TextRect(QRect(0, 0, 30, 30), QStringLiteral("?"),
                        tfCenter | tfVCenter | tfSingleLine);
    }
    EXPECT_EQ(draw(-1), question);
    QFont after;
    EXPECT_NE(draw(7, &after), question);
    EXPECT_EQ(QFontInfo(after).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(after.pointSize(), 9);
    EXPECT_NE(draw(1), draw(0)); // same letter, another symbol
    EXPECT_NE(draw(4), draw(-1));
}

TEST_F(ThemeButtons, TrigConditionSymbols)
{
    auto draw = [](int32_t condition, TCanvas **keep = nullptr) {
        QImage img = FilledImage(30, 30, clWhite);
        TCanvas canvas(&img);
        canvas.Font = MakeFont(QStringLiteral("Arial"), 8);
        canvas.Brush = {clYellow, false};
        DrawTrigConditionSymbol(&canvas, QRect(0, 0, 30, 30), condition);
        EXPECT_EQ(canvas.Brush.Color, clYellow);
        EXPECT_EQ(canvas.Font.pointSize(), 8);
        EXPECT_FALSE(canvas.Font.bold());
        return img;
    };
    // Rising: bottom line at 26 from 4 to the centre 15, up to 4; tip at row 2, base at row 6.
    const QImage rising = draw(2);
    EXPECT_EQ(Pixel(rising, 5, 26), clBlack);
    EXPECT_EQ(Pixel(rising, 15, 20), clBlack);
    EXPECT_EQ(Pixel(rising, 20, 26), clWhite);
    EXPECT_EQ(Pixel(rising, 15, 5), clBlack);
    EXPECT_EQ(Pixel(rising, 12, 6), clBlack);
    // Falling: the mirror image.
    const QImage falling = draw(3);
    EXPECT_EQ(Pixel(falling, 5, 4), clBlack);
    EXPECT_EQ(Pixel(falling, 15, 10), clBlack);
    EXPECT_EQ(Pixel(falling, 20, 4), clWhite);
    EXPECT_EQ(Pixel(falling, 15, 26), clBlack);
    // Either edge: a centre line with both triangles, no steps.
    const QImage either = draw(4);
    EXPECT_EQ(Pixel(either, 15, 15), clBlack);
    EXPECT_EQ(Pixel(either, 5, 26), clWhite);
    EXPECT_EQ(Pixel(either, 12, 6), clBlack);
    // Any change: diagonals and centre lines inside the rectangle inset by 8.
    const QImage change = draw(6);
    EXPECT_EQ(Pixel(change, 8, 8), clBlack);
    EXPECT_EQ(Pixel(change, 21, 9), clBlack);
    EXPECT_EQ(Pixel(change, 10, 15), clBlack);
    EXPECT_EQ(Pixel(change, 7, 7), clWhite);
    // Levels: a bold digit, centred.
    const QRect one = InkBounds(draw(0), QRect(0, 0, 30, 30), clWhite);
    ASSERT_FALSE(one.isEmpty());
    EXPECT_NEAR(one.center().x(), 14.5, 2);
    EXPECT_NE(draw(1), draw(0));
    EXPECT_EQ(draw(7), FilledImage(30, 30, clWhite));
}

TEST_F(ThemeButtons, WindowFrameLineColoursItsEdges)
{
    const TColor text = GetThemeColorOf(1, tciMarkerText), marker = GetThemeColorOf(1, tciMarker);
    {
        TCanvas canvas(&image);
        DrawWindowFrameLine(&canvas, QSize(20, 10), QPoint(), false);
        DrawWindowFrameLine(&canvas, QSize(140, 40), QPoint(60, 30), true);
    }
    EXPECT_EQ(Pixel(image, 0, 5), text);
    EXPECT_EQ(Pixel(image, 10, 0), text);
    EXPECT_EQ(Pixel(image, 19, 5), marker);
    EXPECT_EQ(Pixel(image, 10, 9), marker);
    EXPECT_EQ(Pixel(image, 19, 9), marker);
    EXPECT_EQ(Pixel(image, 59, 29), marker);
    EXPECT_EQ(Pixel(image, 30, 29), marker);
    EXPECT_EQ(Pixel(image, 60, 29), clWhite);
    EXPECT_EQ(Pixel(image, 59, 30), clWhite);
}

TEST_F(ThemeButtons, CaptionAndSystemBoxes)
{
    GradientMode = 1;
    QImage icon = FilledImage(4, 4, clRed);
    const QString text = QStringLiteral("Caption");
    int width = 0;
    {
        TCanvas canvas(&image);
        DrawCaptionBox(&canvas, QRect(0, 0, 100, 20), text, true);
        width = canvas.TextWidth(text);
        DrawSystemBox(&canvas, QRect(100, 20, 30, 20), icon);
    }
    const TColor title = GetThemeColorOf(1, tciTitle);
    EXPECT_EQ(Pixel(image, 0, 0), title);
    EXPECT_EQ(Pixel(image, 1, 1), title);
    const QRect ink = InkBounds(image, QRect(0, 0, 100, 20), title);
    EXPECT_NEAR(ink.center().x(), 49.5, 2);
    EXPECT_NEAR(ink.center().y(), 9.5, 3);
    EXPECT_NEAR(ink.width(), width, 3);

    EXPECT_EQ(Pixel(image, 102, 24), clRed);
    EXPECT_EQ(Pixel(image, 101, 24), GetThemeColorOf(1, tciWindow));
    EXPECT_EQ(Pixel(image, 100, 20), GetThemeColorOf(1, tciFrame));
    EXPECT_EQ(Pixel(image, 120, 20), GetThemeColorOf(1, tciFrame));
    EXPECT_EQ(Pixel(image, 100, 35), GetThemeColorOf(1, tciFrame));
}
