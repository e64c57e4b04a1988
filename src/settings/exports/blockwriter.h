#pragma once

#include "signals/exportrows.h"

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
// made while one is written. The thread copies the blocks into a chunk of ChunkBytes that ends
// at a whole multiple of ChunkBytes in the stream and writes it once full (fewer and whole-page
// writes cost the file system less than one write per block), the one filling when Wait is
// called or when no block came for PartialWaitMs. A block may be handed over as a text, which
// goes back to its pool once copied, so that the caller copies nothing. Write waits only while
// QueueBytes bytes or more are queued, so that the thread finds the next block queued when it
// has written a chunk and the caller is not held up by every block. After a failed write the
// blocks queued behind it are dropped, the reason is kept, and every later call returns False.
// The caller leaves the file alone while blocks are queued (until Wait has returned or the
// writer is destroyed); a pool given with a block outlives the writer.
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
    // Queues the bytes of Block as one block; Block goes to Pool once copied (also when the
    // block is dropped after a failed write).
    bool Write(TExportText &&Block, TExportTextPool &Pool);
    // Returns once every queued block is written; False when a write failed.
    bool Wait();
    // The bytes of the blocks written whole.
    int64_t Written() const;
    // Why a write failed (empty while none did).
    QString Error() const;

private:
    struct TQueued
    {
        TExportText Text;
        TExportTextPool *Pool;
    };

    void Execute();
    bool queue(TExportText &&Block, TExportTextPool &Pool);
    // Writes Chunk (Lock released meanwhile) and counts it written or failed.
    void writeChunk(std::string &Chunk, std::unique_lock<std::mutex> &Lock);

    QFileDevice &FFile;
    const size_t FQueueBytes;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    // Blocks not yet copied, in order.
    std::deque<TQueued> FQueue;
    // Texts of the blocks given as bytes.
    TExportTextPool FPool;
    size_t FQueued = 0;             // bytes queued and not yet written
    int64_t FStreamEnd = 0;         // bytes ever queued
    int64_t FStreamAt = 0;          // bytes of the stream written
    std::deque<int64_t> FBlockEnds; // stream ends of the blocks not yet written whole
    bool FFailed = false;
    bool FFlush = false; // Wait is waiting for the filling chunk
    bool FEnd = false;
    int64_t FWritten = 0;
    QString FError;
    std::thread FThread;
};

} // namespace kel
