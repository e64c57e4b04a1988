/*
 * Runs the export of a signal's rows to a text file, with the dialog around it. One routine,
 * RunExport, drives the signal twice over: with exporting false the pass yields a size estimate,
 * with exporting true it writes the file. Rows come back one at a time through ExportDataOut or in
 * blocks through TakeExportRows and TakeExportBlock, are checked against the free disk space, and
 * go by way of FBuffer to the block writer. Events are handled between rows while writing, so the
 * buttons stop a pass by setting abort and abortAll, which are looked at before rows are taken.
 * While restoring is set, changes of the range neither reach the signal nor start a pass.
 */
#include "settings/exports/PEDbase.h"

#include "acquisition/Captureman.h"
#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/cfgclass.h"
#include "core/diskspace.h"
#include "core/foldermacros.h"
#include "core/foldertools.h"
#include "core/quantitytexts.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "platform/clock.h"
#include "settings/exports/Seltimerange.h"
#include "settings/exports/blockwriter.h"
#include "signals/sigevents.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kel {

namespace {

// Fill level at which rowBuffered flushes. The buffer may pass it by the length of one row, for
// which OpenOutput reserves some extra room.
constexpr int64_t FileBufferSize = 131072;
// From this estimate on, ShowSizes highlights the size panel even when the disk has room.
constexpr int64_t OneGiB = 1073741824;
// Rows between two looks at pending events while rows are written, whatever the clock says.
constexpr int64_t RowsPerPump = 4096;

// A paint box: the owner paints it.
class TPaintBox : public QWidget
{
public:
    TPaintBox(QWidget *Parent, std::function<void(QWidget *)> Paint)
        : QWidget(Parent), FPaint(std::move(Paint))
    {}

protected:
    void paintEvent(QPaintEvent *) override { FPaint(this); }

private:
    std::function<void(QWidget *)> FPaint;
};

QLabel *label(const QString &Text, QWidget *Parent)
{
    return new QLabel(Text, Parent);
}

QPushButton *button(const QString &Text, const QString &Hint, QWidget *Parent)
{
    auto *b = new QPushButton(Text, Parent);
    b->setToolTip(Hint);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a field could then
    // click one of them.
    b->setAutoDefault(false);
    return b;
}

QString sizeText(int64_t Bytes)
{
    QString s;
    FormatByteSize(s, Bytes);
    return s;
}

// Tells eventFilter which widgets need letter keys for typing. A fixed-choice combo box and a
// read-only memo don't count, so the shortcuts keep working while they have the focus.
bool isTextField(const QObject *W)
{
    if (qobject_cast<const QLineEdit *>(W) || qobject_cast<const QAbstractSpinBox *>(W))
        return true;
    if (const auto *c = qobject_cast<const QComboBox *>(W))
        return c->isEditable();
    if (const auto *m = qobject_cast<const QPlainTextEdit *>(W))
        return !m->isReadOnly();
    return false;
}

void setPanelColors(QWidget *W, const QColor &Back, const QColor &Text)
{
    QPalette p = W->palette();
    p.setColor(QPalette::Window, Back);
    p.setColor(QPalette::WindowText, Text);
    W->setPalette(p);
    W->setAutoFillBackground(true);
}

} // namespace

// Cuts the text in the middle, so both the start of the path and the file name stay readable.
QString TPathLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize TPathLabel::sizeHint() const
{
    return minimumSizeHint();
}

QSize TPathLabel::minimumSizeHint() const
{
    // The width comes from the set minimum and not from the text; otherwise a long path would
    // force the dialog wider.
    return {minimumWidth(), QLabel::minimumSizeHint().height()};
}

void TPathLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), int(alignment()), palette(), isEnabled(), ShownText(),
                          foregroundRole());
}

