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
// made while one is written. The blocks are copied into chunks of ChunkBytes that end at whole
// multiples of ChunkBytes in the stream and are used again; the thread writes a chunk once it is
// full (fewer and whole-page writes cost the file system less than one write per block), and the
// one filling when Wait is called or when no chunk came full for PartialWaitMs. Write waits only
// while QueueBytes bytes or more are queued, so that the thread finds the next chunk queued when
// it has written one and the caller is not held up by every block. After a failed write the
// blocks queued behind it are dropped, the reason is kept, and every later call returns False.
// The caller leaves the file alone while blocks are queued (until Wait has returned or the
// writer is destroyed).
class TBlockWriter
{
public:
    static constexpr size_t DefaultQueueBytes = size_t(8) << 20;
    static constexpr size_t ChunkBytes = size_t(1) << 20;
    static constexpr int PartialWaitMs = 2;

    explicit TBlockWriter(QFileDevice &File, size_t QueueBytes = DefaultQueueBytes);
    // Writes what is queued, then ends the thread.
    ~TBlockWriter();
    TBlockWriter(const TBlockWriter &) = delete;
    TBlockWriter &operator=(const TBlockWriter &) = delete;

    // Queues A followed by B as one block (each write is flushed); False when a write failed.
    bool Write(std::string_view A, std::string_view B = {});
    // Returns once every queued block is written; False when a write failed.
    bool Wait();
    // The bytes of the blocks written whole.
    int64_t Written() const;
    // Why a write failed (empty while none did).
    QString Error() const;

private:
    void Execute();
    // Copies Bytes into the filling chunk, queuing each chunk that becomes full.
    void append(std::string_view Bytes);
    // Queues the filling chunk; and gives the filling chunk room for a whole chunk (a spare one
    // when there is one). Both under FMutex.
    void closeFilling();
    void freshFilling();

    QFileDevice &FFile;
    const size_t FQueueBytes;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    // Chunks to write in order; the front one is being written.
    std::deque<std::string> FQueue;
    // The chunk being filled (out of place while a Write copies into it).
    std::string FFilling;
    bool FFillingOut = false;
    size_t FQueued = 0;              // bytes in the queue and the filling chunk
    int64_t FStreamEnd = 0;          // bytes ever queued
    std::deque<int64_t> FBlockEnds;  // stream ends of the blocks not yet written whole
    std::vector<std::string> FSpare; // chunks written
    bool FFailed = false;
    bool FFlush = false; // Wait is waiting for the filling chunk
    bool FEnd = false;
    int64_t FWritten = 0;
    QString FError;
    std::thread FThread;
};

} // namespace kel
