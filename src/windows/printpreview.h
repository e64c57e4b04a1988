#pragma once

// The print preview: the modal form through which a window is printed or saved as a JPEG
// image. It composes the page (printpage.h) from a header, the window's image and an optional
// comment block, shows it scaled, prints it through a QPrinter or writes it as a JPEG file.
//
// Differences from a plain reading of the design, each a mend:
// - The printer is stored by name ("prname") as well as by index ("prndx"); the name wins
//   when that printer still exists, so an added or removed printer never silently selects
//   another one.
// - The header and comment font size ("OFontsize") is read back, held to 10..32 in steps
//   of 2, instead of always becoming 12.
// - A page that cannot be built (no memory for it) or sent aborts the print job, so no blank
//   page comes out, and the progress window says "Aborted".
// - The image folder is created only for the file the user confirmed in the save dialog; the
//   dialog starts in the nearest folder that exists.
//
// The runner takes a render callback and the preview's owner, so a window (TWinMan::PrintWindow)
// and the main form's view (TWinMan::PrintRendered with TForm1::RenderMainView, the form's grab,
// for the menu's "&Main View") share one path. JPEG files go through core/jpegwriter.h (libjpeg,
// progressive, quality 100), the writer the templates and slides share.

#include "coreui/formpos.h"
#include "windows/WinManClass.h"
#include "windows/printpage.h"
#include "windows/printprogress.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QPushButton;

namespace kel {

class Tcfg;

// The printers the preview offers. Default: the system's printers (QPrinterInfo); tests give
// a PDF printer.
struct TPrinterProvider
{
    std::function<QStringList()> Names;
    std::function<QString()> DefaultName;
    // A printer set up for the printer of that name.
    std::function<std::unique_ptr<QPrinter>(const QString &Name)> Open;
    // The printer set-up dialog; true on OK.
    std::function<bool(QPrinter &Printer, QWidget *Parent)> Setup;
    // For a printer that writes a PDF file: the file to write, asked before each print,
    // starting from Start; empty when the user cancels.
    std::function<QString(QWidget *Parent, const QString &Start)> ChoosePdfFile;
};
// The name of the printer that writes a PDF file, listed after the system's printers.
extern const QString PdfPrinterName;
// The system's printers and a PDF file printer; the PDF printer is the default when the
// system has none.
TPrinterProvider SystemPrinterProvider();

// The header texts the caller hands the preview.
struct TPrintHeaderTexts
{
    QString Maker = QStringLiteral("Quorbanix");
    QString Model = QStringLiteral("[Not Specified]");
    QString Capture = QStringLiteral("[Not Specified]");
    QString ProjectFile = QStringLiteral("[Not Specified]");
    QString ProjectLocation = QStringLiteral("Kelmorat Capture");
    QString CaptureDate;
};

class Tpreprint : public QDialog
{
    Q_OBJECT

public:
    explicit Tpreprint(QWidget *Owner = nullptr);
    ~Tpreprint() override;

    // Fetches the window image, loads the settings, fills the printer list, shows the mode's
    // tab and runs the form modally. Any exception returns 2 (Cancel).
    int Execute(int32_t Mode, const Tcfg &Cfg);
    // The window renders itself into the window image (OnGetImage).
    void FetchImage();
    void SaveToCfg(Tcfg &Cfg);
    void LoadFromCfg(const Tcfg &Cfg);
    void FillPrinterList();

    // Setters: each updates its control and re-prepares or recomposes the page.
    void SetMode(int32_t Mode);
    void SetOrientation(int32_t Value);
    void SetPreviewSize(int32_t Value);
    void SetPrinterPreviewSize(int32_t Value);
    void SetImagePreviewSize(int32_t Value);
    void SetBackgroundScale(int32_t Tenths);
    void SetFitContent(bool Value);
    void SetFontSize(int32_t Points);
    void SetProjectName(const QString &Text);
    void SetSubject(const QString &Text);
    void SetUseProjectLocation(bool Value);
    void SetHeader(bool Value);
    void SetProjectDetail(bool Value);
    void SetCaptureDetail(bool Value);
    void SetPrintDetail(bool Value);
    void SetComments(bool Value);
    void SetCommentPortion(int32_t Index);
    void SetWordWrap(bool Value);
    void SetCommentText(const QString &Text);

    // Page composition.
    void PreparePrinterPage(int32_t Index, bool ToPrinter);
    void PrepareImagePage();
    void Recompose(bool ToPrinter);
    void ComposePage(int32_t H, int32_t W, bool ToPrinter);
    void RenderPage(bool ToPrinter);

    // Buttons.
    void BprintClick();
    void BsaveimageClick();
    void BprintoptionsClick();

