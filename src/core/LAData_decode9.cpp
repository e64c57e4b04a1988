#include "core/LAData_pieces.h"

namespace kel {

using namespace streamdecode;

// ---------------------------------------------------------------------------------------------
// 9 channels: one data byte per sample (bits 0-7), bit 8 in bit 0 of the group's opcode.

template <bool Write>
KEL_DECODE_INLINE bool TBackwardDecoder<Write>::Group9(uint8_t Op, int Samples)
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

// The fast path decodes batches of opcodes into a small sample buffer, then merges the samples
// into the entries in one branch-free loop. Run digits and one-sample groups (nearly all of a
// busy stream) take no branch of their own; two-, four- and six-sample groups take a short
// branch; anything else (trigger markers, shifts, resets, a run that wraps to 0) ends the batch
// for the byte-by-byte loop. A batch runs only where none of Emit's checks can fire: the ends of
// the stream and of the entry slots, the keep move, Skip, the first entry and an entry about to
// become the trigger are all the byte-by-byte loop's.
constexpr int64_t BatchBytes = 256;
// Samples and opcodes of one batch at most: a group starting in the batch may end 6 bytes past.
constexpr int64_t BatchSamples = BatchBytes + 8;
// How far back one opcode moves T at most: 2 x a 32-bit run plus the group.
constexpr int64_t MaxDrop = (int64_t(1) << 33) + 8;

// What a run digit or one-sample group (opcodes below 0x60) adds, looked up beside the opcode
// rather than computed from it: the group's odd position, the run digit plus one (1 for a run
// digit, so its sum with the run so far times 8 is never 0) and all ones for a group.
struct TCommon9
{
    int64_t Odd[0x60];
    uint32_t RunDigit[0x60];
    int64_t Group[0x60];
};

constexpr TCommon9 MakeCommon9()
{
    TCommon9 c{};
    for (uint32_t op = 0; op < 0x60; ++op) {
        const bool group = op >= 0x40;
        c.Odd[op] = group ? (op >> 1) & 1 : 0;
        c.RunDigit[op] = group ? ((op >> 2) & 7) + 1 : 1;
        c.Group[op] = group ? -1 : 0;
    }
    return c;
}

constexpr TCommon9 Common9 = MakeCommon9();

// Decodes batches while they may; leaves Pos at an opcode for the byte-by-byte loop.
template <bool Write> __attribute__((noinline)) void Fast9(TBackwardDecoder<Write> &D)
{
    constexpr int64_t top = BatchSamples + 7;
    uint16_t states[top + 1];
    int64_t times[top + 1];
    const uint8_t *const raw = D.Raw;
    for (;;) {
        const int64_t w0 = D.W;
        // T is even at every opcode (a group ends on an even T); T + 1 is then the newest time
        // the next group can use, and each group moves T down by at least 2 (a run is at least
        // 1), so no sample of the batch is dropped as not older than the one before.
        if (D.Skip != 0 || w0 == D.Top || D.Pos - D.Stop <= BatchBytes + 9 ||
            (w0 - BatchSamples) * 8 <= D.Pos || w0 - BatchSamples < D.Floor ||
            (D.Trigger <= w0 + 1 && D.Trigger >= w0 - BatchSamples) || (D.T & 1) != 0 ||
            D.T + 1 >= D.Newest || D.T - BatchSamples * MaxDrop < D.Oldest)
            return;
        // Positions relative to 8 bytes below the batch. The step to the next opcode of every
        // byte, were it one, is worked out first (no chain there), so that going from one
        // opcode to the next costs a load and a subtraction.
        const uint8_t *const at = raw + D.Pos - BatchBytes - 8;
        uint8_t steps[BatchBytes + 9];
        for (int64_t i = 0; i <= BatchBytes + 8; ++i) {
            const uint8_t x = at[i];
            steps[i] = uint8_t(1 + (x >= 0x40) + (x >= 0x60) + 4 * (x >= 0x80) - 2 * (x >= 0xC0));
        }
        int64_t k = BatchBytes + 8;
        int64_t t = D.T;
        uint32_t ext = D.Ext;
        int64_t b = top;
        bool rare = false;
        while (k > 8) {
            const uint32_t op = at[k];
            if (op >= 0x60) [[unlikely]] {
                // Two, six or four samples; the rest is the byte-by-byte loop's.
                const uint32_t kind = op >> 5;
                const uint32_t run = kind == 3 ? ext * 8 + ((op >> 2) & 7) + 1 : 1;
                if (op >= 0xE0 || run == 0) {
                    rare = true;
                    break;
                }
                const int64_t n = kind == 3 ? 2 : kind == 6 ? 4 : 6;
                const uint16_t high = uint16_t((op & 1) << 8);
                for (int64_t i = 0; i < n; ++i) {
                    states[b - i] = uint16_t(at[k - 1 - i] | high);
                    times[b - i] = t - i;
                }
                b -= n;
                t = ((t - n + 1) & ~int64_t(1)) - 2 * int64_t(run);
                ext = 0;
                k -= n + 1;
                continue;
            }
            // A one-sample group (run, odd position flag, bit 8) or a run digit.
            const uint32_t run = ext * 8 + Common9.RunDigit[op];
            // A run of 0 would let the next group's samples reach the ones before.
            if (run == 0) {
                rare = true;
                break;
            }
            uint16_t pair;
            std::memcpy(&pair, at + k - 1, 2); // the data byte, the opcode above it
            states[b] = uint16_t(pair & 0x1FF);
            times[b] = t + Common9.Odd[op];
            // Masks, not branches: digits and groups mix at random.
            const int64_t group = Common9.Group[op];
            t -= 2 * int64_t(run) & group;
            ext = (ext * 64 + op) & ~uint32_t(group);
            b -= op >> 6;
            k -= steps[k];
        }
        const int64_t p = at - raw + k;
        int64_t w = w0;
        int64_t last = D.Last;
        int64_t *const entryTimes = D.Times;
        int64_t *const entryStates = D.States;
        for (int64_t j = top; j > b; --j) {
            const int64_t s = states[j];
            const int64_t changed = s != last;
            if constexpr (Write) {
                entryTimes[w + 1 - changed] = D.Stamp(times[j]);
                entryStates[w] = s;
            }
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
        if (rare)
            return;
    }
}

} // namespace

template <bool Write> KEL_DECODE_INLINE void TBackwardDecoder<Write>::Run9(bool Fast)
{
    for (; More(); --Pos) {
        if (Fast)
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
            Mark(W - (op & 15));
        } else if (op == 0xF0) {
            going = Shift(Gap9);
        } else {
            Ext = 0;
        }
        if (!going) {
            Ended = true;
            return;
        }
    }
}

void TLADataBuff::Decode9ChStream(bool Preview, int32_t Skip)
{
    const TStreamDecoded d =
        DecodeStream(*this, UnwrapStream(), Skip, [](auto &D, bool Fast) { D.Run9(Fast); });
    TriggerIndex = d.Trigger;
    PlaceStreamTrigger(d.LastWrite, Preview);
}

} // namespace kel
