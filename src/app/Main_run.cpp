// Run control: the run buttons, the handlers of the controller's and the driver's events,
// and the processing and storing of every new capture.

#include "acquisition/Captureman.h"
#include "acquisition/hwif_controller.h"
#include "app/Main.h"
#include "app/hwLEDobj.h"
#include "app/kmprefs.h"
#include "app/usbcounts.h"
#include "core/LAData.h"
#include "core/channelmodes.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "coreui/themebutton.h"
#include "platform/clock.h"
#include "signals/marker.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "windows/WinManClass.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPixmap>

namespace kel {

// UpdateRunButtons derives this from the run state it is given, so it changes when a run state is
// reported, not at the click on Preview.
bool PreviewActive = false;
// Set when a new capture was not stored, because it was turned down or because the write failed.
// RUNEV_FINISHED reads it to decide whether the last capture gets a late chance to be stored.
bool NewCaptureDiscarded = false;
// Counts each capture of the current run, stored or not, while RunStoredCount counts those written
// as they arrive. With five captures, one turned down and one failing to write, the two end at 5
// and 3.
int64_t RunCaptureCount = 0;
int64_t RunStoredCount = 0;
int64_t RunStartTime = 0;

// Also clears the three request flags that ProcessNewCapture reads, so a request left from earlier
// use cannot decide the fate of a later capture.
void ResetRunGlobals()
{
    PreviewActive = false;
    NewCaptureDiscarded = false;
    RunCaptureCount = 0;
    RunStoredCount = 0;
    RunStartTime = 0;
    StopCaptureRequested = false;
    DiscardCaptureRequested = false;
    KeepCaptureRequested = false;
}

namespace {

QString runModeText(uint8_t RunState)
{
    switch (RunState) {
    case RUN_PREVIEW:
        return QStringLiteral("Preview (use RUN or AUTORUN for full captures)");
    case RUN_RUNONCE:
        return QStringLiteral("Run Once");
    case RUN_AUTORUN:
        return QStringLiteral("Auto Run");
    default:
        return QStringLiteral("Run Mode of ") + QString::number(RunState);
    }
}

// The trigger indicator's two pictures: a hollow ring, filled once triggered.
QPixmap triggerPicture(bool Triggered)
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(ToQColor(GetThemeColor(tciFrameText)), 2));
    g.setBrush(Triggered ? QBrush(ToQColor(GetThemeColor(tciMarker))) : QBrush(Qt::NoBrush));
    // The two pixel pen is centred on the outline, so the ring covers 1 to 15 in both directions
    // and stays inside the 16 pixel picture.
    g.drawEllipse(QRectF(2, 2, 12, 12));
    return p;
}

// Ends a step that set CaptureProcessing, and tells the history controls, however it ends.
struct TCaptureProcessingEnd
{
    TForm1 *F;
    // Runs on each way out of the scope that holds the guard. The flag drops before the callback,
    // so the history controls see processing as finished when they refresh.
    ~TCaptureProcessingEnd()
    {
        CaptureProcessing = false;
        if (F->OnHistoryChanged)
            F->OnHistoryChanged();
    }
};

void setEnabledIfChanged(QWidget *W, bool Enabled)
{
    if (W && W->isEnabled() != Enabled)
        W->setEnabled(Enabled);
}

} // namespace