TPEDform::TPEDform(const TExportEnvironment &Env, QWidget *Owner) : QDialog(Owner), FEnv(Env)
{
    setWindowTitle(QStringLiteral("Special Export - "));
    // The dialog must outlive its closing: callers read xpath after the modal run, and some create
    // it on the stack.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *top = new QVBoxLayout(this);

    RBpanel = new QWidget(this);
    auto *rb = new QHBoxLayout(RBpanel);
    rb->setContentsMargins(0, 0, 0, 0);
    rb->addWidget(label(QStringLiteral("File: "), RBpanel));
    Labdestination = new TPathLabel(RBpanel);
    Labdestination->setObjectName(QStringLiteral("Labdestination"));
    Labdestination->setMinimumWidth(300);
    rb->addWidget(Labdestination, 1);
    Bselectdestination =
        button(QStringLiteral("Destination"), QStringLiteral("Select Export Location"), RBpanel);
    Brefresh = button(QStringLiteral("Refresh"),
                      QStringLiteral("Refresh Disk Space and Export Size calculations"), RBpanel);
    rb->addWidget(Bselectdestination);
    rb->addWidget(Brefresh);
    top->addWidget(RBpanel);

    DOptionPanel = new QWidget(this);
    auto *dop = new QHBoxLayout(DOptionPanel);
    dop->setContentsMargins(0, 0, 0, 0);
    Pandisksize = new QWidget(DOptionPanel);
    Pandisksize->setObjectName(QStringLiteral("Pandisksize"));
    auto *ds = new QGridLayout(Pandisksize);
    ds->addWidget(label(QStringLiteral("Disk Space"), Pandisksize), 0, 0, 1, 2);
    ds->addWidget(label(QStringLiteral("Free Space:"), Pandisksize), 1, 0);
    LABDsize = label(QStringLiteral("N/A"), Pandisksize);
    ds->addWidget(LABDsize, 1, 1);
    ds->addWidget(label(QStringLiteral("Export Size:"), Pandisksize), 2, 0);
    LABFsize = label(QStringLiteral("N/A"), Pandisksize);
    ds->addWidget(LABFsize, 2, 1);
    dop->addWidget(Pandisksize);
    auto *rangeBox = new QVBoxLayout();
    Label5 = label(QStringLiteral("  Export Capture ID: "), DOptionPanel);
    rangeBox->addWidget(Label5);
    TimeRange11 = new TTimeRange1(DOptionPanel);
    // Looks the function up at each call, so an environment without it makes the request do
    // nothing.
    TimeRange11->RefreshTimeSpans = [this] {
        if (FEnv.RefreshTimeSpans)
            FEnv.RefreshTimeSpans();
    };
    rangeBox->addWidget(TimeRange11);
    dop->addLayout(rangeBox, 1);
    top->addWidget(DOptionPanel);

    top->addWidget(label(QStringLiteral("   Options"), this));
    FOptionsHost = new QWidget(this);
    top->addWidget(FOptionsHost);

    OptionPanel = new QWidget(this);
    auto *op = new QVBoxLayout(OptionPanel);
    op->setContentsMargins(0, 0, 0, 0);
    LabExample = label(QStringLiteral("Exported Data Example && Progress:"), OptionPanel);
    LabExample->setTextFormat(Qt::PlainText);
    LabExample->setText(QStringLiteral("Exported Data Example & Progress:"));
    op->addWidget(LabExample);
    Memo1 = new QPlainTextEdit(OptionPanel);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setMinimumHeight(160);
    op->addWidget(Memo1);
    top->addWidget(OptionPanel, 1);

    ProgPanel = new QWidget(this);
    auto *pp = new QVBoxLayout(ProgPanel);
    pp->setContentsMargins(0, 0, 0, 0);
    FProgBar = new TPaintBox(ProgPanel, [this](QWidget *B) { PaintProgBar(B); });
    FProgBar->setMinimumHeight(48);
    pp->addWidget(FProgBar);
    MCprogbar = new QWidget(ProgPanel);
    auto *mc = new QVBoxLayout(MCprogbar);
    mc->setContentsMargins(0, 0, 0, 0);
    FMCPaintBox = new TPaintBox(MCprogbar, [this](QWidget *B) { PaintHistoryBar(B); });
    FMCPaintBox->setMinimumHeight(18);
    mc->addWidget(FMCPaintBox);
    MCprogbar->hide();
    pp->addWidget(MCprogbar);
    top->addWidget(ProgPanel);

    auto *bottom = new QHBoxLayout();
    Panel1 = new QWidget(this);
    auto *p1 = new QHBoxLayout(Panel1);
    p1->setContentsMargins(0, 0, 0, 0);
    p1->addWidget(label(QStringLiteral("   Processing Export #   "), Panel1));
    LabprocessID = label(QStringLiteral("0"), Panel1);
    p1->addWidget(LabprocessID);
    p1->addWidget(label(QStringLiteral("of"), Panel1));
    Labprocesstotal = label(QStringLiteral("0"), Panel1);
    p1->addWidget(Labprocesstotal);
    Panel1->hide();
    Panel1->setEnabled(false);
    bottom->addWidget(Panel1);
    bottom->addStretch(1);
    BClose = button(QStringLiteral("&Close"), {}, this);
    Babort = button(QStringLiteral("&Stop"), {}, this);
    Babort->setEnabled(false);
    Bexport = button(QStringLiteral("&Export"), QStringLiteral("Export Current Capture"), this);
    Bexporthistory = button(QStringLiteral("Export +"),
                            QStringLiteral("Export From Current Capture to End of History"), this);
    Bexportall =
        button(QStringLiteral("Export ++"), QStringLiteral("Export Entire Capture History"), this);
    for (QPushButton *b : {BClose, Babort, Bexport, Bexporthistory, Bexportall})
        bottom->addWidget(b);
    top->addLayout(bottom);

    connect(BClose, &QPushButton::clicked, this, [this] { CloseClick(); });
    connect(Babort, &QPushButton::clicked, this, [this] { Stop(); });
    connect(Bexport, &QPushButton::clicked, this, [this] { Export(); });
    connect(Bexporthistory, &QPushButton::clicked, this, [this] { ExportHistoryFromCurrent(); });
    connect(Bexportall, &QPushButton::clicked, this, [this] { ExportWholeHistory(); });
    connect(Bselectdestination, &QPushButton::clicked, this, [this] { BselectdestinationClick(); });
    connect(Brefresh, &QPushButton::clicked, this, [this] { RefreshClick(); });

    // Creation.
    FProgressText.clear();
    FFreeBytes = 0;
    FCaptureNumber = -1;
    FHistoryExport = false;
    TimeRange11->OnChange = [this](TTimeRange1 *) { RangeChanged(); };
    // Set before the range is touched, so that the assignments below can't start a size
    // calculation. It stays on until RestoreRange or showEvent ends it.
    SetRestoring(true);
    TimeRange11->FromTime = CaptureFirstTime;
    TimeRange11->ToTime = CaptureLastTime;
    // The default path doubles as a mark for "no path chosen yet": SetSignal replaces exactly this
    // value with one made from the signal's name.
    xpath = DefaultSignalExportPath;
    zoomlevel = SamplePeriod;
    ApplyTheme();
    if (Env.SigMan)
        Env.SigMan->WindowNotifyList.Add(this);
}

TPEDform::~TPEDform()
{
    if (FFile)
        FFile->close();
    // Both hooks capture this dialog, so they must be emptied while FSignal is still known.
    // DetachSigMan may clear the pointer, hence it comes last.
    if (FSignal) {
        FSignal->OnExportRow = {};
        FSignal->OnShowExample = {};
    }
    DetachSigMan();
}

void TPEDform::DetachSigMan()
{
    if (!FSigMan)
        return;
    // The merged signal comes from the list that is about to be removed, so the pointer is dropped
    // first. A signal set from elsewhere is kept.
    if (FSignal && wflist && FSignal == wflist->MergedSignal())
        FSignal = nullptr;
    // A manager that is closing is not asked to remove the list; the pointers are simply forgotten
    // below.
    if (!FSigMan->Closing())
        FSigMan->RemoveSignalList(this);
    FSigMan = nullptr;
    wflist = nullptr;
}

// Binds the dialog to a signal by placing its own callbacks in it, after taking them out of the
// previous one, which would otherwise go on feeding rows to this dialog. A null signal changes
// nothing.
void TPEDform::SetSignal(TSignal *Signal)
{
    if (!Signal)
        return;
    if (FSignal && FSignal != Signal) {
        FSignal->OnExportRow = {};
        FSignal->OnShowExample = {};
    }
    FSignal = Signal;
    // For names containing this text, in upper or lower case, the title leaves the signal name
    // out.
    if (Signal->Name.toUpper().contains(QStringLiteral("TBLFORM")))
        setWindowTitle(QStringLiteral("Export ") + exportname);
    else
        setWindowTitle(QStringLiteral("Export ") + exportname + QStringLiteral(" - ") +
                       Signal->Name);
    SetRestoring(true);
    // A path set by the caller is kept. The default becomes the folder of DefaultExportFile plus
    // the cleaned signal name, so a signal "A/B" is offered as "A_B.csv" there.
    if (xpath == DefaultSignalExportPath) {
        const QString folder = QFileInfo(ExpandFolderMacros(DefaultExportFile)).path();
        xpath =
            CollapseFolderMacros(folder + u'/' + FileNameOf(Signal->Name) + QStringLiteral(".csv"));
    }
    Signal->OnExportRow = [this](int64_t &T, bool &A) { ExportDataOut(T, A); };
    Signal->OnShowExample = [this](int64_t &T, bool &A) { DoShowExample(T, A); };
    // With a signal manager the range is not restored here; LoadFromCfg or showEvent does that
    // later.
    if (!FSigMan)
        RestoreRange();
}

// Switches the dialog to a merged list of its own in the manager, giving up any earlier list
// first. Passing null just detaches. The event handler is in place before SetMerged, and the
// merged signal is fetched after it.
void TPEDform::SetSigMan(TSigMan *Manager)
{
    DetachSigMan();
    if (!Manager)
        return;
    FSigMan = Manager;
    wflist = Manager->AddSignalList(this);
    wflist->TakesStructuralEvents = true;
    wflist->TakesRowEvents = true;
    wflist->OnListEvent = [this](uint8_t Code, int32_t Index) { SignalListEvent(Code, Index); };
    wflist->SetMerged(true);
    exportname = QStringLiteral("Data");
    SetSignal(wflist->MergedSignal());
}

