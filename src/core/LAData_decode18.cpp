#include "core/LAData_decode.h"

#include <bit>

namespace kel {

using namespace streamdecode;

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

namespace {

// The fast path runs in blocks: the opcodes that start in the next FastOps18 bytes (run
// digits, one-sample opcodes, two- and three-sample groups), with no branch on the data but
// a rare one for the groups. Anything else (markers, shifts, resets, run digits from 2^26 on)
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

// A or B by arithmetic: a branch on the data would be mispredicted half of the time.
KEL_DECODE_INLINE int64_t Pick(bool C, int64_t A, int64_t B)
{
    return B ^ ((A ^ B) & -int64_t(C));
}

// Out of line, so that its loop has the registers to itself. False when it decoded nothing.
__attribute__((noinline)) bool Fast18(TBackwardDecoder &Decoder)
{
    // A copy that the entry stores cannot alias: its members stay in registers.
    const TBackwardDecoder d = Decoder;
    const uint8_t *const raw = d.Raw;
    int64_t *const times = d.Times;
    int64_t *const states = d.States;
    int64_t pos = d.Pos;
    int64_t w = d.W;
    int64_t t = d.T;
    uint32_t ext = d.Ext;
    int64_t last = d.Last;
    int64_t newest = d.Newest;

    while (d.Trigger > w + 1 && (w - FastSamples18) * 8 > pos && pos > FastBytes18 && t < newest &&
           t - FastOps18 * FastDrop18 >= d.Oldest) {
        const uint8_t *at = raw + pos;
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
            const int64_t run = int64_t(ext * 16 + ((op >> 2) & 15) + 1);
            ext = (ext * 64 + op) & -uint32_t(kind == 0);

            // A slot without a sample of the opcode repeats the last sample (the state Last,
            // the time Newest): it rewrites the entry above with what it holds.
            auto put = [&](int64_t I, bool Valid, int64_t State) {
                const int64_t s = Pick(Valid, State, last);
                newest = Pick(Valid, t - I, newest);
                const bool same = s == last;
                times[w + same] = d.Stamp(newest);
                states[w] = s;
                w -= !same;
                last = s;
            };
            put(0, kind != 0, int64_t(bytes >> 40) & 0x3FFFF);
            // Groups are rare in busy traffic: a branch costs less than two more slots.
            if (n >= 2) {
                const int64_t high1 = (op >> (4 - ((op >> 5) & 2))) & 3;
                put(1, true, high1 << 16 | int64_t(bytes >> 24 & 0xFFFF));
                put(2, n == 3, int64_t((op >> 2) & 3) << 16 | int64_t(bytes >> 8 & 0xFFFF));
            }
            t -= Pick(kind == 1, run, n);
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
    Decoder.Newest = newest;
    return pos != d.Pos;
}

} // namespace

KEL_DECODE_INLINE void TBackwardDecoder::Run18()
{
    // Opcodes left before the fast path is tried again after it could not start.
    int32_t wait = 0;
    for (; More(); --Pos) {
        if (StreamFastPaths && --wait <= 0) {
            wait = Fast18(*this) ? 0 : 16;
            if (!More())
                return;
        }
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

void TLADataBuff::Decode18ChStream(bool Preview, int32_t Skip)
{
    TBackwardDecoder decoder(*this, UnwrapStream(), Skip);
    decoder.Run18();
    TriggerIndex = decoder.TriggerIndex();
    PlaceStreamTrigger(decoder.LastWrite(), Preview);
}

} // namespace kel