// Flags is a bit set: 1 for the capture count, 2 for the capture size, 4 for the free space limit
// and 8 for the safety minimum. Bit 8 also selects the heading that speaks of disk space. For
// example, Flags 5 in an auto run gives the "Capture halted" heading followed by the count and
// free space bullets.
QString StoreLimitMessage(uint8_t RunState, int32_t Flags, int64_t StoredCount,
                          const QString &HistorySize, const QString &FreeLimit)
{
    QString text;
    const bool disk = (Flags & 8) != 0;
    if (RunState == RUN_AUTORUN)
        text =
            disk ? QStringLiteral("Capture Halted due to Low Disk Space or Aquisition Settings:\r")
                 : QStringLiteral("Capture halted due to the following Acquisition Settings:\r");
    else
        text = disk ? QStringLiteral("Disk Space is too low or Acquisition Settings have been "
                                     "reached:\r")
                    : QStringLiteral("The following Acquisition Settings have been reached:\r");
    const QString bullet(QChar(0x2022));
    const QString cr = QStringLiteral("\r");
    // Each bullet both starts and ends with a carriage return, which leaves an empty line between
    // two neighbouring bullets.
    if (Flags & 1)
        text +=
            cr + bullet + QStringLiteral(" Capture Count is ") + QString::number(StoredCount) + cr;
    if (Flags & 2)
        text += cr + bullet + QStringLiteral(" Capture Size is ") + HistorySize + cr;
    if (Flags & 4)
        text += cr + bullet + QStringLiteral(" Free Disk Space is less than ") + FreeLimit + cr;
    if (Flags & 8)
        text += cr + bullet + QStringLiteral(" Disk Space is below the safety minimum.") + cr;
    text += QStringLiteral("\rTo avoid a capture file deletion and this message,\r"
                           "please change Acquisition settings before the next Capture.");
    return text;
}

// Creates the buttons from one table and stores each in its form field, where UpdateRunButtons
// finds them later. Bar must already have a layout, since the layout is used without a check.
void TForm1::BuildRunButtons(QWidget *Bar)
{
    struct TDef
    {
        // Address of the form's own pointer, filled once the button exists.
        QWidget **Field;
        const char *Name;
        const char *Caption;
        const char *Hint;
        void (TForm1::*Click)();
    };
    const TDef defs[] = {
        {&PreviewBtn, "PreviewBtn", "&P",
         "Preview (Repeatedly displays a short example of signal activity)",
         &TForm1::PreviewBtnClick},
        {&Runbtn, "Runbtn", "&R", "Run Once (Arm Trigger, Single Capture)", &TForm1::ArmClick},
        {&AutoRunbtn, "AutoRunbtn", "&A", "Auto Run (Auto re-Arm, repeated captures)",
         &TForm1::AutoRunbtnClick},
        {&Abortbtn, "Abortbtn", "X", "Abort", &TForm1::AbortbtnClick},
    };
    auto *layout = Bar->layout();
    for (const TDef &d : defs) {
        auto *b = new TthemeButton(Bar);
        b->setObjectName(QString::fromLatin1(d.Name));
        b->SetButtonCaption(QString::fromLatin1(d.Caption));
        b->setToolTip(QString::fromLatin1(d.Hint));
        // The handler is copied into the closure because the table is local and gone by the time a
        // click arrives.
        b->OnClick = [this, click = d.Click] { (this->*click)(); };
        // A theme button has no size of its own; the bar's layout would squeeze it to nothing.
        b->setFixedSize(32, 28);
        // Without a ready analyser nothing can run.
        b->setEnabled(d.Click == &TForm1::AbortbtnClick);
        layout->addWidget(b);
        *d.Field = b;
    }
    Image1 = new QLabel(Bar);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(triggerPicture(false));
    // Records which picture is showing, so that DoHWstateChanged redraws the indicator just when
    // the trigger state really changes.
    Image1->setProperty("triggered", false);
    layout->addWidget(Image1);
}

// Returns 0 when the run may go ahead and 1 when it must not. A project without signals gives 1
// even when messages are off.
int32_t TForm1::LeastCaptureCheck(bool ShowMessages)
{
    if (FSigMan && FSigMan->SignalCount() > 0) {
        // What the enabled signals need of the channels goes with the capture.
        FSigMan->BuildChannelUseTable(SignalChannelModes);
        return ProgramLeastTrigger(ShowMessages);
    }
    if (ShowMessages && FAniman)
        FAniman->MessageDlg(QStringLiteral("This Project has no Signals to capture.\r"
                                           "Please create a Signal before the next Capture."),
                            mtWarning, mbOK);
    return 1;
}

