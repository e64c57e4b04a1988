#include "acquisition/hwif_controller.h"
#include "core/LAData.h"
#include "core/shellglobals.h"
#include "fakedriver.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

using test::TFakeDriver;

QString eventName(uint8_t event, uint8_t runState)
{
    static const char *const events[] = {"CHANGED", "STARTED", "NEWDATA", "FINISHED"};
    static const char *const states[] = {"-", "NODEVICE", "IDLE", "PREVIEW", "RUNONCE", "AUTORUN"};
    return QString("%1:%2").arg(events[event], states[runState]);
}

// A controller with a scripted driver over a real capture store, stepped by hand.
class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetControllerGlobals();
        ResetShellGlobals();
        store = data.CreateBuffer(DeviceIdKMCFirst);
        ASSERT_NE(store, nullptr);
        auto driver = CreateDriver<TFakeDriver>();
        drv = driver.get();
        drv->LADataBuff = store;
        drv->OnFetch = [this] { fillStore(3); };
        drv->OnStateChanged = [this](uint16_t, uint8_t state) { hwStates.push_back(state); };
        ctl.SetDriver(std::move(driver));
        ctl.OnRunStateChanged = [this](uint8_t event, uint8_t runState) {
            events << eventName(event, runState);
        };
        ctl.Wait = [this](int32_t ms) { waits.push_back(ms); };
        ctl.Terminating = [this] { return terminating; };
    }
    void TearDown() override
    {
        ResetControllerGlobals();
        ResetShellGlobals();
    }

    void fillStore(int entries)
    {
        store->Clear();
        for (int i = 0; i < entries; ++i) {
            store->Append(i * 10, i);
        }
        store->FinishCapture(0, entries);
    }
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            ctl.PollTimer();
        }
    }
    // Past the start-up poll delay: the device is found and halted.
    void connectDevice()
    {
        tick(21);
        ASSERT_EQ(drv->State, HWS_HALTED);
        ASSERT_EQ(ctl.RunState(), RUN_IDLE);
        forget();
    }
    // A Run Once run armed and waiting for the trigger.
    void armedRun(uint8_t Command = RUNCMD_RUNONCE)
    {
        connectDevice();
        ctl.Command(Command);
        tick();
        ASSERT_TRUE(ctl.InRun());
        ASSERT_EQ(drv->State, HWS_WAITTRIGGER);
        forget();
    }
    void forget()
    {
        events.clear();
        drv->Calls.clear();
        hwStates.clear();
    }

    FakeClock clock;
    TLAData data{8000000};
    TLADataBuff *store = nullptr;
    TKMobj ctl{false};
    TFakeDriver *drv = nullptr;
    QStringList events;
    std::vector<uint8_t> hwStates;
    std::vector<int32_t> waits;
    bool terminating = false;
};

TEST_F(ControllerTest, StartUpFindsTheDeviceAfterThePollDelay)
{
    tick();
    EXPECT_EQ(events, QStringList{"CHANGED:IDLE"});
    EXPECT_EQ(ctl.PollDelay(), 19);
    tick(19);
    EXPECT_TRUE(drv->Calls.isEmpty());
    EXPECT_EQ(drv->Ticks, 20);
    tick();
    EXPECT_EQ(drv->Calls, (QStringList{"PollStatus", "Connect"}));
    EXPECT_EQ(events, (QStringList{"CHANGED:IDLE", "CHANGED:IDLE"}));
}

TEST_F(ControllerTest, PollingStopsAResettingDeviceExceptInPreview)
{
    connectDevice();
    drv->SetState(HWS_RESETTING);
    tick();
    EXPECT_EQ(drv->Calls, (QStringList{"PollStatus", "SendConfig", "Stop"}));
    ctl.Command(RUNCMD_PREVIEW);
    drv->Calls.clear();
    drv->ClearState = HWS_RESETTING;
    drv->PollStates = {HWS_RESETTING};
    tick();
    EXPECT_EQ(drv->Calls.mid(0, 3), (QStringList{"PollStatus", "SendConfig", "Preview(on)"}));
}

TEST_F(ControllerTest, ADeviceWithoutItsLogicIsNotAnnounced)
{
    drv->ConnectState = HWS_NOTREADY;
    tick(21);
    EXPECT_EQ(events, QStringList{"CHANGED:IDLE"});
    ctl.Command(RUNCMD_RUNONCE);
    tick(3); // the run starts but never arms below idle
    EXPECT_EQ(events.mid(1), QStringList{"STARTED:RUNONCE"});
    EXPECT_FALSE(drv->Calls.contains("Arm"));
}

