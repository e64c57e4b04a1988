#pragma once

// Notes on this unit:
//
// TPEDform is the base of the export dialogs: destination with folder macros, free space and
// export size, the time range (Seltimerange.h), the example lines, the export of the current
// capture, progress and Stop, and the hooks through which the kinds (PEDkinds.h) keep their
// options in the signal. The rows come from TSignal::ExportData: while exporting, as bytes in
// blocks of whole rows with their CR LF (TakeExportRows); with a row hook (OnDoExportCDat), for
// the size pass, the example and messages, once per row through ExportDataOut with the text in
// the signal's ExportRow, to which the dialog adds CR LF and which it writes through a
// 131,072-byte buffer. The blocks go to a writer thread (blockwriter.h) that writes one while the
// next is made; blocks made ahead on other threads are handed to it as they are (their texts
// come back to the dialog's pool once the writer has copied them), so the dialog copies none.
// Near the end of the free space a block is taken row by row, so the space checks stop the export
// at the same row either way; the free space is read only once the writer has written what it
// was given. Between readings the free space is the last reading less the bytes
// given since; an export stops for want of space only when a fresh reading leaves no room for
// the next block or row, and a history export then ends with that capture, whose status names
// the cut file. The history exports ("Export +", "Export ++") are PEDhistory.cpp.
//
// Linux paths: a file name forbids only "/" and NUL (CleanPath makes NUL "_"); a destination
// is usable when its folder is an absolute, existing folder. Free space and block size come from
// statvfs of the destination's file system (core/diskspace.h); when they cannot be read there is
// no space check, and the status says so.
//
// Order of an export: destination check, space questions, the overwrite question, and only then
// is the file opened, so Cancel leaves an existing file byte-identical. A write error (disk full,
// I/O) ends the export with "Error writing <file>: <reason>" and the bytes of the blocks written
// whole; the file is closed, every block given to the writer written, before the status shows.
//
// Exports process pending events at every display update (about every 2 s of writing, and in any
// case every 4096 rows, taken at the end of a block), so Stop and Close act through abortAll
// while rows are written. The letter keys C, E and S act only while no text field has the focus.
//
// Window messages: every dialog joins the signal manager's window list (WM_KM_REFRESH after
// captures and signal changes); a merged export window of the window manager also takes the
// manager's broadcasts (WM_KM_THEMECHANGED).

#include "core/NotifyListClass.h"
#include "settings/exports/exportenv.h"
#include "signals/exportrows.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace kel {

class TBlockWriter;
class TSignal;
class TSignals;
class TTimeRange1;
class Tcfg;

using TSigCDatOutHook = std::function<void(int64_t &Time, bool &Abort)>;

// A label for a file path: drawn cut in the middle, so a long path keeps its file name, and
// sized by its layout, not by the length of the path.
class TPathLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QString ShownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *Event) override;
};

class TPEDform : public QDialog, public TNotifyReceiver, private TExportSink
{
public:
    explicit TPEDform(const TExportEnvironment &Env, QWidget *Owner = nullptr);
    ~TPEDform() override;

    // WM_KM_REFRESH repaints; WM_KM_THEMECHANGED applies the theme and repaints. The dialog
    // hears the signal manager's window messages; a window of the window manager hears its
    // messages too.
    void DispatchNotify(TMessage &Msg) override;

