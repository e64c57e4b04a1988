/*
 * Drives the main form through opening, saving and listing project files on disk, with user input
 * played by hooks and simulated clicks. Tests queue file names and option answers, call the form,
 * and let the request queue run, because an open posts follow-up work that is finished only after
 * those requests are handled. Results are then read from the form, the preferences, the recent
 * list in the preferences file and the bytes of the project files. The form, the preferences and
 * the request queue are shared state, so table-driven tests put back what they need before each
 * case.
 */
#include "appfixture.h"
#include "common/filesizelimit.h"

#include "acquisition/Captureman.h"
#include "acquisition/hwif_controller.h"
#include "acquisition/kmcif.h"
#include "app/projectfile.h"
#include "app/projectselect.h"
#include "app/projectstore.h"
#include "core/LAData.h"
#include "core/inifile.h"
#include "core/themes.h"
#include "coreui/dualoptform.h"
#include "coreui/kmbarani.h"
#include "coreui/kmbarcanani.h"
#include "coreui/kmploadani.h"
#include "coreui/themebutton.h"
#include "platform/sim/kmcsim.h"
#include "platform/sim/kmlimage.h"
#include "platform/usb/simusb.h"
#include "platform/usb/usbbackend.h"
#include "signals/marker.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "waveview/kmwavegridwin.h"
#include "windows/WinManClass.h"
#include "windows/markerwin.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace kel::test {
namespace {

// A main form whose project files are real: the store is installed, file dialogs take
// their answers from a queue (empty: Cancel) and the option query from `choices`.
class ProjectOpenTest : public AppFixture
{
protected:
    // The base fixture goes first because the form and the root folder used below come from it.
    // The two program folders must exist before a test can copy files into them.
    void SetUp() override
    {
        AppFixture::SetUp();
        QDir(root).mkpath("opt/kel/Examples");
        QDir(root).mkpath("opt/kel/Templates");
        store = std::make_unique<TProjectStore>(Form());
        store->Install();
        Form().FileDialogHook = [this](const TForm1::TFileDialogSpec &Spec) {
            fileDialogs << Spec.Title;
            return files.isEmpty() ? QString() : files.takeFirst();
        };
        // The runner already in place is copied into the new one, so only the option query is
        // answered here and every other dialog is handled as the base fixture does it.
        auto runner = Form().Animan()->ModalRunner;
        Form().Animan()->ModalRunner = [this, runner](QDialog &D) {
            if (auto *q = dynamic_cast<Tdualoptionform *>(&D)) {
                dialogTexts.push_back(q->Lab_Title->text());
                // With no queued choice the query gets 0, which the save rules below use for
                // overwriting. The title is recorded before answering, in the same list the tests
                // read for the other boxes, so the order of boxes can be checked.
                q->SetChoice(choices.isEmpty() ? 0 : choices.takeFirst());
                return int(choices.isEmpty() && cancelQuery ? mrCancel : mrOk);
            }
            return runner(D);
        };
    }
    void TearDown() override
    {
        // The store was built on the form, so it is released before the base fixture does its own
        // cleanup.
        store.reset();
        AppFixture::TearDown();
    }
    QString path(const QString &Name) const { return root + "/Documents/" + Name; }
    QString examples(const QString &Name) const { return root + "/opt/kel/Examples/" + Name; }
    QString templates(const QString &Name) const { return root + "/opt/kel/Templates/" + Name; }
    // Where an untitled project lives: after an untitled open, the project path in the preferences
    // must expand to this file.
    QString tempProject() const
    {
        return root + "/Documents/Quorbanix/Kelmorat/Tempfiles/new.kmdat";
    }

