/*
 * Runs the preview dialog for a printed page or a saved image. A setter stores its value, updates
 * its control with signals blocked and then calls rePrepare when the page size or measured
 * comments may change, or Recompose when only content or display does. Both end in ComposePage,
 * which computes the layout and allocates the bitmap. A preview is rendered later, at the next
 * paint of pagebox, while output is rendered at once. Execute loads the settings before the dialog
 * shows, and the runner at the end writes them back after an accepted result.
 */
#include "windows/printpreview.h"

#include "core/cfgclass.h"
#include "core/cfgnumber.h"
#include "core/dialogtypes.h"
#include "core/foldermacros.h"
#include "core/foldertools.h"
#include "core/jpegwriter.h"
#include "core/requestqueue.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "windows/printprogress.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kel {

namespace {

// Indexed by the comment radio buttons in order. The last entry, 1.0, does not mean the whole page
// but a height taken from the text.
constexpr double kPortions[6] = {0.5, 0.4, 0.3, 0.2, 0.1, 1.0};

// Writes Image as a PNG file, replacing an existing file only once all of it was written.
bool SavePng(const QImage &Image, const QString &Path)
{
    QSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "png");
    // A failed write skips the commit, and the QSaveFile then discards its temporary data, leaving
    // the earlier file as it was.
    return writer.write(Image) && file.commit();
}

const QString kFilter = QStringLiteral("JPEG Image File (*.jpg);;JPEG Image File (*.jpeg)");

QString sectionLabel(const QString &Text)
{
    return QStringLiteral("    ") + Text;
}

QToolButton *toolButton(QWidget *Parent, const QString &Text, const QString &Hint)
{
    auto *b = new QToolButton(Parent);
    b->setText(Text);
    b->setToolTip(Hint);
    b->setCheckable(true);
    b->setAutoRaise(true);
    return b;
}

// The folder to start the save dialog in: the path's own folder, or the nearest one above it
// that exists.
QString nearestExistingFolder(const QString &Path)
{
    // With only /a existing, /a/b/c.jpg starts at /a/b and ends at /a. A root folder is its own
    // parent, which is the sign to stop and use the home folder.
    QString folder = QFileInfo(Path).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return QDir::homePath();
        folder = parent;
    }
    return folder;
}

// The page text of a size in inches: two decimals with thousands separators.
QString inches(double V)
{
    return QLocale::c().toString(V, 'f', 2);
}

} // namespace

const QString PdfPrinterName = QStringLiteral("Print to File (PDF)");

// Bundles the system's printer calls as replaceable functions, so the dialog reaches printers only
// through this set. The PDF entry is appended to the installed printers, which keeps the list from
// being empty on a machine that has none.
TPrinterProvider SystemPrinterProvider()
{
    TPrinterProvider p;
    p.Names = [] { return QPrinterInfo::availablePrinterNames() << PdfPrinterName; };
    p.DefaultName = [] {
        const QString name = QPrinterInfo::defaultPrinterName();
        return name.isEmpty() ? PdfPrinterName : name;
    };
    p.Open = [](const QString &Name) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The PDF entry is not a system printer, so it is recognised by its name and switched by
        // output format instead.
        if (Name == PdfPrinterName)
            printer->setOutputFormat(QPrinter::PdfFormat);
        else
            printer->setPrinterName(Name);
        return printer;
    };
    p.ChoosePdfFile = [](QWidget *Parent, const QString &Start) {
        QFileDialog dlg(Parent,
                        QStringLiteral("Kelmorat Print - Select PDF File Name and Location"), Start,
                        QStringLiteral("PDF File (*.pdf)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("pdf"));
        TAniman *a = Animan();
        // When there is no TAniman the dialog runs by itself, and its result is translated to the
        // same mrOk and mrCancel values.
        const int r = a ? a->ShowModal(dlg) : (dlg.exec() == QDialog::Accepted ? mrOk : mrCancel);
        return r == mrOk && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                           : QString();
    };
    p.Setup = [](QPrinter &Printer, QWidget *Parent) {
        QPrintDialog dlg(&Printer, Parent);
        TAniman *a = Animan();
        const int r = a ? a->ShowModal(dlg) : (dlg.exec() == QDialog::Accepted ? mrOk : mrCancel);
        return r == mrOk;
    };
    return p;
}

// Gives the page a usable size and small bitmaps before any settings are read, then builds the
// controls. The file chooser is a replaceable function, which callers may set before Execute.
Tpreprint::Tpreprint(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("preprint"));
    FImagePath = ExpandFolderMacros(DefaultImageFile);
    FProjectName = Texts.ProjectLocation;
    // Initial page: letter size in landscape at screen resolution.
    FHdpi = FVdpi = ScreenDpi;
    FW = PageRound(11 * ScreenDpi);
    FH = PageRound(8.5 * ScreenDpi);
    FPreviewBitmap = QImage(50, 50, QImage::Format_RGB32);
    FPrintBitmap = QImage(50, 50, QImage::Format_RGB32);
    ChooseImageFile = [](QWidget *Parent, const QString &Title, const QString &Start,
                         const QString &Filter) {
        QFileDialog dlg(Parent, Title, Start, Filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("jpg"));
        dlg.setOption(QFileDialog::DontUseNativeDialog, false);
        TAniman *a = Animan();
        const int r = a ? a->ShowModal(dlg) : (dlg.exec() == QDialog::Accepted ? mrOk : mrCancel);
        return r == mrOk && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                           : QString();
    };
    buildForm();
    setWindowTitle(QStringLiteral("Print Preview"));
}

Tpreprint::~Tpreprint() = default;

// Changes a control without its signals, so a setter that updates its own control is not called
// again through the connected handler. The block ends when this function returns.
template <class F> void Tpreprint::quietly(QObject *Control, F &&Change)
{
    const QSignalBlocker block(Control);
    Change();
}

