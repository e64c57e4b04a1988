// The export dialogs the way a user reaches them: a capture taken with a simulated analyser,
// the export command of a waveform row's menu, the dialog's own buttons.

#include "app/simkmcfixture.h"

#include "acquisition/Captureman.h"
#include "app/projectstore.h"
#include "coreui/formpos.h"
#include "platform/clock.h"
#include "settings/exports/PEDkinds.h"
#include "settings/exports/Seltimerange.h"
#include "settings/exportdialogs.h"
#include "signals/sighooks.h"
#include "waveview/kmwavegridwin.h"
#include "windows/WinManClass.h"
#include "windows/tablewin.h"

#include "core/timespans.h"

#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

namespace kel::test {
namespace {

// Drives the export through the main form and hands each opened export dialog to OnExport. A test
// calls connectKmc() and install() first, sets OnExport, and then triggers a menu command that
// opens the dialog.
class ExportUserPath : public SimKmcFixture
{
protected:
    void SetUp() override
    {
        SimKmcFixture::SetUp();
        out = root + "/Documents/exports";
        QDir().mkpath(out);
    }
    void TearDown() override
    {
        // The reverse of the set-up order: the dialogs were installed with the form's context, so
        // they are uninstalled before the base fixture is torn down.
        UninstallExportDialogs();
        SimKmcFixture::TearDown();
    }
    // The export dialogs over the main form, as the program installs them.
    void install()
    {
        TForm1 &f = Form();
        f.BuildGlobalTables(); // as at start-up: the time references among them
        InstallExportDialogs(f.Context());
        // Export dialogs are run by OnExport; message boxes as the fixture answers them.
        auto boxes = f.Animan()->ModalRunner;
        // The earlier runner is held by value, so boxes(D) reaches it and not this lambda again.
        // After a second install() the newer lambda catches the export dialogs, so OnExport still
        // runs once per dialog, while other dialogs pass through both to the fixture's own runner.
        f.Animan()->ModalRunner = [this, boxes](QDialog &D) {
            auto *d = dynamic_cast<TPEDform *>(&D);
            if (!d)
                return boxes(D);
            // No modal loop runs here, so the dialog is shown by hand and its first size pass is
            // settled before the test touches it.
            D.show();
            settle();
            OnExport(*d);
            D.hide();
            // The command gets mrCancel whatever OnExport did; the tests judge by the files, the
            // status text and the run count.
            return int(mrCancel);
        };
    }
    // Two steps with a tick after each, so that what the first tick brings up can run out at the
    // second.
    void settle()
    {
        clock.advance(2000);
        Form().Animan()->Tick();
        clock.advance(2000);
        Form().Animan()->Tick();
    }
    void capture()
    {
        click(Form().Runbtn);
        runToEnd();
        Tick(5);
    }
    // Opens the export command of the main view's row of the counter bus.
    void exportFromRowMenu()
    {
        auto *view = dynamic_cast<Twavegridwin *>(Form().MainWaveView());
        ASSERT_NE(view, nullptr);
        // Stands in for the mouse press on the row. It must be set before the menu is prepared,
        // and the caption checked next proves that the menu belongs to the counter's row.
        view->PressedRow = 0;
        view->PrepareSignalMenu();
        ASSERT_EQ(view->MenuItem("SignalMenu1")->text(), "Counter Menu");
        view->MenuItem("ExportSignal1")->trigger();
        Tick(3);
    }
    // Finds the index that ReferenceChosen takes by the reference's long name, so the tests don't
    // depend on the order of the table; -1 when no item has that name.
    static int32_t reference(const TPEDform &D, const char *LongName)
    {
        const auto &items = D.TimeRange11->Items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].LongName == QLatin1String(LongName))
                return int32_t(i);
        return -1;
    }
    // Splits a file into its rows. The final CR LF is cut off first, or the split would add an
    // empty row: "a", CR LF, "b", CR LF gives two entries. A file that can't be read or has no
    // final CR LF gives one marker text, which then fails the caller's comparison.
    static QStringList lines(const QString &Path)
    {
        QFile f(Path);
        if (!f.open(QIODevice::ReadOnly))
            return {"<missing>"};
        const QByteArray all = f.readAll();
        if (!all.endsWith("\r\n"))
            return {"<no CR LF at the end>"};
        return QString::fromUtf8(all.chopped(2)).split("\r\n");
    }