// Expands the folder macros before replacing null characters, so characters brought in by a macro
// are cleaned too, then collapses the result again for storing.
QString TPEDform::CleanPath(const QString &Path)
{
    QString p = ExpandFolderMacros(Path);
    p.replace(QChar(0), u'_');
    return CollapseFolderMacros(p);
}

// Makes one file name part out of a signal name: path separators and null characters become "_",
// so the name can't lead into another folder.
QString TPEDform::FileNameOf(const QString &SignalName)
{
    QString n = SignalName;
    for (QChar &c : n)
        if (c == u'/' || c == u'\\' || c.isNull())
            c = u'_';
    // One pass may leave a new pair behind, hence the loop: "..." becomes "_.." and then "__.".
    while (n.contains(QStringLiteral("..")))
        n.replace(QStringLiteral(".."), QStringLiteral("_."));
    n = n.trimmed();
    // A name that ends up blank or as a single dot is no usable file name, so a fixed one takes
    // its place.
    return n.isEmpty() || n == u"." ? QStringLiteral("export") : n;
}

// Keeps the path in two forms: xpath holds it with folder macros, for storing, while the label and
// FCurrentFile hold the expanded one. The disk figures are refreshed for the new place, or shown
// as unknown while restoring.
void TPEDform::Setxpath(const QString &Value)
{
    const QString c = CleanPath(Value);
    const QString expanded = ExpandFolderMacros(c);
    Labdestination->setText(expanded);
    Labdestination->setToolTip(expanded);
    const QString again = CollapseFolderMacros(expanded);
    xpath = again != c ? again : c;
    FCurrentFile = expanded;
    UpdateDiskSpace(xpath);
}

// Loads the range stored in the signal into the range frame. Restoring is on meanwhile, so
// DataChanged can't write half-loaded values back to the signal.
void TPEDform::RestoreRange()
{
    SetRestoring(true);
    FBytesSinceDisplay = 0;
    if (FSignal) {
        TimeRange11->SetEnd(false, FSignal->ExFromNdx, FSignal->CustExFrom, FSignal->CBFromUNdx);
        TimeRange11->SetEnd(true, FSignal->ExToNdx, FSignal->CustExTo, FSignal->CBToUNdx);
    }
    if (OnRestore)
        OnRestore(this);
    // With a signal manager restoring stays on after this; showEvent ends it once the window
    // appears.
    if (!FSigMan)
        SetRestoring(false);
}

void TPEDform::ShowCaptureId(int64_t Id)
{
    Label5->setText(QStringLiteral("  Export Capture ID: #") + QString::number(Id));
}

// The flag is set in each case, but the work below runs on a real change of the frame's Suppressed
// state. Switching off twice therefore reloads the range once.
void TPEDform::SetRestoring(bool Value)
{
    restoring = Value;
    if (Value == TimeRange11->Suppressed)
        return;
    if (Value) {
        TimeRange11->Suppressed = true;
        return;
    }
    // Reference 0 stands for a custom time. Such an end is set again from the signal's stored time
    // and unit before the reload.
    if (FSignal) {
        if (TimeRange11->Reference(false) == 0)
            TimeRange11->SetEnd(false, 0, FSignal->CustExFrom, FSignal->CBFromUNdx);
        if (TimeRange11->Reference(true) == 0)
            TimeRange11->SetEnd(true, 0, FSignal->CustExTo, FSignal->CBToUNdx);
    }
    // Restoring is already false here, so a change that the frame reports from now on reaches
    // DataChanged.
    TimeRange11->Reload();
    ShowCaptureId(FEnv.History ? FEnv.History->CurrentId : 0);
}

// The progress text is replaced on a change of state alone. A repeated call with the same value
// leaves a status text standing.
void TPEDform::SetExporting(bool Value)
{
    if (Value != exporting)
        FProgressText = Value ? QStringLiteral("Exported: ") : QString();
    exporting = Value;
    ProgPanel->update();
}

void TPEDform::RangeChanged()
{
    DataChanged();
}

void TPEDform::WriteExample()
{
    if (!FSignal)
        return;
    bool a = false;
    // The signal takes a 32-bit zoom, so the 64-bit level is limited to 1..INT32_MAX and not cut
    // off.
    FSignal->ExportExample(a, int32_t(std::clamp<int64_t>(zoomlevel, 1, INT32_MAX)), 20,
                           TimeRange11->ToTime, TimeRange11->FromTime);
}

// Writes the range back to the signal, renews the example and runs a calculation pass. Clearing
// exporting first is what makes RunExport calculate and not write.
void TPEDform::DataChanged()
{
    if (restoring || !FSignal)
        return;
    exporting = false;
    FSignal->ExFromNdx = TimeRange11->Reference(false);
    FSignal->ExToNdx = TimeRange11->Reference(true);
    // The custom time is stored just when it is in use, so choosing another reference keeps the
    // last one for later.
    if (FSignal->ExFromNdx == 0) {
        FSignal->CustExFrom = TimeRange11->CustomTime(false);
        FSignal->CBFromUNdx = TimeRange11->Unit(false);
    }
    if (FSignal->ExToNdx == 0) {
        FSignal->CustExTo = TimeRange11->CustomTime(true);
        FSignal->CBToUNdx = TimeRange11->Unit(true);
    }
    if (OnDataChange)
        OnDataChange(this);
    // A hidden window (a merged export window of the project) writes its example when shown.
    if (!FHistoryExport && isVisible()) {
        Memo1->clear();
        FBytesSinceDisplay = 0;
        WriteExample();
    }
    // The new pass must not start out stopped. During a history export abortAll is kept, since
    // clearing it would undo a Stop that is meant for the captures still to come.
    abort = false;
    if (!FHistoryExport)
        abortAll = false;
    RunExport();
}

void TPEDform::DoShowExample(int64_t &, bool &Done)
{
    if (Done || FHistoryExport || !FSignal)
        return;
    Memo1->appendPlainText(FSignal->ExportRow);
    // Appending scrolls the memo down; moving the cursor back to the start keeps the first rows in
    // view.
    QTextCursor c = Memo1->textCursor();
    c.movePosition(QTextCursor::Start);
    Memo1->setTextCursor(c);
}

// Locks the controls for both kinds of pass. Stop and the counter panel become usable just for a
// writing pass that hasn't been stopped already.
void TPEDform::DisableForExport()
{
    OptionPanel->setEnabled(false);
    FOptionsHost->setEnabled(false);
    if (exporting && !abortAll) {
        Babort->setEnabled(true);
        Panel1->show();
        Panel1->setEnabled(true);
    }
    for (QWidget *w :
         {static_cast<QWidget *>(Bexport), static_cast<QWidget *>(Bexporthistory),
          static_cast<QWidget *>(Bexportall), static_cast<QWidget *>(Bselectdestination),
          static_cast<QWidget *>(Brefresh), DOptionPanel, RBpanel})
        w->setEnabled(false);
}

