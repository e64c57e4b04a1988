#include "settings/exports/blockwriter.h"

#include <QFileDevice>
#include <chrono>

namespace kel {

TBlockWriter::TBlockWriter(QFileDevice &File, size_t QueueBytes)
    : FFile(File), FQueueBytes(QueueBytes)
{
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
    FBlockEnds.push_back(FStreamEnd);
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

void TBlockWriter::writeChunk(std::string &Chunk, std::unique_lock<std::mutex> &Lock)
{
    const bool skip = FFailed;
    Lock.unlock();
    bool written = true;
    qint64 done = 0;
    QString error;
    if (!skip) {
        // A short write is followed by another, which tells why the file took no more.
        const auto size = qint64(Chunk.size());
        while (done < size) {
            const qint64 n = FFile.write(Chunk.data() + done, size - done);
            if (n <= 0)
                break;
            done += n;
        }
        written = done == size && FFile.flush();
        if (!written)
            error = FFile.errorString();
    }
    Lock.lock();
    FStreamAt += done;
    while (!FBlockEnds.empty() && FBlockEnds.front() <= FStreamAt) {
        FWritten = FBlockEnds.front();
        FBlockEnds.pop_front();
    }
    if (!written) {
        FFailed = true;
        FError = error;
    }
    FQueued -= Chunk.size();
    Chunk.clear();
    FChanged.notify_all();
}

void TBlockWriter::Execute()
{
    std::string chunk;
    chunk.reserve(ChunkBytes);
    int64_t chunkStart = 0; // stream offset of the chunk's first byte
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        if (FQueue.empty()) {
            if (!chunk.empty()) {
                // Written when asked for or once no block came for a while.
                if (!FFlush && !FEnd)
                    FChanged.wait_for(lock, std::chrono::milliseconds(PartialWaitMs),
                                      [&] { return !FQueue.empty() || FFlush || FEnd; });
                if (FQueue.empty()) {
                    chunkStart += int64_t(chunk.size());
                    writeChunk(chunk, lock);
                }
            } else if (FEnd) {
                return;
            } else {
                FChanged.wait(lock, [&] { return !FQueue.empty() || FEnd; });
            }
            continue;
        }
        TQueued block = std::move(FQueue.front());
        FQueue.pop_front();
        if (FFailed) {
            // Dropped: counted as gone, its text given back.
            FQueued -= block.Text.Size();
            lock.unlock();
            block.Pool->Give(std::move(block.Text));
            FChanged.notify_all();
            lock.lock();
            continue;
        }
        lock.unlock();
        std::string_view bytes = block.Text.View();
        while (!bytes.empty()) {
            const int64_t end = chunkStart + int64_t(chunk.size());
            const size_t room = ChunkBytes - size_t(end % int64_t(ChunkBytes));
            const size_t n = std::min(room, bytes.size());
            chunk.append(bytes.data(), n);
            bytes.remove_prefix(n);
            if (n == room) {
                chunkStart += int64_t(chunk.size());
                lock.lock();
                if (FFailed) {
                    // What is left of the block goes uncopied.
                    FQueued -= bytes.size();
                    bytes = {};
                }
                writeChunk(chunk, lock);
                lock.unlock();
            }
        }
        block.Pool->Give(std::move(block.Text));
        lock.lock();
    }
}

} // namespace kel