    // Runs the queued requests (bounded).
    void drain()
    {
        // One open can post several requests, and handling one may post another, so this ticks
        // until none is left. The limit of 200 ticks keeps a request that reposts itself from
        // hanging the test; the checks that follow then show the failure.
        for (int i = 0; i < 200 && RequestCount > 0; ++i)
            Tick();
    }
    // A new untitled project with two signals and a short capture.
    void newProject()
    {
        // OpenProject returns true when nothing was opened, so success is the false result here
        // and in all the tests. A failed ASSERT in a helper leaves only the helper, and the
        // calling test goes on.
        ASSERT_FALSE(Form().OpenProject(2));
        drain();
        Form().SigMan()->AddNewSignal("CLK", true, QString(), SIGTYPE_BOOLEAN, true, false, 1);
        // The masks do not overlap: CLK takes bit 0 and mask 6 gives Bus bits 1 and 2, so the
        // three low bits written to the buffer below are all used.
        Form().SigMan()->AddNewSignal("Bus", true, QString(), SIGTYPE_BUS, true, false, 0x6);
        TLADataBuff *buff = Form().LAData()->Buffer();
        buff->SetCapacity(1000);
        buff->Clear();
        // One hundred records 10 time units apart, from 0 to 990, with states running 0 to 7 and
        // starting over. A reload can therefore be checked by the count of 100.
        for (int i = 0; i < 100; ++i)
            buff->Append(int64_t(i) * 10, i & 7);
        buff->FinishCapture(50, 100);
    }
    // The project saved at Path (and then the current, titled project).
    void saveAs(const QString &Path)
    {
        QString error;
        // Goes straight to the store, so no file dialog, name rule or overwrite question is
        // involved; the error text is shown if the save fails.
        ASSERT_TRUE(store->Save(Path, TProjectStore::Project, error)) << error.toStdString();
    }
    // Reads the list back from the preferences file rather than from the form, so it proves what
    // was stored. Folder macros are expanded to let entries be compared with path(), and the first
    // entry is the newest.
    QStringList mru()
    {
        IniFile ini;
        ini.Load(PrefsFileName());
        QStringList out;
        for (const QString &k : ini.Keys("MRU"))
            out << ExpandFolderMacros(ini.ReadString("MRU", k));
        return out;
    }
    // A file that cannot be opened gives an empty array, the same as an empty file.
    static QByteArray readAll(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<TProjectStore> store;
    // Names are taken from the front, one for each dialog shown. A queue that is empty at the end
    // therefore proves that each name was asked for.
    QStringList files;
    QStringList fileDialogs;
    QList<int32_t> choices;
    bool cancelQuery = false;
};

// The road of a user: a capture from the simulated analyser, saved into a project file,
// a new project, and the file reopened from the recent list of the selection dialog.
TEST_F(ProjectOpenTest, CaptureSavedReopenedFromTheRecentListComesBackWhole)
{
    // The form side gets a pointer to this local object, so the backend list is emptied again at
    // the end of the test, before the object goes away.
    TSimUsbBackend backend;
    SetUsbBackends({&backend});
    ProgramFolder = root + "/opt/kel/";
    {
        // The inner block closes the file, and so flushes it, before the analyser is plugged in
        // and the project opened.
        QFile logic(ProgramFolder + "kml.bin");
        ASSERT_TRUE(logic.open(QIODevice::WriteOnly));
        logic.write(BuildSimLogicFile());
    }
    // Plugged in before the new project is made, since the project is expected to take its
    // hardware id from the analyser found.
    backend.Plug(std::make_shared<TSimKmcAnalyser>(*SimKmcModel("KMC20")));
    ASSERT_FALSE(Form().OpenProject(2));
    drain();
    EXPECT_EQ(CurrentHardwareId, HWID_KMC20);
    EXPECT_TRUE(Form().UntitledProject);
    // The waits of the acquisition object and of its driver are replaced by empty functions, so
    // polling runs at full speed. The driver can be reached only after the project has been
    // opened.
    Form().KMobj()->Wait = [](int32_t) {};
    auto *kmc = dynamic_cast<TKMC *>(Form().KMobj()->Driver());
    ASSERT_NE(kmc, nullptr);
    kmc->Pause = [](int32_t) {};
    Form().LAData()->Buffer()->SetCapacity(1 << 16);
    // The counter covers channels 0 to 7 and the serial line is channel 8, so the two signals
    // share no bit.
    Form().SigMan()->AddNewSignal("Counter", true, {}, SIGTYPE_BUS, true, false, 0xFF);
    Form().SigMan()->AddNewSignal("Serial", true, {}, SIGTYPE_BOOLEAN, true, false, 0x100);
    // The poll timer is called by hand, at most 40 times, until the driver reports the halted
    // state; the run button is not clicked before that.
    for (int i = 0; i < 40 && kmc->State != HWS_HALTED; ++i)
        Form().KMobj()->PollTimer();
    ASSERT_EQ(kmc->State, HWS_HALTED);
    QTest::mouseClick(Form().Runbtn, Qt::LeftButton, {}, Form().Runbtn->rect().center());
    // The first poll is made whatever InRun() says, so a run that becomes visible only with that
    // poll is not taken for finished. Sixty polls bound the wait.
    for (int i = 0; i < 60 && (i == 0 || Form().KMobj()->InRun()); ++i)
        Form().KMobj()->PollTimer();
    drain();
    TLADataBuff *buff = Form().LAData()->Buffer();
    ASSERT_GT(buff->Count, 100);
    const int32_t count = buff->Count;
    // Record 7 is kept as a sample of the content, to be compared after the reload together with
    // the count.
    const int64_t time7 = buff->GetTime(7), state7 = buff->GetState(7);
    auto *view = dynamic_cast<Twavegridwin *>(Form().MainWaveView());
    ASSERT_NE(view, nullptr);
    view->Axis().SetZoomIndex(14);
    // The index is read back instead of assuming 14, so the later comparison holds for whatever
    // value the axis accepted.
    const int32_t zoom = view->Axis().ZoomIndex;

    // "Save Project" on the untitled project asks for a name.
    files << path("bench.kmdat");
    QWidget *save = Form().findChild<QWidget *>("SPsave");
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    drain();
    ASSERT_EQ(fileDialogs, QStringList{"Save (Untitled) Project As...."});
    ASSERT_TRUE(QFile::exists(path("bench.kmdat")));
    EXPECT_FALSE(Form().UntitledProject);
    EXPECT_EQ(Form().windowTitle(), "Kelmorat - " + path("bench.kmdat"));
    EXPECT_EQ(mru().value(0), path("bench.kmdat"));

    // A new project replaces it.
    ASSERT_FALSE(Form().OpenProject(2));
    // After this the signals and title are those of an empty project, so whatever is found after
    // the reopen must have come from the file.
    drain();
    EXPECT_EQ(Form().SigMan()->SignalCount(), 0);
    EXPECT_EQ(Form().windowTitle(), "Kelmorat - {Untitled Project}");

    // The selection dialog: Enter in the recent list reopens the file.
    InstallProjectSelection(Form());
    QStringList shown;
    // A second layer over the fixture's runner: the selection dialog is handled here and all
    // others are passed on. It is shown without a modal loop, because the key press has to be sent
    // from this same function.
    auto runner = Form().Animan()->ModalRunner;
    Form().Animan()->ModalRunner = [&](QDialog &D) {
        auto *dialog = dynamic_cast<Tezstartup *>(&D);
        if (!dialog)
            return runner(D);
        shown << dialog->PathLabel->text();
        EXPECT_FALSE(dialog->Bloadlast->isEnabled()); // the current project is untitled
        dialog->show();
        QTest::keyClick(dialog->recentfilebox, Qt::Key_Return);
        return int(mrOk);
    };
    Form().StartupSelection(false, true, false, false);
    drain();
    ASSERT_EQ(shown.size(), 1);
    ASSERT_EQ(Form().SigMan()->SignalCount(), 2);
    EXPECT_EQ(Form().SigMan()->GetSignal(0)->Name, "Counter");
    EXPECT_EQ(Form().SigMan()->GetSignal(1)->Name, "Serial");
    // The buffer and, below, the wave view are fetched again after the reopen, so the test does
    // not rely on the old objects still being the ones in use.
    buff = Form().LAData()->Buffer();
    ASSERT_EQ(buff->Count, count);
    EXPECT_EQ(buff->GetTime(7), time7);
    EXPECT_EQ(buff->GetState(7), state7);
    EXPECT_TRUE(CaptureDataValid);
    view = dynamic_cast<Twavegridwin *>(Form().MainWaveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Axis().ZoomIndex, zoom);
    EXPECT_EQ(view->Model().Signals()->Count(), 2);
    EXPECT_FALSE(Form().UntitledProject);
    EXPECT_FALSE(Form().Modified());
    EXPECT_EQ(Form().windowTitle(), "Kelmorat - " + path("bench.kmdat"));
    backend.UnplugAll();
    SetUsbBackends({});
}

// The Marker Time/Delta window of a reopened project draws its "T >> M1" row at once, with
// the marker the project brought back.
TEST_F(ProjectOpenTest, MarkerWindowOfAReopenedProjectDrawsItsRows)
{
    newProject();
    Form().resize(1200, 800);
    Form().show();
    auto *view = dynamic_cast<Twavegridwin *>(Form().MainWaveView());
    ASSERT_NE(view, nullptr);
    // The menu command places M1 at the centre of the view, so centring on 300 gives the marker
    // the time that is checked after the reload.
    view->Axis().SetCenterTime(300);
    view->MenuItem("SetMarkerM1")->trigger();
    // Searches the window list on each call, because a pointer taken before a reopen may no longer
    // name the current window. Entries whose window is gone hold null and fail the cast.
    const auto markerWindow = [this]() -> Tmarkertimewin * {
        for (const auto &w : Form().WinMan()->Windows())
            if (auto *m = dynamic_cast<Tmarkertimewin *>(w.data()))
                return m;
        return nullptr;
    };
    // Triggering an action does not open its menu, so the signal that opening would send is
    // emitted by hand for each submenu before the item is looked up.
    for (QMenu *m : Form().MainPopupMenu->findChildren<QMenu *>())
        emit m->aboutToShow();
    Form().MenuItem("MarkerTimeDelta1")->trigger();
    drain();
    Tmarkertimewin *win = markerWindow();
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(win->AddPair(0, 1));
    // Rows of the window's box holding pixels of marker M1's colour.
    const auto m1Rows = [](Tmarkertimewin &W) {
        W.show();
        const QImage image = W.CRTbox->grab().toImage();
        const QRgb colour = ToQColor(GetMarkerColor(1)).rgb();
        int rows = 0;
        // The pixel must match the colour exactly, and the inner loop stops at the first match, so
        // a row counts once however many marker pixels it holds.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour) {
                    ++rows;
                    break;
                }
        return rows;
    };
    // Checked before saving as well: it shows that the colour search can find the row at all,
    // which gives the same check after the reload its meaning.
    ASSERT_GT(m1Rows(*win), 0);
    saveAs(path("markers.kmdat"));