void TPEDform::EnableControls()
{
    for (QWidget *w :
         {static_cast<QWidget *>(Bselectdestination), static_cast<QWidget *>(Brefresh), OptionPanel,
          FOptionsHost, static_cast<QWidget *>(Bexport), static_cast<QWidget *>(Bexporthistory),
          static_cast<QWidget *>(Bexportall), DOptionPanel, RBpanel})
        w->setEnabled(true);
    Babort->setEnabled(false);
    Panel1->hide();
    LabprocessID->setText(QStringLiteral("0"));
    Labprocesstotal->setText(QStringLiteral("0"));
}

// Makes one pass over the signal, writing or calculating according to exporting. It does nothing
// without a signal or while the window is hidden. For a writing pass the output must be open
// already. The counters are reset here, so progtotal counts this pass alone.
void TPEDform::RunExport()
{
    if (!FSignal || !isVisible())
        return;
    FLastDisplayMs = NowMs();
    FSampleThreshold = 1000;
    FSampleCounter = 0;
    FRowsSincePump = 0;
    if (!exporting) {
        FEstimate = FRoundedEstimate = 0;
        prograte = 1;
        FProgressText = QStringLiteral("Calculating Export Size");
    }
    progtotal = FTotalAtDisplay = progcount = FTotalAtRead = FProgressAtRead = 0;
    FRateText.clear();
    ProgPanel->update();
    FSignal->ExportRow.clear();
    DisableForExport();
    // Starting from abortAll lets a stop that was already requested reach the signal before its
    // first row.
    bool a = abortAll;
    const int32_t zoom = int32_t(std::clamp<int64_t>(zoomlevel, 1, INT32_MAX));
    // A row hook sees every row on its own; otherwise the rows come in blocks. The signal is
    // held apart: events handled during the export may detach the dialog's signal.
    TSignal *const signal = FSignal;
    signal->ExportSink = exporting && !OnDoExportCDat ? this : nullptr;
    signal->ExportData(zoom, exporting, TimeRange11->FromTime, TimeRange11->ToTime,
                       TimeRange11->ToTime, a);
    signal->ExportSink = nullptr;
    abort = a;
    if (exporting) {
        // The last blocks may still be on their way. Waiting here settles progtotal and the
        // failure flag before the figures are shown.
        WaitForOutput();
        SetExporting(false);
        UpdateDiskSpace(FCurrentFile);
    } else {
        const int64_t w = FProgBar->width() - 4;
        // Estimated bytes for each pixel of the bar inside its 2-pixel borders. With a bar 504
        // wide and an estimate of 1,000,000 this is 1,000,000 / 500 = 2000; an estimate no larger
        // than the width gives 1.
        prograte = (w >= 1 && FEstimate > w) ? std::max<int64_t>(FEstimate / w, 1) : 1;
        UpdateDiskSpace(FCurrentFile);
        FProgressText = abort ? FSignal->ExportRow : QString();
        ProgPanel->update();
    }
    // A history export keeps the controls locked from one capture to the next.
    if (!FHistoryExport)
        EnableControls();
}

// Called by the signal for each row that doesn't go through the sink. When writing, the row is
// checked, shown to the hook and buffered; when calculating, Value carries the size reached so
// far, and the last one stays as the estimate.
void TPEDform::ExportDataOut(int64_t &Value, bool &Abort)
{
    rowStopped(Abort);
    if (!FSignal)
        return;
    if (exporting) {
        const QString &row = FSignal->ExportRow;
        // The 2 covers the CR LF added below. The check comes before the hook, so a row without
        // room is reported as a full disk first.
        if (!Abort)
            rowOverFreeSpace(row.size() + 2, Abort);
        if (!rowHook(Value, Abort))
            return;
        // ASCII rows (all the signal kinds write) are copied straight into the buffer.
        const qsizetype start = FBuffer.size();
        const qsizetype length = row.size();
        // Room for the ASCII case is made at once, which lets the loop write bytes without further
        // size checks.
        FBuffer.resize(start + length + 2);
        char *out = FBuffer.data() + start;
        const auto *in = reinterpret_cast<const char16_t *>(row.constData());
        qsizetype i = 0;
        while (i < length && in[i] < 0x80) {
            out[i] = char(in[i]);
            ++i;
        }
        // A character outside ASCII was met. The partial copy is dropped and the whole row
        // converted, because its UTF-8 form needs more bytes than it has characters: "é" is one
        // character but two bytes.
        if (i < length) {
            FBuffer.truncate(start);
            FBuffer.append(row.toUtf8());
            FBuffer.append("\r\n", 2);
        } else {
            out[length] = '\r';
            out[length + 1] = '\n';
        }
        // Passing the start position makes the progress count the bytes really added, whichever
        // way the row was copied.
        rowBuffered(start, Abort);
    } else if (rowHook(Value, Abort)) {
        FEstimate = Value;
    }
}

// Brings the signal's own Abort and the dialog's flags into step in both directions: abortAll or
// abort stops the signal, and a signal that stops sets abort. Returns whether the pass is to end.
bool TPEDform::rowStopped(bool &Abort)
{
    if (abortAll)
        Abort = true;
    if (Abort)
        abort = true;
    else
        Abort = abort;
    return Abort;
}

bool TPEDform::rowOverFreeSpace(int64_t Size, bool &Abort)
{
    if (fitsFreeSpace(Size))
        return false;
    diskFullAbort();
    Abort = true;
    return true;
}

void TPEDform::rowBuffered(qsizetype Start, bool &Abort)
{
    // Measured before the flush, which empties the buffer.
    const int64_t n = FBuffer.size() - Start;
    // On failure no progress is added: outputFailed has just set progtotal to the bytes really
    // written.
    if (FBuffer.size() >= FileBufferSize && !FlushOutput()) {
        Abort = abort = true;
        return;
    }
    AddProgress(n);
}

// Sink entry for a block of whole rows; returns how many of its bytes were taken. A stopped pass
// takes none. A block that fits is written in one go behind the buffered rows, while one that
// doesn't is split so that the rows that still have room get through.
size_t TPEDform::TakeExportRows(std::string_view Block, int64_t Rows, bool &Abort)
{
    if (rowStopped(Abort))
        return 0;
    if (fitsFreeSpace(int64_t(Block.size()))) {
        if (!WriteOutput(Block))
            Abort = abort = true;
        else
            AddProgress(int64_t(Block.size()), Rows);
        return Block.size();
    }
    return takeRowByRow(Block, Abort);
}

// Like TakeExportRows, but hands the text itself to the writer to spare a copy. That is possible
// just with an empty FBuffer, since the block would otherwise overtake rows still waiting there.
size_t TPEDform::TakeExportBlock(TExportText &Text, int64_t Rows, bool &Abort)
{
    // Read before the text is moved away below.
    const size_t size = Text.Size();
    if (!FBuffer.isEmpty() || !FWriter)
        return TakeExportRows(Text.View(), Rows, Abort);
    if (rowStopped(Abort))
        return 0;
    if (!fitsFreeSpace(int64_t(size)))
        return takeRowByRow(Text.View(), Abort);
    if (FWriteFailed || !FWriter->Write(std::move(Text), FTextPool)) {
        // An earlier failure keeps its error text; just a new one is recorded.
        if (!FWriteFailed)
            outputFailed();
        Abort = abort = true;
    } else {
        AddProgress(int64_t(size), Rows);
    }
    return size;
}

