/*
 * Runs captures on a device driver as a state machine that advances one step per timer tick. A
 * tick polls the driver, then either starts the commanded run or makes one pass of the run under
 * way; a pass arms the device or uploads a finished capture and reports it through the run-state
 * event. Command only sets the run state, flags and counters that later ticks read, so its effect
 * comes with a delay. Failing driver calls lead to a disconnect, after which the device poll
 * connects again.
 */
#include "acquisition/hwif_controller.h"

#include "core/LAData.h"
#include "core/shellglobals.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <thread>

namespace kel {

// These start values are repeated in ResetControllerGlobals, so a change here has to be made there
// too.
int64_t CaptureTimeLimit = DefaultCaptureTimeLimit;
bool AutoRunDelayOn = false;
int32_t AutoRunDelay = 4;
bool StreamingActive = false;
bool CaptureValidForSearch = false;

void ResetControllerGlobals()
{
    CaptureTimeLimit = DefaultCaptureTimeLimit;
    AutoRunDelayOn = false;
    AutoRunDelay = 4;
    StreamingActive = false;
    CaptureValidForSearch = false;
}

namespace {

constexpr int32_t kTimerPeriodMs = 50;
// 1000 / 50 = 20 ticks a second; the auto-run delay is turned into ticks with it.
constexpr int32_t kTicksPerSecond = 1000 / kTimerPeriodMs;
constexpr int32_t kPreviewPauseMs = 3;
constexpr int32_t kPreviewCapacity = 1000;

// Atomic: the fifth generation's reader thread looks it up while it hands data over.
std::atomic<TKMobj *> &instance()
{
    // Being local to the function, the pointer is initialised on first use, whatever order other
    // globals are constructed in.
    static std::atomic<TKMobj *> current{nullptr};
    return current;
}

// Runs Step and keeps its exception (the first one) for later.
template <class F> void keepFailure(std::exception_ptr &Failure, F &&Step)
{
    try {
        Step();
    } catch (...) {
        // Later failures usually follow from the first one, so only that one is worth passing on.
        if (!Failure) {
            Failure = std::current_exception();
        }
    }
}

} // namespace

TKMobj *KMobj()
{
    return instance();
}

TKMobj::TKMobj(bool StartTimer)
{
    instance() = this;
    Wait = [](int32_t Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); };
    Terminating = [] { return QCoreApplication::closingDown(); };
    if (StartTimer) {
        FTimer = std::make_unique<QTimer>();
        FTimer->setTimerType(Qt::PreciseTimer);
        FTimer->setInterval(kTimerPeriodMs);
        // The timer is also the context object, so destroying it removes the connection and the
        // captured this with it.
        QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { PollTimer(); });
        FTimer->start();
    }
}

TKMobj::~TKMobj()
{
    TKMobj *self = this;
    // Clears the instance only if it is still this controller: when B was created after A,
    // destroying A leaves B registered. A failed exchange writes to its first argument, hence the
    // local copy.
    instance().compare_exchange_strong(self, nullptr);
    // The timer goes before the driver, so no tick can reach a driver that is being freed.
    FTimer.reset();
    FDriver.reset();
}

void TKMobj::SetDriver(std::unique_ptr<TKMHW> NewDriver)
{
    FDriver = std::move(NewDriver);
    // Gives the new driver its own first connection attempt, and its own announcement if that
    // finds no device.
    FConnectTried = false;
}

void TKMobj::Command(uint8_t Code)
{
    switch (Code) {
    case RUNCMD_PREVIEW:
    case RUNCMD_RUNONCE:
    case RUNCMD_AUTORUN:
        if (!FDriver) {
            return;
        }
        if (FDriver->HasBufferGoal) {
            FDriver->SetBufferGoal();
        } else if (FDriver->LADataBuff) {
            // Doubled in 64 bits because the product can exceed int32_t: a depth of 1,500,000,000
            // gives 3,000,000,000, which is capped at 2,147,483,647.
            const int64_t wanted = 2 * int64_t{FDriver->BufferDepth};
            FDriver->LADataBuff->RequestedCapacity = static_cast<int32_t>(
                std::min<int64_t>(wanted, std::numeric_limits<int32_t>::max()));
        }
        // The three run commands have the same numbers as their run states (3 to 5), so the code
        // is stored directly; the run itself starts in a later tick.
        FRunState = Code;
        break;
    case RUNCMD_ABORT:
        // The next pass sees this before its capture step and ends the run without uploading.
        FAbort = true;
        break;
    case RUNCMD_STOP:
        // Unlike an abort, a stop lets the pass do its capture step first, so a device already
        // past HWS_WAITRUN still has its data uploaded.
        FStop = true;
        break;
    case RUNCMD_RESET:
        // Twenty ticks of 50 ms keep the device unpolled for about a second. A reset is also what
        // lifts RUNCMD_SUSPEND, and it drops outstanding holds and suspensions.
        FPollDelay = 20;
        FAbort = FInRun;
        FStop = false;
        FSuspendFlag = false;
        FSuspendCount = 0;
        FHoldCount = 0;
        break;
    case RUNCMD_SUSPEND:
        FSuspendFlag = true;
        FAbort = true;
        break;
    default:
        break;
    }
}

