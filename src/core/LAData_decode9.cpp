#include "core/LAData_decode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kel {

using namespace streamdecode;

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

namespace {

// The fast path decodes batches of opcodes without a branch per opcode: the samples of a batch
// go into a small buffer first (every group's slots are written whole, the next group's
// overwrite what lies past its samples), then are merged into the entries in one branch-free
// loop. A batch runs only where none of Emit's checks can fire; anything else (trigger markers,
// shifts, resets, a run count that wraps to 0, the ends of the stream and of the entry slots,
// Skip, the first entry, an entry about to become the trigger) is left to the byte-by-byte loop.
constexpr int BatchOps = 32;
constexpr int BatchSamples = 6 * BatchOps;
// How far back one opcode moves T at most: 2 x a 32-bit run plus the group.
constexpr int64_t MaxDrop = (int64_t(1) << 33) + 8;
// One plus the samples of each opcode kind (Op >> 5), four bits each; 0xE0 and up leave.
constexpr uint32_t Steps9 = 0x15773211;

// Decodes batches while they may; leaves Pos at an opcode for the byte-by-byte loop.
__attribute__((noinline)) void Fast9(TBackwardDecoder &D)
{
    constexpr int top = BatchSamples + 7;
    uint16_t states[top + 1];
    int64_t times[top + 1];
    const uint8_t *const raw = D.Raw;
    for (;;) {
        const int32_t w0 = D.W;
        // Entries written in the batch stay clear of the unread bytes and of the trigger, and
        // its samples are older than the last one emitted (at an opcode T + 1 is the newest
        // time the next group can use) and not older than Oldest.
        if (D.Skip != 0 || w0 == D.Top || D.Pos < 7 * BatchOps + 8 ||
            int64_t(w0 - BatchSamples) * 8 <= D.Pos ||
            (D.Trigger <= w0 + 1 && D.Trigger > w0 - BatchSamples) || D.T + 1 >= D.Newest ||
            D.T - BatchOps * MaxDrop < D.Oldest)
            return;
        int64_t p = D.Pos;
        int64_t t = D.T;
        uint32_t ext = D.Ext;
        int64_t b = top;
        int k = 0;
        for (; k < BatchOps; ++k) {
            const uint32_t op = raw[p];
            const uint32_t step = (Steps9 >> ((op >> 3) & 0x1C)) & 15;
            const uint32_t small = uint32_t((op >> 6) == 1);
            const int64_t digit = -int64_t(op < 0x40); // all ones for a run digit
            // The run of a one- or two-sample group, 1 for the larger ones.
            const uint32_t run = 1 + ((ext * 8 + ((op >> 2) & 7)) & (0 - small));
            // A run of 0 would let the next group's samples reach the ones before.
            if ((op >= 0xE0) | (run == 0))
                break;
            const int64_t t0 = t + int64_t((op >> 1) & ((op >> 5) ^ 1) & small);
            const uint8_t *const data = raw + p - 8;
#if defined(__SSE2__)
            // The data bytes, oldest lowest, widened with bit 8 from the opcode.
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(data));
            const __m128i high =
                _mm_cvtsi64_si128(int64_t(-uint64_t(op & 1) & uint64_t(0x0101010101010101)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(states + b - 7),
                             _mm_unpacklo_epi8(bytes, high));
            const __m128i base = _mm_set1_epi64x(t0);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(times + b - 5),
                             _mm_add_epi64(base, _mm_set_epi64x(-4, -5)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(times + b - 3),
                             _mm_add_epi64(base, _mm_set_epi64x(-2, -3)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(times + b - 1),
                             _mm_add_epi64(base, _mm_set_epi64x(0, -1)));
#else
            const uint16_t high = uint16_t((op & 1) << 8);
            for (int j = 0; j < 8; ++j)
                states[b - 7 + j] = uint16_t(data[j] | high);
            for (int j = 0; j < 6; ++j)
                times[b - j] = t0 - j;
#endif
            const int64_t next = ((t0 - int64_t(step) + 2) & ~int64_t(1)) - 2 * int64_t(run);
            t = (t & digit) | (next & ~digit);
            ext = (ext * 64 + op) & uint32_t(digit);
            b -= int64_t(step) - 1;
            p -= step;
        }
        int64_t w = w0;
        int64_t last = D.Last;
        int64_t *const entryTimes = D.Times;
        int64_t *const entryStates = D.States;
        for (int64_t j = top; j > b; --j) {
            const int64_t s = states[j];
            const int64_t changed = s != last;
            entryTimes[w + 1 - changed] = D.Stamp(times[j]);
            entryStates[w] = s;
            w -= changed;
            last = s;
        }
        if (b < top)
            D.Newest = times[b + 1];
        D.W = int32_t(w);
        D.Last = last;
        D.Pos = p;
        D.T = t;
        D.Ext = ext;
        if (k < BatchOps)
            return;
    }
}

} // namespace

KEL_DECODE_INLINE void TBackwardDecoder::Run9()
{
    const bool fast = StreamFastPaths;
    for (; More(); --Pos) {
        if (fast)
            Fast9(*this);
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

void TLADataBuff::Decode9ChStream(bool Preview, int32_t Skip)
{
    TBackwardDecoder decoder(*this, UnwrapStream(), Skip);
    decoder.Run9();
    TriggerIndex = decoder.TriggerIndex();
    PlaceStreamTrigger(decoder.LastWrite(), Preview);
}

} // namespace kel
