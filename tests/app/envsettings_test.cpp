/*
 * Tests the environment dialog, first alone and then through the main form's menu. In the first
 * group SendToWaveViews is replaced by a recorder, so clicks change the real preference globals
 * while the messages to the views are only collected and compared. In the second group the dialog
 * is opened from the Configure menu and the messages take their normal way. Those tests check the
 * wave view itself and whether the project counts as modified after OK.
 */
#include "appfixture.h"

#include "app/envsettings.h"
#include "app/projectstore.h"
#include "app/slides.h"
#include "core/kmmessages.h"
#include "waveview/kmwavegridwin.h"
#include "waveview/wavemouse.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace kel {
namespace {

struct Sent
{
    uint32_t Msg;
    int32_t WParam, LParam;
    bool operator==(const Sent &O) const
    {
        // Whole messages are compared, so the tests on sent also fix their order, number and
        // parameters.
        return Msg == O.Msg && WParam == O.WParam && LParam == O.LParam;
    }
};

// Clicks an item of a shown list, on its check box (left end) or on its text.
void clickItem(QListWidget *List, int Row, bool OnBox)
{
    // The position comes from the laid-out list, so the dialog must be shown first. Half a row
    // height in from the left edge lands on the check box.
    const QRect r = List->visualItemRect(List->item(Row));
    const QPoint at = OnBox ? QPoint(r.left() + r.height() / 2, r.center().y()) : r.center();
    // An item view gets its mouse events through its viewport, not through the list widget itself.
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, at);
}

bool checked(QListWidget *List, int Row)
{
    return List->item(Row)->checkState() == Qt::Checked;
}

class EnvSettings : public test::AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // One of the tests below flips this global, so it is set back by hand before and after
        // each test.
        ClickBringsCenterToEdge = false;
    }
    void TearDown() override
    {
        ClickBringsCenterToEdge = false;
        AppFixture::TearDown();
    }
    // A shown dialog whose messages to the views are recorded.
    std::unique_ptr<TENVform> open()
    {
        auto env = std::make_unique<TENVform>();
        // Must be in place before the first click. It writes into the fixture, so the dialog may
        // not outlive it.
        env->SendToWaveViews = [this](uint32_t Msg, int32_t W, int32_t L) {
            sent.push_back({Msg, W, L});
        };
        env->show();
        return env;
    }
    std::vector<Sent> sent;
};

TEST_F(EnvSettings, ListsShowThePreferencesAndPartnersToggleTogether)
{
    Prefs.AutoSave = true;
    Prefs.StartUpSel = false;
    PlaySounds = true;
    ShowHGrids = false;
    // Opened only after the globals are set, because the lists are checked against the values they
    // had at this point.
    auto env = open();
    QListWidget *gen = env->GenOpList;
    ASSERT_EQ(gen->count(), GeneralOptionCount);
    ASSERT_EQ(env->WaveOpList->count(), WaveOptionCount);
    // Rows 0 and 1 are two sides of AutoSave, and rows 2 and 3 two sides of StartUpSel, so exactly
    // one of each pair is checked.
    EXPECT_TRUE(checked(gen, 0));
    EXPECT_FALSE(checked(gen, 1));
    EXPECT_FALSE(checked(gen, 2));
    EXPECT_TRUE(checked(gen, 3));
    EXPECT_TRUE(checked(gen, 5));
    EXPECT_FALSE(checked(env->WaveOpList, 2));
    EXPECT_EQ(env->RHedit->text(), QString::number(DRowH));
    EXPECT_FALSE(env->Bresetrows->isEnabled());

    // A click on the text and a click on the box each toggle exactly once.
    clickItem(gen, 1, false);
    EXPECT_FALSE(Prefs.AutoSave);
    EXPECT_TRUE(checked(gen, 1));
    EXPECT_FALSE(checked(gen, 0));
    EXPECT_FALSE(Prefs.FileAssocCheck);
    clickItem(gen, 2, true);
    EXPECT_TRUE(Prefs.StartUpSel);
    EXPECT_TRUE(checked(gen, 2));
    EXPECT_FALSE(checked(gen, 3));
    clickItem(gen, 5, true);
    EXPECT_FALSE(PlaySounds);
    EXPECT_FALSE(checked(gen, 5));
    EXPECT_TRUE(sent.empty()); // general switches leave the views alone
}