// Takes ownership and replaces any earlier service. While none is set, ProgramLeastTrigger returns
// 0 and runs start without trigger programming from here.
void TForm1::SetTriggerService(std::unique_ptr<TTriggerService> Service)
{
    FTrigger = std::move(Service);
}

// Collects the trigger settings from the signal manager and hands them to the trigger service. The
// result is 0 to go ahead and 1 to stop. A missing service, controller or signal manager counts as
// nothing to program and does not block the run.
int32_t TForm1::ProgramLeastTrigger(bool ShowMessages)
{
    if (!FTrigger || !FKMobj || !FSigMan)
        return 0;
    TTriggerRequest request;
    request.Mode = FSigMan->TriggerMode;
    // Disabled signals and empty slots add no channels. Two enabled signals with masks 0x3 and
    // 0x10 together contribute 0x13.
    for (int32_t n = 0; n < FSigMan->SignalCount(); ++n)
        if (const TSignal *s = FSigMan->GetSignal(n); s && s->Enabled)
            request.ChannelMask |= static_cast<uint64_t>(s->BitMask);
    request.SmplIG = static_cast<uint64_t>(FSigMan->smplIG);
    request.SmplHL = static_cast<uint64_t>(FSigMan->smplHL);
    request.SmplEE = static_cast<uint64_t>(FSigMan->smplEE);
    request.SmplTM = static_cast<uint64_t>(FSigMan->smplTM);
    QString error;
    if (FTrigger->ProgramTrigger(FKMobj.get(), request, error) == 0) {
        // Sent before the run; an unchanged configuration is recognised by its checksum.
        if (TKMHW *driver = FKMobj->Driver())
            driver->ConfigDirty = 1;
        return 0;
    }
    // A silent caller gets the failure at once, as there is nobody to choose Ignore.
    if (!ShowMessages || !FAniman)
        return 1;
    QString text = QStringLiteral("Trigger Configuration has errors and is invalid.\r\r"
                                  "Please Verify Trigger Settings and Signal Definitions.");
    if (!error.isEmpty())
        text += QStringLiteral("\r\r") + error;
    // Ignore turns the error into a 0, so the run goes ahead, but on this path ConfigDirty is left
    // as it was.
    return FAniman->MessageDlg(text, mtInformation, mbOK | mbIgnore) == mrIgnore ? 0 : 1;
}

// True while a run command is worth holding back: the hardware layer is ready and has a driver, no
// device is up yet, and the first connection is still expected.
bool TForm1::RunWaitsForAnalyser() const
{
    const TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
    return HardwareReady && driver && driver->State <= HWS_NODEVICE &&
           FKMobj->FirstConnectPending();
}

// Runs later from the request queue, so it checks the device and the run state again. If the
// analyser has gone or another run has begun, the held command is dropped.
void TForm1::StartPendingRun()
{
    const uint8_t command = PendingRun;
    // Cleared before StartRun is called, because StartRun may set it again if it has to wait once
    // more.
    PendingRun = 0;
    TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
    if (command != 0 && HardwareReady && driver && driver->State >= HWS_IDLE && !FKMobj->InRun())
        StartRun(command);
}

// Common path of the three run buttons. A command is first held back if the analyser is still
// connecting, then the settings and trigger are checked, old data is cleared if wanted, and the
// command goes to the controller last.
void TForm1::StartRun(uint8_t Command)
{
    if (!FKMobj)
        return;
    // Returns before any check, so the checks are made when StartPendingRun calls back. One
    // command is held at a time, and a second click replaces the first.
    if (RunWaitsForAnalyser()) {
        PendingRun = Command;
        return;
    }
    // Any result other than 0 ends the start. The signal and trigger check follows just when the
    // settings leave it to this form.
    int32_t check = FSettings->PrepareRun();
    if (check == 0 && FSettings->ShellChecksCapture())
        check = LeastCaptureCheck(true);
    if (check != 0)
        return;
    // Comes after the checks, so a refused run leaves the previous capture in place.
    if (Prefs.RunClear)
        ClearCaptureForRun();
    // Arms one sound for the run, which DoHWstateChanged uses up at the first trigger. A preview
    // does not arm it.
    if (Command != RUNCMD_PREVIEW)
        TriggerSoundArmed = true;
    FKMobj->Command(Command);
}

