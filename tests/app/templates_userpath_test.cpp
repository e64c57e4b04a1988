#include "acquisition/hwfactory.h"
#include "acquisition/hwif_controller.h"
#include "app/Main_templates.h"
#include "app/analyserselect.h"
#include "app/projectselect.h"
#include "app/projectstore.h"
#include "app/templateed.h"
#include "app/templatesel.h"
#include "appfixture.h"
#include "core/inifile.h"
#include "core/themes.h"
#include "coreui/dualoptform.h"
#include "coreui/themebutton.h"
#include "signals/marker.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "waveview/kmwavegridwin.h"
#include "windows/WinManClass.h"
#include "windows/kmdockwin.h"

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <bit>

namespace kel::test {
namespace {

// A main form with real project files and the program's own template and analyser dialogs;
// each dialog is driven by the script the test gives for its class.
class TemplateRoad : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        folder = root + "/opt/kel/Templates/";
        QDir().mkpath(folder);
        store = std::make_unique<TProjectStore>(Form());
        store->Install();
        InstallProjectSelection(Form());
        InstallTemplateDialogs(Form());
        InstallAnalyserSelection(Form());
        Form().FileDialogHook = [this](const TForm1::TFileDialogSpec &Spec) {
            fileDialogs << Spec.Title;
            return files.isEmpty() ? QString() : files.takeFirst();
        };
        auto base = Form().Animan()->ModalRunner;
        Form().Animan()->ModalRunner = [this, base](QDialog &D) {
            const auto result = [&D] {
                return int(D.result() == QDialog::Accepted ? mrOk : mrCancel);
            };
            shown << D.windowTitle();
            if (auto *box = qobject_cast<QMessageBox *>(&D))
                boxTexts << box->text();
            if (auto *f = dynamic_cast<TFormCDS *>(&D)) {
                f->CountDevices = [](uint32_t) { return 0; };
                f->Delay = [](int32_t) {};
                f->show();
                notices << (f->Notice()->isVisible() ? f->Notice()->text() : QString());
                preset << f->SelectedDeviceId;
                if (analyserRow >= 0)
                    QTest::mouseClick(
                        f->ModelList()->viewport(), Qt::LeftButton, {},
                        f->ModelList()->visualItemRect(f->ModelList()->item(analyserRow)).center());
                for (QPushButton *b : f->findChildren<QPushButton *>())
                    if (b->text() == (analyserOk ? "&OK" : "&Cancel"))
                        b->click();
                return result();
            }
            if (auto *e = dynamic_cast<Ttemplateed *>(&D)) {
                e->show();
                editor(*e);
                return result();
            }
            if (auto *s = dynamic_cast<Ttemplatesel *>(&D)) {
                s->show();
                selection(*s);
                return result();
            }
            if (auto *q = dynamic_cast<Tdualoptionform *>(&D)) {
                shown.back() = q->Lab_Title->text();
                q->SetChoice(0); // "Overwrite"
                return int(mrOk);
            }
            if (auto *z = dynamic_cast<Tezstartup *>(&D)) {
                z->show();
                QTest::mouseClick(z->Bnew, Qt::LeftButton, {}, z->Bnew->rect().center());
                return result();
            }
            return base(D);
        };
    }
    void TearDown() override
    {
        store.reset();
        AppFixture::TearDown();
    }
    void drain()
    {
        for (int i = 0; i < 200 && RequestCount > 0; ++i)
            Tick();
    }
    void trigger(const char *Item)
    {
        QAction *a = Form().MenuItem(Item);
        ASSERT_NE(a, nullptr);
        for (QMenu *m : Form().MainPopupMenu->findChildren<QMenu *>())
            emit m->aboutToShow();
        ASSERT_TRUE(a->isEnabled()) << Item;
        a->trigger();
        drain();
    }
    static void click(TthemeButton *B)
    {
        QTest::mouseClick(B, Qt::LeftButton, {}, B->rect().center());
    }
    static void pick(QListWidget *L, int Row)
    {
        QTest::mouseClick(L->viewport(), Qt::LeftButton, {},
                          L->visualItemRect(L->item(Row)).center());
    }
    Twavegridwin *view() { return dynamic_cast<Twavegridwin *>(Form().MainWaveView()); }
    QString path(const QString &Name) const { return root + "/Documents/" + Name; }
    IniFile catalogue() const
    {
        IniFile ini;
        ini.Load(folder + "templates.ini");
        return ini;
    }
    static QByteArray readAll(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString folder;
    std::unique_ptr<TProjectStore> store;
    QStringList files, fileDialogs, shown, boxTexts, notices;
    int analyserRow = -1;   // -1: the preselected model
    QList<uint32_t> preset; // the analyser dialog's preselected model, after showing
    bool analyserOk = true;
    std::function<void(Ttemplateed &)> editor = [](Ttemplateed &) {};
    std::function<void(Ttemplatesel &)> selection = [](Ttemplatesel &) {};
};

// Save as Template, a new project from it through the project selections, then the custom
// template deleted in Manage Templates.
TEST_F(TemplateRoad, SavedTemplateStartsANewProjectAndIsDeletedInManage)
{
    ASSERT_FALSE(Form().OpenProject(2));
    drain();
    EXPECT_EQ(shown.value(0), "Kelmorat Analyzer Selection");
    Form().SigMan()->AddNewSignal("CLK", true, QString(), SIGTYPE_BOOLEAN, true, false, 1);
    ASSERT_NE(view(), nullptr);
    view()->Axis().SetZoomIndex(14);

    answer = mrNo; // no saving of the untitled project first
    editor = [this](Ttemplateed &E) {
        EXPECT_EQ(E.windowTitle(), "Create a Template from current project ");
        const QPixmap preview = E.PreviewLabel()->pixmap();
        EXPECT_EQ(preview.size(), QSize(240, 135));
        QTest::keyClicks(E.NameEdit(), "Bench/Two");
        QTest::keyClicks(E.DescriptionEdit(), "Clock layout");
        click(E.SaveButton());
    };
    trigger("SaveasTemplate1");
    ASSERT_TRUE(QFile::exists(folder + "Bench_Two.kmdat"));
    QImageReader jpg(folder + "Bench_Two.jpg");
    EXPECT_EQ(jpg.size(), QSize(240, 135));
    EXPECT_FALSE(QFile::exists(folder + "tmp.jpg"));
    IniFile ini = catalogue();
    EXPECT_EQ(ini.ReadInteger("init", "count", 0), 1);
    EXPECT_EQ(ini.ReadString("Templates", "name0"), "Bench/Two");
    EXPECT_EQ(ini.ReadString("Templates", "file0"), "Bench_Two");
    EXPECT_EQ(ini.ReadString("Templates", "desc0"), "Clock layout");
    EXPECT_EQ(Form().SigMan()->SignalCount(), 1); // the project itself is untouched

    // A plain project forgets the layout; the template brings it back for another model.
    ASSERT_FALSE(Form().OpenProject(2));
    drain();
    ASSERT_NE(view()->Axis().ZoomIndex, 14);
    QStringList listed;
    selection = [&](Ttemplatesel &S) {
        EXPECT_EQ(S.ActionButton()->ButtonCaption(), "CREATE");
        for (int i = 0; i < S.List()->count(); ++i)
            listed << S.List()->item(i)->text();
        pick(S.List(), 0);
        click(S.ActionButton());
    };
    analyserRow = 1; // KMC10
    shown.clear();
    trigger("ProjectSelections1");
    EXPECT_EQ(listed, QStringList{"Bench/Two"});
    EXPECT_EQ(shown,
              (QStringList{"Kelmorat Project Selections", "Create a New Project from Template",
                           "Kelmorat Analyzer Selection"}));
    EXPECT_EQ(CurrentHardwareId, 0x5A3C1002u);
    EXPECT_TRUE(Form().UntitledProject);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->Axis().ZoomIndex, 14);
    EXPECT_EQ(Form().SigMan()->SignalCount(), 0);           // templates keep no signals
    EXPECT_TRUE(QFile::exists(folder + "Bench_Two.kmdat")); // copied, never opened in place

