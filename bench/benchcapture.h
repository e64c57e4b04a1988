#pragma once

// What the benchmark programs share: a capture store filled from a formula, and one large
// fixture alive at a time.

#include "core/LAData.h"

#include <QByteArray>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace kel::bench {

// Fills B with Entries entries, entry i at Start + i x Step ticks with the state State(i)
// (called in order), and finishes the capture with its trigger at entry Trigger.
template <class F>
void FillCapture(TLADataBuff &B, int32_t Entries, int64_t Step, int32_t Trigger, F &&State,
                 int64_t Start = 0)
{
    B.SetCapacity(Entries);
    B.Clear();
    for (int32_t i = 0; i < Entries; ++i)
        B.Append(Start + int64_t(i) * Step, State(i));
    B.FinishCapture(Trigger, Entries);
}

// The fixture of a capture of Entries entries (a T with a TLAData `data`), made anew only when
// the count changes; the old one goes first, since the 100-million capture takes 1.6 GB.
template <class T> T &OneAlive(std::unique_ptr<T> &Current, int32_t Entries)
{
    if (!Current || Current->data.Buffer()->Count != Entries) {
        Current.reset();
        Current = std::make_unique<T>(Entries);
    }
    return *Current;
}

// The reference of a save: each iteration writes Bytes into a new file at Path (the old one
// removed outside the clock) with write(2) in blocks of Block bytes, then fdatasync when Sync.
inline void WriteNewFile(benchmark::State &State, const QByteArray &Path, const QByteArray &Bytes,
                         qsizetype Block, bool Sync)
{
    for (auto _ : State) {
        State.PauseTiming();
        ::unlink(Path.constData());
        State.ResumeTiming();
        const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (qsizetype at = 0; at < Bytes.size();) {
            const ssize_t n = ::write(fd, Bytes.constData() + at,
                                      size_t(std::min<qsizetype>(Block, Bytes.size() - at)));
            if (n <= 0) {
                State.SkipWithError("cannot write");
                break;
            }
            at += n;
        }
        if (Sync)
            ::fdatasync(fd);
        ::close(fd);
    }
    State.SetBytesProcessed(State.iterations() * Bytes.size());
}

// Processor time of the whole process so far (every thread, user and system), in seconds.
inline double ProcessCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Counts the processor time of every thread of the process while the clock runs, reported per
// iteration as "all_cpu_ms": the benchmark's CPU column counts the timing thread alone.
class ProcessCpu
{
public:
    void Start() { FAt = ProcessCpuSeconds(); }
    void Stop() { FSum += ProcessCpuSeconds() - FAt; }
    void Report(benchmark::State &State) const
    {
        State.counters["all_cpu_ms"] =
            benchmark::Counter(FSum * 1e3 / double(std::max<int64_t>(State.iterations(), 1)));
    }

private:
    double FAt = 0;
    double FSum = 0;
};

} // namespace kel::bench