// Takes rows until one has no room or the pass is stopped, and returns the bytes taken, so the
// result lies on a row boundary.
size_t TPEDform::takeRowByRow(std::string_view Block, bool &Abort)
{
    // Each row ends in CR LF.
    size_t at = 0;
    while (at < Block.size()) {
        // The callers have checked for a stop just before, so the first row skips it. Later rows
        // need it, because buffering a row can handle events and with them a click on Stop.
        if (at > 0 && rowStopped(Abort))
            return at;
        // The end lies just after the next CR LF; if none is found the rest of the block counts as
        // the row. In "a,1\r\nb,2\r\n" (10 bytes) the first row ends at 3 + 2 = 5 and the second
        // at 8 + 2 = 10.
        const size_t end = std::min(Block.find("\r\n", at), Block.size() - 2) + 2;
        if (rowOverFreeSpace(int64_t(end - at), Abort))
            return at;
        const qsizetype start = FBuffer.size();
        FBuffer.append(Block.data() + at, qsizetype(end - at));
        // Advanced before the abort test, so a row that has gone into the buffer counts as taken
        // even if the flush failed.
        at = end;
        rowBuffered(start, Abort);
        if (Abort)
            break;
    }
    return at;
}

// Estimates the room from the last disk reading and reads the disk anew before saying no. An
// unknown free space counts as enough, so such an export runs unchecked.
bool TPEDform::fitsFreeSpace(int64_t Size)
{
    const auto fits = [&] {
        // Takes off what was added since the last reading and the new bytes. More than 1.1
        // clusters must remain: with 4096-byte clusters that means more than 4096 + 409 = 4505
        // bytes.
        const int64_t left = FFreeBytes - (progtotal - FTotalAtRead) - Size;
        return left > FClusterSize + FClusterSize / 10;
    };
    if (!FDiskKnown || fits())
        return true;
    // The estimate may be short by the clusters a file takes part of; only a reading tells.
    if (progtotal != FProgressAtRead)
        ReadFreeSpace();
    // The new reading may itself have failed, which again counts as enough room.
    return !FDiskKnown || fits();
}

void TPEDform::ReadFreeSpace()
{
    // Blocks still queued would be missing from the reading, so they are waited for.
    if (!WaitForOutput())
        abort = true;
    QString error;
    FDiskKnown = ReadDiskSpace(xdrive, FFreeBytes, FClusterSize, error);
    // The size is used as a divisor in UpdateDiskSpace, so it must not be zero.
    FClusterSize = std::max<int64_t>(FClusterSize, 1);
    FProgressAtRead = progtotal;
    // Buffered bytes are counted in progtotal but are not on the disk yet, so they must still be
    // taken off the free space. With 300,000 counted and 50,000 of them buffered this is 250,000,
    // and the next check subtracts the missing 50,000.
    FTotalAtRead = progtotal - FBuffer.size();
}

void TPEDform::diskFullAbort()
{
    if (Animan())
        Animan()->MessageDlg(QStringLiteral("Insufficient Disk Space ... (Export Aborted)"),
                             mtWarning, mbOK);
    setResult(0);
    // Setting abortAll as well ends a history export and not just this capture; FDiskFull lets
    // FinalStatus name the reason.
    abort = abortAll = FDiskFull = true;
}

// Lets the optional row hook see the row and possibly stop the pass. True means the row is to be
// used; a stop from either side rejects it.
bool TPEDform::rowHook(int64_t &Value, bool &Abort)
{
    if (OnDoExportCDat)
        OnDoExportCDat(Value, Abort);
    if (abort)
        return false;
    if (Abort) {
        abort = true;
        return false;
    }
    return true;
}

void TPEDform::AddProgress(int64_t N, int64_t Rows)
{
    progtotal += N;
    SetProgcount(progcount + N, Rows);
}

void TPEDform::SetProgcount(int64_t Value, int64_t Rows)
{
    progcount = Value;
    // Starts again at zero after each pixel's worth of bytes, as worked out in RunExport.
    if (progcount >= prograte)
        progcount = 0;
    FBytesSinceDisplay = progtotal - FTotalAtDisplay;
    FSampleCounter += Rows;
    FRowsSincePump += Rows;
    // Two counters run side by side: the adapting threshold decides when the disk and the display
    // are looked at, and the fixed row count makes sure that events are handled even while that
    // threshold is high.
    if (FSampleCounter > FSampleThreshold || FRowsSincePump >= RowsPerPump) {
        if (FSampleCounter > FSampleThreshold) {
            FSampleCounter = 0;
            const int64_t ms = NowMs() - FLastDisplayMs;
            // Steers the threshold towards one look about every two seconds: a fifth up or down
            // when far off, small steps when near, unchanged from 1950 to 2050 ms. If 1000 rows
            // took 300 ms, the next look comes after 1200.
            if (ms < 1800)
                FSampleThreshold += FSampleThreshold / 5;
            else if (ms < 1900)
                FSampleThreshold += 3;
            else if (ms < 1950)
                FSampleThreshold += 1;
            else if (ms <= 2050)
                ;
            else if (ms <= 2100)
                FSampleThreshold -= 1;
            else if (ms <= 2200)
                FSampleThreshold -= 3;
            else
                FSampleThreshold -= FSampleThreshold / 5;
            // The small steps down could otherwise reach zero or less.
            FSampleThreshold = std::max<int64_t>(FSampleThreshold, 1);
            SampleDiskSpace(true);
        }
        // Tested again because SampleDiskSpace may just have handled events and reset the count.
        if (FRowsSincePump >= RowsPerPump) {
            FRowsSincePump = 0;
            // This is where a click on Stop or Close gets in during a pass; the flags it sets take
            // effect at the next row or block.
            QCoreApplication::processEvents();
        }
    }
}

void TPEDform::SampleDiskSpace(bool Show)
{
    // A free space that is unknown isn't asked for again during the pass.
    if (FDiskKnown)
        ReadFreeSpace();
    const int64_t now = NowMs();
    // The display changes at most once a second, however often this is called. The time and byte
    // marks move on just then, so the rate covers the whole span since the last display: 3,000,000
    // bytes in 2000 ms give 1,500,000 a second.
    if (Show && now - FLastDisplayMs >= 1000) {
        if (FDiskKnown)
            LABDsize->setText(sizeText(FFreeBytes));
        const double secs = double(now - FLastDisplayMs) / 1000.0;
        FRateText = QStringLiteral("Rate: ") +
                    sizeText(int64_t(std::llround(double(FBytesSinceDisplay) / secs))) +
                    QStringLiteral("/sec");
        ShowSizes();
        FTotalAtDisplay = progtotal;
        FLastDisplayMs = now;
        FBytesSinceDisplay = 0;
        ProgPanel->update();
        FRowsSincePump = 0;
        QCoreApplication::processEvents();
    }
}

