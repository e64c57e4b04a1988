#include "settings/exports/blockwriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kel;

namespace {

// Blocks of sizes from empty to above the usual block, each part filled with its own bytes.
std::string part(int N, size_t Size)
{
    std::string s(Size, '\0');
    for (size_t i = 0; i < Size; ++i)
        s[i] = char('a' + (N * 7 + i) % 26);
    return s;
}

} // namespace

TEST(BlockWriter, BlocksReachTheFileInOrderAlsoWhenTheWriterEndsWithBlocksQueued)
{
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/out.bin");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    std::string expected;
    {
        TBlockWriter w(file);
        for (int n = 0; n < 40; ++n) {
            const std::string a = part(n, size_t(n * 9173) % 300000);
            const std::string b = part(n + 1, n % 3 == 0 ? 0 : size_t(n * 31));
            ASSERT_TRUE(w.Write(a, b));
            expected += a + b;
            if (n == 20) { // the buffers serve again after the queue ran empty
                ASSERT_TRUE(w.Wait());
                EXPECT_EQ(w.Written(), int64_t(expected.size()));
                EXPECT_EQ(QFileInfo(name).size(), int64_t(expected.size()));
            }
        }
    }
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().toStdString() == expected);
}

TEST(BlockWriter, BlocksOfAnySizeReachTheFileInWholeChunksButTheLast)
{
    // Records the size of each write the file is given.
    struct TRecordingFile : QFile
    {
        using QFile::QFile;
        std::vector<qint64> Writes;
        qint64 writeData(const char *Data, qint64 Size) override
        {
            Writes.push_back(Size);
            return QFile::writeData(Data, Size);
        }
    };
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/out.bin");
    const struct
    {
        size_t block;
        int count;
    } cases[] = {{131090, 40}, {1, 3000}, {3 * TBlockWriter::ChunkBytes + 7, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.block);
        TRecordingFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered));
        std::string expected;
        {
            TBlockWriter w(file);
            for (int n = 0; n < c.count; ++n) {
                const std::string block = part(n, c.block);
                ASSERT_TRUE(w.Write(block));
                expected += block;
            }
            ASSERT_TRUE(w.Wait());
            EXPECT_EQ(w.Written(), int64_t(expected.size()));
        }
        file.close();
        // A filling chunk may go before it is full when the blocks come slowly; no write
        // crosses the end of a chunk of the stream.
        const auto chunk = qint64(TBlockWriter::ChunkBytes);
        qint64 at = 0;
        for (const qint64 n : file.Writes) {
            EXPECT_EQ(at / chunk, (at + n - 1) / chunk) << at << " " << n;
            at += n;
        }
        EXPECT_EQ(at, qint64(expected.size()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().toStdString() == expected);
    }
}

TEST(BlockWriter, AFailedWriteKeepsItsReasonAndRefusesTheBlocksAfterIt)
{
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    QFile file(QStringLiteral("/dev/full"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    TBlockWriter w(file);
    EXPECT_TRUE(w.Error().isEmpty());
    EXPECT_TRUE(w.Write(part(0, 200000)));
    EXPECT_FALSE(w.Wait());
    EXPECT_FALSE(w.Error().isEmpty());
    EXPECT_EQ(w.Written(), 0);
    EXPECT_FALSE(w.Write(part(1, 10)));
    EXPECT_FALSE(w.Write({}));
    EXPECT_FALSE(w.Wait());
}

TEST(BlockWriter, BlocksQueueUpToTheQueueSizeWhileTheFileTakesNone)
{
    // A pipe nobody reads yet holds the writer's thread in its first write; the blocks after
    // it are queued without waiting until the queue holds its size.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    QFile file;
    ASSERT_TRUE(file.open(fds[1], QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    std::string expected;
    {
        TBlockWriter w(file, 1 << 20);
        auto queued = std::async(std::launch::async, [&] {
            for (int n = 0; n < 12; ++n) { // 12 x 80 KB: the pipe holds 64 KB
                const std::string block = part(n, 80000);
                if (!w.Write(block))
                    return false;
                expected += block;
            }
            return true;
        });
        const bool inTime = queued.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(inTime);
        std::string read;
        std::string chunk(65536, '\0');
        while (read.size() < 12 * 80000) {
            const ssize_t n = ::read(fds[0], chunk.data(), chunk.size());
            if (n <= 0)
                break;
            read.append(chunk.data(), size_t(n));
        }
        EXPECT_TRUE(queued.get());
        EXPECT_TRUE(w.Wait());
        EXPECT_TRUE(read == expected);
    }
    file.close();
    ::close(fds[0]);
}