// Creates the controls and sets their first states before connecting anything, so no handler runs
// while the form is half built. Later changes pass through the setters.
void Tpreprint::buildForm()
{
    resize(900, 620);
    auto *root = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    root->addLayout(left, 1);

    PageControl1 = new QTabWidget(this);
    auto *tabPrinter = new QWidget;
    auto *tp = new QHBoxLayout(tabPrinter);
    tp->addWidget(new QLabel(QStringLiteral("Output Device:")));
    SelPrinterBox = new QComboBox;
    tp->addWidget(SelPrinterBox, 1);
    Bprintoptions = new QPushButton(QStringLiteral("Printer Options"));
    Bprint = new QPushButton(QStringLiteral("Send to Printer"));
    tp->addWidget(Bprintoptions);
    tp->addWidget(Bprint);
    PageControl1->addTab(tabPrinter, QStringLiteral("Printer"));
    auto *tabImage = new QWidget;
    auto *ti = new QHBoxLayout(tabImage);
    ti->addWidget(new QLabel(QStringLiteral("Background Scale: ")));
    labscale = new QLabel(QStringLiteral("100%  "));
    ti->addWidget(labscale);
    scalebar = new QSlider(Qt::Horizontal);
    scalebar->setRange(1, 30);
    scalebar->setValue(10);
    ti->addWidget(scalebar, 1);
    ti->addWidget(new QLabel(QStringLiteral("Content Scale: ")));
    labcontentscale = new QLabel(QStringLiteral("100%"));
    ti->addWidget(labcontentscale);
    Bsaveimage = new QPushButton(QStringLiteral("Save Image"));
    ti->addWidget(Bsaveimage);
    PageControl1->addTab(tabImage, QStringLiteral("Image"));
    left->addWidget(PageControl1);

    auto *labpreviewmode = new QLabel(sectionLabel(QStringLiteral("Preview")));
    left->addWidget(labpreviewmode);
    ScrollBox1 = new QScrollArea;
    // The scrolled widget keeps the size placePreview gives it; automatic resizing would undo the
    // room reserved for a page larger than the view.
    ScrollBox1->setWidgetResizable(false);
    auto *content = new QWidget;
    pagebox = new QWidget(content);
    // pagebox is a plain widget, so its painting is taken over in eventFilter. The viewport is
    // watched as well because the scaled page depends on its size.
    pagebox->installEventFilter(this);
    ScrollBox1->setWidget(content);
    ScrollBox1->viewport()->installEventFilter(this);
    left->addWidget(ScrollBox1, 1);
    auto *bottom = new QHBoxLayout;
    LAbsize = new QLabel;
    Bclose = new QPushButton(QStringLiteral("Close"));
    bottom->addWidget(LAbsize, 1);
    bottom->addWidget(Bclose);
    left->addLayout(bottom);

    auto *opts = new QVBoxLayout;
    root->addLayout(opts);
    opts->addWidget(new QLabel(sectionLabel(QStringLiteral("Preview Size"))));
    auto *sizeRow = new QHBoxLayout;
    labpreviewzoom = new QLabel(QStringLiteral("100%"));
    Bheight = toolButton(this, QStringLiteral("H"), QStringLiteral("Scale to Height/Width"));
    Bwidth = toolButton(this, QStringLiteral("W"), QStringLiteral("Scale to Width"));
    Bactual = toolButton(this, QStringLiteral("1:1"), QStringLiteral("No Scale (Actual Size)"));
    auto *sizeGroup = new QButtonGroup(this);
    for (QToolButton *b : {Bheight, Bwidth, Bactual}) {
        sizeGroup->addButton(b);
        sizeRow->addWidget(b);
    }
    sizeRow->addWidget(labpreviewzoom);
    opts->addLayout(sizeRow);
    opts->addWidget(new QLabel(sectionLabel(QStringLiteral("Orientation"))));
    auto *orRow = new QHBoxLayout;
    Bland = toolButton(this, QStringLiteral("Landscape"), QStringLiteral("Landscape"));
    Bport = toolButton(this, QStringLiteral("Portrait"), QStringLiteral("Portrait"));
    Bfitcontent = toolButton(this, QStringLiteral("Fit"), QStringLiteral("Size by Content"));
    // Only the two orientations exclude each other. The fit button stays out of the group because
    // it is switched on and off by itself.
    auto *orGroup = new QButtonGroup(this);
    orGroup->addButton(Bland);
    orGroup->addButton(Bport);
    for (QToolButton *b : {Bland, Bport, Bfitcontent})
        orRow->addWidget(b);
    opts->addLayout(orRow);
    opts->addWidget(new QLabel(sectionLabel(QStringLiteral("Include"))));
    CKheader = new QCheckBox(QStringLiteral("Header"));
    CKprojectname = new QCheckBox(QStringLiteral("Project Detail"));
    CKcapdate = new QCheckBox(QStringLiteral("Capture Detail"));
    CKprinttime = new QCheckBox(QStringLiteral("Print Detail"));
    CKcomments = new QCheckBox(QStringLiteral("Comments"));
    for (QCheckBox *c : {CKheader, CKprojectname, CKcapdate, CKprinttime, CKcomments})
        opts->addWidget(c);
    opts->addWidget(new QLabel(sectionLabel(QStringLiteral("Font"))));
    UpDown1 = new QSpinBox;
    UpDown1->setRange(10, 32);
    UpDown1->setSingleStep(2);
    UpDown1->setValue(12);
    opts->addWidget(UpDown1);
    opts->addWidget(new QLabel(sectionLabel(QStringLiteral("Project Detail Option"))));
    Editpname = new QLineEdit(QStringLiteral("Project Name"));
    CKuseprojectname = new QCheckBox(QStringLiteral("Use Project Location"));
    opts->addWidget(Editpname);
    opts->addWidget(CKuseprojectname);

    panmemo = new QWidget;
    auto *memo = new QVBoxLayout(panmemo);
    memo->addWidget(new QLabel(sectionLabel(QStringLiteral("Comment Options"))));
    memo->addWidget(new QLabel(QStringLiteral("Reserve Space")));
    auto *portionRow = new QHBoxLayout;
    const QString names[6] = {QStringLiteral("50%"), QStringLiteral("40%"),
                              QStringLiteral("30%"), QStringLiteral("20%"),
                              QStringLiteral("10%"), QStringLiteral("By line count")};
    auto *portionGroup = new QButtonGroup(this);
    for (int i = 0; i < 6; ++i) {
        CommentButtons[i] = new QRadioButton(names[i]);
        // The button id is the portion index, which idClicked hands straight to SetCommentPortion.
        portionGroup->addButton(CommentButtons[i], i);
        portionRow->addWidget(CommentButtons[i]);
    }
    memo->addLayout(portionRow);
    CBusewordwrap = new QCheckBox(QStringLiteral("Word Wrap Output"));
    memo->addWidget(CBusewordwrap);
    memo->addWidget(new QLabel(sectionLabel(QStringLiteral("Comments"))));
    auto *subjectRow = new QHBoxLayout;
    subjectRow->addWidget(new QLabel(QStringLiteral("Subject:  ")));
    EDsubject = new QLineEdit(QStringLiteral("Comments:"));
    subjectRow->addWidget(EDsubject);
    memo->addLayout(subjectRow);
    Memo1 = new QPlainTextEdit;
    memo->addWidget(Memo1);
    // Placed before the last row, so the comment panel appears between the preview and the Close
    // button.
    left->insertWidget(left->count() - 1, panmemo);
    panmemo->hide();
    opts->addStretch(1);

    // Initial control states (the setters keep them in step afterwards).
    Bheight->setChecked(true);
    Bland->setChecked(true);
    Bfitcontent->setChecked(true);
    for (QCheckBox *c :
         {CKheader, CKprojectname, CKcapdate, CKprinttime, CKuseprojectname, CBusewordwrap})
        c->setChecked(true);
    CommentButtons[5]->setChecked(true);

    // Each mode remembers its own preview size, so after the switch the size buttons are set from
    // the entry of the new mode. The page is then prepared from the settings that apply to it.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int Index) {
        SetMode(Index);
        if (Index == 1) {
            SetPreviewSize(FPreviewSize[1]);
            if (FFitContent)
                PrepareImagePage();
            else
                SetBackgroundScale(scalebar->value());
        } else {
            SetPreviewSize(FPreviewSize[0]);
            PreparePrinterPage(FPrinterIndex, false);
        }
    });
    connect(SelPrinterBox, &QComboBox::currentIndexChanged, this,
            [this](int Index) { PreparePrinterPage(Index, false); });
    connect(Bprintoptions, &QPushButton::clicked, this, [this] { BprintoptionsClick(); });
    connect(Bprint, &QPushButton::clicked, this, [this] { BprintClick(); });
    connect(Bsaveimage, &QPushButton::clicked, this, [this] { BsaveimageClick(); });
    connect(scalebar, &QSlider::valueChanged, this, [this](int V) { SetBackgroundScale(V); });
    // These buttons use clicked, which a program change does not raise, so their setters may call
    // setChecked without blocking signals. The check boxes below use toggled, which does fire on
    // such a change, and their setters go through quietly.
    connect(Bheight, &QToolButton::clicked, this, [this] { SetPreviewSize(0); });
    connect(Bwidth, &QToolButton::clicked, this, [this] { SetPreviewSize(1); });
    connect(Bactual, &QToolButton::clicked, this, [this] { SetPreviewSize(2); });
    connect(Bland, &QToolButton::clicked, this, [this] { SetOrientation(0); });
    connect(Bport, &QToolButton::clicked, this, [this] { SetOrientation(1); });
    connect(Bfitcontent, &QToolButton::clicked, this, [this](bool On) { SetFitContent(On); });
    connect(CKheader, &QCheckBox::toggled, this, [this](bool On) { SetHeader(On); });
    connect(CKprojectname, &QCheckBox::toggled, this, [this](bool On) { SetProjectDetail(On); });
    connect(CKcapdate, &QCheckBox::toggled, this, [this](bool On) { SetCaptureDetail(On); });
    connect(CKprinttime, &QCheckBox::toggled, this, [this](bool On) { SetPrintDetail(On); });
    connect(CKcomments, &QCheckBox::toggled, this, [this](bool On) { SetComments(On); });
    connect(CKuseprojectname, &QCheckBox::toggled, this,
            [this](bool On) { SetUseProjectLocation(On); });
    connect(CBusewordwrap, &QCheckBox::toggled, this, [this](bool On) { SetWordWrap(On); });
    connect(portionGroup, &QButtonGroup::idClicked, this,
            [this](int Id) { SetCommentPortion(Id); });
    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int V) { SetFontSize(V); });
    // Raised only by typing. While the project location is shown, the typed name in FProjectName
    // must stay untouched.
    connect(Editpname, &QLineEdit::textEdited, this, [this](const QString &T) {
        if (!FUseLocation)
            SetProjectName(T);
    });
    connect(EDsubject, &QLineEdit::textEdited, this, [this](const QString &T) { SetSubject(T); });
    // textChanged is also raised by program changes, which is why SetCommentText blocks it while
    // it replaces the text.
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { rePrepare(); });
    connect(Bclose, &QPushButton::clicked, this, [this] { accept(); });
}