// Asks for an absolute path with a file name in a folder that exists. Whether the file itself
// exists is left to Export, which asks before replacing it.
bool TPEDform::ValidateDestination(const QString &Path)
{
    const QString p = ExpandFolderMacros(Path);
    const QFileInfo fi(p);
    const bool ok = !fi.fileName().isEmpty() && QDir::isAbsolutePath(p) && FolderExists(fi.path());
    if (!ok) {
        if (Animan())
            Animan()->MessageDlg(
                QStringLiteral("Path or File Name may be Invalid.\rPlease Select the Export "
                               "Destination."),
                mtInformation, mbOK);
        setResult(0);
    }
    return ok;
}

// Reads the free space of the folder that will hold the file and renews both size labels. While
// restoring it leaves the figures alone and shows them as unknown.
bool TPEDform::UpdateDiskSpace(const QString &Path)
{
    if (restoring) {
        LABDsize->setText(QStringLiteral("Unknown"));
        LABFsize->setText(QStringLiteral("Unknown"));
        return false;
    }
    const QFileInfo fi(ExpandFolderMacros(Path));
    // Cleared first, so a path that fails the test below doesn't keep the reading of the previous
    // one.
    FDiskKnown = false;
    if (!fi.fileName().isEmpty() && fi.isAbsolute() && FolderExists(fi.path())) {
        xdrive = fi.path();
        QString error;
        FDiskKnown = ReadDiskSpace(xdrive, FFreeBytes, FClusterSize, error);
        FClusterSize = std::max<int64_t>(FClusterSize, 1);
    }
    if (FDiskKnown) {
        // Rounds up to whole clusters, the space a file really takes: 10,000 bytes with 4096-byte
        // clusters give 14,095 / 4096 = 3 clusters, or 12,288 bytes.
        FRoundedEstimate = (FEstimate + FClusterSize - 1) / FClusterSize * FClusterSize;
        LABDsize->setText(sizeText(FFreeBytes));
    } else {
        FRoundedEstimate = FEstimate;
        LABDsize->setText(QStringLiteral("Unknown"));
    }
    ShowSizes();
    return FDiskKnown;
}

void TPEDform::ShowSizes()
{
    QColor back = ToQColor(ThemeColors[tciWindow]);
    QColor text = ToQColor(ThemeColors[tciFont]);
    // Lack of space is tested first, as it outranks the warning for a large file. An estimate
    // equal to the free space already counts as too large.
    if (FDiskKnown && FRoundedEstimate >= FFreeBytes) {
        back = ToQColor(0x272BA3);
        text = Qt::white;
    } else if (FRoundedEstimate >= OneGiB) {
        back = ToQColor(0x91DFE3);
        text = Qt::black;
    }
    setPanelColors(Pandisksize, back, text);
    for (QLabel *l : Pandisksize->findChildren<QLabel *>())
        setPanelColors(l, back, text);
    LABFsize->setText(sizeText(FRoundedEstimate));
}

// Decides from the last reading whether writing may start. Status is filled just on refusal. An
// estimate that is too large can be accepted by the user, for a partial export; without a dialog
// manager it is refused.
bool TPEDform::SpaceAllowsExport(QString &Status)
{
    if (!FDiskKnown)
        return true;
    // The same margin as in fitsFreeSpace; below it not even the first row would be let through.
    if (FFreeBytes > FClusterSize + FClusterSize / 10) {
        if (FRoundedEstimate >= FFreeBytes) {
            const int r =
                Animan()
                    ? Animan()->MessageDlg(QStringLiteral("Insufficient Disk Space, some Data may "
                                                          "not export.\r\rContinue to Export while "
                                                          "disk space is available?"),
                                           mtWarning, mbOKCancel)
                    : mrCancel;
            if (r != mrOk) {
                Status = QStringLiteral("!- Insufficient Disk Space -!");
                setResult(0);
                return false;
            }
        }
        return true;
    }
    if (Animan())
        Animan()->MessageDlg(
            QStringLiteral("Available Disk Space is less than 1 Cluster size (") +
                QString::number(FClusterSize) + QStringLiteral(" Bytes).") + u'\r' +
                QStringLiteral(" - Exporting is not possible to this location.") + u'\r' +
                QStringLiteral(" - Please Free additional space or choose another location."),
            mtWarning, mbOK);
    Status = QStringLiteral("!- Disk Space Critical -!");
    setResult(0);
    return false;
}

// Resets the failure state of the previous export and opens the file, which empties an existing
// one, so any question about replacing must come earlier. The writer works on *FFile, so the file
// must outlive it.
bool TPEDform::OpenOutput(const QString &Name)
{
    FWriteFailed = FDiskFull = false;
    FWriteError.clear();
    FBuffer.clear();
    FBuffer.reserve(FileBufferSize + 4096);
    FFile = std::make_unique<QFile>(Name);
    if (FFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FWriter = std::make_unique<TBlockWriter>(*FFile);
        return true;
    }
    if (Animan())
        Animan()->MessageDlg(QStringLiteral("Error Exporting to File: \r") + Name +
                                 QStringLiteral("\r\rReason: \r") + FFile->errorString(),
                             mtInformation, mbOK);
    FFile.reset();
    return false;
}

bool TPEDform::FlushOutput()
{
    return WriteOutput({});
}

// Sends the buffered rows first and Bytes after them, which keeps the rows in order. With empty
// Bytes it is a plain flush. After a failure nothing more is written.
bool TPEDform::WriteOutput(std::string_view Bytes)
{
    if (!FWriter || FWriteFailed)
        return false;
    const bool queued = FWriter->Write({FBuffer.constData(), size_t(FBuffer.size())}, Bytes);
    // Keeps the reserved memory for the next rows. The buffer is refilled soon after, so the
    // writer must not hold on to the view it was given.
    FBuffer.resize(0);
    if (!queued)
        outputFailed();
    return queued;
}

// Blocks until the queued output is done and returns false if any write has failed, now or
// earlier.
bool TPEDform::WaitForOutput()
{
    if (FWriter && !FWriteFailed && !FWriter->Wait())
        outputFailed();
    return !FWriteFailed;
}

void TPEDform::outputFailed()
{
    FWriteFailed = true;
    FWriteError = FWriter->Error();
    // Rows were counted when queued; after a failure the count goes back to what reached the file,
    // so the final status gives the true size.
    progtotal = FWriter->Written();
}

// Sends what is left, then takes the parts down in order: the writer goes before the file it uses.
// Returns true as well when no file is open.
bool TPEDform::CloseOutput()
{
    if (!FFile)
        return true;
    FlushOutput();
    WaitForOutput();
    FWriter.reset();
    FFile->close();
    // Closing can bring up an error of its own. It is recorded just when no earlier write failed,
    // so the first cause is kept.
    if (!FWriteFailed && FFile->error() != QFileDevice::NoError) {
        FWriteFailed = true;
        FWriteError = FFile->errorString();
    }
    FFile.reset();
    return !FWriteFailed;
}

