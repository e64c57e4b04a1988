#include "core/themes.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

using namespace kel;

namespace {

class Themes : public ::testing::Test
{
protected:
    void SetUp() override { ResetThemes(); }
    void TearDown() override { ResetThemes(); }
};

TColor PixelAt(const QImage &image, int x, int y)
{
    return FromQColor(image.pixelColor(x, y));
}

} // namespace

TEST_F(Themes, SelectThemeClampsAndCopiesTheRow)
{
    struct Case
    {
        int32_t requested, selected;
    };
    const Case cases[] = {{20, 14}, {15, 14}, {14, 14}, {0, 0}, {-1, 1}, {-3, 1}, {6, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested);
        SelectTheme(c.requested, false);
        EXPECT_EQ(CurrentTheme, c.selected);
        for (int32_t i = 0; i < ThemeColorCount; ++i)
            EXPECT_EQ(ThemeColors[i], GetThemeColorOf(c.selected, i));
    }
    SelectTheme(6, false);
    EXPECT_EQ(GetThemeColor(-1), 0xAFE3E3u);
    EXPECT_EQ(GetThemeColor(11), 0x1B2020u);
    EXPECT_EQ(GetThemeColorOf(20, 0), 0xECECECu); // Slate
    EXPECT_EQ(GetThemeColorOf(-1, 8), 0x504848u);
    EXPECT_EQ(GetThemeColorOf(14, 99), 0x919191u);
}

