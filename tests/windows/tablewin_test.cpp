/*
 * Tests the table window, a grid with a time column followed by signal columns, using the signals
 * "clk" and "cnt" from the fixture. Most tests add columns, choose a centre time and call fetch(),
 * which lays out the columns and fills the row times and values, then read those fields or the
 * cell texts. Further tests cover keys, painting, dragging columns, expanding a bus into child
 * columns, saving and loading, signal events and export requests. Column numbers come in two
 * kinds: cell and hover columns count the time column as 0, while ColumnData() counts signal
 * columns from 0.
 */
#include "listwinfixture.h"

#include "core/cfgclass.h"
#include "core/themes.h"
#include "coreui/themebutton.h"
#include "signals/sigtypebus.h"
#include "windows/linegrid.h"
#include "windows/listwinbuttons.h"
#include "windows/tablewin.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace kel::test {
namespace {

// The two extreme times mark rows that lie before the start or after the end of the capture and
// hold no sample.
constexpr int64_t kLo = std::numeric_limits<int64_t>::min();
constexpr int64_t kHi = std::numeric_limits<int64_t>::max();

// A bus of two sub-buses "A" (channels 1, 2) and "B" (channels 3, 4).
class GroupedBus : public TBusSig
{
public:
    GroupedBus() : TBusSig(QStringLiteral("Bus")) {}
    int32_t GetChanGroupCount() override { return 2; }
    void GetChanGroupName(int32_t Group, QString &Text) override
    {
        Text = Group == 0 ? QStringLiteral("A") : QStringLiteral("B");
    }
    bool IsChanGroupBus(int32_t) override { return true; }
    // Bit n stands for channel n: 0x06 has bits 1 and 2 set, 0x18 bits 3 and 4. Together they make
    // 0x1E, the mask that addGrouped() gives the signal.
    int64_t GetChanGroupMask(int32_t Group) override { return Group == 0 ? 0x06 : 0x18; }
};

// Records the commands that reach the table and passes them on, so they still take effect.
class SpyTable : public TTableForm1
{
public:
    using TTableForm1::TTableForm1;
    void DoCommand(int32_t Command) override
    {
        commands.push_back(Command);
        TTableForm1::DoCommand(Command);
    }
    std::vector<int32_t> commands;
};

class TableTest : public ListWindowFixture
{
protected:
    void SetUp() override
    {
        ListWindowFixture::SetUp();
        // This width is shared by table windows through a global, so it is set back to "none
        // stored" before the first window opens; otherwise a test could inherit the width left by
        // another.
        TableTimeColumnWidth = -1;
        w = open();
    }
    void TearDown() override
    {
        // The window goes first, while the signals and managers of the base fixture that it is
        // wired to still exist.
        w.reset();
        ListWindowFixture::TearDown();
    }
    // The height decides how many rows fit; one test passes 40 to get a single visible row.
    std::unique_ptr<SpyTable> open(int Height = 300)
    {
        auto t = makeWindow<SpyTable>(600, Height);
        wire(*t);
        t->show();
        return t;
    }
    // A grouped bus signal "grp" over channels 1..4 (made through the decoded kind's code).
    int32_t addGrouped()
    {
        // Takes over the decoded kind's creator, so that the signal added next becomes a
        // GroupedBus.
        RegisterSignalKind(
            SIGTYPE_DECODED,
            {[](bool, const QString &) { return std::make_unique<GroupedBus>(); }, {}});
        addSignal("grp", SIGTYPE_DECODED, 0x1E);
        return man.SignalCount() - 1;
    }
    // Expected widths are measured in the grid's own font, so the tests do not depend on the fonts
    // of the machine.
    int width(int Chars) const
    {
        return QFontMetrics(w->MSRbox->font()).horizontalAdvance(QString(Chars, QLatin1Char('X')));
    }
    // Does by hand what is otherwise left to the painting, so that rows can be checked right after
    // a change.
    void fetch()
    {
        w->LayoutColumns();
        w->FetchRows();
    }
    // at() throws when the centre row lies outside the fetched rows, which fails the test instead
    // of reading a stray value.
    int64_t centreTime() const { return w->rowtimes.at(size_t(w->centerrow)); }
    QStringList names() const
    {
        QStringList list;
        for (int r = 0; r < w->SignalList()->Count(); ++r)
            list << w->SignalList()->GetSignal(r)->Name;
        return list;
    }