void TForm1::PreviewBtnClick()
{
    StartRun(RUNCMD_PREVIEW);
}

void TForm1::ArmClick()
{
    StartRun(RUNCMD_RUNONCE);
}

void TForm1::AutoRunbtnClick()
{
    StartRun(RUNCMD_AUTORUN);
}

// Also the action of the Stop button in the capture status window. Unlike Abort, it leaves a held
// run command in place.
void TForm1::StopClick()
{
    if (FKMobj)
        FKMobj->Command(RUNCMD_STOP);
}

void TForm1::AbortbtnClick()
{
    // Dropping the held command makes Abort useful before a run exists, since otherwise the run
    // would start once the analyser connects.
    PendingRun = 0;
    if (FKMobj)
        FKMobj->Command(RUNCMD_ABORT);
}

// Sets the capture manager up for a buffer whose capture has no stored copy. DoRunStateChanged
// calls it after a capture was turned down or could not be written.
void TForm1::MarkNotStored()
{
    if (!FCapman)
        return;
    FCapman->Position = -1;
    FCapman->Veto = true;
    FCapman->NotSaveable = false;
}

// Empties the buffer first, then rebuilds the signals from it and informs windows, searches and
// history in that order, so that none of them is told to update while the old data is still there.
void TForm1::ClearCaptureForRun()
{
    CaptureDataValid = false;
    if (CaptureStatusId != 0 && FAniman)
        FAniman->SetText(CaptureStatusId, stInfoLine, QStringLiteral("Clearing Data Storage..."),
                         false);
    // Declared before the flag is set, so the flag is cleared and the history controls are told at
    // the very end, after the history buttons were updated.
    const TCaptureProcessingEnd guard{this};
    if (TLADataBuff *b = FLAData->Buffer())
        b->Clear();
    SetModified(true);
    CopyChannelModes(CaptureChannelModes);
    CaptureProcessing = true;
    if (FSigMan) {
        FSigMan->RebuildAllSignals();
        SendNewCapture(true, false);
        // The 0 asks for a refresh without moving the view, whatever the jump setting says.
        RecentreAfterCapture(true, 0);
    }
    FSearch->DataChanged(0);
    if (FCapman) {
        int32_t flags = 0;
        // Neither the result nor the limit flags are looked at here, so clearing shows no storage
        // limit message.
        FCapman->SaveCapture(FLAData.get(), flags, -1, true, false,
                             FSigMan ? FSigMan->GetUsedChannels() : 0);
        FCapman->Position = -1;
        FCapman->Veto = true;
    }
    FSettings->UpdateHistoryButtons();
}

// Signals lose their data before the windows are told to clear their results.
void TForm1::ClearAllCaptureData()
{
    if (FSigMan)
        FSigMan->ClearAllData();
    if (FWinMan)
        FWinMan->SendToWindows(WM_KM_CLEARRESULTS, 0, 0);
}

