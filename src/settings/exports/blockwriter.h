#pragma once

#include "signals/exportrows.h"

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

class QFileDevice;

namespace kel {

// Writes blocks of bytes to an open file on a thread of its own, so that the next blocks can be
// made while one is written. The thread writes the queued blocks as they are, with one writev(2)
// on the file's descriptor for each chunk of ChunkBytes of the stream (a block's tail, whole
// blocks, a block's head), so that every write but the last ends at a whole multiple of
// ChunkBytes in the stream (fewer and whole-page writes cost the file system less than one
// write per block) and no block is copied; the chunk filling is written when Wait is called or
// when no block came for PartialWaitMs. A call carries at most IOV_MAX blocks' pieces (blocks of
// a few hundred bytes end a call before its chunk does). A short write goes on with the rest;
// the call after it tells why the file took no more. A block may be handed over as a text,
// which goes back to its pool once its bytes are written, so that the caller copies nothing.
// Write waits only while QueueBytes bytes or more are queued, so that the thread finds the next
// block queued when it has written a chunk and the caller is not held up by every block. After
// a failed write the blocks queued behind it are dropped (their texts given back), the reason
// is kept, and every later call returns False.
// The writer bypasses the file's own buffer: what was written through the file before is
// flushed first, and the file's position as the file object keeps it does not move. The caller
// leaves the file alone while blocks are queued (until Wait has returned or the writer is
// destroyed); a pool given with a block outlives the writer.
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
    // Queues the bytes of Block as one block; Block goes to Pool once written (also when the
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
    // One writev of the next Bytes bytes of Blocks (the first one's from Head on); the bytes
    // written, or -1 with Error set.
    ssize_t writeNext(const std::deque<TQueued> &Blocks, size_t Head, size_t Bytes, QString &Error);

    QFileDevice &FFile;
    const int FHandle;
    const size_t FQueueBytes;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    // Blocks not yet taken by the thread, in order.
    std::deque<TQueued> FQueue;
    // Texts of the blocks given as bytes.
    TExportTextPool FPool;
    size_t FQueued = 0;     // bytes queued and not yet written or dropped
    int64_t FStreamEnd = 0; // bytes ever queued
    bool FFailed = false;
    bool FFlush = false; // Wait is waiting for the filling chunk
    bool FEnd = false;
    int64_t FWritten = 0;
    QString FError;
    std::thread FThread;
};

} // namespace kel
