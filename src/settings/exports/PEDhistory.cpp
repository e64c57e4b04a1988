// The exports over the capture history: "Export +" and "Export ++" (TPEDform).

#include "acquisition/Captureman.h"
#include "core/LAData.h"
#include "core/foldermacros.h"
#include "core/quantitytexts.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "settings/exports/PEDbase.h"
#include "settings/exports/Seltimerange.h"
#include "signals/signaltypes.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace kel {

namespace {

// The log is trimmed in bulk. With unwrapped lines, the 401st line triggers the cut, 101 lines go
// from the top and 300 stay, so the next cut comes 101 lines later.
constexpr int MemoLineLimit = 400;
constexpr int MemoLinesCut = 101;

// The deferred request queue held while a stored capture is made current; released on
// every way out.
struct TQueueHold
{
    TQueueHold() { PostRequest(REQ_HOLD); }
    ~TQueueHold() { PostRequest(REQ_ENDHOLD); }
    // A copy would post a second REQ_ENDHOLD for a single REQ_HOLD.
    TQueueHold(const TQueueHold &) = delete;
    TQueueHold &operator=(const TQueueHold &) = delete;
};

// An Id of 0 means that this run opened no status window; the call then does nothing, so callers
// need no check of their own.
void statusText(int32_t Id, uint8_t Kind, const QString &Text)
{
    if (Id != 0 && Animan())
        Animan()->SetText(Id, Kind, Text, false);
}

} // namespace

void TPEDform::nothingStored(bool Empty)
{
    FStatus = FProgressText = QStringLiteral("!- No Stored Captures -!");
    ProgPanel->update();
    // Without an animation manager the text on the progress panel is the only notice.
    if (Animan())
        Animan()->MessageDlg(
            Empty ? QStringLiteral("No Captures to Export:\r\rThe Capture History holds no "
                                   "stored captures.")
                  : QStringLiteral("No Captures to Export:\r\rThe capture shown is not stored in "
                                   "the Capture History."),
            mtInformation, mbOK);
}

// abortAll is cleared here because ExportHistory does not clear it on entry: a Stop left over from
// before would end the run after its first file.
void TPEDform::ExportHistoryFromCurrent()
{
    abortAll = false;
    if (FEnv.History)
        ExportHistory(FEnv.History->CurrentId);
}

void TPEDform::ExportWholeHistory()
{
    abortAll = false;
    if (FEnv.History)
        ExportHistory(FEnv.History->DB.FirstId);
}

// Runs under the queue hold from start to end. The data change is announced first, then both ends
// of the time range are set again from the signal's stored export range, with restoring on
// meanwhile. Loaded is true only when a capture was read through LoadCapture, and only then is the
// modified flag set.
void TPEDform::MakeCaptureCurrent(bool Loaded)
{
    TQueueHold hold;
    if (FEnv.CaptureDataChanged)
        FEnv.CaptureDataChanged(0);
    SetRestoring(true);
    if (FSignal) {
        TimeRange11->SetEnd(false, FSignal->ExFromNdx, FSignal->CustExFrom, FSignal->CBFromUNdx);
        TimeRange11->SetEnd(true, FSignal->ExToNdx, FSignal->CustExTo, FSignal->CBToUNdx);
    }
    SetExporting(false);
    SetRestoring(false);
    if (Loaded && FEnv.SetModified)
        FEnv.SetModified(true);
    if (FEnv.HistoryChanged)
        FEnv.HistoryChanged();
}

// Brings in the first capture of a run when it is not the one shown; the later ones come through
// StepCapture. A Number that is already current skips the read and only refreshes the status and
// the validity flag.
void TPEDform::LoadHistoryCapture(int64_t Number)
{
    TCapman &h = *FEnv.History;
    statusText(FStatusId, stMessage, QStringLiteral(" ID #") + QString::number(Number));
    if (Number != h.CurrentId) {
        statusText(FStatusId, stDetail, QStringLiteral("Reading Data..."));
        // The history reads into the buffer it is pointed at, so the target is set before
        // LoadCapture.
        h.CaptureData = FEnv.CaptureData;
        h.LoadCapture(true, Number);
        statusText(FStatusId, stDetail, QStringLiteral("Capture Data Loaded"));
        MakeCaptureCurrent(true);
    }
    if (FEnv.CaptureData && FEnv.CaptureData->Buffer())
        CaptureDataValid = FEnv.CaptureData->Buffer()->Valid;
    ProgPanel->update();
    statusText(FStatusId, stDetail, QStringLiteral("Exporting..."));
    QCoreApplication::processEvents();
}