    std::unique_ptr<SpyTable> w;
};

// A column added with width -1 and radix 5 takes both from its signal. The one-bit "clk" gets
// radix 2 and one character, the eight-bit "cnt" radix 0 and two hex digits; the width leaves room
// for two characters more, so 3 and 4 here.
TEST_F(TableTest, ANewColumnTakesTheRadixAndWidthOfItsSignal)
{
    struct Case
    {
        int32_t signal;
        uint8_t radix;
        int32_t chars;
    };
    for (const Case &c : {Case{0, 2, 1}, Case{1, 0, 2}}) {
        w->AddSignalColumn(c.signal, -1, 5, true, -1);
        const int32_t row = w->ColumnOfSignal(c.signal);
        ASSERT_GE(row, 0);
        const TTBLCOLDAT *rec = w->ColumnData(row);
        EXPECT_EQ(rec->radix, c.radix) << c.signal;
        EXPECT_EQ(rec->charcount, c.chars) << c.signal;
        EXPECT_EQ(rec->width, width(c.chars + 2)) << c.signal;
    }
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Table: clk,cnt"));
    EXPECT_EQ(w->FindMenuItem(QStringLiteral("MenuCaption1"))->text(),
              QStringLiteral("Table Window Menu"));
    // The signal already has a column, so this second attempt changes nothing, whatever width it
    // asks for.
    w->AddSignalColumn(1, 90, 1, true, -1);
    EXPECT_EQ(w->SignalColumnCount(), 2);
    // Toggling removes an existing column and appends a missing one at the end, so doing it twice
    // does not restore the old order.
    w->ToggleSignal(0);
    EXPECT_EQ(names(), QStringList{"cnt"});
    w->ToggleSignal(0);
    EXPECT_EQ(names(), (QStringList{"cnt", "clk"}));
}

TEST_F(TableTest, CompressedRowsCentreOnTransitionsOfAnyColumn)
{
    w->AddSignalColumn(1, -1, 5, true, -1);
    w->AddSignalColumn(0, -1, 5, true, -1);
    // Time 25 lies between the transitions at 20 and 30. The centre row keeps the exact time until
    // the first step snaps it to a transition.
    w->Setcentertime(25);
    fetch();
    // The row above the centre is read below, so the centre must not be row 0.
    ASSERT_GE(w->centerrow, 1);
    EXPECT_EQ(centreTime(), 25);
    w->DoCommand(1);
    fetch();
    EXPECT_EQ(centreTime(), 30);
    EXPECT_EQ(w->rowtimes.at(size_t(w->centerrow - 1)), 20);
    // Two steps back from 30 lead over 20 to 10.
    w->DoCommand(0);
    fetch();
    w->DoCommand(0);
    fetch();
    EXPECT_EQ(centreTime(), 10);
    // Command 11 goes to the capture's start; "Top" to the first real row on screen.
    w->DoCommand(11);
    fetch();
    EXPECT_EQ(centreTime(), 0);
    // With the start of the capture in the centre, the rows above it hold no sample and carry the
    // lowest time.
    EXPECT_EQ(w->rowtimes.front(), kLo);
    w->Setcentertime(60);
    fetch();
    w->BbeginClick();
    // If the topmost row lies before the capture, the jump goes to its start at 0 instead.
    EXPECT_EQ(w->centertime(), w->rowtimes.front() == kLo ? 0 : w->rowtimes.front());
}

TEST_F(TableTest, LinearRowsAreOneSamplePeriodApart)
{
    w->AddSignalColumn(1, -1, 5, true, -1);
    // The button toggles, and a new table starts out compressed, so one click makes it linear.
    w->Bcompressed->click();
    EXPECT_TRUE(w->linear);
    EXPECT_EQ(w->step, SamplePeriod);
    w->Setcentertime(50);
    fetch();
    // Pairs that begin with the lowest or end with the highest time are skipped: these are not
    // real samples, and subtracting them could overflow.
    for (size_t r = 1; r < w->rowtimes.size(); ++r)
        if (w->rowtimes[r - 1] != kLo && w->rowtimes[r] != kHi) {
            EXPECT_EQ(w->rowtimes[r] - w->rowtimes[r - 1], SamplePeriod) << r;
        }
    EXPECT_EQ(centreTime(), 50);
}

TEST_F(TableTest, StepsPastTheFetchedRowsMoveOnTheNextFetch)
{
    // The old window is closed before the low one opens, so just one table is wired to the
    // fixture.
    w.reset();
    w = open(40);
    w->AddSignalColumn(1, -1, 5, true, -1);
    w->Setcentertime(20);
    fetch();
    ASSERT_EQ(w->visiblerows, 1);
    EXPECT_EQ(centreTime(), 20);
    w->DoCommand(1);
    // With a single row on screen the next transition has not been fetched yet. The step is
    // therefore remembered, and the next fetch carries it out and clears it.
    EXPECT_EQ(w->pendingoffset, 1);
    fetch();
    EXPECT_EQ(w->pendingoffset, 0);
    EXPECT_EQ(w->rowtimes.at(0), 40); // cnt changes every second entry
}

TEST_F(TableTest, CellTextsPerRadixAndTimeMode)
{
    w->AddSignalColumn(0, -1, 5, true, -1);
    w->AddSignalColumn(1, -1, 5, true, -1);
    w->SetTimeUnit(0);
    // Rows are filled in by hand. Values are stored row by row with one entry per signal column:
    // row 1 holds 1 for "clk" and 0A for "cnt", row 3 holds 1 and FF.
    w->rowtimes = {kLo, 10, 20, 30, kHi};
    w->rowvalues = {0, 0, 1, 0x0A, 0, 0x0A, 1, 0xFF, 0, 0};
    // The centre is the row at time 20. Relative times count from it: row 1 shows 10 - 20 = -10,
    // row 3 shows 30 - 20 = 10, and the centre itself shows its absolute time between arrows. A
    // row outside the capture gives "-", one past the end of the list "?".
    w->centerrow = 2;
    struct Case
    {
        int column, row;
        uint8_t radix;
        bool absolute;
        const char *text;
    };
    const Case cases[] = {
        {2, 1, 0, true, "0A"},  {2, 1, 2, true, ":0000:1010"}, {2, 3, 1, true, "255"},
        {1, 3, 2, true, "1"},   {2, 0, 0, true, "-"},          {2, 5, 0, true, "?"},
        {0, 4, 0, true, "-"},   {0, 1, 0, false, "-10"},       {0, 2, 0, false, ">20<"},
        {0, 3, 0, false, "10"}, {0, 7, 0, false, "?"},
    };
    for (const Case &c : cases) {
        if (c.column == 2) {
            // Cell column 2 is the second signal column. Its character count depends on the radix,
            // so it is worked out again for eight bits whenever the radix changes.
            w->ColumnData(1)->radix = c.radix;
            w->ColumnData(1)->charcount = TableCharCount(8, w->ColumnData(1)->radix);
        }
        w->abstime = c.absolute;
        EXPECT_EQ(w->CellText(c.column, c.row), QLatin1String(c.text))
            << c.column << "/" << c.row << " radix " << int(c.radix);
    }
    // Relative mode is still on from the last case: a row before the capture must show "-" here
    // too, not a difference computed from the lowest time.
    w->rowtimes = {kLo, kLo, 0};
    w->centerrow = 2;
    EXPECT_EQ(w->CellText(0, 1), QStringLiteral("-"));
}

TEST_F(TableTest, KeysMapOntoCommands)
{
    w->AddSignalColumn(1, -1, 5, true, -1);
    struct Case
    {
        int key;
        Qt::KeyboardModifiers shift;
        int32_t command; // -1: none
    };
    for (const Case &c : {Case{Qt::Key_PageUp, {}, 2}, Case{Qt::Key_PageDown, {}, 3},
                          Case{Qt::Key_Home, {}, 11}, Case{Qt::Key_End, {}, 12},
                          Case{Qt::Key_Up, {}, 0}, Case{Qt::Key_Up, Qt::ShiftModifier, 2},
                          Case{Qt::Key_Down, {}, 1}, Case{Qt::Key_Down, Qt::ShiftModifier, 3},
                          Case{Qt::Key_Left, {}, -1}, Case{Qt::Key_Right, Qt::ShiftModifier, -1}}) {
        // Emptied before each key, so that a key without a command shows up as an empty list.
        w->commands.clear();
        QTest::keyClick(w->MSRbox, Qt::Key(c.key), c.shift);
        EXPECT_EQ(w->commands,
                  c.command < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.command})
            << c.key;
    }
    // One column fits into the window, so the horizontal scroll bar is hidden and the left and
    // right keys have nothing to move.
    EXPECT_TRUE(w->WinScrollpanel->isHidden());
    EXPECT_EQ(w->hoffset, 0);
}

