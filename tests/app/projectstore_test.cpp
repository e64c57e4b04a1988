/*
 * Saves and loads project files through TProjectStore against a live form and checks both the file
 * and what the form holds afterwards. The tests start from the same small project, two signals
 * over 600 samples, so a later count of 2 or 600 shows whether it survived. One test takes it
 * through a save and a load, one feeds the loader files it must refuse, and one makes saving fail.
 * The failure test replaces the form's dialog hooks with recorders, so the messages a user would
 * see can be compared as text.
 */
#include "app/projectfile.h"
#include "app/projectstore.h"
#include "appfixture.h"
#include "common/filesizelimit.h"
#include "core/LAData.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <cerrno>

namespace kel::test {

namespace {

class ProjectStoreTest : public AppFixture
{
protected:
    // An untitled project with two signals and a capture on their channels (0, 1 and 31).
    void buildProject()
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_FALSE(Form().OpenProject(2));
        Form().SigMan()->AddNewSignal("CLK", true, QString(), SIGTYPE_BOOLEAN, true, false, 1);
        Form().SigMan()->AddNewSignal("Bus", true, QString(), SIGTYPE_BUS, true, false,
                                      0x2 | (int64_t(1) << 31));
        TLADataBuff *buff = Form().LAData()->Buffer();
        ASSERT_NE(buff, nullptr);
        buff->SetCapacity(1000);
        buff->Clear();
        // Sample i carries the low three bits of i on channels 0, 1 and 31: 4 << 29 is bit 31, so
        // sample 7 becomes 0x80000003. The cast before the shift keeps that bit from overflowing a
        // 32-bit int.
        for (int i = 0; i < 600; ++i)
            buff->Append(int64_t(i) * 37, (i & 1) | (i & 2) | (int64_t(i & 4) << 29));
        // The trigger is sample 300 of 600.
        buff->FinishCapture(300, 600);
    }

    QString path(const QString &Name) const { return root + "/Documents/" + Name; }
};

} // namespace

TEST_F(ProjectStoreTest, SavedProjectLoadsBackWithItsSignalsAndCapture)
{
    buildProject();
    TProjectStore store(Form());
    // Set first, so that the check after the save can see the flag being cleared.
    Form().SetModified(true);
    QString error;
    ASSERT_TRUE(store.Save(path("a.kmdat"), TProjectStore::Project, error)) << error.toStdString();
    EXPECT_FALSE(Form().Modified());
    EXPECT_FALSE(Form().UntitledProject);
    EXPECT_EQ(Form().windowTitle(), "Kelmorat - " + path("a.kmdat"));

    TProjectFileReader r;
    ASSERT_TRUE(r.Open(path("a.kmdat"), error));
    r.ReadText();
    // The union of the two signals' masks: 0x1 and 0x80000002 give 0x80000003.
    EXPECT_EQ(r.Fields().Cmask, 0x3 | (int64_t(1) << 31));
    EXPECT_EQ(r.Fields().DF, 3);
    const QStringList order = {"[Linkman1]", "[SigMan]", "[Markers]",
                               "[LABuffer]", "[PRNCOM]", "[WBDockSite]"};
    // indexOf gives -1 for a section that is absent, so starting at -1 makes even a missing first
    // section fail.
    qsizetype last = -1;
    for (const QString &s : order) {
        const qsizetype at = r.Lines().indexOf(s);
        EXPECT_GT(at, last) << s.toStdString();
        last = at;
    }

    // Another project replaces it, then the file is loaded back.
    Form().SigMan()->DeleteAllSignals();
    // Without emptying the buffer, the 600 samples found after the load could be leftovers.
    Form().LAData()->Buffer()->Clear();
    QString warning;
    ASSERT_TRUE(store.Load(path("a.kmdat"), error, warning)) << error.toStdString();
    EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
    EXPECT_EQ(Form().SigMan()->SignalCount(), 2);
    TLADataBuff *buff = Form().LAData()->Buffer();
    ASSERT_EQ(buff->Count, 600);
    EXPECT_EQ(buff->TriggerIndex, 300);
    // Times count from the trigger: sample 300 was appended at 11100, so sample 0 reads -11100.
    EXPECT_EQ(buff->GetTime(0), -300 * 37);
    EXPECT_EQ(buff->GetState(7), 0x3 | (int64_t(1) << 31));
    EXPECT_FALSE(Form().Modified());
}

