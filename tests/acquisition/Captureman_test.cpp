#include "caphistfixture.h"

#include "common/filesizelimit.h"

#include "acquisition/hwif_controller.h"
#include "core/dialogtypes.h"
#include "core/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <limits>

using namespace kel;
using namespace kel::test;

namespace {

struct CaptureHistory : CapHistoryFixture
{
    void SaveMany(int N)
    {
        for (int i = 0; i < N; ++i) {
            Capture(20, uint64_t(i) + 100);
            ASSERT_FALSE(Save());
        }
    }
};

} // namespace

TEST_F(CaptureHistory, LocationBesideTheProject)
{
    EXPECT_EQ(man.Folder, dir.path() + "/proj/");
    EXPECT_EQ(man.FilePrefix, "{$5A3C1001-$00}.");
    EXPECT_TRUE(QFileInfo(man.Folder).isDir());
    man.SetCaptureFileId(17);
    EXPECT_EQ(man.CaptureFilePath, man.Folder + "{$5A3C1001-$00}.17");
    man.SetCaptureFileId(-5);
    EXPECT_EQ(man.CaptureFilePath, man.Folder + "{$5A3C1001-$00}.discard");
    EXPECT_EQ(man.TrackFilePath(), man.Folder + "{$5A3C1001-$00}.kmch");

    // A tag cannot lead the files out of the history folder.
    man.SetLocation(ProjectPath, "../../x", true);
    EXPECT_FALSE(man.FilePrefix.contains('/'));
}

TEST_F(CaptureHistory, TooLongPathDisablesTheHistory)
{
    const QString deep = dir.path() + '/' + QString(250 - dir.path().size() - 7, 'p') + ".kmdat";
    man.SetLocation(deep, HistoryTag, true);
    ASSERT_EQ(status.Messages.size(), 1);
    EXPECT_TRUE(status.Messages[0].startsWith("Error: Capture History File Path too Long:\r\r"));
    EXPECT_FALSE(man.HasLocation());
    Capture(20, 1);
    EXPECT_TRUE(Save());
    EXPECT_FALSE(QFileInfo::exists(man.Folder));
}

TEST_F(CaptureHistory, ComputeLimit)
{
    EXPECT_EQ(TCapman::ComputeLimit(true, 1, 0, 1), 1073741824);
    EXPECT_EQ(TCapman::ComputeLimit(true, 50, 0, 0), 52428800);
    EXPECT_EQ(TCapman::ComputeLimit(false, 50, 77, 0), 77);
    EXPECT_EQ(TCapman::ComputeLimit(true, 2000000000, 0, 9), INT64_MAX);
    EXPECT_EQ(man.SizeLimit, 52428800);
    EXPECT_EQ(man.FreeLimit, 104857600);
    EXPECT_EQ(man.CountLimit, 10);
}

TEST_F(CaptureHistory, CountLimitDeletesTheOldest)
{
    SaveMany(10);
    EXPECT_EQ(man.StoredCount, 10);
    SaveMany(1); // ten stored: nothing deleted before the new one
    EXPECT_EQ(man.StoredCount, 11);
    EXPECT_TRUE(QFile::exists(FileOf(1)));
    SaveMany(1); // eleven stored: one goes
    EXPECT_EQ(man.StoredCount, 11);
    EXPECT_FALSE(QFile::exists(FileOf(1)));
    EXPECT_EQ(man.DB.FirstId, 2);
    EXPECT_EQ(man.LastId, 12);
    const int64_t onDisk = TCapDB().Scan(man.Folder + man.FilePrefix);
    EXPECT_EQ(man.HistorySize, onDisk);
}

TEST_F(CaptureHistory, SizeDeletionKeepsTheLastCapture)
{
    SaveMany(3);
    man.DeleteOldestBySize(INT64_MAX);
    EXPECT_EQ(man.StoredCount, 1);
    EXPECT_TRUE(QFile::exists(FileOf(3)));
    EXPECT_EQ(man.HistorySize, QFileInfo(FileOf(3)).size());
}