TEST_F(ControllerTest, RemovingTheDriverEndsTheRun)
{
    armedRun();
    ctl.SetDriver(nullptr);
    tick();
    EXPECT_EQ(events, (QStringList{"CHANGED:NODEVICE", "FINISHED:NODEVICE"}));
    EXPECT_FALSE(ctl.InRun());
    EXPECT_EQ(ctl.PollDelay(), 5);
}

TEST_F(ControllerTest, RunOnceArmsWaitsAndUploadsWhenFull)
{
    connectDevice();
    ctl.Command(RUNCMD_RUNONCE);
    EXPECT_EQ(store->RequestedCapacity, 2000);
    tick();
    EXPECT_EQ(events, QStringList{"STARTED:RUNONCE"});
    EXPECT_EQ(store->Capacity(), 2000);
    EXPECT_EQ(drv->Calls, (QStringList{"PollStatus", "SendConfig", "SendConfig", "SendConfig",
                                       "PollStatus", "SendConfig", "Arm"}));
    tick(3);
    EXPECT_EQ(events.size(), 1);

    drv->PollStates = {HWS_POSTFILLING, HWS_FULL};
    drv->Calls.clear();
    tick();
    EXPECT_EQ(drv->Calls, (QStringList{"PollStatus", "SendConfig", "SendConfig", "PollStatus",
                                       "SendConfig", "Stop", "PollStatus", "FetchCapture", "Clear",
                                       "Clear", "Preview(off)"}));
    EXPECT_EQ(events, (QStringList{"STARTED:RUNONCE", "NEWDATA:RUNONCE", "FINISHED:RUNONCE",
                                   "CHANGED:IDLE"}));
    EXPECT_TRUE(CaptureDataValid);
    EXPECT_FALSE(CaptureValidForSearch);
    EXPECT_EQ(store->Capacity(), 512); // shrunk to the 3 entries fetched (at least 512)
    EXPECT_EQ(drv->Fetching, 0);
    EXPECT_FALSE(ctl.InRun());
    EXPECT_EQ(ctl.RunState(), RUN_IDLE);
}

TEST_F(ControllerTest, StopUploadsOnlyOnceArmed)
{
    for (int s = HWS_IDLE; s <= HWS_FULL; ++s) {
        SCOPED_TRACE(s);
        TearDown();
        SetUp();
        armedRun();
        drv->SetState(static_cast<uint8_t>(s));
        ctl.Command(RUNCMD_STOP);
        tick();
        const bool uploads = s < HWS_RESETTING || s > HWS_WAITRUN;
        if (uploads) {
            EXPECT_EQ(events, (QStringList{"NEWDATA:RUNONCE", "FINISHED:RUNONCE", "CHANGED:IDLE"}));
        } else {
            EXPECT_EQ(events, (QStringList{"FINISHED:RUNONCE", "CHANGED:IDLE"}));
            EXPECT_FALSE(drv->Calls.contains("Arm"));
        }
        EXPECT_FALSE(ctl.InRun());
        EXPECT_FALSE(ctl.StopFlag());
    }
}

TEST_F(ControllerTest, AbortNeverUploads)
{
    for (int s = HWS_IDLE; s <= HWS_FULL; ++s) {
        SCOPED_TRACE(s);
        TearDown();
        SetUp();
        armedRun(s % 2 ? RUNCMD_AUTORUN : RUNCMD_RUNONCE);
        drv->SetState(static_cast<uint8_t>(s));
        ctl.Command(RUNCMD_ABORT);
        tick();
        EXPECT_FALSE(drv->Calls.contains("FetchCapture"));
        EXPECT_EQ(events.size(), 2);
        EXPECT_TRUE(events[0].startsWith("FINISHED:"));
        EXPECT_EQ(events[1], "CHANGED:IDLE");
        EXPECT_FALSE(ctl.AbortFlag());
    }
}

TEST_F(ControllerTest, StopOrAbortOutsideARunIsClearedByTheNextTick)
{
    connectDevice();
    for (uint8_t cmd : {RUNCMD_STOP, RUNCMD_ABORT}) {
        ctl.Command(cmd);
        tick();
        EXPECT_FALSE(ctl.StopFlag());
        EXPECT_FALSE(ctl.AbortFlag());
    }
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(ctl.InRun());
}