    // Manage Templates: the custom template is marked and deleted with its picture.
    selection = [&](Ttemplatesel &S) {
        EXPECT_EQ(S.windowTitle(), "Manage Templates");
        pick(S.List(), 0);
        EXPECT_EQ(S.MarkButton()->ButtonCaption(), "Mark for Deletion");
        click(S.MarkButton());
        click(S.ActionButton());
    };
    trigger("ManageTemplates1");
    EXPECT_FALSE(QFile::exists(folder + "Bench_Two.kmdat"));
    EXPECT_FALSE(QFile::exists(folder + "Bench_Two.jpg"));
    EXPECT_EQ(catalogue().ReadInteger("init", "count", -1), 0);
    // With nothing left, managing shows nothing and New Project makes a plain project.
    shown.clear();
    trigger("ManageTemplates1");
    EXPECT_TRUE(shown.isEmpty());
    trigger("ProjectSelections1");
    EXPECT_EQ(shown, (QStringList{"Kelmorat Project Selections", "Kelmorat Analyzer Selection"}));
}

// With a user data folder, Save as Template writes there and leaves the program's folder
// alone; the lists show the program's templates first, then the user's, and only the user's
// can be deleted.
TEST_F(TemplateRoad, UserTemplatesLiveInTheUserDataFolderBesideTheBuiltInOnes)
{
    folders[26] = root + "/.local/share";
    InitDefaultFolders();
    const QString user = root + "/.local/share/Quorbanix/Kelmorat/Templates/";
    ASSERT_TRUE(QFile(folder + "Fixed.kmdat").open(QIODevice::WriteOnly));
    {
        IniFile ini;
        ini.WriteInteger("init", "count", 1);
        ini.WriteString("Templates", "name0", "Fixed");
        ini.WriteString("Templates", "file0", "Fixed");
        ini.WriteInteger("Templates", "fixed0", 1);
        ASSERT_TRUE(ini.Save(folder + "templates.ini"));
    }
    const QByteArray builtinCatalogue = readAll(folder + "templates.ini");
    ASSERT_FALSE(Form().OpenProject(2));
    drain();
    answer = mrNo;
    editor = [](Ttemplateed &E) {
        QTest::keyClicks(E.NameEdit(), "Mine");
        click(E.SaveButton());
    };
    trigger("SaveasTemplate1");
    EXPECT_TRUE(QFile::exists(user + "Mine.kmdat"));
    EXPECT_TRUE(QFile::exists(user + "Mine.jpg"));
    EXPECT_FALSE(QFile::exists(folder + "Mine.kmdat"));

    QStringList listed, marks;
    selection = [&](Ttemplatesel &S) {
        listed.clear();
        marks.clear();
        for (int i = 0; i < S.List()->count(); ++i) {
            listed << S.List()->item(i)->text();
            pick(S.List(), i);
            marks << S.MarkButton()->ButtonCaption();
        }
        if (S.windowTitle() == "Manage Templates") {
            click(S.MarkButton()); // the user's template, selected last
        } else {
            pick(S.List(), 1);
        }
        click(S.ActionButton());
    };
    trigger("ProjectSelections1");
    EXPECT_EQ(listed, (QStringList{"Fixed", "Mine"}));
    EXPECT_TRUE(Form().UntitledProject); // made from the user's template
    trigger("ManageTemplates1");
    EXPECT_EQ(marks, (QStringList{"Built-in Template", "Mark for Deletion"}));
    EXPECT_FALSE(QFile::exists(user + "Mine.kmdat"));
    EXPECT_TRUE(QFile::exists(folder + "Fixed.kmdat"));
    EXPECT_EQ(readAll(folder + "templates.ini"), builtinCatalogue);
}

