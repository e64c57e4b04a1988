/*
 * Tests how the main form's timer turns work through the request queue. Each test posts requests,
 * runs a counted number of turns with Tick and checks what has happened by then, so the expected
 * turn counts are part of the behaviour under test. Marks posted behind a request show when it
 * lets the queue move on. The flags ProjectLoading, CaptureProcessing and DispatcherBusy are set
 * by hand to put the dispatcher in states that would otherwise need a real load or capture.
 * Closing the program is followed through the same queue, as save, close and terminate.
 */
#include "appfixture.h"

#include "acquisition/hwif_controller.h"
#include "core/cfgclass.h"
#include "platform/exception.h"

#include <QWidget>

namespace kel::test {
namespace {

class DispatchTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Changes do not mark the project modified while the layout is being restored, so the
        // tests that watch Modified() need this off.
        Form().LayoutRestoring = false;
        Form().SetModified(false);
    }
    // A REQ_CALL that records its Text when it runs.
    void PostMark(const QString &Text)
    {
        PostRequest(REQ_CALL, nullptr, Text, -1, TRequestProc::Bind(&recorder, &Recorder::Call));
    }
    // Part of the fixture, so the object bound into a request is still there whenever a turn runs
    // it.
    struct Recorder : QObject
    {
        QStringList calls;
        void Call(const QString &Text, int64_t) { calls << Text; }
    } recorder;
    bool recorderIdle() const { return recorder.calls.isEmpty(); }
};

TEST_F(DispatchTest, DelayBlocksTheHeadForItsCount)
{
    struct Case
    {
        int64_t value;
        int turns; // turns before the request behind it runs
    };
    // The delay takes at least one turn: 0 and 1 both hold the mark back for one, and 5 holds it
    // for five, so the mark runs in the sixth.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{5, 5}}) {
        SCOPED_TRACE(c.value);
        ResetRequestQueue();
        recorder.calls.clear();
        PostRequest(REQ_DELAY, nullptr, "wait", c.value);
        PostMark("after");
        Tick(c.turns);
        EXPECT_TRUE(recorder.calls.isEmpty());
        Tick();
        EXPECT_EQ(recorder.calls, QStringList{"after"});
    }
}

TEST_F(DispatchTest, HoldBlocksUntilAnEndHoldIsPending)
{
    PostRequest(REQ_HOLD);
    PostMark("behind");
    Tick(10);
    EXPECT_TRUE(recorder.calls.isEmpty());
    // The end of the hold is queued behind the mark, yet it frees the hold at the head. It works
    // by being pending, not by having its turn.
    PostRequest(REQ_ENDHOLD);
    Tick(3);
    EXPECT_EQ(recorder.calls, QStringList{"behind"});
    EXPECT_EQ(RequestCount, 1); // only the last taken slot
}

TEST_F(DispatchTest, ClearModifiedActsValuePlusOneTimesAndWaitsForDelayedModified)
{
    PostRequest(REQ_CLEARMODIFIED, nullptr, {}, 4);
    // Value 4 gives five clearing turns, 0 to 4. The project is marked again before each one, so
    // every turn has to clear it anew; the sixth turn below leaves the mark alone.
    for (int turn = 0; turn < 5; ++turn) {
        Form().SetModified(true);
        Tick();
        EXPECT_FALSE(Form().Modified()) << turn;
    }
    Form().SetModified(true);
    Tick();
    EXPECT_TRUE(Form().Modified());

    // While a delayed modification is pending nothing is cleared; it then marks the
    // project modified.
    Form().SetModified(false);
    PostRequest(REQ_DELAYEDMODIFIED, nullptr, {}, 2);
    PostRequest(REQ_CLEARMODIFIED, nullptr, {}, 4);
    // Six turns cover the delay of 2 and leave room for the clear request, which must not wipe out
    // the late modification.
    Tick(6);
    EXPECT_TRUE(Form().Modified());
}

TEST_F(DispatchTest, ConfigChangedDuringALoadIsPostedAgainAndDoesNothingWhileTheLayoutRestores)
{
    ProjectLoading = true;
    PostRequest(REQ_CONFIGCHANGED, nullptr, {}, 0);
    Tick();
    const int32_t slot = FindRequest(REQ_CONFIGCHANGED);
    ASSERT_GE(slot, 0);
    // The request went in with 0 and is found again with 1, which tells the repost from the
    // original. Once loading is over, this second one marks the project modified.
    EXPECT_EQ(RequestRing[slot].Value, 1);
    ProjectLoading = false;
    Tick();
    EXPECT_TRUE(Form().Modified());

    Form().SetModified(false);
    Form().LayoutRestoring = true;
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    Tick();
    EXPECT_FALSE(Form().Modified());
}

