/*
 * Checks what the pointer meets in the waveform grid: which area lies under a point and which hint
 * belongs to that area. WaveAreaAt takes one cell with its column, header flag and rectangles and
 * returns an area code; WaveAreaHint takes such a code with a TWaveHintState and builds the text.
 * The snap wording is also tested by itself through WaveSnapHintLines. The last test covers the
 * arithmetic of dragging a plot's gain and offset. The functions work on the values passed in, so
 * no window or fixture is needed.
 */
#include "waveview/waveareas.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

struct AreaCase
{
    int32_t Col;
    bool Header;
    int32_t X, Y;
    int32_t Area;
};

// Header cells 0..48 high, signal rows 50..90; columns as in the default layout.
TWaveAreaCell cellFor(int32_t Col, bool Header)
{
    // Each left edge is the previous one plus its width, for example 22 + 120 = 142, so the
    // columns join without gaps. Col indexes both arrays unchecked and must be 0 to 5.
    static const int32_t lefts[] = {0, 22, 142, 162, 242, 266};
    static const int32_t widths[] = {22, 120, 20, 80, 24, 700};
    TWaveAreaCell c;
    c.Col = Col;
    c.Header = Header;
    c.Cell =
        Header ? QRect(lefts[Col], 0, widths[Col], 48) : QRect(lefts[Col], 50, widths[Col], 40);
    // The inner rectangles are filled in for every column and for headers too, so WaveAreaAt must
    // look at Col and Header before it trusts one. They use the same coordinates as Cell, not
    // offsets within it.
    c.GlyphRect = QRect(26, 72, 17, 8);
    c.MenuRect = QRect(26, 50, 17, 14);
    c.MeasureRect = QRect(244, 60, 20, 20);
    c.SearchRect = QRect(125, 63, 14, 14);
    c.Expandable = true;
    c.Measurable = true;
    return c;
}

TEST(WaveAreas, HitTestTable)
{
    // Several points sit on the edges of an area. The search box covers x 125 to 138 and y 63 to
    // 76, so both corners hit it, while x 124 or y 77 falls through to the row name. The flags are
    // 112 / 7 = 16 pixels wide: offset 111 is the last flag pixel, 112 to 127 the all-markers
    // flag, and 128 already the ruler.
    const AreaCase cases[] = {
        // Row handle column: two help boxes in the header, the handle in a row.
        {0, true, 5, 5, waKeyHelp},
        {0, true, 5, 40, waMouseHelp},
        {0, true, 5, 24, waHandleHeader},
        {0, false, 5, 60, waRowHandle},
        // Name column.
        {1, true, 60, 10, waHeaderText},
        {1, true, 60, 30, waNone},
        {1, false, 30, 75, waRowGlyph},
        {1, false, 30, 55, waRowMenu},
        {1, false, 80, 60, waRowName},
        {1, false, 125, 63, waQuickSearch},
        {1, false, 138, 76, waQuickSearch},
        {1, false, 124, 70, waRowName},
        {1, false, 130, 77, waRowName},
        {1, false, 23, 85, waNone},
        // Trigger column.
        {2, true, 150, 30, waTriggerMode},
        {2, true, 150, 10, waHeaderText},
        {2, true, 150, 46, waNone},
        {2, false, 150, 60, waSimpleTrigger},
        {2, false, 150, 80, waNone},
        // Value column: the source box and its band.
        {3, true, 170, 30, waValueSource},
        {3, true, 200, 30, waValueBand},
        {3, true, 200, 10, waHeaderText},
        {3, false, 200, 70, waValueCell},
        // Measurement column.
        {4, true, 250, 5, waMarkerSnap},
        {4, true, 250, 30, waNone},
        {4, false, 250, 70, waMeasureBox},
        {4, false, 250, 85, waNone},
        // Waveform column: 7 flags, the all-markers flag, time per division, the ruler.
        {5, true, 266, 10, waMarkerFlags},
        {5, true, 266 + 111, 10, waMarkerFlags},
        {5, true, 266 + 112, 10, waAllMarkers},
        {5, true, 266 + 128, 10, waRuler},
        {5, true, 900, 10, waTimePerDiv},
        {5, true, 900, 30, waRuler},
        {5, true, 300, 40, waRuler},
        {5, false, 600, 70, waWaveform},
    };
    for (const AreaCase &c : cases)
        EXPECT_EQ(WaveAreaAt(cellFor(c.Col, c.Header), c.X, c.Y), c.Area)
            << "col " << c.Col << (c.Header ? " header" : " row") << " at " << c.X << "," << c.Y;
}

TEST(WaveAreas, RowStateLimitsTheRowAreas)
{
    // The rectangles stay filled in while the row's flags change. A point on the glyph of a row
    // that can't expand gives waNone and does not fall through to waRowName. TopLevel is true by
    // default, which is why the menu is still found until it is cleared.
    TWaveAreaCell name = cellFor(1, false);
    name.Expandable = false;
    EXPECT_EQ(WaveAreaAt(name, 30, 75), waNone); // no glyph on a plain row
    EXPECT_EQ(WaveAreaAt(name, 30, 55), waRowMenu);
    name.TopLevel = false;
    EXPECT_EQ(WaveAreaAt(name, 30, 55), waNone); // a child row has no menu of its own
    TWaveAreaCell measure = cellFor(4, false);
    measure.Measurable = false;
    EXPECT_EQ(WaveAreaAt(measure, 250, 70), waNone);
}

