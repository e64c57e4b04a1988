#include "core/memutils.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace kel {

TMemoryInfo MemoryInfo;

namespace {

// x86-64 and arm64 user address space without a resource limit.
constexpr uint64_t UserAddressSpace = uint64_t(1) << 47;

struct TReservations
{
    std::mutex Lock;
    std::map<void *, uint64_t> Blocks; // base -> mapped length
    uint64_t Total = 0;
    uint64_t Limit = 0;
};

TReservations &reservations()
{
    static TReservations r;
    return r;
}

TMemoryStatusSource &statusSource()
{
    static TMemoryStatusSource source;
    return source;
}

uint64_t pageSize()
{
    const long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? uint64_t(p) : 4096;
}

uint64_t roundUp(uint64_t v, uint64_t p)
{
    return (v + p - 1) / p * p;
}

std::string readWhole(const char *path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool systemStatus(TMemoryStatus &Status)
{
    if (!ParseMeminfo(readWhole("/proc/meminfo"), Status))
        return false;
    rlimit lim{};
    uint64_t total = UserAddressSpace;
    if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < total)
        total = lim.rlim_cur;
    uint64_t used = 0;
    const std::string statm = readWhole("/proc/self/statm");
    std::from_chars(statm.data(), statm.data() + statm.size(), used);
    used *= pageSize();
    Status.TotalVirtual = total;
    Status.AvailVirtual = used < total ? total - used : 0;
    return true;
}

} // namespace

bool ParseMeminfo(std::string_view text, TMemoryStatus &Status)
{
    // Lines "Name:   value kB".
    auto field = [text](std::string_view name, uint64_t &out) {
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t end = std::min(text.find('\n', pos), text.size());
            const std::string_view line = text.substr(pos, end - pos);
            pos = end + 1;
            if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
                line[name.size()] != ':')
                continue;
            size_t at = name.size() + 1;
            while (at < line.size() && line[at] == ' ')
                ++at;
            uint64_t v = 0;
            if (std::from_chars(line.data() + at, line.data() + line.size(), v).ec != std::errc())
                return false;
            out = v * 1024;
            return true;
        }
        return false;
    };
    uint64_t total = 0, avail = 0, free = 0, swapTotal = 0, swapFree = 0;
    if (!field("MemTotal", total))
        return false;
    if (!field("MemAvailable", avail))
        avail = field("MemFree", free) ? free : 0;
    field("SwapTotal", swapTotal);
    field("SwapFree", swapFree);
    Status.TotalPhys = total;
    Status.AvailPhys = std::min(avail, total);
    Status.MemoryLoad = total ? uint32_t(100 - Status.AvailPhys * 100 / total) : 0;
    Status.TotalPageFile = total + swapTotal;
    Status.AvailPageFile = Status.AvailPhys + std::min(swapFree, swapTotal);
    return true;
}

void *ReserveVirtualBlock(uint64_t Size)
{
    if (Size == 0)
        return nullptr;
    auto &r = reservations();
    const std::lock_guard guard(r.Lock);
    const uint64_t length = roundUp(Size, pageSize());
    if (r.Limit && (length > r.Limit || r.Total > r.Limit - length))
        return nullptr;
    void *base =
        mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    // Capture arrays are large and read at random by the time lookups: huge pages spare
    // most of the address-translation misses.
    madvise(base, length, MADV_HUGEPAGE);
    r.Blocks[base] = length;
    r.Total += length;
    return base;
}

void ReleasePhysicalRange(void *Base, uint64_t FromBytes, uint64_t ToBytes)
{
    const uint64_t p = pageSize();
    const uint64_t from = roundUp(FromBytes, p);
    const uint64_t to = ToBytes / p * p;
    if (Base && from < to)
        madvise(static_cast<char *>(Base) + from, to - from, MADV_DONTNEED);
}

void MakeResident(void *Base, uint64_t Bytes)
{
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels refuse it
#endif
    if (!Base || Bytes < 65536)
        return;
    const uint64_t p = pageSize();
    const auto start = reinterpret_cast<uintptr_t>(Base);
    const uint64_t from = roundUp(start, p);
    const uint64_t to = (start + Bytes) / p * p;
    if (from < to)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
}