TEST_F(TableTest, PaintingShowsBadgesAndMarkerBands)
{
    w->AddSignalColumn(0, -1, 5, true, -1);
    w->AddSignalColumn(1, -1, 5, true, -1);
    // A disabled signal is marked by a badge in its column; its background colour is counted
    // below.
    man.GetSignal(0)->SetEnabled(false);
    w->Setcentertime(40);
    markers.PlaceMarker(1, true, false, 25);
    // Grabbing runs the painting code, and the row times read further down belong to this picture.
    const QImage image = w->MSRbox->grab().toImage();
    const TTBLCOLDAT *clk = w->ColumnData(0);
    int badge = 0;
    for (int y = clk->data.top(); y < clk->data.bottom(); ++y)
        for (int x = clk->data.left(); x < clk->data.right(); ++x)
            badge += image.pixel(x, y) == rgb(0xE9CFC0);
    // A lower limit rather than an exact count, since the text of the badge covers part of its
    // background.
    EXPECT_GT(badge, 20);
    // The marker lies between the rows at 20 and 30: its triangle points at the band.
    int row30 = -1;
    for (size_t r = 0; r < w->rowtimes.size(); ++r)
        if (w->rowtimes[r] == 30)
            row30 = int(r);
    ASSERT_GE(row30, 1);
    // Two pixels above the top of the row at 30, which is where a marker between the rows at 20
    // and 30 is drawn.
    const int y = w->dataarea.top() + row30 * w->rowheight - 2;
    const TColor colour = markers.GetMarker(1)->color;
    EXPECT_EQ(image.pixel(TTableForm1::MarkerMargin - 3 - 4, y), rgb(colour));
    int band = 0;
    // The band may use the marker's colour or its complement, so both count. More than half of the
    // width is enough, since other drawing may cross the line.
    for (int x = w->dataarea.left() + 2; x < w->dataarea.right() - 2; ++x)
        band += image.pixel(x, y) == rgb(colour) ||
                image.pixel(x, y) == rgb(markers.GetMarker(1)->complementColor);
    EXPECT_GT(band, w->dataarea.width() / 2);
}

