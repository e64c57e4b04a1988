#pragma once

// Scans over the states array, shared by the capture queries. They read whole chunks so the
// compiler can vectorise them; a scan over the states runs near memory bandwidth.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kel::scan {

constexpr int32_t Chunk = 16;

// True when the masked state s equals the masked reference ref.
inline bool same(int64_t s, int64_t mask, int64_t ref)
{
    return ((s ^ ref) & mask) == 0;
}

// First index in [from, end) whose masked state differs from ref; end when there is none.
inline int32_t forwardDiffer(const int64_t *s, int32_t from, int32_t end, int64_t mask, int64_t ref)
{
    int32_t i = from;
    for (; i + Chunk <= end; i += Chunk) {
        uint64_t acc = 0;
        for (int32_t k = 0; k < Chunk; ++k)
            acc |= uint64_t((s[i + k] ^ ref) & mask);
        if (acc)
            break;
    }
    for (; i < end; ++i)
        if (!same(s[i], mask, ref))
            return i;
    return end;
}

// First index in [from, end) whose masked state equals ref; end when there is none.
inline int32_t forwardEqual(const int64_t *s, int32_t from, int32_t end, int64_t mask, int64_t ref)
{
    int32_t i = from;
    for (; i + Chunk <= end; i += Chunk) {
        bool any = false;
        for (int32_t k = 0; k < Chunk; ++k)
            any |= same(s[i + k], mask, ref);
        if (any)
            break;
    }
    for (; i < end; ++i)
        if (same(s[i], mask, ref))
            return i;
    return end;
}

// Last index in [0, from] whose masked state differs from ref; -1 when there is none.
inline int32_t backwardDiffer(const int64_t *s, int32_t from, int64_t mask, int64_t ref)
{
    int32_t i = from;
    for (; i - Chunk + 1 >= 0; i -= Chunk) {
        uint64_t acc = 0;
        for (int32_t k = 0; k < Chunk; ++k)
            acc |= uint64_t((s[i - k] ^ ref) & mask);
        if (acc)
            break;
    }
    for (; i >= 0; --i)
        if (!same(s[i], mask, ref))
            return i;
    return -1;
}

// Last index in [0, from] whose masked state equals ref; -1 when there is none.
inline int32_t backwardEqual(const int64_t *s, int32_t from, int64_t mask, int64_t ref)
{
    int32_t i = from;
    for (; i - Chunk + 1 >= 0; i -= Chunk) {
        bool any = false;
        for (int32_t k = 0; k < Chunk; ++k)
            any |= same(s[i - k], mask, ref);
        if (any)
            break;
    }
    for (; i >= 0; --i)
        if (same(s[i], mask, ref))
            return i;
    return -1;
}

// Number of indexes j in (from, to] whose masked state differs from that of j - 1.
inline int32_t countChanges(const int64_t *s, int32_t from, int32_t to, int64_t mask)
{
    int32_t n = 0;
    for (int32_t j = from + 1; j <= to; ++j)
        n += ((s[j] ^ s[j - 1]) & mask) != 0;
    return n;
}

// Writes the indexes j in (from, to] whose masked state differs from that of j - 1 to out (room
// for to - from indexes) and returns how many. Branch-free, so its cost does not depend on how
// the changes fall.
inline int32_t collectChanges(const int64_t *s, int32_t from, int32_t to, int64_t mask,
                              int32_t *out)
{
    int32_t n = 0;
    for (int32_t j = from + 1; j <= to; ++j) {
        out[n] = j;
        n += ((s[j] ^ s[j - 1]) & mask) != 0;
    }
    return n;
}

// One bit per index j in (from, to], 64 to a word from from + 1 on, set where the masked
// state is ref and that of j - 1 is not; returns how many are set. Branch-free: the states
// are compared a word's worth at a time into bytes, which a multiply packs into bits.
inline int32_t enteringBits(const int64_t *s, int32_t from, int32_t to, int64_t mask, int64_t ref,
                            uint64_t *bits)
{
    int32_t n = 0;
    uint64_t before = same(s[from], mask, ref);
    for (int32_t j = from + 1; j <= to; j += 64) {
        const int32_t m = std::min(64, to - j + 1);
        uint8_t flags[64] = {};
        for (int32_t k = 0; k < m; ++k)
            flags[k] = same(s[j + k], mask, ref);
        uint64_t in = 0;
        for (int32_t w = 0; w < 8; ++w) {
            uint64_t x = 0;
            std::memcpy(&x, flags + 8 * w, 8);
            in |= (x * 0x0102040810204080ull) >> 56 << (8 * w);
        }
        const uint64_t entering = in & ~(in << 1 | before);
        before = in >> (m - 1) & 1;
        *bits++ = entering;
        n += std::popcount(entering);
    }
    return n;
}

} // namespace kel::scan