// Refresh and recentring are independent. The view moves when Recentre is exactly 1, and then
// CapJmp decides where to: 1 centres on time 0, 2 on the chosen marker, and other values leave the
// view alone.
void TForm1::RecentreAfterCapture(bool Refresh, int32_t Recentre)
{
    if (!FSigMan)
        return;
    if (Refresh)
        FSigMan->NotifyWindows(nullptr, WM_KM_REFRESH, 1);
    if (Recentre != 1)
        return;
    if (CapJmp == 1) {
        FSigMan->NotifyWindows(nullptr, WM_KM_CENTERTIME, 0);
    } else if (CapJmp == 2 && FMarkers) {
        TMarker *m = FMarkers->GetMarker(CapJmpMkr);
        if (!m)
            return;
        // A marker that is not enabled is placed again at the time it already holds, before the
        // windows centre on it.
        if (!m->enabled)
            FMarkers->PlaceMarker(CapJmpMkr, false, true, m->time);
        if (FMarkers->Active != CapJmpMkr)
            FMarkers->ActivateMarker(CapJmpMkr, 0, false);
        FSigMan->NotifyWindows(nullptr, WM_KM_CENTERTIME, m->time);
    }
}

// Turns a hardware state into the label text, trigger picture, sound, status window values and
// LEDs. Without a usable device it also reports RUN_NODEVICE to DoRunStateChanged, which brings
// the buttons up to date.
void TForm1::DoHWstateChanged(uint16_t StatusBits, uint8_t State)
{
    TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
    StreamingHardwareState =
        HardwareReady && driver && IsFifthGeneration(CurrentHardwareId) ? State : -1;
    QString text = HardwareReady ? HardwareStateText(State) : HardwareStateText(0);
    // What the last capture lacked stays in view until the next run.
    if (HardwareReady && driver && !driver->CaptureNote.isEmpty() &&
        (State == HWS_UPDATINGDISPLAY || State == HWS_HALTED))
        text += QStringLiteral(" - ") + driver->CaptureNote;
    // The device test compares texts, so any state worded like state 0 takes the path without a
    // device. Changing the wording of a state can therefore change the behaviour here.
    if (!HardwareReady || !driver || text == HardwareStateText(0)) {
        Label1->setText(text);
        Label1->repaint();
        DoRunStateChanged(RUNEV_STATECHANGED, RUN_NODEVICE);
    } else {
        const bool triggered = driver->Triggered != 0;
        if (TriggerSoundArmed && triggered) {
            // Disarmed even when the sound is switched off, so turning the preference on in mid
            // run does not play a late sound.
            TriggerSoundArmed = false;
            if (Prefs.PlayTrigger)
                FSound->Play(QStringLiteral("KMTrigger"));
        }
        if (Image1->property("triggered").toBool() != triggered) {
            Image1->setPixmap(triggerPicture(triggered));
            Image1->setProperty("triggered", triggered);
        }
        // CaptureWindowLive is set for the window opened at RUNEV_STARTED. A window opened through
        // REQ_OPENSTATUSWIN shows other text and should not receive capture figures.
        if (CaptureStatusId != 0 && CaptureWindowLive && FAniman) {
            const int32_t fill = driver->FillLevel;
            if (State == HWS_TRANSFERRING) {
                FAniman->SetValue(CaptureStatusId, svSampleEstimate, -1, false);
            } else if (State >= HWS_PREFILLING && State <= HWS_FULL) {
                FAniman->SetValue(CaptureStatusId, svBufferPercent, fill, false);
                const uint32_t count =
                    driver->Streaming ? driver->StreamCount.load() : driver->FillCount;
                FAniman->SetValue(CaptureStatusId, svTransitions, static_cast<int32_t>(count),
                                  false);
                if (State <= HWS_POSTFILLING)
                    FAniman->SetValue(CaptureStatusId, svSampleEstimate, 0, false);
            } else if (State == HWS_UPDATINGDISPLAY) {
                FAniman->SetValue(CaptureStatusId, svFinalSamples, 0, false);
                FAniman->SetValue(CaptureStatusId, svBufferPercent, fill, false);
            }
        }
        Label1->setText(text);
        // Paints at once instead of waiting for the event loop, so the state is visible even if
        // long processing follows.
        Label1->repaint();
    }
    if (CaptureStatusId != 0 && CaptureWindowLive && FAniman)
        FAniman->SetText(CaptureStatusId, stInfoLine, text, false);
    // Reached on both paths, so the LEDs follow the status bits without a device too.
    for (THWled *led : LedBar->findChildren<THWled *>(Qt::FindDirectChildrenOnly))
        led->SetBits(StatusBits);
}

