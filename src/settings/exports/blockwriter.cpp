#include "settings/exports/blockwriter.h"

#include <QFileDevice>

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
    std::unique_lock<std::mutex> lock(FMutex);
    if (A.empty() && B.empty())
        return !FFailed;
    FChanged.wait(lock, [this] { return FQueued < FQueueBytes || FFailed; });
    if (FFailed)
        return false;
    std::string block;
    if (!FSpare.empty()) {
        block = std::move(FSpare.back());
        FSpare.pop_back();
    }
    lock.unlock();
    block.assign(A);
    block.append(B);
    lock.lock();
    FQueued += block.size();
    FQueue.push_back(std::move(block));
    lock.unlock();
    FChanged.notify_all();
    return true;
}

bool TBlockWriter::Wait()
{
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FQueue.empty(); });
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
    for (;;) {
        FChanged.wait(lock, [this] { return !FQueue.empty() || FEnd; });
        if (FQueue.empty())
            return;
        // The front block stays in place while others are queued behind it.
        const std::string &block = FQueue.front();
        const bool skip = FFailed;
        lock.unlock();
        bool written = true;
        QString error;
        if (!skip) {
            // A short write is followed by another, which tells why the file took no more.
            const auto size = qint64(block.size());
            qint64 done = 0;
            while (done < size) {
                const qint64 n = FFile.write(block.data() + done, size - done);
                if (n <= 0)
                    break;
                done += n;
            }
            written = done == size && FFile.flush();
            if (!written)
                error = FFile.errorString();
        }
        lock.lock();
        if (!written) {
            FFailed = true;
            FError = error;
        } else if (!skip) {
            FWritten += int64_t(block.size());
        }
        FQueued -= block.size();
        FSpare.push_back(std::move(FQueue.front()));
        FQueue.pop_front();
        FChanged.notify_all();
    }
}

} // namespace kel
