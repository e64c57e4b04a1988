/*
 * Checks how the preferences find their file, and how they are written to it and read back. The
 * values live in globals, which the tests set, save, reset and load again. Some tests go through
 * real files below the fixture's root folder, where asking for the file name can itself copy an
 * older file; others work on an ini object in memory. One test limits the file size to make saving
 * fail.
 */
#include "appfixture.h"

#include "common/filesizelimit.h"

#include "core/inifile.h"

#include <QFile>
#include <cerrno>

namespace kel::test {
namespace {

class PrefsTest : public AppFixture
{
protected:
    QString vendor() const { return root + "/.config/Quorbanix/Kelmorat/"; }
    // Creates the missing folders first. A failing ASSERT leaves just this helper, not the test
    // that called it.
    void writeIni(const QString &Path, const QString &Text)
    {
        QDir().mkpath(QFileInfo(Path).path());
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text.toUtf8());
    }
    // A missing file and an empty one both give an empty string, so tests that need the difference
    // ask for existence separately.
    QString read(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(PrefsTest, FirstStartCopiesTheNewestOlderFile)
{
    struct Case
    {
        const char *name;
        QStringList present; // folders (relative to the vendor folder or "EXE") with a KM.ini
        QStringList emptyFolders;
        const char *taken; // whose file is copied; "" none
    };
    // The version folders are searched before the program folder. A 4.0 folder without a file
    // already ends the search, so the program folder's file is not taken in that row.
    const Case cases[] = {
        {"only 5.0", {"5.0"}, {}, "5.0"},
        {"7.0 before 5.0", {"7.0", "5.0"}, {}, "7.0"},
        {"4.0 folder without file stops the search", {"EXE"}, {"4.0"}, ""},
        {"program folder", {"EXE"}, {}, "EXE"},
        {"nothing", {}, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both places are emptied, so that a file from the previous row cannot be found and
        // copied.
        QDir(root + "/.config/Quorbanix").removeRecursively();
        QFile::remove(root + "/opt/kel/KM.ini");
        ProgramFolder = root + "/opt/kel/";
        for (const QString &f : c.present) {
            const QString path = f == "EXE" ? ProgramFolder + "KM.ini" : vendor() + f + "/KM.ini";
            // The folder name is written into the file as a value, which later tells which of the
            // files was copied.
            writeIni(path, "[prefs]\nautosave=1\n[Misc]\nslidendx=" + f + "\n");
        }
        for (const QString &f : c.emptyFolders)
            QDir().mkpath(vendor() + f);
        // The call does more than build a name: it creates the 8.0 folder and copies an older file
        // there. The row's files must therefore be in place before it.
        const QString path = PrefsFileName();
        EXPECT_EQ(path, vendor() + "8.0/KM.ini");
        EXPECT_TRUE(QDir(vendor() + "8.0").exists());
        if (*c.taken) {
            EXPECT_TRUE(read(path).contains(QString("slidendx=") + c.taken));
            // The old file stays.
            const QString old = QString(c.taken) == "EXE" ? ProgramFolder + "KM.ini"
                                                          : vendor() + c.taken + "/KM.ini";
            EXPECT_TRUE(QFile::exists(old));
        } else {
            EXPECT_FALSE(QFile::exists(path));
        }
    }
}

TEST_F(PrefsTest, RoundTripThroughTheFile)
{
    InitDefaultFolders();
    Prefs.AutoSave = true;
    Prefs.StartUpSel = false;
    Prefs.SlideIndex = 7;
    Prefs.ProjectPath = "{userDocs}Quorbanix/Kelmorat/Captures/mine.kmdat";
    PlaySounds = true;
    ShowVGrids = false;
    UseGutter = false;
    DRowH = 24;
    SnapToFrames = true;
    GradientMode = 1;
    // The colour is set for slot 2 and read back from theme 0 further down, although theme 7 is
    // selected before saving. The custom colours thus have to be stored whichever theme is
    // current.
    SetCustomThemeColor(2, 0x00123456);
    ThemeMarkerSets[5] = 4;
    ThemeMarkerLevels[14][3] = {33, 44};
    SelectTheme(7, true);
    const QString path = PrefsFileName();
    ASSERT_TRUE(SavePreferences(path));
    const QString text = read(path);
    EXPECT_TRUE(text.contains("Signal=$00123456"));
    // The key carries both indexes, 14 and 3, of the marker level set above, and 33 is its colour
    // level.
    EXPECT_TRUE(text.contains("THM14MS3ML=33"));

    // All three groups of globals are reset, so that the values checked below come from the file
    // and not from memory.
    ResetPreferences();
    ResetShellGlobals();
    ResetThemes();
    LoadPreferences(path);
    EXPECT_TRUE(Prefs.AutoSave);
    EXPECT_FALSE(Prefs.StartUpSel);
    EXPECT_EQ(Prefs.SlideIndex, 7);
    EXPECT_EQ(Prefs.ProjectPath, "{userDocs}Quorbanix/Kelmorat/Captures/mine.kmdat");
    EXPECT_TRUE(PlaySounds);
    EXPECT_FALSE(ShowVGrids);
    EXPECT_FALSE(UseGutter);
    EXPECT_EQ(DRowH, 24);
    EXPECT_TRUE(SnapToFrames);
    EXPECT_EQ(GradientMode, 1);
    EXPECT_EQ(GetThemeColorOf(0, 2), 0x00123456u);
    EXPECT_EQ(ThemeMarkerSets[5], 4);
    EXPECT_EQ(ThemeMarkerLevels[14][3].ColorLevel, 33);
    EXPECT_EQ(ThemeMarkerLevels[14][3].TextLevel, 44);
    EXPECT_EQ(CurrentTheme, 7);
}

// A disk that fills up: every save of KM.ini keeps the old file whole, and the first failure
// is said, once.
TEST_F(PrefsTest, AFullDiskKeepsTheOldFileAndSaysSoOnce)
{
    QStringList boxes;
    Form().Animan()->ModalRunner = [&](QDialog &D) {
        if (auto *box = qobject_cast<QMessageBox *>(&D))
            boxes << box->text();
        return int(mrOk);
    };
    Form().AddRecentFile(root + "/Documents/first.kmdat");
    Form().SavePreferences();
    const QString before = read(PrefsFileName());
    ASSERT_TRUE(before.contains("first.kmdat"));
    {
        // Half the size of the good file is the limit: with 600 bytes, writing stops at 300. The
        // block ends before the file is read again, which lifts the limit.
        TFileSizeLimit full(rlim_t(before.size() / 2));
        Form().SavePreferences();
        Form().AddRecentFile(root + "/Documents/second.kmdat");
        Form().SavePreferences();
    }
    EXPECT_EQ(read(PrefsFileName()), before);
    // Several saves were attempted under the limit, but one message is expected.
    ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
    EXPECT_TRUE(boxes[0].startsWith("Error writing to File: \r" + PrefsFileName() + "\r"))
        << boxes[0].toStdString();
    // The limit acts on the size of a file, so the system's reason is EFBIG and not the error of a
    // full disk.
    EXPECT_TRUE(boxes[0].contains(qt_error_string(EFBIG))) << boxes[0].toStdString();
}

TEST_F(PrefsTest, RowHeightIsRaisedToItsMinimum)
{
    struct Case
    {
        const char *text;
        int expected;
    };
    // The minimum depends on the gutter: 36 with it and 20 without. A height of 10 is raised to
    // one or the other, while 50 is kept.
    const Case cases[] = {{"[WView]\nDRowH=10\nUseGutter=1\n", 36},
                          {"[WView]\nDRowH=10\nUseGutter=0\n", 20},
                          {"[WView]\nDRowH=50\nUseGutter=1\n", 50}};
    for (const Case &c : cases) {
        IniFile ini;
        ini.SetText(c.text);
        ReadPreferences(ini);
        EXPECT_EQ(DRowH, c.expected) << c.text;
    }
}

TEST_F(PrefsTest, SavingKeepsTheStoredPathForTheTemporaryProjectAndErasesOnlyPrefs)
{
    IniFile ini;
    ini.SetText("[prefs]\nopenpath={userDocs}old.kmdat\nhandmade=1\n[WView]\nmine=2\n");
    // A project in the Tempfiles folder is not worth reopening, so the path stored earlier must
    // survive, although the rest of [prefs] is erased and written anew.
    Prefs.ProjectPath = "{userDocs}Quorbanix/Kelmorat/Tempfiles/new.kmdat";
    WritePreferences(ini);
    EXPECT_EQ(ini.ReadString("prefs", "openpath"), "{userDocs}old.kmdat");
    EXPECT_FALSE(ini.ValueExists("prefs", "handmade"));
    EXPECT_EQ(ini.ReadString("WView", "mine"), "2");
    // The order of the [prefs] keys as written.
    EXPECT_EQ(ini.Keys("prefs").first(), "autosave");
}

TEST_F(PrefsTest, PrinterIndexBeyondThePrintersIsIgnored)
{
    IniFile ini;
    ini.SetText("[prefs]\nprintindex=5\nlandscape=0\n");
    // Two printers allow the indexes 0 and 1. So 5 turns into -1, while the other keys of the
    // section are still read, and 1 is accepted.
    PrinterCountSource = [] { return 2; };
    ReadPreferences(ini);
    EXPECT_EQ(Prefs.PrintIndex, -1);
    EXPECT_FALSE(Prefs.Landscape);
    ini.SetText("[prefs]\nprintindex=1\n");
    ReadPreferences(ini);
    EXPECT_EQ(Prefs.PrintIndex, 1);
}

} // namespace
} // namespace kel::test
