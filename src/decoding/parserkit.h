#pragma once

#include "decoding/parserman.h"

#include <cstdint>
#include <type_traits>

namespace kel {

// Helpers shared by the built-in decoders.

// Writes decoder output into the caller's fixed array; never more than max records.
class TRecordWriter
{
public:
    TRecordWriter(TParsedRecord *records, int32_t max) : m_records(records), m_max(max) {}

    void Add(uint64_t value, uint8_t code, uint8_t type, int64_t time)
    {
        if (m_count < m_max) {
            m_records[m_count++].Set(value, code, type, time);
        }
    }
    int32_t Count() const { return m_count; }

private:
    TParsedRecord *m_records;
    int32_t m_max;
    int32_t m_count = 0;
};

// Tbaseparser::ParseSpan over the decoder's own stages, called without virtual dispatch: a
// decoder's override is `return ParseSpanOf(*this, ...)` in the unit of its ParseSamples.
template <class Decoder>
inline int32_t ParseSpanOf(Decoder &d, const TSampleRun *runs, int32_t count, bool lastIsEnd,
                           TParsedRecord *records, int32_t max, int32_t &written)
{
    TParsedRecord samples[PARSE_MAX_RECORDS];
    int32_t i = 0;
    for (; i < count && max - written >= PARSE_SPAN_RESERVE; ++i) {
        int64_t time = runs[i].time;
        int64_t channels = runs[i].channels;
        const bool isLast = lastIsEnd && i + 1 == count;
        int32_t w = written;
        if constexpr (std::is_same_v<Decoder, Tbaseparser>) {
            const int32_t n = d.ParseSamples(isLast, time, channels, samples, PARSE_MAX_RECORDS);
            for (int32_t k = 0; k < n; ++k)
                w += d.ParseFrames(samples[k], records + w, PARSE_MAX_RECORDS);
        } else {
            const int32_t n =
                d.Decoder::ParseSamples(isLast, time, channels, samples, PARSE_MAX_RECORDS);
            for (int32_t k = 0; k < n; ++k)
                w += d.Decoder::ParseFrames(samples[k], records + w, PARSE_MAX_RECORDS);
        }
        written = w;
    }
    return i;
}

// Sets the low (half 0) or high (half 1) 32 bits of a 64-bit option value.
inline void SetHalf(int64_t &target, int32_t half, uint32_t value)
{
    uint64_t v = uint64_t(target);
    if (half == 0) {
        v = (v & 0xFFFFFFFF00000000ull) | value;
    } else if (half == 1) {
        v = (v & 0xFFFFFFFFull) | (uint64_t(value) << 32);
    }
    target = int64_t(v);
}

// Channel options give their mask as values 1 (low half) and 2 (high half).
inline void SetMaskValue(int64_t &mask, int32_t valueIndex, uint32_t value)
{
    SetHalf(mask, valueIndex - 1, value);
}

// A time-out of a project's options (nanoseconds, any 64-bit value) in ticks: a negative one
// counts as none, a product beyond the 64-bit range as the largest time-out.
inline int64_t TimeoutTicks(int64_t ns, uint32_t timeScale)
{
    int64_t ticks = 0;
    if (ns <= 0) {
        return 0;
    }
    return __builtin_mul_overflow(ns, int64_t(timeScale), &ticks) ? INT64_MAX : ticks;
}

// A 32-bit option value read as a signed integer clamped to [lo, hi].
inline int32_t ClampOption(uint32_t value, int32_t lo, int32_t hi)
{
    const int32_t v = int32_t(value);
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace kel
