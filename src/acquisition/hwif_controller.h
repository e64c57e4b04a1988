#pragma once

// The capture controller: owns the current driver, runs the capture state machine on a
// 50 ms timer of the GUI thread, takes the run commands and reports run-state events.
// A run is not a nested loop: each tick steps it once (see the notes below).
//
// Notes on this unit:
//
// A run is a state that each timer tick steps once (Qt never re-enters a timer whose handler is
// still running, so a capture cannot be a loop inside the timer callback that waits for further
// ticks):
//
// TKMobj::PollTimer is one tick of a 50 ms precise QTimer (tests construct TKMobj(false) and call
// it by hand). Outside a run it performs steps 1 to 9: suspend/busy checks, the no-driver case,
// Tick, the poll delay, the device poll (connect, adoption of a device found armed as a Run Once
// run), consuming Stop and Abort given outside a run, and, unless held, the start of a commanded
// run.
//
// Starting a run (BeginRun) sends RUNEV_STARTED, sizes the store, sends the configuration and then
// makes the first pass of the loop at once. While the in-run flag is set every later tick first
// performs the polling part (steps 1 to 6) and then one pass of the loop (RunIteration): loop
// condition (driver, application closing, abort, driver busy), the capture step unless held or
// polling is suspended, then the stop check. The order of driver calls, hardware states and
// run-state events is: pass, stop check, pumped tick, condition, pass, ...; one pass per tick
// bounds a preview to 20 captures a second.
//
// The 3 ms pauses of a preview are TKMobj::Wait (a sleep; tests record them). Deadlines use the
// injectable millisecond clock NowMs; the timer resolution calls of the platform have no
// counterpart.
//
// Failures: a failing poll or capture step closes the device (Disconnect) and the run goes on, so
// a later tick reconnects; a failure starting the run ends it and closes the device. Ending a run
// always finishes: Clear, preview off, RUNEV_FINISHED, the run-state update and the in-run flag
// run even when one of them fails (the failure closes the device afterwards), so the controller
// can never stay stuck in a run. An exception from a run-state event handler is logged and does
// not disturb the state machine. A tick never runs inside another one.
//
// A run command without a driver is ignored.

#include "acquisition/hwif.h"

#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace kel {

// Run states.
enum : uint8_t
{
    RUN_NODEVICE = 1,
    RUN_IDLE = 2,
    RUN_PREVIEW = 3,
    RUN_RUNONCE = 4,
    RUN_AUTORUN = 5,
};

// Run-state events; each carries the run state in force when it is sent.
enum : uint8_t
{
    RUNEV_STATECHANGED = 0,
    RUNEV_STARTED = 1,
    RUNEV_NEWDATA = 2, // a capture is in the store, ready for processing
    RUNEV_FINISHED = 3,
};

// Run commands.
enum : uint8_t
{
    RUNCMD_PREVIEW = 3,
    RUNCMD_RUNONCE = 4,
    RUNCMD_AUTORUN = 5,
    RUNCMD_ABORT = 6,
    RUNCMD_STOP = 7,
    RUNCMD_RESET = 8,
    RUNCMD_SUSPEND = 9,
};

// Settings the state machine reads (process-wide).
constexpr int64_t DefaultCaptureTimeLimit = 8553600; // 99 days
extern int64_t CaptureTimeLimit;                     // seconds; written by the drivers
extern bool AutoRunDelayOn;                          // "useARdelay"
extern int32_t AutoRunDelay;                         // seconds, "ARdelay"
// Flags the controller writes for the display and search code.
extern bool StreamingActive;       // a streaming driver captures into a cleared store
extern bool CaptureValidForSearch; // cleared by every upload; set after processing
// Back to the start-up values (tests).
void ResetControllerGlobals();

using TRunStateEvent = std::function<void(uint8_t Event, uint8_t RunState)>;

class TKMobj
{
public:
    // With StartTimer false nothing ticks by itself: tests call PollTimer. The newest
    // controller is the program's instance (KMobj()) until it is destroyed.
    explicit TKMobj(bool StartTimer = true);
    ~TKMobj();
    TKMobj(const TKMobj &) = delete;
    TKMobj &operator=(const TKMobj &) = delete;

    // The only way to start or end runs. A run command without a driver is ignored.
    void Command(uint8_t Code);
    // While held no run starts and a running one neither polls nor uploads.
    void HoldCapture();
    void ReleaseCapture();
    // While suspended the timer does nothing but step a run that is already going. Safe to
    // call from the fifth generation's reader thread.
    void SuspendPolling();
    void ResumePolling();

    // One tick of the state machine; no exception leaves it.
    void PollTimer();

    TKMHW *Driver() const { return FDriver.get(); }
    // Frees the previous driver (the caller disconnects it first).
    void SetDriver(std::unique_ptr<TKMHW> NewDriver);

    // From SetDriver until the first device poll of that driver has tried to connect it;
    // the analyser may still be coming up. A first try that finds no device announces the
    // driver's state (OnStateChanged), so its listeners learn that it is not there.
    bool FirstConnectPending() const { return FDriver && !FConnectTried; }
    uint8_t RunState() const { return FRunState; }
    bool InRun() const { return FInRun; }
    int32_t PollDelay() const { return FPollDelay; }
    int32_t HoldCount() const { return FHoldCount; }
    int32_t SuspendCount() const { return FSuspendCount.load(); }
    bool AbortFlag() const { return FAbort; }
    bool StopFlag() const { return FStop; }
    bool SuspendFlag() const { return FSuspendFlag; }

    TRunStateEvent OnRunStateChanged;
    // The 3 ms pauses of a preview capture; sleeps by default.
    std::function<void(int32_t Ms)> Wait;
    // True while the application closes; a run then ends.
    std::function<bool()> Terminating;

private:
    // Steps 1 to 6 of a tick; true when the tick may go on to start a run.
    bool PollSteps();
    void PollDevice();
    void UpdateRunState();
    void BeginRun();
    // One pass of the run loop.
    void RunIteration();
    // The capture step of a pass; true when the run ends.
    bool CaptureStep();
    bool PreviewStep();
    bool TriggeredStep();
    void Upload();
    void EndRun();
    void SendEvent(uint8_t Event);
    void FireDriverState();
    void DisconnectQuietly();
    int64_t DeadlineFromNow() const;

    std::unique_ptr<TKMHW> FDriver;
    std::unique_ptr<QTimer> FTimer;
    std::atomic<int32_t> FSuspendCount{0};
    int32_t FHoldCount = 0;
    bool FAbort = false;
    bool FStop = false;
    bool FSuspendFlag = false;
    uint8_t FRunState = 0;
    int32_t FPollDelay = 20;
    bool FBusy = false; // a device poll is in progress
    bool FConnectTried = false;
    bool FInRun = false; // a run is active; ticks step it
    bool FInTick = false;
    int64_t FDeadline = 0; // milliseconds of the steady clock
};

// The controller instance of the run (null while none exists).
TKMobj *KMobj();

// Holds a controller's capture for a scope (a null controller: nothing).
class TCaptureHold
{
public:
    explicit TCaptureHold(TKMobj *Controller) : FController(Controller)
    {
        if (FController)
            FController->HoldCapture();
    }
    ~TCaptureHold()
    {
        if (FController)
            FController->ReleaseCapture();
    }
    TCaptureHold(const TCaptureHold &) = delete;
    TCaptureHold &operator=(const TCaptureHold &) = delete;

private:
    TKMobj *FController;
};

} // namespace kel