void TKMobj::HoldCapture()
{
    ++FHoldCount;
}

void TKMobj::ReleaseCapture()
{
    // A reset may have zeroed the count while a TCaptureHold still exists; its late release must
    // not make the count negative, since captures proceed only at exactly 0.
    if (FHoldCount > 0) {
        --FHoldCount;
    }
}

void TKMobj::SuspendPolling()
{
    ++FSuspendCount;
}

void TKMobj::ResumePolling()
{
    int32_t count = FSuspendCount.load();
    // A failed exchange reloads count, so the loop retries with the current value and stops at 0
    // even when another thread changes the counter meanwhile.
    while (count > 0 && !FSuspendCount.compare_exchange_weak(count, count - 1)) {
    }
}

void TKMobj::PollTimer()
{
    // A tick never runs inside another one (a handler that pumps events would otherwise
    // let the timer in again).
    if (FInTick) {
        return;
    }
    FInTick = true;
    PollStepActive = true;
    try {
        // The result of PollSteps is ignored during a run: the pass must happen even while polling
        // is suspended or delayed, or an abort would go unnoticed.
        if (FInRun) {
            PollSteps();
            RunIteration();
        } else if (PollSteps()) {
            // This also cancels a run command given just before the stop or abort, because the
            // update returns the run state to idle and the test below then fails.
            if (FAbort || FStop) {
                UpdateRunState(); // consumes a command given outside a run
            }
            if (FHoldCount == 0 && FRunState > RUN_IDLE) {
                BeginRun();
            }
        }
    } catch (...) {
        DisconnectQuietly();
    }
    PollStepActive = false;
    FInTick = false;
}

bool TKMobj::PollSteps()
{
    if (FSuspendCount > 0 || FBusy || FSuspendFlag) {
        return false;
    }
    if (!FDriver) {
        // A driver set later is thereby left alone for five ticks (250 ms) before its first poll.
        FPollDelay = 5;
        if (FRunState != RUN_NODEVICE) {
            FRunState = RUN_NODEVICE;
            SendEvent(RUNEV_STATECHANGED);
        }
        UpdateRunState();
        return false;
    }
    FDriver->Tick();
    // Only the states below idle are raised, so a run command already waiting in FRunState is
    // kept.
    if (FRunState < RUN_IDLE) {
        FRunState = RUN_IDLE;
        SendEvent(RUNEV_STATECHANGED);
    }
    if (FDriver->Busy) {
        return false;
    }
    if (FPollDelay > 0) {
        --FPollDelay;
        return false;
    }
    PollDevice();
    return !FInRun;
}

void TKMobj::PollDevice()
{
    // Makes PollSteps back off if it is entered while a driver call is still in progress.
    FBusy = true;
    try {
        TKMHW &drv = *FDriver;
        drv.PollStatus();
        if (drv.State != HWS_NODEVICE) {
            drv.SendConfig();
            if (drv.State == HWS_RESETTING && FRunState != RUN_PREVIEW) {
                drv.Stop();
            }
        }
        // The state is read again after the calls above, so a device lost during them is
        // reconnected in the same poll.
        if (drv.State == HWS_NODEVICE) {
            drv.Connect();
            if (drv.State < HWS_RESETTING) {
                // not ready for anything more
            } else if (FInRun) {
                // The device came back during a run: it needs its configuration again and a clean
                // start before a later pass can arm it.
                drv.SendConfig();
                drv.Clear();
            } else if (drv.State >= HWS_PREFILLARMED) {
                // Found in the middle of a capture: collect it with a Run Once run.
                FRunState = RUN_RUNONCE;
                FireDriverState();
            } else {
                SendEvent(RUNEV_STATECHANGED);
            }
        }
    } catch (...) {
        DisconnectQuietly();
    }
    FBusy = false;
    if (!FConnectTried && FDriver) {
        FConnectTried = true;
        if (FDriver->State == HWS_NODEVICE)
            FireDriverState();
    }
}