TEST_F(Themes, ScaleColorRoundsHalfToEvenAndSaturates)
{
    struct Case
    {
        TColor color;
        int32_t level;
        TColor expected;
    };
    const Case cases[] = {
        {0x008000, 70, 0x005A00},  // 89.6 -> 90
        {0x010305, 50, 0x000202},  // 0.5 -> 0, 1.5 -> 2, 2.5 -> 2
        {0xFFFFFF, 10, 0x1A1A1A},  // 25.5 -> 26
        {0xC86432, 150, 0xFF964B}, // 300 saturates
        {0x123456, 0, 0x000000},   {0x123456, -20, 0x000000}, {0x010101, 2000000000, 0xFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(ScaleColor(c.color, c.level), c.expected);
    }
}

TEST_F(Themes, MarkerColorsFollowTheSetAndLevels)
{
    struct Case
    {
        int32_t theme;
        int32_t set;
        TColor marker0, marker6, text;
    };
    const Case cases[] = {
        // Slate, Deep Shades at 70 / 100.
        {1, 2, 0x005A00, 0x5D0474, 0xFFFFFF},
        // Steel Blue, theme colours at 100 / 100.
        {2, 0, 0x602626, 0x602626, 0xBBB6B6},
        // Moss, theme colours at 50 / 80: every marker is the theme's marker colour.
        {4, 0, 0x213421, 0x213421, 0xAABAAA},
        // Dusk, Light Gray Shades at 100 / 0.
        {3, 4, 0x7CC778, 0xFFFFFF, 0x000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theme);
        SelectTheme(c.theme, true);
        EXPECT_EQ(GetMarkerColorSet(), c.set);
        EXPECT_EQ(GetMarkerColor(0), c.marker0);
        EXPECT_EQ(GetMarkerColor(6), c.marker6);
        EXPECT_EQ(MarkerTextColor, c.text);
        if (c.set == 0) {
            for (int32_t i = 1; i < MarkerColorCount; ++i)
                EXPECT_EQ(MarkerColors[i], c.marker0);
        }
    }
}

TEST_F(Themes, MarkerSetIndexOutsideRangeSelectsPastel)
{
    SelectTheme(1, true);
    for (int32_t set : {7, -1, 5}) {
        SCOPED_TRACE(set);
        SelectMarkerColorSet(set);
        EXPECT_EQ(CurrentMarkerSet, 1);
        EXPECT_EQ(ThemeMarkerSets[1], 1);
        EXPECT_EQ(MarkerLevel, 90);
        EXPECT_EQ(MarkerTextLevel, 10);
        EXPECT_EQ(MarkerTextColor, 0x1A1A1Au);
        EXPECT_EQ(MarkerColors[0], ScaleColor(0xB6E0B4, 90));
    }
    EXPECT_EQ(GetMarkerColor(7), FromQColor(QGuiApplication::palette().color(QPalette::Button)));
    EXPECT_EQ(GetMarkerColor(-1), GetMarkerColor(7));
}

TEST_F(Themes, DimLevelsAreKeptPerThemeAndSet)
{
    SelectTheme(1, true); // Slate, Deep Shades
    SetMarkerDimLevel(50);
    EXPECT_EQ(MarkerColors[0], 0x004000u);
    SetMarkerTextDimLevel(50);
    EXPECT_EQ(MarkerTextColor, 0x808080u); // 127.5 -> 128

    SelectTheme(2, true);
    EXPECT_EQ(MarkerLevel, 100);
    SelectTheme(1, true);
    EXPECT_EQ(MarkerLevel, 50);
    EXPECT_EQ(MarkerTextLevel, 50);
    EXPECT_EQ(MarkerColors[0], 0x004000u);

    // Another set of the same theme keeps its own pair.
    SelectMarkerColorSet(3);
    EXPECT_EQ(MarkerLevel, 80);
    EXPECT_EQ(MarkerTextLevel, 90);
}

TEST_F(Themes, SelectThemeAndMarkerSetOverridesTheThemeDefault)
{
    SelectThemeAndMarkerSet(14, 0); // Silver with theme colours: 50 / 90
    EXPECT_EQ(CurrentTheme, 14);
    EXPECT_EQ(CurrentMarkerSet, 0);
    EXPECT_EQ(MarkerColors[3], ScaleColor(0x8E1E1E, 50));
    EXPECT_EQ(MarkerTextColor, ScaleColor(0xFDCACA, 90));
}

TEST_F(Themes, CustomColourTakesEffectWhenCustomIsSelectedAgain)
{
    SetCustomThemeColor(3, 0x123456);
    EXPECT_EQ(ThemeColors[3], 0xF7F7FAu);
    EXPECT_EQ(GetThemeColorOf(0, 3), 0x123456u);

    SelectTheme(0, false);
    EXPECT_EQ(ThemeColors[3], 0x123456u);
    SetCustomThemeColor(99, 0x654321); // clamps to the frame role
    EXPECT_EQ(ThemeColors[10], 0x201818u);
    SelectTheme(0, false);
    EXPECT_EQ(ThemeColors[10], 0x654321u);
    EXPECT_EQ(GetThemeColorOf(1, 3), 0xF7F7FAu); // Slate itself is untouched
}

TEST_F(Themes, CopyThemeToCustomTakesColoursLevelsAndMarkerSet)
{
    ThemeMarkerLevels[4][0] = {60, 30};
    CopyThemeToCustom(4); // Moss
    EXPECT_EQ(CurrentTheme, 0);
    EXPECT_EQ(CurrentMarkerSet, 0);
    for (int32_t i = 0; i < ThemeColorCount; ++i)
        EXPECT_EQ(ThemeColors[i], GetThemeColorOf(4, i));
    EXPECT_EQ(MarkerLevel, 60);
    EXPECT_EQ(MarkerColors[0], ScaleColor(0x426842, 60));
    EXPECT_EQ(MarkerTextColor, ScaleColor(0xD4E8D4, 30));

    CopyThemeToCustom(15);
    CopyThemeToCustom(-1);
    EXPECT_EQ(GetThemeColorOf(0, 0), 0x86A086u);
}

TEST(ThemeGradient, BandsDitherAndEndInTheBottomColour)
{
    // Height 10, grey 200 to black, F 10, P1 50, P2 40: references at rows 2, 5, 7 and 8 are
    // 160, 100, 60 and 40; bands are row 0, rows 1-3, row 4 and rows 5-9.
    const int rowGrey[] = {200, 160, 140, 120, 100, 60, 56, 52, 48};
    QImage image(6, 10, QImage::Format_RGB888);
    RenderGradient(0xC8C8C8, 0x000000, 10, 50, 40, image);

    for (int y = 0; y < 9; ++y) {
        SCOPED_TRACE(y);
        for (int x = 0; x < 6; ++x) {
            const int expected = (x + y) % 2 == 0 ? rowGrey[y] : rowGrey[y > 0 ? y - 1 : 0];
            EXPECT_EQ(PixelAt(image, x, y), RGBColor(expected, expected, expected)) << x;
        }
    }
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(PixelAt(image, x, 9), 0x000000u);
}

TEST(ThemeGradient, BottomRowIsExactlyTheEndColour)
{
    QImage image(16, 64, QImage::Format_RGB888);
    RenderGradient(0xF7F7FA, 0x201818, 20, 96, 60, image);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(PixelAt(image, x, 63), 0x201818u);
    EXPECT_EQ(PixelAt(image, 0, 0), 0xF7F7FAu);
}

TEST_F(Themes, CreateThemeBitmapsAndFlatModeKeepsTallGradients)
{
    CreateThemeBitmaps();
    struct Size
    {
        const QImage *image;
        int w, h;
    };
    const Size sizes[] = {{&GradientTall, 512, 1024},     {&GradientShort, 512, 256},
                          {&GradientFrameText, 128, 128}, {&GradientSmall, 128, 64},
                          {&WorkBitmap, 128, 128},        {&RotateSourceBitmap, 120, 20},
                          {&RotateTargetBitmap, 20, 120}, {&TitleWorkBitmap, 512, 170},
                          {&CaptionWorkBitmap, 185, 25}};
    for (const Size &s : sizes) {
        EXPECT_EQ(s.image->size(), QSize(s.w, s.h));
        EXPECT_EQ(s.image->format(), QImage::Format_RGB888);
    }
    EXPECT_EQ(PixelAt(GradientTall, 0, 1023), GetThemeColorOf(1, tciFrame));
    EXPECT_EQ(PixelAt(GradientTall, 0, 0), GetThemeColorOf(1, tciSignalBG));
    EXPECT_EQ(PixelAt(GradientFrameText, 0, 0), GetThemeColorOf(1, tciFrameText));

    GradientMode = 1;
    SelectTheme(2, true);
    EXPECT_EQ(PixelAt(GradientTall, 0, 1023), GetThemeColorOf(1, tciFrame));
    EXPECT_EQ(PixelAt(GradientShort, 0, 255), GetThemeColorOf(1, tciFrame));
    EXPECT_EQ(PixelAt(GradientSmall, 0, 63), GetThemeColorOf(2, tciFrame));
    EXPECT_EQ(PixelAt(GradientFrameText, 0, 127), GetThemeColorOf(2, tciFrame));

    // A second call keeps the existing bitmaps.
    WorkBitmap = QImage(7, 3, QImage::Format_RGB888);
    CreateThemeBitmaps();
    EXPECT_EQ(WorkBitmap.size(), QSize(7, 3));
}
