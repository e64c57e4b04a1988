#include "core/themecontrols.h"
#include "core/themes.h"
#include "paint_helpers.h"

#include <QTransform>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

class ThemeControls : public ThemedPaintTest
{
protected:
    QImage image = FilledImage(120, 100, clWhite);
};

TColor Role(int role)
{
    return GetThemeColorOf(1, role);
}

} // namespace

TEST_F(ThemeControls, ComboItemColoursByStateAndCanvasAfterwards)
{
    struct Case
    {
        uint32_t state;
        bool enabled;
        int fill, pen, font;
    };
    const Case cases[] = {
        {odHotLight, true, tciWindow, tciWindow, tciFont},
        {odSelected, true, tciTitle, tciFrame, tciTitleText},
        {odSelected | odComboBoxEdit, true, tciSignalBG, tciSignalBG, tciFont},
        {0, true, tciSignalBG, tciSignalBG, tciFont},
        {odHotLight, false, tciWindow, tciSignalBG, tciGrid},
    };
    const QStringList items{QStringLiteral("First"), QStringLiteral("Second")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        image = FilledImage(120, 20, clWhite);
        TCanvas canvas(&image);
        DrawThemedComboItem(&canvas, items, 1, QRect(0, 0, 120, 20), c.state, c.enabled);
        EXPECT_EQ(Pixel(image, 0, 0), Role(c.pen));
        EXPECT_EQ(Pixel(image, 118, 18), Role(c.fill));
        const QRect text = InkBounds(image, QRect(1, 1, 118, 18), Role(c.fill));
        ASSERT_FALSE(text.isEmpty());
        EXPECT_GE(text.left(), 4);
        EXPECT_LE(text.left(), 6);
        EXPECT_EQ(canvas.Brush.Color, Role(tciWindow));
        EXPECT_FALSE(canvas.Brush.Clear);
        EXPECT_EQ(canvas.Pen.Color, clBlack);
        EXPECT_EQ(canvas.FontColor, clBlack);
    }
    image = FilledImage(120, 20, clWhite);
    {
        TCanvas canvas(&image);
        DrawThemedComboItem(&canvas, items, -1, QRect(0, 0, 120, 20), odSelected, true);
    }
    EXPECT_EQ(image, FilledImage(120, 20, clWhite));
}

TEST_F(ThemeControls, GridCellFillLinesAndTextColour)
{
    struct Case
    {
        uint32_t state;
        int row;
        bool greyBottom, greyRight, focused;
        int fill, bottom, right, font;
    };
    const Case cases[] = {
        {gdSelected, 2, false, false, true, tciTitle, tciFrame, tciFont, tciTitleText},
        {gdSelected | gdFixed, 2, false, false, true, tciTitle, tciFrame, tciFont, tciFrame},
        {gdSelected, 2, false, false, false, tciSignalBG, tciSignalBG, tciSignalBG, tciFont},
        {0, 5, true, false, false, tciWindow, tciGrid, tciWindow, tciFont},
        {gdFixed, 3, false, true, true, tciSignalBG, tciSignalBG, tciGrid, tciGrid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        image = FilledImage(40, 20, clWhite);
        TCanvas canvas(&image);
        DrawThemedGridCell(&canvas, c.state, c.row, 5, QRect(0, 0, 40, 20), c.greyBottom,
                           c.greyRight, c.focused);
        EXPECT_EQ(Pixel(image, 5, 5), Role(c.fill));
        EXPECT_EQ(Pixel(image, 0, 19), Role(c.bottom));
        EXPECT_EQ(Pixel(image, 38, 19), Role(c.bottom));
        EXPECT_EQ(Pixel(image, 39, 0), Role(c.right));
        EXPECT_EQ(Pixel(image, 39, 18), Role(c.right));
        EXPECT_EQ(canvas.FontColor, Role(c.font));
    }
    // A header row below 0 gets no lines.
    image = FilledImage(40, 20, clWhite);
    {
        TCanvas canvas(&image);
        DrawThemedGridCell(&canvas, 0, -1, 5, QRect(0, 0, 40, 20), true, true, true);
    }
    EXPECT_EQ(image, FilledImage(40, 20, Role(tciSignalBG)));
}

TEST_F(ThemeControls, SelectListItemGrowsUpLeftWithFixedColours)
{
    struct Case
    {
        uint32_t state;
        int index;
        bool checked, enabled;
        TColor fill, pen, font;
    };
    const Case cases[] = {
        {0, -1, true, true, 0xF0F0F0, 0xF0F0F0, clBlack},
        {0, 1, true, false, 0xF0F0F0, 0x5A483A, 0x5A483A},
        {0, 1, false, false, 0xF0F0F0, 0xF0F0F0, 0x5A483A},
        {odSelected, 1, true, true, 0x6D331B, 0xBEA99A, 0xECE6E1},
        {odSelected, 1, false, true, 0x6D331B, 0x6D331B, 0xECE6E1},
        {0, 2, true, true, 0xBEA99A, 0x6D331B, clBlack},
        {0, 2, false, true, 0xBEA99A, 0xBEA99A, clBlack},
        {0, 1, true, true, 0xF0F0F0, 0x8C7159, clBlack},
        {0, 1, false, true, 0xF0F0F0, 0xF0F0F0, clBlack},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << c.checked << c.enabled << c.state);
        image = FilledImage(40, 20, clWhite);
        TCanvas canvas(&image);
        DrawSelectListItem(&canvas, c.state, c.index, 2, QRect(1, 1, 30, 15), c.checked, c.enabled);
        EXPECT_EQ(Pixel(image, 0, 0), c.pen);
        EXPECT_EQ(Pixel(image, 30, 15), c.pen);
        EXPECT_EQ(Pixel(image, 31, 15), clWhite);
        EXPECT_EQ(Pixel(image, 10, 8), c.fill);
        if (c.index >= 0) {
            EXPECT_EQ(canvas.FontColor, c.font);
        }
    }
}

TEST_F(ThemeControls, RotatedCaptionIsTheHorizontalCaptionTurned)
{
    GradientMode = 1;
    const QRect rect(10, 5, 20, 80);
    const QString text = QStringLiteral("Signals");
    // The caption as it would lie horizontally, with the same canvas state.
    QImage flat(80, 20, QImage::Format_RGB888);
    {
        TCanvas canvas(&flat);
        canvas.Brush = {Role(tciTitle), false};
        canvas.FontColor = Role(tciTitleText);
        canvas.FillRect(QRect(0, 0, 80, 20));
        canvas.TextRect(QRect(8, 0, 72, 20), text,
                        tfLeft | tfEndEllipsis | tfVCenter | tfSingleLine);
    }
    for (bool upward : {true, false}) {
        SCOPED_TRACE(upward);
        image = FilledImage(40, 100, clWhite);
        {
            TCanvas canvas(&image);
            canvas.Brush = {Role(tciTitle), false};
            canvas.FontColor = Role(tciTitleText);
            DrawRotatedCaption(&canvas, rect, text, false, upward);
        }
        const QImage expected = flat.transformed(QTransform().rotate(upward ? -90 : 90))
                                    .convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(image.copy(rect), expected);
        EXPECT_TRUE(UnchangedOutside(image, FilledImage(40, 100, clWhite), rect));
        // The caption starts 8 pixels from the bottom when it reads upwards, from the top
        // otherwise.
        const QRect ink = InkBounds(image, rect, Role(tciTitle));
        if (upward)
            EXPECT_NEAR(RectBottom(ink), RectBottom(rect) - 8, 2);
        else
            EXPECT_NEAR(ink.top(), rect.top() + 8, 2);
    }
}
