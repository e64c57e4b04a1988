#pragma once

// The backward decoder shared by the three stream modes (LAData_decode18.cpp, LAData_decode9.cpp,
// LAData_decode4.cpp). The stream lies at the start of the times array, newest byte last;
// entries are written from the top of both arrays down while the unread bytes stay below them.
// Every read is checked against the start of the stream, so a truncated or garbage stream only
// ends the decoding early.

#include "core/LAData.h"
#include "core/capturescale.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kel {

namespace streamdecode {

constexpr int64_t NoState = -1;
constexpr int64_t Gap18 = int64_t(1) << 28;
constexpr int64_t Gap9 = int64_t(1) << 28;
constexpr int64_t Gap4 = int64_t(1) << 26;
constexpr uint32_t LongRawRun = uint32_t(1) << 20;
// Samples further back end the decoding: entry times (samples times the period) and the
// sums over them stay far inside the 64-bit range whatever the stream holds.
constexpr int64_t OldestTicks = int64_t(1) << 61;

// The helpers are always inlined: the decoder then lives in registers, where a call would
// keep it in memory and reload it after every entry written.
#define KEL_DECODE_INLINE inline __attribute__((always_inline))

// Write false counts the entries a stream gives without storing them: the first pass of a
// stream decoded in pieces (LAData_pieces.h), which works with a relative time and slot.
template <bool Write> class TBackwardDecoder
{
public:
    TBackwardDecoder(TLADataBuff &Buff, int64_t Bytes, int32_t Skip)
        : TBackwardDecoder(reinterpret_cast<uint8_t *>(Buff.Times()), Buff.Times(), Buff.States(),
                           Buff.Capacity(), Bytes, Skip)
    {}
    TBackwardDecoder(uint8_t *Raw, int64_t *Times, int64_t *States, int32_t Capacity, int64_t Bytes,
                     int32_t Skip)
        : Raw(Raw), Times(Times), States(States), Trigger(Capacity), Pos(Bytes - 1),
          W(Capacity - 1), Skip(Skip), Period(SamplePeriod),
          Oldest(-OldestTicks / std::max<int64_t>(Period, 1)), Top(W)
    {}

    // Each runs from Pos to Stop, Fast false by the byte-by-byte loop alone.
    void Run18(bool Fast);
    void Run9(bool Fast);
    void Run4(bool Fast);

    int32_t LastWrite() const { return W; }
    int32_t TriggerIndex() const { return Trigger; }
    // No run digits or group count pending: Pos is at an opcode whatever came before.
    bool Clean() const { return Ext == 0 && Groups == 0; }

    // The mode files' fast paths work on the state below directly.
    KEL_DECODE_INLINE bool More() const { return Pos > Stop && W >= 0; }
    // Steps to the next older byte; false when the stream has none.
    KEL_DECODE_INLINE bool Next(uint8_t &Byte)
    {
        if (--Pos < 0)
            return false;
        Byte = Raw[Pos];
        return true;
    }
    bool Emit(int64_t State, int64_t Time);
    // The stored time of a sample.
    KEL_DECODE_INLINE int64_t Stamp(int64_t Time) const { return Time * Period; }
    bool Sample18(uint32_t High2);
    bool Group9(uint8_t Op, int Samples);
    bool Nibbles(int64_t High, int64_t Low);
    bool RawGroups();
    // False when the stream has gone back further than any entry may lie.
    KEL_DECODE_INLINE bool Advance()
    {
        T -= (int64_t(Ext) + 1) * 4;
        Ext = 0;
        return T >= Oldest;
    }
    KEL_DECODE_INLINE bool Shift(int64_t Samples)
    {
        T -= Samples;
        return T >= Oldest;
    }
    KEL_DECODE_INLINE void Mark(int32_t Entry)
    {
        Trigger = Entry;
        TriggerPos = Pos;
    }

    uint8_t *Raw;
    int64_t *Times;
    int64_t *States;
    int32_t Trigger; // Capacity when no marker was met
    int64_t Pos;     // the byte being read
    int32_t W;       // the next entry to write
    int32_t Skip;
    int64_t Period;
    int64_t Oldest; // the oldest sample time an entry may have
    int64_t Newest = std::numeric_limits<int64_t>::max(); // time of the sample emitted last
    int64_t T = 0;                                        // samples before the newest one
    uint32_t Ext = 0;
    uint32_t Groups = 0; // raw groups of the 4-channel stream
    int64_t Last = NoState;
    int32_t Top;             // where the first entry goes
    int64_t Stop = -1;       // the loops end at this byte (an opcode) unread
    int32_t Floor = 0;       // the fast paths' blocks write no slot below it, not even as scratch
    bool Ended = false;      // the decoding ended before Stop (stream start, slots, oldest time)
    int64_t TriggerPos = -1; // the byte of the marker met last
    // Armed, the next sample tells whether it started an entry (count only).
    bool Watch = false;
    bool WatchNew = false;
};

// One sample: a new entry when the state changed or the entry above is the trigger, else the
// entry above began earlier. A sample not older than the one before it (only garbage places
// one so) is dropped, so the entries never go back in time. False ends the decoding (no entry
// left to write, or a time too far back).
template <bool Write>
KEL_DECODE_INLINE bool TBackwardDecoder<Write>::Emit(int64_t State, int64_t Time)
{
    const auto seen = [this](bool New) {
        if constexpr (!Write) {
            WatchNew = Watch ? New : WatchNew;
            Watch = false;
        }
    };
    if (Time >= Newest) {
        seen(false);
        return true;
    }
    if (Time < Oldest)
        return false;
    Newest = Time;
    if (Skip > 0) {
        --Skip;
        seen(false);
        return true;
    }
    if (W < 0)
        return false;
    if (Write && int64_t(W) * 8 <= Pos) {
        // The entries reach the unread bytes: keep the newest 7 per entry slot left.
        const int64_t keep = int64_t(W) * 7;
        std::memmove(Raw, Raw + Pos - keep, size_t(keep));
        Pos = keep;
    }
    if (State != Last || Trigger == W + 1) {
        if constexpr (Write) {
            Times[W] = Stamp(Time);
            States[W] = State;
        }
        // The newest sample ends the capture, so the one before it always starts an entry.
        Last = W == Top ? NoState : State;
        --W;
        seen(true);
    } else {
        if constexpr (Write)
            Times[W + 1] = Stamp(Time);
        seen(false);
    }
    return true;
}

} // namespace streamdecode

} // namespace kel