TEST_F(TableTest, TheTimeColumnWidthIsSharedBetweenTables)
{
    w->AddSignalColumn(1, -1, 5, true, -1);
    w->TimeColumn().width = 77;
    // Hiding sets the width of this table's column to 0 but remembers 77 in the shared value. The
    // next click brings it back, and a table opened while the column is hidden here starts with 77
    // as well.
    w->bshowtime->click();
    EXPECT_EQ(w->TimeColumn().width, 0);
    EXPECT_EQ(w->bshowtime->toolTip(), QStringLiteral("Show Time Column"));
    w->bshowtime->click();
    EXPECT_EQ(w->TimeColumn().width, 77);
    w->bshowtime->click();
    auto other = open();
    EXPECT_EQ(other->TimeColumn().width, 77);
}

TEST_F(TableTest, AColumnDroppedOnTheTimeColumnBecomesTheFirst)
{
    w->AddSignalColumn(0, -1, 5, true, -1);
    w->AddSignalColumn(1, -1, 5, true, -1);
    // The column rectangles used as mouse targets exist only after a layout.
    w->LayoutColumns();
    const int y = w->headerheight / 2;
    const QRect cnt = w->ColumnData(1)->data;
    const QRect time = w->TimeColumn().data;
    // The press acts on the column under the mouse, which is known from the move before it, so the
    // move cannot be left out.
    w->MSRboxMouseMove({}, cnt.center().x(), y);
    ASSERT_EQ(w->hovercol, 2);
    w->MSRboxMouseDown(Qt::LeftButton, {}, cnt.center().x(), y);
    w->MSRboxMouseMove({}, time.center().x(), y);
    EXPECT_EQ(w->hovercol, 0);
    w->MSRboxMouseUp(Qt::LeftButton, {}, time.center().x(), y);
    EXPECT_EQ(names(), (QStringList{"cnt", "clk"}));
}

