// The main timer and the deferred request dispatcher of the main form.

#include "acquisition/Captureman.h"
#include "acquisition/hwif_controller.h"
#include "acquisition/kmewords.h"
#include "app/Main.h"
#include "app/kmprefs.h"
#include "core/LAData.h"
#include "core/cfgclass.h"
#include "core/channelmodes.h"
#include "core/foldermacros.h"
#include "core/quantitytexts.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "platform/usb/usbif.h"
#include "signals/sigevents.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "waveview/kmwavegridwin.h"
#include "windows/WinManClass.h"
#include "windows/dynmeasurewin.h"
#include "windows/parrot.h"

#include <QApplication>
#include <QCursor>
#include <QLoggingCategory>
#include <QWidget>

namespace kel {

// Each timer tick moves the animations on, runs at most one deferred request and then refreshes
// the capture progress display. A request goes from the queue through RunRequest and
// ExecuteRequest to the handler registered for its code in FRequests. Handlers often post further
// requests instead of doing everything at once, so saving, closing and redisplaying are spread
// over later ticks. DispatcherBusy keeps a tick that arrives during a handler's dialog from
// starting a second request, and exceptions from handlers are caught in the tick. History and
// project loading keep to a fixed order: data first, then signals, settings and searches, and the
// windows last.
Q_LOGGING_CATEGORY(lcDispatch, "kel.dispatch")

namespace {

// Timer1Timer disconnects the device for these two exception types and shows a message for other
// standard exceptions.
bool isHardwareError(const std::exception &E)
{
    return dynamic_cast<const EUSBIF *>(&E) != nullptr ||
           dynamic_cast<const EFTDI *>(&E) != nullptr;
}

// Requests that must never be lost: posted again on the next turn of the event loop
// until the queue takes them.
void postRequired(uint8_t Code, QObject *Obj, const QString &Text, int64_t Value)
{
    if (PostRequest(Code, Obj, Text, Value))
        return;
    // The object may be destroyed during the 50 ms wait; QPointer then turns null instead of
    // dangling.
    QPointer<QObject> guard = Obj;
    // Tells a request posted without an object, which is still retried, from one whose object has
    // died, which is dropped.
    const bool hadObj = Obj != nullptr;
    // The lambda copies its values, so Text outlives the caller. With qApp as context it runs in
    // the application's thread and is dropped when the application object goes.
    QTimer::singleShot(50, qApp, [=] {
        if (hadObj && !guard)
            return;
        postRequired(Code, guard.data(), Text, Value);
    });
}

} // namespace

// Each text starts with a space. Numbers without a case, such as 0, 1, 14 and 16, give " No
// Device".
QString HardwareStateText(int32_t State)
{
    switch (State) {
    case 2:
        return QStringLiteral(" IDLE");
    case 3:
        return QStringLiteral(" Resetting...");
    case 4:
        return QStringLiteral(" Halted");
    case 5:
        return QStringLiteral(" Running");
    case 6:
        return QStringLiteral(" Pre-Filling");
    case 7:
        return QStringLiteral(" Waiting for RUN");
    case 8:
        return QStringLiteral(" Waiting for Pre-Fill");
    case 9:
        return QStringLiteral(" Pre-Filling + Armed");
    case 10:
        return QStringLiteral(" Waiting for Trigger");
    case 11:
        return QStringLiteral(" Post-Filling");
    case 12:
        return QStringLiteral(" Full");
    case 13:
        return QStringLiteral(" Transferring");
    case 15:
        return QStringLiteral(" Formatting Data");
    case 17:
        return QStringLiteral(" Updating Display");
    default:
        return QStringLiteral(" No Device");
    }
}

// Compares line by line, ignoring case but not order: "A=x" equals "a=X", while the same lines in
// another order count as different. EditSignal uses it to see whether a cancelled edit left
// changes behind.
bool CfgLinesEqual(const Tcfg &A, const Tcfg &B)
{
    const QStringList &a = A.Lines();
    const QStringList &b = B.Lines();
    // Also keeps b[i] within range in the loop below.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].compare(b[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

void TForm1::Timer1Timer()
{
    TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
    // While the driver is receiving, the whole tick is skipped, animations and requests included;
    // the queue waits for a later tick.
    if (driver && driver->Receiving.load())
        return;
    try {
        // Ticked before the DispatcherBusy test, so that animations go on while a request is still
        // running in a nested event loop.
        if (FAniman)
            FAniman->Tick();
        if (FParrot)
            FParrot->Tick();
        // True means free. It is false while the receiver is being told, so a tick nested in that
        // call skips this block; Restore sets it again even if the receiver throws.
        if (FLiveLevelGuard) {
            FLiveLevelGuard = false;
            struct Restore
            {
                bool &Guard;
                ~Restore() { Guard = true; }
            } restore{FLiveLevelGuard};
            if (!HardwareReady || !driver || driver->State < HWS_IDLE) {
                // Forgetting the old levels makes the first nonzero mask after a reconnect count
                // as a change.
                LiveLevelMask = 0;
            } else if (LiveLevelsReceiver && driver->ReportsLiveLevels) {
                const uint64_t levels = driver->LiveLevels;
                if (levels != LiveLevelMask) {
                    // Stored before the receiver is told, so the same levels are not sent again on
                    // the next tick.
                    LiveLevelMask = levels;
                    TMessage msg = MakeMessage(WM_KM_CHANNELLEVELS, static_cast<int64_t>(levels));
                    if (auto *r = dynamic_cast<TNotifyReceiver *>(LiveLevelsReceiver.data()))
                        r->DispatchNotify(msg);
                }
            }
        }
        // Reached with the flag set when a handler, for example one showing a dialog, lets the
        // event loop run inside an earlier tick.
        if (DispatcherBusy)
            return;
        DispatcherBusy = true;
        RunRequest();
        UpdateCaptureProgress();
    } catch (const std::exception &e) {
        qCWarning(lcDispatch) << "deferred request failed:" << e.what();
        if (isHardwareError(e)) {
            // The driver is looked up again, because the failed request may have changed it since
            // the start of the tick.
            if (TKMHW *d = FKMobj ? FKMobj->Driver() : nullptr)
                d->Disconnect();
        } else {
            // Exception carries its text as a QString; what() of other exceptions is read as
            // UTF-8.
            const auto *k = dynamic_cast<const Exception *>(&e);
            ReportRequestFailure(k ? k->message() : QString::fromUtf8(e.what()));
        }
    } catch (...) {
        qCWarning(lcDispatch) << "deferred request failed";
    }
    if (!HardwareReady && FDestroying) {
        // DispatcherBusy stays set on this path, so no request runs once the form is being
        // destroyed without hardware.
        Timer1.stop();
        return;
    }
    // Also reached after a caught exception; otherwise one failed request would block all later
    // ones.
    DispatcherBusy = false;
}

// After a failed request the dialog opens while DispatcherBusy is still set, so no other request
// starts until it is answered. A failure in ReopenProject is shown too, since its Reset object has
// cleared AppClosing before the catch block runs.
void TForm1::ReportRequestFailure(const QString &What)
{
    if (FAniman && !AppClosing)
        FAniman->MessageDlg(QStringLiteral("The operation could not be completed:\r\r") + What,
                            mtError, mbOK);
}

void TForm1::UpdateCaptureProgress()
{
    TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
    if (!HardwareReady || !driver || CaptureStatusId == 0 || !CaptureWindowLive || !FAniman)
        return;
    // The fill values are shown only from pre-filling to post-filling, both included.
    if (driver->State < HWS_PREFILLING || driver->State > HWS_POSTFILLING)
        return;
    const int32_t id = CaptureStatusId;
    FAniman->SetValue(id, svBufferPercent, driver->FillLevel, true);
    if (!driver->Streaming) {
        FAniman->SetValue(id, svTransitions, static_cast<int32_t>(driver->FillCount), true);
    } else {
        // Bit 0x8000 of the status selects the compressed display, which uses another bar style
        // and four times the count: a StreamCount of 1000 is shown as 4000.
        const bool compressed = (driver->StatusBits & 0x8000) != 0;
        const int32_t style = compressed ? 0x1000000 : 0x3000000;
        // FBarStyle remembers the style last sent, so the labels are set only when it changes and
        // not on each tick.
        if (FBarStyle != style) {
            FBarStyle = style;
            FAniman->SetValue(id, svBufferLabels, style, true);
        }
        const int64_t n = driver->StreamCount.load();
        FAniman->SetValue(id, svTransitions, static_cast<int32_t>(compressed ? n * 4 : n), true);
    }
    FAniman->SetValue(id, svSampleEstimate, 0, true);
}

void TForm1::RunRequest()
{
    // Checked first so that an idle tick does not hold the capture for nothing.
    if (RequestCount == 0)
        return;
    // Lives to the end of the function, so the hold covers the request's handler as well.
    TCaptureHold hold(FKMobj.get());
    // Tested with the hold already taken. The request has not been fetched yet, so it stays in the
    // queue for a later tick.
    if (CaptureProcessing)
        return;
    TRequerecord req;
    int32_t slot = -1;
    if (!FetchRequest(req, slot))
        return;
    ExecuteRequest(req, slot);
}

void TForm1::SetModified(bool Modified)
{
    // OnModifiedChanged is called for real changes only, and after the flag is stored, so a
    // listener that reads it sees the new value.
    if (Modified == FModified)
        return;
    FModified = Modified;
    if (OnModifiedChanged)
        OnModifiedChanged(Modified);
}

// True means the caller may go on and drop the current project; false means it has to stop, either
// because the user cancelled or because the changes are not saved yet.
bool TForm1::ConfirmSaveChanges(bool Deferred)
{
    if (FCapman)
        FCapman->SaveTrackFile();
    if (!FModified)
        return true;
    if (Prefs.AutoSave) {
        const QString path = ExpandFolderMacros(Prefs.ProjectPath);
        if (Deferred) {
            // The save is only queued here, so FModified is still set and the result is false; the
            // caller cannot go on in the same call.
            postRequired(REQ_SAVEPROJECT, nullptr, path, 9);
        } else if (SaveProjectFile(path)) {
            // Cleared only after a successful save. A failed one leaves the flag set and the
            // function returns false.
            SetModified(false);
        }
        return !FModified;
    }
    // Without FAniman nobody can be asked, and this counts as Cancel, so changes are not dropped
    // silently.
    const int result =
        FAniman
            ? FAniman->TitledMessageDlg(
                  QStringLiteral("Do you want to Save Changes before continuing?"),
                  QStringLiteral("Data or Configuration Modified"), mtConfirmation, mbYesNoCancel)
            : mrCancel;
    switch (result) {
    case mrCancel:
        return false;
    case mrYes:
        SaveCurrentProject(Deferred);
        // SaveCurrentProject returns nothing, so FModified has to tell whether the save is done.
        return !FModified;
    case mrNo:
        // Choosing No gives the changes up; with the flag cleared, a second call does not ask
        // again.
        SetModified(false);
        return true;
    default:
        return true;
    }
}

void TForm1::SaveCurrentProject(bool Deferred)
{
    const QString path = ExpandFolderMacros(Prefs.ProjectPath);
    // Goes through postRequired because a save lost to a full queue would lose the user's changes.
    if (Deferred)
        postRequired(REQ_SAVEPROJECT, nullptr, path, 8);
    else
        SaveProjectFile(path);
}

void TForm1::StepCapture(int32_t Steps)
{
    PostRequest(REQ_STEPCAPTURE, nullptr, {}, Steps);
}

void TForm1::CaptureDataChanged(int64_t Value)
{
    (void)Value;
    if (!FSigMan)
        return;
    // The order matters: the capture data is checked before signals are rebuilt from it, and
    // searches, time spans and windows follow because they depend on the rebuilt signals.
    // ProjectLoaded follows the same sequence.
    FSigMan->CheckAllCaptureData();
    // The timer cannot fire during this long call, so the animation is moved on by hand between
    // the steps.
    if (FAniman)
        FAniman->Tick();
    FSigMan->RebuildAllSignals();
    FSettings->UpdateHistoryStats();
    FSettings->UpdateHistoryButtons();
    FSettings->HistoryDisplayStale = false;
    if (FAniman)
        FAniman->Tick();
    TMessage msg = MakeMessage(WM_KM_NEWCAPTURE, 0);
    FSettings->Dispatch(msg);
    FSearch->DataChanged(0);
    FSigMan->RevalidateAllSignals(SIGEV_ALLCHANGED, 0);
    UpdateTimeSpans();
    SendNewCapture(true, true);
}

// The two flags let ProjectLoaded update the views first and the measurements in a separate
// progress step. OnNewCaptureShown belongs to the views part and is called even without a window
// manager.
void TForm1::SendNewCapture(bool Views, bool Measurements)
{
    if (FWinMan) {
        const TMessage msg = MakeMessage(WM_KM_NEWCAPTURE, 0);
        if (Views)
            FWinMan->DispatchToClass<Twavegridwin>(msg);
        if (Measurements)
            FWinMan->DispatchToClass<Tkmdynameasure>(msg);
    }
    if (Views && OnNewCaptureShown)
        OnNewCaptureShown();
}

// Slot is the request's place in the queue; handlers that have to wait, such as REQ_HOLD and
// REQ_DELAY, use it to put the request back.
void TForm1::ExecuteRequest(TRequerecord &Req, int32_t Slot)
{
    FRequests.Run(Req, Slot);
}

// Which part of the form serves which request code:
// - here: REQ_CALL, REQ_HOLD, REQ_DELAY, REQ_CLOSEAPP, REQ_TERMINATE, REQ_CONFIGCHANGED,
//   REQ_VIEWCHANGED, REQ_CLEARMODIFIED, REQ_DELAYEDMODIFIED, REQ_EDITSIGNAL, REQ_PARSERINFO,
//   REQ_MESSAGE, REQ_HISTORYSEARCH, REQ_DELETESEARCH;
// - Main_project.cpp: REQ_OPENPROJECT, REQ_SAVEPROJECT, REQ_CHANGEHWMODE, REQ_CLONESETTINGS,
//   REQ_SIGNALSINCOMPLETE, REQ_PROJECTLOADED;
// - Main_hardware.cpp: REQ_FORCECONFIG, REQ_SETCHANSELHDR, REQ_RELEASECAPTURE,
//   REQ_RESUMEPOLLING, REQ_RESETHW;
// - Main_run.cpp: REQ_REDISPLAY, REQ_OPENSTATUSWIN, REQ_CLOSESTATUSWIN;
// - Main_history.cpp: REQ_SAVECAPTURE, REQ_UPDATEHISTORYBAR, REQ_STEPCAPTURE,
//   REQ_SHOWCAPTUREID, REQ_SHOWCAPTUREINDEX, REQ_CLEARHISTORY, REQ_DELETEBOOKMARKED,
//   REQ_DELETEUNBOOKMARKED, REQ_DELETEUNDISPLAYED, REQ_DELETEDISPLAYED;
// - Main_layout.cpp: REQ_REFRESHWINDOWS, REQ_CLOSEWINDOW, REQ_DELETEWINDOW, REQ_RAISEWINDOW.
// The libraries above the shell may add codes through the context's table.
void TForm1::RegisterRequests()
{
    RegisterDispatchRequests();
    RegisterProjectRequests();
    RegisterHardwareRequests();
    RegisterRunRequests();
    RegisterHistoryRequests();
    RegisterWindowRequests();
}

void TForm1::RegisterDispatchRequests()
{
    TRequestTable &t = FRequests;
    t.Register(REQ_CALL, [](TRequerecord &Req, int32_t) {
        if (Req.Proc.IsAssigned())
            Req.Proc.Invoke(Req.Text, Req.Value);
    });
    // Puts itself back on each run until a REQ_ENDHOLD is found in the queue.
    t.Register(REQ_HOLD, [](TRequerecord &Req, int32_t Slot) {
        if (FindRequest(REQ_ENDHOLD) < 0)
            RequeueRequest(Slot, Req.Code, Req.Obj, Req.Text, Req.Proc, Req.Value);
    });
    // Value counts the runs: 3 goes back as 2, then as 1, and ends on the third run. Zero or less
    // ends on the first.
    t.Register(REQ_DELAY, [](TRequerecord &Req, int32_t Slot) {
        if (--Req.Value > 0)
            RequeueRequest(Slot, Req.Code, Req.Obj, Req.Text, Req.Proc, Req.Value);
    });
    t.Register(REQ_CLOSEAPP, [this](TRequerecord &, int32_t) {
        // Each close request slows the timer by 225 ms until it reaches 1100 or more: 1000 becomes
        // 1225 and then stays.
        if (Timer1.interval() < 1100)
            Timer1.setInterval(Timer1.interval() + 225);
        postRequired(REQ_TERMINATE, nullptr, {}, -1);
    });
    t.Register(REQ_TERMINATE, [this](TRequerecord &, int32_t) {
        // Posted again before anything else, so terminate requests keep coming until the event
        // loop ends; FTerminating makes sure the closing work is started only once.
        postRequired(REQ_TERMINATE, nullptr, {}, -1);
        if (!FTerminating) {
            FTerminating = true;
            FinishClose();
            QCoreApplication::quit();
        }
    });
    const auto modified = [this](TRequerecord &Req, int32_t) {
        // Windows report changes while a layout is being restored; these are not the user's edits
        // and are dropped.
        if (LayoutRestoring)
            return;
        // During a project load the request is put off with value 1, so the change is marked only
        // once loading is over.
        if (ProjectLoading)
            PostRequest(Req.Code, nullptr, {}, 1);
        else
            SetModified(Req.Value != 0);
    };
    t.Register(REQ_CONFIGCHANGED, modified);
    t.Register(REQ_VIEWCHANGED, modified);
    // Clears the flag on Value + 1 runs, so a Value of 4 gives five, which catches changes
    // reported late by windows that are still settling. A waiting REQ_DELAYEDMODIFIED ends the
    // series, because that change is meant to stay.
    t.Register(REQ_CLEARMODIFIED, [this](TRequerecord &Req, int32_t) {
        if (FindRequest(REQ_DELAYEDMODIFIED) >= 0)
            return;
        SetModified(false);
        CancelRequests(REQ_VIEWCHANGED);
        if (Req.Value > 0)
            PostRequest(REQ_CLEARMODIFIED, nullptr, {}, Req.Value - 1);
    });
    // A Value of 2 is posted again as 1, and the second run posts REQ_VIEWCHANGED, which sets the
    // flag. Until then its presence in the queue holds off REQ_CLEARMODIFIED.
    t.Register(REQ_DELAYEDMODIFIED, [](TRequerecord &Req, int32_t) {
        if (--Req.Value > 0)
            PostRequest(REQ_DELAYEDMODIFIED, nullptr, {}, Req.Value);
        else
            PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    });
    t.Register(REQ_EDITSIGNAL, [this](TRequerecord &Req, int32_t) { EditSignal(Req); });
    t.Register(REQ_PARSERINFO, [this](TRequerecord &Req, int32_t) {
        FKMobj->Command(RUNCMD_ABORT);
        // An object named "Bus" gives the caption "Bus Information"; no object or an empty name
        // gives the general caption.
        const QString caption = Req.Obj && !Req.Obj->objectName().isEmpty()
                                    ? Req.Obj->objectName() + QStringLiteral(" Information")
                                    : QStringLiteral("Plugin/Parser Information");
        if (FAniman)
            FAniman->TitledMessageDlg(Req.Text, caption, mtInformation, mbOK);
    });
    t.Register(REQ_MESSAGE,
               [this](TRequerecord &Req, int32_t) { ShowRequestMessage(Req.Text, Req.Value); });
    t.Register(REQ_HISTORYSEARCH, [this](TRequerecord &, int32_t) {
        if (FSigMan && FCapman) {
            FCapman->CaptureData = FLAData.get();
            FSearch->ShowHistorySearch(QCursor::pos());
        }
    });
    t.Register(REQ_DELETESEARCH, [this](TRequerecord &Req, int32_t) {
        FSearch->DeleteSearch(static_cast<int32_t>(Req.Value));
    });
}

void TForm1::ShowRequestMessage(const QString &Text, int64_t Value)
{
    if (!Text.isEmpty() && FAniman) {
        // Bit 0x10000 turns the message into a question, and any answer but OK also skips the page
        // change below. With an empty text nothing is asked and the page opens directly.
        if (Value & 0x10000) {
            if (FAniman->MessageDlg(Text, mtInformation, mbOKCancel) != mrOk)
                return;
        } else {
            FAniman->MessageDlg(Text, mtInformation, mbOK);
        }
    }
    // The page codes exist with and without the question bit: 65602 is 0x10000 + 66, so it asks
    // first and then opens page 2, just as 66 does without asking.
    switch (static_cast<int32_t>(Value & 0xFFFFFFFF)) {
    case 64:
    case 65600:
        FSettings->ShowPage(0);
        break;
    case 65:
    case 65601:
        FSettings->ShowPage(1);
        break;
    case 66:
    case 65602:
        FSettings->ShowPage(2);
        break;
    case 67:
    case 65603:
        FSettings->ShowPage(3);
        break;
    default:
        break;
    }
}

void TForm1::EditSignal(TRequerecord &Req)
{
    if (!FSigMan)
        return;
    const int32_t i = static_cast<int32_t>(Req.Value);
    // Remembered before the editor opens, since the receiver may change or be destroyed in the
    // meantime.
    const QPointer<QObject> receiver = LiveLevelsReceiver;
    const bool isNew = Req.Text == QStringLiteral("NEW");
    FSigMan->Broadcast(SIGEV_EDITSTARTING, i);
    FSigMan->EditInProgress = true;
    TSignal *sig = FSigMan->GetSignal(i);
    const bool wasOff = isNew || !sig || !sig->Enabled;
    // Kept apart from wasOff because the editor can change it, while the code below still needs
    // the state from before the edit.
    bool editorFlag = wasOff;
    std::unique_ptr<Tcfg> before, after;
    if (sig) {
        // Snapshot of the settings, used after a cancel to detect changes the editor already made
        // and to take them back.
        before = std::make_unique<Tcfg>();
        sig->SaveToCfg(*before, QString());
    }
    bool confirmed = false;
    bool changed = false;
    // Runs at every exit, exceptions included, so EditInProgress and the cursor are always put
    // back. It holds references to the two flags and so sees their final values.
    struct Finish
    {
        TForm1 *Form;
        int32_t Index;
        bool &Confirmed;
        bool &Changed;
        ~Finish()
        {
            TSigMan *m = Form->SigMan();
            m->EditInProgress = false;
            QApplication::restoreOverrideCursor();
            // The signal is looked up again because a cancelled new one has been deleted by now.
            if ((Confirmed || Changed) && m->GetSignal(Index))
                m->RevalidateSignal(Index, SIGEV_SIGNALCHANGED);
            Form->Settings().CheckBeforeCapture(true);
            Form->Settings().RefreshSignalGrid();
        }
    } finish{this, i, confirmed, changed};
    QWidget *owner = qobject_cast<QWidget *>(Req.Obj.data());
    confirmed = FSigMan->EditSignal(owner ? owner : this, editorFlag, -1, -1, i);
    // Set only after the editor has closed, so that the editor itself is used with the normal
    // cursor; Finish restores it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The pointer from before the edit may be stale, as the editor can replace or remove the
    // signal.
    sig = FSigMan->GetSignal(i);
    if (sig) {
        after = std::make_unique<Tcfg>();
        sig->SaveToCfg(*after, QString());
    }
    // Processed over the capture with its channels as they are now, so that a new signal or
    // one given other channels is not left without data until the next capture.
    const auto process = [](TSignal &S) {
        S.CheckCaptureChannels();
        S.ProcessCapture();
    };
    if (!confirmed) {
        if (isNew) {
            // A new signal that was not confirmed leaves nothing behind.
            FSigMan->DeleteSignal(i);
        } else if (sig && wasOff) {
            // The signal was off before the edit, so it is switched off again and gets its old
            // settings back; changed makes Finish revalidate it although the edit was cancelled.
            changed = true;
            sig->SetEnabled(false);
            if (before)
                sig->LoadFromCfg(*before, QString(), AllChannelsMask());
            process(*sig);
        } else if (sig && before && after && !CfgLinesEqual(*before, *after)) {
            // Cancelled, but the two snapshots differ, so the edits had already reached the signal
            // and are undone.
            sig->LoadFromCfg(*before, QString(), AllChannelsMask());
            process(*sig);
            changed = true;
        } else if (sig && editorFlag) {
            // The settings are the same, but the editor set the flag, so only the signal's data is
            // processed again.
            process(*sig);
        }
    } else if (sig && (isNew || editorFlag)) {
        process(*sig);
    }
    // Posted rather than called, so the header is set after Finish has revalidated the signal.
    if (receiver)
        PostRequest(REQ_SETCHANSELHDR, receiver.data());
}

void TForm1::ReopenProject(TRequerecord &Req)
{
    // Only modes 3 and 6 bring a file name with them; the others leave ReopenFile as it is.
    const int32_t mode = static_cast<int32_t>(Req.Value);
    if (mode == 6 || mode == 3)
        ReopenFile = Req.Text;
    AppClosing = true;
    // Clears AppClosing even when OpenProject throws; left set, it would keep ReportRequestFailure
    // from showing later errors.
    struct Reset
    {
        ~Reset() { AppClosing = false; }
    } reset;
    // Read before OpenProject, which may change the flag while loading.
    const bool modeChange = ModeChangePending;
    // OpenProject returns true on failure.
    const bool failed = OpenProject(mode);
    // The clone's copy is loaded (or not): later loads are not converted.
    if (mode == 3 && Cloning) {
        Cloning = false;
        NewHwMode = 0;
    }
    if (failed && ModeChangePending) {
        // The mode change is dropped along with the failed load, so that it does not apply to the
        // next project opened.
        ModeChangePending = false;
        NewHwMode = 0;
    }
    // A project reopened in another mode lost its capture: it is not written back without a
    // question, it counts as modified.
    if (!failed && modeChange && !UntitledProject)
        PostRequest(REQ_DELAYEDMODIFIED, nullptr, {}, 2);
}

void TForm1::HistoryLoad(uint8_t Code, int64_t Value)
{
    // A zero step, id or index loads nothing and does not mark the project as modified.
    if (!FCapman || !FLAData || Value == 0)
        return;
    // Brings CaptureDataValid in line with the buffer at every exit, even when a load throws.
    struct Valid
    {
        TLAData *Store;
        ~Valid() { CaptureDataValid = Store->Buffer() && Store->Buffer()->Valid; }
    } valid{FLAData.get()};
    // Only queued, so it runs after this function has finished and shows the capture loaded below.
    PostRequest(REQ_REDISPLAY, nullptr, {}, -1);
    FSettings->HistoryDisplayStale = true;
    SetModified(true);
    switch (Code) {
    case REQ_STEPCAPTURE:
        FCapman->StepCapture(FLAData.get(), true, Value);
        break;
    case REQ_SHOWCAPTUREID:
        FCapman->CaptureData = FLAData.get();
        FCapman->LoadCapture(true, Value);
        break;
    default:
        FCapman->LoadCaptureByIndex(FLAData.get(), true, Value);
        break;
    }
    FSettings->RunStateChanged();
    if (OnHistoryChanged)
        OnHistoryChanged();
}

void TForm1::ClearHistory()
{
    if (!FCapman || !FLAData)
        return;
    // Keeps captures from running while their files are removed. The hold outlasts this function
    // and ends when the posted REQ_RELEASECAPTURE is served.
    FKMobj->HoldCapture();
    // Every stored capture goes, with the bookmarks that named them; the track file stays, so
    // the ids of new captures go on from the last one.
    FCapman->ClearAllBookmarks();
    FCapman->RemoveHistoryFiles(FCapman->Folder, 2);
    FCapman->DisplayedId = 0;
    FCapman->Position = 0;
    FCapman->RebuildDatabase(0);
    FCapman->SaveTrackFile();
    CaptureDataValid = false;
    if (TLADataBuff *b = FLAData->Buffer())
        b->Clear();
    PostRequest(REQ_REDISPLAY, nullptr, {}, -1);
    FSettings->HistoryDisplayStale = true;
    if (OnHistoryChanged)
        OnHistoryChanged();
    PostRequest(REQ_RELEASECAPTURE);
    FSettings->UpdateHistoryStats();
}

void TForm1::DeleteHistorySubset(int32_t Mode)
{
    if (!FCapman || !FLAData)
        return;
    FKMobj->HoldCapture();
    // The release is posted from a destructor, so the capture is not left on hold when removing
    // files or loading throws.
    struct Finish
    {
        TLAData *Store;
        ~Finish()
        {
            CaptureDataValid = Store->Buffer() && Store->Buffer()->Valid;
            PostRequest(REQ_RELEASECAPTURE);
        }
    } finish{FLAData.get()};
    // The displayed capture is remembered by id, since deleting others can shift its index.
    const int64_t id = FCapman->DisplayedId;
    FCapman->RemoveHistoryFiles(FCapman->Folder, Mode);
    FCapman->RebuildDatabase(0);
    SetModified(true);
    const int64_t position = FCapman->DB.IdToIndex(0, true, id);
    // The displayed capture was among those deleted, so the display is emptied; Finish then takes
    // CaptureDataValid from the cleared buffer.
    if (position == -1) {
        FCapman->DisplayedId = 0;
        FCapman->Position = 0;
        FCapman->RebuildDatabase(0);
        if (TLADataBuff *b = FLAData->Buffer())
            b->Clear();
    } else {
        FCapman->LoadCaptureByIndex(FLAData.get(), true, position);
    }
    PostRequest(REQ_REDISPLAY, nullptr, {}, -1);
    FSettings->HistoryDisplayStale = true;
    if (OnHistoryChanged)
        OnHistoryChanged();
}

// With CheckLimits set, FCapman has to exist; without it, only the listeners and the settings page
// are updated.
void TForm1::HistoryStored(bool CheckLimits)
{
    if (OnHistoryChanged)
        OnHistoryChanged();
    FSettings->HistoryDisplayStale = true;
    if (CheckLimits) {
        int32_t flags = 0;
        FCapman->CheckLimits(flags);
        if (flags != 0)
            LimitReport(flags);
    }
    if (FSettings->VisiblePage() == 3)
        FSettings->UpdateHistoryStats();
}

void TForm1::LimitReport(int32_t Flags)
{
    if (!FCapman || !FAniman)
        return;
    const QChar bullet(0x2022);
    const QString cr = QStringLiteral("\r");
    QString text = QStringLiteral("Capture History Limitations have been reached or exceeded:\r\r");
    const auto bytes = [](int64_t N) {
        QString t;
        FormatByteSize(t, N);
        return t;
    };
    // What the free-space limits would delete, never more than the history holds.
    const int64_t freeBytes = FCapman->FreeDiskSpace();
    // With a free limit of 10 GB, 7 GB free and 2 GB of history, the shortage of 3 GB is cut to 2
    // GB. Enough free space gives 0.
    const int64_t freeShort =
        std::clamp<int64_t>(FCapman->FreeLimit - freeBytes, 0, FCapman->HistorySize);
    // The flags are bits, so a value of 5 reports both the count and the free space. The + 1 makes
    // room for the next capture: 100 stored with a limit of 100 means one file may go.
    if (Flags & 1)
        text += cr + bullet + QStringLiteral(" Capture Count Limit is ") +
                QString::number(FCapman->CountLimit) + cr + QStringLiteral("     ") +
                QString::number(FCapman->StoredCount - FCapman->CountLimit + 1) +
                QStringLiteral(" files may be deleted.") + cr;
    if (Flags & 2)
        text += cr + bullet + QStringLiteral(" Capture Size Limit is ") +
                bytes(FCapman->SizeLimit) + cr + QStringLiteral("     ") +
                bytes(FCapman->HistorySize - FCapman->SizeLimit) +
                QStringLiteral(" may be deleted.") + cr;
    if (Flags & 4)
        text += cr + bullet + QStringLiteral(" Free Disk Space is less than ") +
                FCapman->GetFreeSpaceLimitText() + cr + QStringLiteral("     ") + bytes(freeShort) +
                QStringLiteral(" may be deleted.") + cr;
    if (Flags & 8)
        text += cr + bullet + QStringLiteral(" Disk Space is below the safety minimum.") + cr +
                QStringLiteral("     ") + bytes(freeShort) + QStringLiteral(" may be deleted.") +
                cr;
    text += QStringLiteral("\r\rTo avoid a capture file deletion and this message,\r"
                           "please change Acquisition settings before the next Capture.");
    FAniman->MessageDlg(text, mtInformation, mbOK);
}

void TForm1::ProjectLoaded()
{
    int32_t window = 0;
    // Writes to the status window already open, or else to the bar opened below; a window of 0
    // means there is none of its own.
    const auto step = [&](const char *Text) {
        if (!FAniman)
            return;
        const QString t = QString::fromLatin1(Text);
        if (CaptureStatusId != 0)
            FAniman->SetText(CaptureStatusId, stInfoLine, t, true);
        else if (window != 0) {
            FAniman->SetText(window, stLine, t, true);
            FAniman->SetValue(window, svPosition, 1, true);
        }
    };
    if (FAniman) {
        if (CaptureStatusId != 0)
            FAniman->SetText(CaptureStatusId, stInfoLine, QStringLiteral("Validated"), true);
        else
            window = FAniman->Open(skBar, 0, 11, 0, QStringLiteral("Validated"), QString());
    }
    // Ends the load at every exit, also at the early return without FSigMan and on exceptions, so
    // the settings hold and SignalsLoading cannot stay on.
    struct Finish
    {
        TForm1 *Form;
        int32_t &Window;
        ~Finish()
        {
            SignalsLoading = false;
            Form->Settings().SetHold(false);
            if (TAniman *a = Form->Animan()) {
                // Only a window of the load status kind is closed; another kind stays open, but
                // the form forgets its id either way.
                if (CaptureStatusId != 0) {
                    // The load's status window ends here.
                    if (const Tkmanimate *w = a->Windows().FindById(CaptureStatusId);
                        w && w->Kind == skLoadStatus)
                        a->Close(CaptureStatusId, 500);
                    CaptureStatusId = 0;
                } else if (Window != 0) {
                    a->Close(Window, 500);
                }
            }
        }
    } finish{this, window};
    // From here on, change requests are no longer put off by their handler.
    ProjectLoading = false;
    SetModified(false);
    if (!FSigMan)
        return;
    step("Enabling Signals and Plug-ins...");
    FSigMan->EnableLoadedSignals();
    SignalsLoading = true;
    step("Updating Signal Data...");
    TChannelModes table{};
    FSigMan->BuildChannelUseTable(table);
    FSigMan->CheckAllCaptureData();
    if (FAniman)
        FAniman->Tick();
    FSigMan->RebuildAllSignals();
    step("Updating Search Definitions and Manager...");
    // The stored definitions have to be in place before DataChanged lets the searches work on the
    // rebuilt signals.
    FSearch->ApplyStoredDefinitions();
    FSearch->DataChanged(0);
    step("Initializing defined Window Features...");
    FSigMan->RevalidateAllSignals(SIGEV_ALLCHANGED, 0);
    step("Updating Trigger Configurations...");
    FSettings->RebuildMatchUnits();
    FSettings->ApplyStoredFormulaMode();
    FSettings->CheckBeforeCapture(true);
    if (FCapman) {
        // Valid data at this point came with the project, so it is entered into the history;
        // otherwise the newest stored capture is loaded.
        if (CaptureDataValid) {
            step("Saving & Updating Embedded Capture...");
            FCapman->RebuildDatabase(1);
            if (!Cloning) {
                // Covers the steps up to HistoryStored, so no new capture changes the history
                // while the embedded one is being entered.
                TCaptureHold hold(FKMobj.get());
                FCapman->RebuildDatabase(0);
                FCapman->SetCaptureFileId(FCapman->DisplayedId);
                FCapman->ValidateHistory(FLAData.get(), 1, FSigMan->GetUsedChannels());
                HistoryStored(true);
            }
        } else {
            step("Building History Data, Loading Capture...");
            FCapman->RebuildDatabase(1);
            if (OnHistoryChanged)
                OnHistoryChanged();
            // A negative LastId means there is no stored capture to show. The load is queued and
            // so follows the end of this function.
            if (FCapman->DB.LastId >= 0)
                PostRequest(REQ_SHOWCAPTUREINDEX, nullptr, {},
                            FCapman->DB.IdToIndex(0, true, FCapman->DB.LastId));
        }
    }
    step("Updating Global Time data...");
    if (FSettings->VisiblePage() == 2)
        FSettings->RefreshAnalyzerOptions();
    UpdateTimeSpans();
    step("Updating Triggers...");
    FSettings->UpdateHistoryStats();
    FSettings->UpdateHistoryButtons();
    FSettings->HistoryDisplayStale = false;
    TMessage msg = MakeMessage(WM_KM_NEWCAPTURE, 0);
    FSettings->Dispatch(msg);
    step("Updating Expanded Signals...");
    if (FAniman)
        FAniman->Tick();
    SendNewCapture(true, false);
    step("Updating Measurements...");
    SendNewCapture(false, true);
    // Updating the windows may have marked the project as modified again. Waiting view changes are
    // cancelled too, and the repeated REQ_CLEARMODIFIED takes care of those that arrive during the
    // next ticks.
    SetModified(false);
    CancelRequests(REQ_VIEWCHANGED);
    PostRequest(REQ_CLEARMODIFIED, nullptr, {}, 4);
    // Queued so that the slides appear after the load has finished and its status window has been
    // told to close.
    PostRequest(REQ_CALL, this, QStringLiteral("Getting Started"), -1,
                TRequestProc::Bind(this, &TForm1::ShowSlidesAtStart));
}

} // namespace kel
