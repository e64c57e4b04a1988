// The pre-capture check and the Apply state of the project settings.

#include "core/shellglobals.h"
#include "settings/settingsfixture.h"
#include "settings/dialog/sigtrigcfgview.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace kel::test {
namespace {

// The first value adds no signals. The other two add a pair that is either wholly disabled or
// wholly enabled.
enum Signals
{
    NoSignals,
    Disabled,
    Enabled
};

// One row sets up a dialog, runs a single check and lists what must be true afterwards. The fields
// up to PendingBefore are input and the rest are expectations.
struct CheckCase
{
    const char *Name;
    Signals Sig;
    bool Driver;
    uint8_t Mode;
    int Frame; // what the master's programming answers
    bool Messages;
    const char *Answer; // button of the message box
    bool PendingBefore;
    // In the table 0 lets the capture go on, -1 means no signals, 1 an invalid trigger, 2 nothing
    // to capture and 3 a wrong trigger type.
    int Result;
    int Page; // shown afterwards; 2 is where the dialog starts
    bool PendingAfter;
    // Whether the check marked the driver's configuration as changed. It is compared only when a
    // driver is attached.
    bool Dirty;
    const QString *Text; // the message shown, nullptr for none
    const char *Called;  // programming operation, "" for none
};

// OK on a message stops the capture and opens the page to correct, 0 for signals and 1 for the
// trigger. Ignore, Escape and closing the box return 0 and leave page 2. A quiet check shows
// nothing and keeps the page. In FrameFailsIgnore the capture goes on although programming failed,
// so the change stays pending and the driver is not marked.
const CheckCase Cases[] = {
    {"NoSignalsQuiet", NoSignals, true, 0, 0, false, "", false, -1, 2, false, false, nullptr, ""},
    {"NoSignalsOk", NoSignals, true, 0, 0, true, "OK", false, -1, 0, false, false,
     &SignalDefinitionsText, ""},
    {"NoSignalsIgnore", NoSignals, true, 0, 0, true, "&Ignore", false, 0, 2, false, false,
     &SignalDefinitionsText, ""},
    {"NoSignalsEscape", NoSignals, true, 0, 0, true, "Esc", false, 0, 2, false, false,
     &SignalDefinitionsText, ""},
    {"NoSignalsCloseBox", NoSignals, true, 0, 0, true, "Close", false, 0, 2, false, false,
     &SignalDefinitionsText, ""},
    {"AllDisabledAlways", Disabled, true, 0, 0, true, "OK", false, 2, 0, true, false,
     &NothingToCaptureText, ""},
    {"AllDisabledIgnore", Disabled, true, 0, 0, true, "&Ignore", false, 0, 2, true, false,
     &NothingToCaptureText, ""},
    {"AllDisabledEscape", Disabled, true, 0, 0, true, "Esc", false, 0, 2, true, false,
     &NothingToCaptureText, ""},
    {"NoDriver", Enabled, false, 0, 0, true, "OK", true, 1, 1, true, false, &TriggerInvalidText,
     ""},
    {"NoDriverQuiet", Enabled, false, 3, 0, false, "", false, 1, 2, true, false, nullptr, ""},
    {"AlwaysPending", Enabled, true, 0, 0, true, "", true, 0, 2, false, true, nullptr, "always"},
    {"Never", Enabled, true, 1, 0, false, "", true, 0, 2, false, true, nullptr, "never"},
    {"Simple", Enabled, true, 2, 0, false, "", true, 0, 2, false, true, nullptr, "simple"},
    {"AdvancedNothingPending", Enabled, true, 3, 0, true, "", false, 0, 2, false, true, nullptr,
     "advanced"},
    {"ModeOutOfRange", Enabled, true, 4, 0, true, "OK", true, 1, 1, true, false,
     &TriggerInvalidText, ""},
    {"FrameFailsIgnore", Enabled, true, 3, 1, true, "&Ignore", true, 0, 2, true, false,
     &TriggerInvalidText, "advanced"},
    {"FrameFailsQuiet", Enabled, true, 3, 1, false, "", false, 1, 2, true, false, nullptr,
     "advanced"},
    {"WrongTypeOkOnly", Enabled, true, 3, 3, true, "OK", false, 3, 1, true, false,
     &WrongTriggerTypeText, "advanced"},
    {"WrongTypeQuiet", Enabled, true, 0, 3, false, "", false, 3, 2, true, false, nullptr, "always"},
};

// The parameter is an index into Cases, so a new row is picked up without further changes.
class CheckBeforeCaptureTable : public SettingsFixture, public ::testing::WithParamInterface<int>
{};

TEST_P(CheckBeforeCaptureTable, ResultPagePendingDirtyAndMessage)
{
    const CheckCase &c = Cases[GetParam()];
    if (c.Sig != NoSignals)
        AddSignals(2, c.Sig == Enabled);
    if (c.Driver)
        AttachDriver();
    // An empty configuration is enough, because the master only has to report the result of its
    // programming and record which operation was called.
    form->trigobj1->CreateMaster(Tcfg(), nullptr);
    if (master)
        master->Result = c.Frame;
    sigman->TriggerMode = c.Mode;
    // Set in every row but checked only for the simple trigger, whose words must arrive in this
    // order: 3, 1, 2, 1.
    sigman->smplIG = 3;
    sigman->smplHL = 1;
    sigman->smplEE = 2;
    sigman->smplTM = 1;
    Released();
    // This has to follow Released(), because a held dialog ignores the call and the row would
    // start with the wrong state.
    form->SetChangesPending(c.PendingBefore);
    // Cleared after the set-up, so a mark found later was made by the check itself.
    if (drv)
        drv->ConfigDirty = 0;
    script.Answers = {QString::fromLatin1(c.Answer)};

    EXPECT_EQ(form->CheckBeforeCapture(c.Messages), c.Result);
    EXPECT_EQ(form->ActivePage(), c.Page);
    EXPECT_EQ(form->ChangesPending(), c.PendingAfter);
    // The Apply button must agree with the pending state in every row, including those where the
    // check changed that state.
    EXPECT_EQ(form->Bapplynow->isEnabled(), c.PendingAfter);
    if (drv) {
        EXPECT_EQ(drv->ConfigDirty != 0, c.Dirty);
    }
    if (c.Text) {
        ASSERT_EQ(script.Texts.size(), 1u);
        EXPECT_EQ(script.Texts[0], *c.Text);
    } else {
        EXPECT_TRUE(script.Texts.empty());
    }
    // Without a master there is nothing to call, so such a row expects the empty string.
    EXPECT_EQ(master ? master->Called : std::string(), c.Called);
    if (master && !master->Called.empty()) {
        // Two enabled signals give the mask 3, bits 0 and 1. Disabled signals would contribute
        // nothing.
        EXPECT_EQ(master->Mask, c.Sig == Enabled ? 3u : 0u) << "the enabled signals' channels";
    }
    if (std::string(c.Called) == "simple") {
        EXPECT_EQ(master->Words, (std::vector<uint64_t>{3, 1, 2, 1}));
    }
}

// The end of the range is exclusive, so the last index is the size of the table minus one.
INSTANTIATE_TEST_SUITE_P(Cases, CheckBeforeCaptureTable, ::testing::Range(0, int(std::size(Cases))),
                         [](const auto &Info) { return std::string(Cases[Info.param].Name); });

TEST_F(SettingsFixture, CheckDuringAProjectLoadTouchesNothing)
{
    AttachDriver();
    Released();
    form->SetChangesPending(true);
    // This is a global, so it is set back right after the check. The EXPECT in between cannot
    // leave the test early, which an ASSERT could.
    ProjectLoading = true;
    EXPECT_EQ(form->CheckBeforeCapture(true), -1);
    ProjectLoading = false;
    EXPECT_TRUE(form->ChangesPending());
    EXPECT_EQ(form->ActivePage(), 2);
    // There are no signals and messages are allowed, which would normally raise the signal
    // question. The load must be noticed before that.
    EXPECT_EQ(script.Shown, 0);
}

TEST_F(SettingsFixture, ChangesPendingHoldsBusyAndPostsOnce)
{
    // Held (as at creation): nothing at all.
    form->SetChangesPending(true);
    EXPECT_FALSE(form->ChangesPending());
    EXPECT_EQ(PostedConfigChanged(), 0);

    // Busy: the state is stored, nothing posted, the button untouched ...
    form->SetHold(false);
    // Releasing the hold does not end the busy state, so the two are lifted separately here and
    // each is tested alone.
    form->SetChangesPending(true);
    EXPECT_TRUE(form->ChangesPending());
    EXPECT_FALSE(form->Bapplynow->isEnabled());
    EXPECT_EQ(PostedConfigChanged(), 0);
    // ... and the next call with the state unchanged updates the button.
    form->SetBusy(false);
    form->SetChangesPending(true);
    EXPECT_TRUE(form->Bapplynow->isEnabled());
    EXPECT_EQ(PostedConfigChanged(), 0) << "no change of state, no request";

    form->SetChangesPending(false);
    EXPECT_FALSE(form->Bapplynow->isEnabled());
    form->SetChangesPending(true);
    // The state went from false to true with neither hold nor busy set, which is the one
    // combination here that posts a request.
    EXPECT_EQ(PostedConfigChanged(), 1);
    ResetRequestQueue();
    form->SetChangesPending(true);
    EXPECT_EQ(PostedConfigChanged(), 0) << "one request per change to pending";
    EXPECT_EQ(FindRequest(REQ_CONFIGCHANGED), -1);
}

TEST_F(SettingsFixture, ACheckPostsNoConfigChangedRequest)
{
    // A disabled signal makes the check return 2 and turns the state from not pending to pending.
    // Outside a check that change would post a request.
    AddSignals(1, false);
    AttachDriver();
    form->trigobj1->CreateMaster(Tcfg(), nullptr);
    Released();
    EXPECT_EQ(form->CheckBeforeCapture(false), 2);
    EXPECT_TRUE(form->ChangesPending());
    EXPECT_EQ(PostedConfigChanged(), 0) << "busy during the check";
}

struct EventCase
{
    const char *Name;
    uint8_t Code;
    int32_t Index;
    bool Hold;
    bool Pending;
    // Counts the masters created during the event, since building the configuration again makes a
    // new one.
    int Reloads; // the current configuration built again (remap)
};

TEST_F(SettingsFixture, SignalEventsRouteByCode)
{
    // Adding, deleting and clearing rows make the project pending, while editing, moving and
    // recolouring do not. An added event needs a valid index, but clearing the rows works with -1.
    // A hold suppresses the pending state after a delete.
    const EventCase cases[] = {
        {"edited", SIGEV_SIGNALEDITED, 0, false, false, 0},
        {"rows cleared", SIGEV_ROWSCLEARED, -1, false, true, 0},
        {"added", SIGEV_ADDED, 0, false, true, 0},
        {"added without index", SIGEV_ADDED, -1, false, false, 0},
        {"deleting", SIGEV_DELETING, 0, false, true, 0},
        {"moving", SIGEV_MOVING, 0, false, false, 0},
        {"after delete", SIGEV_AFTERDELETE, 0, false, true, 0}, // no unit changed: no reload
        {"after delete held", SIGEV_AFTERDELETE, 0, true, false, 0},
        {"moved", SIGEV_MOVED, 1, false, false, 0},
        {"moved held", SIGEV_MOVED, 1, true, false, 0},
        {"colour", SIGEV_COLORCHANGED, 0, false, false, 0},
    };
    AddSignals(2, true);
    AttachDriver();
    for (const EventCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a freshly loaded empty project, so no state carries over from the
        // row before.
        form->LoadFromCfg(Tcfg(), false, 0, 0);
        Released();
        // Done before the hold is set. Under a hold the call would be ignored and an old pending
        // state could remain.
        form->SetChangesPending(false);
        form->SetHold(c.Hold);
        // The count is taken after the load, so masters made by the load itself do not enter the
        // difference.
        const int made = mastersMade;
        form->SignalListEvent(c.Code, c.Index);
        EXPECT_EQ(form->ChangesPending(), c.Pending);
        EXPECT_EQ(mastersMade - made, c.Reloads);
    }
}

TEST_F(SettingsFixture, ShowPageAndEscape)
{
    form->ShowPage(-1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->ActivePage(), stpage::Analyzer) << "before any project was loaded";

    AddSignals(1, true);
    AttachDriver();
    form->LoadFromCfg(Tcfg(), false, 0, 0);
    Released();
    form->ShowPage(stpage::Triggers);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible()) << "Escape belongs to the diagram on the triggers page";
    form->ShowPage(stpage::Signals);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    // One signal exists, so closing with Escape raises no question about missing signals.
    EXPECT_EQ(script.Shown, 0);
}