// Follows a run through RUNEV_STARTED, one RUNEV_NEWDATA for each capture and RUNEV_FINISHED.
// After the event's own work the outside callback is told, and the buttons are updated if the run
// state differs from the last one recorded.
void TForm1::DoRunStateChanged(uint8_t Event, uint8_t RunState)
{
    TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
    const auto info = [this](const char *Text) {
        if (CaptureStatusId != 0 && FAniman)
            FAniman->SetText(CaptureStatusId, stInfoLine, QString::fromLatin1(Text), false);
    };
    switch (Event) {
    case RUNEV_STATECHANGED:
        SetSleepAllowed(true);
        break;
    case RUNEV_STARTED: {
        RunCaptureCount = 0;
        RunStoredCount = 0;
        RunStartTime = NowMs();
        FBarStyle = 0;
        SetSleepAllowed(false);
        // Without this, a mark left from an earlier run could make RUNEV_FINISHED store a capture
        // in a run that delivered none.
        NewCaptureDiscarded = false;
        FSettings->RunStateChanged();
        const QString mode = runModeText(RunState);
        if (CaptureStatusId != 0 && FAniman) {
            // A window that is already open is reused and just gets a new title.
            FAniman->SetText(CaptureStatusId, stTitle, mode, false);
            info("Starting New Capture...");
        } else if (FAniman) {
            // Otherwise the new window could first show the fill count of the previous run.
            if (driver)
                driver->FillCount = 0;
            const bool streaming = driver && driver->Streaming;
            // The window leaves the form usable (bit 0): the form's Abort, the commands that
            // abort a running capture first and the wheel lock all act while it is up.
            const int32_t options = (streaming ? 0x3000000 : 0x1000000) | 1;
            CaptureStatusId = FAniman->Open(skCaptureStatus, 0, 0, options,
                                            QStringLiteral("Capture Mode: "), mode);
            if (CaptureStatusId != 0) {
                FAniman->SetButton(CaptureStatusId, 1, QStringLiteral("Stop"),
                                   [this](Tkmanimate *) { StopClick(); });
                info("Starting New Capture...");
                CaptureWindowLive = true;
            }
        }
        break;
    }
    case RUNEV_NEWDATA: {
        ++RunCaptureCount;
        CopyChannelModes(CaptureChannelModes);
        info("Processing New Capture...");
        // A false result means the capture is not to be kept at this point, which is so for each
        // preview capture.
        NewCaptureDiscarded = !ProcessNewCapture(RunState);
        if (FAniman)
            FAniman->HandleMessage();
        if (NewCaptureDiscarded) {
            MarkNotStored();
        } else if (StoreNewCapture(true)) {
            ++RunStoredCount;
        } else {
            // Not written: still displayed and valid, and not counted as stored.
            NewCaptureDiscarded = true;
            MarkNotStored();
        }
        if (OnHistoryChanged)
            OnHistoryChanged();
        FSettings->UpdateHistoryButtons();
        FSettings->RunStateChanged();
        if (CaptureStatusId != 0 && FAniman)
            FAniman->SetValue(CaptureStatusId, svReset, 0, false);
        info("Ready For Next Capture...");
        break;
    }
    case RUNEV_FINISHED:
        SetSleepAllowed(true);
        // Applies to the last capture alone, as each new one overwrites the mark. If saving is
        // switched on it is stored now, even after a preview, but it does not raise
        // RunStoredCount.
        if (NewCaptureDiscarded) {
            if (!GlobalSave || !StoreNewCapture(false))
                MarkNotStored();
        }
        NewCaptureDiscarded = false;
        if (OnHistoryChanged)
            OnHistoryChanged();
        FSettings->RefreshSignalGrid();
        FSettings->UpdateHistoryStats();
        FSettings->UpdateHistoryButtons();
        if (CaptureStatusId != 0 && FAniman)
            FAniman->Close(CaptureStatusId, 0);
        // With the id back at 0, the next run opens a fresh window instead of addressing a closed
        // one.
        CaptureStatusId = 0;
        CaptureWindowLive = false;
        break;
    default:
        break;
    }
    if (OnRunStateChanged)
        OnRunStateChanged(Event, RunState);
    if (RunState != LastRunState)
        UpdateRunButtons(RunState);
}