    // Virtual operations in slot order.
    virtual void DoShowExample(int64_t &Ignored, bool &Done);
    virtual void ApplyTheme();
    virtual void SaveToCfg(Tcfg &Cfg, const QString &Prefix);
    virtual void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix);

    void SetSignal(TSignal *Signal);
    void SetSigMan(TSigMan *Manager);
    void Setxpath(const QString &Value);
    void RestoreRange();
    void SetRestoring(bool Value);
    void SetExporting(bool Value);
    void RangeChanged();
    void DataChanged();
    void RunExport();
    void ExportDataOut(int64_t &Value, bool &Abort);
    // "Export": the current capture into the destination.
    void Export();
    // "Export +" / "Export ++": stored captures from First on, one file each.
    void ExportHistory(int64_t First);
    void ExportHistoryFromCurrent();
    void ExportWholeHistory();
    void Stop();
    void CloseClick();
    void RefreshClick();
    void BselectdestinationClick();
    bool ValidateDestination(const QString &Path);
    bool UpdateDiskSpace(const QString &Path);
    void ShowSizes();
    static QString CleanPath(const QString &Path);
    // A file name made of a signal name: no separator, no "..", never empty.
    static QString FileNameOf(const QString &SignalName);

    TSignal *Signal() const { return FSignal; }
    TSigMan *SigMan() const { return FSigMan; }
    const TExportEnvironment &Env() const { return FEnv; }
    QString StatusText() const { return FStatus; }
    QString CurrentFile() const { return FCurrentFile; }
    int64_t Estimate() const { return FEstimate; }
    int64_t RoundedEstimate() const { return FRoundedEstimate; }
    bool HistoryExporting() const { return FHistoryExport; }

    bool abort = true;
    bool abortAll = false;
    bool restoring = false;
    bool exporting = false;
    int64_t prograte = 1;
    int64_t progcount = 0;
    int64_t progtotal = 0;
    std::function<void(TPEDform *Sender)> OnDataChange;
    std::function<void(TPEDform *Sender)> OnRestore;
    TSigCDatOutHook OnDoExportCDat;
    QString xpath;
    QString xdrive; // the destination's folder of the last space query
    QString exportname = QStringLiteral("Signal");
    int64_t zoomlevel = 1;
    bool islinear = false;
    TSignals *wflist = nullptr;

    // Components.
    QLabel *Labdestination = nullptr;
    QPushButton *Bselectdestination = nullptr;
    QPushButton *Brefresh = nullptr;
    QWidget *Pandisksize = nullptr;
    QLabel *LABDsize = nullptr;
    QLabel *LABFsize = nullptr;
    QLabel *Label5 = nullptr;
    TTimeRange1 *TimeRange11 = nullptr;
    QWidget *DOptionPanel = nullptr;
    QWidget *RBpanel = nullptr;
    QWidget *OptionPanel = nullptr; // the kinds put their options here
    QLabel *LabExample = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *LabprocessID = nullptr;
    QLabel *Labprocesstotal = nullptr;
    QWidget *ProgPanel = nullptr;
    QPushButton *BClose = nullptr;
    QPushButton *Babort = nullptr;
    QPushButton *Bexport = nullptr;
    QPushButton *Bexporthistory = nullptr;
    QPushButton *Bexportall = nullptr;
    QWidget *MCprogbar = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void reject() override;
    // The options area of a kind, below the caption "   Options".
    QWidget *OptionsHost() const { return FOptionsHost; }
    void SignalListEvent(uint8_t Code, int32_t Index);
    // The first row of the list whose signal has Name, -1 when none.
    int32_t RowOfName(const QString &Name) const;
    bool AddSignalByName(const QString &Name);
    bool AddSignalByIndex(int32_t Number);
    bool RemoveSignalByName(const QString &Name);
    bool RemoveSignalByIndex(int32_t Number);
    // Called when the own list lost rows through the signal manager.
    virtual void SignalListChanged() {}