TEST_F(CaptureHistory, LimitFlags)
{
    man.ApplyLimits(true, true, 0, 0, 100, 50, 2, true, true);
    EXPECT_EQ(FindRequest(REQ_SAVECAPTURE) >= 0, true);
    SaveMany(2);
    int32_t flags = 0;
    man.CheckLimits(flags);
    EXPECT_EQ(flags, CAPLMT_COUNT);
    FreeBytes = 1000;
    man.CheckLimits(flags);
    EXPECT_EQ(flags, CAPLMT_COUNT | CAPLMT_FREE | CAPLMT_DISKLOW);
    // Low free space deletes down to one capture before the next one is stored.
    man.EnforceLimits(flags);
    EXPECT_EQ(man.StoredCount, 1);
    EXPECT_EQ(flags, CAPLMT_FREE);
}

TEST_F(CaptureHistory, UnknownFreeSpaceDeletesNothing)
{
    SaveMany(3);
    SetDiskSpaceSource([](const QString &, TDiskGeometry &, QString &Error) {
        Error = "no such device";
        return false;
    });
    int32_t flags = 0;
    man.EnforceLimits(flags);
    EXPECT_EQ(man.StoredCount, 3);
    EXPECT_EQ(flags, 0);
}

TEST_F(CaptureHistory, BookmarksAndTrackFile)
{
    SaveMany(4);
    man.ToggleBookmark(); // id 4
    man.ToggleBookmark();
    EXPECT_TRUE(man.BookMarks.empty());
    for (int64_t id : {1, 3, 4}) {
        ASSERT_TRUE(man.LoadCapture(false, id));
        man.ToggleBookmark();
    }
    EXPECT_EQ(man.GetBookmarkPositions(), (std::vector<int64_t>{1, 3, 4}));
    Tcfg cfg;
    man.SaveToCfg(cfg, true);
    EXPECT_EQ(cfg.ReadInt64("CAPID", 0), 4);

    TCapman other;
    other.LoadFromCfg(cfg, ProjectPath, false, HistoryTag);
    EXPECT_EQ(other.LastId, 4);
    ASSERT_EQ(other.BookMarks.size(), 3u);
    EXPECT_EQ(other.BookMarks[1].Id, 3);
    EXPECT_EQ(other.BookMarks[1].Date, man.BookMarks[1].Date);
    other.RebuildDatabase(0);
    EXPECT_EQ(other.StoredCount, 4);
    EXPECT_EQ(other.Position, 4);

    QFile::remove(FileOf(3));
    other.RebuildDatabase(0);
    EXPECT_EQ(other.GetBookmarkId(1), 4); // pruned with its capture
}

TEST_F(CaptureHistory, DamagedTrackFileLosesNothingSaved)
{
    SaveMany(3);
    ASSERT_TRUE(man.LoadCapture(false, 2));
    man.ToggleBookmark();
    man.SaveTrackFile();
    IniFile ini;
    ASSERT_TRUE(ini.Load(man.TrackFilePath()));
    ini.WriteString("Track", "total", "lots");
    ini.WriteString("BookMarks", "ID0", "x");
    ASSERT_TRUE(ini.Save(man.TrackFilePath()));

    TCapman other;
    other.LoadFromCfg(Tcfg(), ProjectPath, true, HistoryTag);
    ASSERT_EQ(status.Messages.size(), 1);
    EXPECT_TRUE(status.Messages[0].startsWith("Error reading from: \r" + man.TrackFilePath()));
    EXPECT_TRUE(other.BookMarks.empty());
    other.RebuildDatabase(0);
    int32_t flags = 0;
    Capture(20, 50);
    ASSERT_FALSE(other.SaveCapture(&data, flags, -1, false, true, Mask));
    EXPECT_EQ(other.CurrentId, 4); // never over a stored capture
    EXPECT_EQ(other.StoredCount, 4);
}

