/*
 * Passes blocks from a calling thread to a writing thread through a ring of buffers. Write fills
 * the slot behind the queued ones and raises FCount; Execute writes the slot at FHead, then moves
 * FHead on and lowers FCount. FMutex guards the counters and flags but is released during copying
 * and file access. Both sides wait on FChanged, hence notify_all.
 */
#include "settings/blockwriter.h"

#include <QFileDevice>

namespace kel {

TBlockWriter::TBlockWriter(QFileDevice &File) : FFile(File)
{
    FThread = std::thread([this] { Execute(); });
}

TBlockWriter::~TBlockWriter()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Execute returns only when FCount is 0, so the join also waits for the blocks still
        // queued.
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
    FChanged.wait(lock, [this] { return FCount < Depth || FFailed; });
    if (FFailed)
        return false;
    // The writer's thread does not touch a buffer until it is counted.
    std::string &block = FBlocks[(FHead + FCount) % Depth];
    // The slot is chosen before FCount grows, so only one thread at a time may call Write; two
    // would fill the same buffer.
    lock.unlock();
    block.assign(A);
    block.append(B);
    lock.lock();
    ++FCount;
    lock.unlock();
    FChanged.notify_all();
    return true;
}

bool TBlockWriter::Wait()
{
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FCount == 0; });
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
        FChanged.wait(lock, [this] { return FCount > 0 || FEnd; });
        if (FCount == 0)
            return;
        const std::string &block = FBlocks[FHead];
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
        // The slot is released only after its write, so a count of 0 tells Wait that nothing is
        // still on its way.
        FHead = (FHead + 1) % Depth;
        --FCount;
        FChanged.notify_all();
    }
}

} // namespace kel