    // The new project in between clears the form, so the marker and the pair can come back only
    // from the file.
    ASSERT_FALSE(Form().OpenProject(2));
    drain();
    // Mode 6 opens the file named in ReopenFile without a file dialog, which lets a test choose
    // the project directly.
    Form().ReopenFile = path("markers.kmdat");
    ASSERT_FALSE(Form().OpenProject(6));
    drain();
    const TMarker *m1 = Form().Markers()->GetMarker(1);
    ASSERT_TRUE(m1->enabled);
    EXPECT_EQ(m1->time, 300);
    win = markerWindow();
    ASSERT_NE(win, nullptr);
    ASSERT_EQ(win->Pairs().size(), 1u);
    EXPECT_GT(m1Rows(*win), 0);
}

// Files of the protected folders are opened as untitled copies; others in place and
// remembered; damaged files are refused with the current project kept.
TEST_F(ProjectOpenTest, OpenModesAndProtectedLocations)
{
    newProject();
    saveAs(path("good.kmdat"));
    for (const QString &copy : {examples("ex.kmdat"), templates("tp.kmdat")})
        ASSERT_TRUE(QFile::copy(path("good.kmdat"), copy));
    QFile bad(path("bad.kmdat"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The length is given because the text holds zero bytes, where a plain C string would end: 17
    // characters and a zero, 8 characters and a zero, then one more zero for the empty line, 28 in
    // all.
    bad.write(QByteArray("Product=$5a3c1001\0Format=6\0\0", 28));
    bad.close();
    int selections = 0;
    // Answers the analyser selection with a fixed id and mode and counts the calls, so a case can
    // tell whether the user would have been asked.
    Form().SelectAnalyzerHook = [&](uint32_t &Id, int32_t &Mode) {
        ++selections;
        Id = 0x5A3C1002;
        Mode = 1;
        return true;
    };

    struct TCase
    {
        const char *Name;
        int32_t Mode;
        QString File;   // answered in the open dialog ("" cancels)
        bool Failed;    // OpenProject's result
        QString Notice; // the box shown first, "" none
        bool Untitled;
        int Selections; // analyser selections asked
        int Signals;
    };
    // The same example file appears twice: through the open dialog (mode 4) it brings a notice
    // first, through the example choice (mode 1) it does not, and both give an untitled project.
    // Only the template asks for an analyser.
    const TCase cases[] = {
        {"example", 4, examples("ex.kmdat"), false, "Protected Examples Location", true, 0, 2},
        {"template", 4, templates("tp.kmdat"), false, "Possible Template File", true, 1, 2},
        {"in place", 4, path("good.kmdat"), false, "", false, 0, 2},
        {"cancelled dialog", 4, "", true, "", false, 0, 2},
        {"damaged", 4, path("bad.kmdat"), true, "Information", false, 0, 2},
        {"example copy", 1, examples("ex.kmdat"), false, "", true, 0, 2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Start each case from the titled good project.
        Form().ReopenFile = path("good.kmdat");
        // This reopen may show boxes or ask for an analyser itself, so the records are cleared
        // after it and not before.
        ASSERT_FALSE(Form().OpenProject(6));
        drain();
        dialogTexts.clear();
        selections = 0;
        // For the cancelled case this queues one empty name, which the hook returns just as it
        // would for an empty queue.
        files = QStringList{c.File};
        EXPECT_EQ(Form().OpenProject(c.Mode), c.Failed);
        drain();
        // value(0) of an empty list is a null string, which compares equal to "", so "" in the
        // table means that no box was shown.
        EXPECT_EQ(dialogTexts.value(0), c.Notice);
        EXPECT_EQ(Form().UntitledProject, c.Untitled);
        EXPECT_EQ(selections, c.Selections);
        EXPECT_EQ(Form().SigMan()->SignalCount(), c.Signals);
        if (c.Untitled) {
            EXPECT_EQ(ExpandFolderMacros(Prefs.ProjectPath), tempProject());
        }
    }
    // The protected originals were never written; only the file opened in place is recent.
    EXPECT_EQ(readAll(examples("ex.kmdat")), readAll(path("good.kmdat")));
    EXPECT_FALSE(mru().contains(examples("ex.kmdat")));
    EXPECT_EQ(mru().value(0), path("good.kmdat"));

    // A missing last project opens nothing, silently; a missing file named on the command
    // line is reported.
    Prefs.ProjectPath = path("gone.kmdat");
    dialogTexts.clear();
    EXPECT_TRUE(Form().OpenProject(5));
    EXPECT_TRUE(dialogTexts.isEmpty());
    Form().CommandLine = {"-x", path("gone.kmdat")};
    Form().ReadCommandLine(Form().CommandLine);
    EXPECT_TRUE(Form().OpenProject(7));
    EXPECT_EQ(dialogTexts, QStringList{"Project Not Found"});

    // A project named relatively is known by its absolute, clean path: once in the recent
    // list, and so in the caption.
    const QString before = QDir::currentPath();
    // From the opt folder both names lead to the same file: "../Documents" goes up one level, and
    // "kel/.././.." enters kel, leaves it and goes up again. The doubled slash must vanish too.
    ASSERT_TRUE(QDir::setCurrent(root + "/opt"));
    for (const QString &given : {QStringLiteral("../Documents/good.kmdat"),
                                 QStringLiteral("kel/.././../Documents//good.kmdat")}) {
        SCOPED_TRACE(given.toStdString());
        Form().ReadCommandLine({given});
        EXPECT_FALSE(Form().OpenProject(7));
        drain();
        EXPECT_EQ(Form().windowTitle(), "Kelmorat - " + path("good.kmdat"));
        EXPECT_EQ(mru().value(0), path("good.kmdat"));
        EXPECT_EQ(mru().count(path("good.kmdat")), 1);
    }
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(before);
}

// Leaving a new-project choice keeps the untitled project's file and captures.
TEST_F(ProjectOpenTest, CancelledNewProjectChoicesKeepTheUntitledFiles)
{
    newProject();
    saveAs(tempProject());
    // Saving made the project a titled one, so the flag is set back by hand; the file at the
    // temporary path then stands for the untitled project on disk.
    Form().UntitledProject = true;
    // The capture lies in a folder named after the project file without its extension, beside that
    // file.
    const QString capture = root + "/Documents/Quorbanix/Kelmorat/Tempfiles/new/new.1";
    QDir().mkpath(QFileInfo(capture).path());
    QFile c(capture);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write("capture");
    c.close();
    const QByteArray before = readAll(tempProject());

    files.clear();
    // Three ways into a new project are left at their own question. The old files may be dropped
    // only once the choice is made, so each call must return true and leave file, capture and
    // signals alone.
    EXPECT_TRUE(Form().OpenProject(1)); // example dialog cancelled
    Form().SelectAnalyzerHook = [](uint32_t &, int32_t &) { return false; };
    EXPECT_TRUE(Form().OpenProject(2)); // analyser selection cancelled
    Form().SelectTemplateHook = [] { return QString(); };
    EXPECT_TRUE(Form().OpenProject(10)); // no template chosen
    EXPECT_EQ(readAll(tempProject()), before);
    EXPECT_TRUE(QFile::exists(capture));
    EXPECT_EQ(Form().SigMan()->SignalCount(), 2);
}

// Runs Save As through its name rules, one per case: which boxes appear, which file is written and
// whether a reopen is posted. A refused name leads to another file dialog, so such cases queue a
// second name.
TEST_F(ProjectOpenTest, SaveAsRules)
{
    newProject();
    saveAs(path("titled.kmdat"));
    saveAs(path("other.kmdat"));
    Form().ReopenFile = path("titled.kmdat");
    ASSERT_FALSE(Form().OpenProject(6));
    drain();

    struct TCase
    {
        const char *Name;
        bool Untitled;
        QStringList Files;
        QList<int32_t> Choices; // option query: 0 Overwrite, 1 another name
        QStringList Boxes;      // captions of the boxes shown
        QString Saved;          // the file written, "" none
        int32_t Reopen;         // open mode of the posted reopen, -1 none
    };
    // In the overwrite case the first answer, 1, asks for a name again; the second dialog gives
    // the same name and 0 accepts it, hence two equal captions. NEW.kmdat shows that the reserved
    // name is matched without regard to case. An untitled project, or one saved onto its own file,
    // posts no reopen.
    const TCase cases[] = {
        {"extension in capitals",
         false,
         {path("caps.KMDAT")},
         {},
         {"Invalid File Extention: [.KMDAT]"},
         path("caps.kmdat"),
         6},
        {"no extension", false, {path("plain")}, {}, {}, path("plain.kmdat"), 6},
        {"reserved name while untitled",
         true,
         {path("NEW.kmdat"), path("fresh.kmdat")},
         {},
         {"Reserved Temporary Filename"},
         path("fresh.kmdat"),
         -1},
        {"examples folder",
         false,
         {examples("x.kmdat"), path("y.kmdat")},
         {},
         {"Reserved Storage Locations"},
         path("y.kmdat"),
         6},
        {"existing, another name, then overwrite",
         false,
         {path("other.kmdat"), path("other.kmdat")},
         {1, 0},
         {"This Project Already Exists...", "This Project Already Exists..."},
         path("other.kmdat"),
         6},
        {"its own file",
         false,
         {path("titled.kmdat")},
         {0},
         {"This Project is already open..."},
         path("titled.kmdat"),
         -1},
        {"cancelled", false, {}, {}, {}, "", -1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Requests are not run between cases, so without this the reopen posted by one case would
        // be found by the next.
        ResetRequestQueue();
        // Path, untitled flag and modified flag are set directly, which gives each case the same
        // start without opening a project again.
        Prefs.ProjectPath = CollapseFolderMacros(path("titled.kmdat"));
        Form().UntitledProject = c.Untitled;
        Form().SetModified(true);
        files = c.Files;
        choices = c.Choices;
        dialogTexts.clear();
        // Removed so that finding the file afterwards proves it was written. The other and titled
        // projects stay, because their cases depend on the file being there already.
        if (!c.Saved.isEmpty() && c.Saved != path("other.kmdat") && c.Saved != path("titled.kmdat"))
            QFile::remove(c.Saved);
        Form().SaveProjectAs("Save Project As....", false, false);
        // The capture history's own question ("Confirm") is not part of these rules.
        QStringList boxes(dialogTexts.begin(), dialogTexts.end());
        boxes.removeAll("Confirm");
        EXPECT_EQ(boxes, c.Boxes);
        EXPECT_TRUE(files.isEmpty());
        if (c.Saved.isEmpty()) {
            EXPECT_TRUE(Form().Modified());
            continue;
        }
        EXPECT_FALSE(Form().Modified());
        EXPECT_TRUE(QFile::exists(c.Saved));
        EXPECT_EQ(ExpandFolderMacros(Prefs.ProjectPath), c.Saved);
        // FindRequest gives an index into the ring, or a negative value when there is no such
        // request, so the ring is read only for a valid index.
        const int32_t at = FindRequest(REQ_OPENPROJECT);
        EXPECT_EQ(at >= 0 ? int32_t(RequestRing[size_t(at)].Value) : -1, c.Reopen);
    }
}

// A Save As moves the project (path, history folder, caption, reopen) only once its new
// file is written; a file that cannot be created offers another name.
TEST_F(ProjectOpenTest, FailedSaveAsLeavesTheProjectWhereItWas)
{
    newProject();
    saveAs(path("titled.kmdat"));
    Form().ReopenFile = path("titled.kmdat");
    ASSERT_FALSE(Form().OpenProject(6));
    drain();
    const QString caption = Form().windowTitle();
    // The capture history folder follows the project's path, so it is kept here to show that a
    // failed save has not moved it.
    const QString history = Form().Capman()->Folder;
    ASSERT_FALSE(history.isEmpty());

    ResetRequestQueue();
    Form().SetModified(true);
    files = {path("moved.kmdat")};
    {
        // The limit of 2000 applies only inside this block. It is too small for the project, so
        // the write fails after the name has been accepted, and no partial file may stay behind.
        TFileSizeLimit full(2000);
        Form().SaveProjectAs("Save Project As....", true, false);
    }
    EXPECT_FALSE(QFile::exists(path("moved.kmdat")));
    EXPECT_EQ(ExpandFolderMacros(Prefs.ProjectPath), path("titled.kmdat"));
    EXPECT_EQ(Form().Capman()->Folder, history);
    EXPECT_EQ(Form().windowTitle(), caption);
    EXPECT_TRUE(Form().Modified());
    EXPECT_LT(FindRequest(REQ_OPENPROJECT), 0);
    EXPECT_LT(FindRequest(REQ_SAVEPROJECT), 0);

    // Not creatable: OK in the error box runs Save As again, and the name chosen there wins.
    ResetRequestQueue();
    fileDialogs.clear();
    // The folder "no/such" does not exist, so the first name cannot be created. The OK set below
    // answers the error box and leads to the second dialog, which takes the second name.
    files = {path("no/such/x.kmdat"), path("good.kmdat")};
    answer = mrOk;
    Form().SaveProjectAs("Save Project As....", false, false);
    EXPECT_EQ(fileDialogs,
              (QStringList{"Save Project As....", "Error - Choose another Name or Location...."}));
    EXPECT_TRUE(QFile::exists(path("good.kmdat")));
    EXPECT_EQ(ExpandFolderMacros(Prefs.ProjectPath), path("good.kmdat"));
    // The history folder is the new project's path without its extension and with a closing slash.
    EXPECT_EQ(Form().Capman()->Folder, path("good/"));
    EXPECT_FALSE(Form().Modified());
    const int32_t at = FindRequest(REQ_OPENPROJECT);
    ASSERT_GE(at, 0);
    EXPECT_EQ(RequestRing[size_t(at)].Text, path("good.kmdat"));
}

// The status windows of a load and a save: the load's window names the file and its steps
// and stays for the post-load steps, which close it; a save shows its steps in a bar
// "Saving File"; a large capture is embedded under a window with Cancel, and a cancel keeps
// the file as it was.
TEST_F(ProjectOpenTest, LoadAndSaveShowTheirStatusWindows)
{
    newProject();
    saveAs(path("shown.kmdat"));
    TAniman *a = Form().Animan();
    // Searches from the end of the window list, so among windows of the same kind and message the
    // last one in the list is returned. Empty entries are skipped.
    const auto find = [a](uint8_t Kind, const QString &Message) -> Tkmanimate * {
        for (int i = a->Windows().Count() - 1; i >= 0; --i)
            if (Tkmanimate *w = a->Windows().Item(i); w && w->Kind == Kind && w->Message == Message)
                return w;
        return nullptr;
    };
    Form().ReopenFile = path("shown.kmdat");
    // The queue is deliberately not run yet: the status window must still be open while the
    // post-load requests are waiting.
    ASSERT_FALSE(Form().OpenProject(6));
    const auto *load =
        dynamic_cast<TkmLoadAnimate *>(find(skLoadStatus, QStringLiteral("Loading Project: ")));
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->Detail, QStringLiteral("shown.kmdat"));
    EXPECT_EQ(load->LabInfo->text(), QStringLiteral("Validating Signals Definitions"));
    EXPECT_FALSE(load->CloseRequested);
    // The id is kept because the window may be gone after the queue has run, and the pointer must
    // not be used then. A lookup by id gives null or a window already asked to close.
    const int32_t loadId = CaptureStatusId;
    EXPECT_NE(loadId, 0);
    drain();
    EXPECT_EQ(CaptureStatusId, 0);
    const Tkmanimate *ended = a->Windows().FindById(loadId);
    EXPECT_TRUE(!ended || ended->CloseRequested);

    // SaveProjectFile returns true for success, the opposite of OpenProject.
    ASSERT_TRUE(Form().SaveProjectFile(path("shown.kmdat")));
    const auto *bar = dynamic_cast<TkmBaranimate *>(find(skBar, QStringLiteral("Saving File")));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Max, 11);
    EXPECT_EQ(bar->LabMessage->text(), QStringLiteral("Saving Embedded Capture"));
    EXPECT_TRUE(bar->CloseRequested);

    TLADataBuff *buff = Form().LAData()->Buffer();
    // Ten records above the progress threshold, just enough for the capture to be embedded under
    // the window with Cancel.
    const int32_t n = int32_t(CaptureProgressRecords) + 10;
    buff->SetCapacity(n);
    buff->Clear();
    for (int32_t i = 0; i < n; ++i)
        buff->Append(int64_t(i) * 3, i & 7);
    buff->FinishCapture(n / 2, n);
    Form().SetModified(true);
    const QByteArray before = readAll(path("shown.kmdat"));
    // The save returns only when it is over, so the click has to come from within it. A timer with
    // interval 0 fires whenever events are handled during the save and does nothing until the
    // cancel window exists.
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto *w = dynamic_cast<TkmBarCananimate *>(
                find(skBarCancel, QStringLiteral("Embedding Current Capture"))))
            w->CancelClick();
    });
    cancel.start(0);
    dialogTexts.clear();
    EXPECT_FALSE(Form().SaveProjectFile(path("shown.kmdat")));
    cancel.stop();
    // Equal bytes show that a cancelled save leaves the earlier file whole; the project also stays
    // modified, so the unsaved capture is not taken for saved.
    EXPECT_EQ(readAll(path("shown.kmdat")), before);
    EXPECT_TRUE(Form().Modified());
    EXPECT_EQ(dialogTexts.size(), 1);
}