TEST_F(ControllerTest, AMissingTriggerEndsByTheTimeLimit)
{
    CaptureTimeLimit = 10;
    armedRun();
    clock.advance(9999);
    tick();
    EXPECT_TRUE(events.isEmpty());
    clock.advance(1);
    tick();
    EXPECT_EQ(events, (QStringList{"NEWDATA:RUNONCE", "FINISHED:RUNONCE", "CHANGED:IDLE"}));
}

TEST_F(ControllerTest, ADeviceFoundArmedBecomesARunOnceRun)
{
    drv->ConnectState = HWS_WAITTRIGGER;
    tick(21);
    EXPECT_EQ(events, (QStringList{"CHANGED:IDLE", "STARTED:RUNONCE"}));
    EXPECT_EQ(hwStates, (std::vector<uint8_t>{HWS_WAITTRIGGER, HWS_WAITTRIGGER}));
    EXPECT_TRUE(ctl.InRun());
    EXPECT_FALSE(drv->Calls.contains("Arm"));
    drv->PollStates = {HWS_FULL};
    tick();
    EXPECT_EQ(events.mid(2), (QStringList{"NEWDATA:RUNONCE", "FINISHED:RUNONCE", "CHANGED:IDLE"}));
}

TEST_F(ControllerTest, ResetDuringARunAbortsIt)
{
    armedRun();
    ctl.HoldCapture();
    ctl.SuspendPolling();
    ctl.Command(RUNCMD_RESET);
    EXPECT_TRUE(ctl.AbortFlag());
    EXPECT_EQ(ctl.HoldCount(), 0);
    EXPECT_EQ(ctl.SuspendCount(), 0);
    tick();
    EXPECT_EQ(events, (QStringList{"FINISHED:RUNONCE", "CHANGED:IDLE"}));
    EXPECT_EQ(ctl.PollDelay(), 19);
    // Outside a run a reset aborts nothing.
    ctl.Command(RUNCMD_RESET);
    EXPECT_FALSE(ctl.AbortFlag());
}

TEST_F(ControllerTest, AHeldCaptureKeepsItsStateUntilReleased)
{
    armedRun();
    ctl.HoldCapture();
    ctl.HoldCapture();
    drv->PollStates = {HWS_FULL};
    tick(5);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(drv->Calls.contains("FetchCapture"));
    EXPECT_EQ(drv->State, HWS_FULL);
    ctl.ReleaseCapture();
    tick();
    EXPECT_TRUE(events.isEmpty());
    ctl.ReleaseCapture();
    ctl.ReleaseCapture(); // never below 0
    EXPECT_EQ(ctl.HoldCount(), 0);
    tick();
    EXPECT_EQ(events, (QStringList{"NEWDATA:RUNONCE", "FINISHED:RUNONCE", "CHANGED:IDLE"}));
}

TEST_F(ControllerTest, AHoldKeepsARunFromStarting)
{
    connectDevice();
    ctl.HoldCapture();
    ctl.Command(RUNCMD_RUNONCE);
    tick(3);
    EXPECT_TRUE(events.isEmpty());
    ctl.ReleaseCapture();
    tick();
    EXPECT_EQ(events, QStringList{"STARTED:RUNONCE"});
}

TEST_F(ControllerTest, SuspendedPollingStillLetsARunEnd)
{
    armedRun();
    ctl.SuspendPolling();
    tick();
    EXPECT_FALSE(drv->Calls.contains("PollStatus"));
    ctl.Command(RUNCMD_ABORT);
    tick();
    EXPECT_EQ(events, (QStringList{"FINISHED:RUNONCE", "CHANGED:IDLE"}));
    ctl.ResumePolling();
    ctl.ResumePolling();
    EXPECT_EQ(ctl.SuspendCount(), 0);
}

TEST_F(ControllerTest, APollFailureClosesTheDeviceAndALaterTickReconnects)
{
    connectDevice();
    drv->ThrowOnce["PollStatus"] = 0;
    EXPECT_NO_THROW(tick());
    EXPECT_EQ(drv->Calls, (QStringList{"PollStatus", "Disconnect"}));
    EXPECT_EQ(drv->State, HWS_NODEVICE);
    tick();
    EXPECT_TRUE(drv->Calls.contains("Connect"));
    EXPECT_EQ(drv->State, HWS_HALTED);
}