// Run buttons are usable when no run is under way and the analyser is either ready or still
// expected. In the second case a click is held by StartRun.
void TForm1::UpdateRunButtons(uint8_t RunState)
{
    TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
    const bool enabled =
        RunState != RUN_PREVIEW && RunState != RUN_RUNONCE && RunState != RUN_AUTORUN;
    PreviewActive = RunState == RUN_PREVIEW;
    const bool ready = HardwareReady && driver && driver->State > HWS_NODEVICE;
    const bool waits = !ready && RunWaitsForAnalyser();
    for (QWidget *b : {PreviewBtn, Runbtn, AutoRunbtn})
        setEnabledIfChanged(b, enabled && (ready || waits));
    // With no device present or expected, a held command is dropped. Once the device is ready,
    // idle and not running, the held command is posted instead.
    if (!ready && !waits)
        PendingRun = 0;
    else if (ready && enabled && PendingRun != 0 && driver->State >= HWS_IDLE)
        // Started from the main timer, outside the controller's tick that reported the
        // analyser's logic running.
        PostRequest(REQ_CALL, this, QStringLiteral("Run"), -1,
                    TRequestProc::Bind(this, &TForm1::StartPendingRun));
    if (HistoryControlsEnabled != enabled) {
        HistoryControlsEnabled = enabled;
        if (SetHistoryControlsEnabled)
            SetHistoryControlsEnabled(enabled);
    }
    // Recording 0 while the analyser is not ready makes the next report of a nonzero run state
    // come back here, so the buttons are looked at again when the device appears.
    LastRunState = ready ? RunState : 0;
}

// Brings signals, windows and searches up to date and returns whether the capture should be kept.
// It stores nothing itself; the caller passes a kept capture to StoreNewCapture.
bool TForm1::ProcessNewCapture(uint8_t RunState)
{
    if (!FSigMan)
        return false;
    SetModified(true);
    // Clears the flag on each return but does not tell the history controls, because
    // DoRunStateChanged does so after storing.
    struct TGuard
    {
        ~TGuard() { CaptureProcessing = false; }
    } guard;
    CaptureProcessing = true;
    // The requests are cleared before windows and searches see the data and read afterwards, so
    // one raised in between applies to this capture.
    StopCaptureRequested = false;
    DiscardCaptureRequested = false;
    KeepCaptureRequested = false;
    // This is the default verdict, which a keep or discard request can override below.
    bool keep = GlobalSave && CaptureDataValid;
    const auto info = [this](const char *Text) {
        if (CaptureStatusId != 0 && FAniman)
            FAniman->SetText(CaptureStatusId, stInfoLine, QString::fromLatin1(Text), false);
    };
    FSigMan->CheckAllCaptureData();
    FSigMan->RebuildAllSignals();
    info("Updating Waveform Data...");
    // Windows are served in two passes, waveforms first and measurements second, with time spans
    // and view position settled in between.
    SendNewCapture(true, false);
    UpdateTimeSpans();
    RecentreAfterCapture(true, 1);
    info("Updating Measurement Windows...");
    SendNewCapture(false, true);
    // A preview ends here, so searches do not run and stop, keep or discard requests are not acted
    // on.
    if (RunState == RUN_PREVIEW)
        return false;
    info("Updating Searches...");
    FSearch->DataChanged(0);
    // Ends the run but not the handling of this capture, which can still be kept and stored.
    if (StopCaptureRequested && FKMobj)
        FKMobj->Command(RUNCMD_ABORT);
    // Keep wins if both requests were raised, and it applies even when saving is switched off.
    if (KeepCaptureRequested)
        keep = true;
    else if (DiscardCaptureRequested)
        keep = false;
    return keep;
}