// Of p0 to p29 the three oldest fall out, which leaves p29 first and p3 last. Adding p10 again
// moves it to the front without making the list longer.
TEST_F(ProjectOpenTest, RecentListKeepsTwentySevenDistinctEntriesNewestFirst)
{
    for (int i = 0; i < 30; ++i)
        Form().AddRecentFile(path(QString("p%1.kmdat").arg(i)));
    QStringList list = mru();
    ASSERT_EQ(list.size(), 27);
    EXPECT_EQ(list.first(), path("p29.kmdat"));
    EXPECT_EQ(list.last(), path("p3.kmdat"));
    Form().AddRecentFile(path("p10.kmdat"));
    Form().AddRecentFile(tempProject()); // the temporary project is never listed
    list = mru();
    EXPECT_EQ(list.size(), 27);
    EXPECT_EQ(list.first(), path("p10.kmdat"));
    EXPECT_EQ(list.count(path("p10.kmdat")), 1);
    QStringList listed;
    Form().FillRecentProjects(listed);
    // The form offers only 24 of the 27 stored entries.
    EXPECT_EQ(listed.size(), 24);
    // Stored with the folder macro.
    IniFile ini;
    ini.Load(PrefsFileName());
    EXPECT_TRUE(ini.ReadString("MRU", "0").startsWith("{userDocs}"));
}