// The editor's SAVE with names that are free, built in, taken by a custom template, or
// sanitised to another template's file.
TEST_F(TemplateRoad, EditorSaveRules)
{
    for (const char *f : {"Fixed.kmdat", "Mine.kmdat"})
        ASSERT_TRUE(QFile(folder + f).open(QIODevice::WriteOnly));
    {
        IniFile ini;
        ini.WriteInteger("init", "count", 2);
        ini.WriteString("init", "userdefault", "Mine");
        ini.WriteString("Templates", "name0", "Fixed");
        ini.WriteString("Templates", "file0", "Fixed");
        ini.WriteInteger("Templates", "fixed0", 1);
        ini.WriteString("Templates", "name1", "Mine");
        ini.WriteString("Templates", "file1", "Mine");
        ASSERT_TRUE(ini.Save(folder + "templates.ini"));
    }
    struct Case
    {
        const char *Name;
        int Answer;        // of the overwrite question
        bool Closed;       // the editor closed with OK
        QString Box;       // the question or notice shown, "" none
        QString NameAfter; // the name field afterwards
        QString File;      // the chosen file after OK
        int Entries;       // catalogue entries afterwards
    };
    const Case cases[] = {
        {"", mrOk, true, "", "", "CustomTemplate", 3},
        {"Fixed", mrOk, false, "Protected Template Name", "Fixed", "", 3},
        {"Mine", mrNo, false, "Template already exists", "Mine (1)", "", 3},
        {"Mine", mrYes, true, "Template already exists", "Mine", "Mine", 3},
        {"A:B", mrOk, true, "", "A:B", "A_B", 4},
        {"A/B", mrOk, false, "Template File Name in Use", "A/B", "", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Ttemplateed e(&Form(), folder, Form().Animan());
        ASSERT_TRUE(e.LoadTemplates());
        e.ScreenPicture = QImage(400, 300, QImage::Format_RGB32);
        e.ScreenPicture.fill(Qt::darkCyan);
        e.MakePreview();
        e.show();
        QTest::keyClicks(e.NameEdit(), c.Name);
        answer = c.Answer;
        shown.clear();
        click(e.SaveButton());
        EXPECT_EQ(e.result() == QDialog::Accepted, c.Closed);
        EXPECT_EQ(shown.value(0), c.Box);
        EXPECT_EQ(e.NameEdit()->text(), c.NameAfter);
        EXPECT_EQ(e.ChosenFile, c.File);
        EXPECT_EQ(catalogue().ReadInteger("init", "count", 0), c.Entries);
        if (!c.File.isEmpty()) {
            EXPECT_EQ(QImageReader(folder + c.File + ".jpg").size(), QSize(240, 135));
            // The main form writes the template project.
            ASSERT_TRUE(QFile(folder + c.File + ".kmdat").open(QIODevice::WriteOnly));
        }
    }
    IniFile ini = catalogue();
    EXPECT_EQ(ini.ReadString("init", "userdefault"), "Mine"); // the editor leaves it alone
    EXPECT_EQ(ini.ReadString("Templates", "desc2"), "No Description Found");
}

// Clone Settings: the analyser of the copy, Save As, and the copy reopened converted; the
// signal on a channel the new model lacks is reported incomplete.
TEST_F(TemplateRoad, CloneReopensTheCopyForTheChosenAnalyser)
{
    ASSERT_FALSE(Form().OpenProject(2));
    drain();
    ASSERT_EQ(CurrentHardwareId, HWID_KMC20);
    const uint64_t mask = Form().KMobj()->Driver()->ChannelMask;
    const int top = 63 - std::countl_zero(mask);
    // A model that lacks the top channel of the KMC20.
    int row = -1;
    for (int r = 0; r < AnalyzerRowCount && row < 0; ++r)
        if (const auto d = CreateHardwareDriver(AnalyzerRows[size_t(r)].Id, 1);
            d && !(d->ChannelMask >> top & 1))
            row = r;
    ASSERT_GE(row, 0);
    const uint32_t target = AnalyzerRows[size_t(row)].Id;
    Form().SigMan()->AddNewSignal("Low", true, QString(), SIGTYPE_BOOLEAN, true, false, 1);
    Form().SigMan()->AddNewSignal("High", true, QString(), SIGTYPE_BOOLEAN, true, false,
                                  int64_t(1) << top);
    drain();
    QString error;
    ASSERT_TRUE(store->Save(path("orig.kmdat"), TProjectStore::Project, error));
    const QByteArray original = readAll(path("orig.kmdat"));

    // Cancelled analyser selection, then a cancelled Save As: nothing changes.
    answer = mrNo; // the attempt leaves the project modified: not saved before the next one
    analyserOk = false;
    shown.clear();
    trigger("CloneSettings1");
    EXPECT_EQ(shown, QStringList{"Kelmorat Analyzer selection for Cloned Project"});
    EXPECT_TRUE(fileDialogs.isEmpty());
    analyserOk = true;
    analyserRow = row;
    trigger("CloneSettings1");
    EXPECT_EQ(fileDialogs, QStringList{"Save Cloned Project As...."});
    EXPECT_FALSE(Form().Cloning);
    EXPECT_EQ(CurrentHardwareId, HWID_KMC20);

    boxTexts.clear();
    notices.clear();
    files << path("clone.kmdat");
    trigger("CloneSettings1");
    EXPECT_EQ(notices.value(0),
              "NOTICE:    Cloning does NOT include embedded capture or Capture History.");
    EXPECT_EQ(CurrentHardwareId, target);
    EXPECT_FALSE(Form().Cloning);
    EXPECT_FALSE(Form().UntitledProject);
    EXPECT_EQ(Form().windowTitle(), "Kelmorat - " + path("clone.kmdat"));
    EXPECT_EQ(ExpandFolderMacros(Prefs.ProjectPath), path("clone.kmdat"));
    EXPECT_EQ(readAll(path("orig.kmdat")), original);
    ASSERT_EQ(Form().SigMan()->SignalCount(), 2);
    EXPECT_FALSE(Form().SigMan()->GetSignal(0)->SignalError);
    EXPECT_TRUE(Form().SigMan()->GetSignal(1)->SignalError);
    ASSERT_FALSE(boxTexts.filter("Some Signal Definitions are incomplete").isEmpty());

    // A clone saved over the open project's own file is not reopened: nothing is left to
    // convert a later load.
    files << path("clone.kmdat");
    shown.clear();
    trigger("CloneSettings1");
    EXPECT_FALSE(shown.filter("This Project is already open...").isEmpty());
    EXPECT_FALSE(Form().Cloning);

    // Later opens are not converted again.
    Form().ReopenFile = path("orig.kmdat");
    ASSERT_FALSE(Form().OpenProject(6));
    drain();
    EXPECT_EQ(CurrentHardwareId, HWID_KMC20);
}

// A template whose file went away after the listing: reported, nothing opened, the
// untitled work kept.
TEST_F(TemplateRoad, MissingTemplateFileOpensNothing)
{
    ASSERT_FALSE(Form().OpenProject(2));
    drain();
    Form().SigMan()->AddNewSignal("CLK", true, QString(), SIGTYPE_BOOLEAN, true, false, 1);
    drain();
    QString error;
    const QString temp = root + "/Documents/Quorbanix/Kelmorat/Tempfiles/new.kmdat";
    ASSERT_TRUE(store->Save(temp, TProjectStore::Project, error));
    Form().UntitledProject = true;
    const QByteArray before = readAll(temp);
    ASSERT_TRUE(QFile(folder + "Gone.kmdat").open(QIODevice::WriteOnly));
    IniFile ini;
    ini.WriteInteger("init", "count", 1);
    ini.WriteString("Templates", "name0", "Gone");
    ini.WriteString("Templates", "file0", "Gone");
    ASSERT_TRUE(ini.Save(folder + "templates.ini"));
    selection = [this](Ttemplatesel &S) {
        pick(S.List(), 0);
        QFile::remove(folder + "Gone.kmdat");
        click(S.ActionButton());
    };
    answer = mrNo;
    EXPECT_TRUE(Form().OpenProject(10));
    drain();
    EXPECT_EQ(boxTexts.filter("Template file is missing: \r" + folder + "Gone.kmdat").size(), 1);
    EXPECT_EQ(readAll(temp), before);
    EXPECT_EQ(Form().SigMan()->SignalCount(), 1);
}

// With "Select from Templates on New Projects" off, the "userdefault" template is taken
// without showing the dialog; a "userdefault" of "Plain" or of no entry gives the usual ways.
TEST_F(TemplateRoad, DefaultTemplateIsTakenWithoutTheDialog)
{
    ASSERT_TRUE(QFile(folder + "Mine.kmdat").open(QIODevice::WriteOnly));
    struct Case
    {
        const char *UserDefault;
        bool ShowTemplates;
        QString Result;
        bool Shown;
    };
    const Case cases[] = {
        {"Mine", false, folder + "Mine.kmdat", false},
        {"Plain", false, "plain", false},
        {"Other", false, "", true}, // no such entry: the dialog, cancelled
        {"Mine", true, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.UserDefault);
        IniFile ini;
        ini.WriteInteger("init", "count", 2);
        ini.WriteString("init", "userdefault", c.UserDefault);
        ini.WriteString("Templates", "name0", "Plain");
        ini.WriteString("Templates", "file0", "Plain");
        ini.WriteInteger("Templates", "fixed0", 1);
        ini.WriteString("Templates", "name1", "Mine");
        ini.WriteString("Templates", "file1", "Mine");
        ASSERT_TRUE(ini.Save(folder + "templates.ini"));
        Prefs.ShowTemplates = c.ShowTemplates;
        shown.clear();
        selection = [](Ttemplatesel &S) { click(S.CancelButton()); };
        EXPECT_EQ(SelectTemplateFile(Form()), c.Result);
        EXPECT_EQ(!shown.isEmpty(), c.Shown);
    }
}

class FloatingPanel : public Tbasekmform
{
public:
    using Tbasekmform::Tbasekmform;
    void DoCommand(int32_t) override {}
};

// The preview's screen picture: the main window and a floating window at their places on
// the desktop's frame colour, cropped to the two.
TEST_F(TemplateRoad, ScreenPictureHoldsTheFloatingWindows)
{
    TForm1 &f = Form();
    f.WinMan()->RegisterWindowClass<FloatingPanel>(
        TWindowClass::Of<FloatingPanel>(QStringLiteral("TFloatingPanel")));
    f.setGeometry(20, 20, 300, 200);
    f.show();
    auto *w = f.WinMan()->CreateWindow<FloatingPanel>();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isWindow());
    QCoreApplication::processEvents();
    const QRect main(f.mapToGlobal(QPoint(0, 0)), f.size());
    w->setGeometry(main.left() + 80, main.bottom() + 100, 200, 100);
    w->show();
    QCoreApplication::processEvents();
    const QRect floating(w->mapToGlobal(QPoint(0, 0)), w->size());
    const QRect bound = main.united(floating);
    const QImage picture = TemplateScreenPicture(f);
    ASSERT_EQ(picture.size(), bound.size());
    const auto at = [&](QPoint Global) { return picture.pixelColor(Global - bound.topLeft()); };
    const auto own = [](QWidget *W, QPoint Global) {
        return W->grab().toImage().pixelColor(W->mapFromGlobal(Global));
    };
    EXPECT_EQ(at(floating.center()), own(w, floating.center()));
    EXPECT_EQ(at(main.center()), own(&f, main.center()));
    // The main window is wider than the offscreen monitor: its right end is kept too.
    const QPoint right(main.right() - 3, main.center().y());
    EXPECT_EQ(at(right), own(&f, right));
    // Below the main window and left of the floating one: the desktop.
    EXPECT_EQ(at(QPoint(main.left() + 30, main.bottom() + 50)), ToQColor(GetThemeColor(tciFrame)));
    w->close();
}

