#include "core/LAData.h"
#include "core/memutils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kel {

int64_t CaptureFirstTime = 0;
int64_t CaptureLastTime = 0;
int64_t CaptureSpan = 0;
int64_t CaptureFetchDate = 0;
bool LargeCapture = false;

void ResetCaptureValues()
{
    CaptureFirstTime = CaptureLastTime = CaptureSpan = CaptureFetchDate = 0;
    LargeCapture = false;
}

namespace {

constexpr int32_t MinCapacity = 512;
constexpr double MsPerDay = 86400000.0;

} // namespace

TLADataBuff::TLADataBuff() = default;

void TLADataBuff::AttachBlocks(int64_t *Times, int64_t *States, uint64_t ReservedSize)
{
    const bool usable = Times && States;
    FBlockTimes = FTimes = usable ? Times : nullptr;
    FBlockStates = FStates = usable ? States : nullptr;
    FReservedSize = usable ? ReservedSize : 0;
    FCapacity = FCommitted;
    FOrigin = 0;
}

void TLADataBuff::ToBlockStart() const
{
    if (FOrigin == 0)
        return;
    const int32_t n = std::clamp(Count, 0, FCapacity);
    std::memmove(FBlockTimes, FTimes, size_t(n) * sizeof(int64_t));
    std::memmove(FBlockStates, FStates, size_t(n) * sizeof(int64_t));
    FTimes = FBlockTimes;
    FStates = FBlockStates;
    FCapacity = FCommitted;
    FOrigin = 0;
}

void TLADataBuff::SetOrigin(int32_t Origin)
{
    const int32_t origin = std::clamp(Origin, 0, FCommitted);
    FOrigin = origin;
    FTimes = FBlockTimes + origin;
    FStates = FBlockStates + origin;
    FCapacity = FCommitted - origin;
    Count = std::min(Count, FCapacity);
    Cursor = std::clamp(Cursor, 0, FCapacity);
}

int32_t TLADataBuff::SetCapacity(int64_t Entries)
{
    // Without reserved memory every request gives 0, never the 512-entry minimum.
    const int64_t limit = std::min<int64_t>(int64_t(FReservedSize / 8), INT32_MAX);
    int32_t wanted = 0;
    if (Entries > 0 && limit > 0)
        wanted =
            int32_t(std::clamp<int64_t>(Entries, std::min<int64_t>(MinCapacity, limit), limit));

    if (OnBeforeResize)
        OnBeforeResize(*this);
    // A capture left further up in the blocks by a stream decode stays where it is when the
    // new capacity still holds it (the trim after a capture): the memory below it is given
    // back instead of moving every entry down.
    const bool inPlace = FOrigin > 0 && Count > 0 && wanted >= Count && wanted <= FCapacity;
    if (!inPlace)
        ToBlockStart();
    const int64_t origin = FOrigin;
    const int64_t oldBytes = int64_t(FCommitted) * 8;
    const int64_t newBytes = (origin + wanted) * 8;
    if (!CommitVirtualRange(FBlockTimes, FReservedSize, oldBytes, newBytes)) {
        wanted = FCapacity;
    } else if (!CommitVirtualRange(FBlockStates, FReservedSize, oldBytes, newBytes)) {
        CommitVirtualRange(FBlockTimes, FReservedSize, newBytes, oldBytes);
        wanted = FCapacity;
    }
    if (inPlace) {
        ReleasePhysicalRange(FBlockTimes, 0, uint64_t(origin) * 8);
        ReleasePhysicalRange(FBlockStates, 0, uint64_t(origin) * 8);
    }
    if (FKeptBytes > 0) {
        // Kept memory past the new capacity goes back (a decommit of everything took it all).
        const uint64_t used = uint64_t(origin + wanted) * 8;
        ReleasePhysicalRange(FBlockTimes, used, FKeptBytes);
        ReleasePhysicalRange(FBlockStates, used, FKeptBytes);
        FKeptBytes = 0;
    }

    FCapacity = wanted;
    FCommitted = int32_t(origin) + wanted;
    LargeCapture = FCapacity > LargeCaptureEntries;
    RingEnd = FBlockTimes ? reinterpret_cast<uint8_t *>(FBlockTimes + FCommitted) : nullptr;
    FSearchStep = FCapacity > 0 ? int32_t(std::bit_floor(uint32_t(FCapacity))) : 0;
    RingWritePos = reinterpret_cast<uint8_t *>(FBlockTimes);
    RingWrapped = false;
    // Nothing may read or write the decommitted part.
    Count = std::min(Count, FCapacity);
    Cursor = std::clamp(Cursor, 0, FCapacity);
    TriggerIndex = std::clamp(TriggerIndex, 0, std::max(Count - 1, 0));
    Valid = Valid && Count > 1;

    if (OnAfterResize)
        OnAfterResize(*this);
    return FCapacity;
}

void TLADataBuff::KeepMemory(uint64_t Bytes)
{
    KeepVirtualBlock(FBlockTimes, FReservedSize);
    KeepVirtualBlock(FBlockStates, FReservedSize);
    FCommitted = FCapacity = FOrigin = 0;
    FTimes = FBlockTimes;
    FStates = FBlockStates;
    FKeptBytes = FBlockTimes ? std::min(Bytes, FReservedSize) : 0;
    Count = Cursor = TriggerIndex = 0;
    Valid = false;
    LargeCapture = false;
    FSearchStep = 0;
    RingEnd = RingWritePos = reinterpret_cast<uint8_t *>(FBlockTimes);
    RingWrapped = false;
}

uint64_t TLADataBuff::HeldBytes() const
{
    // A shrink keeps the page past the new end committed.
    const uint64_t page = MemoryInfo.PageSize ? MemoryInfo.PageSize : 4096;
    const uint64_t committed = FCommitted > 0 ? uint64_t(FCommitted) * 8 + page : 0;
    return std::min(std::max(FKeptBytes, committed), FReservedSize);
}

