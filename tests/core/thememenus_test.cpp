#include "core/thememenus.h"
#include "core/themes.h"
#include "paint_helpers.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

class ThemeMenus : public ThemedPaintTest
{
protected:
    void SetUp() override
    {
        ThemedPaintTest::SetUp();
        GradientMode = 1; // flat, so text pixels stand out against one fill colour
    }

    const TColor window = GetThemeColorOf(1, tciWindow);
    const QRect rect{0, 0, 200, 25};
    QImage image = FilledImage(200, 25, clWhite);

    QRect Ink(const QRect &area, TColor background) { return InkBounds(image, area, background); }
};

TMenuItemInfo Item(const QString &caption)
{
    TMenuItemInfo item;
    item.Caption = caption;
    return item;
}

} // namespace

TEST_F(ThemeMenus, MeasureGivesCaptionWidthPlus40AndFixedHeights)
{
    struct Case
    {
        const char *caption;
        bool isDefault, title;
        int height;
        QFont font;
    };
    const Case cases[] = {
        {"Open File", false, false, 25, MakeFont(QStringLiteral("Arial"), 9)},
        {"Open File", true, false, 25, MakeFont(QStringLiteral("Arial"), 9, true)},
        {"-", false, false, 16, MakeFont(QStringLiteral("Arial"), 9)},
        {"Signals", false, true, 35, MakeFont(QStringLiteral("Arial"), 10, true)},
    };
    TCanvas canvas(&image);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        TMenuItemInfo item = Item(QString::fromLatin1(c.caption));
        item.Default = c.isDefault;
        int w = 0, h = 0;
        if (c.title)
            MeasureMenuTitleItem(&canvas, item, w, h);
        else
            MeasureMenuItem(&canvas, item, w, h);
        canvas.Font = c.font;
        EXPECT_EQ(w, canvas.TextWidth(item.Caption) + 40);
        EXPECT_EQ(h, c.height);
    }
}

TEST_F(ThemeMenus, CaptionSplitsAtTheBarIntoLeftAndRightParts)
{
    const TColor text = GetThemeColorOf(1, tciFont);
    int leftWidth = 0, rightWidth = 0;
    {
        TCanvas canvas(&image);
        DrawThemedMenuItem(&canvas, Item(QStringLiteral("Open|Ctrl+O")), rect, 0);
        leftWidth = canvas.TextWidth(QStringLiteral("Open"));
        rightWidth = canvas.TextWidth(QStringLiteral("(Ctrl+O)"));
        EXPECT_EQ(canvas.FontColor, text);
    }
    EXPECT_EQ(Pixel(image, 0, 0), window);
    const QRect left = Ink(QRect(0, 0, 100, 25), window);
    const QRect right = Ink(QRect(100, 0, 100, 25), window);
    ASSERT_FALSE(left.isEmpty());
    ASSERT_FALSE(right.isEmpty());
    EXPECT_GE(left.left(), 40);
    EXPECT_LE(left.left(), 42);
    EXPECT_NEAR(left.width(), leftWidth, 3);
    EXPECT_LE(right.right(), 179);
    EXPECT_GE(right.right(), 176);
    EXPECT_NEAR(right.width(), rightWidth, 3);
    EXPECT_NEAR(left.center().y(), 12, 2);

    // Without a bar the caption is drawn whole, at the left.
    image = FilledImage(200, 25, clWhite);
    {
        TCanvas canvas(&image);
        DrawThemedMenuItem(&canvas, Item(QStringLiteral("Open Ctrl+O")), rect, 0);
        leftWidth = canvas.TextWidth(QStringLiteral("Open Ctrl+O"));
    }
    const QRect whole = Ink(rect, window);
    EXPECT_GE(whole.left(), 40);
    EXPECT_NEAR(whole.width(), leftWidth, 3);
}

TEST_F(ThemeMenus, ItemColoursByState)
{
    struct Case
    {
        uint32_t state;
        TColor fill, font;
    };
    const Case cases[] = {
        {0, tciWindow, tciFont},
        {odDisabled, tciWindow, tciGrid},
        {odSelected, tciTitle, tciTitleText},
        {odFocused | odGrayed, tciTitle, tciFrame},
        {odSelected | odInactive, tciTitle, tciFrame},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        TCanvas canvas(&image);
        DrawThemedMenuItem(&canvas, Item(QStringLiteral("Item")), rect, c.state);
        EXPECT_EQ(canvas.FontColor, ThemeColors[c.font]);
        EXPECT_EQ(Pixel(image, 199, 0), ThemeColors[c.fill]);
    }
}

