#include "core/folderstatus.h"
#include "core/historyfiles.h"

#include "fakefolderstatus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace kel;

namespace {

const QString Tag = "{$5A3C1009-$01}";

class HistoryFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        folder = tmp.path() + "/hist/";
        QDir().mkpath(folder);
        SetFolderStatusHook(&status);
    }
    void TearDown() override { SetFolderStatusHook(nullptr); }

    void Make(const QString &Name)
    {
        QFile f(folder + Name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << Name.toStdString();
    }
    QStringList Remaining() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir tmp;
    QString folder;
    FakeFolderStatus status;
};

// Makes the files of Dir undeletable (immutable folder as root, read-only otherwise);
// false when the file system does not allow either.
bool LockFolder(const QString &Dir, bool Lock)
{
    const int fd = ::open(QFile::encodeName(Dir).constData(), O_RDONLY | O_DIRECTORY);
    bool done = false;
    if (fd >= 0) {
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = Lock ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
    }
    if (!done && geteuid() != 0) {
        done = QFile::setPermissions(Dir,
                                     Lock ? QFile::ReadOwner | QFile::ExeOwner
                                          : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return done;
}

} // namespace

TEST_F(HistoryFilesTest, ModesDeleteOnlyTheirCaptureFiles)
{
    const TBMarray keep = {{5, 0}, {7, 0}};
    struct Case
    {
        int mode;
        int64_t number;
        QStringList remaining;
    } cases[] = {
        {0, 0, {"other.txt"}},
        {1, 0, {"other.txt", Tag, Tag + ".3", Tag + ".9", Tag + ".discard", Tag + ".kmch"}},
        {2, 0, {"other.txt", Tag, Tag + ".5", Tag + ".7", Tag + ".discard", Tag + ".kmch"}},
        {3, 5, {"other.txt", Tag, Tag + ".5", Tag + ".discard", Tag + ".kmch"}},
        {4,
         5,
         {"other.txt", Tag, Tag + ".3", Tag + ".7", Tag + ".9", Tag + ".discard", Tag + ".kmch"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        for (const QString &n : {Tag + ".3", Tag + ".5", Tag + ".7", Tag + ".9", Tag + ".kmch",
                                 Tag + ".discard", Tag, QString("other.txt")}) {
            Make(n);
        }
        status = FakeFolderStatus{};
        int32_t failed = -1;
        EXPECT_FALSE(DeleteHistoryFiles(folder, "Removing History Files", keep, c.mode, false,
                                        c.number, &failed));
        QStringList expected = c.remaining;
        expected.sort();
        EXPECT_EQ(Remaining(), expected);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(status.opened, (std::vector<std::pair<int, int>>{{0, 0}, {2, 4}}));
        EXPECT_EQ(status.captions,
                  (std::vector<QString>{"Analyzing Files", "Removing History Files"}));
        EXPECT_EQ(status.closed, 2);
        EXPECT_TRUE(status.messages.empty());
    }
}

TEST_F(HistoryFilesTest, ProgressCancelAndFolderRemoval)
{
    for (int i = 1; i <= 60; ++i) {
        Make(Tag + "." + QString::number(i));
    }
    EXPECT_FALSE(DeleteHistoryFiles(folder, "Removing Temporary Files", {}, 0, false, 0));
    EXPECT_EQ(status.values, (std::vector<int>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(status.texts, (std::vector<QString>{"Deleted: 50 of 60 Files"}));

    for (int i = 1; i <= 60; ++i) {
        Make(Tag + "." + QString::number(i));
    }
    status = FakeFolderStatus{};
    status.cancelAfterValues = 2;
    EXPECT_TRUE(DeleteHistoryFiles(folder, "x", {}, 0, true, 0));
    EXPECT_EQ(Remaining().size(), 40);
    EXPECT_TRUE(QDir(folder).exists()); // not empty: kept

    status = FakeFolderStatus{};
    EXPECT_FALSE(DeleteHistoryFiles(folder, "x", {}, 0, true, 0));
    EXPECT_FALSE(QDir(folder).exists());
    status = FakeFolderStatus{};
    EXPECT_TRUE(DeleteHistoryFiles(folder, "x", {}, 0, false, 0)); // no folder: nothing
    EXPECT_TRUE(status.opened.empty());
}

TEST_F(HistoryFilesTest, FilesThatCannotBeDeletedAreCountedAndReported)
{
    Make(Tag + ".1");
    Make(Tag + ".2");
    if (!LockFolder(folder, true)) {
        GTEST_SKIP() << "cannot make a folder read-only here";
    }
    int32_t failed = 0;
    const bool cancelled = DeleteHistoryFiles(folder, "x", {}, 3, false, 99, &failed);
    LockFolder(folder, false);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(Remaining().size(), 2);
    ASSERT_EQ(status.messages.size(), 1u);
    EXPECT_TRUE(status.messages[0].first.startsWith("2 of the History Files"));
}

TEST_F(HistoryFilesTest, CountNumberedFilesReadsTheExtension)
{
    for (const QString &n : {QString("a.0"), QString("a.17"), QString("a.x1"), QString("a."),
                             QString("a"), QString("b.5"), QString("a.-3")}) {
        Make(n);
    }
    QDir().mkpath(folder + "a.9"); // a folder is not a file
    EXPECT_EQ(CountNumberedFiles(folder + "a.*"), 2);
    EXPECT_EQ(CountNumberedFiles(folder + "?.*"), 3);
    EXPECT_EQ(CountNumberedFiles(folder + "*"), 3);
    EXPECT_EQ(CountNumberedFiles(tmp.path() + "/none/a.*"), 0);
}