TEST_F(ProjectOpenTest, SelectionDialogListAndKeys)
{
    // Opening the temporary object creates an empty file and closes it at once. Only cur.kmdat
    // exists: the button for the last project depends on that, while b.kmdat is listed without
    // being on disk.
    ASSERT_TRUE(QFile(path("cur.kmdat")).open(QIODevice::WriteOnly));
    struct TCase
    {
        const char *Name;
        QString Current;
        QStringList Recent;
        bool LastEnabled;
        QStringList Lines;
        QString Label;
    };
    // The current project is put in front of the recent ones unless it is already there, so both
    // middle cases give the same two lines. A temporary or deleted current project is left out and
    // its button disabled.
    const TCase cases[] = {
        {"nothing yet", tempProject(), {}, false, {}, "{no recent project history}"},
        {"current is the newest",
         path("cur.kmdat"),
         {path("cur.kmdat"), path("b.kmdat")},
         true,
         {" 1.  cur", " 2.  b"},
         path("cur.kmdat")},
        {"current listed first",
         path("cur.kmdat"),
         {path("b.kmdat")},
         true,
         {" 1.  cur", " 2.  b"},
         path("cur.kmdat")},
        {"current deleted",
         path("gone.kmdat"),
         {path("b.kmdat")},
         false,
         {" 1.  b"},
         "{Choose a Project Below or one of the options above}"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Tezstartup d(nullptr, c.Current, c.Recent);
        d.FormShow();
        EXPECT_EQ(d.Bloadlast->isEnabled(), c.LastEnabled);
        QStringList lines;
        for (int i = 0; i < d.recentfilebox->count(); ++i)
            lines << d.recentfilebox->item(i)->text();
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(d.recentfilebox->isEnabled(), !c.Lines.isEmpty());
        EXPECT_EQ(d.PathLabel->text(), c.Label);
        // Enter in the list chooses its selected line, when there is one.
        d.show();
        // A picture of the dialog is written only when the environment variable names a file; the
        // checks do not depend on it.
        if (!qEnvironmentVariableIsEmpty("KEL_GRAB") && c.LastEnabled)
            d.grab().save(qEnvironmentVariable("KEL_GRAB"));
        QTest::keyClick(d.recentfilebox, Qt::Key_Return);
        EXPECT_EQ(d.result() == QDialog::Accepted, !c.Lines.isEmpty());
        // Mode 6 is the open mode for a chosen recent file. An empty list accepts nothing and
        // leaves the mode at 0.
        EXPECT_EQ(d.ChosenMode, c.Lines.isEmpty() ? 0 : 6);
    }

    // Each key is paired with the open mode it chooses; -1 marks the keys that close the dialog
    // without a choice, where ChosenMode stays 0.
    const std::pair<Qt::Key, int32_t> keys[] = {
        {Qt::Key_N, 10}, {Qt::Key_E, 1}, {Qt::Key_O, 4}, {Qt::Key_X, -1}, {Qt::Key_C, -1}};
    for (const auto &[key, mode] : keys) {
        SCOPED_TRACE(int(key));
        Tezstartup d(nullptr, tempProject(), {});
        d.ShowStartupControls(true);
        d.FormShow();
        d.show();
        QTest::keyClick(&d, key, Qt::NoModifier);
        EXPECT_EQ(d.result(), mode < 0 ? QDialog::Rejected : QDialog::Accepted);
        EXPECT_EQ(d.ChosenMode, mode < 0 ? 0 : mode);
        EXPECT_TRUE(d.Ck_dostartup->isVisibleTo(&d));
    }
}

// The toolbar's commands and their menus.
TEST_F(ProjectOpenTest, ToolbarCommands)
{
    QList<QMenu *> popped;
    // The menu is recorded instead of being popped up, so its actions can be read and triggered
    // without waiting for a user.
    Form().PopupMenuHook = [&](QMenu *Menu, const QPoint &) { popped << Menu; };
    ASSERT_FALSE(Form().OpenProject(2));
    drain();
    Form().BdeletesigClick();
    ASSERT_EQ(popped.size(), 1);
    ASSERT_EQ(popped[0]->actions().size(), 1); // only the title
    EXPECT_EQ(popped[0]->actions()[0]->text(), "Select Signal to Delete");
    EXPECT_TRUE(popped[0]->actions()[0]->isChecked());

    Form().SigMan()->AddNewSignal("A", true, QString(), SIGTYPE_BOOLEAN, true, false, 1);
    Form().SigMan()->AddNewSignal("B", true, QString(), SIGTYPE_BOOLEAN, true, false, 2);
    Form().BdeletesigClick();
    // The title plus one action for each signal.
    ASSERT_EQ(popped.last()->actions().size(), 3);
    for (QAction *a : popped.last()->actions())
        if (a->text().startsWith("A\t"))
            a->trigger();
    ASSERT_EQ(Form().SigMan()->SignalCount(), 1);
    EXPECT_EQ(Form().SigMan()->GetSignal(0)->Name, "B");

    // The feature-window menu of the main menu, under the button.
    Form().BaddwindowClick();
    EXPECT_EQ(popped.last(), Form().NewWinPopupMenu1);

    // The search manager is opened once and then brought forward.
    struct TSSearch : Tbasekmform
    {
        using Tbasekmform::Tbasekmform;
        void DoCommand(int32_t) override {}
    };
    Form().WinMan()->RegisterWindowClass<TSSearch>(TWindowClass::Of<TSSearch>("TSSearch"));
    Form().BsearchmanClick();
    QWidget *first = Form().WinMan()->FindWindowOfClass(typeid(TSSearch));
    ASSERT_NE(first, nullptr);
    Form().BsearchmanClick();
    int count = 0;
    for (const auto &w : Form().WinMan()->Windows())
        count += w && dynamic_cast<TSSearch *>(w.data()) ? 1 : 0;
    EXPECT_EQ(count, 1);

    // Pages of the project settings.
    struct Settings : TSettingsService
    {
        // The list lives in the test because the service itself is moved into the form; through
        // this pointer the pages stay readable afterwards.
        QList<int32_t> *pages;
        void ShowPage(int32_t Page) override { *pages << Page; }
    };
    QList<int32_t> pages;
    auto s = std::make_unique<Settings>();
    s->pages = &pages;
    Form().SetSettingsService(std::move(s));
    Form().BconfigureClick();
    Form().signalsetup1Click();
    Form().TriggerSetup1Click();
    Form().AnalyzerOptions1Click();
    Form().AcquisitionOptions1Click();
    EXPECT_EQ(pages, (QList<int32_t>{-1, 0, 1, 2, 3}));

    // Exit refused by the save question leaves the program running.
    Form().SetModified(true);
    answer = mrCancel;
    Form().Exit1Click();
    EXPECT_FALSE(AppClosing);
}

// A version-1.0 file: flat keys, signals by bit mask and the 18-channel capture words.
TEST_F(ProjectOpenTest, VersionOneFilesAreImported)
{
    QByteArray bytes;
    // Each line of the header ends in a zero byte, and an empty line closes the header before the
    // capture words begin.
    const auto line = [&](const QByteArray &L) { bytes += L + '\0'; };
    line("Product=KMC20");
    line("Format=1");
    line("Version=1.0");
    line("Date=01/01/05");
    line("CenterTime=77");
    line("CursorXTime=-5");
    line("CursorYTime=9");
    line("samples=3");
    line("trigsample=1");
    line("WF0name=Clock");
    line("WF0bitmask=1");
    line("WF0enabled=1");
    line("WF1name=Pair");
    line("WF1bitmask=6");
    line("WF1enabled=0");
    line("");
    // A word holds the channel states in its low 18 bits and the time above them, so the first is
    // time 10 with state 1. The bytes are written lowest first.
    for (const uint64_t w :
         {(uint64_t(10) << 18) | 1, (uint64_t(20) << 18) | 6, (uint64_t(30) << 18) | 7}) {
        for (int b = 0; b < 8; ++b)
            bytes += char((w >> (8 * b)) & 0xFF);
    }
    QFile f(path("old.dat"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    Form().ReopenFile = path("old.dat");
    ASSERT_FALSE(Form().OpenProject(6));
    drain();
    EXPECT_EQ(CurrentHardwareId, HWID_KMC20);
    ASSERT_EQ(Form().SigMan()->SignalCount(), 2);
    EXPECT_EQ(Form().SigMan()->GetSignal(0)->Name, "Clock");
    EXPECT_TRUE(Form().SigMan()->GetSignal(0)->Enabled);
    // Masks 1 and 6 together give 7, so the channels of the disabled second signal count as well.
    EXPECT_EQ(Form().SigMan()->GetUsedChannels(), 7);
    // The old X and Y cursors become markers 1 and 2 with their times unchanged.
    EXPECT_EQ(Form().Markers()->GetMarker(1)->time, -5);
    EXPECT_EQ(Form().Markers()->GetMarker(2)->time, 9);
    TLADataBuff *buff = Form().LAData()->Buffer();
    ASSERT_EQ(buff->Count, 3);
    // Times become relative to the trigger: record 1 is the trigger at time 20, so record 0 at
    // time 10 comes back as -10.
    EXPECT_EQ(buff->GetTime(0), -10);
    EXPECT_EQ(buff->GetState(1), 6);
    auto *view = dynamic_cast<Twavegridwin *>(Form().MainWaveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Model().Signals()->Count(), 2);
}

// Sections whose subsystem is not there come back unchanged; a mode change drops the
// capture and leaves the project modified.
TEST_F(ProjectOpenTest, UnknownSectionsSurviveAndModeChangesDropTheCapture)
{
    newProject();
    saveAs(path("keep.kmdat"));
    // Another writer's definitions in sections no manager here reads.
    QByteArray bytes = readAll(path("keep.kmdat"));
    // Lengths are given so that the closing zero byte belongs to both the search text and the
    // inserted line. The new line goes directly after its section heading.
    const QByteArray triggers("[Triggers]\0", 11);
    const qsizetype at = bytes.indexOf(triggers);
    ASSERT_GE(at, 0);
    bytes.insert(at + triggers.size(), QByteArray("TRGname=find me\0", 16));
    const QByteArray exports("[Export]\0", 9);
    ASSERT_GE(bytes.indexOf(exports), 0);
    // The position is looked up again because the first insertion may have moved this heading.
    bytes.insert(bytes.indexOf(exports) + exports.size(), QByteArray("count=1\0", 8));
    QFile f(path("keep.kmdat"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    Form().ReopenFile = path("keep.kmdat");
    ASSERT_FALSE(Form().OpenProject(6));
    drain();
    // The inserted lines made the file longer, so the full count also shows that the capture is
    // still found in it.
    ASSERT_EQ(Form().LAData()->Buffer()->Count, 100);
    saveAs(path("again.kmdat"));
    // The saved copy is read with the file reader alone, so the lines are checked as they stand in
    // the file and not as the form keeps them.
    TProjectFileReader r;
    QString error;
    ASSERT_TRUE(r.Open(path("again.kmdat"), error));
    r.ReadText();
    EXPECT_EQ(r.Section("Triggers").Lines(), QStringList{"TRGname=find me"});
    EXPECT_EQ(r.Section("Export").Lines(), QStringList{"count=1"});

    // The same file reopened in another mode.
    PostRequest(REQ_CHANGEHWMODE, nullptr, {}, 2);
    drain();
    EXPECT_EQ(CurrentHwMode, 2);
    EXPECT_EQ(Form().LAData()->Buffer()->Count, 0);
    EXPECT_EQ(Form().SigMan()->SignalCount(), 2);
    EXPECT_TRUE(Form().Modified());
    EXPECT_FALSE(Form().ModeChangePending);
}

} // namespace
} // namespace kel::test
