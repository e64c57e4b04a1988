/*
 * Takes the main form's print and save-image menus through to a finished file with no real printer
 * and no dialog on screen. SetUp puts lambdas in place of the preview's printer, file choosers and
 * message box, and its modal runner presses the button that fits the preview's mode. Picking a
 * menu entry therefore ends in a PDF or JPEG in the temporary folder, while titles, messages and
 * page width are kept in fixture members for the tests to check. The last test puts in its own
 * preview and runner, because it looks at the header text alone.
 */
#include "appfixture.h"

#include "app/kmprefs.h"
#include "app/listwindowlinks.h"
#include "core/foldermacros.h"
#include "core/shellglobals.h"

#include "core/cfgclass.h"
#include "core/dialogtypes.h"
#include "windows/WinManClass.h"
#include "windows/printpreview.h"

#include <QFile>
#include <QMenu>
#include <QPrinter>

namespace kel::test {
namespace {

// The main menu's "&Main View" picks print the main window through a PDF printer and save
// it as a JPEG file.
class MainViewPrint : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Form().resize(700, 460);
        Form().show();
        Form().WinMan()->RunPrintPreview = MakePrintPreviewRunner(
            [] { return TPrintHeaderTexts(); },
            [this](Tpreprint &F) {
                F.Printers.Names = [] { return QStringList{"Pdf"}; };
                F.Printers.DefaultName = [] { return QStringLiteral("Pdf"); };
                F.Printers.Open = [this](const QString &) {
                    auto p = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
                    p->setOutputFormat(QPrinter::PdfFormat);
                    p->setOutputFileName(pdf);
                    p->setResolution(72);
                    return p;
                };
                F.Printers.ChoosePdfFile = [this](QWidget *, const QString &) { return pdf; };
                F.ChooseImageFile = [this](QWidget *, const QString &, const QString &,
                                           const QString &) { return jpeg; };
                F.ShowMessage = [this](const QString &T) { messages << T; };
            });
        // Stands in for showing a dialog: the click happens here and the result is returned at
        // once. A dialog that is not the preview gets mrCancel and adds no title, so an unexpected
        // one shows up as a mismatch in titles.
        Form().Animan()->ModalRunner = [this](QDialog &D) {
            auto *p = dynamic_cast<Tpreprint *>(&D);
            if (!p)
                return int(mrCancel);
            titles << D.windowTitle();
            // Read while the dialog is still alive, since the tests look at it after the menu
            // action has returned.
            pageWidth = p->PageSize().width();
            if (p->Mode() == 1)
                p->BsaveimageClick();
            else
                p->BprintClick();
            return int(mrOk);
        };
    }
    // Opens the menu and picks its "&Main View".
    void pick(const char *Menu)
    {
        QMenu *m = Form().SubMenu(Menu);
        ASSERT_NE(m, nullptr);
        // The menu is not really opened, so the signal is sent by hand to let its handlers prepare
        // the entries before the first one is looked up.
        emit m->aboutToShow();
        // value(0) gives a null pointer for an empty menu, which the next assertion catches.
        QAction *main = m->actions().value(0);
        ASSERT_TRUE(main && main->isEnabled());
        EXPECT_EQ(main->text(), QStringLiteral("&Main View"));
        main->trigger();
    }
    QByteArray bytesOf(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The paths can use tmp here because the base fixture is constructed before these members.
    QString pdf = tmp.filePath("main.pdf");
    QString jpeg = tmp.filePath("shots/main.jpg");
    QStringList titles, messages;
    int pageWidth = 0;
};

TEST_F(MainViewPrint, PrintSendsTheMainViewToThePrinter)
{
    pick("Print1");
    EXPECT_EQ(titles, QStringList{"Print Preview"});
    EXPECT_TRUE(bytesOf(pdf).startsWith("%PDF"));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(Form().WindowPickPrint);
    // The settings of the confirmed preview are kept for the project.
    EXPECT_EQ(Form().WinMan()->PrintSettings().ReadStr("prname", {}), QStringLiteral("Pdf"));
}

TEST_F(MainViewPrint, SaveImageWritesTheMainWindowAsAJpegPage)
{
    pick("SaveImage1");
    EXPECT_EQ(titles, QStringList{"Image Preview"});
    // Sized by its content: the main window's client area and the page margins.
    EXPECT_EQ(pageWidth, Form().width() + 48);
    const QByteArray bytes = bytesOf(jpeg);
    ASSERT_FALSE(bytes.isEmpty());
    // FF C2 is the JPEG marker that starts a progressive frame; a baseline file has FF C0 instead.
    EXPECT_TRUE(bytes.contains(QByteArray("\xFF\xC2", 2))); // progressive
    // Decoding needs Qt's JPEG support. Where that is absent the image is null and the byte checks
    // above have to do.
    const QImage back = QImage::fromData(bytes);
    if (!back.isNull()) {
        EXPECT_EQ(back.width(), pageWidth);
    }
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(Form().WindowPickPrint || Form().WindowPickToImage);
}

// The header names the open project's folder; an untitled project the default folder.
TEST_F(MainViewPrint, TheHeaderNamesTheProjectsFolder)
{
    WireListWindows(Form()); // the program's preview with its header texts
    QStringList locations;
    // Cancelling straight after noting the header text means that nothing is printed.
    Form().Animan()->ModalRunner = [&](QDialog &D) {
        if (auto *p = dynamic_cast<Tpreprint *>(&D))
            locations << p->Texts.ProjectLocation;
        return int(mrCancel);
    };
    const QString folder = tmp.filePath("projects/bench");
    const struct
    {
        bool untitled;
        QString expected;
    } cases[] = {
        {false, folder},
        {true, QFileInfo(ExpandFolderMacros(DefaultProjectFile)).absolutePath()},
    };
    for (const auto &c : cases) {
        locations.clear();
        // The path is set in the untitled case too, so that case also shows that UntitledProject
        // wins over a path still held in Prefs.
        Prefs.ProjectPath = CollapseFolderMacros(folder + "/probe.kmdat");
        Form().UntitledProject = c.untitled;
        pick("Print1");
        EXPECT_EQ(locations, QStringList{c.expected}) << c.untitled;
    }
}

} // namespace
} // namespace kel::test
