#include "core/LAData_pieces.h"

#include <array>
#include <bit>

namespace kel {

using namespace streamdecode;

// ---------------------------------------------------------------------------------------------
// 4 channels: four samples per clock; T counts samples and Ext clocks.

template <bool Write>
KEL_DECODE_INLINE bool TBackwardDecoder<Write>::Nibbles(int64_t High, int64_t Low)
{
    uint8_t data = 0;
    return Next(data) && Emit(data >> 4, High) && Emit(data & 15, Low);
}

template <bool Write> KEL_DECODE_INLINE bool TBackwardDecoder<Write>::RawGroups()
{
    while (Groups > 0) {
        if (!Nibbles(T + 3, T + 2) || !Nibbles(T + 1, T))
            return false;
        if (--Groups > 0)
            T -= 4;
    }
    return true;
}

namespace {

// The fast path: whole records (up to 3 gap digits, then a single sample, two samples of one
// clock or a raw run) per step, read from their first four bytes and emitted without branches
// on the data (a raw run's further groups in a short loop), in blocks whose bounds rule out
// everything the byte-by-byte loop checks per sample: no skip, no first entry, no trigger on
// top, no keep move, no end of the entries, no time too far back and every read inside the
// stream. Every record advances T by at least a clock and the newest sample emitted is never
// older than T, so no sample is dropped as not older, except the second of two samples of one
// clock whose offset does not fall (the opcode table leaves it out). Anything else (longer
// gaps, group-count digits, markers, shifts, resets, empty runs) goes to the byte-by-byte loop.
constexpr int64_t FastBlockBytes = 512;
// The longest record the fast path takes: 3 digits, the opcode and 31 groups of two bytes.
constexpr int64_t FastRecordBytes = 66;

// What an opcode of the fast path means: the data bytes after it, the offsets of its first two
// samples in the clock and where their states come from: the first is State | (data >> 4 &
// High), the second (data & Low) | (first & ~Low). A second sample that is not taken (a single
// sample, or offsets that do not fall) repeats the first one, which writes again what the first
// wrote.
struct TFastOp
{
    uint8_t Data = 0;
    uint8_t Offset1 = 0;
    uint8_t Offset2 = 0;
    uint8_t State = 0;
    uint8_t High = 0;
    uint8_t Low = 0;
    uint8_t NotLow = 0;
    bool Rare = true; // left to the byte-by-byte loop
};

constexpr std::array<TFastOp, 256> MakeFastOps()
{
    std::array<TFastOp, 256> ops{};
    for (int op = 0; op < 256; ++op) {
        TFastOp &o = ops[size_t(op)];
        const uint8_t first = uint8_t(op >> 2 & 3);
        const uint8_t second = uint8_t(op & 3);
        if (op >= 0x80 && op < 0xC0)
            o = {0, uint8_t(op >> 4 & 3), uint8_t(op >> 4 & 3), uint8_t(op & 15), 0, 0, 15, false};
        else if (op >= 0xC0 && op < 0xD0 && second < first)
            o = {1, first, second, 0, 15, 15, 0, false};
        else if (op >= 0xC0 && op < 0xD0)
            o = {1, first, first, 0, 15, 0, 15, false};
        else if (op > 0x60 && op < 0x80)
            o = {uint8_t(2 * (op & 31)), 3, 2, 0, 15, 15, 0, false};
    }
    return ops;
}
constexpr std::array<TFastOp, 256> FastOps = MakeFastOps();

// Bytes of the record an opcode ends (itself and its data), 0 for a gap digit; from RareRecord
// on what the fast path leaves alone.
constexpr uint8_t RareRecord = 128;
constexpr std::array<uint8_t, 256> MakeRecordBytes()
{
    std::array<uint8_t, 256> bytes{};
    for (int op = 0; op < 256; ++op)
        bytes[size_t(op)] = op < 0x40                  ? 0
                            : FastOps[size_t(op)].Rare ? RareRecord
                                                       : uint8_t(1 + FastOps[size_t(op)].Data);
    return bytes;
}
constexpr std::array<uint8_t, 256> RecordBytes = MakeRecordBytes();

template <bool Write> KEL_DECODE_INLINE bool FastReady4(const TBackwardDecoder<Write> &D)
{
    constexpr int64_t bytes = FastBlockBytes + FastRecordBytes;
    // At most two samples per byte; one record moves T back by at most 4 * 2^18 + 4 * 31.
    const int64_t entries = int64_t(D.W) - 2 * bytes;
    return D.Skip == 0 && D.W != D.Top && D.Trigger != D.W + 1 && D.Groups == 0 && D.Ext == 0 &&
           D.Pos - D.Stop > bytes + 4 && entries >= D.Floor && entries * 8 > D.Pos &&
           D.T - bytes * (int64_t(1) << 21) >= D.Oldest;
}

// One sample into the entries without a branch: a new entry when the state changed, else into
// the entry above.
template <bool Write>
KEL_DECODE_INLINE void Put(int64_t *Times, int64_t *States, int64_t &W, int64_t &Last,
                           int64_t State, int64_t Stamped)
{
    const int64_t same = State == Last;
    if constexpr (Write) {
        Times[W + same] = Stamped;
        States[W] = State;
    }
    Last = State;
    W -= 1 - same;
}

// Leaves the decoder at the next opcode the byte-by-byte loop is to read.
template <bool Write> KEL_DECODE_INLINE void Fast4(TBackwardDecoder<Write> &D)
{
    if constexpr (std::endian::native != std::endian::little)
        return;
    while (FastReady4(D)) {
        // A copy for the stamps: the entry stores cannot change it.
        const TBackwardDecoder<Write> stamp = D;
        const uint8_t *raw = D.Raw;
        int64_t *times = D.Times;
        int64_t *states = D.States;
        int64_t p = D.Pos;
        const int64_t stop = p - FastBlockBytes;
        int64_t t = D.T;
        int64_t w = D.W;
        int64_t last = D.Last;
        int64_t newest = D.Newest;
        bool rare = false;
        while (p > stop) {
            // The record from its first four bytes, each looked up alone: its length (the next
            // record's position waits on two loads and three selects), opcode and gap digits.
            const uint32_t b0 = raw[p];
            const uint32_t b1 = raw[p - 1];
            const uint32_t b2 = raw[p - 2];
            const uint32_t b3 = raw[p - 3];
            const uint32_t n0 = RecordBytes[b0];
            const uint32_t n1 = RecordBytes[b1];
            const uint32_t n2 = RecordBytes[b2];
            const uint32_t n3 = RecordBytes[b3];
            uint32_t bytes = n3 ? n3 + 3 : RareRecord;
            bytes = n2 ? n2 + 2 : bytes;
            bytes = n1 ? n1 + 1 : bytes;
            bytes = n0 ? n0 : bytes;
            if (bytes >= RareRecord) {
                rare = true;
                break;
            }
            // Masks over the first three bytes: set where the byte is no gap digit.
            const uint32_t m0 = 0u - uint32_t(n0 != 0);
            const uint32_t m1 = 0u - uint32_t(n1 != 0);
            const uint32_t m2 = 0u - uint32_t(n2 != 0);
            uint32_t op = b3 ^ ((b2 ^ b3) & m2);
            op ^= (b1 ^ op) & m1;
            op ^= (b0 ^ op) & m0;
            // The digits, most significant first, base 64: all of the bytes above the opcode.
            const uint32_t digits = bytes - RecordBytes[op];
            const uint32_t ext =
                ((b0 & 63) << 12 | (b1 & 63) << 6 | (b2 & 63)) >> (18 - 6 * digits);
            t -= (int64_t(ext) + 1) * 4;
            const TFastOp &f = FastOps[op];
            p -= bytes;
            const int64_t q = p + f.Data; // the first data byte
            const int64_t d = raw[q];
            // First sample: the opcode's own, else the data byte's high nibble; the second
            // the low nibble.
            const int64_t s1 = f.State | (d >> 4 & f.High);
            const int64_t s2 = (d & f.Low) | (s1 & f.NotLow);
            const int64_t t2 = t + f.Offset2;
            Put<Write>(times, states, w, last, s1, stamp.Stamp(t + f.Offset1));
            Put<Write>(times, states, w, last, s2, stamp.Stamp(t2));
            newest = t2;
            if (f.Data > 1) {
                // A raw run: the first group's second byte, then the further groups.
                int64_t r = q - 1;
                const int64_t l = raw[r];
                Put<Write>(times, states, w, last, l >> 4, stamp.Stamp(t + 1));
                Put<Write>(times, states, w, last, l & 15, stamp.Stamp(t));
                for (r -= 1; r > p; r -= 2) {
                    t -= 4;
                    const int64_t h = raw[r];
                    const int64_t l2 = raw[r - 1];
                    Put<Write>(times, states, w, last, h >> 4, stamp.Stamp(t + 3));
                    Put<Write>(times, states, w, last, h & 15, stamp.Stamp(t + 2));
                    Put<Write>(times, states, w, last, l2 >> 4, stamp.Stamp(t + 1));
                    Put<Write>(times, states, w, last, l2 & 15, stamp.Stamp(t));
                }
                newest = t;
            }
        }
        D.Pos = p;
        D.T = t;
        D.W = int32_t(w);
        D.Last = last;
        D.Newest = newest;
        if (rare)
            return;
    }
}

} // namespace

template <bool Write> KEL_DECODE_INLINE void TBackwardDecoder<Write>::Run4(bool Fast)
{
    for (; More(); --Pos) {
        if (Fast) {
            Fast4(*this);
            if (!More())
                return;
        }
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
            Mark(W + 1);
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
        if (!going) {
            Ended = true;
            return;
        }
    }
}

void TLADataBuff::Decode4ChStream(bool Preview, int32_t Skip)
{
    const TStreamDecoded d =
        DecodeStream(*this, UnwrapStream(), Skip, [](auto &D, bool Fast) { D.Run4(Fast); });
    TriggerIndex = d.Trigger;
    PlaceStreamTrigger(d.LastWrite, Preview);
}

} // namespace kel