// Names the output after the capture that is current now, so the capture must be in place before
// the call: base "/data/run" and ID 12 give "/data/run(12).csv". First skips MakeCaptureCurrent,
// as that capture was either on show already or made current by LoadHistoryCapture.
void TPEDform::BeginCaptureFile(bool First)
{
    FCaptureNumber = FEnv.History->CurrentId;
    FCurrentFile = FBaseName + u'(' + QString::number(FCaptureNumber) + QStringLiteral(").csv");
    ++FProcessed;
    LabprocessID->setText(QString::number(FProcessed));
    statusText(FStatusId, stMessage, QStringLiteral(" ID #") + QString::number(FCaptureNumber));
    if (!First) {
        MakeCaptureCurrent(false);
        QCoreApplication::processEvents();
    }
    statusText(FStatusId, stDetail, QStringLiteral("Exporting..."));
    ShowCaptureId(FCaptureNumber);
}

// Writes one file per stored capture, from First to the last one. All refusals and questions come
// before FHistoryExport is set, so those returns have nothing to undo; a call during a running
// history export returns at once.
void TPEDform::ExportHistory(int64_t First)
{
    if (!FEnv.History || !FSignal || FHistoryExport)
        return;
    TCapman &h = *FEnv.History;
    abort = false;
    FStatus.clear();
    FCurrentFile = ExpandFolderMacros(xpath);
    if (!ValidateDestination(FCurrentFile))
        return;
    if (h.DB.StoredCount <= 0 || h.DB.IdToIndex(0, false, First) < 0) {
        nothingStored(h.DB.StoredCount <= 0);
        return;
    }
    const QFileInfo fi(FCurrentFile);
    // Only the last suffix is dropped: "/data/run.v2.csv" gives the base "/data/run.v2".
    FBaseName = fi.path() + u'/' + fi.completeBaseName();
    FCaptureNumber = First;
    const int64_t shownAtStart = h.CurrentId;
    // The run is measured in index positions, not IDs: positions 3 to 7 make a total of 5 files,
    // whatever their IDs are.
    const int64_t firstPos = h.DB.IdToIndex(0, false, First);
    const int64_t lastPos = h.DB.IdToIndex(0, false, h.DB.LastId);

    // Existing files of the run are asked about once, before anything is opened.
    int64_t existing = 0;
    QString example;
    for (int64_t pos = firstPos; pos <= lastPos; ++pos) {
        // This must build names exactly as BeginCaptureFile does, or the question would be about
        // files other than those written.
        const QString name =
            FBaseName + u'(' + QString::number(h.DB.IndexToId(pos)) + QStringLiteral(").csv");
        if (QFileInfo::exists(name)) {
            if (existing++ == 0)
                example = name;
        }
    }
    if (existing > 0) {
        // With no way to ask, the answer counts as Cancel, so existing files are not replaced
        // unasked.
        const int r =
            Animan()
                ? Animan()->MessageDlg(QString::number(existing) +
                                           QStringLiteral(" file(s) of this export exist already, "
                                                          "among them:\r") +
                                           example + QStringLiteral("\r\rReplace them?"),
                                       mtConfirmation, mbOKCancel)
                : mrCancel;
        if (r != mrOk) {
            FStatus = QStringLiteral("!- Export Cancelled -!");
            FProgressText = FStatus;
            setResult(0);
            ProgPanel->update();
            return;
        }
    }

    // A status window that is already open is left alone: FStatusId then stays 0, which silences
    // statusText, and TRunEnd closes nothing.
    const bool ownStatus = CaptureStatusId == 0 && Animan();
    if (ownStatus) {
        FStatusId = Animan()->Open(skLoadStatus, 500, 0, 0,
                                   QStringLiteral(" ID #") + QString::number(First),
                                   QStringLiteral("Processing Export:"));
        CaptureStatusId = FStatusId;
    }
    FDoneCount = 0;
    FTotalCount = lastPos - firstPos + 1;
    LabprocessID->setText(QStringLiteral("1"));
    Labprocesstotal->setText(QString::number(FTotalCount));
    MCprogbar->show();
    FProcessed = 0;
    FHistoryExport = true;
    SetExporting(false);

    // Whatever ends the run, the dialog and the status window come back to rest.
    struct TRunEnd
    {
        TPEDform &F;
        bool OwnStatus;
        ~TRunEnd()
        {
            F.FHistoryExport = false;
            F.FDoneCount = 0;
            // A file is still open here only when the run was left between OpenOutput and
            // CloseOutput, as by an exception.
            if (F.FFile)
                F.CloseOutput();
            if (OwnStatus && Animan()) {
                Animan()->Close(F.FStatusId, 0);
                CaptureStatusId = 0;
            }
            F.FStatusId = 0;
        }
    } runEnd{*this, ownStatus};

    if (First != shownAtStart)
        LoadHistoryCapture(First);
    // True while the current capture still waits for its file. It starts true because the first
    // capture is already in place, and each pass ends by clearing it so that the next one steps
    // on.
    bool loaded = true;
    QString cutFile; // the file a full disk cut
    Memo1->clear();
    BeginCaptureFile(true);
    for (;;) {
        if (!loaded) {
            if (h.CurrentId == h.DB.LastId)
                break;
            statusText(FStatusId, stMessage, QStringLiteral("Next Capture"));
            statusText(FStatusId, stDetail, QStringLiteral("Reading Data..."));
            // A failed step ends the run with abort set, unlike reaching the last ID, which leaves
            // the loop without touching it.
            if (!h.StepCapture(FEnv.CaptureData, true, 1)) {
                FCaptureNumber = -1;
                abort = true;
                break;
            }
            statusText(FStatusId, stDetail, QStringLiteral("Capture Data Loaded"));
            BeginCaptureFile(false);
        }
        // Read again for each file, since the one before has used up space.
        UpdateDiskSpace(FCurrentFile);
        QString status;
        bool endRun = false;
        if (!SpaceAllowsExport(status)) {
            endRun = true;
        } else if (!OpenOutput(FCurrentFile)) {
            status = QStringLiteral("!- Export Failed -!");
            endRun = true;
        } else {
            SetExporting(true);
            RunExport();
            // Closing comes before the status is made, because the last buffered bytes may fail
            // only now and that failure belongs in the text.
            CloseOutput();
            status = FinalStatus(QStringLiteral("!- Export History Halted -!  "));
            if (FWriteFailed)
                endRun = true;
            if (FDiskFull)
                cutFile = QFileInfo(FCurrentFile).fileName();
            // abort concerns one file only. What ends the whole run is abortAll or endRun, tested
            // at the bottom of the loop.
            abort = false;
        }
        FStatus = status;
        Memo1->appendPlainText(QString::number(FProcessed) + QStringLiteral(". ") + FCurrentFile +
                               u'\t' + status);
        if (Memo1->blockCount() > MemoLineLimit) {
            QTextCursor c(Memo1->document());
            c.movePosition(QTextCursor::Start);
            c.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, MemoLinesCut);
            c.removeSelectedText();
        }
        UpdateDiskSpace(FCurrentFile);
        FProgressText = status;
        SetExporting(false);
        loaded = false;
        FDoneCount = FProcessed;
        MCprogbar->update();
        // Lets a click on Stop be handled between two files, just before abortAll is tested.
        QCoreApplication::processEvents();
        if (abortAll || endRun)
            break;
    }

    if (shownAtStart != h.CurrentId) {
        Memo1->appendPlainText(QStringLiteral("*** Finishing... ***"));
        if (abortAll) {
            abortAll = false;
            RunExport();
        }
    }
    abortAll = false;
    if (FEnv.CaptureData && FEnv.CaptureData->Buffer())
        CaptureDataValid = FEnv.CaptureData->Buffer()->Valid;
    // FProcessed counts the captures begun, so one that was stopped midway or whose file could not
    // be opened is included.
    FProgressText =
        QStringLiteral("Processed ") + QString::number(FProcessed) + QStringLiteral(" Captures");
    if (!cutFile.isEmpty())
        FProgressText += QStringLiteral("  (") + cutFile + QStringLiteral(" incomplete)");
    EnableControls();
    FHistoryExport = false;
    Memo1->appendPlainText(QStringLiteral("*** Ready ***"));
    FDoneCount = 0;
    MCprogbar->update();
    ProgPanel->update();
}

} // namespace kel