TEST_F(DispatchTest, NothingIsTakenWhileACaptureIsProcessed)
{
    PostMark("later");
    CaptureProcessing = true;
    // The mark must survive these turns in the queue, because it is expected to run in the first
    // turn after the flag is cleared.
    Tick(3);
    EXPECT_TRUE(recorder.calls.isEmpty());
    EXPECT_EQ(Form().KMobj()->HoldCount(), 0); // the hold of each turn was released
    CaptureProcessing = false;
    Tick();
    EXPECT_EQ(recorder.calls, QStringList{"later"});
}

TEST_F(DispatchTest, CloseAppRaisesTheIntervalAndEndsInTermination)
{
    struct Case
    {
        int start;
        int afterThree;
    };
    // The expected values fit steps of 225: 50 goes to 275, 500 and 725, while 1000 is raised once
    // to 1225 and then stays there.
    for (const Case c : {Case{50, 725}, Case{1000, 1225}}) {
        SCOPED_TRACE(c.start);
        ResetRequestQueue();
        Form().Timer1.setInterval(c.start);
        for (int i = 0; i < 3; ++i) {
            PostRequest(REQ_CLOSEAPP);
            Tick();
            // Each close queues a terminate request. It is removed so that the form does not
            // terminate between the rounds.
            CancelRequests(REQ_TERMINATE);
        }
        EXPECT_EQ(Form().Timer1.interval(), c.afterThree);
    }
    PostRequest(REQ_CLOSEAPP);
    Tick(2);
    EXPECT_TRUE(Form().Terminating());
    EXPECT_TRUE(AppClosing);
    EXPECT_GE(FindRequest(REQ_TERMINATE), 0); // terminate keeps itself queued
}

TEST_F(DispatchTest, ClosingWithAutosaveWhileTheDispatcherIsBusyGoesThroughTheQueue)
{
    Prefs.AutoSave = true;
    // The prefix stands for the fixture's Documents folder including the slash, so the hook is
    // expected to get root + "/Documents/p.kmdat".
    Prefs.ProjectPath = "{userDocs}p.kmdat";
    QStringList saved;
    Form().SaveProjectFileHook = [&](const QString &Path) {
        saved << Path;
        return true;
    };
    Form().SetModified(true);
    DispatcherBusy = true;
    // A busy dispatcher cannot save at once, so the close is refused for now and left to the
    // queue.
    EXPECT_FALSE(Form().FormCloseQuery());
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(Form().Timer1.isActive());
    // The refused close leaves the timer running. It is stopped so that turns come only from Tick
    // and can be counted.
    Form().Timer1.stop();
    DispatcherBusy = false;
    Tick(); // save
    EXPECT_EQ(saved, QStringList{root + "/Documents/p.kmdat"});
    Tick(2); // close, terminate
    EXPECT_TRUE(Form().Terminating());
}

TEST_F(DispatchTest, AFailedSaveKeepsTheProgramOpen)
{
    Prefs.AutoSave = true;
    Form().SaveProjectFileHook = [](const QString &) { return false; };
    Form().SetModified(true);
    // With the dispatcher free the save is tried at once, and its failure alone refuses the close.
    EXPECT_FALSE(Form().FormCloseQuery());
    EXPECT_FALSE(AppClosing);
    Form().Timer1.stop();

    // The deferred close: the failed save cancels the close that follows it.
    DispatcherBusy = true;
    EXPECT_FALSE(Form().FormCloseQuery());
    Form().Timer1.stop();
    DispatcherBusy = false;
    // Save, close and terminate would need three turns, so after four a close that was still
    // pending would have shown.
    Tick(4);
    EXPECT_FALSE(Form().Terminating());
    EXPECT_LT(FindRequest(REQ_CLOSEAPP), 0);

    // Without autosave: Cancel in the question keeps it open, No closes.
    Prefs.AutoSave = false;
    answer = mrCancel;
    EXPECT_FALSE(Form().FormCloseQuery());
    Form().Timer1.stop();
    answer = mrNo;
    EXPECT_TRUE(Form().FormCloseQuery());
    EXPECT_TRUE(AppClosing);
}

TEST_F(DispatchTest, MessageWithCancelOpensNoPage)
{
    struct Settings : TSettingsService
    {
        std::vector<int32_t> *pages;
        void ShowPage(int32_t Page) override { pages->push_back(Page); }
    };
    std::vector<int32_t> pages;
    auto s = std::make_unique<Settings>();
    s->pages = &pages;
    Form().SetSettingsService(std::move(s));
    answer = mrCancel;
    PostRequest(REQ_MESSAGE, nullptr, "check", 0x10000 + 65);
    Tick();
    EXPECT_TRUE(pages.empty());
    answer = mrOk;
    PostRequest(REQ_MESSAGE, nullptr, "check", 0x10000 + 65);
    PostRequest(REQ_MESSAGE, nullptr, {}, 67);
    PostRequest(REQ_MESSAGE, nullptr, {}, 12);
    Tick(3);
    // 65 leads to page 1 and 67 to page 3, while 12 opens none, so three requests leave two
    // entries. The cancelled message before them added nothing.
    EXPECT_EQ(pages, (std::vector<int32_t>{1, 3}));
}

