#include "core/LAData_pieces.h"

#include "core/memutils.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kel {

bool StreamFastPaths = true;
TStreamSplit StreamSplit;
std::atomic<int32_t> StreamPiecesWritten = 0;

namespace streamdecode {

namespace {

// Threads kept for the pieces from the first split stream on, so that a decode does not pay
// for starting them. One round at a time: the caller works too and returns when all is done.
class TPieceThreads
{
public:
    ~TPieceThreads()
    {
        {
            std::lock_guard lock(Mutex);
            Quit = true;
        }
        Wake.notify_all();
        for (std::thread &t : Threads)
            t.join();
    }

    void Run(int32_t Count, int32_t Helpers, const std::function<void(int32_t)> &Work)
    {
        std::unique_lock lock(Mutex);
        try {
            while (int32_t(Threads.size()) < Helpers)
                Threads.emplace_back([this] { Serve(); });
        } catch (const std::system_error &) {
            // No more threads to be had: the ones there (or the caller alone) do the work.
        }
        Job = &Work;
        Jobs = Count;
        Next.store(0, std::memory_order_relaxed);
        Busy = int32_t(Threads.size());
        Round.fetch_add(1, std::memory_order_release);
        lock.unlock();
        Wake.notify_all();
        Take(Work, Count);
        lock.lock();
        Done.wait(lock, [this] { return Busy == 0; });
        Job = nullptr;
    }

private:
    void Take(const std::function<void(int32_t)> &Work, int32_t Count)
    {
        for (int32_t i; (i = Next.fetch_add(1, std::memory_order_relaxed)) < Count;)
            Work(i);
    }

    void Serve()
    {
        uint64_t seen = 0;
        for (;;) {
            // The rounds of one expansion follow closely: a short spin saves the wake-up.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
            while (Round.load(std::memory_order_acquire) == seen &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            std::unique_lock lock(Mutex);
            Wake.wait(lock, [&] { return Quit || Round.load() != seen; });
            if (Quit)
                return;
            seen = Round.load();
            const std::function<void(int32_t)> *work = Job;
            const int32_t count = Jobs;
            lock.unlock();
            Take(*work, count);
            lock.lock();
            if (--Busy == 0)
                Done.notify_one();
        }
    }

    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Done;
    std::vector<std::thread> Threads;
    const std::function<void(int32_t)> *Job = nullptr;
    int32_t Jobs = 0;
    std::atomic<int32_t> Next{0};
    int32_t Busy = 0;
    std::atomic<uint64_t> Round{0};
    bool Quit = false;
};

} // namespace

void ForEachPiece(int32_t Count, const std::function<void(int32_t)> &Work)
{
    const int32_t cores = UsableProcessorCount();
    const int32_t helpers = StreamSplit.Threads ? std::min(Count, cores) - 1 : 0;
    if (helpers <= 0) {
        for (int32_t i = 0; i < Count; ++i)
            Work(i);
        return;
    }
    // One decode at a time uses the threads; another one meanwhile works alone.
    static std::mutex use;
    std::unique_lock lock(use, std::try_to_lock);
    if (!lock.owns_lock()) {
        for (int32_t i = 0; i < Count; ++i)
            Work(i);
        return;
    }
    static TPieceThreads threads;
    threads.Run(Count, helpers, Work);
}

int64_t ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

namespace {
std::atomic<int32_t> splitRest{0};
} // namespace

int32_t SplitCores()
{
    for (int32_t rest = splitRest.load(); rest > 0;)
        if (splitRest.compare_exchange_weak(rest, rest - 1))
            return 0;
    const int32_t free = FreeProcessorCount();
    return free >= 3 ? free : 0;
}

void NoteSplit(int64_t WallNs, int64_t OneThreadNs)
{
    if (WallNs > OneThreadNs)
        splitRest = SplitRestAfterLoss;
}

std::vector<int64_t> PieceStarts(int64_t Bytes, int32_t Cores)
{
    constexpr int64_t MaxPieceBytes = int64_t(1) << 26;
    const int64_t cores = Cores > 0 ? Cores : UsableProcessorCount();
    // On one processor the pieces would only add the counting pass to the single decoder.
    if (StreamSplit.Pieces <= 0 && cores <= 1)
        return {};
    int64_t count = StreamSplit.Pieces > 0 ? StreamSplit.Pieces : cores;
    count = std::min(count, Bytes / std::max<int64_t>(StreamSplit.PieceBytes, 1));
    if (count <= 1)
        return {};
    count = std::max(count, (Bytes + MaxPieceBytes - 1) / MaxPieceBytes);
    std::vector<int64_t> starts;
    for (int64_t i = 0; i < count; ++i)
        starts.push_back(Bytes - 1 - i * (Bytes / count));
    return starts;
}

} // namespace streamdecode

} // namespace kel
