#include "acquisition/CapDB.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kel;

namespace {

const QString Prefix = QStringLiteral("{$5A3C1009-$01}.");

void touch(const QString &Path, int Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(Bytes, 'x'));
}

// Ids 1 to 5 and 7 plus the discard and track files, and one file of another project.
struct ScannedHistory : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (int id : {3, 1, 7, 5, 2, 4})
            touch(dir.filePath(Prefix + QString::number(id)), 10);
        touch(dir.filePath(Prefix + "discard"), 1000);
        touch(dir.filePath(Prefix + "kmch"), 1000);
        touch(dir.filePath(Prefix + "-3"), 1000);
        touch(dir.filePath(Prefix + "99999999999"), 1000);
        touch(dir.filePath("{$5A3C1001-$00}.6"), 1000);
        total = db.Scan(dir.path() + '/' + Prefix);
    }
    QTemporaryDir dir;
    TCapDB db;
    int64_t total = 0;
};

} // namespace

TEST_F(ScannedHistory, ScanCountsOnlyNumberedFilesOfThePrefix)
{
    EXPECT_EQ(total, 60);
    EXPECT_EQ(db.StoredCount, 6);
    EXPECT_EQ(db.FirstId, 1);
    EXPECT_EQ(db.LastId, 7);
    // Runs may touch (an id just below a run is not merged), but positions stay exact.
    for (int64_t p = 1; p <= 5; ++p)
        EXPECT_EQ(db.IndexToId(p), p);
    EXPECT_EQ(db.IndexToId(6), 7);
    EXPECT_EQ(db.IndexToId(0), -1);
    EXPECT_EQ(db.IndexToId(7), -1);
}

TEST_F(ScannedHistory, GapModes)
{
    struct Case
    {
        uint8_t mode;
        bool clamp;
        int64_t id;
        int64_t position;
    } cases[] = {
        {3, false, 6, -1}, {0, false, 6, 5}, {1, false, 6, 6},  {2, false, 6, 5}, {3, false, 7, 6},
        {0, false, 0, -1}, {0, true, 0, 1},  {0, true, 100, 6}, {3, false, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " id " << c.id);
        EXPECT_EQ(db.IdToIndex(c.mode, c.clamp, c.id), c.position);
    }
}

TEST_F(ScannedHistory, ScanJoinsConsecutiveIdsWhateverTheListingOrder)
{
    touch(dir.filePath(Prefix + "6"), 10);
    db.Scan(dir.path() + '/' + Prefix);
    ASSERT_EQ(db.Runs().size(), 1u);
    EXPECT_EQ(db.Runs()[0].Length, 7);
}

TEST(CapDB, InsertMergesRunsItReaches)
{
    TCapDB db;
    for (int64_t id : {10, 12, 11, 20, 11, 5})
        db.Insert(id);
    ASSERT_EQ(db.Runs().size(), 3u);
    EXPECT_EQ(db.Runs()[0].Start, 5);
    EXPECT_EQ(db.Runs()[1].Start, 10);
    EXPECT_EQ(db.Runs()[1].Length, 3);
    EXPECT_EQ(db.StoredCount, 5);
    EXPECT_EQ(db.IdToIndex(2, false, 16), 4); // (20 - 16) >= (16 - 13): the previous one
    EXPECT_EQ(db.IdToIndex(2, false, 18), 5);
}

TEST(CapDB, AppendAndDropOldest)
{
    TCapDB db;
    db.Append(-1);
    db.Append(-1);
    db.Append(5);
    db.Append(4); // not above the last: ignored
    EXPECT_EQ(db.StoredCount, 3);
    EXPECT_EQ(db.RunCount, 2);
    EXPECT_EQ(db.LastId, 5);
    db.DropOldest();
    db.DropOldest();
    EXPECT_EQ(db.FirstId, 5);
    EXPECT_EQ(db.StoredCount, 1);
    db.DropOldest();
    EXPECT_EQ(db.StoredCount, 0);
    EXPECT_EQ(db.FirstId, -1);
    EXPECT_EQ(db.LastId, -1);
    db.DropOldest();
    EXPECT_EQ(db.StoredCount, 0);
    db.Append(-1);
    EXPECT_EQ(db.FirstId, 1);
}