    FakeClock clock;
    QString out;
    // Must be set before a dialog opens, since calling an empty std::function throws. The tests'
    // lambdas refer to their own locals, so they are good only within that test.
    std::function<void(TPEDform &)> OnExport;
};

} // namespace

TEST_F(ExportUserPath, ExportTheCounterFromItsRowMenuThenEveryStoredCapture)
{
    connectKmc();
    install();
    GlobalSave = true;
    Form().resize(1200, 700);
    Form().show();
    for (int i = 0; i < 3; ++i)
        capture();
    TCapman &history = *Form().Capman();
    ASSERT_EQ(history.DB.StoredCount, 3);
    TSignal *counter = Form().SigMan()->GetSignal(0);
    ASSERT_EQ(counter->Name, "Counter");

    // Export: the whole capture of the counter bus into a file of the temporary folder.
    int runs = 0;
    // The count shows that the dialog really opened; without it the expectations in this lambda
    // could be skipped unnoticed. It also catches a failed assertion in exportFromRowMenu(), which
    // ends that helper but not the test.
    OnExport = [&](TPEDform &D) {
        ++runs;
        EXPECT_EQ(D.windowTitle(), "Export Signal - Counter");
        // false chooses the start of the range and true its end, as the two times checked next
        // show.
        D.TimeRange11->ReferenceChosen(false, reference(D, "Data Buffer Start"));
        D.TimeRange11->ReferenceChosen(true, reference(D, "Data Buffer End"));
        EXPECT_EQ(D.TimeRange11->FromTime, CaptureFirstTime);
        EXPECT_EQ(D.TimeRange11->ToTime, CaptureLastTime);
        settle();
        D.Setxpath(out + "/counter.csv");
        click(D.Bexport);
        settle();
        EXPECT_TRUE(D.StatusText().endsWith(" Exported")) << D.StatusText().toStdString();
    };
    exportFromRowMenu();
    ASSERT_EQ(runs, 1);
    // The path goes back into the signal.
    EXPECT_EQ(ExpandFolderMacros(counter->ExPath), out + "/counter.csv");

    // The file holds the signal's own rows: the same rows its export hands out.
    QStringList rows;
    // Collects the text of each row as the signal hands it out, to compare with the lines of the
    // file.
    counter->OnExportRow = [&](int64_t &, bool &) { rows << counter->ExportRow; };
    bool abort = false;
    counter->ExportData(1, true, CaptureFirstTime, CaptureLastTime, CaptureLastTime, abort);
    // The hook refers to the local list, so it is taken off before the dialog exports the same
    // signal again.
    counter->OnExportRow = {};
    const QStringList written = lines(out + "/counter.csv");
    EXPECT_EQ(written.first(), "Counter");
    // Keeps the comparison from passing on two nearly empty lists.
    EXPECT_GT(written.size(), 10);
    EXPECT_EQ(written, rows);

    // "Export ++": one file per stored capture, named after the capture.
    OnExport = [&](TPEDform &D) {
        ++runs;
        click(D.Bexportall);
        settle();
        EXPECT_FALSE(D.HistoryExporting());
    };
    exportFromRowMenu();
    ASSERT_EQ(runs, 2);
    QStringList expected;
    // Positions in the store count from 1, and the file names carry the capture's id, not its
    // position.
    for (int64_t pos = 1; pos <= 3; ++pos)
        expected << QStringLiteral("counter(%1).csv").arg(history.DB.IndexToId(pos));
    // Sorted as text to match the folder listing by name: ids 9, 10 and 11 would come as 10, 11,
    // 9. The counter.csv of the first export has no bracket, so the pattern leaves it out.
    expected.sort();
    EXPECT_EQ(QDir(out).entryList({"counter(*).csv"}, QDir::Files, QDir::Name), expected);
    for (const QString &name : expected)
        EXPECT_EQ(lines(out + '/' + name).first(), "Counter") << name.toStdString();
    // Going through the stored captures must end with the latest one current again.
    EXPECT_EQ(history.CurrentId, history.DB.LastId);
}