// One signal kind with the preferences that affect its wording. Frames matters for decoded signals
// and Cycle for Bool ones: each decides which step the plain click takes, leaving the other to
// Shift. Marker makes the text speak of moving the marker. Plot and Other have no Shift lines.
struct SnapCase
{
    TSnapKind Kind;
    bool Frames, Cycle, Marker;
    const char *Text;
};

TEST(WaveAreas, SnapHintsBySignalKindAndPreference)
{
    const SnapCase cases[] = {
        {TSnapKind::Plot, false, false, false,
         " Left-Click:         Snap to Previous Plot Change \r"
         " Right-Click:         Snap to Next Plot Change "},
        {TSnapKind::Decoded, true, false, false,
         " Left-Click:         Snap to Previous Frame \r Right-Click:         Snap to Next Frame \r"
         " Shift-Left-Click:    Snap to Previous Field \r Shift-Right-Click:   Snap to Next "
         "Field "},
        {TSnapKind::Decoded, false, false, false,
         " Left-Click:         Snap to Previous Field \r Right-Click:         Snap to Next Field \r"
         " Shift-Left-Click:    Snap to Previous Frame \r Shift-Right-Click:    Snap to Next "
         "Frame "},
        {TSnapKind::Bus, false, false, false,
         " Left-Click:         Snap to Previous Change \r Right-Click:         Snap to Next Change "
         "\r"
         " Shift-Left-Click:    Snap to Previous Identical Value \r"
         " Shift-Right-Click:    Snap to Next Identical Value "},
        {TSnapKind::Other, false, false, false,
         " Left-Click:         Snap to Previous Change \r Right-Click:         Snap to Next "
         "Change "},
        {TSnapKind::Bool, false, true, false,
         " Left-Click:         Snap to Previous Cycle \r Right-Click:         Snap to Next Cycle \r"
         " Shift-Left-Click:    Snap to Previous Edge \r Shift-Right-Click:    Snap to Next Edge "},
        {TSnapKind::Bool, false, false, true,
         " Left-Click:         Snap Marker to Previous Edge \r"
         " Right-Click:         Snap Marker to Next Edge \r"
         " Shift-Left-Click:    Snap Marker to Previous Cycle \r"
         " Shift-Right-Click:    Snap Marker to Next Cycle "},
        {TSnapKind::Decoded, true, false, true,
         " Left-Click:         Snap Marker to Previous Frame \r"
         " Right-Click:         Snap Marker to Next Frame \r"
         " Shift-Left-Click:    Snap Marker to Previous Field \r"
         " Shift-Right-Click:    Snap Marker to Next Field "},
    };
    // The texts are compared character by character, so the padding spaces and the carriage
    // returns count as well.
    for (const SnapCase &c : cases)
        EXPECT_EQ(WaveSnapHintLines(c.Kind, c.Frames, c.Cycle, c.Marker),
                  QString::fromLatin1(c.Text))
            << c.Text;
}

TEST(WaveAreas, AreaHints)
{
    // One state is used throughout and each step changes only some fields, so earlier settings
    // still hold further down and the order of the steps matters.
    TWaveHintState s;
    s.Flag = 3;
    const QString flag = WaveAreaHint(waMarkerFlags, s);
    EXPECT_TRUE(flag.startsWith(" Click:                            Goto M3\r"
                                " Click-n-Drag:              Place M3\r"
                                " Right-Click:                 M3 Option Menu\r"))
        << flag.toStdString();
    EXPECT_EQ(flag.count('\r'), 8);
    s.Flag = 0;
    EXPECT_TRUE(WaveAreaHint(waMarkerFlags, s).startsWith(" Click:           Goto Trigger\r"));

    s.SignalRow = true;
    s.RowName = "Bus1";
    s.ValueSource = 1;
    // Marker 2 with its complement half active is written M2c. The marker is not on this row yet,
    // so the hint offers to assign it instead of showing snap lines.
    s.ActiveMarker = 2;
    s.ComplementActive = true;
    s.Kind = TSnapKind::Plot;
    EXPECT_EQ(WaveAreaHint(waValueCell, s),
              "Signal: (Bus1) \rValue Reference: Active Marker Position\r"
              " ----------------------------------------------- \r"
              "Active Marker: (M2c)\r Click to Assign Active Marker to this Signal ");
    s.MarkerOnRow = true;
    EXPECT_TRUE(WaveAreaHint(waValueCell, s)
                    .endsWith("Snap Marker to Next Plot Change \r [Hold to Repeat] "));
    // MarkerOnRow is still true here, but without an active marker the text ends at that notice
    // and no snap lines follow. Source 7 stands for no selection, and both the value cell and the
    // source box say so.
    s.ActiveMarker = -1;
    s.ValueSource = 7;
    EXPECT_TRUE(WaveAreaHint(waValueCell, s)
                    .endsWith("No Time Reference Selected\r"
                              " ----------------------------------------------- \r"
                              "Active Marker: (No Active Marker)"));
    EXPECT_EQ(WaveAreaHint(waValueSource, s),
              "Time Source of Column Values: \rNone Selected (Click to select)");
    EXPECT_EQ(WaveAreaHint(waHeaderText, s), QString());
    s.ActiveMarker = 4;
    // ComplementActive is still set from above, yet the header text names plain M4 without the c.
    EXPECT_EQ(WaveAreaHint(waHeaderText, s), "Active Marker (M4) from (@)");
    EXPECT_TRUE(WaveAreaHint(waMeasureBox, s).endsWith("\r [Hold to Repeat] "));
    EXPECT_EQ(WaveAreaHint(waNone, s), QString());
    EXPECT_EQ(WaveAreaHint(waWaveform, s), QString());
    EXPECT_EQ(WaveAreaHint(waSimpleTrigger, s), "Simple Trigger Options for this Signal");
}

