/*
 * Drives the measurement window and its selection dialog without a real capture or a running event
 * loop. The fixture fills the global item table, wires a signal manager and a scripted measurer
 * into a window, then plays the outside world: hover() sets the hot signal and sends the
 * notification, ticks() calls the timer handler by hand. A handler call makes the window ask the
 * fake for one step, and the tests read back its lines, results and position. Two further tests
 * work on the dialog alone, without the fixture.
 */
#include "windowfixture.h"

#include "core/LAData.h"
#include "core/cfgclass.h"
#include "core/measuretables.h"
#include "coreui/kmprogress.h"
#include "signals/sigman.h"
#include "signals/sigtypebool.h"
#include "signals/sigtypebus.h"
#include "signals/sigtypemerged.h"
#include "windows/dynmeasurewin.h"

#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QTimer>
#include <map>

namespace kel::test {
namespace {

// A resumable measurement that needs Calls steps per item; its state lives per signal and
// record, as the signal's measurement records do.
struct FakeMeasure
{
    // Left counts the steps still owed for Item. The default is idle, so the first Measure call
    // for a signal and record starts afresh.
    struct State
    {
        bool Busy = false;
        int32_t Item = -1;
        int Left = 0;
    };
    // With 1 an item finishes in its first call and is never seen busy; tests that need
    // intermediate states set 3 before the first tick.
    int Calls = 1;
    std::map<std::pair<const TSignal *, int32_t>, State> States;
    std::vector<std::pair<const TSignal *, int32_t>> Log; // measured (signal, item)

    // The lambdas capture this, so the FakeMeasure has to outlive the windows holding the
    // measurer. Windows with the same record also share the progress of a signal.
    TDynMeasurer Measurer()
    {
        TDynMeasurer m;
        m.Measure = [this](TSignal &S, int32_t Record, int32_t Item, int32_t, int64_t, int64_t,
                           int64_t, QString &Text, int64_t &Time) {
            Log.emplace_back(&S, Item);
            State &st = States[{&S, Record}];
            // Asking for another item abandons the one in progress and restarts the count. With
            // Calls = 3, Left goes 3, 2, 1, 0: two calls answer "..." and the third gives the
            // value.
            if (!st.Busy || st.Item != Item) {
                st = State{true, Item, Calls};
            }
            if (--st.Left > 0) {
                Text = QStringLiteral("...");
                return;
            }
            st.Busy = false;
            // Text and time both encode the item, e.g. v3 and 1003 for item 3, so a test can tell
            // which item ended up on which line.
            Text = QStringLiteral("v%1").arg(Item);
            Time = 1000 + Item;
        };
        m.Busy = [this](const TSignal &S, int32_t Record, int32_t &Item) {
            const auto it = States.find({&S, Record});
            // A signal that was not measured yet has no entry, and find does not create one. Item
            // is left unwritten when the answer is false.
            if (it == States.end() || !it->second.Busy)
                return false;
            Item = it->second.Item;
            return true;
        };
        m.ClearBusy = [this](TSignal &S, int32_t Record) { States[{&S, Record}] = State{}; };
        m.Ready = [](const TSignal &) { return true; };
        return m;
    }
};

using TSelections = std::array<std::vector<int32_t>, 4>;

TSelections sels(std::vector<int32_t> A, std::vector<int32_t> B = {}, std::vector<int32_t> C = {},
                 std::vector<int32_t> D = {})
{
    return {std::move(A), std::move(B), std::move(C), std::move(D)};
}

class DynMeasure : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        TMMitems.clear();
        const struct
        {
            const char *Name;
            // Bit n offers the item in group n: 0x01 is group 0 alone, while 0x7A leaves out
            // groups 0 and 2.
            uint8_t Mask;
        } items[] = {{"Time Period", 0x7F},
                     {"Frequency", 0x7F},
                     {"Transitions", 0x07},
                     {"Duty High", 0x01},
                     {"Average Value", 0x7A}};
        for (uint8_t i = 0; i < std::size(items); ++i)
            TMMitems.push_back({i, QStringLiteral("S%1").arg(i), QString::fromLatin1(items[i].Name),
                                items[i].Mask});
        boolSig.Name = QStringLiteral("clk");
        busA.Name = QStringLiteral("busA");
        busB.Name = QStringLiteral("busB");
        win = open();
    }
    // Reverse of SetUp: the window is destroyed while the item table and the base fixture's set-up
    // still exist.
    void TearDown() override
    {
        win.reset();
        TMMitems.clear();
        WindowFixture::TearDown();
    }
    // Windows opened here share one signal manager and one fake. The measurer is in place before
    // the window is shown.
    std::unique_ptr<Tkmdynameasure> open()
    {
        std::unique_ptr<Tkmdynameasure> w(Tbasekmform::Create<Tkmdynameasure>());
        w->SetSigMan(&man);
        w->Measurer = fake.Measurer();
        w->resize(300, 240);
        w->show();
        return w;
    }
    // HotSignal has to be set before the message goes out, because the message carries the link
    // group but no signal.
    void hover(TSignal *S, Tkmdynameasure &W)
    {
        man.HotSignal = S;
        TMessage m{WM_KM_HOTSIGNALCHANGED, W.LinkGroup(), 0, 0};
        W.DispatchNotify(m);
    }
    // Calling the handler directly makes the number of steps exact and independent of elapsed
    // time.
    void ticks(Tkmdynameasure &W, int N)
    {
        for (int i = 0; i < N; ++i)
            W.Timer1Timer();
    }