// The built-in templates installed beside the program: both listed with their previews,
// neither can be marked; the split one gives a project with the secondary view open.
TEST_F(TemplateRoad, BuiltInTemplatesOpenTheirLayouts)
{
    for (const QString &name : QDir(KEL_TEMPLATES_DIR).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QStringLiteral(KEL_TEMPLATES_DIR "/") + name, folder + name));
    TForm1 &f = Form();
    f.resize(1200, 800);
    f.show();
    QCoreApplication::processEvents();
    f.LayoutRestoring = false;
    ASSERT_FALSE(f.OpenProject(2));
    drain();
    ASSERT_EQ(f.WCDock2->height(), 8); // a new project shows one view
    QStringList listed, marks;
    selection = [&](Ttemplatesel &S) {
        for (int i = 0; i < S.List()->count(); ++i) {
            listed << S.List()->item(i)->text();
            EXPECT_TRUE(S.Catalogue().Entries[size_t(i)].HasPicture) << i;
            EXPECT_EQ(S.Catalogue().Entries[size_t(i)].Picture.size(), QSize(240, 135));
        }
        pick(S.List(), 1);
        click(S.ActionButton());
    };
    EXPECT_FALSE(f.OpenProject(10));
    drain();
    EXPECT_EQ(listed, (QStringList{"Plain", "Split Waveform Views"}));
    EXPECT_GT(f.WCDock2->height(), 8);
    EXPECT_TRUE(f.UntitledProject);

    selection = [&](Ttemplatesel &S) {
        for (int i = 0; i < S.List()->count(); ++i) {
            pick(S.List(), i);
            marks << S.MarkButton()->ButtonCaption();
        }
        click(S.ActionButton());
    };
    trigger("ManageTemplates1");
    EXPECT_EQ(marks, (QStringList{"Built-in Template", "Built-in Template"}));
    EXPECT_TRUE(QFile::exists(folder + "SplitViews.kmdat"));
}