TEST_F(ProjectStoreTest, RefusedFilesLeaveTheCurrentProjectAlone)
{
    buildProject();
    TProjectStore store(Form());
    struct TCase
    {
        // Built with explicit lengths, because the data contains NUL bytes at which a plain C
        // string would end.
        QByteArray Bytes;
        const char *Message;
    };
    // The first and third entries differ in the case of the ID's hex digits: lower case is refused
    // as a product ID, while upper case gets as far as the format check.
    const TCase cases[] = {
        {QByteArray("Product=$5a3c1001\0Format=6\0\0", 28), "valid Quorbanix Product ID"},
        {QByteArray("Product=KMA-100\0Format=6\0\0", 26), "KMA-100"},
        {QByteArray("Product=$5A3C1001\0Format=7\0\0", 28), "unknown format"},
        {QByteArray("\xff\xfe garbage", 10), "valid Quorbanix Product ID"},
    };
    for (const TCase &c : cases) {
        QFile f(path("bad.kmdat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Bytes);
        // Closed before loading, so the buffered bytes have reached the disk.
        f.close();
        QString error, warning;
        EXPECT_FALSE(store.Load(path("bad.kmdat"), error, warning));
        EXPECT_TRUE(error.contains(c.Message)) << error.toStdString();
        EXPECT_EQ(Form().SigMan()->SignalCount(), 2);
        EXPECT_EQ(Form().LAData()->Buffer()->Count, 600);
    }
    QString error, warning;
    EXPECT_FALSE(store.Load(path("missing.kmdat"), error, warning));
    EXPECT_TRUE(error.startsWith("File Does Not Exist"));
}

TEST_F(ProjectStoreTest, FailedSavesKeepTheOldFileAndTheProjectModified)
{
    buildProject();
    TProjectStore store(Form());
    store.Install();
    QStringList fileDialogs, boxes;
    Form().FileDialogHook = [&](const TForm1::TFileDialogSpec &Spec) {
        fileDialogs << Spec.Title;
        return QString();
    };
    // Copied before being replaced; the recorder calls this copy, as calling ModalRunner itself
    // would recurse without end.
    const auto runner = Form().Animan()->ModalRunner;
    Form().Animan()->ModalRunner = [&, runner](QDialog &D) {
        if (auto *box = qobject_cast<QMessageBox *>(&D))
            boxes << box->text();
        return runner(D);
    };
    const auto bytes = [](const QString &Path) {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QFile old(path("keep.kmdat"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Known content that a failed save must leave byte for byte.
    old.write("previous");
    old.close();
    Form().SetModified(true);

    // A file that cannot be created: OK chooses another name through Save As, Cancel gives
    // up; nothing is written either way.
    for (const int choice : {mrOk, mrCancel}) {
        SCOPED_TRACE(choice);
        answer = choice;
        boxes.clear();
        fileDialogs.clear();
        // The path treats the regular file keep.kmdat as a directory, so the file cannot be
        // created whatever the user's permissions.
        EXPECT_FALSE(Form().SaveProjectFile(root + "/Documents/keep.kmdat/x.kmdat"));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith("Error Saving File:")) << boxes[0].toStdString();
        EXPECT_EQ(fileDialogs, choice == mrOk
                                   ? QStringList{"Error - Choose another Name or Location...."}
                                   : QStringList{});
        EXPECT_TRUE(Form().Modified());
    }
    EXPECT_EQ(bytes(path("keep.kmdat")), "previous");

    // A disk that fills up while the project is written: the old file stays, the user reads
    // the system's reason, the project stays unsaved and the recent list keeps its entries
    // (which is said too).
    answer = mrOk;
    boxes.clear();
    Form().AddRecentFile(path("first.kmdat"));
    Form().AddRecentFile(path("second.kmdat"));
    // Read after two entries were added, so the expected content holds both of them but not the
    // third.
    const QByteArray prefs = bytes(PrefsFileName());
    const QStringList documents = QDir(root + "/Documents").entryList(QDir::Files);
    {
        // Half the size of the preferences file, so rewriting even that file runs over the limit:
        // 400 bytes would get a limit of 200.
        TFileSizeLimit full(rlim_t(prefs.size() / 2));
        EXPECT_FALSE(Form().SaveProjectFile(path("keep.kmdat")));
        Form().AddRecentFile(path("third.kmdat"));
    }
    EXPECT_EQ(bytes(path("keep.kmdat")), "previous");
    EXPECT_EQ(bytes(PrefsFileName()), prefs);
    // The same listing as before means that the failed save left no partial or temporary file
    // behind.
    EXPECT_EQ(QDir(root + "/Documents").entryList(QDir::Files), documents);
    EXPECT_TRUE(Form().Modified());
    // One box for the project and one for the preferences, in the order of the two calls.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].startsWith("Error writing to File:")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(qt_error_string(EFBIG))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[1].startsWith("Error writing to File: \r" + PrefsFileName()))
        << boxes[1].toStdString();
}

} // namespace kel::test
