/*
 * Drives the main form through acquisition runs on a simulated analyser and checks what the form,
 * the run globals and the capture history hold afterwards. Some tests feed hardware states, votes
 * or limit flags straight into one function; others connect the simulator, click a run button and
 * let runToEnd carry the run to its finish. Globals such as TriggerSoundArmed, GlobalSave and
 * CaptureDataValid are shared with the code under test, so a test sets the ones its result depends
 * on before it acts. Whether a run has started is read from InRun after a PollTimer call, not
 * straight after the click.
 */
#include "simkmcfixture.h"

#include "acquisition/Captureman.h"
#include "acquisition/hwif_controller.h"
#include "acquisition/kmcif.h"
#include "core/LAData.h"
#include "platform/sim/kmcsim.h"
#include "platform/sim/kmlimage.h"
#include "platform/usb/simusb.h"
#include "platform/usb/usbbackend.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"

#include <QFile>
#include <QLabel>
#include <QTest>

namespace kel::test {
namespace {

struct RecordingSound : TSoundService
{
    // The list belongs to the test, so the recorded aliases can be read after the form has taken
    // ownership of the service.
    QStringList *played;
    explicit RecordingSound(QStringList *P) : played(P) {}
    void Play(const QString &Alias) override { played->push_back(Alias); }
};

// Auto searches that cast the votes they are given.
struct VotingSearch : TSearchService
{
    bool keep = false, discard = false, halt = false;
    int calls = 0;
    // The votes are copied at the moment of the call, so a test must set them before it has a
    // capture processed. False is copied too, which clears a vote left by the preceding case.
    void DataChanged(int32_t) override
    {
        ++calls;
        KeepCaptureRequested = keep;
        DiscardCaptureRequested = discard;
        StopCaptureRequested = halt;
    }
};

using RunControlTest = SimKmcFixture;

TEST_F(RunControlTest, StatusLabelByHardwareState)
{
    ASSERT_TRUE(Form().CreateHardware("$5A3C1003", "1"));
    // The gaps matter as much as the named states: 14 and 16 lie inside the range, 18 and 200
    // above it, and they must all read " No Device". The leading space is part of the label text.
    const std::pair<int, const char *> cases[] = {
        {2, " IDLE"},
        {3, " Resetting..."},
        {4, " Halted"},
        {5, " Running"},
        {6, " Pre-Filling"},
        {7, " Waiting for RUN"},
        {8, " Waiting for Pre-Fill"},
        {9, " Pre-Filling + Armed"},
        {10, " Waiting for Trigger"},
        {11, " Post-Filling"},
        {12, " Full"},
        {13, " Transferring"},
        {15, " Formatting Data"},
        {17, " Updating Display"},
        {0, " No Device"},
        {1, " No Device"},
        {14, " No Device"},
        {16, " No Device"},
        {18, " No Device"},
        {200, " No Device"},
    };
    for (const auto &[state, text] : cases) {
        SCOPED_TRACE(state);
        Form().DoHWstateChanged(0, static_cast<uint8_t>(state));
        EXPECT_EQ(Form().Label1->text(), text);
    }
    // Without a driver object every state reads " No Device".
    HardwareReady = false;
    // State 4 read " Halted" in the table above, so the different text here comes from
    // HardwareReady.
    Form().DoHWstateChanged(0, 4);
    EXPECT_EQ(Form().Label1->text(), " No Device");
}

TEST_F(RunControlTest, TriggerSoundOncePerArmedRunAndOnlyWhenWanted)
{
    QStringList played;
    Form().SetSoundService(std::make_unique<RecordingSound>(&played));
    ASSERT_TRUE(Form().CreateHardware("$5A3C1003", "1"));
    // Triggered is written straight into the driver, so the state reports below need no real
    // capture. The image must show the trigger even though the sound is not armed.
    driver()->Triggered = 1;
    Form().DoHWstateChanged(0, HWS_POSTFILLING);
    EXPECT_TRUE(played.isEmpty()) << "not armed";
    EXPECT_TRUE(Form().Image1->property("triggered").toBool());

    TriggerSoundArmed = true;
    driver()->Triggered = 0;
    Form().DoHWstateChanged(0, HWS_WAITTRIGGER);
    EXPECT_TRUE(played.isEmpty()) << "armed, not yet triggered";
    EXPECT_FALSE(Form().Image1->property("triggered").toBool());
    // Two reports arrive with Triggered at 1, yet one alias is expected: the first report has to
    // use up the arming, so that the second finds nothing to play.
    driver()->Triggered = 1;
    Form().DoHWstateChanged(0, HWS_POSTFILLING);
    Form().DoHWstateChanged(0, HWS_FULL);
    EXPECT_EQ(played, QStringList{"KMTrigger"});

    Prefs.PlayTrigger = false;
    // With the preference off, the report still has to clear the arming. Otherwise a stale flag
    // could sound later, once the preference is on again.
    TriggerSoundArmed = true;
    Form().DoHWstateChanged(0, HWS_FULL);
    EXPECT_FALSE(TriggerSoundArmed);
    EXPECT_EQ(played.size(), 1);
}

TEST_F(RunControlTest, VotesOnANewCapture)
{
    struct Case
    {
        const char *name;
        uint8_t runState;
        bool globalSave, valid, keep, discard, halt;
        // The expected return value of ProcessNewCapture. In these cases a keep or discard vote
        // overrides GlobalSave, except in a preview; without such a vote the capture must be valid
        // and GlobalSave on.
        bool kept;
    };
    const Case cases[] = {
        {"no vote, globalsave off", RUN_RUNONCE, false, true, false, false, false, false},
        {"no vote, globalsave on", RUN_AUTORUN, true, true, false, false, false, true},
        {"no vote, invalid capture", RUN_RUNONCE, true, false, false, false, false, false},
        {"keep", RUN_RUNONCE, false, true, true, false, false, true},
        {"discard", RUN_RUNONCE, true, true, false, true, false, false},
        {"keep wins over discard", RUN_AUTORUN, true, true, true, true, false, true},
        {"halt keeps by the other votes", RUN_RUNONCE, true, true, false, false, true, true},
        {"preview is never kept", RUN_PREVIEW, true, true, true, false, false, false},
    };
    auto search = std::make_unique<VotingSearch>();
    // The form takes ownership of the service, so this raw pointer is what lets the loop change
    // the votes. It is usable as long as the form keeps the service.
    VotingSearch *s = search.get();
    Form().SetSearchService(std::move(search));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GlobalSave = c.globalSave;
        CaptureDataValid = c.valid;
        s->keep = c.keep;
        s->discard = c.discard;
        s->halt = c.halt;
        s->calls = 0;
        EXPECT_EQ(Form().ProcessNewCapture(c.runState), c.kept);
        // A preview must not consult the search, so its keep vote has no effect; the other run
        // states consult it exactly once. The counter is zeroed for each case, so the figure does
        // not accumulate.
        EXPECT_EQ(s->calls, c.runState == RUN_PREVIEW ? 0 : 1);
        EXPECT_FALSE(CaptureProcessing);
        EXPECT_TRUE(Form().Modified());
    }
}

TEST_F(RunControlTest, LimitMessageHeadingsByRunStateAndDiskFlag)
{
    struct Case
    {
        uint8_t runState;
        int32_t flags;
        const char *heading;
    };
    // Flag 8 selects the disk space wording, alone or combined: 9 is 8 plus 1 and still gets it,
    // while 1 and 2 do not. The run state chooses between the halted and the reached form.
    const Case cases[] = {
        {RUN_AUTORUN, 8, "Capture Halted due to Low Disk Space or Aquisition Settings:\r"},
        {RUN_AUTORUN, 1, "Capture halted due to the following Acquisition Settings:\r"},
        {RUN_RUNONCE, 9, "Disk Space is too low or Acquisition Settings have been reached:\r"},
        {RUN_RUNONCE, 2, "The following Acquisition Settings have been reached:\r"},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(
            StoreLimitMessage(c.runState, c.flags, 10, "5 MB", "100 MB").startsWith(c.heading))
            << c.heading;
    // 15 sets all four flag bits, so the four bullet lines must appear together. The carriage
    // returns in the checks pin each limit to a line of its own.
    const QString all = StoreLimitMessage(RUN_RUNONCE, 15, 10, "5 MB", "100 MB");
    const QString b(QChar(0x2022));
    EXPECT_TRUE(all.contains("\r" + b + " Capture Count is 10\r"));
    EXPECT_TRUE(all.contains("\r" + b + " Capture Size is 5 MB\r"));
    EXPECT_TRUE(all.contains("\r" + b + " Free Disk Space is less than 100 MB\r"));
    EXPECT_TRUE(all.contains("\r" + b + " Disk Space is below the safety minimum.\r"));
    EXPECT_TRUE(all.endsWith("\rTo avoid a capture file deletion and this message,\r"
                             "please change Acquisition settings before the next Capture."));
}

TEST_F(RunControlTest, RunStartsOnlyWithSignalsAndArmsTheSoundForFullCaptures)
{
    connectKmc();
    Form().SigMan()->DeleteAllSignals();
    answer = mrOk;
    click(Form().Runbtn);
    EXPECT_EQ(dialogTexts.size(), 1);
    EXPECT_FALSE(TriggerSoundArmed);
    // Polling gives a start that was merely requested the chance to show itself. Without it, InRun
    // could be false just because nothing had been processed yet.
    Form().KMobj()->PollTimer();
    EXPECT_FALSE(Form().KMobj()->InRun());

    // One signal is enough to let a start through. Preview must begin a run without arming the
    // sound, whereas the Run Once test expects its click to arm it.
    Form().SigMan()->AddNewSignal("Serial", true, {}, SIGTYPE_BOOLEAN, true, false, 0x100);
    click(Form().PreviewBtn);
    EXPECT_FALSE(TriggerSoundArmed);
    Form().KMobj()->PollTimer();
    EXPECT_TRUE(Form().KMobj()->InRun());
    EXPECT_TRUE(PreviewActive);
    EXPECT_FALSE(Form().Runbtn->isEnabled());
}

// The whole road: Run Once on the simulated third-generation analyser through the
// controller, the driver and the store into the signals and the capture history.
TEST_F(RunControlTest, RunOnceCapturesDisplaysAndStoresTheStimulus)
{
    QStringList played;
    Form().SetSoundService(std::make_unique<RecordingSound>(&played));
    connectKmc();
    std::vector<std::pair<uint8_t, uint8_t>> events;
    Form().OnRunStateChanged = [&](uint8_t E, uint8_t S) { events.push_back({E, S}); };
    GlobalSave = true;

    click(Form().Runbtn);
    EXPECT_TRUE(TriggerSoundArmed);
    Form().KMobj()->PollTimer();
    EXPECT_TRUE(Form().KMobj()->InRun());
    // For the length of the run, sleep is blocked, a status id is held, the capture window is live
    // and the start buttons are off. The same states are checked in reverse after runToEnd, so a
    // missing release shows up.
    EXPECT_FALSE(Form().SleepAllowed);
    EXPECT_NE(CaptureStatusId, 0);
    EXPECT_TRUE(CaptureWindowLive);
    for (QWidget *b : {Form().PreviewBtn, Form().Runbtn, Form().AutoRunbtn})
        EXPECT_FALSE(b->isEnabled());
    runToEnd();

    EXPECT_EQ(played, QStringList{"KMTrigger"});
    EXPECT_EQ(RunCaptureCount, 1);
    EXPECT_EQ(RunStoredCount, 1);
    EXPECT_EQ(CaptureStatusId, 0);
    EXPECT_FALSE(CaptureWindowLive);
    EXPECT_TRUE(Form().SleepAllowed);
    for (QWidget *b : {Form().PreviewBtn, Form().Runbtn, Form().AutoRunbtn})
        EXPECT_TRUE(b->isEnabled());

    // The capture is in the store with the stimulus' edges, the signals are ready.
    TLADataBuff *store = Form().LAData()->Buffer();
    ASSERT_TRUE(store->Valid);
    EXPECT_TRUE(CaptureDataValid);
    // The last index is passed, hence Count - 1. The lines under masks 0x100 and 0x01 must toggle
    // while 0x200 stays flat, which also catches data that landed on the wrong bit.
    EXPECT_GT(store->CountEdges(0, store->Count - 1, 0x100), 10);
    EXPECT_GT(store->CountEdges(0, store->Count - 1, 0x01), 100);
    EXPECT_EQ(store->CountEdges(0, store->Count - 1, 0x200), 0);
    for (int i = 0; i < Form().SigMan()->SignalCount(); ++i)
        EXPECT_TRUE(Form().SigMan()->GetSignal(i)->DataValid) << i;

    // Stored in the history; a second run stores another, and one can step back to the first.
    EXPECT_EQ(Form().Capman()->StoredCount, 1);
    EXPECT_EQ(Form().Capman()->Position, 1);
    click(Form().Runbtn);
    runToEnd();
    EXPECT_EQ(played.size(), 2);
    EXPECT_EQ(Form().Capman()->StoredCount, 2);
    EXPECT_EQ(Form().Capman()->Position, 2);
    // The count comes from the second run, and clearing the buffer ensures that the final figure
    // was loaded by the step back. The comparison relies on both runs giving equally many samples
    // and on the buffer object staying the same.
    const int32_t count = store->Count;
    store->Clear();
    EXPECT_TRUE(Form().Capman()->StepCapture(Form().LAData(), false, -1));
    EXPECT_EQ(Form().Capman()->Position, 1);
    EXPECT_EQ(store->Count, count);
}

TEST_F(RunControlTest, DiscardedCapturesGoToTheDiscardFileAtTheEnd)
{
    connectKmc();
    GlobalSave = false;
    click(Form().Runbtn);
    runToEnd();
    // With GlobalSave off and no keep vote, the capture is counted but not stored. The history
    // then stays empty, which reads as StoredCount 0 and Position -1.
    EXPECT_EQ(RunCaptureCount, 1);
    EXPECT_EQ(RunStoredCount, 0);
    EXPECT_EQ(Form().Capman()->StoredCount, 0);
    EXPECT_EQ(Form().Capman()->Position, -1);
    EXPECT_TRUE(Form().Capman()->Veto);
    EXPECT_TRUE(CaptureDataValid);
}

// A capture that cannot be written stays displayed and valid and is not counted as stored.
TEST_F(RunControlTest, AFailedStoreIsNeverReportedAsStored)
{
    connectKmc();
    GlobalSave = true;
    // The history folder is a file: nothing can be written into it.
    QDir(root + "/Documents/run").removeRecursively();
    QFile blocker(root + "/Documents/run");
    // Opening for writing creates the empty file that takes the folder's name. If this failed, the
    // history could make its folder and the test would prove nothing, hence the assertion.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    click(Form().Runbtn);
    runToEnd();
    EXPECT_EQ(RunCaptureCount, 1);
    EXPECT_EQ(RunStoredCount, 0);
    EXPECT_EQ(Form().Capman()->StoredCount, 0);
    EXPECT_EQ(Form().Capman()->Position, -1);
    EXPECT_TRUE(CaptureDataValid);
    EXPECT_TRUE(Form().LAData()->Buffer()->Valid);
    EXPECT_FALSE(CaptureProcessing);
}

TEST_F(RunControlTest, StopAndAbortEndTheRunAndRestoreTheButtons)
{
    connectKmc();
    // Both endings are tried on one form, so the second pass also shows that the first left
    // AutoRun startable. The value of cmd just picks the branch; the request comes from StopClick
    // or the Abort button.
    for (const uint8_t cmd : {RUNCMD_STOP, RUNCMD_ABORT}) {
        SCOPED_TRACE(cmd);
        click(Form().AutoRunbtn);
        Form().KMobj()->PollTimer();
        ASSERT_TRUE(Form().KMobj()->InRun());
        EXPECT_FALSE(Form().AutoRunbtn->isEnabled());
        if (cmd == RUNCMD_STOP)
            Form().StopClick();
        else
            click(Form().Abortbtn);
        runToEnd();
        EXPECT_FALSE(PreviewActive);
        EXPECT_EQ(CaptureStatusId, 0);
        EXPECT_FALSE(CaptureWindowLive);
        for (QWidget *b : {Form().PreviewBtn, Form().Runbtn, Form().AutoRunbtn})
            EXPECT_TRUE(b->isEnabled());
        EXPECT_TRUE(Form().HistoryControlsEnabled);
    }
}

TEST_F(RunControlTest, LosingTheDeviceDisablesTheRunButtons)
{
    connectKmc();
    // The backend loses its devices first, then the driver drops its connection. No poll runs
    // here, so the test delivers the resulting state report to the form itself.
    backend.UnplugAll();
    driver()->Disconnect();
    Form().DoHWstateChanged(0, HWS_NODEVICE);
    EXPECT_EQ(Form().Label1->text(), " No Device");
    EXPECT_FALSE(Form().Runbtn->isEnabled());
    EXPECT_TRUE(Form().HistoryControlsEnabled);
}

} // namespace
} // namespace kel::test
