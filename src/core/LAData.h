#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace kel {

class Tcfg;

// A 64-bit time or result that has no value.
constexpr int64_t NoValue = std::numeric_limits<int64_t>::min();
// A time after the data (rows and index queries).
constexpr int64_t TimeAfterData = std::numeric_limits<int64_t>::max();

// Program-wide values of the capture in the store.
extern int64_t CaptureFirstTime;
extern int64_t CaptureLastTime;
extern int64_t CaptureSpan;      // captured samples
extern int64_t CaptureFetchDate; // milliseconds since 1899-12-30
extern bool LargeCapture;        // capacity above LargeCaptureEntries
constexpr int32_t LargeCaptureEntries = 2000000;
// Restores the capture values above to their start-up state (tests).
void ResetCaptureValues();

// Hardware ids of the three analyser generations (USB vendor id << 16 | product id).
constexpr uint32_t DeviceIdKMA = 0x5A3C1000;
constexpr uint32_t DeviceIdKMCFirst = 0x5A3C1001;
constexpr uint32_t DeviceIdKMCLast = 0x5A3C1007;
constexpr uint32_t DeviceIdKMEFirst = 0x5A3C1008;
constexpr uint32_t DeviceIdKMELast = 0x5A3C1009;

class TLADataBuff;
using TLABuffHook = std::function<void(TLADataBuff &)>;

// The capture transition store: entry i is (times[i], states[i]), a 64-bit time in ticks and
// the 64-bit state of all channels from that time on. Both arrays live in blocks reserved by
// TLAData; only the part the capacity needs is committed. Counts, indexes and capacities are
// 32-bit. The drivers write Cursor, Count, FirstTime and LastTime directly while they upload.
class TLADataBuff
{
public:
    TLADataBuff();
    virtual ~TLADataBuff() = default;
    TLADataBuff(const TLADataBuff &) = delete;
    TLADataBuff &operator=(const TLADataBuff &) = delete;

    // Hands the buffer the blocks of a TLAData (they stay owned by it).
    void AttachBlocks(int64_t *Times, int64_t *States, uint64_t ReservedSize);

    // Commits memory for Entries entries (at least 512, at most the reservation; 0 releases
    // everything) and returns the new capacity. Entries beyond it are dropped from the count.
    virtual int32_t SetCapacity(int64_t Entries);
    // Brings every committed page in before a streaming run.
    virtual void TouchPages();
    // Turns the raw upload into time order.
    virtual void ConvertRaw() = 0;
    // Makes the first Count entries the finished capture, rebased on the trigger.
    virtual void FinishCapture(int32_t TriggerIndex, int32_t Count) = 0;

    void Clear();
    void Append(int64_t Time, int64_t State);
    void SetFetchDate(double DateTime);
    void ReadEntry(int32_t &Index, int64_t &Time, int64_t &State) const;
    int64_t GetTimeAtCursor();
    int64_t GetStateAtCursor();
    int64_t GetTime(int64_t Index) const;
    int64_t GetState(int64_t Index) const;
    void SeekTime(int64_t Time);

    // Capture header of the "LABuffer" section. LoadFromCfg returns false when the stored
    // capture holds more entries than the memory can take; it is then cut to the capacity
    // and Truncated() tells so until the next load.
    void SaveToCfg(Tcfg &Target) const;
    bool LoadFromCfg(const Tcfg &Source);
    bool Truncated() const { return FTruncated; }

    // The index of the last entry at or before Time (0 for an empty capture).
    int32_t IndexOfTime(int64_t Time) const;

    int32_t Capacity() const { return FCapacity; }
    int32_t SearchStep() const { return FSearchStep; }
    uint64_t ReservedSize() const { return FReservedSize; }
    int64_t *Times() const { return FTimes; }
    int64_t *States() const { return FStates; }

    // Called at the end of FinishCapture when assigned (nothing assigns one today).
    TLABuffHook OnChanged;
    // Called by SetCapacity around the memory change.
    TLABuffHook OnBeforeResize;
    TLABuffHook OnAfterResize;

    int32_t Cursor = 0; // write position of Append, position of the cursor reads
    int64_t CursorTime = 0;
    int64_t CursorState = 0;
    bool Valid = false; // the finished capture holds more than one entry
    int64_t FirstTime = 0;
    int64_t LastTime = 0;
    int64_t FetchDate = 0;         // milliseconds since 1899-12-30
    int32_t RequestedCapacity = 0; // entries the next run needs
    int32_t Count = 0;
    int32_t TriggerIndex = 0;

    // Stream input of the fifth generation: during a run the times array is a raw byte ring.
    // SetCapacity and Clear reset the write position and the wrapped flag; the stream
    // operations that use these fields are members declared here and defined in their own
    // source file.
    int64_t StreamKeepBytes = 0;
    uint8_t *RingEnd = nullptr; // end of the committed times array
    uint8_t *RingWritePos = nullptr;
    bool RingWrapped = false;

protected:
    void DoChanged();
    // Finish shared by the kinds that keep every entry: rebase on the trigger entry.
    void FinishRebased(int32_t TriggerIndex, int32_t Count);
    // First and last time from the entries, copied to the capture values.
    void TakeEndTimes();

private:
    uint64_t FReservedSize = 0;
    int64_t *FTimes = nullptr;
    int64_t *FStates = nullptr;
    int32_t FCapacity = 0;
    int32_t FSearchStep = 0;
    bool FTruncated = false;
};

// First generation: 18-bit counter times; the finish keeps only changes of the 18 channels.
class TLADataKMA : public TLADataBuff
{
public:
    void ConvertRaw() override;
    void FinishCapture(int32_t TriggerIndex, int32_t Count) override;
};

// Third generation: the upload arrives newest first.
class TLADataKMC : public TLADataBuff
{
public:
    void ConvertRaw() override;
    void FinishCapture(int32_t TriggerIndex, int32_t Count) override;
};

// Fifth generation: the data arrives as a stream, so there is nothing to convert.
class TLADataKME : public TLADataBuff
{
public:
    void ConvertRaw() override {}
    void FinishCapture(int32_t TriggerIndex, int32_t Count) override;
};

// Owner of the two reserved blocks and of the current buffer. One instance for the program.
class TLAData
{
public:
    // Sizes the blocks from the memory information.
    TLAData();
    // Starts the reservation at BlockBytes per block instead (tests and benchmarks).
    explicit TLAData(uint64_t BlockBytes);
    ~TLAData();
    TLAData(const TLAData &) = delete;
    TLAData &operator=(const TLAData &) = delete;

    // Bytes per block for a machine whose smaller of physical memory and address space is M.
    static uint64_t BlockSizeFor(uint64_t M);

    // Replaces the buffer by the kind of the hardware id, with capacity 0; nullptr (and no
    // buffer) for an id outside the three generations.
    TLADataBuff *CreateBuffer(uint32_t DeviceId);
    void FreeBuffer() { FBuffer.reset(); }
    TLADataBuff *Buffer() const { return FBuffer.get(); }

    uint64_t ReservedSize() const { return FReservedSize; }
    int64_t *TimesBlock() const { return FTimes; }
    int64_t *StatesBlock() const { return FStates; }

private:
    void Reserve(uint64_t BlockBytes);

    int64_t *FTimes = nullptr;
    int64_t *FStates = nullptr;
    uint64_t FReservedSize = 0;
    std::unique_ptr<TLADataBuff> FBuffer;
};

} // namespace kel
