#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace kel {

// Machine memory figures in bytes, shaped after the platform's extended memory status.
struct TMemoryStatus
{
    uint32_t MemoryLoad = 0; // percent of physical memory in use
    uint64_t TotalPhys = 0;
    uint64_t AvailPhys = 0;
    uint64_t TotalPageFile = 0; // commit limit: physical memory plus swap
    uint64_t AvailPageFile = 0;
    uint64_t TotalVirtual = 0; // address space of the process
    uint64_t AvailVirtual = 0;
};

// Snapshot taken by RefreshMemoryInfo. HaveStatus is false when no status could be read;
// the status then stays zero. PageSize is the commit and touch step.
struct TMemoryInfo
{
    bool HaveStatus = false;
    TMemoryStatus Status;
    uint32_t PageSize = 4096;
};

extern TMemoryInfo MemoryInfo;

// Reserves Size bytes of address space without access and without committing anything.
// Returns nullptr on failure.
void *ReserveVirtualBlock(uint64_t Size);

// Makes exactly the first NewBytes of the reserved block usable (read and write); OldBytes is
// what was usable before. Shrinking keeps one page beyond the new end committed. Returns false
// when the platform refused to commit (the block is then as it was before the call).
bool CommitVirtualRange(void *Base, uint64_t Size, int64_t OldBytes, int64_t NewBytes);

// Gives the physical memory of the whole pages inside [FromBytes, ToBytes) of a block back;
// they stay usable and read as zeros when touched again.
void ReleasePhysicalRange(void *Base, uint64_t FromBytes, uint64_t ToBytes);

// Makes the whole pages inside [Base, Base + Bytes) resident and writable in one call, which a
// fresh process would otherwise take a fault for page by page on first touch. Does nothing
// for less than 64 KB or where the kernel lacks it; the memory's contents stay as they were.
void MakeResident(void *Base, uint64_t Bytes);

// Makes a whole block inaccessible, as a decommit of everything does, but leaves its physical
// memory in place: committing a range again then takes no page faults, and it holds what it
// held. ReleasePhysicalRange or a decommit gives the memory back.
void KeepVirtualBlock(void *Base, uint64_t Size);

// Releases a whole block made by ReserveVirtualBlock.
void ReleaseVirtualBlock(void *Base);

// Refills MemoryInfo from the memory status source.
void RefreshMemoryInfo();

// Memory status source: fills the status and returns true, or returns false when the platform
// offers none. An empty function restores the system source (/proc/meminfo and the process
// limits); tests install their own machine sizes.
using TMemoryStatusSource = std::function<bool(TMemoryStatus &)>;
void SetMemoryStatusSource(TMemoryStatusSource source);

// Reads the figures of a /proc/meminfo text into Status (physical and page-file fields only).
// Returns false when MemTotal is missing.
bool ParseMeminfo(std::string_view text, TMemoryStatus &Status);

// Simulates a small address space: reservations that would bring the bytes reserved through
// this unit above Limit fail (0: no limit). For tests of the reservation fallbacks.
void SetReservationLimit(uint64_t Limit);

// Processors this process may run on (its affinity mask, bounded by its control group's
// processor quota), at least 1. Work split over threads is sized by this, not by the machine's
// core count: under a narrow mask or a quota extra threads only take turns on the same time.
int32_t UsableProcessorCount();
// Usable processors left by Running runnable threads (the caller among them) spread over Online.
int32_t FreeProcessors(int32_t Usable, int32_t Online, int32_t Running);
// The usable processors that the machine's runnable threads leave free now (the count of
// runnable threads in /proc/loadavg), the caller's own processor among them. Under load a
// process's threads beyond them only share its turn on the busy processors.
int32_t FreeProcessorCount();

} // namespace kel
