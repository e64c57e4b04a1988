#pragma once

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class QFileDevice;

namespace kel {

// Writes blocks of bytes to an open file on a thread of its own, so that the next blocks can be
// made while one is written. The blocks are copied into buffers that are used again; Write
// waits only while QueueBytes bytes or more are queued, so that the thread finds the next
// block queued when it has written one and the caller is not held up by every block. After a
// failed write the blocks queued behind it are dropped, the reason is kept, and every later
// call returns False. The caller leaves the file alone while blocks are queued (until Wait has
// returned or the writer is destroyed).
class TBlockWriter
{
public:
    static constexpr size_t DefaultQueueBytes = size_t(8) << 20;

    explicit TBlockWriter(QFileDevice &File, size_t QueueBytes = DefaultQueueBytes);
    // Writes what is queued, then ends the thread.
    ~TBlockWriter();
    TBlockWriter(const TBlockWriter &) = delete;
    TBlockWriter &operator=(const TBlockWriter &) = delete;

    // Queues A followed by B as one block (each write is flushed); False when a write failed.
    bool Write(std::string_view A, std::string_view B = {});
    // Returns once every queued block is written; False when a write failed.
    bool Wait();
    // The bytes of the blocks written.
    int64_t Written() const;
    // Why a write failed (empty while none did).
    QString Error() const;

private:
    void Execute();

    QFileDevice &FFile;
    const size_t FQueueBytes;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    // Queued blocks in order; the front one is being written.
    std::deque<std::string> FQueue;
    size_t FQueued = 0;              // their bytes
    std::vector<std::string> FSpare; // buffers of written blocks
    bool FFailed = false;
    bool FEnd = false;
    int64_t FWritten = 0;
    QString FError;
    std::thread FThread;
};

} // namespace kel