TEST_F(SettingsFixture, ClosingWithoutSignalsAsksOkKeepsTheDialogIgnoreCloses)
{
    form->LoadFromCfg(Tcfg(), false, 0, 0);
    Released();
    form->ShowPage(stpage::Triggers);
    // The answers are used in order, OK for the first close and Ignore for the second.
    script.Answers = {"OK", "&Ignore"};
    form->bok->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->ActivePage(), stpage::Signals);
    animan->Tick(); // the message box is gone, the dialog enabled again
    form->bok->click();
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(script.Texts.size(), 2u);
    EXPECT_EQ(script.Texts[1], SignalDefinitionsText);
}

TEST_F(SettingsFixture, DeletingTheLastSignalHidesTheGridAtOnce)
{
    AddSignals(1, true);
    form->SignalListEvent(SIGEV_ADDED, 0);
    EXPECT_TRUE(form->SignalGridVisible());
    // The event comes while the manager still holds the signal, so the count is still 1. The page
    // has to act on the event and cannot wait for the count to reach zero.
    form->SignalListEvent(SIGEV_DELETED, 0);
    EXPECT_FALSE(form->SignalGridVisible()) << "before the signal is gone";
}

TEST_F(SettingsFixture, ApplyWithoutSignalsShowsTheSignalMessageAndKeepsTheDiagram)
{
    form->LoadFromCfg(Tcfg(), false, 0, 0);
    Released();
    script.Answers = {"OK"};
    // Nothing is pending, so the button would be disabled, and Qt's click() does nothing on a
    // disabled button.
    form->Bapplynow->setEnabled(true);
    form->Bapplynow->click();
    ASSERT_EQ(script.Texts.size(), 1u);
    EXPECT_EQ(script.Texts[0], SignalDefinitionsText);
    EXPECT_EQ(form->ActivePage(), 0);
}

} // namespace
} // namespace kel::test