TEST(WaveAreas, SnapAndTriggerModeHints)
{
    struct Case
    {
        int32_t Area, Marker;
        bool Attached;
        int32_t Mode;
        const char *Hint;
    } cases[] = {
        {waMarkerSnap, -1, true, 0, ""},
        {waMarkerSnap, 0, true, 0, ""},
        {waMarkerSnap, 3, false, 0, " Disabled - Current Marker not assigned to a visible Signal "},
        {waMarkerSnap, 3, true, 0,
         " Snap Marker to Previous/Next Signal Edge (Left/Right Click) \r [Hold to Repeat] "},
        {waTriggerMode, -1, false, 0, "Always Trigger\r[Click to change TRIGGER MODE]"},
        {waTriggerMode, -1, false, 1, "Never Trigger\r[Click to change TRIGGER MODE]"},
        {waTriggerMode, -1, false, 2, "Simple Trigger Enabled\r[Click to change TRIGGER MODE]"},
        {waTriggerMode, -1, false, 3, "Advanced Trigger Enabled\r[Click to change TRIGGER MODE]"},
    };
    for (const Case &c : cases) {
        // A fresh state for each case, so nothing carries over from the one before.
        TWaveHintState s;
        s.ActiveMarker = c.Marker;
        s.MarkerAttached = c.Attached;
        s.TriggerMode = c.Mode;
        EXPECT_EQ(WaveAreaHint(c.Area, s), QString::fromLatin1(c.Hint))
            << c.Area << " " << c.Marker << " " << c.Mode;
    }
}

TEST(WaveAreas, PlotGainAndOffsetMapping)
{
    struct Case
    {
        double Gain;
        int32_t Dx;
        double After;
    };
    // Each pixel moves the gain by one hundredth of the distance to the limit it heads for, 10 to
    // the left and 0.1 to the right. From 1.0 one pixel left adds 9 / 100 = 0.09, and one pixel
    // right takes off 0.9 / 100 = 0.009. From 2.0 the step left is 8 / 100 = 0.08. The steps add
    // up without compounding, so 100 pixels reach the limit exactly, and a gain already there
    // stays.
    const Case cases[] = {
        {1.0, -1, 1.09},   {1.0, 1, 0.991}, {10.0, -1, 10.0}, {0.1, 1, 0.1},
        {1.0, -100, 10.0}, {1.0, 100, 0.1}, {2.0, -1, 2.08},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(PlotGainAfterDrag(c.Gain, c.Dx), c.After, 1e-9) << c.Gain << " " << c.Dx;

    // A band of 100 pixels (cell 106 high): offsets in percent of it, signed from its middle.
    const QRect cell(0, 0, 500, 106);
    // The band runs from y 3 to 103 and a larger offset lies higher. Offset 100 would be y 3 but
    // is held at 9, just as the bottom is held at 106 - 9 = 97. A signed offset counts from the
    // middle, so 0 gives 53.
    EXPECT_EQ(PlotHandleY(cell, 0, false), 97);  // the band bottom 103, kept 9 from the edge
    EXPECT_EQ(PlotHandleY(cell, 50, false), 53); // 103 - 50
    EXPECT_EQ(PlotHandleY(cell, 0, true), 53);
    EXPECT_EQ(PlotHandleY(cell, 100, false), 9);
    // The way back from a y position: 103 - 53 = 50 percent, or 0 when signed. A pointer far above
    // the cell is held at 100.
    EXPECT_EQ(PlotOffsetAt(cell, 0, 53, false), 50);
    EXPECT_EQ(PlotOffsetAt(cell, 0, 53, true), 0);
    EXPECT_EQ(PlotOffsetAt(cell, 0, -500, false), 100);
    // The box is centred on the handle's y: 53 - 6 = 47 with a height of 12.
    EXPECT_EQ(PlotHandleBox(cell, 2, 53), QRect(20, 47, 6, 12));
}

} // namespace
} // namespace kel