TEST_F(EnvSettings, EveryItemSwitchesItsOwnPreference)
{
    // Each row is paired with a function that reads its global anew, so the same one serves before
    // and after the click. Rows 0 to 3 and 5 are left out, as the test above covers them.
    const std::vector<std::pair<int, std::function<bool()>>> general = {
        {4, [] { return Prefs.PlayTrigger; }},   {6, [] { return DebugPlugins; }},
        {7, [] { return Prefs.RunClear; }},      {8, [] { return GlobalSaveDefault; }},
        {9, [] { return Prefs.ShowTemplates; }}, {10, [] { return Prefs.TemplateAcq; }},
        {11, [] { return HideTitles; }},         {12, [] { return Prefs.SlideStart; }},
        {13, [] { return SignalEditPreview; }},
    };
    // Row 6, the gutter, is missing because it also changes the row height and sends a second
    // message; it has its own test.
    const std::vector<std::pair<int, std::function<bool()>>> wave = {
        {0, [] { return ShowVGrids; }},
        {1, [] { return ShowGCenter; }},
        {2, [] { return ShowHGrids; }},
        {3, [] { return SnapToFrames; }},
        {4, [] { return SnapToBooleanCycle; }},
        {5, [] { return AMhideOSD; }},
        {7, [] { return ClickBringsCenterToEdge; }},
    };
    auto env = open();
    for (const auto &[row, value] : general) {
        SCOPED_TRACE(GeneralOptionCaptions[size_t(row)]);
        const bool before = value();
        clickItem(env->GenOpList, row, false);
        // Compared with the value before the click, so the test does not depend on the defaults.
        EXPECT_EQ(value(), !before);
        EXPECT_EQ(checked(env->GenOpList, row), !before);
    }
    for (const auto &[row, value] : wave) {
        SCOPED_TRACE(WaveOptionCaptions[size_t(row)]);
        const bool before = value();
        sent.clear();
        clickItem(env->WaveOpList, row, false);
        EXPECT_EQ(value(), !before);
        EXPECT_EQ(sent, (std::vector<Sent>{{WM_KM_REFRESH, 0, 0}}));
    }
}

TEST_F(EnvSettings, GutterStepsTheDefaultRowHeightAndTellsTheViews)
{
    UseGutter = false;
    DRowH = 36;
    auto env = open();
    env->RHedit->setText("40"); // a pending edit is replaced by the stepped height
    clickItem(env->WaveOpList, 6, true);
    EXPECT_TRUE(UseGutter);
    // The gutter adds 16 to the row height: 36 becomes 52, and switching it off gives 36 again.
    EXPECT_EQ(DRowH, 52);
    // The refresh comes first, then the step with 1 for on or 0 for off and the new default
    // height.
    EXPECT_EQ(sent, (std::vector<Sent>{{WM_KM_REFRESH, 0, 0}, {WM_KM_ROWHEIGHTSTEP, 1, 52}}));
    EXPECT_EQ(env->RHedit->text(), "52");
    EXPECT_FALSE(env->Bresetrows->isEnabled());
    sent.clear();
    clickItem(env->WaveOpList, 6, false);
    EXPECT_FALSE(UseGutter);
    EXPECT_EQ(DRowH, 36);
    EXPECT_EQ(sent, (std::vector<Sent>{{WM_KM_REFRESH, 0, 0}, {WM_KM_ROWHEIGHTSTEP, 0, 36}}));
}

TEST_F(EnvSettings, RowHeightTakesEffectOnlyThroughApply)
{
    DRowH = 36;
    auto env = open();
    // With the old text selected, the typed digits replace it instead of being added to it.
    env->RHedit->selectAll();
    QTest::keyClicks(env->RHedit, "44");
    EXPECT_TRUE(env->Bresetrows->isEnabled());
    EXPECT_EQ(DRowH, 36);
    EXPECT_TRUE(sent.empty());
    // Typing alone is no change to the views; this turns true only once the button has sent the
    // height.
    EXPECT_FALSE(env->ViewsChanged());
    QTest::mouseClick(env->Bresetrows, Qt::LeftButton);
    EXPECT_EQ(sent, (std::vector<Sent>{{WM_KM_SETROWHEIGHT, 0, 44}}));
    EXPECT_FALSE(env->Bresetrows->isEnabled());
    EXPECT_TRUE(env->ViewsChanged());
}

