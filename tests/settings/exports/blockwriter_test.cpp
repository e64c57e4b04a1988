#include "settings/exports/blockwriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <thread>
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

// The writev calls on one descriptor: their vector counts and the bytes each wrote.
struct TWritevCalls
{
    std::atomic<int> Fd{-1};
    std::mutex Mutex;
    std::condition_variable Released;
    bool Hold = false; // calls on Fd wait while set
    std::vector<std::pair<int, ssize_t>> Calls;

    void SetHold(bool On)
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Hold = On;
        }
        Released.notify_all();
    }
} writevCalls;

} // namespace

// Takes the place of the C library's writev in this program, to see the writer's calls.
extern "C" ssize_t writev(int Fd, const iovec *Vectors, int Count)
{
    const bool seen = Fd == writevCalls.Fd.load();
    if (seen) {
        std::unique_lock<std::mutex> lock(writevCalls.Mutex);
        writevCalls.Released.wait(lock, [] { return !writevCalls.Hold; });
    }
    const auto n = ssize_t(::syscall(SYS_writev, Fd, Vectors, Count));
    if (seen) {
        std::lock_guard<std::mutex> lock(writevCalls.Mutex);
        writevCalls.Calls.push_back({Count, n});
    }
    return n;
}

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
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/out.bin");
    const auto chunk = qint64(TBlockWriter::ChunkBytes);
    const struct
    {
        size_t block;
        int count;
        bool held; // the file takes nothing until every block is queued
    } cases[] = {{131090, 40, false},
                 {1, 3000, false},
                 {3 * TBlockWriter::ChunkBytes + 7, 2, false},
                 {131090, 40, true},
                 {300, 8000, true}}; // more blocks to a chunk than a call takes
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.block << " x " << c.count << " held " << c.held);
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        writevCalls.Calls.clear();
        writevCalls.SetHold(c.held);
        writevCalls.Fd = file.handle();
        std::string expected;
        {
            TBlockWriter w(file);
            for (int n = 0; n < c.count; ++n) {
                const std::string block = part(n, c.block);
                ASSERT_TRUE(w.Write(block));
                expected += block;
            }
            writevCalls.SetHold(false);
            ASSERT_TRUE(w.Wait());
            EXPECT_EQ(w.Written(), int64_t(expected.size()));
        }
        writevCalls.Fd = -1;
        file.close();
        // A filling chunk may go before it is full when the blocks come slowly; no write
        // crosses the end of a chunk of the stream. With every block queued, each call but the
        // first and the last ends at a chunk or carries as many blocks as a call takes.
        const auto &calls = writevCalls.Calls;
        qint64 at = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            const auto [vectors, n] = calls[i];
            ASSERT_GT(n, 0);
            EXPECT_LE(vectors, IOV_MAX);
            EXPECT_EQ(at / chunk, (at + n - 1) / chunk) << at << " " << n;
            at += n;
            if (c.held && i > 0 && i + 1 < calls.size()) {
                EXPECT_TRUE(at % chunk == 0 || vectors == IOV_MAX) << at << " " << vectors;
            }
        }
        EXPECT_EQ(at, qint64(expected.size()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().toStdString() == expected);
    }
}

TEST(BlockWriter, TextsGoBackToTheirPoolOnceWrittenOrDroppedAfterAFailure)
{
    // Lowers the limit of a file's size for the process while it lives.
    struct TFileLimit
    {
        rlimit old{};
        void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        explicit TFileLimit(rlim_t Bytes)
        {
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit limit = old;
            limit.rlim_cur = std::min(Bytes, old.rlim_cur);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        ~TFileLimit()
        {
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, handler);
        }
    };
    // Three texts of 400,000 bytes: the first chunk holds two of them and the third's head.
    const struct
    {
        const char *name;
        rlim_t limit;
        int64_t written; // whole texts
        int64_t fileBytes;
        int error;
    } cases[] = {{"written", RLIM_INFINITY, 1200000, 1200000, 0},
                 {"a short write, then a file too large", 1000000, 800000, 1000000, EFBIG},
                 {"/dev/full", RLIM_INFINITY, 0, 0, ENOSPC}};
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool full = c.error == ENOSPC;
        if (full && !QFileInfo::exists("/dev/full"))
            continue;
        const QString name = full ? QStringLiteral("/dev/full") : dir.path() + "/out.bin";
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        TExportTextPool pool;
        std::set<const char *> given;
        std::string expected;
        auto text = [&](int N) {
            TExportText t = pool.Take();
            t.Append(part(N, 400000));
            given.insert(t.Data());
            expected += t.View();
            return t;
        };
        std::vector<TExportText> texts;
        for (int n = 0; n < 4; ++n)
            texts.push_back(text(n));
        {
            TFileLimit limit(c.limit);
            TBlockWriter w(file);
            for (int n = 0; n < 3; ++n)
                w.Write(std::move(texts[n]), pool);
            EXPECT_EQ(w.Wait(), c.error == 0);
            EXPECT_EQ(w.Written(), c.written);
            EXPECT_EQ(w.Error(), c.error == 0 ? QString() : qt_error_string(c.error));
            // Refused after a failure, its text given back all the same.
            EXPECT_EQ(w.Write(std::move(texts[3]), pool), c.error == 0);
            w.Wait();
            std::set<const char *> back;
            for (int n = 0; n < 4; ++n)
                back.insert(pool.Take().Data());
            EXPECT_TRUE(back == given);
        }
        file.close();
        if (!full) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const std::string bytes = file.readAll().toStdString();
            EXPECT_EQ(int64_t(bytes.size()), c.fileBytes + (c.error == 0 ? 400000 : 0));
            EXPECT_TRUE(bytes == expected.substr(0, bytes.size()));
        }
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
