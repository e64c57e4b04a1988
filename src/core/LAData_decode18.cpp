#include "core/LAData_pieces.h"

#include <array>
#include <bit>

namespace kel {

using namespace streamdecode;

// ---------------------------------------------------------------------------------------------
// 18 channels: two data bytes per sample (bits 8-15, then 0-7), bits 16-17 in the opcode.

template <bool Write> KEL_DECODE_INLINE bool TBackwardDecoder<Write>::Sample18(uint32_t High2)
{
    uint8_t high = 0;
    uint8_t low = 0;
    if (!Next(high) || !Next(low))
        return false;
    return Emit(int64_t(High2) << 16 | int64_t(high) << 8 | low, T);
}

namespace {

// The fast path runs in blocks: the opcodes that start in the next FastOps18 bytes (run
// digits, one-sample opcodes, two- and three-sample groups), with no branch on the data but
// a rare one for the groups: a branch that follows the data is mispredicted about every
// other time. Anything else (markers, shifts, resets, run digits from 2^26 on)
// and every block whose checks do not hold go to the byte-by-byte loop.
constexpr int32_t FastOps18 = 64;
// A block writes at most this many entries and reads at most this many bytes below its start.
constexpr int32_t FastSamples18 = 3 * FastOps18;
constexpr int32_t FastBytes18 = FastOps18 + 7;
// With run digits below 2^26 on entry, an opcode moves T back by at most 2^30.
constexpr uint32_t FastExtLimit18 = uint32_t(1) << 26;
constexpr int64_t FastDrop18 = int64_t(1) << 30;

// Why no sample of a block is dropped as not older than the one before it: the block starts
// with T < Newest; each sample is emitted at T, and T falls before the next one (by one
// after each sample of a group, by the run Ext * 16 + digit + 1 after a one-sample opcode,
// which with Ext below 2^26 neither wraps to 0 nor reaches 2^32); run digits leave T alone.
//
// Why the other checks of Emit cannot fire in a block, given the checks at its start:
// - W stays above 0, and its slot above the bytes still to be read: no keep move is due;
// - every read lies inside the stream;
// - T falls by at most FastDrop18 per opcode, so no sample lies before Oldest;
// - the trigger entry lies above W + 1 (markers end the block and W only falls), so equal
//   states always merge. As Trigger never exceeds Top + 1, W is below Top: the first entry
//   is written, so Skip is spent and every new entry sets Last to its state.
//
// Newest only serves to drop samples not older than the one before them. T never rises, so
// every later sample lies at or below T and is older than T + 1, which after a block stands
// for the time of the sample emitted last.

// What an opcode does to T and Ext: T falls by Drop, plus Ext * 16 for a one-sample opcode;
// a run digit keeps Ext for the next digit.
struct TOp18
{
    int64_t Drop;
    int64_t RunMask;
    uint32_t DigitMask;
};
constexpr auto Ops18 = [] {
    std::array<TOp18, 256> ops{};
    for (uint32_t op = 0; op < 0xE0; ++op) {
        const uint32_t kind = op >> 6;
        ops[op].Drop = kind == 1 ? ((op >> 2) & 15) + 1 : kind == 2 ? 3 : kind == 3 ? 2 : 0;
        ops[op].RunMask = kind == 1 ? -1 : 0;
        ops[op].DigitMask = kind == 0 ? ~0u : 0;
    }
    return ops;
}();

// Out of line, so that its loop has the registers to itself. False when it decoded nothing.
template <bool Write> __attribute__((noinline)) bool Fast18(TBackwardDecoder<Write> &Decoder)
{
    // A copy that the entry stores cannot alias: its members stay in registers.
    const TBackwardDecoder<Write> d = Decoder;
    const uint8_t *const raw = d.Raw;
    int64_t *const times = d.Times;
    int64_t *const states = d.States;
    int64_t pos = d.Pos;
    int64_t w = d.W;
    int64_t t = d.T;
    uint32_t ext = d.Ext;
    int64_t last = d.Last;
    const int64_t newest = d.Newest;

    while (d.Trigger > w + 1 && (w - FastSamples18) * 8 > pos && w - FastSamples18 >= d.Floor &&
           pos - d.Stop > FastBytes18 + 1 && t < newest && t - FastOps18 * FastDrop18 >= d.Oldest) {
        const uint8_t *at = raw + pos;
        // The stream is read downwards, which the hardware prefetchers may not follow.
        __builtin_prefetch(at - 1024);
        for (const uint8_t *const stop = at - FastOps18; at > stop;) {
            const uint32_t op = *at;
            // op >= 0xE0 or Ext >= FastExtLimit18
            if (((op + 0x20) | ext / (FastExtLimit18 >> 8)) > 0xFF) {
                pos = at - raw;
                goto done;
            }
            const uint32_t kind = op >> 6; // run digit, one sample, three, two
            const int64_t n = kind ^ (kind >> 1);
            // The opcode and the seven bytes below it.
            uint64_t bytes;
            std::memcpy(&bytes, at - 7, sizeof bytes);
            if constexpr (std::endian::native == std::endian::big)
                bytes = __builtin_bswap64(bytes);
            const TOp18 &o = Ops18[op];

            // A new entry goes to slot W, an equal state merges into the entry above; a slot
            // without a sample of the opcode writes to the free slot W.
            auto put = [&](int64_t Time, int64_t Valid, int64_t State) {
                const int64_t merge = int64_t(State == last) & Valid;
                if constexpr (Write) {
                    times[w + merge] = d.Stamp(Time);
                    states[w] = State;
                }
                const int64_t isNew = Valid ^ merge;
                w -= isNew;
                last ^= (last ^ State) & -isNew;
            };
            put(t, op >= 0x40, int64_t(bytes >> 40) & 0x3FFFF);
            // Groups are rare in busy traffic: a branch costs less than two more slots.
            if (op >= 0x80) {
                const int64_t high1 = (op >> (4 - ((op >> 5) & 2))) & 3;
                put(t - 1, 1, high1 << 16 | int64_t(bytes >> 24 & 0xFFFF));
                put(t - 2, op < 0xC0, int64_t((op >> 2) & 3) << 16 | int64_t(bytes >> 8 & 0xFFFF));
            }
            t -= o.Drop + (int64_t(ext << 4) & o.RunMask);
            ext = (ext * 64 + op) & o.DigitMask;
            at -= 1 + 2 * n;
        }
        pos = at - raw;
    }
done:
    Decoder.Pos = pos;
    Decoder.W = int32_t(w);
    Decoder.T = t;
    Decoder.Ext = ext;
    Decoder.Last = last;
    Decoder.Newest = std::min(newest, t + 1);
    return pos != d.Pos;
}

} // namespace

template <bool Write> KEL_DECODE_INLINE void TBackwardDecoder<Write>::Run18(bool Fast)
{
    // Opcodes left before the fast path is tried again after it could not start.
    int32_t wait = 0;
    for (; More(); --Pos) {
        if (Fast && --wait <= 0) {
            wait = Fast18(*this) ? 0 : 16;
            if (!More())
                return;
        }
        const uint8_t op = Raw[Pos];
        if (op < 0x40) {
            Ext = Ext * 64 + op;
        } else if (op < 0x80) {
            Ext = Ext * 16 + ((op >> 2) & 15) + 1;
            if (!Sample18(op & 3)) {
                Ended = true;
                return;
            }
            T -= Ext;
            Ext = 0;
        } else if (op < 0xC0) {
            for (const int shift : {0, 4, 2}) {
                if (!Sample18((op >> shift) & 3)) {
                    Ended = true;
                    return;
                }
                --T;
            }
            Ext = 0;
        } else if (op < 0xE0) {
            for (const int shift : {0, 2}) {
                if (!Sample18((op >> shift) & 3)) {
                    Ended = true;
                    return;
                }
                --T;
            }
            Ext = 0;
        } else if (op >= 0xE1 && op <= 0xE3) {
            Mark(W - (op - 0xE1));
        } else if (op == 0xF0) {
            if (!Shift(Gap18)) {
                Ended = true;
                return;
            }
        } else {
            Ext = 0;
        }
    }
}

void TLADataBuff::Decode18ChStream(bool Preview, int32_t Skip)
{
    const TStreamDecoded d =
        DecodeStream(*this, UnwrapStream(), Skip, [](auto &D, bool Fast) { D.Run18(Fast); });
    TriggerIndex = d.Trigger;
    PlaceStreamTrigger(d.LastWrite, Preview);
}

} // namespace kel