void TKMobj::UpdateRunState()
{
    const uint8_t state = FDriver ? RUN_IDLE : RUN_NODEVICE;
    FAbort = false;
    FStop = false;
    // The flags are cleared on every call, but listeners hear only of a real change.
    if (state != FRunState) {
        FRunState = state;
        FireDriverState();
        SendEvent(RUNEV_STATECHANGED);
    }
}

void TKMobj::BeginRun()
{
    FInRun = true;
    if (!FDriver) {
        EndRun();
        return;
    }
    try {
        // Cleared before the event goes out, so that a stop or abort given by its handler survives
        // and takes effect in the first pass.
        FAbort = false;
        FStop = false;
        SendEvent(RUNEV_STARTED);
        TKMHW &drv = *FDriver;
        TLADataBuff *store = drv.LADataBuff;
        if (FRunState == RUN_PREVIEW) {
            drv.SetPreviewMode(true);
            if (store) {
                store->SetCapacity(kPreviewCapacity);
            }
        } else if (store) {
            // An earlier triggered capture may have trimmed the store to its own length, so the
            // requested size is restored.
            store->SetCapacity(store->RequestedCapacity);
        }
        drv.SendConfig();
        if (FRunState == RUN_PREVIEW) {
            drv.Clear();
        } else {
            FDeadline = DeadlineFromNow();
        }
    } catch (...) {
        // EndRun comes before the disconnect so that its Clear and preview-off calls are made
        // while the device is still open.
        EndRun();
        DisconnectQuietly();
        return;
    }
    RunIteration();
}

void TKMobj::RunIteration()
{
    if (!FDriver || Terminating() || FAbort || FDriver->Busy) {
        EndRun();
        return;
    }
    bool ended = false;
    // A hold or suspension skips the capture but not the stop check below, so a held run can still
    // be ended.
    if (FHoldCount == 0 && FSuspendCount == 0 && FDriver->State >= HWS_IDLE) {
        try {
            ended = CaptureStep();
        } catch (...) {
            // Close the device and go on: a later tick reconnects.
            DisconnectQuietly();
        }
    }
    if (ended || FStop) {
        EndRun();
    }
}

bool TKMobj::CaptureStep()
{
    FDriver->SendConfig();
    PollDevice();
    // Holds the exception back until StreamingActive is false again; RunIteration then receives it
    // and disconnects.
    std::exception_ptr failure;
    bool ended = false;
    keepFailure(failure,
                [&] { ended = FRunState == RUN_PREVIEW ? PreviewStep() : TriggeredStep(); });
    StreamingActive = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
    return ended;
}

bool TKMobj::PreviewStep()
{
    TKMHW &drv = *FDriver;
    TLADataBuff *store = drv.LADataBuff;
    if (drv.Streaming) {
        // A streaming driver fills the store while capturing, so the old contents are cleared and
        // marked invalid before it runs.
        if (store) {
            store->Clear();
        }
        StreamingActive = true;
        CaptureDataValid = false;
    }
    drv.Run();
    Wait(kPreviewPauseMs);
    drv.Arm(true);
    Wait(kPreviewPauseMs);
    Upload();
    if (!store || !store->Valid) {
        return true;
    }
    SendEvent(RUNEV_NEWDATA);
    return false;
}

