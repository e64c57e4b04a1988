#include "platform/sim/simtrigger.h"

#include <algorithm>
#include <bit>

namespace kel {

namespace {

constexpr size_t MatchWords = 39, ProductBase = 8 * MatchWords, SeqBase = ProductBase + 24,
                 SumBase = SeqBase + 80 + 3;

// The nibble of a one-hot word (0 for a word without a bit).
uint32_t nibbleOf(uint16_t Word)
{
    return Word ? static_cast<uint32_t>(std::countr_zero(Word)) & 0xF : 0;
}

bool tableBit(uint16_t Table, uint32_t Index)
{
    return (Table >> (Index & 0xF)) & 1;
}

// Channels C and C + 1, now and before, as the index of a two-channel table.
uint32_t pairIndex(uint64_t Now, uint64_t Before, int C)
{
    auto bit = [C](uint64_t v, int k) { return static_cast<uint32_t>((v >> (C + k)) & 1); };
    return bit(Now, 1) << 3 | bit(Before, 1) << 2 | bit(Now, 0) << 1 | bit(Before, 0);
}

// The flags of an OR table (bit i set for input i).
uint16_t orFlags(uint16_t Table)
{
    return static_cast<uint16_t>(tableBit(Table, 1) | tableBit(Table, 2) << 1 |
                                 tableBit(Table, 4) << 2 | tableBit(Table, 8) << 3);
}

} // namespace

bool TSimTrigger::Load(const std::vector<uint16_t> &Words, size_t Offset)
{
    m_loaded = Words.size() >= Offset + SimTriggerWords;
    if (!m_loaded)
        return false;
    const uint16_t *w = Words.data() + Offset;
    for (int u = 0; u < 8; ++u) {
        const uint16_t *m = w + (7 - u) * MatchWords;
        TMatch &match = m_match[u];
        match = TMatch{};
        uint32_t count = 0;
        for (int k = 0; k < 5; ++k)
            count = count << 4 | nibbleOf(m[6 + k]);
        match.Count = count ? count : 1;
        match.Inverted = m[11] == 0x0007;
        for (int j = 0; j < 9; ++j) {
            const int g = 8 - j;
            match.First[g] = m[12 + 3 * j];
            match.Middle[g] = m[13 + 3 * j];
            match.Last[g] = m[14 + 3 * j];
        }
    }
    for (int p = 0; p < 8; ++p) {
        const uint16_t *t = w + ProductBase + (7 - p) * 3;
        m_prod[p][0] = t[1];
        m_prod[p][1] = t[2];
    }
    for (int s = 0; s < 4; ++s) {
        const uint16_t *q = w + SeqBase + (3 - s) * 20;
        TSeq &seq = m_seq[s];
        seq = TSeq{};
        const uint16_t source = q[0] == 0xFFFF ? q[1] : q[0];
        seq.Mode = q[0] == 0xFFFF ? (q[1] ? 1 : 0) : 2;
        seq.Steps = source & 0x8000 ? 4 : source & 0x4000 ? 3 : source & 0x2000 ? 2 : 1;
        for (int n = 9; n >= 0; --n) {
            const uint16_t word = q[2 + (9 - n)];
            for (int j = 0; j < 4; ++j)
                seq.Counts[j] |= nibbleOf(static_cast<uint16_t>((word >> (4 * j)) & 0xF))
                                 << (2 * n);
        }
        for (int j = 3; j >= 0; --j) {
            const uint16_t *sum = q + 12 + 2 * (3 - j);
            seq.Inputs[j] = static_cast<uint16_t>(orFlags(sum[0]) << 4 | orFlags(sum[1]));
        }
    }
    m_sum[0] = w[SumBase];
    m_sum[1] = w[SumBase + 1];
    Restart(0);
    return true;
}

void TSimTrigger::Restart(uint64_t Before)
{
    m_before = Before;
    m_state = m_step = 0;
    m_counted = 0;
    for (TMatch &m : m_match)
        m.Run = 0;
}

bool TSimTrigger::match(TMatch &M, uint64_t Now)
{
    bool higherTrue = true, raw = false;
    for (int g = 8; g >= 0 && !raw; --g) {
        const uint32_t nibble = static_cast<uint32_t>(Now >> (4 * g)) & 0xF;
        if (higherTrue && tableBit(M.Middle[g], nibble))
            raw = true;
        higherTrue = higherTrue && tableBit(M.First[g], pairIndex(Now, m_before, 4 * g + 2)) &&
                     tableBit(M.Last[g], pairIndex(Now, m_before, 4 * g));
    }
    raw = (raw || higherTrue) != M.Inverted;
    M.Run = raw ? M.Run + 1 : 0;
    return M.Run >= M.Count;
}

bool TSimTrigger::Step(uint64_t Sample)
{
    if (!m_loaded)
        return false;
    uint32_t matches = 0;
    for (int u = 0; u < 8; ++u)
        if (match(m_match[u], Sample))
            matches |= 1u << u;
    uint32_t products = 0;
    for (int p = 0; p < 8; ++p)
        if (tableBit(m_prod[p][0], matches >> 4) && tableBit(m_prod[p][1], matches & 0xF))
            products |= 1u << p;
    m_before = Sample;
    bool fired = tableBit(m_sum[0], products >> 4) || tableBit(m_sum[1], products & 0xF);
    if (m_state < 4 && m_seq[m_state].Mode != 0) {
        const TSeq &seq = m_seq[m_state];
        if (products & seq.Inputs[m_step] &&
            ++m_counted >= std::max<uint32_t>(1, seq.Counts[m_step])) {
            m_counted = 0;
            if (++m_step >= seq.Steps) {
                m_step = 0;
                if (seq.Mode == 1)
                    fired = true;
                else
                    ++m_state;
            }
        }
    }
    return fired;
}

int64_t SimFirstTrigger(const std::vector<uint16_t> &Words, size_t Offset, int64_t From, int64_t To,
                        const std::function<uint64_t(int64_t)> &Stimulus)
{
    TSimTrigger trigger;
    if (!trigger.Load(Words, Offset))
        return -1;
    trigger.Restart(Stimulus(From > 0 ? From - 1 : From));
    for (int64_t n = From; n < To; ++n)
        if (trigger.Step(Stimulus(n)))
            return n;
    return -1;
}

} // namespace kel
