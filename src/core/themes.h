#pragma once

// Notes on this unit:
//
// The theme table, the current theme's eleven colours (ThemeColors), the marker colours and levels
// and GradientMode are namespace-scope globals read directly by painting code; ResetThemes()
// restores the start-up state for tests. Only the Custom row (0) of the table changes at run time.
//
// The per-theme marker sets and level pairs (ThemeMarkerSets, ThemeMarkerLevels) are exposed so
// the shell can persist them; this unit only holds and derives.
//
// Level scaling rounds half to even in integer arithmetic; levels are clamped so no overflow is
// possible.
//
// The shared work bitmaps are QImage (Format_RGB888); the gradients are rendered on their scan
// lines.

#include "core/tcolor.h"

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>

namespace kel {

// Colour roles of a theme (the theme dialog's captions and the preference keys are
// ThemeColorCaptions and ThemeColorKeys).
enum TThemeColorIndex : int32_t
{
    tciWindow = 0,     // window background
    tciFont = 1,       // window text
    tciSignal = 2,     // signal
    tciSignalBG = 3,   // signal background
    tciGrid = 4,       // window grid lines
    tciMarkerText = 5, // marker text
    tciMarker = 6,     // marker
    tciTitleText = 7,  // title bar text
    tciTitle = 8,      // title bar
    tciFrameText = 9,  // frame text
    tciFrame = 10,     // frame
};

constexpr int32_t ThemeCount = 15;
constexpr int32_t ThemeColorCount = 11;
constexpr int32_t MarkerSetCount = 5;
constexpr int32_t MarkerColorCount = 7;

// Names as the theme dialog lists them.
extern const std::array<const char *, ThemeCount> ThemeNames;
extern const std::array<const char *, ThemeColorCount> ThemeColorCaptions;
extern const std::array<const char *, ThemeColorCount> ThemeColorKeys;
extern const std::array<const char *, MarkerSetCount> MarkerSetNames;

// Marker colour level and marker text level, in percent.
struct TMarkerLevelPair
{
    int32_t ColorLevel;
    int32_t TextLevel;
};

// Program-wide theme state, read directly by painting code of every subsystem (GUI thread).
extern int32_t CurrentTheme;
extern std::array<TColor, ThemeColorCount> ThemeColors;
extern int32_t CurrentMarkerSet;
extern int32_t MarkerLevel;
extern int32_t MarkerTextLevel;
extern std::array<TColor, MarkerColorCount> MarkerColors;
extern TColor MarkerTextColor;
// 0 = satin gradients; any other value = flat.
extern int32_t GradientMode;

// Per-theme marker set and level pairs; the shell persists them with the preferences.
extern std::array<int32_t, ThemeCount> ThemeMarkerSets;
extern std::array<std::array<TMarkerLevelPair, MarkerSetCount>, ThemeCount> ThemeMarkerLevels;

// Shared 24-bit work bitmaps, created by CreateThemeBitmaps and kept for the whole run.
extern QImage GradientTall;       // 512 x 1024
extern QImage GradientShort;      // 512 x 256
extern QImage GradientFrameText;  // 128 x 128
extern QImage GradientSmall;      // 128 x 64
extern QImage WorkBitmap;         // 128 x 128, resized freely by the shading routines
extern QImage RotateSourceBitmap; // 120 x 20
extern QImage RotateTargetBitmap; // 20 x 120
extern QImage TitleWorkBitmap;    // 512 x 170
extern QImage CaptionWorkBitmap;  // 185 x 25

void SelectTheme(int32_t Theme, bool ApplyMarkerSet);
void SelectThemeAndMarkerSet(int32_t Theme, int32_t SetIndex);
TColor GetThemeColor(int32_t Index);
TColor GetThemeColorOf(int32_t Theme, int32_t Index);
// Changes the Custom theme's row only; ThemeColors follows when theme 0 is selected again.
void SetCustomThemeColor(int32_t Index, TColor Color);
// Theme outside 0..14 is ignored.
void CopyThemeToCustom(int32_t Theme);
int32_t GetMarkerColorSet();
void SelectMarkerColorSet(int32_t SetIndex);
void SetMarkerDimLevel(int32_t Percent);
void SetMarkerTextDimLevel(int32_t Percent);
// Marker 0..6; the palette's button-face colour for any other index.
TColor GetMarkerColor(int32_t Index);
void CreateThemeBitmaps();

// Each byte times Level/100, rounded half to even, limited to 0..255.
TColor ScaleColor(TColor Color, int32_t Level);

// Four-band dithered gradient from Top to Bottom into Bitmap (RGB888); the last row is Bottom.
void RenderGradient(TColor Top, TColor Bottom, int32_t F, int32_t P1, int32_t P2, QImage &Bitmap);

// Back to the start-up state: tables, current values, and no bitmaps (for tests).
void ResetThemes();

} // namespace kel
