/*
 * Works out how far the main window's panels may grow or shrink. The minimum heights build
 * outward, each adding its own docks and splitters to the minimum of the panel nested inside it,
 * and SplitterLimit subtracts them from the height at hand.
 */
#include "app/mainlayout.h"

#include <algorithm>

namespace kel {

int32_t UsableSplitHeight(int32_t Wanted, int32_t Room)
{
    // Room 300 gives half 150 and least 120, so Wanted 100 becomes 150 while 130 stays. Below 240
    // the least is half the room.
    const int32_t half = std::max(Room, 0) / 2;
    const int32_t least = std::min(UsableWaveViewHeight, half);
    return Wanted >= least && Room - Wanted >= least ? Wanted : half;
}

int32_t MinWCpanelHeight(const TMainLayoutSizes &S)
{
    return PanelMinSize + S.Splitter + S.WCDock2;
}

int32_t MinPancenterHeight(const TMainLayoutSizes &S)
{
    return MinWCpanelHeight(S) + S.WTdock + S.Splitter + S.WBdock + S.Splitter;
}

int32_t MinMainPanelHeight(const TMainLayoutSizes &S)
{
    return MinPancenterHeight(S) + S.Tdock + S.Splitter + S.Bdock + S.Splitter;
}

int32_t SplitterLimit(TMainSplitter Splitter, int32_t NewSize, const TMainLayoutSizes &S)
{
    const int32_t k = S.Splitter;
    int32_t limit = 0;
    switch (Splitter) {
    case TMainSplitter::TSplit:
        // A height of 500 with all docks at 8 gives 500 - 56 - 8 - 8 - 8 = 420.
        limit = S.MainPanelHeight - MinPancenterHeight(S) - k - k - S.Bdock;
        break;
    case TMainSplitter::BSplit:
        limit = S.MainPanelHeight - MinPancenterHeight(S) - S.Tdock - k - k;
        break;
    case TMainSplitter::WTsplit:
        limit = S.PancenterHeight - MinWCpanelHeight(S) - S.WBdock - k - k;
        break;
    case TMainSplitter::WBsplit:
        limit = S.PancenterHeight - MinWCpanelHeight(S) - S.WTdock - k - k;
        break;
    case TMainSplitter::WCsplit:
        limit = S.WCpanelHeight - PanelMinSize - k;
        break;
    case TMainSplitter::LSplit:
    case TMainSplitter::RSplit: {
        const int32_t current = Splitter == TMainSplitter::LSplit ? S.LDock : S.Rdock;
        if (NewSize < PanelSnapSize)
            return PanelMinSize;
        limit = S.PancenterWidth + current - PancenterMinWidth;
        // A centre of 700 beside a dock of 100 gives limit 200. Shrinking skips the limit, so an
        // overly wide dock can be narrowed gradually.
        if (NewSize > current && NewSize > limit)
            return std::max(limit, PanelMinSize);
        return NewSize;
    }
    }
    if (NewSize > limit)
        return std::max(limit, PanelMinSize);
    if (NewSize < PanelSnapSize)
        return PanelMinSize;
    return NewSize;
}

} // namespace kel