// Picks the closing message by rank: a write error first, then a full disk in a history export, a
// halt by abortAll, a stop by the signal, whose ExportRow then serves as the message, and at last
// plain success.
QString TPEDform::FinalStatus(const QString &HaltText)
{
    const QString size = sizeText(progtotal);
    if (FWriteFailed)
        return QStringLiteral("Error writing ") + FCurrentFile + QStringLiteral(": ") +
               FWriteError + QStringLiteral("  ") + size + QStringLiteral(" Written");
    QString s;
    if (FDiskFull && FHistoryExport)
        s = QStringLiteral("!- Insufficient Disk Space -!  ") + QFileInfo(FCurrentFile).fileName() +
            QStringLiteral(" incomplete: ") + size + QStringLiteral(" Exported");
    else if (abort && abortAll)
        s = HaltText + size + QStringLiteral(" Exported");
    else if (abort)
        s = (FSignal ? FSignal->ExportRow : QString()) + QStringLiteral("  ") + size +
            QStringLiteral(" Exported");
    else
        s = size + QStringLiteral(" Exported");
    if (!FDiskKnown)
        s += QStringLiteral("  (Free Space Unknown: Not Checked)");
    return s;
}

// Exports the current capture: checks the path, refreshes the disk figures, asks about space and
// replacing, and opens the file before the pass. Each refusal ends in a status text shown in the
// progress area.
void TPEDform::Export()
{
    abort = abortAll = FHistoryExport = false;
    FStatus.clear();
    FCurrentFile = ExpandFolderMacros(xpath);
    if (!ValidateDestination(FCurrentFile))
        return;
    Memo1->clear();
    WriteExample();
    LabprocessID->setText(QStringLiteral("1"));
    Labprocesstotal->setText(QStringLiteral("1"));
    UpdateDiskSpace(xpath);
    QString status;
    if (SpaceAllowsExport(status)) {
        // Without a dialog manager nobody can be asked, so an existing file is left as it is.
        if (QFileInfo::exists(FCurrentFile) &&
            (!Animan() || Animan()->MessageDlg(QStringLiteral("The file exists already:\r") +
                                                   FCurrentFile + QStringLiteral("\r\rReplace it?"),
                                               mtConfirmation, mbOKCancel) != mrOk)) {
            status = QStringLiteral("!- Export Cancelled -!");
            setResult(0);
        } else if (OpenOutput(FCurrentFile)) {
            // RunExport chooses its kind of pass by this flag, so it is set first. CloseOutput
            // comes before FinalStatus because the last flush can still fail and correct the byte
            // count.
            SetExporting(true);
            RunExport();
            CloseOutput();
            status = FinalStatus(QStringLiteral("!- Export Halted -!  "));
        } else {
            status = QStringLiteral("!- Export Failed -!");
        }
    }
    FStatus = status;
    UpdateDiskSpace(xpath);
    FProgressText = FStatus;
    SetExporting(false);
    // Set again because SetExporting clears the text if it changes the state.
    FProgressText = FStatus;
    EnableControls();
    ProgPanel->update();
}

// Sets a flag and returns; the running pass ends when it next looks at it, and what was written so
// far stays in the file.
void TPEDform::Stop()
{
    abortAll = true;
    Babort->setEnabled(false);
}

void TPEDform::CloseClick()
{
    abort = abortAll = true;
    done(QDialog::Rejected);
}

// Escape comes this way and not through CloseClick, so the running pass has to be stopped here
// too.
void TPEDform::reject()
{
    abort = abortAll = true;
    QDialog::reject();
}

void TPEDform::RefreshClick()
{
    // Treated as a change outside a history export, so DataChanged renews the example and clears
    // an old stop.
    FHistoryExport = false;
    DataChanged();
}

void TPEDform::BselectdestinationClick()
{
    QString start = ExpandFolderMacros(xpath.isEmpty() ? DefaultExportFile : xpath);
    const QFileInfo fi(start);
    TExportEnvironment::TSaveSpec spec;
    spec.Title = QStringLiteral("Choose Export Location and Filename");
    spec.Filter = QStringLiteral("*.csv|*.csv");
    spec.DefaultExt = QStringLiteral("csv");
    spec.Save = true;
    spec.Folder = fi.path();
    // Just the last extension is replaced: "run.1.txt" is offered as "run.1.csv".
    spec.FileName = fi.completeBaseName() + QStringLiteral(".csv");
    if (Animan())
        Animan()->SuppressBringToFront(true);
    QString chosen;
    if (FEnv.SaveFileDialog) {
        chosen = FEnv.SaveFileDialog(spec);
    } else {
        QFileDialog d(this, spec.Title, spec.Folder, QStringLiteral("*.csv"));
        d.setOption(QFileDialog::DontUseNativeDialog);
        // Export asks about replacing the file itself, so the question would come twice.
        d.setOption(QFileDialog::DontConfirmOverwrite);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(spec.DefaultExt);
        d.selectFile(spec.FileName);
        if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty())
            chosen = d.selectedFiles().first();
    }
    if (Animan())
        Animan()->SuppressBringToFront(false);
    // After a cancelled dialog, start still holds the old path, which is simply set again.
    if (!chosen.isEmpty())
        start = chosen;
    Setxpath(CollapseFolderMacros(start));
    FCurrentFile = ExpandFolderMacros(xpath);
    // Remembered for the program: SetSignal takes its folder for the next signal that has no path
    // of its own.
    DefaultExportFile = xpath;
}

void TPEDform::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    installEventFilter(this);
    // Key events go to the focused child, so each one needs the filter for the shortcuts to work.
    // Showing the window again adds no second filter, as Qt just moves an installed one to the
    // front.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    // Keeps a show event that arrives during the work below from starting it again.
    if (FInShow)
        return;
    FInShow = true;
    abort = true;
    // Switching restoring on first makes the switch-off below a real change, which is what reloads
    // the range. The window is visible by then, so RunExport no longer turns the pass away.
    SetRestoring(true);
    FFreeBytes = 0;
    Setxpath(xpath);
    if (FSignal) {
        if (TimeRange11->Reference(false) == 0)
            TimeRange11->SetEnd(false, 0, FSignal->CustExFrom, FSignal->CBFromUNdx);
        if (TimeRange11->Reference(true) == 0)
            TimeRange11->SetEnd(true, 0, FSignal->CustExTo, FSignal->CBToUNdx);
    }
    SetRestoring(false);
    ApplyTheme();
    ProgPanel->update();
    FInShow = false;
}

void TPEDform::keyPressEvent(QKeyEvent *Event)
{
    QDialog::keyPressEvent(Event);
}