private:
    friend class TPEDhistory;
    // Bytes written in Rows rows.
    void AddProgress(int64_t N, int64_t Rows = 1);
    size_t TakeExportRows(std::string_view Block, int64_t Rows, bool &Abort) override;
    // A block that fits the free space goes to the writer as it is, its text back to
    // FTextPool once written.
    size_t TakeExportBlock(TExportText &Text, int64_t Rows, bool &Abort) override;
    TExportTextPool *ExportTextPool() override { return &FTextPool; }
    // The rows of Block near the end of the free space, row by row.
    size_t takeRowByRow(std::string_view Block, bool &Abort);
    // Whether Size more bytes leave more than a cluster and a tenth free. The free space is
    // extrapolated from the last reading by the bytes written since; when that says no, it is
    // read again (the writer having written what it was given) before the answer is no.
    bool fitsFreeSpace(int64_t Size);
    void ReadFreeSpace();
    // The abort flags as the next row sees them: True when it is not to be written.
    bool rowStopped(bool &Abort);
    // "Insufficient Disk Space" when a row of Size bytes does not fit: True then.
    bool rowOverFreeSpace(int64_t Size, bool &Abort);
    // The row from Start of the buffer on is complete: written out when the buffer is full,
    // and counted.
    void rowBuffered(qsizetype Start, bool &Abort);
    // The hook's turn at a row: False when the row is not to be written (or counted).
    bool rowHook(int64_t &Value, bool &Abort);
    // "Insufficient Disk Space ... (Export Aborted)": the export stops after this row, and a
    // history export after this capture.
    void diskFullAbort();
    void SetProgcount(int64_t Value, int64_t Rows);
    void SampleDiskSpace(bool Show);
    void EnableControls();
    void DisableForExport();
    void PaintProgBar(QWidget *Box);
    void PaintHistoryBar(QWidget *Box);
    void WriteExample();
    void ShowCaptureId(int64_t Id);
    // The space questions before a file is opened: True to go on; Status set otherwise.
    bool SpaceAllowsExport(QString &Status);
    bool OpenOutput(const QString &Name);
    bool FlushOutput();
    // Hands the buffer, then Bytes, to the writer; False (the reason kept) once a write failed.
    bool WriteOutput(std::string_view Bytes);
    // Returns once the writer has written what it was given; False (the reason kept) on an error.
    bool WaitForOutput();
    // Keeps the writer's failure; the bytes exported become those of the blocks it wrote.
    void outputFailed();
    // Closes the file; False (with the reason kept) when the last bytes could not be written.
    bool CloseOutput();
    QString FinalStatus(const QString &HaltText);
    // A history run with nothing to export says why: no stored capture (Empty), or the
    // first capture of the run is not stored.
    void nothingStored(bool Empty);
    void LoadHistoryCapture(int64_t Number);
    void BeginCaptureFile(bool First);
    void MakeCaptureCurrent(bool Loaded);
    void DetachSigMan();

    const TExportEnvironment &FEnv;
    TSignal *FSignal = nullptr;
    TSigMan *FSigMan = nullptr;
    QWidget *FOptionsHost = nullptr;
    QWidget *FProgBar = nullptr;
    QWidget *FMCPaintBox = nullptr;
    QString FStatus;
    QString FProgressText;
    QString FRateText;
    QString FCurrentFile;
    int64_t FEstimate = 0;
    int64_t FRoundedEstimate = 0;
    int64_t FBytesSinceDisplay = 0;
    int64_t FTotalAtDisplay = 0;
    // The output file, its writer and buffer; a write error is kept until the file is closed.
    std::unique_ptr<QFile> FFile;
    // Texts of the blocks made ahead (declared before the writer, which gives them back).
    TExportTextPool FTextPool;
    std::unique_ptr<TBlockWriter> FWriter;
    QByteArray FBuffer;
    bool FWriteFailed = false;
    QString FWriteError;
    // The file was cut for want of space.
    bool FDiskFull = false;
    // Disk space of the destination; unknown: no checks.
    bool FDiskKnown = false;
    int64_t FFreeBytes = 0;
    int64_t FClusterSize = 1;
    // progtotal at the last reading of the free space, and less the bytes then still buffered.
    int64_t FProgressAtRead = 0;
    int64_t FTotalAtRead = 0;
    int64_t FSampleCounter = 0;
    int64_t FSampleThreshold = 1000;
    int64_t FLastDisplayMs = 0;
    int64_t FRowsSincePump = 0;
    // History export.
    bool FHistoryExport = false;
    QString FBaseName;
    int64_t FCaptureNumber = -1;
    int64_t FProcessed = 0;
    int64_t FDoneCount = 0;
    int64_t FTotalCount = 0;
    int32_t FStatusId = 0;
    // The overwrite question of a history run was answered (True: replace).
    int32_t FReplaceAnswer = -1;
    bool FInShow = false;
};

} // namespace kel