TEST_F(ControllerTest, AFailureInACaptureStepClosesTheDeviceAndTheRunGoesOn)
{
    connectDevice();
    ctl.Command(RUNCMD_RUNONCE);
    drv->ThrowOnce["Arm"] = 0;
    EXPECT_NO_THROW(tick());
    EXPECT_TRUE(ctl.InRun());
    EXPECT_EQ(drv->Calls.last(), "Disconnect");
    drv->Calls.clear();
    tick(); // reconnects inside the run, then arms
    EXPECT_EQ(drv->Calls, (QStringList{"PollStatus", "Connect", "SendConfig", "Clear", "SendConfig",
                                       "PollStatus", "SendConfig", "Arm"}));
    EXPECT_EQ(events, QStringList{"STARTED:RUNONCE"});
}

TEST_F(ControllerTest, AFailureStartingARunEndsItAndClosesTheDevice)
{
    connectDevice();
    ctl.Command(RUNCMD_RUNONCE);
    drv->ThrowOnce["SendConfig"] = 1; // the poll passes, the run's download fails
    EXPECT_NO_THROW(tick());
    EXPECT_EQ(events, (QStringList{"STARTED:RUNONCE", "FINISHED:RUNONCE", "CHANGED:IDLE"}));
    EXPECT_EQ(drv->Calls.last(), "Disconnect");
    EXPECT_FALSE(ctl.InRun());
}

TEST_F(ControllerTest, AFailureEndingARunStillFinishesIt)
{
    armedRun();
    drv->ThrowOnce["Clear"] = 0;
    ctl.Command(RUNCMD_ABORT);
    EXPECT_NO_THROW(tick());
    EXPECT_EQ(events, (QStringList{"FINISHED:RUNONCE", "CHANGED:IDLE"}));
    EXPECT_EQ(drv->Calls.last(), "Disconnect");
    EXPECT_FALSE(ctl.InRun());
}