TEST_F(TableTest, CollapsingAndExpandingKeepsChildSettings)
{
    w->AddSignalColumn(1, -1, 5, true, -1);
    w->ExpandSignals1Click(0);
    ASSERT_TRUE(w->ColumnData(0)->expanded);
    // The bus itself plus its eight channels. Children follow their parent, so column 1 is "cnt:0"
    // and column 3 is "cnt:2".
    ASSERT_EQ(w->SignalColumnCount(), 9);
    EXPECT_EQ(w->SignalList()->GetSignal(3)->Name, QStringLiteral("cnt:2"));
    // A width that differs from the default, to tell a restored child from a new one.
    w->ColumnData(3)->width = 55;
    w->ExpandSignals1Click(0);
    EXPECT_EQ(w->SignalColumnCount(), 1);
    EXPECT_FALSE(w->ColumnData(0)->expanded);
    w->ExpandSignals1Click(0);
    EXPECT_EQ(w->ColumnData(3)->width, 55);
    // A child that was not changed has the default width: one character plus two.
    EXPECT_EQ(w->ColumnData(2)->width, width(3));
    // A swap reverses the order; single channels take their defaults again.
    w->SwapExpandOrder1Click(0);
    EXPECT_EQ(w->SignalList()->GetSignal(1)->Name, QStringLiteral("cnt:7"));
    for (int r = 1; r <= 8; ++r)
        EXPECT_EQ(w->ColumnData(r)->width, width(3)) << r;
}

// Each sub-bus must take its own width and radix along to its new place. Matching by position
// instead of by name would leave 61 with the first child.
TEST_F(TableTest, SwapKeepsTheSettingsOfSubBusesByName)
{
    const int32_t grp = addGrouped();
    w->AddSignalColumn(grp, -1, 5, true, -1);
    w->ExpandColumn(0);
    ASSERT_EQ(names(), (QStringList{"grp", "grp:A", "grp:B"}));
    w->ColumnData(1)->width = 61;
    w->ColumnData(2)->width = 62;
    // Names the column that the radix menu was opened on, counted without the time column: 2 is
    // "grp:B". After the swap its radix 1 is therefore found in column 1.
    w->menuradix = 2;
    w->SetRadixClick(1);
    w->SwapExpandOrder(0);
    EXPECT_EQ(names(), (QStringList{"grp", "grp:B", "grp:A"}));
    EXPECT_EQ(w->ColumnData(1)->width, 62);
    EXPECT_EQ(w->ColumnData(1)->radix, 1);
    EXPECT_EQ(w->ColumnData(2)->width, 61);
    EXPECT_EQ(w->ColumnData(2)->radix, 0);
}

TEST_F(TableTest, AChildWithAnUncapturedChannelIsMarkedDataInvalid)
{
    const int32_t grp = addGrouped();
    // Gives channels 0 to 3 a capture mode. "grp:A" with channels 1 and 2 is then complete, while
    // "grp:B" lacks channel 4, and one missing channel is enough to make its data invalid.
    for (int ch = 0; ch < 4; ++ch)
        CaptureChannelModes[size_t(ch)] = 1; // channel 4 carries no capture mode
    w->AddSignalColumn(grp, -1, 5, true, -1);
    w->ExpandColumn(0);
    TSignal *a = w->SignalList()->GetSignal(1);
    TSignal *b = w->SignalList()->GetSignal(2);
    EXPECT_TRUE(a->DataValid);
    EXPECT_FALSE(b->DataValid);
    b->UpdateStatus();
    EXPECT_EQ(b->StatusCode(), SIGSTAT_DATAINVALID);
}