TEST_F(ExportUserPath, TheRawExportIsTheMergedExportWindowOfTheProject)
{
    connectKmc();
    install();
    Form().resize(1200, 700);
    Form().show();
    capture();
    TFormPosRec left;
    // Turns null when the window is destroyed, which tells a new window from the old one shown
    // again.
    QPointer<QWidget> first;
    int runs = 0;
    OnExport = [&](TPEDform &D) {
        ++runs;
        auto *m = dynamic_cast<TPEDmerged *>(&D);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(Form().WinMan()->IsRegistered(m));
        EXPECT_EQ(m->SigMan(), Form().SigMan());
        if (runs == 1) {
            first = m;
            ASSERT_NE(m->ItemOf("Counter"), nullptr);
            m->ItemOf("Counter")->setCheckState(Qt::Checked);
            D.TimeRange11->ReferenceChosen(false, reference(D, "Data Buffer Start"));
            D.TimeRange11->ReferenceChosen(true, reference(D, "Data Buffer End"));
            settle();
            D.Setxpath(out + "/raw.csv");
            click(D.Bexport);
            settle();
            EXPECT_TRUE(D.StatusText().endsWith(" Exported")) << D.StatusText().toStdString();
            // Moved off its opening place, so that the second run can't pass merely by opening at
            // the default position.
            m->move(m->pos() + QPoint(30, 20));
            GetFormPos(m, left, false);
            click(D.BClose);
            return;
        }
        // A new window (the project's windows were closed) opens where the last one was left.
        EXPECT_TRUE(first.isNull());
        TFormPosRec now;
        GetFormPos(m, now, false);
        EXPECT_EQ(QPoint(now.Left, now.Top), QPoint(left.Left, left.Top));
    };
    Form().MenuItem("RawExport1")->trigger();
    Tick(3);
    ASSERT_EQ(runs, 1);
    const QStringList written = lines(out + "/raw.csv");
    EXPECT_TRUE(written.first().endsWith("Counter")) << written.first().toStdString();
    EXPECT_GT(written.size(), 10);

    // Destroys the first window, so the second command has to make a new one.
    Form().WinMan()->CloseAllWindows();
    Form().MenuItem("RawExport1")->trigger();
    Tick(3);
    EXPECT_EQ(runs, 2);
    Form().WinMan()->CloseAllWindows(); // as closing the program does
}

TEST_F(ExportUserPath, TheRawExportWindowComesBackWithTheReopenedProject)
{
    connectKmc();
    install();
    // Installed before the capture, and used below to save the project that is opened again.
    TProjectStore store(Form());
    store.Install();
    Form().resize(1200, 700);
    Form().show();
    capture();
    QPoint left;
    int runs = 0;
    OnExport = [&](TPEDform &D) {
        ++runs;
        auto *m = dynamic_cast<TPEDmerged *>(&D);
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->ItemOf("Serial"), nullptr);
        if (runs == 1) {
            m->ItemOf("Serial")->setCheckState(Qt::Checked);
            settle();
            QPoint at;
            FitFormPosToWorkArea(QPoint(30, 40), m, at);
            m->move(at);
            // Read back from the window, as the fitted position may differ from the (30, 40) asked
            // for.
            left = m->pos();
            ASSERT_NE(left, QPoint(0, 0));
            click(D.BClose);
            return;
        }
        // Reopened: the columns and the place the project keeps.
        EXPECT_EQ(m->ItemOf("Serial")->checkState(), Qt::Checked);
        EXPECT_EQ(m->ItemOf("Counter")->checkState(), Qt::Unchecked);
        EXPECT_EQ(m->wflist->Count(), 1);
        EXPECT_EQ(m->pos(), left);
    };
    Form().MenuItem("RawExport1")->trigger();
    Tick(3);
    ASSERT_EQ(runs, 1);
    const QString project = root + "/Documents/raw.kmdat";
    QString error;
    ASSERT_TRUE(store.Save(project, TProjectStore::Project, error)) << error.toStdString();
    Form().ReopenFile = project;
    // A program started anew: no placement kept from this session.
    UninstallExportDialogs();
    install();
    // false is the expected result here. The requests still pending are then ticked down, for at
    // most 200 ticks, so that one that never ends fails the test and doesn't hang it.
    ASSERT_FALSE(Form().OpenProject(6));
    for (int i = 0; i < 200 && RequestCount > 0; ++i)
        Tick();
    Form().MenuItem("RawExport1")->trigger();
    Tick(3);
    EXPECT_EQ(runs, 2);
    Form().WinMan()->CloseAllWindows();
}
} // namespace kel::test