bool TKMobj::TriggeredStep()
{
    TKMHW &drv = *FDriver;
    TLADataBuff *store = drv.LADataBuff;
    const int64_t now = NowMs();
    // PollSteps counts this down once per tick, which is how the pause between auto-runs passes
    // without blocking.
    if (FPollDelay > 0) {
        return false;
    }
    const uint8_t s = drv.State;
    const bool beforeArm = s >= HWS_RESETTING && s <= HWS_WAITRUN;
    if (beforeArm && !FStop) {
        if (drv.Streaming) {
            StreamingActive = true;
            CaptureDataValid = false;
            if (store) {
                store->Clear();
                store->SetCapacity(store->RequestedCapacity);
                store->TouchPages();
            }
        }
        drv.Arm(false);
        // The time limit counts from arming. With a limit of 10 s and arming at 5,000 ms, the
        // first pass at 15,000 ms or later uploads whatever has been captured.
        FDeadline = DeadlineFromNow();
    } else if (!beforeArm && (s == HWS_FULL || FStop || FDeadline <= now)) {
        // Room for the fetch; a streaming capture was given its capacity at arming and already has
        // its data in the store.
        if (!drv.Streaming && store) {
            store->SetCapacity(store->RequestedCapacity);
        }
        Upload();
        FDeadline = DeadlineFromNow();
        if (store) {
            store->SetCapacity(store->Count);
        }
        SendEvent(RUNEV_NEWDATA);
        if (FRunState != RUN_AUTORUN) {
            return true;
        }
        // The default delay of 4 gives 4 * 20 = 80 ticks; a negative setting becomes 0, and a
        // product too large for int32_t is capped.
        if (AutoRunDelayOn) {
            // Counted down by the following ticks; nothing is armed before it runs out.
            FPollDelay = static_cast<int32_t>(std::clamp<int64_t>(
                int64_t{AutoRunDelay} * kTicksPerSecond, 0, std::numeric_limits<int32_t>::max()));
        }
    }
    return false;
}

void TKMobj::Upload()
{
    TKMHW &drv = *FDriver;
    drv.Fetching = 1;
    CaptureValidForSearch = false;
    std::exception_ptr failure;
    // A failed transfer must not skip the steps after it: the validity flag, the Clear and the
    // reset of Fetching still happen before the exception is rethrown.
    keepFailure(failure, [&] {
        drv.Stop();
        drv.PollStatus();
        drv.SetState(HWS_TRANSFERRING);
        drv.FetchCapture();
    });
    CaptureDataValid = drv.LADataBuff && drv.LADataBuff->Valid;
    keepFailure(failure, [&] {
        if (drv.State >= HWS_IDLE) {
            drv.Clear();
        }
    });
    drv.Fetching = 0;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TKMobj::EndRun()
{
    // Every step runs even when one fails, so the controller never stays in a run; a
    // failure closes the device afterwards.
    std::exception_ptr failure;
    // A suspended run leaves the device uncleared unless the driver asks for it with
    // ClearOnSuspend.
    if (FDriver && FDriver->State != HWS_NODEVICE && (!FSuspendFlag || FDriver->ClearOnSuspend)) {
        keepFailure(failure, [&] { FDriver->Clear(); });
    }
    if (FDriver) {
        keepFailure(failure, [&] { FDriver->SetPreviewMode(false); });
    }
    // Sent before the update below, so handlers still see which kind of run has ended.
    SendEvent(RUNEV_FINISHED);
    UpdateRunState();
    FInRun = false;
    if (failure) {
        DisconnectQuietly();
    }
}

void TKMobj::SendEvent(uint8_t Event)
{
    if (!OnRunStateChanged) {
        return;
    }
    try {
        OnRunStateChanged(Event, FRunState);
    } catch (const std::exception &e) {
        qWarning("run-state event %u failed: %s", unsigned(Event), e.what());
    } catch (...) {
        qWarning("run-state event %u failed", unsigned(Event));
    }
}

void TKMobj::FireDriverState()
{
    // Listener exceptions are not caught here, unlike in SendEvent, and reach the caller.
    if (FDriver && FDriver->OnStateChanged) {
        FDriver->OnStateChanged(FDriver->StatusBits, FDriver->State);
    }
}

void TKMobj::DisconnectQuietly()
{
    if (!FDriver) {
        return;
    }
    try {
        FDriver->Disconnect();
    } catch (const std::exception &e) {
        qWarning("closing the device failed: %s", e.what());
    } catch (...) {
        qWarning("closing the device failed");
    }
}

int64_t TKMobj::DeadlineFromNow() const
{
    // Keeps seconds * 1000 within a quarter of the int64_t range, which leaves room for adding the
    // clock. A negative limit counts as 0, so the deadline is the present moment.
    constexpr int64_t maxSeconds = std::numeric_limits<int64_t>::max() / 4000;
    const int64_t seconds = std::clamp<int64_t>(CaptureTimeLimit, 0, maxSeconds);
    return NowMs() + seconds * 1000;
}

} // namespace kel