    TSigMan man;
    TBoolSig boolSig;
    TBusSig busA, busB;
    TMergedSig merged;
    FakeMeasure fake;
    // Declared last and so destroyed first, while the manager, signals and fake it uses still
    // exist.
    std::unique_ptr<Tkmdynameasure> win;
};

TEST_F(DynMeasure, NoticeLinesFollowTheSignalUnderTheMouse)
{
    // Group 0 alone has selections, so the Boolean has lines to show and busA has none.
    win->SetSelections(sels({0, 2}));
    struct Case
    {
        const char *Name;
        TSignal *Hot;
        bool DataValid;
        QString Line, Group;
    } cases[] = {
        {"nothing under the mouse", nullptr, true, "Mouse not over a signal..", "?"},
        {"no data", nullptr, false, "No Data...", "?"},
        {"a merged signal", &merged, true, "No Measurements", "None"},
        {"a bus without selections", &busA, true, "Click to Select...", "Bus"},
        {"a Boolean without data", &boolSig, false, "No Data...", "Boolean"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        CaptureDataValid = c.DataValid;
        hover(c.Hot, *win);
        EXPECT_EQ(win->Lines(), QStringList{c.Line});
        EXPECT_EQ(win->Labmmgroup->text(), c.Group);
        // A different signal each time would be needed to rebuild: move off it again.
        man.HotSignal = nullptr;
        hover(nullptr, *win);
    }
    CaptureDataValid = true;
    hover(&boolSig, *win);
    // No tick has run yet, so the lines carry a dash in place of a value.
    EXPECT_EQ(win->Lines(), (QStringList{"Time Period: - ", "Transitions: - "}));
    EXPECT_EQ(win->Labactivesignal->text(), QStringLiteral("clk"));
    EXPECT_EQ(win->Group(), DMG_BOOLEAN);
}

TEST_F(DynMeasure, TimerTicksFillTheLinesInSelectionOrderWhileTheGaugeTurns)
{
    fake.Calls = 3;
    win->SetSelections(sels({3, 0}));
    hover(&boolSig, *win);
    EXPECT_TRUE(win->Timer1->isActive());
    std::vector<int> gauge;
    for (int i = 0; i < 3; ++i) {
        win->Timer1Timer();
        gauge.push_back(win->LABprogcount->Progress());
    }
    // Two busy steps turn the gauge; the third finishes the first line.
    EXPECT_EQ(gauge, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(win->Lines(), (QStringList{"Duty High: v3", "Time Period: - "}));
    EXPECT_EQ(win->Results()[0], 1003);
    EXPECT_TRUE(win->Computing());
    ticks(*win, 3);
    EXPECT_EQ(win->Lines(), (QStringList{"Duty High: v3", "Time Period: v0"}));
    EXPECT_FALSE(win->Computing());
    // -1 means that no line is left to measure; the timer stops with it.
    EXPECT_EQ(win->NextItem(), -1);
    EXPECT_FALSE(win->Timer1->isActive());
    // A click on a line with a value centres the link group on it.
    win->CRTboxMouseDown(win->CRTbox, Qt::LeftButton, {}, 20,
                         win->GridRect.top() + win->RowHeight + 3);
    EXPECT_EQ(win->centertime(), 1000);
}

TEST_F(DynMeasure, AnotherSignalStartsFromItsFirstItemAndTheOldRecordKeepsItsState)
{
    fake.Calls = 3;
    win->SetSelections(sels({}, {4, 1}));
    hover(&busA, *win);
    win->Timer1Timer(); // busA busy with item 4
    hover(&busB, *win);
    EXPECT_EQ(win->CurrentSignal(), &busB);
    // NextItem is a position in the selection list, not an item number: position 0 of {4, 1} is
    // item 4, as the log shows after the next tick.
    EXPECT_EQ(win->NextItem(), 0);
    win->Timer1Timer();
    EXPECT_EQ(fake.Log.back(), std::make_pair(static_cast<const TSignal *>(&busB), 4));
    int32_t item = -1;
    // The link group serves as the record number. busA's entry is separate from busB's and still
    // has two of its three steps to go.
    EXPECT_TRUE(win->Measurer.Busy(busA, win->LinkGroup(), item));
    EXPECT_EQ(item, 4);
}

TEST_F(DynMeasure, NewCaptureUnlocksAndDropsTheSignalUntilTheMouseMoves)
{
    win->SetSelections(sels({0}));
    hover(&boolSig, *win);
    win->ToggleLock();
    EXPECT_TRUE(win->Locked());
    hover(&busA, *win); // locked: keeps what it shows
    EXPECT_EQ(win->CurrentSignal(), &boolSig);
    TMessage capture{WM_KM_NEWCAPTURE, 0, 0, 0};
    win->DispatchNotify(capture);
    EXPECT_FALSE(win->Locked());
    // HotSignal still points at busA here, yet the window does not take it up; it waits for the
    // next hot-signal message.
    EXPECT_EQ(win->CurrentSignal(), nullptr);
    EXPECT_EQ(win->Lines(), QStringList{"Mouse not over a signal.."});
    hover(&boolSig, *win);
    EXPECT_EQ(win->CurrentSignal(), &boolSig);
}

TEST_F(DynMeasure, SelectionsPersistPerWindowAndSkipMissingItems)
{
    win->SetSelections(sels({0, 3}, {4}));
    auto other = open();
    other->SetSelections(sels({}, {}, {2}));
    Tcfg cfg;
    win->SaveToCfg(cfg, QStringLiteral("Win0"));
    other->SaveToCfg(cfg, QStringLiteral("Win1"));
    // Keys are the window prefix, selgroup, the group digit, then count or a position:
    // Win0selgroup01 is group 0, position 1, which holds item 3.
    EXPECT_EQ(cfg.ReadInt64("Win0selgroup0count", -1), 2);
    EXPECT_EQ(cfg.ReadInt64("Win0selgroup01", -1), 3);
    EXPECT_TRUE(cfg.ReadBool("Win0DynaMode", false));
    auto a = open(), b = open();
    a->LoadFromCfg(cfg, QStringLiteral("Win0"));
    b->LoadFromCfg(cfg, QStringLiteral("Win1"));
    EXPECT_EQ(a->Selections()[0], (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(a->Selections()[1], (std::vector<int32_t>{4}));
    EXPECT_TRUE(a->Selections()[2].empty());
    EXPECT_EQ(b->Selections()[2], (std::vector<int32_t>{2}));
    EXPECT_TRUE(b->Selections()[0].empty());

    // A count of 2 with one item key missing; an item key without the prefix is read too.
    Tcfg old;
    old.AddInt64(QStringLiteral("W0selgroup0count"), 2);
    old.AddInt64(QStringLiteral("W0selgroup01"), 1);
    old.AddInt64(QStringLiteral("W0selgroup1count"), 1);
    old.AddInt64(QStringLiteral("selgroup10"), 2);
    auto c = open();
    c->LoadFromCfg(old, QStringLiteral("W0"));
    // Position 0 is absent and gets skipped rather than read as item 0, so a count of 2 yields one
    // entry.
    EXPECT_EQ(c->Selections()[0], (std::vector<int32_t>{1}));
    EXPECT_EQ(c->Selections()[1], (std::vector<int32_t>{2}));
}

// The masks 0x03, 0x01 and 0x0A put Alpha in categories 0 and 1, Beta in 0, and Gamma in 1 and 3.
// Selections hold item ids, while clicks take a row of the shown list.
TEST(DynMeasureEdit, CategoriesToggleSelectAllAndClear)
{
    TMMitems = {{0, "A", "Alpha", 0x03}, {1, "B", "Beta", 0x01}, {2, "C", "Gamma", 0x0A}};
    TDMedit d;
    d.LoadSelections(sels({1}), 7);
    ASSERT_EQ(d.Categories().size(), 4u);
    EXPECT_EQ(d.Categories()[0].Items, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(d.Categories()[1].Items, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(d.Categories()[3].Items, (std::vector<int32_t>{2}));
    EXPECT_EQ(d.ShownCategory(), 0); // no category 7: the first
    EXPECT_EQ(d.MMtabs->tabText(2), QStringLiteral("Decoder/Parsed"));
    EXPECT_EQ(d.MMListBox->count(), 2);
    d.MMListBoxClick(0); // select Alpha after Beta
    EXPECT_EQ(d.Selections()[0], (std::vector<int32_t>{1, 0}));
    d.MMListBoxClick(1); // unselect Beta
    EXPECT_EQ(d.Selections()[0], (std::vector<int32_t>{0}));
    d.MMtabs->setCurrentIndex(1);
    EXPECT_EQ(d.ShownCategory(), 1);
    // Both buttons act on the shown category: group 0 keeps {0} while group 1 is filled and
    // emptied.
    d.BselectallClick();
    EXPECT_EQ(d.Selections()[1], (std::vector<int32_t>{0, 2}));
    d.BclearallClick();
    EXPECT_TRUE(d.Selections()[1].empty());
    EXPECT_EQ(d.Selections()[0], (std::vector<int32_t>{0}));
    // The table is global, and no fixture empties it for the tests that follow.
    TMMitems.clear();
}

TEST(DynMeasureEdit, CaptionsOnTheFrameUseTheFrameTextColour)
{
    TDMedit d;
    const QColor text = ToQColor(GetThemeColor(tciFrameText));
    const QColor frame = ToQColor(GetThemeColor(tciFrame));
    auto *title = d.findChild<QLabel *>(QStringLiteral("Label10"));
    // Stops the test on a missing label, since the next lines dereference it.
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->palette().color(QPalette::Window), frame);
    EXPECT_EQ(title->palette().color(title->foregroundRole()), text);
    EXPECT_EQ(d.MMtabs->palette().color(QPalette::ButtonText), text);
    EXPECT_EQ(d.MMtabs->palette().color(QPalette::Button), frame);
}

} // namespace
} // namespace kel::test