// Handles the single-key shortcuts for the whole dialog. Text fields are left out, so their
// letters are typed normally, and other modifiers pass through, so Ctrl+C still copies from the
// memo.
bool TPEDform::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() != QEvent::KeyPress || isTextField(Watched))
        return QDialog::eventFilter(Watched, Event);
    auto *k = static_cast<QKeyEvent *>(Event);
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::AltModifier && k->key() == Qt::Key_X) {
        CloseClick();
        return true;
    }
    if (mods != Qt::NoModifier && mods != Qt::ShiftModifier)
        return QDialog::eventFilter(Watched, Event);
    switch (k->key()) {
    case Qt::Key_C:
        CloseClick();
        return true;
    case Qt::Key_E:
        // During a pass the button is disabled and the key is swallowed without effect, which
        // prevents a second export inside the first.
        if (Bexporthistory->isEnabled())
            ExportHistoryFromCurrent();
        return true;
    case Qt::Key_S:
        Stop();
        return true;
    default:
        return QDialog::eventFilter(Watched, Event);
    }
}

void TPEDform::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    Cfg.AddInt64(Prefix + QStringLiteral("zlevel"), zoomlevel);
}

// Goes back to the whole capture and reads the stored zoom, falling back to the sample period for
// a missing or non-positive value. The range itself then comes from the signal in RestoreRange.
void TPEDform::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    SetRestoring(true);
    TimeRange11->FromTime = CaptureFirstTime;
    TimeRange11->ToTime = CaptureLastTime;
    zoomlevel = Cfg.ReadInt64(Prefix + QStringLiteral("zlevel"), SamplePeriod);
    if (zoomlevel <= 0)
        zoomlevel = SamplePeriod;
    RestoreRange();
}

void TPEDform::ApplyTheme()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(ThemeColors[tciWindow]));
    p.setColor(QPalette::WindowText, ToQColor(ThemeColors[tciFont]));
    setPalette(p);
    TimeRange11->ApplyTheme();
    ShowSizes();
}

void TPEDform::DispatchNotify(TMessage &Msg)
{
    switch (Msg.Msg) {
    case WM_KM_THEMECHANGED:
        ApplyTheme();
        update();
        break;
    case WM_KM_REFRESH:
        update();
        break;
    default:
        break;
    }
}

// Finds the first row with exactly this name, upper and lower case being distinct; -1 without a
// list or a match.
int32_t TPEDform::RowOfName(const QString &Name) const
{
    if (!wflist)
        return -1;
    for (int32_t r = 0; r < wflist->Count(); ++r)
        if (const TSignal *s = wflist->GetSignal(r); s && s->Name == Name)
            return r;
    return -1;
}

// Each name enters the list once: a second add returns false, as does a name unknown to the
// manager.
bool TPEDform::AddSignalByName(const QString &Name)
{
    if (!wflist || !FSigMan || RowOfName(Name) >= 0)
        return false;
    const int32_t n = FSigMan->IndexOfName(Name);
    if (n < 0)
        return false;
    return wflist->AddSignal(n) >= 0;
}

bool TPEDform::AddSignalByIndex(int32_t Number)
{
    if (!FSigMan || Number < 0 || Number >= FSigMan->SignalCount())
        return false;
    const TSignal *s = FSigMan->GetSignal(Number);
    // While a project loads, its signals are enabled after its windows: the stored flag counts.
    const bool enabled = s && (s->Enabled || (ProjectLoading && s->StoredEnabled));
    return enabled && AddSignalByName(s->Name);
}

// Removes the row from this window's list; the signal stays in the manager.
bool TPEDform::RemoveSignalByName(const QString &Name)
{
    const int32_t r = RowOfName(Name);
    if (r < 0)
        return false;
    wflist->DeleteRow(r);
    return true;
}

bool TPEDform::RemoveSignalByIndex(int32_t Number)
{
    if (!FSigMan || Number < 0 || Number >= FSigMan->SignalCount())
        return false;
    return RemoveSignalByName(FSigMan->GetSignal(Number)->Name);
}

void TPEDform::SignalListEvent(uint8_t Code, int32_t Index)
{
    // The manager has removed the rows of a deleted signal itself; nothing else goes. The
    // definitions changed: the kinds show them anew.
    if ((Code == SIGEV_ROWREMOVED && Index >= 0) || Code == SIGEV_AFTERDELETE ||
        Code == SIGEV_ADDED || Code == SIGEV_RENAMED || Code == SIGEV_MOVED)
        SignalListChanged();
}

void TPEDform::PaintProgBar(QWidget *Box)
{
    QPainter p(Box);
    const QColor dark = ToQColor(ScaleColor(ThemeColors[tciWindow], 60));
    const QColor fore = ToQColor(ThemeColors[tciFont]);
    p.fillRect(Box->rect(), dark);
    const int w = Box->width();
    if (exporting && FRoundedEstimate > 0) {
        // The real size can pass the estimate, so the share is held at 1. With 3 MB of 12 MB done
        // in a box 404 wide it is 0.25: the text reads 25% and the bar fills 100 of 400 pixels.
        const double f = std::min(1.0, double(progtotal) / double(FRoundedEstimate));
        const int percent = int(std::lround(f * 100));
        const int fill = int(std::lround(f * (w - 4)));
        QRect bar(0, 0, w, 30);
        p.setPen(QPen(fore, 2));
        p.drawRect(bar.adjusted(1, 1, -1, -1));
        p.fillRect(QRect(2, 2, fill, 26), ToQColor(ThemeColors[tciTitle]));
        QFont f14 = p.font();
        f14.setBold(true);
        f14.setPointSize(14);
        p.setFont(f14);
        p.setPen(fore);
        p.drawText(bar, Qt::AlignCenter, QString::number(percent) + u'%');
        QFont f8 = f14;
        f8.setPointSize(8);
        p.setFont(f8);
        p.drawText(QRect(0, 30, w, Box->height() - 30), Qt::AlignCenter,
                   FProgressText + sizeText(progtotal) + QStringLiteral("     ") + FRateText);
    } else {
        // When calculating, idle or without an estimate there is no share to draw, so just the
        // text appears.
        p.setPen(fore);
        p.drawText(QRect(0, 30, w, std::max(Box->height() - 30, 14)), Qt::AlignCenter,
                   FProgressText);
    }
}

void TPEDform::PaintHistoryBar(QWidget *Box)
{
    QPainter p(Box);
    const QColor fore = ToQColor(ThemeColors[tciFont]);
    p.fillRect(Box->rect(), ToQColor(ScaleColor(ThemeColors[tciWindow], 60)));
    // The test keeps a total of zero from being divided by. With 3 of 8 captures done the share is
    // 0.375, shown rounded as 38%.
    const double f =
        FTotalCount > 0 && FDoneCount > 0 ? double(FDoneCount) / double(FTotalCount) : 0.0;
    const int fill = int(std::lround(f * (Box->width() - 4)));
    p.setPen(QPen(fore, 2));
    p.drawRect(Box->rect().adjusted(1, 1, -1, -1));
    p.fillRect(QRect(2, 2, fill, Box->height() - 4), ToQColor(ThemeColors[tciTitle]));
    QFont b = p.font();
    b.setBold(true);
    b.setPointSize(10);
    p.setFont(b);
    p.drawText(Box->rect(), Qt::AlignCenter, QString::number(std::lround(f * 100)) + u'%');
}

} // namespace kel
