#pragma once

// Notes on this unit:
//
// memutils reserves with mmap(PROT_NONE, MAP_NORESERVE), commits with mprotect, decommits with
// madvise(MADV_DONTNEED) + PROT_NONE. It keeps the length of each block so
// ReleaseVirtualBlock(Base) needs no size. The memory status comes from /proc/meminfo and the
// process limits (address space: RLIMIT_AS, else 2^47); SetMemoryStatusSource lets tests give any
// machine size, and SetReservationLimit simulates a small address space for the reservation
// fallbacks.
//
// The block sizing table (800/400/200/80 MB per block) is kept as it is on 64-bit, so a capture
// holds at most 100 million entries. Indexes, counts and capacities stay 32-bit.
//
// TLAData(BlockBytes) starts the reservation at a given size (tests use 2 MB blocks, 250,000
// entries). TLAData owns its buffer (CreateBuffer replaces it); the buffer only points into the
// blocks.
//
// Without reserved memory every capacity is 0 (never the 512-entry minimum); a capacity below the
// count clamps count, cursor and trigger index; GetStateAtCursor outside the capacity gives no
// value; LoadFromCfg returns false and Truncated() is set when the stored capture holds more
// entries than the capacity (the capture loader loads what fits and then warns the user); a
// refused commit keeps the old capacity. The first generation's finish holds the trigger inside
// the kept entries when the trigger entry itself was merged away. Stored times that span more than
// the 64-bit range (a damaged file) wrap when rebased and give their span through 128-bit
// arithmetic instead of overflowing; the capture loaders are where such files are to be refused.
//
// Files: LAData_store.cpp (buffer basics, capacity, TLAData), LAData_kinds.cpp (first and third
// generation conversion and finish), LAData_kme.cpp (fifth-generation finish), LAData_header.cpp
// ("LABuffer" keys), and the query files.
//
// The blocks are advised for transparent huge pages: random time lookups over a 100-million-entry
// capture then miss the address translation far less often.
//
// Queries (LAData_lookup.cpp, LAData_edges.cpp, LAData_search.cpp) share the chunked state scans
// of LAData_scan.h; the compiler vectorises them, so full scans run at memory bandwidth. Arguments
// out of range are clamped; an empty capture gives the empty results (no value, index 0) and never
// reads. IndexOfTime treats a time at or before the first time as index 0 even when the first time
// repeats.
//
// NextSameStateTime returns a time only for a real change to the state (the end of the data is not
// one).
//
// Range measurements (LAData_measure.cpp) keep their saved loop state in TSignalMeasureData::Loop
// (core/signalmeasure.h), a variant of one loop record per measurement; a set resume flag restores
// only the state of the same measurement, any other starts afresh (so the one resume flag shared
// by a record cannot hand one scan's state to another). The time budget is read every 64 loop
// steps, not every step, so the clock costs nothing next to the scan; bus sums are 128-bit and
// averages are rounded half to even in integer arithmetic.
//
// Tests: tests/core/capturebuilder.h builds finished captures; the query and measurement tests
// compare every operation with brute-force readings on random captures, and drive the time budget
// with a clock that advances on every read. bench/bench_capture.cpp measures a 100-million-entry
// store.
//
// Fifth-generation stream input: the buffer carries the ring fields (StreamKeepBytes, RingEnd,
// RingWritePos, RingWrapped, reset by SetCapacity and Clear) and TLADataKME::FinishCapture
// (virtual) in its own file; the stream operations are TLADataBuff members (LAData_stream.cpp,
// LAData_decode*.cpp).
//
// LAData_stream.cpp: the byte ring (AppendStreamData, UnwrapStream) and PlaceStreamTrigger;
// LAData_decode.h: the backward decoder shared by the modes, its state in one small object;
// LAData_decode18.cpp, LAData_decode9.cpp, LAData_decode4.cpp: one pass per mode;
// LAData_pieces.h: a long stream in pieces side by side, each written as the single pass would.
//
// A block larger than the ring keeps its newest ring-size bytes; the keep length is limited to the
// ring; unwrapping a wrapped ring whose kept tail overlaps where the head goes rotates the ring
// instead of two moves (two moves overwrite the tail); every byte read is checked against the
// start of the stream and a sample with no entry slot left ends the decoding, so truncated or
// garbage streams give a partial or empty capture; a trigger marker naming an entry that was never
// written is held inside the decoded entries before the preview window reads it; TLADataKME's
// finish fires the change event after a clear too.
//
// Decoded entries always rise in time: a sample not older than the one decoded before it (only a
// garbage stream places one so, e.g. 4-channel opcodes whose in-clock positions point forward) is
// dropped, and a sample more than 2^61 ticks back ends the decoding, so no sum over entry times
// can overflow (the preview window adds and subtracts around the trigger).
//
// UnwrapStream returns the number of stream bytes at the start of the array (the write position
// cannot point before the array for an empty stream). The preview window's bounds are 500 entries
// and 500,000 ticks of time on each side of the trigger.
//
// src/platform/sim/kmestream.h (kel_sim): the analyser's side, EncodeKMEStream18/9/4, turns a
// sample list into the stream, with run digits, 2^28 (2^26) shifts, group kinds and trigger
// markers, and fills byte groups with the states in force. The 9-channel stream cannot hold every
// pattern of samples one tick apart (after a group ending on an odd position the even one below is
// out of reach, and a four- or six-sample group is always followed by a two-sample hole), so that
// encoder searches for a grouping and throws EStreamEncode when none fits. Tests round-trip random
// lists in all three modes, wrap small rings, and decode truncated and random streams under ASan.
//
// bench/bench_stream5.cpp: expansion of a 16 MB stream per mode (stream and entry bytes per
// second) beside memcpys of 16 MB (the stream) and 160 MB (about what the 4-channel expansion
// writes), each mode through its fast path and byte by byte. Each mode has a fast path for its
// common opcodes, branch-free per opcode, over blocks whose bounds rule out the byte-by-byte
// loop's per-sample checks; anything rare goes back to that loop, so both give the same capture
// (tests and the stream fuzz harness compare them). The next opcode's position depends on the
// current one's length, and that chain bounds every opcode-by-opcode decoder.

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace kel {

class Tcfg;

// Off, the fifth-generation stream decoders take their byte-by-byte path alone (tests and
// benchmarks compare it with the fast paths).
extern bool StreamFastPaths;

// Long fifth-generation streams are decoded in pieces side by side: a first pass counts each
// piece's entries from a guessed start, joins each piece to the next where their decodings meet,
// and a second pass writes every piece's entries straight to their slots; what the pieces cannot
// do (a stream whose entries reach its bytes, one past the oldest time) stays with one decoder.
struct TStreamSplit
{
    int32_t Pieces = 0;           // 0: one per core, 1: no split; more past 64 MB a piece
    int64_t PieceBytes = 1 << 20; // the least length of a piece
    int64_t MeetBytes = 4096;     // how far into a piece the one before may join it
    bool Threads = true;          // false: the pieces one after another (tests)
};
extern TStreamSplit StreamSplit;
// How many pieces the last decode in pieces wrote side by side (0: none; -1: they did not end
// where the first pass said and the single decoder started over, a fault; tests and benchmarks).
extern std::atomic<int32_t> StreamPiecesWritten;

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

// A display point: a time and the state from then on.
struct TTimeStatePair
{
    int64_t Time = 0;
    int64_t State = 0;
};

struct TSignalMeasureData;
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
    // Memory kept from the buffer before (KeepMemory) is committed again where the capacity
    // takes it and given back beyond.
    virtual int32_t SetCapacity(int64_t Entries);
    // For a buffer just attached: capacity 0 as SetCapacity(0) leaves it, every page of the
    // blocks inaccessible, but the physical memory of their first Bytes stays for the next
    // SetCapacity. What it held is there until the capture written over it.
    void KeepMemory(uint64_t Bytes);
    // Bytes from the start of each block that may hold physical memory.
    uint64_t HeldBytes() const;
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

    // Queries over the finished capture. A change (edge) is an entry whose state under Mask
    // differs from the entry before it; a run is a maximal stretch of equal masked states.
    // Returned states are masked unless said otherwise.

    // The index of the last entry at or before Time (0 for an empty capture).
    int32_t IndexOfTime(int64_t Time) const;
    // Full state at Time; 0 when the capture is not valid.
    int64_t StateAt(int64_t Time) const;

    // Index moves to the next change after it, or to the last entry: true when one was found.
    bool NextChange(int32_t &Index, int64_t &Time, int64_t &State, int64_t Mask) const;
    // As NextChange, but true when none was found.
    bool StepNextChange(int32_t &Index, int64_t &Time, int64_t &State, int64_t Mask) const;
    // Index moves back to the nearest entry whose masked state differs from that at Index (the
    // last entry of the run before), or to 0: true when none was found.
    bool StepPrevChange(int32_t &Index, int64_t &Time, int64_t &State, int64_t Mask) const;
    // The scan step of the range measurements: true when no further change exists (Index then
    // stays, or becomes the last entry when it is at or past it).
    bool ScanNextChange(int32_t &Index, int64_t &State, int64_t &Time, int64_t Mask) const;
    // Index moves to the next change (stays when none): true when the scan reached the last
    // entry.
    bool FindNextChangeIndex(int32_t &Index, int64_t &Time, int64_t Mask) const;
    // Index moves to the next change or the last entry: true at the last entry.
    bool SkipRun(int32_t &Index, int64_t &Time, int64_t Mask) const;
    // Run by run: a Pos below 0 starts at entry 0 with its full state. True at the last entry.
    bool IterRuns(int32_t &Pos, int64_t &State, int64_t &Time, int64_t Mask) const;
    // Index moves to the first entry of its run; with StepBack, or when Time is the time of
    // entry Index, it first steps one entry back (from a run's start to the run before).
    void SeekRunStart(int32_t &Index, int64_t &Time, int64_t &State, bool StepBack,
                      int64_t Mask) const;

    // First entry of the run holding Time; for the initial run, the first change instead.
    int32_t RunStartIndex(int64_t Time, int64_t Mask) const;
    // The next change after the entry at Time, or the last entry.
    int32_t NextRunStartIndex(int64_t Time, int64_t Mask) const;
    bool IsEdgeAt(int32_t Index, int64_t Mask) const;
    // Changes among the entries FromIndex + 1 .. ToIndex.
    int32_t CountEdges(int32_t FromIndex, int32_t ToIndex, int64_t Mask) const;
    // The indexes of those changes, in order, into Out (room for ToIndex - FromIndex of them):
    // returns how many. For walks over every change, a block at a time.
    int32_t ChangeIndexes(int32_t FromIndex, int32_t ToIndex, int64_t Mask, int32_t *Out) const;
    // One bit per entry FromIndex + 1 .. ToIndex, 64 to a word of Bits (room for
    // (ToIndex - FromIndex + 63) / 64 words), set where the masked state is Value and the entry
    // before holds another; returns how many are set.
    int32_t EnteringBits(int32_t FromIndex, int32_t ToIndex, int64_t Mask, int64_t Value,
                         uint64_t *Bits) const;
    // The first run of masked state Value that begins after entry FromIndex (as
    // FindMaskedValue forward): its first entry, and in End the first entry after it that
    // holds another state (Count when none); Count when there is no such run.
    int32_t NextMaskedRun(int32_t FromIndex, int64_t Mask, int64_t Value, int32_t &End) const;
    // The first change among the entries FromIndex + 1 .. ToIndex; -1 when there is none.
    int32_t NextChangeUpTo(int32_t FromIndex, int32_t ToIndex, int64_t Mask) const;
    // The last change at or before Index (0 in the initial run).
    int32_t RunStartAt(int32_t Index, int64_t Mask) const;
    // Start of the run holding Time when it began before Time, else of the run before.
    int64_t PrevEdgeTime(int64_t Mask, int64_t Time) const;
    int64_t PrevEdge(int32_t &Index, int64_t Mask, int64_t Time) const;
    int64_t NextEdgeTime(int64_t Mask, int64_t Time) const;
    int64_t NearestEdgeTime(int64_t Mask, int64_t Time) const;
    int32_t NearestEdgeIndex(int64_t Mask, int64_t Time) const;
    // One period back or on: the nearest run start with the masked state at Time; Time when
    // there is none.
    int64_t PrevSameStateTime(int64_t Mask, int64_t Time) const;
    int64_t NextSameStateTime(int64_t Mask, int64_t Time) const;
    // Quick measurement at a time: 0 nothing usable, 2 a pulse T1..T2, 3 a cycle T1..T3.
    int32_t MeasureCycleAt(int64_t Time, int64_t Range, int64_t Mask, int64_t &T1, int64_t &T2,
                           int64_t &T3) const;

    // The next (Direction 1) or previous (0) run whose masked state is Value, passing over the
    // run at From. Time, Duration and Index may be omitted.
    bool FindMaskedValue(uint8_t Direction, int64_t Mask, int64_t Value, int64_t From,
                         int64_t *Time = nullptr, int64_t *Duration = nullptr,
                         int32_t *Index = nullptr) const;

    // NumPoints points around Center: sampled every Step ticks (Step above 0), or the
    // changes before and after (Step 0); Shift moves the middle point by steps or changes.
    void FillDisplayPoints(int32_t Shift, int32_t NumPoints, std::vector<TTimeStatePair> &Points,
                           int64_t Mask, int64_t Center, int64_t Step) const;

    // Range measurements over the complete runs of a group's range. Each returns true when
    // done; false when there was nothing to measure, or when it used up its time budget
    // (500 ms) and saved its loop state in Meas to resume on the next call.
    // MeasureRangeIndexes returns true when the range holds nothing to measure.
    bool MeasureRangeIndexes(int64_t Mask, int64_t From, int64_t To, int32_t &StartIndex,
                             int32_t &EndIndex) const;
    bool MeasurePulseWidths(TSignalMeasureData &Meas, int64_t Mask) const;
    bool MeasureCycleRange(TSignalMeasureData &Meas, int64_t Mask) const;
    bool MeasureBusValues(bool Invert, TSignalMeasureData &Meas, int64_t Mask) const;

    int32_t Capacity() const { return FCapacity; }
    int32_t SearchStep() const { return FSearchStep; }
    uint64_t ReservedSize() const { return FReservedSize; }
    // The entries from index 0 on. A stream decode leaves the capture where it was decoded,
    // further up in the blocks (the queries read it there, and a capacity that still holds it
    // keeps it there); raw access brings it to the start of the blocks first, where the
    // arrays hold at least Capacity() entries.
    int64_t *Times() const
    {
        ToBlockStart();
        return FTimes;
    }
    int64_t *States() const
    {
        ToBlockStart();
        return FStates;
    }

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
    // SetCapacity and Clear reset the write position and the wrapped flag. The stream
    // operations belong here as members, defined in a source file of their own.
    int64_t StreamKeepBytes = 0;
    uint8_t *RingEnd = nullptr; // end of the committed times array
    uint8_t *RingWritePos = nullptr;
    bool RingWrapped = false;

    // Appends stream bytes at the write position, wrapping at the ring end (reader thread).
    // Of a block larger than the ring only its newest ring-size bytes are kept.
    void AppendStreamData(const uint8_t *Buffer, int64_t ByteCount);
    // Brings the newest StreamKeepBytes bytes (at most the ring) in stream order to the start of
    // the times array and leaves the write position on the newest byte; returns their number.
    int64_t UnwrapStream();
    // Unwrap, decode the stream backwards in place and place the trigger, leaving Count and
    // TriggerIndex for FinishCapture. Skip drops that many of the newest samples. A truncated
    // or garbage stream ends the decoding where it stops making sense: never a read outside.
    void Decode18ChStream(bool Preview, int32_t Skip);
    void Decode9ChStream(bool Preview, int32_t Skip);
    void Decode4ChStream(bool Preview, int32_t Skip);
    // Last step of the decoders: the entries above LastWrite become the capture, with the
    // trigger (made at the middle time in a preview without one) and the preview's window,
    // where they were decoded; the times are rebased on the trigger here.
    void PlaceStreamTrigger(int32_t LastWrite, bool Preview);

protected:
    void DoChanged();
    // Finish shared by the kinds that keep every entry: rebase on the trigger entry.
    void FinishRebased(int32_t TriggerIndex, int32_t Count);
    // First and last time from the entries, copied to the capture values.
    void TakeEndTimes();

private:
    int32_t clampIndex(int64_t Index) const;
    // The next change after Index (inside the capture), -1 when none.
    int32_t nextChangeAfter(int32_t Index, int64_t Mask) const;
    int32_t runStartOf(int32_t Index, int64_t Mask) const;
    void entryAt(int32_t Index, int64_t Mask, int64_t &Time, int64_t &State) const;
    // For an empty capture: sets the empty results and returns true.
    bool noEntries(int32_t &Index, int64_t &Time, int64_t &State) const;
    // Moves the entries to the start of the blocks (when they lie further up).
    void ToBlockStart() const;
    // The entries from Origin on (the layout at the start of the blocks) become the capture's
    // entries 0 and up.
    void SetOrigin(int32_t Origin);

    uint64_t FReservedSize = 0;
    int64_t *FBlockTimes = nullptr;
    int64_t *FBlockStates = nullptr;
    int32_t FCommitted = 0;  // entries committed in each block
    uint64_t FKeptBytes = 0; // KeepMemory's bytes, until the next SetCapacity
    // The capture: Origin entries into the blocks, FCapacity entries from there on.
    mutable int64_t *FTimes = nullptr;
    mutable int64_t *FStates = nullptr;
    mutable int32_t FCapacity = 0;
    mutable int32_t FOrigin = 0;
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
    // The memory the buffer before held stays with the new one (KeepMemory), so that a load
    // or a run into it takes no page faults for what the capture before used; its first
    // SetCapacity gives back what it does not take.
    TLADataBuff *CreateBuffer(uint32_t DeviceId);
    void FreeBuffer();
    TLADataBuff *Buffer() const { return FBuffer.get(); }

    uint64_t ReservedSize() const { return FReservedSize; }
    int64_t *TimesBlock() const { return FTimes; }
    int64_t *StatesBlock() const { return FStates; }

private:
    void Reserve(uint64_t BlockBytes);

    int64_t *FTimes = nullptr;
    int64_t *FStates = nullptr;
    uint64_t FReservedSize = 0;
    uint64_t FHeldBytes = 0; // held by a freed buffer, for the next one
    std::unique_ptr<TLADataBuff> FBuffer;
};

} // namespace kel
