/*
 * Checks how a view is saved to and loaded from a configuration, and when option changes are
 * reported. A test usually sets up a view, saves it under a key prefix, and loads the result into
 * a view to compare rows, axis and history. Other tests write the keys by hand, to feed in
 * missing, out-of-range or contradictory values. Each view has its own signal list in the shared
 * signal manager, so the rows of one view do not affect those of another.
 */
#include "waveview/waveviewmodel.h"

#include "wavefixture.h"

#include "core/capturescale.h"
#include "core/cfgclass.h"
#include "core/channelmodes.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "signals/SignalMan.h"
#include "signals/signaltypes.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

// A signal manager with a Boolean signal "clk" and a four-channel bus "data", and a view
// attached to its own signal list.
class WaveViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::ResetWaveGlobals();
        // The last argument is a channel mask: 1 is channel 0, and 0x1E (binary 11110) is channels
        // 1 to 4.
        man.AddNewSignal(QStringLiteral("clk"), true, QString(), SIGTYPE_BOOLEAN, true, false, 1);
        man.AddNewSignal(QStringLiteral("data"), true, QString(), SIGTYPE_BUS, true, false, 0x1E);
        attach(view, QStringLiteral("Wavegrid7"));
    }
    void TearDown() override { ResetCaptureScale(); }

    // Gives the view a name and its own signal list, then a width and columns to lay its axis out
    // with. The name matters for loading, since a view named MainWaveViewName treats its rows
    // differently.
    void attach(TWaveViewModel &V, const QString &Name)
    {
        V.Name = Name;
        V.Attach(&man, man.AddSignalList(&V));
        V.Axis.AreaWidth = 1000;
        V.Axis.Columns = DefaultWaveColumns(1000);
    }
    Tcfg saved(TWaveViewModel &V, const QString &Prefix = QStringLiteral("Win1"))
    {
        Tcfg cfg;
        V.SaveToCfg(cfg, Prefix);
        return cfg;
    }

    TSigMan man;
    TWaveViewModel view;
};

// Sets values that differ from the defaults, checks the written text key by key, then loads it
// into a second view. The settings of a row carry the row number as suffix, and those of a child
// carry both numbers, as in S1C0 for the first child of row 1.
TEST_F(WaveViewModelTest, SavesAndLoadsEveryKey)
{
    view.AddAllSignals();
    ASSERT_EQ(view.Signals()->Count(), 2);
    TGridSig *bus = view.RowData(1);
    bus->Dmode = 1;
    bus->rowheight = 77;
    bus->ShowMeasure = true;
    bus->Plotndx = 2;
    bus->swap = false;
    TSignal *busSignal = view.Signals()->GetSignal(1);
    ASSERT_TRUE(busSignal->Expandable);
    // One entry for each channel group of the bus. Only the first is marked as expanded, which is
    // what Win1S1C0Exp checks.
    for (int32_t g = 0; g < busSignal->GetChanGroupCount(); ++g) {
        QString name;
        busSignal->GetChanGroupName(g, name);
        bus->ChildSettings.push_back(
            {QStringLiteral(":") + name, false, g == 0, false, 3, QStringLiteral("Octal"), 40, 5});
    }
    ASSERT_FALSE(bus->ChildSettings.empty());
    const QString childName = bus->ChildSettings[0].Name;
    view.ActiveMarkerIndex = 3;
    view.ColumnValueSource = 2;
    view.InstantMeasure = false;
    view.SetScrollNView(true);
    view.Axis.SetZoomIndex(14);
    view.Axis.RecalcTimeAxis(false);
    view.Axis.SetCenterTime(-4242);
    view.Axis.CenterPixel = view.Axis.CenterGridX();

    Tcfg cfg = saved(view);
    // The bus has display mode 1, but the number is written as -1 and the mode is carried by its
    // name, "Decimal". The centre time is written under two spellings of its key.
    const struct
    {
        const char *key;
        const char *value;
    } expected[] = {
        {"Win1centertime", "-4242"},
        {"Win1CenterTime", "-4242"},
        {"Win1ZoomIndex", "14"},
        {"Win1AMnView", "1"},
        {"Win1AMstatic", "1"},
        {"Win1myAMI", "3"},
        {"Win1showIMM", "0"},
        {"Win1MCVs", "2"},
        {"Win1myDFRH", "36"},
        {"Win1WF0", "0"},
        {"Win1WFcft0", "2"},
        {"Win1Dmode1", "-1"},
        {"Win1DmodeStr1", "Decimal"},
        {"Win1rowheight1", "77"},
        {"Win1ShowMeasure1", "1"},
        {"Win1Plotndx1", "2"},
        {"Win1swap1", "0"},
        {"Win1S1C0Exp", "1"},
        {"Win1S1C0DmodeStr", "Octal"},
        {"Win1wflistcount", "2"},
        {"Win1VHcount", "2"},
    };
    for (const auto &e : expected)
        EXPECT_EQ(cfg.ReadStr(QLatin1String(e.key), QStringLiteral("<none>")),
                  QLatin1String(e.value))
            << e.key;
    EXPECT_EQ(cfg.ReadStr(QStringLiteral("Win1S1C0Name"), QString()), childName);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("Win1cdatcount1"), 0),
              int64_t(bus->ChildSettings.size()));
    EXPECT_EQ(cfg.ReadStr(QStringLiteral("Win1rowheight0"), QStringLiteral("<none>")),
              QStringLiteral("<none>")); // the default height is not written
    EXPECT_EQ(cfg.ReadStr(QStringLiteral("Win1cdatcount0"), QStringLiteral("<none>")),
              QStringLiteral("<none>")); // a Boolean signal has no child settings

    // The copy uses the same signal manager, so the stored signal numbers mean the same signals,
    // but its rows are its own.
    TWaveViewModel copy;
    attach(copy, QStringLiteral("Wavegrid8"));
    copy.LoadFromCfg(cfg, QStringLiteral("Win1"));
    EXPECT_EQ(copy.Axis.ZoomIndex, 14);
    EXPECT_EQ(copy.Axis.CenterTime, -4242);
    EXPECT_EQ(copy.ActiveMarkerIndex, 3);
    EXPECT_EQ(copy.ColumnValueSource, 2);
    EXPECT_FALSE(copy.InstantMeasure);
    // The copy must get its rows from the file alone, as none were added to it.
    EXPECT_TRUE(copy.ScrollNView);
    ASSERT_EQ(copy.Signals()->Count(), 2);
    const TGridSig *b = copy.RowData(1);
    EXPECT_EQ(b->Dmode, 1);
    EXPECT_EQ(b->rowheight, 77);
    EXPECT_TRUE(b->ShowMeasure);
    EXPECT_EQ(b->Plotndx, 2);
    EXPECT_FALSE(b->swap);
    EXPECT_EQ(copy.RowData(0)->WFcft, 2);
    EXPECT_EQ(copy.Axis.History.Count, view.Axis.History.Count);
    EXPECT_EQ(copy.Axis.History.Write, view.Axis.History.Write);
    // A second save gives the same lines.
    EXPECT_EQ(saved(copy).Lines().join(QLatin1Char('\n')), cfg.Lines().join(QLatin1Char('\n')));
}