TEST_F(DispatchTest, RequestsForWindowsThatAreGoneDoNothing)
{
    auto *w = new QWidget;
    w->setObjectName("table1");
    PostRequest(REQ_RAISEWINDOW, w, "table1", 2);
    PostRequest(REQ_CLOSEWINDOW, w);
    // Both requests are still queued when their window is deleted, so they have to notice this
    // themselves when their turn comes.
    delete w;
    auto *other = new QWidget;
    other->setObjectName("table1"); // a namesake must not be raised instead
    Tick(4);
    // The slot taken last can still be counted, so 1 also means that the queue is done.
    EXPECT_LE(RequestCount, 1);
    EXPECT_TRUE(recorderIdle());
    delete other;
}

TEST_F(DispatchTest, StatusWindowRequestOpensOnlyWhenNoneIsOpen)
{
    PostRequest(REQ_OPENSTATUSWIN, nullptr, "detail", 0);
    Tick();
    const int32_t id = CaptureStatusId;
    EXPECT_NE(id, 0);
    PostRequest(REQ_OPENSTATUSWIN, nullptr, "again", 0);
    Tick();
    // The id is 0 while no status window is open. An unchanged id shows that the second request
    // neither opened another window nor replaced the first.
    EXPECT_EQ(CaptureStatusId, id);
    PostRequest(REQ_CLOSESTATUSWIN, nullptr, {}, 0);
    Tick();
    EXPECT_EQ(CaptureStatusId, 0);
}

TEST_F(DispatchTest, AFailingRequestIsReportedAndDoesNotDisconnect)
{
    struct Thrower : QObject
    {
        void Fail(const QString &, int64_t) { throw EConvertError("broken"); }
    } thrower;
    // There has to be a connection that the failure could wrongly take down; HardwareReady is
    // checked for that at the end.
    Form().CreateHardware("$5A3C1003", "1");
    PostRequest(REQ_CALL, nullptr, {}, -1, TRequestProc::Bind(&thrower, &Thrower::Fail));
    Tick();
    EXPECT_EQ(dialogTexts.size(), 1u);
    EXPECT_FALSE(DispatcherBusy);
    // The exception must not skip the end of the turn: a hold or busy flag left behind would stop
    // later requests.
    EXPECT_EQ(Form().KMobj()->HoldCount(), 0);
    EXPECT_TRUE(HardwareReady);
}

TEST(CfgLinesEqualTest, ComparesLineByLineIgnoringCase)
{
    Tcfg a, b, c;
    a.AddStr("Name", "Bus");
    a.AddInt64("Width", 4);
    b.AddStr("name", "BUS");
    b.AddInt64("width", 4);
    EXPECT_TRUE(CfgLinesEqual(a, b));
    c.AddStr("Name", "Bus");
    EXPECT_FALSE(CfgLinesEqual(a, c)); // a prefix is not equal
    // Checked both ways round, so that a loop over only the shorter or only the first list would
    // be caught.
    EXPECT_FALSE(CfgLinesEqual(c, a));
}

TEST_F(DispatchTest, EveryCodeHasAHandlerAndTheContextMayAddOne)
{
    // Every code but the queue's own markers is served by some part of the form.
    const TRequestTable &table = *Form().Context().Requests;
    for (int code = REQ_FORCECONFIG; code <= REQ_MESSAGE; ++code) {
        SCOPED_TRACE(code);
        const bool unused = code == 5 || code == 9 || code == 17 || code == REQ_ENDHOLD;
        // Compares for equality, so a handler that turns up for one of the four excluded codes
        // fails the test just as a missing one does.
        EXPECT_EQ(table.Has(uint8_t(code)), !unused);
    }
    // An upper library serves a code of its own through the context.
    constexpr uint8_t Code = 60;
    QStringList seen;
    Form().Context().Requests->Register(Code,
                                        [&](TRequerecord &Req, int32_t) { seen << Req.Text; });
    PostRequest(Code, nullptr, "mine");
    PostMark("after");
    Tick(2);
    EXPECT_EQ(seen, QStringList{"mine"});
    EXPECT_EQ(recorder.calls, QStringList{"after"});
}

} // namespace
} // namespace kel::test
