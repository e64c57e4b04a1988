/*
 * Exercises the ties between a dock window and the rest of the program: signal manager, focus
 * list, link groups, font chooser, snapping and dock site. Windows come from the fixture, and
 * where a test has to decide an answer itself, such as whether the application is active or which
 * side a site has, it puts a lambda into WindowEnvironment or DockLink. The handlers that a click
 * or an activation would reach are then called directly. Results are read from the window's state,
 * from what its spy class recorded, or from the request queue.
 */
#include "windowfixture.h"

#include "core/canvas.h"
#include "core/tcolor.h"
#include "coreui/animateman.h"
#include "signals/sigman.h"
#include "signals/signallist.h"

#include <QAction>
#include <QFontDatabase>
#include <QListView>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>

namespace kel::test {
namespace {

using WindowLinks = WindowFixture;

// Keeps the calls in order of arrival, so a test can check how many came as well as what they
// carried.
class EventSpy : public SpyWindow
{
public:
    void SignalsChanged(uint8_t Event, int32_t Row) override { events.emplace_back(Event, Row); }
    std::vector<std::pair<uint8_t, int32_t>> events;
};

TEST_F(WindowLinks, SignalManagerGivesTheWindowAListAndItsNotifications)
{
    // Declared ahead of the window, so it is destroyed after it: if an assertion ends the test
    // early, the window still goes while the manager exists.
    TSigMan man;
    auto w = makeWindow<EventSpy>();
    w->SetSigMan(&man);
    ASSERT_NE(w->SignalList(), nullptr);
    EXPECT_TRUE(man.WindowNotifyList.Contains(w.get()));
    w->SignalList()->Notify(4, -1);
    ASSERT_EQ(w->events.size(), 1u);
    EXPECT_EQ(w->events[0], std::make_pair(uint8_t(4), -1));
    // The manager's own notifications take another path than the list's: they land in received
    // with the value in LParam, while the list's arrive through SignalsChanged.
    man.NotifyWindows(TNotifySender(nullptr), WM_KM_REFRESH, 1);
    ASSERT_EQ(w->received.size(), 1u);
    EXPECT_EQ(w->received[0].LParam, 1);

    w.reset(); // the window's list goes with it
    EXPECT_EQ(man.WindowNotifyList.Count(), 0);
}

TEST_F(WindowLinks, FocusFollowsActivationAndHighlightsTheGroup)
{
    auto a = makeWindow<SpyWindow>();
    auto b = makeWindow<SpyWindow>();
    for (auto *w : {a.get(), b.get()}) {
        w->linkable = true;
        w->SetFocusMan(focus.get());
        w->show();
    }
    a->SetLinkGroup(1);
    b->SetLinkGroup(1);
    std::vector<bool> previous;
    // The hook is handed the focus state from before the change. The single false expected below
    // shows that it ran once, on the step from unfocused to focused.
    a->dofocusedwin = [&](bool Prev) { previous.push_back(Prev); };
    a->Setfocussed(true);
    EXPECT_TRUE(a->focussed());
    EXPECT_EQ(focus->FocusedWindow(), a.get());
    EXPECT_TRUE(a->LinkHighlight());
    EXPECT_EQ(previous, std::vector<bool>{false});
    EXPECT_TRUE(a->NeedRepaint);

    // Not while a project loads, nor while the application is inactive.
    a->Setfocussed(false);
    ProjectLoading = true;
    a->Setfocussed(true);
    EXPECT_FALSE(a->focussed());
    // Cleared before the next attempt, so that the inactive application is the one thing left that
    // can refuse the focus.
    ProjectLoading = false;
    WindowEnvironment.ApplicationActive = [] { return false; };
    a->Setfocussed(true);
    EXPECT_FALSE(a->focussed());
    WindowEnvironment.ApplicationActive = [] { return true; };

    // A window that does not count as active does not take the focus.
    WindowEnvironment.WindowActive = [&](const Tbasekmform &W) { return &W == b.get(); };
    a->Setfocussed(true);
    EXPECT_FALSE(a->focussed());
    // The hook above reports b as active, so the call that failed for a succeeds here.
    b->Setfocussed(true);
    EXPECT_TRUE(b->focussed());
    EXPECT_EQ(focus->FocusedWindow(), b.get());
}

TEST_F(WindowLinks, LinkPanelColoursFollowTheHighlight)
{
    SelectTheme(2, true);
    auto w = makeWindow<SpyWindow>(300, 400);
    w->linkable = true;
    w->SetFocusMan(focus.get());
    w->show();
    w->RelayoutToolbar();
    EXPECT_FALSE(w->PanLinkGroup->isHidden());
    w->SetLinkGroup(0); // highlighted: the group is the focused one
    w->UpdateLinkGroupPanel();
    const QImage on = w->PanLinkGroup->grab().toImage();
    EXPECT_EQ(on.pixelColor(3, 3), ToQColor(GetThemeColor(tciSignalBG)));
    // UpdateLinkGroupPanel is not called again: the setter by itself has to be enough for the next
    // grab to show another colour.
    w->SetLinkHighlight(false);
    const QImage off = w->PanLinkGroup->grab().toImage();
    EXPECT_NE(off.pixelColor(3, 3), ToQColor(GetThemeColor(tciSignalBG)));
    // Setting this variable to a directory keeps a picture of the window for viewing; the test
    // result does not depend on it.
    if (qEnvironmentVariableIsSet("KEL_GRAB_DIR"))
        w->grab().save(qEnvironmentVariable("KEL_GRAB_DIR") + QStringLiteral("/linked.png"));
}

TEST_F(WindowLinks, AllGroupsMembershipJoinsAndLeavesEveryGroup)
{
    auto w = makeWindow<SpyWindow>();
    w->linkable = true;
    w->SetLinkGroup(LINKGROUP_ALL);
    for (auto &g : LinkGroups)
        EXPECT_TRUE(g->Contains(w.get()));
    // Leaving has to undo each of the memberships gained above, not just one.
    w->SetLinkGroup(-1);
    for (auto &g : LinkGroups)
        EXPECT_FALSE(g->Contains(w.get()));
}

TEST_F(WindowLinks, FontCommandsUseTheChooserAndReportTheChange)
{
    auto w = makeWindow<SpyWindow>();
    int changed = 0;
    w->onFontChange = [&] { ++changed; };
    QFont offered;
    bool fixedOnly = false;
    // F goes in holding the window's present font and comes out holding the choice; returning true
    // makes the window adopt it. Here 10 points are offered and Courier 12 bold comes back.
    WindowEnvironment.ChooseFont = [&](QFont &F, bool Fixed, QWidget *) {
        offered = F;
        fixedOnly = Fixed;
        F = MakeFont(QStringLiteral("Courier"), 12, true);
        return true;
    };
    w->ChangeFont1Click();
    EXPECT_TRUE(fixedOnly);
    EXPECT_EQ(offered.pointSize(), 10);
    EXPECT_EQ(w->font().pointSize(), 12);
    EXPECT_TRUE(w->font().bold());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(pending(REQ_VIEWCHANGED), 1);

    WindowEnvironment.ChooseFont = [](QFont &, bool, QWidget *) { return false; };
    w->SelectAnyFont1Click(); // cancelled: nothing changes
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(w->font().pointSize(), 12);

    // Reset means Arial 8 without style, not the 10 points the window began with, and it counts as
    // a second change.
    w->ResetFont1Click();
    EXPECT_EQ(w->FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(w->font().pointSize(), 8);
    EXPECT_FALSE(w->font().bold());
    EXPECT_EQ(changed, 2);
}

// "Select Fixed Width Font" lists fixed-pitch families only; "Select Any Font" lists all.
TEST_F(WindowLinks, TheFixedWidthFontDialogListsOnlyFixedPitchFamilies)
{
    auto w = makeWindow<SpyWindow>();
    // Without a chooser hook the window brings up its own dialog, which reaches the ModalRunner
    // set below.
    WindowEnvironment.ChooseFont = nullptr;
    TAniman animan;
    QStringList listed;
    // Takes the place of the modal loop: it reads the families off the dialog's list view and
    // answers with a cancel, so nothing waits for a user. The list is emptied on each run to keep
    // the two commands apart.
    animan.ModalRunner = [&](QDialog &D) {
        listed.clear();
        if (auto *list = D.findChild<QListView *>())
            for (int r = 0; r < list->model()->rowCount(); ++r)
                listed << list->model()->index(r, 0).data().toString();
        return int(mrCancel);
    };
    w->ChangeFont1Click();
    // An empty list would pass the loop below without a single family being checked.
    ASSERT_FALSE(listed.isEmpty());
    for (const QString &family : listed)
        EXPECT_TRUE(QFontDatabase::isFixedPitch(family)) << family.toStdString();
    w->SelectAnyFont1Click();
    EXPECT_EQ(listed.size(), QFontDatabase::families().size());
}

TEST_F(WindowLinks, SnapsToOtherFloatingWindowsWithinSixPixels)
{
    auto a = makeWindow<SpyWindow>(200, 150);
    auto b = makeWindow<SpyWindow>(200, 150);
    a->move(100, 100);
    a->show();
    b->show();
    const QRect frame = a->frameGeometry();
    // Both coordinates are passed by reference and corrected separately. x starts 4 pixels left of
    // a's right edge and y 3 below its top, so both are within reach and end exactly on those
    // edges.
    int32_t x = RectRight(frame) - 4, y = frame.top() + 3;
    EXPECT_TRUE(b->SnapToWindows(x, y, 200, 150));
    EXPECT_EQ(x, RectRight(frame));
    EXPECT_EQ(y, frame.top());
    // 20 pixels to the right and 300 down is out of reach of a window 150 high, so the call
    // reports false.
    int32_t fx = RectRight(frame) + 20, fy = frame.top() + 300;
    EXPECT_FALSE(b->SnapToWindows(fx, fy, 200, 150));
}

TEST_F(WindowLinks, DockingHooksDecideHostPlacementAndUndock)
{
    QWidget site;
    site.resize(600, 600);
    // The site owns this window as its parent. The explicit delete further down also takes it off
    // the site's child list, so it is not destroyed twice.
    auto *w = new SpyWindow(&site);
    w->FormCreate();
    w->resize(300, 400); // tall, but docked in a bottom panel: controls at the left
    DockLink.SiteAlign = [&](const QWidget *S) {
        return S == &site ? TAlign::alBottom : TAlign::alNone;
    };
    int floated = 0;
    DockLink.FloatForm = [&](Tbasekmform *) { ++floated; };
    site.show();
    w->RelayoutToolbar();
    EXPECT_TRUE(w->IsDocked());
    EXPECT_TRUE(w->ToolbarAtLeft());
    w->PopupMenu2Popup();
    EXPECT_TRUE(w->FindMenuItem(QStringLiteral("Undock1"))->isVisible());
    w->Undock1Click();
    EXPECT_EQ(floated, 1);

    // After leaving a site the layout is refreshed later, by a guarded call.
    w->FormUnDock();
    TRequerecord req;
    int32_t slot = -1;
    ASSERT_TRUE(FetchRequest(req, slot));
    EXPECT_EQ(req.Code, REQ_RAISEWINDOW);
    EXPECT_EQ(req.Value, 8);
    // The second fetch starts out like the first. The order matters: the raise request comes out
    // ahead of the guarded call.
    slot = -1;
    ASSERT_TRUE(FetchRequest(req, slot));
    EXPECT_EQ(req.Code, REQ_CALL);
    delete w;
    // The request outlives its window, so invoking it has to return false instead of reaching into
    // the deleted object.
    EXPECT_FALSE(req.Proc.Invoke({}, 0));
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

// Counts the invalidations without passing them on to the base class; commands are ignored.
class ToolSpy : public Tkmtoolwin
{
public:
    void DoCommand(int32_t) override {}
    void InvalidateView() override { ++invalidations; }
    int invalidations = 0;
};

TEST_F(WindowLinks, ToolWindowRepaintsWhenItsFocusChanges)
{
    auto w = makeWindow<ToolSpy>();
    w->SetFocusMan(focus.get());
    w->show();
    EXPECT_EQ(w->ClassTitle(), QStringLiteral("Tool Window"));
    // Creating and showing the window may already have invalidated it, so counting starts again
    // just before the activation.
    w->invalidations = 0;
    w->FormActivate();
    EXPECT_TRUE(w->focussed());
    EXPECT_GE(w->invalidations, 1);
    w->FormDeactivate();
    EXPECT_FALSE(w->focussed());
    ProjectLoading = true;
    w->FormActivate();
    EXPECT_FALSE(w->focussed());
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

// Counts the tooltip events that get as far as the control itself. Returning true ends their
// handling there; other events go the usual way through QWidget.
class HintTarget : public QWidget
{
public:
    int tips = 0;

protected:
    bool event(QEvent *E) override
    {
        if (E->type() == QEvent::ToolTip) {
            ++tips;
            return true;
        }
        return QWidget::event(E);
    }
};

TEST_F(WindowLinks, ToolStripHintsFollowShowHints)
{
    auto w = makeWindow<SpyWindow>();
    // Created without a parent; AddToolControl moves it into kmtoolbar, which owns it from then
    // on.
    auto *button = new HintTarget;
    button->resize(30, 30);
    w->AddToolControl(button, 4);
    w->show();
    EXPECT_EQ(button->parentWidget(), w->kmtoolbar);
    QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    // The same event is sent twice with just this switch changed. While it is off, the event is
    // stopped before it reaches the control.
    w->ShowHints = false;
    QApplication::sendEvent(button, &tip);
    EXPECT_EQ(button->tips, 0);
    w->ShowHints = true;
    QApplication::sendEvent(button, &tip);
    EXPECT_EQ(button->tips, 1);
}

} // namespace
} // namespace kel::test
