/*
 * Exercises the waveform window's popup menus without opening them. A test chooses the pressed row
 * or a flag, calls the matching Prepare method to bring texts, checks and enabling up to date,
 * then triggers an action by name and looks at the signal list, markers or view model. The items
 * show the state at the time of the Prepare call, so it is repeated after a change. Deleting a
 * signal goes through the shared request queue, which the test has to run itself.
 */
#include "wavewindowfixture.h"

#include "core/channelmodes.h"
#include "core/requestqueue.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace kel {
namespace {

class WaveMenusTest : public test::WaveWindowFixture
{
protected:
    void SetUp() override
    {
        WaveWindowFixture::SetUp();
        // Filled after the base set-up, so that a reset of the channel modes there cannot undo it.
        CaptureChannelModes.fill(kAnyChannelMode);
    }
    QAction *item(const char *Name)
    {
        QAction *a = win->MenuItem(QString::fromLatin1(Name));
        // A wrong name is recorded as a failure together with the name, and the null result is
        // still returned.
        EXPECT_TRUE(a) << Name;
        return a;
    }
    // The tag is the list row the action works on. An action without data also reads as 0, so a
    // nonzero tag is needed to prove that one was set.
    int32_t tag(const char *Name) { return item(Name)->data().toInt(); }
    // Runs the queued menu requests the way the main form's dispatcher does.
    void runRequests()
    {
        TRequerecord r;
        // The slot goes back to -1 before every fetch, and the loop ends when no request is left.
        // Requests of other kinds, or without a procedure, are taken out but not run.
        for (int32_t slot = -1; FetchRequest(r, slot); slot = -1)
            if (r.Code == REQ_CALL && r.Proc.IsAssigned())
                r.Proc.Invoke(r.Text, r.Value);
    }
};

TEST_F(WaveMenusTest, SignalMenuActsOnTheTopSignalOfAChildRow)
{
    win->Model().ToggleExpand(1); // the bus "count" with four Boolean child rows
    // Rows count from 0 without the header: "clk" is 0, "count" 1, its children 2 to 5 and "off"
    // 6. Row 3 is therefore the second child, and the tags must lead back to row 1.
    win->PressedRow = 3;
    win->PrepareSignalMenu();
    EXPECT_EQ(item("SignalMenu1")->text(), QStringLiteral("count Menu"));
    for (const char *name : {"EditSignal1", "HideSignal1", "Delete1", "Disable1", "ExportSignal1",
                             "ViewinTabularFormat1", "DrawMode1", "ExpandCollapse1"})
        EXPECT_EQ(tag(name), 1) << name;
    EXPECT_TRUE(item("ChildReverse1")->isEnabled());
    EXPECT_EQ(item("Disable1")->text(), QStringLiteral("Disable"));
    QMenu *radix = item("DrawMode1")->menu();
    ASSERT_FALSE(radix->actions().isEmpty());
    EXPECT_EQ(radix->actions().at(0)->text(), QStringLiteral("Hex"));
    EXPECT_TRUE(radix->actions().at(0)->isChecked());
    // The entry's position becomes the draw mode of the bus itself, although a child row was
    // pressed.
    radix->actions().at(1)->trigger();
    EXPECT_EQ(row(1)->Dmode, 1);

    // Hiding through the menu removes the bus with its child rows.
    item("HideSignal1")->trigger();
    EXPECT_EQ(list().Count(), 2);
    // Two signals remain, and the header strip counts as a row too.
    EXPECT_EQ(win->RowCount, 3);

    // A Boolean row has no expansion items; its menu row is itself.
    win->PressedRow = 0;
    win->PrepareSignalMenu();
    EXPECT_EQ(item("SignalMenu1")->text(), QStringLiteral("clk Menu"));
    EXPECT_FALSE(item("ExpandCollapse1")->isVisible());
    // Far beyond the two rows that are left, so there is no signal to name.
    win->PressedRow = 9;
    win->PrepareSignalMenu();
    EXPECT_EQ(item("SignalMenu1")->text(), QStringLiteral("{not on a Signal}"));
}

TEST_F(WaveMenusTest, DisableTellsTheSettingsFormAndTheSearchButtonNamesTheSearch)
{
    int pending = 0;
    win->OnSetupChangesPending = [&pending] { ++pending; };
    win->PressedRow = 0;
    win->PrepareSignalMenu();
    item("Disable1")->trigger();
    EXPECT_FALSE(man.GetSignal(0)->Enabled);
    // The callback has run by the time trigger() returns; unlike a deletion, disabling does not
    // wait for the request queue.
    EXPECT_EQ(pending, 1);
    // The pressed row is unchanged and still finds "clk", so disabling a signal does not take its
    // row out of the list.
    win->PrepareSignalMenu();
    EXPECT_EQ(item("Disable1")->text(), QStringLiteral("Enable"));

    win->CurrentSearchName = [] { return QStringLiteral("Edges"); };
    TMessage selected{WM_KM_SEARCHSELECTED, 0, 0, 0};
    // The window asks for the search name again on this message, so the callback has to be in
    // place first.
    win->DispatchNotify(selected);
    EXPECT_EQ(win->ToolButton(4)->toolTip(), QStringLiteral("Search: Edges(Left/Right)"));
}

TEST_F(WaveMenusTest, SignalMenuWithoutSignalList)
{
    // This window gets no signal manager or list. Both Prepare methods must cope with that, by
    // disabling or hiding entries that need a signal.
    auto bare = std::make_unique<Twavegridwin>();
    bare->FormCreate();
    bare->PrepareSignalMenu();
    EXPECT_EQ(bare->MenuItem(QStringLiteral("SignalMenu1"))->text(),
              QStringLiteral("{no Signals to Select}"));
    EXPECT_FALSE(bare->MenuItem(QStringLiteral("EditSignal1"))->isEnabled());
    EXPECT_FALSE(bare->MenuItem(QStringLiteral("ExportSignal1"))->isEnabled());
    EXPECT_FALSE(bare->MenuItem(QStringLiteral("Delete1"))->isVisible());
    bare->PrepareViewMenu();
    EXPECT_FALSE(bare->MenuItem(QStringLiteral("ShowAllSig1"))->isEnabled());
}

TEST_F(WaveMenusTest, DeleteIsQueuedAndDoesNothingOnceTheSignalIsGone)
{
    win->PressedRow = 2;
    win->PrepareSignalMenu();
    item("Delete1")->trigger();
    EXPECT_EQ(man.SignalCount(), 3); // not yet
    runRequests();
    ASSERT_EQ(man.SignalCount(), 2);
    EXPECT_EQ(list().Count(), 2);
    // Queued, then the signal goes another way first: the request does nothing.
    win->PressedRow = 1;
    win->PrepareSignalMenu();
    item("Delete1")->trigger();
    man.DeleteSignal(1);
    // The manager holds "clk" and "other" now, so index 1 is in use again. A request that went by
    // the index alone would delete "other" and leave one signal instead of two.
    man.AddNewSignal(QStringLiteral("other"), true, QString(), SIGTYPE_BOOLEAN, true, false, 4);
    runRequests();
    EXPECT_EQ(man.SignalCount(), 2);
}

TEST_F(WaveMenusTest, WindowMenuShowsHidesSignalsAndMarkers)
{
    // Takes "clk" out of the view but leaves it in the manager, which is why the submenu still has
    // three entries, with "clk" unchecked.
    list().DeleteRow(0);
    win->UpdateRows();
    win->PrepareViewMenu();
    QMenu *show = item("AddSignal1")->menu();
    ASSERT_EQ(show->actions().size(), 3);
    EXPECT_TRUE(show->actions().at(0)->text().startsWith(QStringLiteral("clk\t| ")));
    EXPECT_FALSE(show->actions().at(0)->isChecked());
    EXPECT_TRUE(show->actions().at(1)->isChecked());
    EXPECT_TRUE(show->actions().at(2)->text().endsWith(QStringLiteral(" ( Disabled )")));
    // Show All with no pressed row appends the missing signal.
    item("ShowAllSig1")->trigger();
    ASSERT_EQ(list().Count(), 3);
    // The signal comes back at the end, behind "count" and "off", and not in its former place at
    // the top.
    EXPECT_EQ(list().GetSignal(2)->Name, QStringLiteral("clk"));
    item("HideAllSig1")->trigger();
    EXPECT_EQ(list().Count(), 0);
    EXPECT_EQ(win->RowCount, 1);

    // Markers: set at the centre, go to, scroll-on-snap entries, clear.
    win->Axis().SetCenterTime(700);
    win->MenuItem(QStringLiteral("SetMarkerM2"))->trigger();
    EXPECT_TRUE(markers.GetMarker(2)->enabled);
    EXPECT_EQ(markers.GetMarker(2)->time, 700);
    markers.GetMarker(4)->sticky = true;
    win->PrepareViewMenu();
    // Entries start at M1, so the sticky M4 is found at position 3.
    const QList<QAction *> snap = item("MarkerBTC1")->menu()->actions();
    ASSERT_EQ(snap.size(), 6);
    EXPECT_EQ(snap.at(0)->text(), QStringLiteral("&1"));
    EXPECT_TRUE(snap.at(3)->isChecked());
    EXPECT_FALSE(snap.at(0)->isChecked());
    win->Axis().SetCenterTime(0);
    win->MenuItem(QStringLiteral("MarkerM2"))->trigger();
    EXPECT_EQ(win->Axis().CenterTime, 700);
    // Made active so that the clearing below has something to reset: a cleared marker must not
    // stay the active one.
    win->Model().ActiveMarkerIndex = 2;
    win->MenuItem(QStringLiteral("ClearMarkerM2"))->trigger();
    EXPECT_FALSE(markers.GetMarker(2)->enabled);
    EXPECT_EQ(win->Model().ActiveMarkerIndex, -1);
}

TEST_F(WaveMenusTest, MarkerQuickMenusAndTheirEnabling)
{
    // No enabled marker: everything but the two check items is off.
    win->PrepareClearFlagMenu();
    for (const char *name : {"ClearAll1", "ClearCompliments1", "LockAllSplitPairs1",
                             "UnLockAllSplitPairs1", "SetScrolltoonSnap1", "ClearScrolltoonSnap1"})
        EXPECT_FALSE(item(name)->isEnabled()) << name;
    EXPECT_TRUE(item("ShowStaticMeasurements1")->isChecked());
    // M3 split and unlocked.
    markers.PlaceMarker(3, true, false, 100);
    markers.ActivateMarker(3, win->LinkGroup(), true);
    win->PrepareClearFlagMenu();
    // M3 is neither locked nor set to scroll on snap, so in each pair of opposite entries just the
    // one that would change something is enabled.
    const struct
    {
        const char *name;
        bool enabled;
    } split[] = {{"ClearAll1", true},          {"ClearCompliments1", true},
                 {"LockAllSplitPairs1", true}, {"UnLockAllSplitPairs1", false},
                 {"SetScrolltoonSnap1", true}, {"ClearScrolltoonSnap1", false}};
    for (const auto &e : split)
        EXPECT_EQ(item(e.name)->isEnabled(), e.enabled) << e.name;

    // The complement flag of M3.
    win->PrepareMarkerFlagMenu(9);
    // Flag 9 is 3 + 6, the complement half of M3, so the entry for the other half offers the main
    // marker. Flag 2 further down is the main half of M2.
    EXPECT_EQ(item("MarkerQuickMenu1")->text(), QStringLiteral("Quick Menu - M3c"));
    EXPECT_EQ(item("GotoCompliment1")->text(), QStringLiteral("   Goto Main Marker"));
    EXPECT_TRUE(item("Split1")->isChecked());
    win->PrepareMarkerFlagMenu(2); // M2 is not split
    EXPECT_FALSE(item("ZoomtoSplitPair1")->isVisible());

    // Clear All drops the active marker of every link group.
    for (const auto &g : LinkGroups)
        g->SetActiveMarkerIndex(3);
    item("ClearAll1")->trigger();
    EXPECT_FALSE(markers.GetMarker(3)->enabled);
    for (const auto &g : LinkGroups)
        EXPECT_EQ(g->ActiveMarkerIndex(), -1);

    // Value source: radio items.
    win->MenuItem(QStringLiteral("MousePosition1"))->trigger();
    EXPECT_EQ(win->Model().ColumnValueSource, 2);
    // The checks are compared after this call, which brings them in line with the value source
    // held in the model.
    win->PrepareMarkerColMenu();
    EXPECT_TRUE(item("MousePosition1")->isChecked());
    EXPECT_FALSE(item("CenterTimeReference1")->isChecked());
}

} // namespace
} // namespace kel