TEST_F(ThemeMenus, SeparatorIsOneLineFourPixelsAboveTheBottom)
{
    image = FilledImage(200, 16, clWhite);
    TMenuItemInfo item = Item(QStringLiteral("-"));
    {
        TCanvas canvas(&image);
        DrawThemedMenuItem(&canvas, item, QRect(0, 0, 200, 16), odSelected);
    }
    const TColor text = GetThemeColorOf(1, tciFont);
    EXPECT_EQ(Pixel(image, 30, 12), text);
    EXPECT_EQ(Pixel(image, 189, 12), text);
    EXPECT_EQ(Pixel(image, 29, 12), window);
    EXPECT_EQ(Pixel(image, 190, 12), window);
    EXPECT_EQ(Ink(QRect(0, 0, 200, 16), window), QRect(30, 12, 160, 1));

    item.Enabled = false;
    {
        TCanvas canvas(&image);
        DrawThemedMenuItem(&canvas, item, QRect(0, 0, 200, 16), 0);
    }
    EXPECT_EQ(Pixel(image, 100, 12), GetThemeColorOf(1, tciGrid));
}

TEST_F(ThemeMenus, GlyphColumnAndImage)
{
    struct Case
    {
        bool radio, checked, glyph;
    };
    const Case cases[] = {
        {false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};
    QImage marks[4];
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        image = FilledImage(200, 25, clWhite);
        TMenuItemInfo item = Item(QStringLiteral("Item"));
        item.RadioItem = cases[i].radio;
        item.Checked = cases[i].checked;
        {
            TCanvas canvas(&image);
            DrawThemedMenuItem(&canvas, item, rect, 0);
        }
        const QRect glyph = Ink(QRect(0, 0, 40, 25), window);
        EXPECT_EQ(!glyph.isEmpty(), cases[i].glyph);
        if (!glyph.isEmpty()) {
            EXPECT_NEAR(glyph.center().x(), 19.5, 2);
        }
        marks[i] = image.copy(0, 0, 40, 25);
    }
    EXPECT_NE(marks[1], marks[2]);
    EXPECT_NE(marks[2], marks[3]);
}

TEST_F(ThemeMenus, ImageAtLeftPlus4VerticallyCentred)
{
    const QList<QImage> images{FilledImage(8, 8, clRed)};
    TMenuItemInfo item = Item(QStringLiteral("Item"));
    item.Images = &images;
    item.ImageIndex = 0;
    {
        TCanvas canvas(&image);
        DrawThemedMenuItem(&canvas, item, rect, 0);
    }
    EXPECT_EQ(Ink(QRect(0, 0, 40, 25), window), QRect(4, 8, 8, 8));

    image = FilledImage(200, 25, clWhite);
    item.ImageIndex = 3; // not in the list
    {
        TCanvas canvas(&image);
        DrawThemedMenuItem(&canvas, item, rect, 0);
    }
    EXPECT_TRUE(Ink(QRect(0, 0, 40, 25), window).isEmpty());
}

TEST_F(ThemeMenus, ColorItemBoxIsTwoWsWide)
{
    int w = 0;
    {
        TCanvas canvas(&image);
        DrawColorMenuItem(&canvas, Item(QStringLiteral("A")), rect, 0, clYellow, clBlue);
        w = 2 * canvas.TextWidth(QStringLiteral("W"));
    }
    const QRect box = Ink(rect, window);
    EXPECT_EQ(box.left(), 40);
    EXPECT_EQ(box.width(), w);
    EXPECT_EQ(Pixel(image, 40, 12), clBlue);
    EXPECT_EQ(Pixel(image, 41, box.top() + 1), clYellow);
    EXPECT_NEAR(box.center().y(), 12, 1);
}

TEST_F(ThemeMenus, TitleItemHasACloseButtonAtTheRight)
{
    image = FilledImage(200, 35, clWhite);
    {
        TCanvas canvas(&image);
        DrawMenuTitleItemColored(&canvas, Item(QStringLiteral("Signals")), QRect(0, 0, 200, 35), 0,
                                 clYellow, clBlack);
    }
    EXPECT_EQ(Pixel(image, 1, 1), clYellow);
    const QRect caption = Ink(QRect(0, 0, 170, 35), clYellow);
    EXPECT_GE(caption.left(), 10);
    EXPECT_LE(caption.left(), 12);
    const QRect button = Ink(QRect(170, 0, 30, 35), clYellow);
    EXPECT_EQ(button.left(), 180);
    EXPECT_EQ(button.right(), 195);
    EXPECT_NEAR(button.center().y(), 17, 1);
    EXPECT_EQ(GetRValue(Pixel(image, 181, button.bottom() - 1)), 87); // unpressed red at 34 %

    // Too narrow for a caption: only the fill.
    image = FilledImage(30, 35, clWhite);
    {
        TCanvas canvas(&image);
        MenuTitleDrawItem(&canvas, Item(QStringLiteral("Signals")), QRect(0, 0, 30, 35),
                          odSelected);
    }
    EXPECT_EQ(image, FilledImage(30, 35, GetThemeColorOf(1, tciTitle)));
}
