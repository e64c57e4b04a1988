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

void TBlockWriter::freshFilling()
{
    if (FFilling.capacity() >= ChunkBytes)
        return;
    if (FSpare.empty()) {
        FFilling.reserve(ChunkBytes);
        return;
    }
    FFilling = std::move(FSpare.back());
    FSpare.pop_back();
}

void TBlockWriter::append(std::string_view Bytes)
{
    while (!Bytes.empty()) {
        const size_t room = ChunkBytes - size_t(FStreamEnd % int64_t(ChunkBytes));
        const size_t n = std::min(room, Bytes.size());
        FFilling.append(Bytes.data(), n);
        Bytes.remove_prefix(n);
        FStreamEnd += int64_t(n);
        if (n == room) {
            {
                std::lock_guard<std::mutex> lock(FMutex);
                closeFilling();
                freshFilling();
            }
            FChanged.notify_all();
        }
    }
}

void TBlockWriter::closeFilling()
{
    FQueue.push_back(std::move(FFilling));
    FFilling = std::string();
}

bool TBlockWriter::Write(std::string_view A, std::string_view B)
{
    std::unique_lock<std::mutex> lock(FMutex);
    if (A.empty() && B.empty())
        return !FFailed;
    FChanged.wait(lock, [this] { return FQueued < FQueueBytes || FFailed; });
    if (FFailed)
        return false;
    // The filling chunk is the caller's while it copies (the thread leaves it alone).
    FFillingOut = true;
    FQueued += A.size() + B.size();
    FBlockEnds.push_back(FStreamEnd + int64_t(A.size() + B.size()));
    freshFilling();
    lock.unlock();
    append(A);
    append(B);
    lock.lock();
    FFillingOut = false;
    lock.unlock();
    FChanged.notify_all();
    return true;
}

bool TBlockWriter::Wait()
{
    std::unique_lock<std::mutex> lock(FMutex);
    FFlush = true;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FQueue.empty() && FFilling.empty(); });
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

void TBlockWriter::Execute()
{
    std::unique_lock<std::mutex> lock(FMutex);
    int64_t streamAt = 0; // bytes of the stream written
    // The filling chunk may be taken: bytes are in it and no Write is copying into it.
    const auto due = [this] { return !FFillingOut && !FFilling.empty(); };
    for (;;) {
        if (FQueue.empty()) {
            if (due()) {
                // Taken when asked for or once no chunk came full for a while.
                FChanged.wait_for(lock, std::chrono::milliseconds(PartialWaitMs),
                                  [&] { return !FQueue.empty() || FFlush || FEnd || !due(); });
                if (FQueue.empty() && due())
                    closeFilling();
            } else if (FEnd && !FFillingOut) {
                return;
            } else {
                FChanged.wait(lock,
                              [&] { return !FQueue.empty() || due() || (FEnd && !FFillingOut); });
            }
            continue;
        }
        // The front chunk stays in place while others are queued behind it.
        const std::string &chunk = FQueue.front();
        const bool skip = FFailed;
        lock.unlock();
        bool written = true;
        qint64 done = 0;
        QString error;
        if (!skip) {
            // A short write is followed by another, which tells why the file took no more.
            const auto size = qint64(chunk.size());
            while (done < size) {
                const qint64 n = FFile.write(chunk.data() + done, size - done);
                if (n <= 0)
                    break;
                done += n;
            }
            written = done == size && FFile.flush();
            if (!written)
                error = FFile.errorString();
        }
        lock.lock();
        streamAt += done;
        while (!FBlockEnds.empty() && FBlockEnds.front() <= streamAt) {
            FWritten = FBlockEnds.front();
            FBlockEnds.pop_front();
        }
        if (!written) {
            FFailed = true;
            FError = error;
        }
        FQueued -= chunk.size();
        FSpare.push_back(std::move(FQueue.front()));
        FSpare.back().clear();
        FQueue.pop_front();
        FChanged.notify_all();
    }
}

} // namespace kel