    // State (read by the tests and the caller).
    int32_t Mode() const { return FMode; }
    int32_t Orientation() const { return FOrientation; }
    int32_t PrinterIndex() const { return FPrinterIndex; }
    int32_t PreviewSize(int32_t Mode) const { return FPreviewSize[Mode == 1 ? 1 : 0]; }
    bool FitContent() const { return FFitContent; }
    int32_t ScaleTenths() const { return FScaleTenths; }
    int32_t FontSize() const { return FFontSize; }
    int32_t CommentPortion() const { return FPortionIndex; }
    bool Header() const { return FHeader; }
    bool Comments() const { return FComments; }
    bool WordWrap() const { return FWordWrap; }
    bool ProjectDetail() const { return FProjectDetail; }
    bool CaptureDetail() const { return FCaptureDetail; }
    bool PrintDetail() const { return FPrintDetail; }
    bool UseProjectLocation() const { return FUseLocation; }
    const QString &ImagePath() const { return FImagePath; }
    const TPageLayout &Layout() const { return FLayout; }
    QSize PageSize() const { return QSize(FW, FH); }
    const QImage &PreviewBitmap() const { return FPreviewBitmap; }
    QString SizeText() const;
    TFprogress *Progress() const { return FProgress; }

    std::function<void(QImage &Bitmap)> OnGetImage;
    TPrintHeaderTexts Texts;
    TPrinterProvider Printers = SystemPrinterProvider();
    // The save dialog: the chosen file, empty when cancelled.
    std::function<QString(QWidget *Parent, const QString &Title, const QString &Start,
                          const QString &Filter)>
        ChooseImageFile;
    // Messages of failures; default: the status-window service's message box.
    std::function<void(const QString &Text)> ShowMessage;
    // Screen resolution and the first monitor (injectable: offscreen tests).
    double ScreenDpi = 96;
    QSize MonitorSize = QSize(1920, 1080);

    // Controls.
    QTabWidget *PageControl1 = nullptr;
    QComboBox *SelPrinterBox = nullptr;
    QPushButton *Bprintoptions = nullptr;
    QPushButton *Bprint = nullptr;
    QSlider *scalebar = nullptr;
    QLabel *labscale = nullptr;
    QLabel *labcontentscale = nullptr;
    QPushButton *Bsaveimage = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    QWidget *pagebox = nullptr;
    QLabel *labpreviewzoom = nullptr;
    QToolButton *Bheight = nullptr, *Bwidth = nullptr, *Bactual = nullptr;
    QToolButton *Bland = nullptr, *Bport = nullptr, *Bfitcontent = nullptr;
    QCheckBox *CKheader = nullptr, *CKprojectname = nullptr, *CKcapdate = nullptr,
              *CKprinttime = nullptr, *CKcomments = nullptr;
    QSpinBox *UpDown1 = nullptr;
    QLineEdit *Editpname = nullptr;
    QCheckBox *CKuseprojectname = nullptr;
    QWidget *panmemo = nullptr;
    QRadioButton *CommentButtons[6] = {};
    QCheckBox *CBusewordwrap = nullptr;
    QLineEdit *EDsubject = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *LAbsize = nullptr;
    QPushButton *Bclose = nullptr;

    // Records the placement before the dialog hides: SaveToCfg runs after it closed.
    void done(int Result) override;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void buildForm();
    void rePrepare();
    void pageboxPaint();
    void placePreview();
    void showMessage(const QString &Text);
    void sendToPrinter();
    void ensureProgress();
    double portion() const;
    TPageSetup pageSetup() const;
    TPageContent pageContent() const;
    template <class F> void quietly(QObject *Control, F &&Change);

    int32_t FMode = 0;
    QString FImagePath;
    int32_t FPrinterIndex = -1;
    QString FPrinterName;
    int32_t FOrientation = 0;
    int32_t FPreviewSize[2] = {0, 2};
    bool FFitContent = true;
    int32_t FScaleTenths = 10;
    double FScale = 1.0;
    int32_t FFontSize = 12;
    QString FProjectName;
    QString FSubject = QStringLiteral("Comments:");
    bool FUseLocation = true, FProjectDetail = true, FCaptureDetail = true, FHeader = true,
         FPrintDetail = true, FComments = false, FWordWrap = true;
    int32_t FPortionIndex = 5;
    bool FLoading = true;
    // The placement the dialog had when it closed (Valid False: never shown).
    TFormPosRec FPlacement;

    QImage FWindowImage;
    QImage FPreviewBitmap;
    QImage FPrintBitmap;
    std::unique_ptr<QPrinter> FPrinter;
    QString FOpenedName;
    QStringList FPrinterNames;
    double FHdpi = 96, FVdpi = 96;
    int32_t FW = 1056, FH = 816;
    bool FUseMeasured = false;
    int32_t FMeasured = 0;
    TPageLayout FLayout;
    double FZoom = 1;
    bool FPreviewDirty = false;
    bool FCanPrint = false;
    QPointer<TFprogress> FProgress;
};

// A window manager's print-preview runner over Tpreprint: Texts gives the header texts of the
// moment; Prepare may adjust the form (tests set the printer provider and the dialogs).
TPrintPreviewRunner MakePrintPreviewRunner(std::function<TPrintHeaderTexts()> Texts,
                                           std::function<void(Tpreprint &Form)> Prepare = {});

} // namespace kel