TEST_F(WaveViewModelTest, LoadEdgeCases)
{
    // No rows stored: every signal is shown with defaults.
    Tcfg empty;
    view.LoadFromCfg(empty, QStringLiteral("Win1"));
    EXPECT_EQ(view.Signals()->Count(), 2);

    // Of the three stored rows only the middle one names an existing signal. It becomes row 0,
    // although its settings are stored with suffix 1.
    Tcfg cfg;
    cfg.AddInt64(QStringLiteral("Win1wflistcount"), 3);
    cfg.AddInt64(QStringLiteral("Win1WF0"), 7); // no such signal: skipped
    cfg.AddInt64(QStringLiteral("Win1WF1"), 1);
    cfg.AddInt64(QStringLiteral("Win1Dmode1"), 2);
    cfg.AddStr(QStringLiteral("Win1DmodeStr1"), QStringLiteral("Octal"));
    cfg.AddInt64(QStringLiteral("Win1rowheight1"), 5); // below the default
    cfg.AddInt64(QStringLiteral("Win1WF2"), -4);
    // Ring positions are clamped to 0 to 255, so 300 becomes 255 and -9 becomes 0. A negative back
    // count becomes 0.
    cfg.AddInt64(QStringLiteral("Win1VHview"), 300);
    cfg.AddInt64(QStringLiteral("Win1VHwrite"), -9);
    cfg.AddInt64(QStringLiteral("Win1VHcount"), 4);
    cfg.AddInt64(QStringLiteral("Win1VHbcount"), -2);
    cfg.AddInt64(QStringLiteral("Win1centertime"), INT64_MAX);
    // Loading replaces the rows from the load before, so the count goes from 2 to 1.
    view.LoadFromCfg(cfg, QStringLiteral("Win1"));
    ASSERT_EQ(view.Signals()->Count(), 1);
    EXPECT_EQ(view.RowData(0)->Dmode, 2); // "Dmode" above 0 wins over the name
    EXPECT_EQ(view.RowData(0)->rowheight, view.DefaultRowHeight);
    const TViewHistory &h = view.Axis.History;
    EXPECT_EQ(h.View, 255);
    EXPECT_EQ(h.Write, 0);
    EXPECT_EQ(h.BackCount, 0);
    EXPECT_LE(view.Axis.CenterTime, ViewTimeLimit);
    EXPECT_GE(view.Axis.CenterTime, -ViewTimeLimit);

    // "Dmode" -1 takes the name.
    cfg.SetInt64(QStringLiteral("Win1Dmode1"), -1);
    view.LoadFromCfg(cfg, QStringLiteral("Win1"));
    // "Octal" is mode 3 of this bus, which differs from the 2 stored before, so the result shows
    // which key was used.
    EXPECT_EQ(view.RowData(0)->Dmode, 3);
}