// From the main form: Configure > Environment, a switch flipped in the dialog, OK.
class EnvFromMenu : public test::AppFixture
{
protected:
    void run(const std::function<void(TENVform &)> &Act)
    {
        Form().LayoutRestoring = false;
        Form().SetModified(false);
        // Act is captured by value because the runner stays in the form after this method has
        // returned.
        Form().Animan()->ModalRunner = [Act](QDialog &D) {
            auto *env = dynamic_cast<TENVform *>(&D);
            EXPECT_NE(env, nullptr);
            // An ASSERT would return without a value, which a lambda returning int does not allow,
            // so the null case is guarded by hand.
            if (env) {
                env->show();
                Act(*env);
                QTest::mouseClick(env->Btn_ok, Qt::LeftButton);
            }
            return int(QDialog::Accepted);
        };
        QAction *item = Form().MenuItem("Environment1");
        ASSERT_NE(item, nullptr);
        // Emitted by hand, as no menu is really opened here; the item's state is checked only
        // after the menu had the chance to update it.
        Form().SubMenu("Configure1")->aboutToShow();
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        // Gives requests queued by the dialog their turns before the caller looks at Modified().
        Tick(4);
    }
};

TEST_F(EnvFromMenu, ViewSwitchesChangeTheViewsAndMarkTheProjectModified)
{
    UseGutter = false;
    DRowH = 36;
    auto *view = dynamic_cast<Twavegridwin *>(Form().MainWaveView());
    ASSERT_NE(view, nullptr);
    const int32_t height = view->Model().DefaultRowHeight;
    run([](TENVform &Env) { clickItem(Env.WaveOpList, 6, false); });
    EXPECT_TRUE(UseGutter);
    // Measured against the height read before the click, so only the step of 16 counts and not the
    // view's starting height.
    EXPECT_EQ(view->Model().DefaultRowHeight, height + 16);
    EXPECT_TRUE(Form().Modified());
}

TEST_F(EnvFromMenu, OtherSwitchesAndUndoneSwitchesLeaveTheProjectUnmodified)
{
    const bool grids = ShowVGrids;
    run([](TENVform &Env) {
        clickItem(Env.GenOpList, 4, false); // trigger sound: a preference only
        clickItem(Env.WaveOpList, 0, false);
        // Two clicks on the same row cancel out. Each one did change the views for a moment, but
        // the project is judged by the state at OK.
        clickItem(Env.WaveOpList, 0, true); // back as it was
    });
    EXPECT_EQ(ShowVGrids, grids);
    EXPECT_FALSE(Form().Modified());
    run([](TENVform &Env) { clickItem(Env.GenOpList, 11, false); }); // title bars of docked windows
    EXPECT_TRUE(Form().Modified());
}

TEST_F(EnvFromMenu, HistorySwitchIsTheDefaultOfNewProjectsOnly)
{
    TProjectStore store(Form());
    store.Install();
    const auto newProject = [this] {
        ASSERT_FALSE(Form().OpenProject(2));
        // The limit of 200 turns keeps a queue that never empties from hanging the test.
        for (int i = 0; i < 200 && RequestCount > 0; ++i)
            Tick();
    };
    newProject();
    // Makes sure the project starts with its history switch off; otherwise the check after the
    // click would prove nothing.
    ASSERT_FALSE(GlobalSave);
    run([](TENVform &Env) { clickItem(Env.GenOpList, 8, false); });
    EXPECT_TRUE(GlobalSaveDefault);
    EXPECT_FALSE(GlobalSave); // the open project keeps its own history switch
    EXPECT_FALSE(Form().Modified());
    // Only creating a project copies the default into GlobalSave, so the switch shows here for the
    // first time.
    newProject();
    EXPECT_TRUE(GlobalSave);
}

TEST_F(EnvFromMenu, SlideSwitchReachesAnOpenSlideWindow)
{
    Prefs.SlideStart = true;
    Form().ShowSlides();
    ASSERT_NE(Form().SlidesWindow, nullptr);
    run([](TENVform &Env) { clickItem(Env.GenOpList, 12, false); });
    EXPECT_FALSE(Prefs.SlideStart);
    // The window was opened before the switch was flipped, so the new value must have been passed
    // on to it.
    EXPECT_FALSE(Form().SlidesWindow->ShowAtStart);
}

} // namespace
} // namespace kel