void TLADataBuff::TouchPages()
{
    ToBlockStart();
    const uint64_t page = MemoryInfo.PageSize ? MemoryInfo.PageSize : 4096;
    const uint64_t bytes = uint64_t(FCapacity) * 8;
    for (auto *block : {FTimes, FStates}) {
        auto *base = reinterpret_cast<uint8_t *>(block);
        for (uint64_t at = 0; base && at < bytes; at += page)
            std::memset(base + at, 0, sizeof(uint32_t));
    }
}

void TLADataBuff::Clear()
{
    Count = 0;
    ToBlockStart();
    Cursor = 0;
    TriggerIndex = 0;
    FirstTime = LastTime = 0;
    Valid = false;
    RingWritePos = reinterpret_cast<uint8_t *>(FTimes);
    RingWrapped = false;
    CaptureFirstTime = CaptureLastTime = CaptureSpan = 0;
}

void TLADataBuff::Append(int64_t Time, int64_t State)
{
    ToBlockStart();
    if (Cursor < 0 || Cursor >= FCapacity)
        return;
    FTimes[Cursor] = Time;
    FStates[Cursor] = State;
    ++Cursor;
}

void TLADataBuff::SetFetchDate(double DateTime)
{
    FetchDate = std::llround(DateTime * MsPerDay);
    CaptureFetchDate = FetchDate;
}

void TLADataBuff::ReadEntry(int32_t &Index, int64_t &Time, int64_t &State) const
{
    if (Count <= 0) {
        Index = 0;
        Time = State = 0;
        return;
    }
    if (Index < 0 || Index >= Count)
        Index = 0;
    Time = FTimes[Index];
    State = FStates[Index];
    if (++Index >= Count)
        Index = 0;
}

int64_t TLADataBuff::GetTimeAtCursor()
{
    CursorTime = (Count > 0 && Cursor >= 0 && Cursor < Count) ? FTimes[Cursor] : NoValue;
    return CursorTime;
}

int64_t TLADataBuff::GetStateAtCursor()
{
    // After Append has filled the capacity the cursor stands at the end: no value there.
    CursorState = (Cursor >= 0 && Cursor < FCapacity) ? FStates[Cursor] : NoValue;
    return CursorState;
}

int64_t TLADataBuff::GetTime(int64_t Index) const
{
    if (Count <= 0)
        return 0;
    return FTimes[std::clamp<int64_t>(Index, 0, Count - 1)];
}

int64_t TLADataBuff::GetState(int64_t Index) const
{
    if (Count <= 0 || Index < 0)
        return NoValue;
    return FStates[std::min<int64_t>(Index, Count - 1)];
}

void TLADataBuff::SeekTime(int64_t Time)
{
    if (Count > 0)
        Cursor = IndexOfTime(Time);
}

void TLADataBuff::DoChanged()
{
    if (OnChanged)
        OnChanged(*this);
}

// ---------------------------------------------------------------------------------------------

TLAData::TLAData()
{
    const auto &status = MemoryInfo.Status;
    const uint64_t m = MemoryInfo.HaveStatus ? std::min(status.TotalPhys, status.TotalVirtual) : 0;
    Reserve(BlockSizeFor(m));
}

TLAData::TLAData(uint64_t BlockBytes)
{
    Reserve(BlockBytes);
}

TLAData::~TLAData()
{
    // The buffer points into the blocks, so it goes first.
    FBuffer.reset();
    ReleaseVirtualBlock(FTimes);
    ReleaseVirtualBlock(FStates);
}

uint64_t TLAData::BlockSizeFor(uint64_t M)
{
    if (M >= 0xE0000000ull)
        return 800000000;
    if (M > 0xA0000000ull)
        return 400000000;
    if (M > 0x60000000ull)
        return 200000000;
    return 80000000;
}

void TLAData::Reserve(uint64_t BlockBytes)
{
    constexpr uint64_t MinBlock = 2000000;
    uint64_t size = BlockBytes;
    void *times = nullptr;
    void *states = nullptr;
    while (size >= MinBlock) {
        times = ReserveVirtualBlock(size);
        if (times) {
            states = ReserveVirtualBlock(size);
            if (states)
                break;
            ReleaseVirtualBlock(times);
            times = nullptr;
        }
        size -= size / 10;
    }
    if (!times || !states) {
        FReservedSize = 0;
        return;
    }
    FTimes = static_cast<int64_t *>(times);
    FStates = static_cast<int64_t *>(states);
    FReservedSize = size;
}

void TLAData::FreeBuffer()
{
    if (FBuffer)
        FHeldBytes = std::max(FHeldBytes, FBuffer->HeldBytes());
    FBuffer.reset();
}

TLADataBuff *TLAData::CreateBuffer(uint32_t DeviceId)
{
    FreeBuffer();
    if (DeviceId == DeviceIdKMA)
        FBuffer = std::make_unique<TLADataKMA>();
    else if (DeviceId >= DeviceIdKMCFirst && DeviceId <= DeviceIdKMCLast)
        FBuffer = std::make_unique<TLADataKMC>();
    else if (DeviceId >= DeviceIdKMEFirst && DeviceId <= DeviceIdKMELast)
        FBuffer = std::make_unique<TLADataKME>();
    else
        return nullptr;
    FBuffer->AttachBlocks(FTimes, FStates, FReservedSize);
    if (FHeldBytes > 0)
        FBuffer->KeepMemory(FHeldBytes);
    else
        FBuffer->SetCapacity(0);
    FHeldBytes = 0;
    return FBuffer.get();
}

} // namespace kel
