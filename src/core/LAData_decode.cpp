#include "core/LAData.h"
#include "core/capturescale.h"

#include <algorithm>
#include <cstring>
#include <limits>

// The backward decoders of the fifth generation's compressed stream. The stream lies at the
// start of the times array, newest byte last; entries are written from the top of both arrays
// down while the unread bytes stay below them. Every read is checked against the start of
// the stream, so a truncated or garbage stream only ends the decoding early.

namespace kel {

namespace {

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

class TBackwardDecoder
{
public:
    TBackwardDecoder(TLADataBuff &Buff, int64_t Bytes, int32_t Skip)
        : Raw(reinterpret_cast<uint8_t *>(Buff.Times())), Times(Buff.Times()),
          States(Buff.States()), Trigger(Buff.Capacity()), Pos(Bytes - 1), W(Buff.Capacity() - 1),
          Skip(Skip), Period(SamplePeriod), Oldest(-OldestTicks / std::max<int64_t>(Period, 1))
    {}

    void Run18();
    void Run9();
    void Run4();

    int32_t LastWrite() const { return W; }
    int32_t TriggerIndex() const { return Trigger; }

private:
    KEL_DECODE_INLINE bool More() const { return Pos >= 0 && W >= 0; }
    // Steps to the next older byte; false when the stream has none.
    KEL_DECODE_INLINE bool Next(uint8_t &Byte)
    {
        if (--Pos < 0)
            return false;
        Byte = Raw[Pos];
        return true;
    }
    bool Emit(int64_t State, int64_t Time);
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
    const int32_t Top = W; // where the first entry goes
};

// One sample: a new entry when the state changed or the entry above is the trigger, else the
// entry above began earlier. A sample not older than the one before it (only garbage places
// one so) is dropped, so the entries never go back in time. False ends the decoding (no entry
// left to write, or a time too far back).
KEL_DECODE_INLINE bool TBackwardDecoder::Emit(int64_t State, int64_t Time)
{
    if (Time >= Newest)
        return true;
    if (Time < Oldest)
        return false;
    Newest = Time;
    if (Skip > 0) {
        --Skip;
        return true;
    }
    if (W < 0)
        return false;
    if (int64_t(W) * 8 <= Pos) {
        // The entries reach the unread bytes: keep the newest 7 per entry slot left.
        const int64_t keep = int64_t(W) * 7;
        std::memmove(Raw, Raw + Pos - keep, size_t(keep));
        Pos = keep;
    }
    if (State != Last || Trigger == W + 1) {
        Times[W] = Time * Period;
        States[W] = State;
        // The newest sample ends the capture, so the one before it always starts an entry.
        Last = W == Top ? NoState : State;
        --W;
    } else {
        Times[W + 1] = Time * Period;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// 18 channels: two data bytes per sample (bits 8-15, then 0-7), bits 16-17 in the opcode.

KEL_DECODE_INLINE bool TBackwardDecoder::Sample18(uint32_t High2)
{
    uint8_t high = 0;
    uint8_t low = 0;
    if (!Next(high) || !Next(low))
        return false;
    return Emit(int64_t(High2) << 16 | int64_t(high) << 8 | low, T);
}

void TBackwardDecoder::Run18()
{
    for (; More(); --Pos) {
        const uint8_t op = Raw[Pos];
        if (op < 0x40) {
            Ext = Ext * 64 + op;
        } else if (op < 0x80) {
            Ext = Ext * 16 + ((op >> 2) & 15) + 1;
            if (!Sample18(op & 3))
                return;
            T -= Ext;
            Ext = 0;
        } else if (op < 0xC0) {
            for (const int shift : {0, 4, 2}) {
                if (!Sample18((op >> shift) & 3))
                    return;
                --T;
            }
            Ext = 0;
        } else if (op < 0xE0) {
            for (const int shift : {0, 2}) {
                if (!Sample18((op >> shift) & 3))
                    return;
                --T;
            }
            Ext = 0;
        } else if (op >= 0xE1 && op <= 0xE3) {
            Trigger = W - (op - 0xE1);
        } else if (op == 0xF0) {
            if (!Shift(Gap18))
                return;
        } else {
            Ext = 0;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// 9 channels: one data byte per sample (bits 0-7), bit 8 in bit 0 of the group's opcode.

KEL_DECODE_INLINE bool TBackwardDecoder::Group9(uint8_t Op, int Samples)
{
    const int64_t high = int64_t(Op & 1) << 8;
    for (int i = 0; i < Samples; ++i) {
        uint8_t data = 0;
        if (i > 0)
            --T;
        if (!Next(data) || !Emit(high | data, T))
            return false;
    }
    T = (T & ~int64_t(1)) - 2 * int64_t(Ext);
    Ext = 0;
    return true;
}

void TBackwardDecoder::Run9()
{
    for (; More(); --Pos) {
        const uint8_t op = Raw[Pos];
        bool going = true;
        if (op < 0x40) {
            Ext = Ext * 64 + op;
        } else if (op < 0x60) {
            Ext = Ext * 8 + ((op >> 2) & 7) + 1;
            if (op & 2)
                ++T;
            going = Group9(op, 1);
        } else if (op < 0x80) {
            Ext = Ext * 8 + ((op >> 2) & 7) + 1;
            going = Group9(op, 2);
        } else if (op < 0xC0) {
            Ext = 1;
            going = Group9(op, 6);
        } else if (op < 0xE0) {
            Ext = 1;
            going = Group9(op, 4);
        } else if (op < 0xF0) {
            Trigger = W - (op & 15);
        } else if (op == 0xF0) {
            going = Shift(Gap9);
        } else {
            Ext = 0;
        }
        if (!going)
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// 4 channels: four samples per clock; T counts samples and Ext clocks.

KEL_DECODE_INLINE bool TBackwardDecoder::Nibbles(int64_t High, int64_t Low)
{
    uint8_t data = 0;
    return Next(data) && Emit(data >> 4, High) && Emit(data & 15, Low);
}

KEL_DECODE_INLINE bool TBackwardDecoder::RawGroups()
{
    while (Groups > 0) {
        if (!Nibbles(T + 3, T + 2) || !Nibbles(T + 1, T))
            return false;
        if (--Groups > 0)
            T -= 4;
    }
    return true;
}

void TBackwardDecoder::Run4()
{
    for (; More(); --Pos) {
        const uint8_t op = Raw[Pos];
        bool going = true;
        if (op < 0x40) {
            Ext = Ext * 64 + op;
        } else if (op < 0x80) {
            Groups = Groups * 32 + (op & 31);
            if (op & 0x20)
                going = Advance() && RawGroups();
        } else if (op < 0xC0) {
            going = Advance() && Emit(op & 15, T + ((op >> 4) & 3));
        } else if (op < 0xD0) {
            going = Advance() && Nibbles(T + ((op >> 2) & 3), T + (op & 3));
        } else if (op == 0xFC) {
            Ext = 0;
            Trigger = W + 1;
        } else if (op == 0xFD) {
            Groups = LongRawRun;
            Ext = 0;
            going = RawGroups();
        } else if (op == 0xFE) {
            going = Shift(Gap4);
            Groups = 0;
        } else {
            Ext = 0;
            Groups = 0;
        }
        if (!going)
            return;
    }
}

} // namespace

void TLADataBuff::Decode18ChStream(bool Preview, int32_t Skip)
{
    TBackwardDecoder decoder(*this, UnwrapStream(), Skip);
    decoder.Run18();
    TriggerIndex = decoder.TriggerIndex();
    PlaceStreamTrigger(decoder.LastWrite(), Preview);
}

void TLADataBuff::Decode9ChStream(bool Preview, int32_t Skip)
{
    TBackwardDecoder decoder(*this, UnwrapStream(), Skip);
    decoder.Run9();
    TriggerIndex = decoder.TriggerIndex();
    PlaceStreamTrigger(decoder.LastWrite(), Preview);
}

void TLADataBuff::Decode4ChStream(bool Preview, int32_t Skip)
{
    TBackwardDecoder decoder(*this, UnwrapStream(), Skip);
    decoder.Run4();
    TriggerIndex = decoder.TriggerIndex();
    PlaceStreamTrigger(decoder.LastWrite(), Preview);
}

} // namespace kel