TEST_F(ControllerTest, AFailedUploadStillClearsAndCopiesTheValidFlag)
{
    armedRun();
    CaptureDataValid = true;
    store->Clear();
    drv->ThrowOnce["FetchCapture"] = 0;
    drv->PollStates = {HWS_FULL};
    tick();
    EXPECT_FALSE(CaptureDataValid);
    EXPECT_EQ(drv->Fetching, 0);
    const qsizetype fetch = drv->Calls.indexOf("FetchCapture");
    ASSERT_GE(fetch, 0);
    EXPECT_EQ(drv->Calls.mid(fetch + 1, 2), (QStringList{"Clear", "Disconnect"}));
    EXPECT_TRUE(ctl.InRun());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(ControllerTest, PreviewRepeatsSmallCapturesUntilStopped)
{
    connectDevice();
    ctl.Command(RUNCMD_PREVIEW);
    tick();
    EXPECT_EQ(store->Capacity(), 1000);
    EXPECT_EQ(drv->Calls,
              (QStringList{"PollStatus", "SendConfig", "Preview(on)", "SendConfig", "Clear",
                           "SendConfig", "PollStatus", "SendConfig", "Run", "Arm(early)", "Stop",
                           "PollStatus", "FetchCapture", "Clear"}));
    EXPECT_EQ(waits, (std::vector<int32_t>{3, 3}));
    tick();
    EXPECT_EQ(events, (QStringList{"STARTED:PREVIEW", "NEWDATA:PREVIEW", "NEWDATA:PREVIEW"}));
    ctl.Command(RUNCMD_STOP);
    tick();
    EXPECT_EQ(events.mid(3), (QStringList{"NEWDATA:PREVIEW", "FINISHED:PREVIEW", "CHANGED:IDLE"}));
    EXPECT_EQ(drv->Calls.last(), "Preview(off)");
}

TEST_F(ControllerTest, PreviewEndsWhenACaptureIsNotValid)
{
    connectDevice();
    drv->OnFetch = [this] { fillStore(1); };
    ctl.Command(RUNCMD_PREVIEW);
    tick();
    EXPECT_EQ(events, (QStringList{"STARTED:PREVIEW", "FINISHED:PREVIEW", "CHANGED:IDLE"}));
}

TEST_F(ControllerTest, AutoRunRearmsAfterTheDelay)
{
    AutoRunDelayOn = true;
    AutoRunDelay = 1;
    armedRun(RUNCMD_AUTORUN);
    drv->PollStates = {HWS_FULL};
    tick();
    EXPECT_EQ(events, QStringList{"NEWDATA:AUTORUN"});
    EXPECT_EQ(ctl.PollDelay(), 20);
    drv->Calls.clear();
    tick(19);
    EXPECT_FALSE(drv->Calls.contains("Arm"));
    tick(); // the delay runs out
    EXPECT_TRUE(drv->Calls.contains("Arm"));
    EXPECT_TRUE(ctl.InRun());

    AutoRunDelayOn = false;
    drv->PollStates = {HWS_FULL};
    drv->Calls.clear();
    tick(2);
    EXPECT_EQ(events.size(), 2);
    EXPECT_EQ(drv->Calls.count("Arm"), 1); // re-armed on the very next tick
}

TEST_F(ControllerTest, AStreamingDriverCapturesIntoAClearedStore)
{
    drv->Streaming = 1;
    connectDevice();
    CaptureDataValid = true;
    bool streamingWhileArming = false;
    drv->OnCall = [&](const QString &call) {
        if (call == "Arm") {
            streamingWhileArming = StreamingActive;
        }
    };
    ctl.Command(RUNCMD_RUNONCE);
    tick();
    EXPECT_TRUE(streamingWhileArming);
    EXPECT_FALSE(StreamingActive);
    EXPECT_FALSE(CaptureDataValid);
    EXPECT_EQ(store->Count, 0);
}

TEST_F(ControllerTest, SuspendAbortsAndStopsPollingUntilReset)
{
    for (uint8_t clearOnSuspend : {0, 1}) {
        SCOPED_TRACE(int(clearOnSuspend));
        TearDown();
        SetUp();
        drv->ClearOnSuspend = clearOnSuspend;
        armedRun();
        ctl.Command(RUNCMD_SUSPEND);
        tick();
        EXPECT_EQ(events, (QStringList{"FINISHED:RUNONCE", "CHANGED:IDLE"}));
        EXPECT_EQ(drv->Calls.contains("Clear"), clearOnSuspend == 1);
        drv->Calls.clear();
        tick(30);
        EXPECT_TRUE(drv->Calls.isEmpty());
        ctl.Command(RUNCMD_RESET);
        tick(21);
        EXPECT_TRUE(drv->Calls.contains("PollStatus"));
    }
}

TEST_F(ControllerTest, ABusyDriverOrAClosingApplicationEndsTheRun)
{
    armedRun();
    drv->Busy = 1;
    tick();
    EXPECT_EQ(events, (QStringList{"FINISHED:RUNONCE", "CHANGED:IDLE"}));
    drv->Busy = 0;
    forget();
    ctl.Command(RUNCMD_RUNONCE);
    tick();
    terminating = true;
    tick();
    EXPECT_EQ(events, (QStringList{"STARTED:RUNONCE", "FINISHED:RUNONCE", "CHANGED:IDLE"}));
}

TEST_F(ControllerTest, RunCommandsSizeTheStore)
{
    drv->HasBufferGoal = 1;
    ctl.Command(RUNCMD_AUTORUN);
    EXPECT_EQ(drv->Calls, QStringList{"SetBufferGoal"});
    EXPECT_EQ(ctl.RunState(), RUN_AUTORUN);
    drv->HasBufferGoal = 0;
    drv->BufferDepth = 0x80000;
    ctl.Command(RUNCMD_PREVIEW);
    EXPECT_EQ(store->RequestedCapacity, 0x100000);
    EXPECT_EQ(ctl.RunState(), RUN_PREVIEW);
}

TEST(ControllerInstance, TheNewestControllerIsTheProgramsOne)
{
    EXPECT_EQ(KMobj(), nullptr);
    {
        TKMobj ctl(false);
        EXPECT_EQ(KMobj(), &ctl);
    }
    EXPECT_EQ(KMobj(), nullptr);
}

TEST(ControllerWithoutDriver, IgnoresRunCommandsAndReportsNoDevice)
{
    TKMobj ctl(false);
    QStringList events;
    ctl.OnRunStateChanged = [&](uint8_t event, uint8_t runState) {
        events << eventName(event, runState);
    };
    ctl.Command(RUNCMD_RUNONCE);
    EXPECT_EQ(ctl.RunState(), 0);
    ctl.PollTimer();
    ctl.PollTimer();
    EXPECT_EQ(events, QStringList{"CHANGED:NODEVICE"});
    EXPECT_EQ(ctl.PollDelay(), 5);
    EXPECT_FALSE(ctl.InRun());
}

} // namespace
} // namespace kel
