#include "app/mainlayout.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(MainLayoutLimits, SplittersKeepTheCentreAndSnapShut)
{
    // A main panel of 600: top, bottom and wave panels collapsed, the secondary view 200.
    TMainLayoutSizes s;
    s.MainPanelHeight = 600;
    s.PancenterHeight = 600 - 8 - 8 - 8 - 8;
    s.PancenterWidth = 900;
    s.WCpanelHeight = s.PancenterHeight - 32;
    s.WCDock2 = 200;
    EXPECT_EQ(MinWCpanelHeight(s), 216);
    EXPECT_EQ(MinPancenterHeight(s), 248);
    EXPECT_EQ(MinMainPanelHeight(s), 280);

    struct Case
    {
        TMainSplitter Splitter;
        int32_t NewSize;
        int32_t Expected;
    } cases[] = {
        {TMainSplitter::TSplit, 50, 8}, // snaps shut below 60
        {TMainSplitter::TSplit, 60, 60},
        {TMainSplitter::TSplit, 500, 328}, // 600 - 248 - 8 - 8 - 8
        {TMainSplitter::BSplit, 400, 328},
        {TMainSplitter::WTsplit, 400, 328}, // 568 - 216 - 8 - 8 - 8
        {TMainSplitter::WBsplit, 59, 8},
        {TMainSplitter::WCsplit, 900, 520}, // 536 - 8 - 8
        {TMainSplitter::LSplit, 40, 8},
        {TMainSplitter::LSplit, 200, 200},
        {TMainSplitter::RSplit, 400, 308}, // growing stops at a 600-pixel centre
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Splitter));
        SCOPED_TRACE(c.NewSize);
        EXPECT_EQ(SplitterLimit(c.Splitter, c.NewSize, s), c.Expected);
    }
    // With windows in both wave panels, neither squeezes the waveform area.
    s.WTdock = 150;
    s.WBdock = 150;
    EXPECT_EQ(SplitterLimit(TMainSplitter::WTsplit, 300, s), 186); // 568 - 216 - 150 - 16
    // A shrinking side panel is not cut, even past the centre's limit.
    s.Rdock = 500;
    s.PancenterWidth = 500;
    EXPECT_EQ(SplitterLimit(TMainSplitter::RSplit, 450, s), 450);
}

} // namespace
} // namespace kel
