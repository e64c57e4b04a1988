#include "core/themes.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kel {

namespace {

using ThemeRow = std::array<TColor, ThemeColorCount>;
using LevelRow = std::array<TMarkerLevelPair, MarkerSetCount>;

constexpr std::array<ThemeRow, ThemeCount> BuiltinThemes = {{
    {0xECECEC, 0x0C1818, 0x0F1E1E, 0xF7F7FA, 0xC4D3D3, 0xD6F7F7, 0x3F2727, 0xB8D1D1, 0x504848,
     0xEEEEEE, 0x201818},
    {0xECECEC, 0x0C1818, 0x0F1E1E, 0xF7F7FA, 0xC4D3D3, 0xD6F7F7, 0x3F2727, 0xB8D1D1, 0x504848,
     0xEEEEEE, 0x201818},
    {0xCEB5B5, 0x110303, 0x270808, 0xDFCDCD, 0xD09898, 0xBBB6B6, 0x602626, 0xBBB6B6, 0x602626,
     0xEEEEEE, 0x2F1111},
    {0x685F5F, 0x351414, 0x383333, 0x857A7A, 0x292929, 0xBCA9A9, 0xB9A0A0, 0xAD9D9D, 0x4E4B4B,
     0xA7A7A7, 0x2C2323},
    {0x86A086, 0x0F200F, 0x062A06, 0x97A997, 0x659E65, 0xD4E8D4, 0x426842, 0xD4E8D4, 0x426842,
     0xEEEEEE, 0x001111},
    {0xDDF1DD, 0x1A321A, 0x022D02, 0xCBE8CB, 0xA7CBA7, 0xD6F7F7, 0x3F2727, 0xC5DDC5, 0x2D4E2D,
     0xEEEEEE, 0x201818},
    {0xAFE3E3, 0x0F1A1A, 0x000000, 0xC4F4F4, 0x7DBEBE, 0xA9B9B9, 0x2F3B3B, 0xA9B9B9, 0x32323E,
     0xEEEEEE, 0x1B2020},
    {0xF1F1E5, 0x17170E, 0x38381E, 0xE0E0C8, 0xC2C28E, 0xD6F7F7, 0x3F2727, 0xB8D1D1, 0x504848,
     0xEEEEEE, 0x201818},
    {0xB3D1B3, 0x1E2D1E, 0x0F200F, 0xCBEBCB, 0x8FBE8F, 0xD3E2D3, 0x1A8B1A, 0xD3E2D3, 0x267126,
     0xEEEEEE, 0x113911},
    {0xBEA6BE, 0x2C1D2C, 0x1D0F1D, 0xD0BBD0, 0x956695, 0xE0D1E0, 0x880388, 0xE0D1E0, 0x775377,
     0xEEEEEE, 0x351235},
    {0xFBD4D4, 0x291D1D, 0x0C0C0C, 0xFDE3E3, 0xF7ACAC, 0xFBB488, 0x4B3232, 0x0D0D0D, 0xFEBEBE,
     0x0B0B0B, 0xE98383},
    {0xBFFDBF, 0x291D1D, 0x0C0C0C, 0xE3FEE3, 0x9BD19B, 0xA1FEA1, 0x067706, 0x0D0D0D, 0xAAFEAA,
     0x0B0B0B, 0x48DA48},
    {0xE9BFE9, 0x262126, 0x0C0C0C, 0xF7E2F7, 0xC58CC5, 0xE989E9, 0x453045, 0x0C0C0C, 0xF2B2F2,
     0x0A0A0A, 0xD77BD7},
    {0xD7D7FB, 0x212129, 0x0C0C0C, 0xE6E6FD, 0x9B9BD1, 0xA3A3FB, 0x35354B, 0x0A0A0A, 0xC2C2FE,
     0x090909, 0x9595E9},
    {0xEEEEEE, 0x291D1D, 0x0C0C0C, 0xFFFFFF, 0xDBDBDB, 0xFDCACA, 0x8E1E1E, 0x0D0D0D, 0xD6D6D6,
     0x0B0B0B, 0x919191},
}};

constexpr std::array<int32_t, ThemeCount> BuiltinMarkerSets = {0, 2, 0, 4, 0, 3, 0, 0,
                                                               0, 0, 0, 0, 0, 0, 2};

constexpr std::array<std::array<TColor, MarkerColorCount>, MarkerSetCount> MarkerSetColors = {{
    {0x7CC778, 0x737373, 0x7B7B7B, 0x838383, 0x8B8B8B, 0x939393, 0x9B9B9B},
    {0xB6E0B4, 0xDDCEC4, 0xD6CDEB, 0x85CCD5, 0xA5D9E0, 0xE6C8AA, 0xEACAE2},
    {0x008000, 0xEA7A15, 0x411DE9, 0x009B9B, 0x1656DA, 0xFC241F, 0x8505A5},
    {0x008000, 0x121212, 0x242424, 0x363636, 0x484848, 0x5A5A5A, 0x636363},
    {0x7CC778, 0xA5A5A5, 0xB7B7B7, 0xC9C9C9, 0xDBDBDB, 0xEDEDED, 0xFFFFFF},
}};

constexpr LevelRow LevelsSlate = {{{80, 100}, {90, 10}, {70, 100}, {80, 90}, {40, 80}}};
constexpr LevelRow LevelsNeon = {{{100, 100}, {90, 10}, {70, 100}, {100, 90}, {90, 10}}};

constexpr std::array<LevelRow, ThemeCount> BuiltinLevels = {{
    LevelsSlate,
    LevelsSlate,
    {{{100, 100}, {90, 10}, {70, 100}, {80, 80}, {40, 80}}},
    {{{100, 40}, {90, 10}, {70, 100}, {100, 90}, {100, 0}}},
    {{{50, 80}, {90, 10}, {70, 100}, {100, 90}, {100, 0}}},
    {{{40, 90}, {90, 10}, {70, 100}, {100, 90}, {40, 90}}},
    {{{100, 100}, {90, 10}, {70, 100}, {100, 90}, {40, 90}}},
    {{{40, 90}, {90, 10}, {70, 100}, {70, 80}, {40, 80}}},
    LevelsNeon,
    LevelsNeon,
    LevelsNeon,
    LevelsNeon,
    LevelsNeon,
    LevelsNeon,
    {{{50, 90}, {90, 10}, {70, 100}, {100, 90}, {87, 0}}},
}};

constexpr int32_t InitialTheme = 1;
constexpr int32_t InitialMarkerSet = 2;
constexpr int32_t InitialMarkerLevel = 80;
constexpr int32_t InitialMarkerTextLevel = 80;

// Only row 0 (Custom) changes at run time.
std::array<ThemeRow, ThemeCount> ThemeTable = BuiltinThemes;

int32_t ClampIndex(int32_t Index)
{
    return std::clamp(Index, 0, ThemeColorCount - 1);
}

// Byte times Level/100, rounded half to even, limited to 0..255.
constexpr int32_t ScaleByte(int32_t Byte, int32_t Level)
{
    // Levels come from the preferences file: beyond 25500 every byte saturates anyway.
    const int32_t v = Byte * std::clamp(Level, 0, 25500);
    if (v <= 0)
        return 0;
    int32_t q = v / 100;
    const int32_t r = v % 100;
    if (r > 50 || (r == 50 && (q & 1)))
        ++q;
    return std::min(q, 255);
}

constexpr TColor ScaleColorImpl(TColor c, int32_t Level)
{
    return RGBColor(static_cast<uint8_t>(ScaleByte(GetRValue(c), Level)),
                    static_cast<uint8_t>(ScaleByte(GetGValue(c), Level)),
                    static_cast<uint8_t>(ScaleByte(GetBValue(c), Level)));
}

std::array<TColor, MarkerColorCount> InitialMarkerColors()
{
    std::array<TColor, MarkerColorCount> colors{};
    for (int32_t i = 0; i < MarkerColorCount; ++i)
        colors[i] = ScaleColorImpl(MarkerSetColors[InitialMarkerSet][i], InitialMarkerLevel);
    return colors;
}

void ComputeMarkerTextColor()
{
    const TColor base = ThemeMarkerSets[CurrentTheme] == 0 ? ThemeColors[tciMarkerText] : clWhite;
    MarkerTextColor = ScaleColorImpl(base, MarkerTextLevel);
}

void ComputeMarkerColors()
{
    const int32_t set = ThemeMarkerSets[CurrentTheme];
    for (int32_t i = 0; i < MarkerColorCount; ++i) {
        const TColor base = set == 0 ? ThemeColors[tciMarker] : MarkerSetColors[set][i];
        MarkerColors[i] = ScaleColorImpl(base, MarkerLevel);
    }
}

void RenderThemeGradients()
{
    if (GradientMode == 0) {
        RenderGradient(ThemeColors[tciSignalBG], ThemeColors[tciFrame], 1, 99, 98, GradientTall);
        RenderGradient(ThemeColors[tciSignalBG], ThemeColors[tciFrame], 1, 89, 80, GradientShort);
    }
    RenderGradient(ThemeColors[tciFrameText], ThemeColors[tciFrame], 10, 50, 40, GradientFrameText);
    RenderGradient(ThemeColors[tciSignalBG], ThemeColors[tciFrame], 20, 96, 60, GradientSmall);
}

// Per-byte colour as signed channels, for blending.
struct Rgb
{
    int32_t r, g, b;
};

Rgb ToRgb(TColor c)
{
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

int32_t RoundHalfEven(double v)
{
    return static_cast<int32_t>(std::nearbyint(v));
}

uint8_t ToByte(int32_t v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

const std::array<const char *, ThemeCount> ThemeNames = {
    "Custom", "Slate",  "Steel Blue", "Dusk",       "Moss",     "Green", "Gold",  "Turquoise",
    "Lime",   "Violet", "Neon Blue",  "Neon Green", "Flamingo", "Peach", "Silver"};

const std::array<const char *, ThemeColorCount> ThemeColorCaptions = {
    "Window Background", "Window Text", "Signal", "Signal Background",
    "Window Grid Lines", "Marker Text", "Marker", "Title Bar Text",
    "Title Bar",         "Frame Text",  "Frame"};

const std::array<const char *, ThemeColorCount> ThemeColorKeys = {
    "Window", "Font",  "Signal", "SignalBG", "Grid", "MRKRF",
    "MRKR",   "TFONT", "TITLE",  "FFONT",    "Frame"};

const std::array<const char *, MarkerSetCount> MarkerSetNames = {
    "Theme Color", "Pastel Shades", "Deep Shades", "Dark Gray Shades", "Light Gray Shades"};

int32_t CurrentTheme = InitialTheme;
std::array<TColor, ThemeColorCount> ThemeColors = BuiltinThemes[InitialTheme];
int32_t CurrentMarkerSet = InitialMarkerSet;
int32_t MarkerLevel = InitialMarkerLevel;
int32_t MarkerTextLevel = InitialMarkerTextLevel;
std::array<TColor, MarkerColorCount> MarkerColors = InitialMarkerColors();
TColor MarkerTextColor = ScaleColorImpl(clWhite, InitialMarkerTextLevel);
int32_t GradientMode = 0;

std::array<int32_t, ThemeCount> ThemeMarkerSets = BuiltinMarkerSets;
std::array<std::array<TMarkerLevelPair, MarkerSetCount>, ThemeCount> ThemeMarkerLevels =
    BuiltinLevels;

QImage GradientTall;
QImage GradientShort;
QImage GradientFrameText;
QImage GradientSmall;
QImage WorkBitmap;
QImage RotateSourceBitmap;
QImage RotateTargetBitmap;
QImage TitleWorkBitmap;
QImage CaptionWorkBitmap;

TColor ScaleColor(TColor Color, int32_t Level)
{
    return ScaleColorImpl(Color, Level);
}

void SelectTheme(int32_t Theme, bool ApplyMarkerSet)
{
    if (Theme > ThemeCount - 1)
        Theme = ThemeCount - 1;
    if (Theme < 0)
        Theme = 1;
    CurrentTheme = Theme;
    ThemeColors = ThemeTable[Theme];
    RenderThemeGradients();
    if (ApplyMarkerSet)
        SelectMarkerColorSet(ThemeMarkerSets[Theme]);
}

void SelectThemeAndMarkerSet(int32_t Theme, int32_t SetIndex)
{
    SelectTheme(Theme, false);
    SelectMarkerColorSet(SetIndex);
}

TColor GetThemeColor(int32_t Index)
{
    return ThemeTable[CurrentTheme][ClampIndex(Index)];
}

TColor GetThemeColorOf(int32_t Theme, int32_t Index)
{
    if (Theme < 0 || Theme >= ThemeCount)
        Theme = 1;
    return ThemeTable[Theme][ClampIndex(Index)];
}

void SetCustomThemeColor(int32_t Index, TColor Color)
{
    ThemeTable[0][ClampIndex(Index)] = Color;
}

void CopyThemeToCustom(int32_t Theme)
{
    if (Theme < 0 || Theme >= ThemeCount)
        return;
    ThemeTable[0] = ThemeTable[Theme];
    ThemeMarkerLevels[0] = ThemeMarkerLevels[Theme];
    const int32_t set = ThemeMarkerSets[Theme];
    SelectTheme(0, false);
    SelectMarkerColorSet(set);
}

int32_t GetMarkerColorSet()
{
    return CurrentMarkerSet;
}

void SelectMarkerColorSet(int32_t SetIndex)
{
    if (SetIndex < 0 || SetIndex >= MarkerSetCount)
        SetIndex = 1;
    CurrentMarkerSet = SetIndex;
    ThemeMarkerSets[CurrentTheme] = SetIndex;
    MarkerLevel = ThemeMarkerLevels[CurrentTheme][SetIndex].ColorLevel;
    MarkerTextLevel = ThemeMarkerLevels[CurrentTheme][SetIndex].TextLevel;
    ComputeMarkerTextColor();
    ComputeMarkerColors();
}

void SetMarkerDimLevel(int32_t Percent)
{
    ThemeMarkerLevels[CurrentTheme][ThemeMarkerSets[CurrentTheme]].ColorLevel = Percent;
    SelectMarkerColorSet(CurrentMarkerSet);
}

void SetMarkerTextDimLevel(int32_t Percent)
{
    ThemeMarkerLevels[CurrentTheme][ThemeMarkerSets[CurrentTheme]].TextLevel = Percent;
    MarkerTextLevel = Percent;
    ComputeMarkerTextColor();
}

TColor GetMarkerColor(int32_t Index)
{
    if (Index >= 0 && Index < MarkerColorCount)
        return MarkerColors[Index];
    return FromQColor(QGuiApplication::palette().color(QPalette::Button));
}

void CreateThemeBitmaps()
{
    struct Spec
    {
        QImage *image;
        int w, h;
    };
    const Spec specs[] = {{&GradientTall, 512, 1024},     {&GradientShort, 512, 256},
                          {&GradientFrameText, 128, 128}, {&GradientSmall, 128, 64},
                          {&WorkBitmap, 128, 128},        {&RotateSourceBitmap, 120, 20},
                          {&RotateTargetBitmap, 20, 120}, {&TitleWorkBitmap, 512, 170},
                          {&CaptionWorkBitmap, 185, 25}};
    for (const Spec &s : specs) {
        if (s.image->isNull()) {
            *s.image = QImage(s.w, s.h, QImage::Format_RGB888);
            s.image->fill(Qt::black);
        }
    }
    RenderThemeGradients();
}

void RenderGradient(TColor Top, TColor Bottom, int32_t F, int32_t P1, int32_t P2, QImage &Bitmap)
{
    if (Bitmap.isNull())
        return;
    if (Bitmap.format() != QImage::Format_RGB888)
        Bitmap = Bitmap.convertToFormat(QImage::Format_RGB888);
    const int32_t H = Bitmap.height();
    const int32_t W = Bitmap.width();
    const Rgb T = ToRgb(Top);
    const Rgb B = ToRgb(Bottom);

    const int32_t t = RoundHalfEven(H / 10.0);
    auto reference = [&](int32_t y) {
        const double f = static_cast<double>(y) / H;
        return Rgb{T.r - RoundHalfEven(f * (T.r - B.r)), T.g - RoundHalfEven(f * (T.g - B.g)),
                   T.b - RoundHalfEven(f * (T.b - B.b))};
    };
    const int32_t b1 = F == 0 ? 0 : RoundHalfEven(H * F / 100.0);
    const int32_t b2 = RoundHalfEven(H * P2 / 100.0);
    const int32_t b3 = RoundHalfEven(H * P1 / 100.0);

    // Row colours, band by band; each band blends from the reference the previous one ended at.
    std::vector<Rgb> rows(static_cast<size_t>(H), T);
    auto band = [&](int32_t from, int32_t to, Rgb start, Rgb end) {
        const int32_t n = to - from;
        for (int32_t k = 0; k < n; ++k) {
            const double f = static_cast<double>(k) / n;
            const int32_t y = from + k;
            if (y >= 0 && y < H)
                rows[y] = {start.r - RoundHalfEven((start.r - end.r) * f),
                           start.g - RoundHalfEven((start.g - end.g) * f),
                           start.b - RoundHalfEven((start.b - end.b) * f)};
        }
    };
    Rgb start = T;
    if (F != 0) {
        band(0, b1, T, reference(2 * t));
        start = reference(2 * t);
    }
    band(b1, b2, start, reference(5 * t));
    band(b2, b3, reference(5 * t), reference(7 * t));
    band(b3, H, reference(7 * t), reference(8 * t));

    // Checkerboard dither between each row and the one before, shifting one pixel per row.
    for (int32_t y = 0; y < H; ++y) {
        uchar *line = Bitmap.scanLine(y);
        const Rgb cur = rows[y];
        const Rgb prev = y > 0 ? rows[y - 1] : cur;
        for (int32_t x = 0; x < W; ++x) {
            const Rgb &c = ((x + y) & 1) ? prev : cur;
            line[3 * x] = ToByte(c.r);
            line[3 * x + 1] = ToByte(c.g);
            line[3 * x + 2] = ToByte(c.b);
        }
    }
    if (H > 0) {
        uchar *line = Bitmap.scanLine(H - 1);
        for (int32_t x = 0; x < W; ++x) {
            line[3 * x] = static_cast<uint8_t>(B.r);
            line[3 * x + 1] = static_cast<uint8_t>(B.g);
            line[3 * x + 2] = static_cast<uint8_t>(B.b);
        }
    }
}

void ResetThemes()
{
    ThemeTable = BuiltinThemes;
    ThemeMarkerSets = BuiltinMarkerSets;
    ThemeMarkerLevels = BuiltinLevels;
    CurrentTheme = InitialTheme;
    ThemeColors = BuiltinThemes[InitialTheme];
    CurrentMarkerSet = InitialMarkerSet;
    MarkerLevel = InitialMarkerLevel;
    MarkerTextLevel = InitialMarkerTextLevel;
    MarkerColors = InitialMarkerColors();
    MarkerTextColor = ScaleColorImpl(clWhite, InitialMarkerTextLevel);
    GradientMode = 0;
    for (QImage *image :
         {&GradientTall, &GradientShort, &GradientFrameText, &GradientSmall, &WorkBitmap,
          &RotateSourceBitmap, &RotateTargetBitmap, &TitleWorkBitmap, &CaptionWorkBitmap})
        *image = QImage();
}

} // namespace kel