// Returns true when the capture was written, even if a storage limit was reached in doing so, and
// false when there is no capture manager or the write failed.
bool TForm1::StoreNewCapture(bool Kept)
{
    if (!FCapman)
        return false;
    const TCaptureProcessingEnd guard{this};
    CaptureProcessing = true;
    // Id of a spinner opened here because no status window was up. It stays 0 otherwise, so the
    // run's own window is not closed below.
    int32_t own = 0;
    if (FAniman) {
        if (CaptureStatusId != 0) {
            FAniman->SetText(CaptureStatusId, stInfoLine, QStringLiteral("Saving New Capture..."),
                             false);
            FAniman->SetText(CaptureStatusId, stSaveStatus, QStringLiteral("Saving New Capture"),
                             false);
        } else {
            own = FAniman->Open(skSpinner, 100, 25, 0, QStringLiteral("Saving New Capture"), {});
        }
    }
    int32_t flags = 0;
    // SaveCapture reports failure with true, the reverse of what this method returns.
    const bool failed = FCapman->SaveCapture(FLAData.get(), flags, -1, false, Kept,
                                             FSigMan ? FSigMan->GetUsedChannels() : 0);
    if (own != 0)
        FAniman->Close(own, 500);
    if (FSettings->VisiblePage() == 3)
        FSettings->UpdateHistoryStats();
    if (failed)
        return false;
    if (flags != 0 && FAniman) {
        // Read before the abort, since the abort may change it and the message heading depends on
        // whether this was an auto run.
        const uint8_t runState = FKMobj ? FKMobj->RunState() : 0;
        if (FKMobj)
            FKMobj->Command(RUNCMD_ABORT);
        // Shown after the abort was sent, so an auto run is not left to go on capturing while the
        // message waits for an answer.
        FAniman->MessageDlg(StoreLimitMessage(runState, flags, FCapman->StoredCount,
                                              FCapman->GetHistorySizeText(),
                                              FCapman->GetFreeSpaceLimitText()),
                            mtInformation, mbOK);
    }
    return true;
}

// Connects queued requests to the form, so other code can ask for a redisplay or a status window
// without calling it directly.
void TForm1::RegisterRunRequests()
{
    TRequestTable &t = FRequests;
    t.Register(REQ_REDISPLAY, [this](TRequerecord &Req, int32_t) {
        if (ProjectLoading)
            return;
        TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
        // While the driver is still fetching, the request posts itself again with the same value
        // and so waits until the data is complete.
        if (HardwareReady && driver && driver->Fetching)
            PostRequest(REQ_REDISPLAY, nullptr, {}, Req.Value);
        else
            CaptureDataChanged(Req.Value);
    });
    t.Register(REQ_OPENSTATUSWIN, [this](TRequerecord &Req, int32_t) {
        // Opens a window only when none is open.
        if (CaptureStatusId == 0 && FAniman)
            CaptureStatusId = FAniman->Open(skCaptureStatus, static_cast<int32_t>(Req.Value), 0, 0,
                                            QStringLiteral("Status: "), Req.Text);
    });
    t.Register(REQ_CLOSESTATUSWIN, [this](TRequerecord &Req, int32_t) {
        if (CaptureStatusId != 0 && FAniman) {
            FAniman->Close(CaptureStatusId, static_cast<int32_t>(Req.Value));
            // Resetting both fields lets a later request or run open a new window.
            CaptureStatusId = 0;
            CaptureWindowLive = false;
        }
    });
}

} // namespace kel