TEST_F(CaptureHistory, TrackFileTotalBeyondTheIdsIsCut)
{
    SaveMany(1);
    man.SaveTrackFile();
    IniFile ini;
    ASSERT_TRUE(ini.Load(man.TrackFilePath()));
    ini.WriteString("Track", "total", "9223372036854775807");
    ASSERT_TRUE(ini.Save(man.TrackFilePath()));

    TCapman other;
    other.LoadFromCfg(Tcfg(), ProjectPath, true, HistoryTag);
    EXPECT_EQ(other.LastId, std::numeric_limits<int32_t>::max());
    other.RebuildDatabase(0);
    int32_t flags = 0;
    Capture(20, 50);
    ASSERT_FALSE(other.SaveCapture(&data, flags, -1, false, true, Mask));
    EXPECT_EQ(other.CurrentId, int64_t(std::numeric_limits<int32_t>::max()) + 1);
}

TEST_F(CaptureHistory, BadProjectValuesTakeTheirDefaults)
{
    Tcfg cfg;
    for (const char *key :
         {"CapJmp", "lmtnum", "lmtsize", "lmtfree", "lmthalt", "lmtnumval", "globalsave",
          "useARdelay", "ARdelay", "CAPID", "currentveto", "ispreview"})
        cfg.AddStr(key, "x");
    TCapman other;
    GlobalSave = true;
    ASSERT_NO_THROW(other.LoadFromCfg(cfg, ProjectPath, false, HistoryTag));
    EXPECT_EQ(CapJmp, 1);
    EXPECT_TRUE(other.lmtnum && other.lmtsize && other.lmtfree);
    EXPECT_FALSE(other.lmthalt);
    EXPECT_EQ(other.lmtnumval, 10);
    EXPECT_TRUE(GlobalSave);
    EXPECT_FALSE(AutoRunDelayOn);
    EXPECT_EQ(AutoRunDelay, 4);
    EXPECT_FALSE(other.Veto);
    EXPECT_FALSE(PreviewDisplayed);
    EXPECT_TRUE(status.Messages.isEmpty());
}

TEST_F(CaptureHistory, OnlyBookmarksWithEntriesAreLoaded)
{
    SaveMany(3);
    for (int64_t id : {1, 2, 3}) {
        ASSERT_TRUE(man.LoadCapture(false, id));
        man.ToggleBookmark();
    }
    man.SaveTrackFile();
    IniFile ini;
    ASSERT_TRUE(ini.Load(man.TrackFilePath()));
    ini.DeleteKey("BookMarks", "ID1");
    ini.WriteInteger("Track", "bms", 65534);
    ASSERT_TRUE(ini.Save(man.TrackFilePath()));

    TCapman other;
    other.LoadFromCfg(Tcfg(), ProjectPath, true, HistoryTag);
    ASSERT_EQ(other.BookMarks.size(), 2u);
    EXPECT_EQ(other.BookMarks[0].Id, 1);
    EXPECT_EQ(other.BookMarks[1].Id, 3);
    EXPECT_EQ(other.BookMarks[1].Date, man.BookMarks[2].Date);
    EXPECT_TRUE(status.Messages.isEmpty());

    // A count without any entries loads none.
    ini.EraseSection("BookMarks");
    ASSERT_TRUE(ini.Save(man.TrackFilePath()));
    other.LoadFromCfg(Tcfg(), ProjectPath, true, HistoryTag);
    EXPECT_TRUE(other.BookMarks.empty());
}

TEST_F(CaptureHistory, SteppingPassesOverMissingFiles)
{
    SaveMany(5);
    ASSERT_TRUE(man.LoadCaptureByIndex(&data, false, 2));
    EXPECT_EQ(man.CurrentId, 2);
    QFile::remove(FileOf(3));
    ASSERT_TRUE(man.StepCapture(&data, false, 1));
    EXPECT_EQ(man.CurrentId, 4);
    EXPECT_EQ(man.StoredCount, 4);
    EXPECT_GE(FindRequest(REQ_UPDATEHISTORYBAR), 0);
    QFile::remove(FileOf(2));
    QFile::remove(FileOf(1));
    ASSERT_TRUE(man.StepCapture(&data, false, -1));
    EXPECT_EQ(man.CurrentId, 4); // nothing older is left: the nearest one
    EXPECT_TRUE(man.StepCapture(&data, false, 5));
    EXPECT_EQ(man.CurrentId, 5);

    // Past the newest with a discard file: the discarded capture.
    Capture(20, 70);
    ASSERT_FALSE(Save(false));
    ASSERT_TRUE(man.StepCapture(&data, false, -1));
    EXPECT_EQ(man.CurrentId, 5);
    ASSERT_TRUE(man.StepCapture(&data, false, 1));
    EXPECT_TRUE(man.Veto);
}

