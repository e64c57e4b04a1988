/*
 * Checks the row operations of the view model: expanding, collapsing and swapping child rows, the
 * extra height of the measurement band, default row heights and adding rows. The tests call the
 * model and then read back both the signal list, which gives the rows and their order, and
 * RowData, which gives each row's settings. Child rows sit directly below their parent, so row
 * numbers after the parent change whenever it is expanded or collapsed.
 */
#include "wavefixture.h"

#include "core/channelmodes.h"
#include "core/shellglobals.h"
#include "signals/signallist.h"

namespace kel {
namespace {

// The fixture's view with every channel of the capture taken, so child rows have data.
class WaveRowOpsTest : public test::WaveViewFixture
{
protected:
    void SetUp() override
    {
        WaveViewFixture::SetUp();
        CaptureChannelModes.fill(0);
        for (int c = 0; c < 6; ++c)
            CaptureChannelModes[size_t(c)] = kAnyChannelMode;
    }
    TSignals &list() { return *model.Signals(); }
    // Names of the child rows below Row, from top to bottom. The loop ends at the first row that
    // is no child of it, so a collapsed row gives an empty list.
    QStringList childNames(int32_t Row)
    {
        QStringList names;
        for (int32_t r = Row + 1; list().FindChildRow(list().GetSignal(Row), r); ++r)
            names << list().GetSignal(r)->Name;
        return names;
    }
    static constexpr int32_t Bus = 1; // row of "count"
};

TEST_F(WaveRowOpsTest, CollapseAndExpandKeepEveryChildsSettings)
{
    model.ToggleExpand(Bus);
    ASSERT_TRUE(model.RowData(Bus)->exp);
    const QStringList names = childNames(Bus);
    ASSERT_EQ(names.size(), 4);
    const int32_t third = Bus + 3;
    TSignal *child = list().GetSignal(third);
    EXPECT_TRUE(child->IsChildRow);
    EXPECT_TRUE(child->DataValid);
    TGridSig *g = model.RowData(third);
    ASSERT_TRUE(g);
    // The last radix is the highest valid mode of this child.
    const int32_t mode = child->GetRadixCount() - 1;
    g->Dmode = mode;
    g->rowheight = 50;
    g->WFcft = 7;

    // Collapsing takes the child rows out of the list, so g and child are not used after this, and
    // the row's data is fetched again once it is expanded.
    model.ToggleExpand(Bus);
    EXPECT_FALSE(model.RowData(Bus)->exp);
    EXPECT_EQ(list().Count(), 3);
    model.ToggleExpand(Bus);
    ASSERT_EQ(childNames(Bus), names);
    const TGridSig *back = model.RowData(third);
    EXPECT_EQ(back->Dmode, mode);
    EXPECT_EQ(back->rowheight, 50);
    EXPECT_EQ(back->WFcft, 7);
    // A sibling that was not changed comes back with the default height.
    EXPECT_EQ(model.RowData(Bus + 1)->rowheight, model.DefaultRowHeight);
    EXPECT_EQ(model.GetDisplayMode(list().GetSignal(third)), mode);
    // A row that cannot expand does nothing.
    model.ToggleExpand(0);
    EXPECT_FALSE(model.RowData(0)->exp);
    EXPECT_EQ(list().Count(), 3 + 4);
}

TEST_F(WaveRowOpsTest, SwapReversesTheChildRowsAndKeepsTheirSettings)
{
    // No rows move, but the flag is still turned on, so the later expansion lists the children in
    // swapped order and the second swap turns it off.
    model.SwapChildren(Bus); // collapsed: nothing
    EXPECT_TRUE(model.RowData(Bus)->swap);
    model.ToggleExpand(Bus);
    QStringList names = childNames(Bus);
    model.RowData(Bus + 1)->rowheight = 61;
    const QString first = names.first();
    model.SwapChildren(Bus);
    EXPECT_FALSE(model.RowData(Bus)->swap);
    std::reverse(names.begin(), names.end());
    EXPECT_EQ(childNames(Bus), names);
    // With four children the first one lands on the fourth place, and its height of 61 moves along
    // with it.
    EXPECT_EQ(list().GetSignal(Bus + 4)->Name, first);
    EXPECT_EQ(model.RowData(Bus + 4)->rowheight, 61);
}

// The band adds 20 pixels. A row below the default is first raised to it, so d - 10 becomes d + 20
// and not d + 10, and turning the band off then leaves d. Turning it on twice must not add the
// height twice.
TEST_F(WaveRowOpsTest, MeasurementBandAddsAndRemovesItsHeight)
{
    const int32_t d = model.DefaultRowHeight;
    const struct
    {
        int32_t height, on, off;
    } cases[] = {
        {d, d + 20, d},
        {d + 14, d + 34, d + 14},
        {d - 10, d + 20, d}, // below the default: back at the default
    };
    for (const auto &c : cases) {
        TGridSig *g = model.RowData(0);
        g->rowheight = c.height;
        model.SetRowMeasure(0, true);
        EXPECT_EQ(g->rowheight, c.on) << c.height;
        model.SetRowMeasure(0, true); // already on
        EXPECT_EQ(g->rowheight, c.on) << c.height;
        model.ToggleRowMeasure(0);
        EXPECT_FALSE(g->ShowMeasure);
        EXPECT_EQ(g->rowheight, c.off) << c.height;
    }
}

TEST_F(WaveRowOpsTest, DefaultRowHeightAndTheFontFitMinimum)
{
    const struct
    {
        bool gutter;
        int32_t text, baseMin, fontMin;
    } mins[] = {{false, 10, 20, 20}, {false, 30, 20, 36}, {true, 10, 36, 36}, {true, 30, 36, 52}};
    // The font-fit numbers match the text height plus 6, at least 20, plus 16 for the gutter: 30 +
    // 6 + 16 = 52. The last case stays in force for the rest of the test, which relies on its
    // minimums of 36 and 52.
    for (const auto &m : mins) {
        UseGutter = m.gutter;
        model.TextHeight = m.text;
        EXPECT_EQ(model.GetMinRowHeight(true), m.baseMin);
        EXPECT_EQ(model.GetMinRowHeight(false), m.fontMin) << m.gutter << m.text;
    }
    // A font change: every row but a high plot row becomes the font-fit minimum.
    list().GetSignal(1)->ShowAsPlot = true;
    model.RowData(1)->rowheight = 90;
    model.RowData(0)->rowheight = 70;
    model.SetDefaultRowHeight(model.GetMinRowHeight(false), false);
    EXPECT_EQ(model.RowData(0)->rowheight, 52);
    EXPECT_EQ(model.RowData(1)->rowheight, 90);
    EXPECT_EQ(model.DefaultRowHeight, 52);
    // A global default below the minimum is raised to it and becomes the preference.
    model.RowData(1)->rowheight = 40;
    // With the gutter on, the minimum without the font is 36, so 10 becomes 36.
    model.SetDefaultRowHeight(10, true);
    EXPECT_EQ(DRowH, 36);
    EXPECT_EQ(model.RowData(1)->rowheight, 40); // a plot row only grows
    EXPECT_EQ(model.RowData(2)->rowheight, 36);
}

TEST_F(WaveRowOpsTest, AddingRows)
{
    // Two rows are left, and signal 0 is no longer shown. It can therefore be added again and gets
    // row 2, while signal 1 still has its row and is refused with -1.
    list().DeleteRow(0);
    EXPECT_EQ(model.AddSignalRow(1, true, -1, 40, 0, 5, false), -1); // already shown
    const int32_t row = model.AddSignalRow(0, true, -1, 40, 9, 5, false);
    EXPECT_EQ(row, 2); // appended
    EXPECT_EQ(model.RowData(row)->Dmode, 0);
    EXPECT_EQ(model.RowData(row)->WFcft, 2);
}

} // namespace
} // namespace kel
