/*
 * Moves bytes from callers to a file descriptor through a queue shared with one thread. Callers
 * append under FMutex; the thread moves the queued blocks to a list of its own and writes them
 * with the mutex released, so callers can queue during a write. FQueued falls only once bytes are
 * written or dropped, so it both holds back callers and tells Wait when to return. FChanged serves
 * both directions, hence notify_all and a predicate on each wait.
 */
#include "settings/exports/blockwriter.h"

#include <QFileDevice>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <sys/uio.h>

namespace kel {

namespace {

constexpr int MaxVectors = IOV_MAX;

} // namespace

TBlockWriter::TBlockWriter(QFileDevice &File, size_t QueueBytes)
    : FFile(File), FHandle(File.handle()), FQueueBytes(QueueBytes)
{
    // The blocks go to the descriptor: whatever sits in the file's buffer goes first.
    if (FHandle < 0 || !FFile.flush()) {
        FFailed = true;
        FError = FHandle < 0 ? qt_error_string(EBADF) : FFile.errorString();
    }
    // Started last, when the other members and a possible early failure are set. It also runs
    // after such a failure, so the destructor can join it regardless.
    FThread = std::thread([this] { Execute(); });
}

TBlockWriter::~TBlockWriter()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FEnd = true;
    }
    FChanged.notify_all();
    FThread.join();
}

bool TBlockWriter::Write(std::string_view A, std::string_view B)
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (FFailed)
            return false;
        if (A.empty() && B.empty())
            return true;
    }
    TExportText text = FPool.Take();
    text.Append(A);
    text.Append(B);
    return queue(std::move(text), FPool);
}

bool TBlockWriter::Write(TExportText &&Block, TExportTextPool &Pool)
{
    return queue(std::move(Block), Pool);
}

bool TBlockWriter::queue(TExportText &&Block, TExportTextPool &Pool)
{
    std::unique_lock<std::mutex> lock(FMutex);
    // The limit is tested before the block is added, so one block may overshoot it: with 1 byte of
    // room, a 3 MiB block still goes in.
    if (Block.Size() > 0)
        FChanged.wait(lock, [this] { return FQueued < FQueueBytes || FFailed; });
    if (FFailed || Block.Size() == 0) {
        lock.unlock();
        const bool failed = FFailed;
        Pool.Give(std::move(Block));
        return !failed;
    }
    FQueued += Block.Size();
    FStreamEnd += int64_t(Block.Size());
    FQueue.push_back({std::move(Block), &Pool});
    lock.unlock();
    FChanged.notify_all();
    return true;
}

bool TBlockWriter::Wait()
{
    std::unique_lock<std::mutex> lock(FMutex);
    FFlush = true;
    FChanged.notify_all();
    // Dropped bytes leave FQueued too, so a failed write ends this wait as well.
    FChanged.wait(lock, [this] { return FQueued == 0; });
    FFlush = false;
    return !FFailed;
}

int64_t TBlockWriter::Written() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FWritten;
}

QString TBlockWriter::Error() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FError;
}

// Bytes must not exceed what Blocks holds after Head, as the loop has no end check. Head 100 and
// Bytes 600 over blocks of 300 and 500 give pieces of 200 and 400.
ssize_t TBlockWriter::writeNext(const std::deque<TQueued> &Blocks, size_t Head, size_t Bytes,
                                QString &Error)
{
    iovec vectors[MaxVectors];
    int count = 0;
    size_t from = Head;
    for (auto it = Blocks.begin(); Bytes > 0 && count < MaxVectors; ++it) {
        const size_t n = std::min(it->Text.Size() - from, Bytes);
        vectors[count++] = {const_cast<char *>(it->Text.Data() + from), n};
        Bytes -= n;
        from = 0;
    }
    for (;;) {
        const ssize_t n = ::writev(FHandle, vectors, count);
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as an I/O error, otherwise Execute would retry without progress.
        Error = qt_error_string(n < 0 ? errno : EIO);
        return -1;
    }
}

void TBlockWriter::Execute()
{
    // Blocks taken from the queue and not yet written whole; the first one's bytes before the
    // stream's written end are written.
    std::deque<TQueued> blocks;
    int64_t blocksEnd = 0; // stream end of the blocks taken
    int64_t wholeEnd = 0;  // stream end of the blocks written whole (or dropped)
    int64_t at = 0;        // bytes of the stream written (or dropped)
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        while (!FQueue.empty()) {
            blocksEnd += int64_t(FQueue.front().Text.Size());
            blocks.push_back(std::move(FQueue.front()));
            FQueue.pop_front();
        }
        const int64_t pending = blocksEnd - at;
        if (pending == 0) {
            if (FEnd)
                return;
            FChanged.wait(lock, [&] { return !FQueue.empty() || FEnd; });
            continue;
        }
        size_t bytes = 0; // none: dropped after a failed write
        if (!FFailed) {
            // Up to the next chunk boundary: at 1,500,000 this is 597,152, ending at 2,097,152. A
            // short write is realigned the same way.
            bytes = ChunkBytes - size_t(at % int64_t(ChunkBytes));
            if (pending < int64_t(bytes)) {
                // Written when asked for or once no block came for a while.
                if (!FFlush && !FEnd &&
                    FChanged.wait_for(lock, std::chrono::milliseconds(PartialWaitMs),
                                      [&] { return !FQueue.empty() || FFlush || FEnd; }) &&
                    !FQueue.empty())
                    continue;
                bytes = size_t(pending);
            }
        }
        lock.unlock();
        QString error;
        const ssize_t n = bytes > 0 ? writeNext(blocks, size_t(at - wholeEnd), bytes, error) : 0;
        // Without progress everything pending is dropped, which also brings pending to 0.
        const int64_t gone = n > 0 ? n : pending;
        at += gone;
        while (!blocks.empty() && wholeEnd + int64_t(blocks.front().Text.Size()) <= at) {
            wholeEnd += int64_t(blocks.front().Text.Size());
            blocks.front().Pool->Give(std::move(blocks.front().Text));
            blocks.pop_front();
        }
        lock.lock();
        if (n > 0) {
            FWritten = wholeEnd;
        } else if (n < 0) {
            // The rest of the blocks taken goes with the failed call.
            FFailed = true;
            FError = error;
        }
        // Lowered after the finished texts went back to their pools, so when Wait returns the
        // thread no longer holds them.
        FQueued -= size_t(gone);
        FChanged.notify_all();
    }
}

} // namespace kel
