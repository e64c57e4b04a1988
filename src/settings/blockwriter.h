#pragma once

#include <QString>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class QFileDevice;

namespace kel {

// Writes blocks of bytes to an open file on a thread of its own, so that the next block can be
// made while one is written. The blocks are copied into a few buffers that are used again;
// Write waits while all of them are queued. After a failed write the blocks queued behind it
// are dropped, the reason is kept, and every later call returns False. The caller leaves the
// file alone while blocks are queued (until Wait has returned or the writer is destroyed).
class TBlockWriter
{
public:
    explicit TBlockWriter(QFileDevice &File);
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

    static constexpr size_t Depth = 3;
    QFileDevice &FFile;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    // Queued blocks: FCount of them from FHead on (round); the one at FHead is being written.
    std::array<std::string, Depth> FBlocks;
    size_t FHead = 0;
    size_t FCount = 0;
    bool FFailed = false;
    bool FEnd = false;
    int64_t FWritten = 0;
    QString FError;
    std::thread FThread;
};

} // namespace kel