// The order matters: the image comes first because page sizes depend on it, the settings next
// because the printer list looks up the stored name, and the mode last because it prepares the
// page from all of them. An exception at any of these steps ends as a cancel.
int Tpreprint::Execute(int32_t Mode, const Tcfg &Cfg)
{
    try {
        FetchImage();
        LoadFromCfg(Cfg);
        FillPrinterList();
        SetMode(Mode);
        // The page control shows the mode's tab; its change handler runs once in any case.
        {
            const QSignalBlocker block(PageControl1);
            PageControl1->setCurrentIndex(FMode);
        }
        // A tab change raises this signal only if the index differs, so it is blocked above and
        // raised by hand here, whichever tab was showing.
        emit PageControl1->currentChanged(FMode);
        TAniman *a = Animan();
        if (a)
            return a->ShowModal(*this);
        return exec() == QDialog::Accepted ? mrOk : mrCancel;
    } catch (...) {
        return mrCancel;
    }
}

// The placement is taken while the form is still visible, since closing hides it. SaveToCfg runs
// after that and relies on the copy in FPlacement.
void Tpreprint::done(int Result)
{
    if (isVisible())
        GetFormPos(this, FPlacement, false);
    QDialog::done(Result);
}

void Tpreprint::FetchImage()
{
    if (OnGetImage)
        OnGetImage(FWindowImage);
}