// Without any VH keys there is no history entry to show, and the empty history must not overwrite
// the stored zoom and centre.
TEST_F(WaveViewModelTest, AViewWithoutHistoryKeepsItsStoredZoomAndCentre)
{
    Tcfg cfg;
    cfg.AddInt64(QStringLiteral("Win1ZoomIndex"), 17);
    cfg.AddInt64(QStringLiteral("Win1centertime"), 5000);
    view.LoadFromCfg(cfg, QStringLiteral("Win1"));
    EXPECT_EQ(view.Axis.ZoomIndex, 17);
    EXPECT_EQ(view.Axis.CenterTime, 5000);
}

// No centre time is stored outside the history, so the result comes from entry 1, and INT64_MIN
// has to be clamped before it is used.
TEST_F(WaveViewModelTest, HistoryTimesAreClampedOnLoad)
{
    Tcfg cfg;
    cfg.AddInt64(QStringLiteral("Win1VHcount"), 1);
    cfg.AddInt64(QStringLiteral("Win1VHview"), 1);
    cfg.AddInt64(QStringLiteral("Win1VHwrite"), 1);
    cfg.AddInt64(QStringLiteral("Win1VHzi1"), 53);
    cfg.AddInt64(QStringLiteral("Win1VHct1"), INT64_MIN);
    view.LoadFromCfg(cfg, QStringLiteral("Win1"));
    EXPECT_EQ(view.Axis.CenterTime, -ViewTimeLimit);
    view.Axis.ScrollDivisions(-10); // no overflow at the limit
    EXPECT_EQ(view.Axis.CenterTime, -ViewTimeLimit);
}

// The main view has one row and the saved view two, so the row count tells whether rows were
// loaded. LoadFromCfg leaves the main view's rows and history alone, and LoadMainViewFromCfg takes
// them over.
TEST_F(WaveViewModelTest, BuiltInViewsLoadRowsOnlyFromTheirOwnSection)
{
    TWaveViewModel main;
    attach(main, MainWaveViewName);
    main.AddSignalRow(1, true, -1, 40, 0, 5, false);
    view.AddAllSignals();
    view.Axis.SetCenterTime(900);
    // The empty prefix writes the keys without any view name in front, which is how the main view
    // reads them below.
    Tcfg cfg = saved(view, QString());

    main.LoadFromCfg(cfg, QString()); // rows and history stay as they are
    EXPECT_EQ(main.Signals()->Count(), 1);
    EXPECT_EQ(main.Axis.History.Count, 0);

    main.LoadMainViewFromCfg(cfg, false, 1);
    EXPECT_EQ(main.Signals()->Count(), 2);
    EXPECT_EQ(main.Axis.CenterTime, 900);

    // Converted from a file at two ticks per nanosecond.
    TimeScale = 2;
    // With TimeScale at 2 and 1 passed in, the stored centre time of 900 is doubled to 1800.
    main.LoadMainViewFromCfg(cfg, true, 1);
    EXPECT_EQ(main.Axis.CenterTime, 1800);
}

// A view that was never attached has no signal list, so saving must do without one and leave out
// the row count along with the rows.
TEST_F(WaveViewModelTest, UnattachedViewWritesOnlyItsKeys)
{
    TWaveViewModel loose;
    Tcfg cfg = saved(loose);
    EXPECT_EQ(cfg.Count(), 10);
    EXPECT_EQ(cfg.ReadStr(QStringLiteral("Win1wflistcount"), QStringLiteral("<none>")),
              QStringLiteral("<none>"));
}

TEST_F(WaveViewModelTest, OptionChangesMarkTheProjectModified)
{
    int changed = 0;
    view.OnViewChanged = [&] { ++changed; };
    // These two calls set the values a new view already has, so nothing is reported. The opposite
    // values below are real changes and report once each.
    view.SetScrollNView(false);
    view.SetStaticMeasure(true);
    EXPECT_EQ(changed, 0);
    view.SetScrollNView(true);
    view.SetStaticMeasure(false);
    EXPECT_EQ(changed, 2);
}

} // namespace
} // namespace kel
