/*
 * Drives the print preview dialog with its printers, message box, picture source and file choosers
 * replaced by lambdas, so no user or paper is needed. The fixture's form() wires these hooks,
 * loads settings and picks a mode; the tests then call the click handlers directly and read the
 * outcome from the dialog's accessors, from the files written to a temporary folder and from the
 * caught messages. Two tests near the end go through TWinMan::PrintWindow instead, where the
 * ModalRunner of the animation manager replaces the modal loop and can inspect or close the
 * dialog.
 */
#include "windows/printpreview.h"

#include "core/cfgclass.h"
#include "core/dialogtypes.h"
#include "core/requestqueue.h"
#include "coreui/animateman.h"
#include "demogrid.h"
#include "windowfixture.h"
#include "windows/printprogress.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace kel {
namespace {

using test::WindowFixture;

// Printers that write PDF files: the seam for the print path.
TPrinterProvider pdfPrinters(const QStringList &Names, const QString &Default, const QString &File)
{
    // The lambdas copy the arguments, because callers pass temporaries such as
    // dir.filePath("p.pdf") that are gone once the provider is used.
    TPrinterProvider p;
    p.Names = [Names] { return Names; };
    p.DefaultName = [Default] { return Default; };
    // The printer name is ignored, so whichever entry is chosen ends up in the same file.
    p.Open = [File](const QString &) {
        auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(File);
        // Replaces the screen resolution given to the constructor: at 72 dpi one device pixel is
        // one point, which keeps page sizes independent of the machine's display.
        printer->setResolution(72);
        return printer;
    };
    return p;
}

// A key that is not listed stays absent from the result, which is how the cases reach the dialog's
// own defaults.
Tcfg cfgOf(std::initializer_list<const char *> Lines)
{
    Tcfg c;
    for (const char *l : Lines)
        c.AddLine(QString::fromLatin1(l));
    return c;
}

// The test framework makes a new fixture for each test, so the messages and the folder start empty
// every time. Forms made here capture the fixture and must not outlive it; the tests keep them as
// locals.
class PrintPreview : public WindowFixture
{
protected:
    // Builds a dialog in the order it depends on: hooks, picture, size, settings, printer list,
    // mode. Without the second argument the provider holds no functions, which gives a preview
    // with no printers.
    std::unique_ptr<Tpreprint> form(const Tcfg &Cfg, const TPrinterProvider &Printers = {})
    {
        auto f = std::make_unique<Tpreprint>();
        f->Printers = Printers;
        f->ShowMessage = [this](const QString &T) { messages << T; };
        // The picture has a known size, 300 by 200, so that the page sizes further down can be
        // computed from it.
        f->OnGetImage = [](QImage &B) {
            B = QImage(300, 200, QImage::Format_RGB32);
            B.fill(QColor(30, 90, 200));
        };
        // Has to follow the OnGetImage assignment, since that hook supplies the picture.
        f->FetchImage();
        f->resize(900, 620);
        // Settings come before the printer list, because the saved printer name and index decide
        // which entry of the list is selected.
        f->LoadFromCfg(Cfg);
        f->FillPrinterList();
        f->SetMode(0);
        return f;
    }
    QStringList messages;
    QTemporaryDir dir;
};

// Two kinds of bad value are told apart. A choice outside its range is dropped for the default:
// compor=7 gives 5 and orndx=2 gives 0. A font size is moved to an allowed one instead: 40 becomes
// 32, 3 becomes 10 and 15 becomes 14.
TEST_F(PrintPreview, SettingsDefaultsAndIgnoredValues)
{
    struct Case
    {
        const char *Name;
        Tcfg Cfg;
        int Orientation, Portion, Font;
    } cases[] = {
        {"no section", Tcfg(), 0, 5, 12},
        {"values out of range", cfgOf({"compor=7", "orndx=2"}), 0, 5, 12},
        {"portrait, 20 percent", cfgOf({"compor=3", "orndx=1", "OFontsize=20"}), 1, 3, 20},
        {"font held to its range", cfgOf({"OFontsize=40"}), 0, 5, 32},
        {"font held to its steps", cfgOf({"OFontsize=15"}), 0, 5, 14},
        {"font below the range", cfgOf({"OFontsize=3"}), 0, 5, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto f = form(c.Cfg);
        EXPECT_EQ(f->Mode(), 0);
        EXPECT_EQ(f->Orientation(), c.Orientation);
        EXPECT_EQ(f->CommentPortion(), c.Portion);
        EXPECT_EQ(f->FontSize(), c.Font);
        EXPECT_EQ(f->PreviewSize(0), 0);
        EXPECT_EQ(f->PreviewSize(1), 2);
        EXPECT_TRUE(f->Header() && f->ProjectDetail() && f->CaptureDetail() && f->PrintDetail());
        EXPECT_FALSE(f->Comments());
        EXPECT_TRUE(f->WordWrap());
        EXPECT_TRUE(f->FitContent());
        // With no printers there is nothing to select, so the index is -1 and both the print
        // button and the printer box are disabled.
        EXPECT_EQ(f->PrinterIndex(), -1);
        EXPECT_FALSE(f->Bprint->isEnabled());
        EXPECT_FALSE(f->SelPrinterBox->isEnabled());
    }
    // The image tab shows both scales.
    auto f = form(Tcfg());
    QStringList texts;
    // The texts are compared in the order in which the labels are found among the tab's children,
    // so adding or reordering a label there changes this result.
    for (const QLabel *l : f->PageControl1->widget(1)->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_EQ(texts, (QStringList{"Background Scale: ", "100%  ", "Content Scale: ", "100%"}));
}

// With two printers the valid indexes are 0 and 1, so prndx=2 falls through to the default, "Beta"
// at 1. The name "Gone" matches nothing, and the stored index 0 is then used rather than the
// default.
TEST_F(PrintPreview, PrinterIsFoundByNameThenByIndexThenTheDefault)
{
    struct Case
    {
        const char *Name;
        Tcfg Cfg;
        int Index;
    } cases[] = {
        {"index past the list", cfgOf({"prndx=2"}), 1},
        {"no index", Tcfg(), 1},
        {"index kept", cfgOf({"prndx=0"}), 0},
        {"name wins over the index", cfgOf({"prndx=1", "prname=Alpha"}), 0},
        {"a gone name leaves the index", cfgOf({"prndx=0", "prname=Gone"}), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The default is the second printer on purpose: a result of 0 can then come only from the
        // stored name or index.
        auto f = form(c.Cfg, pdfPrinters({"Alpha", "Beta"}, "Beta", dir.filePath("p.pdf")));
        EXPECT_EQ(f->PrinterIndex(), c.Index);
        EXPECT_EQ(f->SelPrinterBox->currentIndex(), c.Index);
        EXPECT_TRUE(f->Bprint->isEnabled());
    }
}

TEST_F(PrintPreview, PrintWritesOnePdfPageOrAbortsWhenItCannotBeSent)
{
    const QString pdf = dir.filePath("out.pdf");
    auto f = form(Tcfg(), pdfPrinters({"Pdf"}, "Pdf", pdf));
    // At 72 dpi the page is the printer's page in points.
    EXPECT_EQ(f->SizeText().left(11), QStringLiteral("Page Size: "));
    // The handler finishes the job before it returns, so the file can be read right after it.
    f->BprintClick();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Counts page objects. The character after "/Page" is part of the pattern because the page
    // tree node is written as "/Type /Pages" and would otherwise be counted too. Three searches
    // cover the possible separators, and their sum must be one.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                  bytes.count("/Type /Page "),
              1);
    EXPECT_EQ(f->Progress()->Progmsg->text(), QStringLiteral("Completed"));
    EXPECT_TRUE(messages.isEmpty());

    // An output the printer cannot open: nothing is sent and the job says so.
    auto g = form(Tcfg(), pdfPrinters({"Pdf"}, "Pdf", dir.filePath("missing/dir/out.pdf")));
    // The folders "missing/dir" do not exist and printing does not create them, so the printer
    // fails to start on this file.
    g->BprintClick();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Print Aborted\nError Sending Data to Printer")});
    EXPECT_EQ(g->Progress()->Progmsg->text(), QStringLiteral("Aborted"));
}

// Three saves on one dialog: a cancelled one, a successful one that needs new folders, and one
// that cannot be written. The order matters because the last check compares the whole message
// list.
TEST_F(PrintPreview, SavedImageIsTheImagePageAndOnlyTheConfirmedFolderIsCreated)
{
    // Neither "never" nor "never/made" exists, so the stored path cannot be offered as it is.
    const QString unconfirmed = dir.filePath("never/made/pic.jpg");
    Tcfg cfg;
    cfg.AddStr(QStringLiteral("ipath"), unconfirmed);
    auto f = form(cfg);
    f->SetMode(1);
    // The page is wider than the picture by 48 pixels: 300 + 48 = 348.
    EXPECT_EQ(f->PageSize().width(), 300 + 48);
    EXPECT_EQ(f->SizeText(), QStringLiteral("Image Size: %1 x %2 pixels  (96 Pixels Per Inch)")
                                 .arg(f->PageSize().width())
                                 .arg(f->PageSize().height()));
    QString start;
    f->ChooseImageFile = [&](QWidget *, const QString &, const QString &Start, const QString &) {
        start = Start;
        // A null string is a cancelled choice.
        return QString();
    };
    f->BsaveimageClick();
    // The proposal keeps the file name but moves up to the nearest existing folder: "never/made"
    // and "never" are missing, which leaves the temporary folder itself.
    EXPECT_EQ(start, QDir(dir.path()).filePath("pic.jpg"));
    // Working out the proposal and cancelling must leave no folder behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("never")));

    // Has no extension and lies in two folders that do not exist yet: the save appends ".jpg" and
    // creates "new/sub", because this time the user confirmed the path.
    const QString chosen = dir.filePath("new/sub/shot");
    f->ChooseImageFile = [&](QWidget *, const QString &, const QString &, const QString &) {
        return chosen;
    };
    f->BsaveimageClick();
    EXPECT_EQ(f->ImagePath(), chosen + ".jpg");
    QFile file(chosen + ".jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // FF C2 is the JPEG marker that starts a progressive frame, so this asks for progressive
    // encoding and not just for a JPEG. The length is given since the bytes are raw data, not
    // text.
    EXPECT_TRUE(bytes.contains(QByteArray("\xFF\xC2", 2)));
    const QImage back = QImage::fromData(bytes);
    // The picture is null when Qt cannot decode the data, for instance without its JPEG plugin;
    // the size is compared only when decoding worked.
    if (!back.isNull()) {
        EXPECT_EQ(back.size(), f->PageSize());
    }
    EXPECT_EQ(f->Progress()->Progmsg->text(), QStringLiteral("Image Save Completed"));

    // A file name taken by a folder cannot be written.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.jpg"));
    f->ChooseImageFile = [&](QWidget *, const QString &, const QString &, const QString &) {
        return dir.filePath("taken.jpg");
    };
    f->BsaveimageClick();
    // One entry in the list also proves that the cancelled and the successful save raised no
    // message.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Save Aborted\nError Processing JPEG Image")});
}

// An error box of a failed print or save is not covered by the progress window, which
// stays on top of the other windows.
TEST_F(PrintPreview, AnErrorIsShownWithTheProgressWindowOutOfTheWay)
{
    // Folders with the names of the image files make writing fail on any platform, without
    // changing permissions.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.jpg"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.png"));
    const struct
    {
        const char *what;
        const char *file; // the image file; none: print
    } cases[] = {
        {"print into a missing folder", nullptr},
        {"JPEG image over a folder", "taken.jpg"},
        {"PNG image over a folder", "taken.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto f = form(Tcfg(), pdfPrinters({"Pdf"}, "Pdf", dir.filePath("missing/dir/out.pdf")));
        std::vector<bool> progressShown;
        // Replaces the hook from form(), so the messages are not collected here. What counts is
        // the state of the progress window at the moment the message appears, which could not be
        // seen after the click has returned.
        f->ShowMessage = [&](const QString &) {
            // A preview that has made no progress window yet counts as not showing one.
            progressShown.push_back(f->Progress() && f->Progress()->isVisible());
        };
        if (c.file) {
            f->SetMode(1);
            const QString chosen = dir.filePath(QLatin1String(c.file));
            f->ChooseImageFile = [&](QWidget *, const QString &, const QString &, const QString &) {
                return chosen;
            };
            f->BsaveimageClick();
        } else {
            f->show();
            f->BprintClick();
        }
        // Compares the whole vector: exactly one message came, and the progress window was hidden
        // at that time. An empty vector, meaning no message, fails as well.
        EXPECT_EQ(progressShown, std::vector<bool>{false});
    }
}

// The system's printer list ends in a PDF file printer, the default without a system
// printer: it prints to the file the user names, and a cancelled choice prints nothing.
TEST_F(PrintPreview, APdfFileIsOfferedAsAPrinter)
{
    TPrinterProvider system = SystemPrinterProvider();
    ASSERT_FALSE(system.Names().isEmpty());
    EXPECT_EQ(system.Names().last(), PdfPrinterName);
    // The default can be predicted only on a machine without printers; elsewhere the system
    // decides, so nothing is checked.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        EXPECT_EQ(system.DefaultName(), PdfPrinterName);
    }
    // After the real lists were checked they are replaced, so the rest does not depend on the
    // installed printers. The Open function of the system provider stays in place and is what gets
    // tested.
    system.Names = [] { return QStringList{QStringLiteral("Desk"), PdfPrinterName}; };
    system.DefaultName = [] { return PdfPrinterName; };
    // Both are captured by reference, so the same chooser first cancels with a null string and
    // later returns a real path. They are declared before the dialog and therefore outlive it.
    QString start, chosen;
    system.ChoosePdfFile = [&](QWidget *, const QString &Start) {
        start = Start;
        return chosen;
    };
    Tcfg cfg;
    cfg.AddStr(QStringLiteral("ipath"), dir.filePath("pic.jpg"));
    auto f = form(cfg, system);
    EXPECT_EQ(f->SelPrinterBox->currentText(), PdfPrinterName);
    ASSERT_TRUE(f->Bprint->isEnabled());
    f->BprintClick(); // cancelled
    // The proposed PDF name is derived from the stored image path: pic.jpg becomes pic.pdf in the
    // same folder.
    EXPECT_EQ(start, dir.filePath("pic.pdf"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    chosen = dir.filePath("page.pdf");
    f->BprintClick();
    QFile pdf(chosen);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
    // The joined messages are printed on failure, which tells why a print went wrong.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// A saved image's bytes match its file name: PNG for ".png", JPEG for any other name.
TEST_F(PrintPreview, SavedImageBytesMatchTheFileName)
{
    auto f = form(Tcfg());
    f->SetMode(1);
    const struct
    {
        const char *name;
        QByteArray magic;
    } cases[] = {
        {"a.png", QByteArray("\x89PNG\r\n\x1A\n", 8)},
        {"b.PNG", QByteArray("\x89PNG\r\n\x1A\n", 8)},
        {"c.jpg", QByteArray("\xFF\xD8\xFF", 3)},
        {"d.jpeg", QByteArray("\xFF\xD8\xFF", 3)},
        {"e.bmp", QByteArray("\xFF\xD8\xFF", 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString chosen = dir.filePath(QLatin1String(c.name));
        f->ChooseImageFile = [&](QWidget *, const QString &, const QString &, const QString &) {
            return chosen;
        };
        f->BsaveimageClick();
        QFile file(chosen);
        // Opening the chosen path unchanged also shows that no ".jpg" is appended to a name that
        // already has an extension.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(c.magic));
        // Only the PNG files are decoded for their size, since Qt reads PNG without an extra
        // plugin.
        if (c.magic.startsWith('\x89')) {
            EXPECT_EQ(QImage::fromData(bytes).size(), f->PageSize());
        }
    }
    EXPECT_TRUE(messages.isEmpty());
    // A PNG name taken by a folder is reported, not taken for a success.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.png"));
    f->ChooseImageFile = [&](QWidget *, const QString &, const QString &, const QString &) {
        return dir.filePath("taken.png");
    };
    f->BsaveimageClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Save Aborted\nError Processing PNG Image")});
    EXPECT_EQ(f->Progress()->Progmsg->text(), QStringLiteral("Aborted"));
}

// The preview closed by the user opens again where and as large as it was left.
TEST_F(PrintPreview, APreviewOpensAgainWhereItWasLeft)
{
    TAniman animan;
    TWinMan wm;
    auto *w = Tbasekmform::Create<test::TDemoGridWin>();
    // The window is owned here and, being declared after the two managers, is destroyed before
    // them.
    std::unique_ptr<QWidget> owner(w);
    // The first argument would supply header texts and is left empty; the second runs on the new
    // dialog and removes its printers, so the machine's printers play no part.
    wm.RunPrintPreview = MakePrintPreviewRunner({}, [](Tpreprint &F) { F.Printers = {}; });
    const QRect left(30, 40, 720, 600);
    std::vector<QRect> opened;
    // Called in place of the modal loop. The geometry is recorded before it is changed, so the
    // second entry is what the dialog restored by itself. The Escape key then closes it with the
    // new geometry in effect.
    animan.ModalRunner = [&](QDialog &D) {
        D.show();
        opened.push_back(D.geometry());
        D.setGeometry(left);
        QTest::keyClick(&D, Qt::Key_Escape);
        return int(mrOk);
    };
    wm.PrintWindow(w, true);
    wm.PrintWindow(w, true);
    ASSERT_EQ(opened.size(), 2u);
    // The first opening has no earlier geometry to go by, so only the second is compared.
    EXPECT_EQ(opened[1], left);
}

TEST_F(PrintPreview, EscapeClosesLikeCloseAndSavesThroughTheWindowManager)
{
    TAniman animan;
    TWinMan wm;
    auto *w = Tbasekmform::Create<test::TDemoGridWin>();
    std::unique_ptr<QWidget> owner(w);
    wm.RunPrintPreview = MakePrintPreviewRunner(
        [] {
            TPrintHeaderTexts t;
            t.Maker = QStringLiteral("Quorbanix Kelmorat");
            return t;
        },
        [](Tpreprint &F) { F.Printers = {}; });
    bool escaped = false;
    animan.ModalRunner = [&](QDialog &D) {
        auto *p = dynamic_cast<Tpreprint *>(&D);
        EXPECT_NE(p, nullptr);
        p->SetComments(true);
        // Two lines of text are saved as ComCount=2 with the keys comline0 and comline1, which are
        // expected below.
        p->SetCommentText(QStringLiteral("one\ntwo"));
        QTest::keyClick(&D, Qt::Key_Escape);
        // A plain QDialog rejects on Escape. Here the result must be Accepted, since the settings
        // are to be saved as with the close button.
        escaped = D.result() == QDialog::Accepted;
        return escaped ? int(mrOk) : int(mrCancel);
    };
    // Clears older requests, so that the count of view changes at the end belongs to this print
    // alone.
    ResetRequestQueue();
    wm.PrintWindow(w, true);
    EXPECT_TRUE(escaped);
    const Tcfg &s = wm.PrintSettings();
    QStringList keys;
    // Keeps the part before the first "=", since this check is about the names and order of the
    // keys, not their values.
    for (const QString &l : s.Lines())
        keys << l.section(QLatin1Char('='), 0, 0);
    const QStringList expected = {
        "ipath", "prndx",  "prname",    "orndx",    "pmagndx",  "imagndx",  "vscale",   "OFontsize",
        "pname", "comsbj", "usedpname", "usepname", "usecdate", "usehead",  "useptime", "compor",
        "wwrap", "fcon",   "ComCount",  "comline0", "comline1", "ComEnable"};
    // Only the first 22 keys are compared, so settings written after them do not break the test.
    EXPECT_EQ(keys.mid(0, expected.size()), expected);
    EXPECT_EQ(s.ReadInt64("ComCount", 0), 2);
    EXPECT_TRUE(s.ReadBool("ComEnable", false));
    EXPECT_EQ(s.ReadInt64("vscale", 0), 10);
    EXPECT_EQ(pending(REQ_VIEWCHANGED), 1);

    // A dialog that fails saves nothing.
    const QStringList before = s.Lines();
    // The return type is spelled out because a body that only throws would be deduced as void. The
    // exception must be caught inside PrintWindow, and the settings must stay as the previous
    // preview left them.
    animan.ModalRunner = [](QDialog &) -> int { throw std::runtime_error("broken"); };
    wm.PrintWindow(w, false);
    EXPECT_EQ(wm.PrintSettings().Lines(), before);
}

} // namespace
} // namespace kel