// A new project from "Plain" starts without the markers of the project before: none is in
// the marker list, none is drawn over the rows of the main view.
TEST_F(TemplateRoad, PlainTemplateStartsWithoutThePreviousMarkers)
{
    for (const QString &name : QDir(KEL_TEMPLATES_DIR).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QStringLiteral(KEL_TEMPLATES_DIR "/") + name, folder + name));
    TForm1 &f = Form();
    f.resize(1200, 800);
    f.show();
    ASSERT_FALSE(f.OpenProject(2));
    drain();
    f.SigMan()->AddNewSignal("CLK", true, QString(), SIGTYPE_BOOLEAN, true, false, 1);
    // Columns of the rows' wave area painted in marker M1's colour.
    const auto m1Columns = [&] {
        Twavegridwin &v = *view();
        const QImage image = v.CRTbox->grab().toImage();
        const QRgb colour = ToQColor(GetMarkerColor(1)).rgb();
        const int top = v.GridRect.top() + v.GetRowEdge(0, false); // below the header
        int columns = 0;
        for (int x = v.MouseXOfTime(v.Axis().ViewStart) + 1; x < v.GridRect.right(); ++x)
            for (int y = top; y < v.GridRect.bottom(); ++y)
                if (image.pixel(x, y) == colour) {
                    ++columns;
                    break;
                }
        return columns;
    };
    ASSERT_EQ(m1Columns(), 0);
    ASSERT_NE(view(), nullptr);
    view()->Axis().SetCenterTime(0);
    view()->MenuItem("SetMarkerM1")->trigger();
    view()->MenuItem("MarkerM1")->trigger(); // M1 becomes the active marker
    ASSERT_TRUE(f.Markers()->GetMarker(1)->enabled);
    ASSERT_EQ(view()->Model().ActiveMarkerIndex, 1);
    ASSERT_GT(m1Columns(), 0);

    answer = mrNo; // the untitled project is not saved
    selection = [&](Ttemplatesel &S) {
        ASSERT_EQ(S.List()->item(0)->text(), "Plain");
        pick(S.List(), 0);
        click(S.ActionButton());
    };
    EXPECT_FALSE(f.OpenProject(10));
    drain();
    ASSERT_NE(view(), nullptr);
    for (int32_t i = 1; i < TMarkers::MarkerCount; ++i)
        EXPECT_FALSE(f.Markers()->GetMarker(i)->enabled) << i;
    EXPECT_EQ(m1Columns(), 0);
}