TEST_F(TableTest, SavingAndLoadingRestoresColumnsAndChildStates)
{
    const int32_t grp = addGrouped();
    w->AddSignalColumn(0, 33, 1, true, -1);
    // The fourth argument is false, so expanding lists the channel groups in reverse order, "B"
    // before "A".
    w->AddSignalColumn(grp, -1, 5, false, -1);
    w->ExpandColumn(1);
    ASSERT_EQ(names(), (QStringList{"clk", "grp", "grp:B", "grp:A"}));
    w->ColumnData(2)->width = 62;
    w->menuradix = 3;
    w->SetRadixClick(1);
    // Expands a child, so the file must carry a nested level. The two channels of "grp:A" appear
    // in it only as the Exp mark of that child.
    w->ExpandSignals1Click(3); // grp:A's channels as well
    w->SetTimeUnit(2);
    w->SetAbsoluteTime(false);
    w->bshowtime->click();
    w->xpath = QStringLiteral("{userDocs}out.csv");
    Tcfg cfg;
    // The window list writes the window's own name first, under a key that differs from
    // the merged signal's "name" only in case.
    cfg.AddStr(QStringLiteral("Win0Name"), QStringLiteral("TableForm1_3"));
    w->SaveToCfg(cfg, QStringLiteral("Win0"));
    const struct
    {
        const char *key, *value;
    } expected[] = {
        {"Win0timeunits", "2"},    {"Win0abstime", "0"},      {"Win0Compress", "1"},
        {"Win0showTC", "0"},       {"Win0TimeClip", "0"},     {"Win0xpath", "{userDocs}out.csv"},
        {"Win0WF0", "0"},          {"Win0WFClip0", "33"},     {"Win0WFcft0", "2"},
        {"Win0WF1", "2"},          {"Win0exp1", "1"},         {"Win0swap1", "0"},
        {"Win0cdatcount1", "2"},   {"Win0S1C0Name", "grp:B"}, {"Win0S1C0WFClip", "62"},
        {"Win0S1C1Name", "grp:A"}, {"Win0S1C1WFcft", "1"},    {"Win0S1C1Exp", "1"},
        {"Win0wflistcount", "2"},
    };
    // The fallback text cannot be mistaken for a stored value, so a missing key is reported as
    // such.
    for (const auto &e : expected)
        EXPECT_EQ(cfg.ReadStr(QLatin1String(e.key), QStringLiteral("<none>")),
                  QLatin1String(e.value))
            << e.key;
    EXPECT_EQ(cfg.ReadStr(QStringLiteral("Win0cdatcount0"), QStringLiteral("<none>")),
              QStringLiteral("<none>")); // a Boolean column has no child states

    auto copy = open();
    copy->LoadFromCfg(cfg, QStringLiteral("Win0"));
    EXPECT_EQ(copy->timeunit, 2);
    EXPECT_EQ(copy->PanTU->text(), QStringLiteral("ms"));
    EXPECT_FALSE(copy->abstime);
    EXPECT_FALSE(copy->showtime);
    EXPECT_EQ(copy->xpath, QStringLiteral("{userDocs}out.csv"));
    QStringList loaded;
    for (int r = 0; r < copy->SignalList()->Count(); ++r)
        loaded << copy->SignalList()->GetSignal(r)->Name;
    EXPECT_EQ(loaded.mid(0, 4), (QStringList{"clk", "grp", "grp:B", "grp:A"}));
    EXPECT_EQ(loaded.size(), 6); // grp:A expanded into its two channels
    EXPECT_EQ(copy->ColumnData(0)->width, 33);
    EXPECT_EQ(copy->ColumnData(2)->width, 62);
    EXPECT_EQ(copy->ColumnData(3)->radix, 1);
    // The merged signal must get its own name back, not the window name that was stored under the
    // similar key.
    ASSERT_NE(copy->SignalList()->MergedSignal(), nullptr);
    EXPECT_EQ(copy->SignalList()->MergedSignal()->Name, w->SignalList()->MergedSignal()->Name);
}