// Writes the settings under the keys LoadFromCfg reads. The image path is stored with folder
// macros in place of actual folders and is expanded again on loading.
void Tpreprint::SaveToCfg(Tcfg &Cfg)
{
    const QString collapsed = CollapseFolderMacros(FImagePath);
    Cfg.AddStr(QStringLiteral("ipath"), collapsed);
    Cfg.AddInt64(QStringLiteral("prndx"), FPrinterIndex);
    Cfg.AddStr(QStringLiteral("prname"), FPrinterName);
    Cfg.AddInt64(QStringLiteral("orndx"), FOrientation);
    Cfg.AddInt64(QStringLiteral("pmagndx"), FPreviewSize[0]);
    Cfg.AddInt64(QStringLiteral("imagndx"), FPreviewSize[1]);
    Cfg.AddInt64(QStringLiteral("vscale"), scalebar->value());
    Cfg.AddInt64(QStringLiteral("OFontsize"), FFontSize);
    Cfg.AddStr(QStringLiteral("pname"), FProjectName);
    Cfg.AddStr(QStringLiteral("comsbj"), FSubject);
    Cfg.AddBool(QStringLiteral("usedpname"), FUseLocation);
    Cfg.AddBool(QStringLiteral("usepname"), FProjectDetail);
    Cfg.AddBool(QStringLiteral("usecdate"), FCaptureDetail);
    Cfg.AddBool(QStringLiteral("usehead"), FHeader);
    Cfg.AddBool(QStringLiteral("useptime"), FPrintDetail);
    Cfg.AddInt64(QStringLiteral("compor"), FPortionIndex);
    Cfg.AddBool(QStringLiteral("wwrap"), FWordWrap);
    Cfg.AddBool(QStringLiteral("fcon"), FFitContent);
    const QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'));
    // Splitting an empty text yields one empty line, so emptiness is tested separately and stored
    // as a count of 0. A text of two lines is stored as a count of 2 with comline0 and comline1.
    const bool empty = Memo1->toPlainText().isEmpty();
    Cfg.AddInt64(QStringLiteral("ComCount"), empty ? 0 : lines.size());
    if (!empty)
        for (int i = 0; i < lines.size(); ++i)
            Cfg.AddStr(QStringLiteral("comline") + QString::number(i), lines[i]);
    Cfg.AddBool(QStringLiteral("ComEnable"), FComments);
    // A form still on screen gives its current position; a closed one uses the position that done
    // kept.
    TFormPosRec pos = FPlacement;
    if (isVisible())
        GetFormPos(this, pos, false);
    SaveFormPos(Cfg, QString(), pos);
    DefaultImageFile = collapsed;
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void Tpreprint::LoadFromCfg(const Tcfg &Cfg)
{
    // While this flag is set, setters store values and update controls, but ComposePage returns
    // early and no bitmap is made. The page is composed once, after loading, instead of once per
    // setting.
    FLoading = true;
    FImagePath =
        ExpandFolderMacros(Cfg.ReadStr(QStringLiteral("ipath"), CollapseFolderMacros(FImagePath)));
    FPrinterIndex = ReadCfgInt(Cfg, QStringLiteral("prndx"), -1);
    FPrinterName = Cfg.ReadStr(QStringLiteral("prname"), QString());
    // The range checks are left to the setters: an orientation or preview size out of range is
    // ignored and the present value stays.
    SetOrientation(ReadCfgInt(Cfg, QStringLiteral("orndx"), 0));
    SetPrinterPreviewSize(ReadCfgInt(Cfg, QStringLiteral("pmagndx"), 0));
    SetImagePreviewSize(ReadCfgInt(Cfg, QStringLiteral("imagndx"), 2));
    SetBackgroundScale(ReadCfgInt(Cfg, QStringLiteral("vscale"), 10));
    // Held to the font control's range and steps.
    const int64_t points = Cfg.ReadInt64(QStringLiteral("OFontsize"), 12);
    // Odd sizes go down to the even one before the limits apply: 13 becomes 12, 9 becomes 8 and is
    // raised to 10, and 40 is cut to 32.
    SetFontSize(int32_t(std::clamp<int64_t>(points - points % 2, 10, 32)));
    // The name is stored before the location switch is read, because SetUseProjectLocation decides
    // which of the two texts the edit field shows.
    SetProjectName(Cfg.ReadStr(QStringLiteral("pname"), Texts.ProjectLocation));
    SetSubject(Cfg.ReadStr(QStringLiteral("comsbj"), FSubject));
    SetUseProjectLocation(Cfg.ReadFlag(QStringLiteral("usedpname"), true));
    SetProjectDetail(Cfg.ReadFlag(QStringLiteral("usepname"), true));
    SetCaptureDetail(Cfg.ReadFlag(QStringLiteral("usecdate"), true));
    SetHeader(Cfg.ReadFlag(QStringLiteral("usehead"), true));
    SetPrintDetail(Cfg.ReadFlag(QStringLiteral("useptime"), true));
    SetCommentPortion(ReadCfgInt(Cfg, QStringLiteral("compor"), 5));
    SetWordWrap(Cfg.ReadFlag(QStringLiteral("wwrap"), true));
    // The limit keeps a damaged count from running the loop for an unreasonable time, and a
    // negative count reads as no lines.
    const int64_t count =
        std::clamp<int64_t>(Cfg.ReadInt64(QStringLiteral("ComCount"), 0), 0, 100000);
    QStringList lines;
    for (int64_t i = 0; i < count; ++i)
        lines << Cfg.ReadStr(QStringLiteral("comline") + QString::number(i), QString());
    SetCommentText(lines.join(QLatin1Char('\n')));
    SetComments(Cfg.ReadFlag(QStringLiteral("ComEnable"), false));
    TFormPosRec pos;
    LoadFormPos(Cfg, QString(), pos, true);
    // A record without a size holds no placement (taken of a hidden form).
    if (pos.Valid && pos.Width > 0 && pos.Height > 0)
        ApplyFormPos(this, pos, false, true);
    // Has to follow SetBackgroundScale: with fitting off, the scale is taken from the slider,
    // which holds the stored value by now.
    SetFitContent(Cfg.ReadFlag(QStringLiteral("fcon"), true));
    FLoading = false;
}

// Rebuilds the list of printers and picks the entry to show, without opening a printer. With an
// unknown name and a stored index of 7 among 3 printers, the default printer is taken. If that is
// not in the list either, the index is -1 and the box is disabled.
void Tpreprint::FillPrinterList()
{
    FPrinterNames = Printers.Names ? Printers.Names() : QStringList();
    // Filling the box changes its current index, which would otherwise prepare a page for
    // whichever printer came first.
    const QSignalBlocker block(SelPrinterBox);
    SelPrinterBox->clear();
    SelPrinterBox->addItems(FPrinterNames);
    const int32_t count = int32_t(FPrinterNames.size());
    if (count > 0) {
        // The stored name wins while that printer exists; a bad index takes the default.
        const int32_t byName =
            FPrinterName.isEmpty() ? -1 : int32_t(FPrinterNames.indexOf(FPrinterName));
        if (byName >= 0)
            FPrinterIndex = byName;
        else if (FPrinterIndex < 0 || FPrinterIndex >= count)
            FPrinterIndex =
                Printers.DefaultName ? int32_t(FPrinterNames.indexOf(Printers.DefaultName())) : -1;
    }
    const bool valid = FPrinterIndex >= 0 && FPrinterIndex < count;
    if (valid)
        SelPrinterBox->setCurrentIndex(FPrinterIndex);
    SelPrinterBox->setEnabled(valid);
}

// Values other than 1 count as printer mode. The page is prepared before the tab is moved, and the
// tab moves with signals blocked because its handler calls this method.
void Tpreprint::SetMode(int32_t Mode)
{
    FMode = Mode == 1 ? 1 : 0;
    setWindowTitle(FMode == 1 ? QStringLiteral("Image Preview") : QStringLiteral("Print Preview"));
    if (FMode == 1)
        PrepareImagePage();
    else
        PreparePrinterPage(FPrinterIndex, false);
    quietly(PageControl1, [&] { PageControl1->setCurrentIndex(FMode); });
}

void Tpreprint::SetOrientation(int32_t Value)
{
    if (Value != 0 && Value != 1)
        return;
    FOrientation = Value;
    Bland->setChecked(Value == 0);
    Bport->setChecked(Value == 1);
    if (!FLoading)
        rePrepare();
}

// Stores the size for the current mode only. The page itself keeps its dimensions, so composing
// again is enough and the printer is not asked for anything.
void Tpreprint::SetPreviewSize(int32_t Value)
{
    if (Value < 0 || Value > 2)
        return;
    FPreviewSize[FMode] = Value;
    QToolButton *b[3] = {Bheight, Bwidth, Bactual};
    b[Value]->setChecked(true);
    Recompose(false);
}

// The size buttons show the current mode, so in image mode the value is only stored and takes
// effect at the next switch to the printer tab.
void Tpreprint::SetPrinterPreviewSize(int32_t Value)
{
    if (Value < 0 || Value > 2)
        return;
    FPreviewSize[0] = Value;
    if (FMode == 0)
        SetPreviewSize(Value);
}

void Tpreprint::SetImagePreviewSize(int32_t Value)
{
    if (Value < 0 || Value > 2)
        return;
    FPreviewSize[1] = Value;
    if (FMode == 1)
        SetPreviewSize(Value);
}

// The unit is a tenth, so 15 shows as 150% and gives a factor of 1.5. While the page fits its
// content the factor stays as it is, but the slider keeps the choice for when fitting is switched
// off.
void Tpreprint::SetBackgroundScale(int32_t Tenths)
{
    Tenths = std::clamp(Tenths, 1, 30);
    FScaleTenths = Tenths;
    quietly(scalebar, [&] { scalebar->setValue(Tenths); });
    labscale->setText(QString::number(Tenths * 10) + QStringLiteral("%  "));
    if (!FFitContent)
        FScale = Tenths * 0.1;
    if (FMode == 1)
        PrepareImagePage();
}

// Fitting fixes the factor at 1.0; leaving it brings back the slider's value, for example 7 as
// 0.7.
void Tpreprint::SetFitContent(bool Value)
{
    FFitContent = Value;
    Bfitcontent->setChecked(Value);
    FScale = Value ? 1.0 : scalebar->value() * 0.1;
    if (FMode == 1)
        PrepareImagePage();
}

// A new font changes the header and measured comment heights, and with fitting on also the page
// size, so the page is prepared anew.
void Tpreprint::SetFontSize(int32_t Points)
{
    FFontSize = std::clamp(Points, 10, 32);
    quietly(UpDown1, [&] { UpDown1->setValue(FFontSize); });
    rePrepare();
}

// The name is kept even while the location is in use, but the edit field then goes on showing the
// location. Header text does not change any height, so composing again is enough.
void Tpreprint::SetProjectName(const QString &Text)
{
    FProjectName = Text;
    if (!FUseLocation)
        quietly(Editpname, [&] { Editpname->setText(Text); });
    Recompose(false);
}

void Tpreprint::SetSubject(const QString &Text)
{
    FSubject = Text;
    quietly(EDsubject, [&] { EDsubject->setText(Text); });
    Recompose(false);
}

// Only the displayed text is swapped; FProjectName survives, so switching the location off brings
// the typed name back.
void Tpreprint::SetUseProjectLocation(bool Value)
{
    FUseLocation = Value;
    quietly(CKuseprojectname, [&] { CKuseprojectname->setChecked(Value); });
    quietly(Editpname, [&] { Editpname->setText(Value ? Texts.ProjectLocation : FProjectName); });
    Editpname->setEnabled(!Value);
    Recompose(false);
}

// The three detail switches have no effect without a header, so they are disabled with it and keep
// their values. An image page that fits its content also changes height by two text lines.
void Tpreprint::SetHeader(bool Value)
{
    FHeader = Value;
    quietly(CKheader, [&] { CKheader->setChecked(Value); });
    for (QCheckBox *c : {CKcapdate, CKprinttime, CKprojectname})
        c->setEnabled(Value);
    rePrepare();
}

void Tpreprint::SetProjectDetail(bool Value)
{
    FProjectDetail = Value;
    quietly(CKprojectname, [&] { CKprojectname->setChecked(Value); });
    Recompose(false);
}

void Tpreprint::SetCaptureDetail(bool Value)
{
    FCaptureDetail = Value;
    quietly(CKcapdate, [&] { CKcapdate->setChecked(Value); });
    Recompose(false);
}

void Tpreprint::SetPrintDetail(bool Value)
{
    FPrintDetail = Value;
    quietly(CKprinttime, [&] { CKprinttime->setChecked(Value); });
    Recompose(false);
}

// Shows or hides the comment panel as well. Its text and options are kept, so switching comments
// back on restores the former block.
void Tpreprint::SetComments(bool Value)
{
    FComments = Value;
    quietly(CKcomments, [&] { CKcomments->setChecked(Value); });
    panmemo->setVisible(Value);
    for (QRadioButton *b : CommentButtons)
        b->setEnabled(Value);
    CBusewordwrap->setEnabled(Value);
    rePrepare();
}

void Tpreprint::SetCommentPortion(int32_t Index)
{
    if (Index < 0 || Index > 5)
        return;
    FPortionIndex = Index;
    quietly(CommentButtons[Index], [&] { CommentButtons[Index]->setChecked(true); });
    rePrepare();
}

void Tpreprint::SetWordWrap(bool Value)
{
    FWordWrap = Value;
    quietly(CBusewordwrap, [&] { CBusewordwrap->setChecked(Value); });
    rePrepare();
}

void Tpreprint::SetCommentText(const QString &Text)
{
    quietly(Memo1, [&] { Memo1->setPlainText(Text); });
    rePrepare();
}

double Tpreprint::portion() const
{
    return kPortions[std::clamp(FPortionIndex, 0, 5)];
}

// Works out the page size again for the current mode and then composes. During loading it does
// nothing, since Execute prepares the page afterwards.
void Tpreprint::rePrepare()
{
    if (FLoading)
        return;
    if (FMode == 1)
        PrepareImagePage();
    else
        PreparePrinterPage(FPrinterIndex, false);
}

// Takes size and resolution from the printer and composes the page for the preview or for output.
// Without a usable printer the preview still works with a letter page, but FCanPrint stays false
// and both printer buttons are disabled.
void Tpreprint::PreparePrinterPage(int32_t Index, bool ToPrinter)
{
    Bland->setEnabled(true);
    Bport->setEnabled(true);
    Bfitcontent->setEnabled(false);
    const bool have = Index >= 0 && Index < FPrinterNames.size() && Printers.Open;
    if (have) {
        quietly(SelPrinterBox, [&] { SelPrinterBox->setCurrentIndex(Index); });
        FPrinterIndex = Index;
        const QString name = FPrinterNames[Index];
        // The open printer is reused while its name stays the same, which preserves the options
        // set on it in the printer dialog.
        if (!FPrinter || FOpenedName != name) {
            FPrinter = Printers.Open(name);
            FOpenedName = name;
        }
        FPrinterName = name;
    }
    if (have && FPrinter) {
        // Set before the page rectangle is read, because turning the page exchanges its width and
        // height.
        FPrinter->setPageOrientation(FOrientation == 1 ? QPageLayout::Portrait
                                                       : QPageLayout::Landscape);
        FHdpi = FPrinter->logicalDpiX();
        FVdpi = FPrinter->logicalDpiY();
        const QRect page = FPrinter->pageRect(QPrinter::DevicePixel).toRect();
        FW = page.width();
        FH = page.height();
    } else {
        // No printer: letter size at screen resolution in the chosen orientation.
        FHdpi = FVdpi = ScreenDpi;
        const int32_t a = PageRound(11 * ScreenDpi), b = PageRound(8.5 * ScreenDpi);
        FW = FOrientation == 1 ? b : a;
        FH = FOrientation == 1 ? a : b;
    }
    // Measuring needs the page width and resolution found just above. The other portions are a
    // plain share of the page height and are left to the layout.
    FUseMeasured = FComments && FPortionIndex == 5;
    if (FUseMeasured)
        FMeasured = MeasureCommentHeight(Memo1->toPlainText(), PageFont(FFontSize, FVdpi), FW,
                                         FVdpi, FWordWrap);
    FCanPrint = have && FPrinter;
    Recompose(ToPrinter);
    Bprintoptions->setEnabled(FCanPrint);
    Bprint->setEnabled(FCanPrint);
}

// Collects the settings for ImagePageSize and takes over its result. Image pages have one
// resolution for both directions. The orientation buttons are disabled while fitting, since the
// image alone then sets the shape of the page.
void Tpreprint::PrepareImagePage()
{
    TImagePageInput in;
    in.FitContent = FFitContent;
    in.WindowImage = FWindowImage.size();
    in.ScreenDpi = ScreenDpi;
    in.Scale = FScale;
    in.Monitor = MonitorSize;
    in.Orientation = FOrientation;
    in.Header = FHeader;
    in.Comments = FComments;
    in.Portion = portion();
    in.FontPoints = FFontSize;
    in.CommentText = Memo1->toPlainText();
    in.WordWrap = FWordWrap;
    const TImagePage p = ImagePageSize(in);
    FHdpi = FVdpi = p.Dpi;
    FW = p.W;
    FH = p.H;
    FUseMeasured = p.UseMeasured;
    FMeasured = p.MeasuredComment;
    Bland->setEnabled(!FFitContent);
    Bport->setEnabled(!FFitContent);
    Bfitcontent->setEnabled(true);
    Recompose(false);
}

// Output is rendered before this returns, so callers can use FPrintBitmap directly. A preview is
// only marked as outdated; several changes in a row are then drawn once, at the next paint.
void Tpreprint::Recompose(bool ToPrinter)
{
    ComposePage(FH, FW, ToPrinter);
    if (FLoading)
        return;
    if (ToPrinter) {
        RenderPage(true);
    } else {
        FPreviewDirty = true;
        pagebox->update();
    }
}

TPageSetup Tpreprint::pageSetup() const
{
    TPageSetup s;
    s.W = FW;
    s.H = FH;
    s.Hdpi = FHdpi;
    s.Vdpi = FVdpi;
    s.ScreenDpi = ScreenDpi;
    // Measured from the very font used for painting, so two header lines have the height the
    // layout reserves for them.
    s.FontHeight = QFontMetrics(PageFont(FFontSize, FVdpi)).height();
    s.Header = FHeader;
    s.Comments = FComments;
    s.Portion = portion();
    s.UseMeasured = FUseMeasured;
    s.MeasuredComment = FMeasured;
    s.WindowImage = FWindowImage.size();
    return s;
}

TPageContent Tpreprint::pageContent() const
{
    TPageContent c;
    c.Maker = Texts.Maker;
    c.Model = Texts.Model;
    c.Capture = Texts.Capture;
    c.CaptureDate = Texts.CaptureDate;
    c.ProjectFile = Texts.ProjectFile;
    c.ProjectValue = FUseLocation ? Texts.ProjectLocation : FProjectName;
    // Read whenever the contents are gathered, so the printed time is that of rendering, not of
    // opening the dialog.
    c.PrintTime = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    c.PrintDetail = FPrintDetail;
    c.CaptureDetail = FCaptureDetail;
    c.ProjectDetail = FProjectDetail;
    c.Subject = FSubject;
    c.Comment = Memo1->toPlainText();
    c.WordWrap = FWordWrap;
    return c;
}

// Takes the height before the width. It places the preview box first because the zoom is read from
// it: a box 600 high for a page of 816 shows as 74%. The preview and output share FLayout and
// FZoom, so composing for one replaces the values of the other.
void Tpreprint::ComposePage(int32_t H, int32_t W, bool ToPrinter)
{
    if (FLoading || W <= 0 || H <= 0)
        return;
    placePreview();
    FZoom = double(pagebox->height()) / H;
    QImage &target = ToPrinter ? FPrintBitmap : FPreviewBitmap;
    // A page that cannot be allocated leaves a null bitmap (printing reports it).
    target = QImage(W, H, QImage::Format_RGB32);
    FLayout = ComposePageLayout(pageSetup());
    if (!ToPrinter) {
        LAbsize->setText(SizeText());
        labpreviewzoom->setText(QString::number(PageRound(FZoom * 100)) + QLatin1Char('%'));
    }
}

// A printer page is given in inches, dots divided by dots per inch: 6600 dots at 600 are 11.00. An
// image page is given in pixels.
QString Tpreprint::SizeText() const
{
    if (FMode == 0)
        return QStringLiteral("Page Size: ") + inches(FW / FHdpi) + QStringLiteral(" x ") +
               inches(FH / FVdpi) + QStringLiteral("  (") + QString::number(PageRound(FHdpi)) +
               QStringLiteral(" x ") + QString::number(PageRound(FVdpi)) +
               QStringLiteral(" Dots Per Inch)");
    return QStringLiteral("Image Size: ") + QString::number(FW) + QStringLiteral(" x ") +
           QString::number(FH) + QStringLiteral(" pixels  (") +
           QString::number(PageRound(ScreenDpi)) + QStringLiteral(" Pixels Per Inch)");
}

void Tpreprint::placePreview()
{
    const QSize panel = ScrollBox1->viewport()->size();
    const QRect r = PlacePreviewBox(panel, FW, FH, FPreviewSize[FMode], false);
    QWidget *content = ScrollBox1->widget();
    // QRect's right edge is the last pixel inside, so 26 makes a margin of 25: a box from 25 with
    // a width of 1056 ends at 1080 and needs 1106.
    content->resize(std::max(panel.width(), r.right() + 26),
                    std::max(panel.height(), r.bottom() + 26));
    pagebox->setGeometry(r);
}

// Draws into the bitmap that ComposePage allocated for the same target, using the layout left in
// FLayout. Output gets lines one dot wide; the preview gets thicker ones that survive being scaled
// down.
void Tpreprint::RenderPage(bool ToPrinter)
{
    QImage &target = ToPrinter ? FPrintBitmap : FPreviewBitmap;
    if (target.isNull())
        return;
    const int32_t pen = ToPrinter ? 1 : ScaledPenWidth(2, FVdpi, ScreenDpi);
    RenderPageImage(target, FLayout, pageSetup(), pageContent(), PageFont(FFontSize, FVdpi),
                    FWindowImage, pen);
}

// Renders the page only if something changed since the last paint and otherwise just scales the
// stored bitmap. Exposing or scrolling the window therefore does not repeat the full rendering.
void Tpreprint::pageboxPaint()
{
    if (FPreviewBitmap.isNull())
        return;
    if (FPreviewDirty)
        RenderPage(false);
    QPainter p(pagebox);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pagebox->rect(), FPreviewBitmap);
    // Dark lines along the right and bottom edges set the page off from the panel. They are drawn
    // on the widget, not in the bitmap.
    p.setPen(QPen(QColor(0, 0, 128), 2));
    const QRect r = pagebox->rect();
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    FPreviewDirty = false;
}