// The analyser dialog of a new project preselects an attached analyser of another model,
// else the open one; the clone request the same.
TEST_F(TemplateRoad, AnalyserSelectionPreselectsAnotherAttachedModel)
{
    ASSERT_FALSE(Form().OpenProject(2));
    drain();
    ASSERT_EQ(CurrentHardwareId, HWID_KMC20);
    preset.clear();
    ASSERT_FALSE(Form().OpenProject(2));
    drain();
    OtherModelId = 0x5A3C1008;
    ASSERT_FALSE(Form().OpenProject(2));
    drain();
    EXPECT_EQ(CurrentHardwareId, 0x5A3C1008u);
    EXPECT_EQ(preset, (QList<uint32_t>{HWID_KMC20, 0x5A3C1008}));
}

// A decoded signal whose decoder is gone when its project is opened: the notice of the
// incomplete signal definitions.
TEST_F(TemplateRoad, SignalWithoutItsDecoderIsReportedIncomplete)
{
    ASSERT_FALSE(Form().OpenProject(2));
    drain();
    Form().SigMan()->AddNewSignal("Gone", true, "NoSuchDecoder", SIGTYPE_DECODED, true, false, 3);
    Form().SigMan()->AddNewSignal("CLK", true, QString(), SIGTYPE_BOOLEAN, true, false, 1);
    drain();
    QString error;
    ASSERT_TRUE(store->Save(path("decoded.kmdat"), TProjectStore::Project, error));
    boxTexts.clear();
    Form().ReopenFile = path("decoded.kmdat");
    ASSERT_FALSE(Form().OpenProject(6));
    drain();
    ASSERT_EQ(Form().SigMan()->SignalCount(), 2);
    EXPECT_EQ(boxTexts.filter("Some Signal Definitions are incomplete").size(), 1);
}

} // namespace
} // namespace kel::test