TEST_F(TableTest, LoadingMendsMissingAndDamagedValues)
{
    Tcfg cfg;
    cfg.AddInt64(QStringLiteral("wflistcount"), 3);
    cfg.AddInt64(QStringLiteral("WF0"), 1);
    // Far beyond the allowed width, and so is the time column below; both are held to
    // MaxGridExtent.
    cfg.AddInt64(QStringLiteral("WFClip0"), 2000000000);
    cfg.AddInt64(QStringLiteral("WFcft0"), 0);
    cfg.AddInt64(QStringLiteral("WF1"), 42); // no such signal
    // Has no stored width and the radix value that leaves the choice to the signal, so this column
    // takes its defaults. The unknown signal before it is skipped without ending the load.
    cfg.AddInt64(QStringLiteral("WF2"), 0);
    cfg.AddInt64(QStringLiteral("WFcft2"), 5);
    cfg.AddInt64(QStringLiteral("TimeClip"), 90000);
    // Set beforehand to show that a file without a time unit leads to 9, "Auto", and does not
    // leave the old unit in place.
    w->SetTimeUnit(3);
    w->LoadFromCfg(cfg, QString());
    EXPECT_EQ(names(), (QStringList{"cnt", "clk"}));
    EXPECT_EQ(w->ColumnData(0)->width, MaxGridExtent);
    EXPECT_EQ(w->ColumnData(1)->width, width(3));
    EXPECT_EQ(w->TimeColumn().width, MaxGridExtent);
    EXPECT_EQ(w->timeunit, 9);
    EXPECT_EQ(w->PanTU->text(), QStringLiteral("Auto"));
    Tcfg eight;
    // The value 8 is not accepted as a unit and is turned into 9 as well. This file has no column
    // list either, so loading it also removes the columns from before.
    eight.AddInt64(QStringLiteral("timeunits"), 8);
    w->LoadFromCfg(eight, QString());
    EXPECT_EQ(w->timeunit, 9);
    EXPECT_EQ(w->SignalColumnCount(), 0);
}

TEST_F(TableTest, SignalEventsReExpandAndRelayout)
{
    w->AddSignalColumn(1, -1, 5, true, -1);
    w->ExpandColumn(0);
    w->ColumnData(2)->width = 44;
    man.GetSignal(1)->Name = QStringLiteral("count");
    // Changing the name alone tells nobody; this call makes the table rebuild its columns and
    // title.
    man.SignalChanged(1, SIGEV_RENAMED);
    // The children are made again with the new prefix; the names differ, so defaults.
    EXPECT_EQ(w->SignalList()->GetSignal(2)->Name, QStringLiteral("count:1"));
    // Child settings are matched by name, and "cnt:1" no longer equals "count:1", so the width of
    // 44 is lost.
    EXPECT_EQ(w->ColumnData(2)->width, width(3));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Table: count,0,1,2,3,4,5,6,7"));
}

TEST_F(TableTest, AnExportRequestOfAClosedTableDoesNothing)
{
    int opened = 0;
    // Replaces the file dialog and counts how often it is opened.
    TableExportDialog = [&](TTableExport &E) {
        ++opened;
        E.Path = QStringLiteral("{userDocs}chosen.csv");
    };
    w->AddSignalColumn(1, -1, 5, true, -1);
    // Takes the waiting call out of the request ring and clears the ring, so the test decides when
    // it runs. A fatal assertion cannot be used in a function that returns a value, hence the
    // empty record when nothing was found.
    const auto queued = [] {
        const int32_t slot = FindRequest(REQ_CALL);
        EXPECT_GE(slot, 0);
        const TRequerecord r = slot >= 0 ? RequestRing[size_t(slot)] : TRequerecord();
        ResetRequestQueue();
        return r;
    };
    w->exportlist1Click();
    TRequerecord r = queued();
    EXPECT_TRUE(r.Proc.Invoke(r.Text, r.Value));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w->xpath, QStringLiteral("{userDocs}chosen.csv"));
    w->exportlist1Click();
    r = queued();
    // The window is destroyed between queueing and running, as when a user closes it at once. The
    // call must notice this, return false and leave the dialog closed.
    w.reset();
    EXPECT_FALSE(r.Proc.Invoke(r.Text, r.Value));
    EXPECT_EQ(opened, 1);
    // The function refers to the local counter, so it must not stay in the global hook after this
    // test.
    TableExportDialog = {};
}

} // namespace
} // namespace kel::test