bool Tpreprint::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == pagebox && Event->type() == QEvent::Paint) {
        pageboxPaint();
        // Reports the paint as handled, so the widget does not process it after the page has been
        // drawn.
        return true;
    }
    // The scaled preview sizes follow the view, so a resize places the box and works out the zoom
    // again.
    if (Watched == ScrollBox1->viewport() && Event->type() == QEvent::Resize && !FLoading)
        Recompose(false);
    return QDialog::eventFilter(Watched, Event);
}

void Tpreprint::keyPressEvent(QKeyEvent *Event)
{
    // Escape closes like "Close" (the settings are kept).
    if (Event->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void Tpreprint::showMessage(const QString &Text)
{
    // The progress window stays on top of every window: out of the way of the error box.
    if (FProgress)
        FProgress->hide();
    // A ShowMessage function set by the caller comes first, then TAniman; with neither of them the
    // text is not shown.
    if (ShowMessage)
        ShowMessage(Text);
    else if (TAniman *a = Animan())
        a->ShowMessage(Text);
}

// Created on first use and kept for later jobs. The dialog is its parent and deletes it.
void Tpreprint::ensureProgress()
{
    if (!FProgress)
        FProgress = new TFprogress(this);
}

// Asks for a file name if the printer writes PDF, renders the page at the printer's resolution,
// sends it and then returns to the preview. Leaving the file dialog empty ends the job before the
// progress window appears.
void Tpreprint::BprintClick()
{
    if (!FCanPrint)
        return;
    if (FPrinter && FPrinter->outputFormat() == QPrinter::PdfFormat) {
        // A PDF file printer writes the file the user names now.
        QString start = FPrinter->outputFileName();
        if (start.isEmpty())
            start =
                QDir(nearestExistingFolder(FImagePath))
                    .filePath(QFileInfo(FImagePath).completeBaseName() + QStringLiteral(".pdf"));
        // The suppression is lifted right after the chooser returns and before the result is
        // looked at, so a cancelled choice does not leave it on.
        TAniman *a = Animan();
        if (a)
            a->SuppressBringToFront(true);
        const QString file = Printers.ChoosePdfFile ? Printers.ChoosePdfFile(this, start) : start;
        if (a)
            a->SuppressBringToFront(false);
        if (file.isEmpty())
            return;
        FPrinter->setOutputFileName(file);
    }
    ensureProgress();
    FProgress->setWindowTitle(QStringLiteral("Kelmorat Print Progress"));
    FProgress->SetBar(0);
    FProgress->SetMessage(QStringLiteral("Building Print Image"));
    FProgress->show();
    try {
        // Passing true fills FPrintBitmap before the call returns; sendToPrinter depends on that.
        PreparePrinterPage(FPrinterIndex, true);
        FProgress->SetMessage(QStringLiteral("Printing Image"));
        FProgress->SetDetail(QStringLiteral("  Please Wait ...."));
        // Lets the progress window paint before the long drawing call. User input is held back, so
        // a second click cannot start another job inside this one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        sendToPrinter();
    } catch (...) {
        showMessage(QStringLiteral("Print Aborted\nError Sending Image to Printer"));
        FProgress->Finish(QStringLiteral("Aborted"));
    }
    // Reached after success and failure alike. The layout was last composed for output, so the
    // preview is prepared again.
    PreparePrinterPage(FPrinterIndex, false);
}

// Sends the finished bitmap as one page. The ways out after the progress window is up report their
// result through Finish.
void Tpreprint::sendToPrinter()
{
    if (!FPrinter)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Puts the cursor back on every way out of the function, the early returns and exceptions
    // included.
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    FPrinter->setDocName(QStringLiteral("Kelmorat Print"));
    if (FPrintBitmap.isNull()) {
        // Nothing was started, so no blank page comes out.
        showMessage(QStringLiteral("Aborting Print Processing ... \nNot Enough Memory"));
        FProgress->Finish(QStringLiteral("Aborted"));
        return;
    }
    QPainter painter;
    if (!painter.begin(FPrinter.get())) {
        showMessage(QStringLiteral("Print Aborted\nError Sending Data to Printer"));
        FProgress->Finish(QStringLiteral("Aborted"));
        return;
    }
    FProgress->Start();
    // The page goes out as one block at the printer's resolution, 1:1 at the origin.
    painter.drawImage(QPoint(0, 0), FPrintBitmap);
    FProgress->SetDetail(QStringLiteral("  Data Sent to Printer."));
    // Ending the painter completes the job, so its result is the last chance to notice that the
    // data did not go out.
    const bool sent = painter.end();
    // Gives the memory of the page back: 6600 x 5100 dots at 4 bytes take about 135 MB. The next
    // output allocates its own bitmap.
    FPrintBitmap = QImage(4, 4, QImage::Format_RGB32);
    if (!sent) {
        FPrinter->abort();
        showMessage(QStringLiteral("Print Aborted\nError Sending Data to Printer"));
        FProgress->Finish(QStringLiteral("Aborted"));
        return;
    }
    FProgress->Finish();
}

// Renders the image, asks for a file name and writes the file in the format of its extension. The
// page size is already known from the image tab, so composing for output is enough. A cancelled
// dialog writes nothing.
void Tpreprint::BsaveimageClick()
{
    ensureProgress();
    try {
        Recompose(true);
        const QString start =
            QDir(nearestExistingFolder(FImagePath)).filePath(QFileInfo(FImagePath).fileName());
        TAniman *a = Animan();
        if (a)
            a->SuppressBringToFront(true);
        const QString chosen =
            ChooseImageFile
                ? ChooseImageFile(this,
                                  QStringLiteral("Kelmorat Image - Select File Name and Location"),
                                  start, kFilter)
                : QString();
        if (a)
            a->SuppressBringToFront(false);
        if (!chosen.isEmpty()) {
            QString path = chosen;
            if (QFileInfo(path).suffix().isEmpty())
                path += QStringLiteral(".jpg");
            // Only the confirmed file's folder is created.
            ForceFolder(QFileInfo(path).absolutePath());
            // Remembered before the file is written, so the next save starts from the same place
            // even if this one fails.
            FImagePath = path;
            FProgress->SetBar(0);
            FProgress->SetMessage(QStringLiteral("Saving Image"));
            FProgress->SetDetail(QStringLiteral("  Please Wait ...."));
            FProgress->show();
            try {
                // The file's bytes match its name: PNG for ".png", JPEG otherwise.
                bool saved = true;
                // The two writers report trouble differently: SavePng returns false, while JPEG
                // errors arrive as EJpegError and are handled by the catch below.
                if (QFileInfo(FImagePath)
                        .suffix()
                        .compare(QLatin1String("png"), Qt::CaseInsensitive) == 0)
                    saved = SavePng(FPrintBitmap, FImagePath);
                else
                    SaveJpeg(FPrintBitmap, FImagePath);
                if (saved) {
                    FProgress->SetBar(FProgress->ProgressBar1->maximum());
                    FProgress->SetDetail(QStringLiteral("Image Saved!"));
                    FProgress->Finish(QStringLiteral("Image Save Completed"));
                } else {
                    showMessage(QStringLiteral("Save Aborted\nError Processing PNG Image"));
                    FProgress->Finish(QStringLiteral("Aborted"));
                }
            } catch (const EJpegError &e) {
                showMessage(e.Stage == EJpegError::TStage::Create
                                ? QStringLiteral("Save Aborted\nCould not create JPEG Image")
                                : QStringLiteral("Save Aborted\nError Processing JPEG Image"));
                FProgress->Finish(QStringLiteral("Aborted"));
            }
        }
    } catch (...) {
        showMessage(QStringLiteral("Save Aborted\nError Saving Image"));
    }
    // Runs whether or not a file was written, and sets layout, zoom and preview bitmap back for
    // the screen.
    Recompose(false);
}

// Opens the printer's own options and takes over what was changed there. The printer list is read
// afresh first, so the name chosen in the dialog is looked up among the current printers.
void Tpreprint::BprintoptionsClick()
{
    if (FPrinterNames.isEmpty() || !FPrinter || !Printers.Setup)
        return;
    FillPrinterList();
    TAniman *a = Animan();
    if (a)
        a->SuppressBringToFront(true);
    const bool ok = Printers.Setup(*FPrinter, this);
    if (a)
        a->SuppressBringToFront(false);
    if (!ok)
        return;
    const int32_t index = int32_t(FPrinterNames.indexOf(FPrinter->printerName()));
    // A name missing from the list gives -1, and the present printer stays selected.
    if (index >= 0) {
        FPrinterIndex = index;
        FPrinterName = FPrinterNames[index];
    }
    const int32_t o = FPrinter->pageLayout().orientation() == QPageLayout::Portrait ? 1 : 0;
    // A changed orientation goes through its setter, which also updates the buttons and prepares
    // the page; otherwise the page is prepared here, since paper size or resolution may have
    // changed.
    if (o != FOrientation)
        SetOrientation(o);
    else
        PreparePrinterPage(FPrinterIndex, false);
}

// Packs the use of the dialog into one function that creates a new form for each call. The texts
// are set first so that Prepare can still change them, and the image source is connected before
// Execute, which fetches the image at its start.
TPrintPreviewRunner MakePrintPreviewRunner(std::function<TPrintHeaderTexts()> Texts,
                                           std::function<void(Tpreprint &Form)> Prepare)
{
    return [Texts = std::move(Texts), Prepare = std::move(Prepare)](
               const TRenderToBitmap &Render, QWidget *Owner, int32_t Page, Tcfg &Settings) {
        Tpreprint form(Owner);
        if (Texts)
            form.Texts = Texts();
        form.OnGetImage = Render;
        if (Prepare)
            Prepare(form);
        const int result = form.Execute(Page, Settings);
        // Only an accepted dialog touches the settings. They are cleared first because comment
        // lines are stored by number: going from five lines to two would otherwise leave comline2
        // to comline4 behind.
        if (result == mrOk) {
            Settings.Clear();
            form.SaveToCfg(Settings);
        }
        return result;
    };
}

} // namespace kel