bool CommitVirtualRange(void *Base, uint64_t Size, int64_t OldBytes, int64_t NewBytes)
{
    if (!Base)
        return true;
    const uint64_t p = pageSize();
    auto *bytes = static_cast<char *>(Base);
    auto decommit = [bytes](uint64_t from, uint64_t to) {
        madvise(bytes + from, to - from, MADV_DONTNEED);
        mprotect(bytes + from, to - from, PROT_NONE);
    };
    if (NewBytes <= 0) {
        decommit(0, roundUp(Size, p));
        return true;
    }
    const uint64_t oldB = uint64_t(std::clamp<int64_t>(OldBytes, 0, int64_t(Size)));
    const uint64_t newB = std::min(uint64_t(NewBytes), Size);
    if (oldB < newB) {
        const uint64_t from = oldB / p * p;
        const uint64_t to = roundUp(newB, p);
        return mprotect(bytes + from, to - from, PROT_READ | PROT_WRITE) == 0;
    }
    // Whole pages from the one after the page holding the new end; that page stays, so the
    // last used byte is never released.
    if (newB < oldB && newB + p < Size) {
        const uint64_t from = (newB + p) / p * p;
        const uint64_t to = roundUp(oldB, p);
        if (from < to)
            decommit(from, to);
    }
    return true;
}

void KeepVirtualBlock(void *Base, uint64_t Size)
{
    if (Base && Size > 0)
        mprotect(Base, roundUp(Size, pageSize()), PROT_NONE);
}

void ReleaseVirtualBlock(void *Base)
{
    if (!Base)
        return;
    auto &r = reservations();
    const std::lock_guard guard(r.Lock);
    const auto it = r.Blocks.find(Base);
    if (it == r.Blocks.end())
        return;
    munmap(Base, it->second);
    r.Total -= it->second;
    r.Blocks.erase(it);
}

void RefreshMemoryInfo()
{
    TMemoryInfo info;
    info.PageSize = uint32_t(pageSize());
    const auto &source = statusSource();
    info.HaveStatus = source ? source(info.Status) : systemStatus(info.Status);
    if (!info.HaveStatus)
        info.Status = TMemoryStatus{};
    MemoryInfo = info;
}

void SetMemoryStatusSource(TMemoryStatusSource source)
{
    statusSource() = std::move(source);
}

void SetReservationLimit(uint64_t Limit)
{
    auto &r = reservations();
    const std::lock_guard guard(r.Lock);
    r.Limit = Limit;
}

namespace {
// The snapshot is taken once when the program starts.
[[maybe_unused]] const bool initialSnapshot = (RefreshMemoryInfo(), true);
} // namespace

namespace {

// Processors' worth of time the control group's quota allows (rounded up), or 0 without one:
// "max" or the quota and period of cpu.max (version 2), else cfs_quota_us and cfs_period_us.
int32_t quotaProcessors()
{
    int64_t quota = -1, period = 0;
    if (FILE *f = std::fopen("/sys/fs/cgroup/cpu.max", "r")) {
        char first[32] = {};
        if (std::fscanf(f, "%31s %" SCNd64, first, &period) == 2 && std::strcmp(first, "max") != 0)
            quota = std::strtoll(first, nullptr, 10);
        std::fclose(f);
    } else if (FILE *q = std::fopen("/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "r")) {
        if (std::fscanf(q, "%" SCNd64, &quota) != 1)
            quota = -1;
        std::fclose(q);
        if (FILE *p = std::fopen("/sys/fs/cgroup/cpu/cpu.cfs_period_us", "r")) {
            if (std::fscanf(p, "%" SCNd64, &period) != 1)
                period = 0;
            std::fclose(p);
        }
    }
    if (quota <= 0 || period <= 0)
        return 0;
    return int32_t(std::min<int64_t>((quota + period - 1) / period, 1 << 16));
}

} // namespace

int32_t UsableProcessorCount()
{
    int32_t n = int32_t(std::max(1u, std::thread::hardware_concurrency()));
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        n = std::max(1, CPU_COUNT(&set));
    static const int32_t quota = quotaProcessors();
    return quota > 0 ? std::min(n, quota) : n;
}

int32_t FreeProcessors(int32_t Usable, int32_t Online, int32_t Running)
{
    const int64_t others = std::max(0, Running - 1);
    const int64_t online = std::max(1, Online);
    return int32_t(std::max<int64_t>(0, Usable - (others * Usable + online - 1) / online));
}

int32_t FreeProcessorCount()
{
    int32_t running = 1;
    // The fourth field of /proc/loadavg: runnable threads "/" all threads.
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        double a = 0, b = 0, c = 0;
        if (std::fscanf(f, "%lf %lf %lf %d", &a, &b, &c, &running) != 4)
            running = 1;
        std::fclose(f);
    }
    return FreeProcessors(UsableProcessorCount(), int32_t(sysconf(_SC_NPROCESSORS_ONLN)), running);
}

} // namespace kel