TEST_F(CaptureHistory, ValidationSavesTheCaptureShown)
{
    Capture(30, 3);
    CaptureDataValid = true;
    man.ValidateHistory(&data, -1, Mask);
    EXPECT_EQ(man.StoredCount, 1);
    EXPECT_TRUE(QFile::exists(FileOf(1)));
    EXPECT_EQ(man.Position, 1);

    CaptureDataValid = false;
    man.ValidateHistory(&data, 0, Mask);
    EXPECT_EQ(man.CurrentId, 1);
    EXPECT_EQ(man.Position, 1);
}

// On a full disk the capture shown is not re-saved as an empty file when the project opens,
// and a new capture is neither stored nor counted; the user is told why.
TEST_F(CaptureHistory, AFullDiskKeepsStoredCapturesAndCountsNothing)
{
    const auto bytes = [](const QString &Path) {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    Capture(500, 5);
    CaptureDataValid = true;
    man.ValidateHistory(&data, -1, Mask);
    const QByteArray stored = bytes(FileOf(1));
    ASSERT_GT(stored.size(), 1000);
    const int64_t count = man.StoredCount;
    const int64_t size = man.HistorySize;
    const QStringList files = QDir(man.Folder).entryList(QDir::Files);
    Capture(500, 6);
    {
        TFileSizeLimit full(rlim_t(stored.size() / 4));
        man.ValidateHistory(&data, 0, Mask);
        EXPECT_TRUE(Save());
    }
    EXPECT_EQ(bytes(FileOf(1)), stored);
    EXPECT_FALSE(QFile::exists(FileOf(2)));
    EXPECT_EQ(man.StoredCount, count);
    EXPECT_EQ(man.HistorySize, size);
    ASSERT_FALSE(status.Messages.isEmpty());
    EXPECT_TRUE(status.Messages.last().contains(qt_error_string(EFBIG)))
        << status.Messages.last().toStdString();
    EXPECT_EQ(QDir(man.Folder).entryList(QDir::Files), files);
}

TEST_F(CaptureHistory, RemoveHistoryFilesRefusesUnsafeFolders)
{
    SaveMany(2);
    for (const QString &bad : {QString("/"), QString("."), QString(".."), QString("*"),
                               QString("relative/folder"), QString(" ")})
        man.RemoveHistoryFiles(bad, 0);
    EXPECT_TRUE(QFile::exists(FileOf(1)));
    man.RemoveHistoryFiles(man.Folder, 0);
    EXPECT_FALSE(QFile::exists(FileOf(1)));
    EXPECT_FALSE(QFile::exists(FileOf(2)));
}

TEST_F(CaptureHistory, CopyHistoryToANewProject)
{
    SaveMany(3);
    man.SaveTrackFile();
    // The same project: nothing is deleted or copied.
    EXPECT_TRUE(man.CopyHistoryTo(ProjectPath));
    EXPECT_TRUE(QFile::exists(FileOf(1)));

    const QString copy = dir.path() + "/copy.kmdat";
    EXPECT_TRUE(man.CopyHistoryTo(copy));
    for (int id = 1; id <= 3; ++id)
        EXPECT_TRUE(QFile::exists(dir.path() + "/copy/" + man.FilePrefix + QString::number(id)));
    EXPECT_TRUE(QFile::exists(dir.path() + "/copy/" + man.FilePrefix + "kmch"));

    status.Answer = mrNo;
    QFile::remove(dir.path() + "/copy/" + man.FilePrefix + "1");
    EXPECT_TRUE(man.CopyHistoryTo(copy));
    EXPECT_FALSE(QFile::exists(dir.path() + "/copy/" + man.FilePrefix + "1"));
}
