#pragma once

// The arithmetic of the main window's panel grid: the smallest heights of the nested
// panels and the limits of the splitters, apart from the widgets (Main_layout.cpp applies
// them).

#include <cstdint>

namespace kel {

// Sizes in pixels of the main window's panels as the limits read them.
struct TMainLayoutSizes
{
    int32_t MainPanelHeight = 0;
    int32_t PancenterHeight = 0;
    int32_t PancenterWidth = 0;
    int32_t WCpanelHeight = 0;
    int32_t Tdock = 8, Bdock = 8, WTdock = 8, WBdock = 8, WCDock2 = 8; // heights
    int32_t LDock = 8, Rdock = 8;                                      // widths
    int32_t Splitter = 8; // thickness of every splitter
};

constexpr int32_t PanelMinSize = 8;
constexpr int32_t PancenterMinWidth = 600;
constexpr int32_t PanelSnapSize = 60;
// The smallest main window.
constexpr int32_t MainFormMinWidth = 972;
constexpr int32_t MainFormMinHeight = 488;

// The least height each of two split waveform views gets when there is room for it.
constexpr int32_t UsableWaveViewHeight = 2 * PanelSnapSize;
// The secondary view's height when the Room of both views is split: Wanted when it leaves
// both views a usable height, else half the room.
int32_t UsableSplitHeight(int32_t Wanted, int32_t Room);

// TForm1.MinPanelHeight of the three nested panels.
int32_t MinWCpanelHeight(const TMainLayoutSizes &S);
int32_t MinPancenterHeight(const TMainLayoutSizes &S);
int32_t MinMainPanelHeight(const TMainLayoutSizes &S);

enum class TMainSplitter
{
    TSplit,
    BSplit,
    WTsplit,
    WBsplit,
    WCsplit,
    LSplit,
    RSplit
};

// The size the splitter's panel may take for a proposed NewSize: cut to the upper limit,
// snapped shut (to 8) below 60 pixels. LSplit and RSplit are cut only when growing.
int32_t SplitterLimit(TMainSplitter Splitter, int32_t NewSize, const TMainLayoutSizes &S);

} // namespace kel
