#pragma once

// Small encoders that turn bus traffic into capture transitions, and a runner that feeds a
// decoder the way the decode pipeline does. Add an encoder per protocol here.

#include "decoding/parserman.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace kel::test {

struct Transition
{
    int64_t time;
    int64_t channels;
};
using Transitions = std::vector<Transition>;

// Channel levels over time; only changes are recorded, changes at one time are merged.
class LineBuilder
{
public:
    explicit LineBuilder(int64_t initial = 0, int64_t start = 0) : m_state(initial), m_now(start)
    {
        m_list.push_back({start, initial});
    }

    void Set(int64_t mask, bool high)
    {
        const int64_t next = high ? (m_state | mask) : (m_state & ~mask);
        if (next == m_state) {
            return;
        }
        m_state = next;
        if (m_list.back().time == m_now) {
            m_list.back().channels = m_state;
        } else {
            m_list.push_back({m_now, m_state});
        }
    }
    void SetAll(int64_t channels)
    {
        Set(~channels, false);
        Set(channels, true);
    }
    void Wait(int64_t ticks) { m_now += ticks; }
    void WaitUntil(int64_t time) { m_now = time > m_now ? time : m_now; }
    int64_t Now() const { return m_now; }
    int64_t State() const { return m_state; }

    // The list with a last transition `after` ticks on that repeats the final state, as the
    // capture's last transition does.
    Transitions Finish(int64_t after)
    {
        Transitions t = m_list;
        t.push_back({m_now + after, m_state});
        return t;
    }

private:
    Transitions m_list;
    int64_t m_state;
    int64_t m_now;
};

// I2C master traffic on SCL (channel 0) and SDA (channel 1), h ticks per clock half.
class I2CEncoder
{
public:
    static constexpr int64_t SCL = 1;
    static constexpr int64_t SDA = 2;

    explicit I2CEncoder(int64_t half = 1000) : m_b(SCL | SDA), m_h(half) { m_b.Wait(4 * half); }

    // Times of the events, for checking the decoded records.
    int64_t Now() const { return m_b.Now(); }

    int64_t Start()
    {
        const int64_t t = m_b.Now();
        m_b.Set(SDA, false);
        m_b.Wait(m_h);
        m_b.Set(SCL, false);
        return t;
    }
    int64_t RepeatedStart()
    {
        m_b.Wait(m_h / 4);
        m_b.Set(SDA, true);
        m_b.Wait(m_h);
        m_b.Set(SCL, true);
        m_b.Wait(m_h);
        const int64_t t = m_b.Now();
        m_b.Set(SDA, false);
        m_b.Wait(m_h);
        m_b.Set(SCL, false);
        return t;
    }
    // Returns the time of the rising clock edge.
    int64_t Bit(bool level)
    {
        m_b.Wait(m_h / 4);
        m_b.Set(SDA, level);
        m_b.Wait(m_h - m_h / 4);
        m_b.Set(SCL, true);
        const int64_t t = m_b.Now();
        m_b.Wait(m_h);
        m_b.Set(SCL, false);
        return t;
    }
    // Eight bits, most significant first, then the acknowledge bit; returns the first clock.
    int64_t Byte(uint8_t value, bool nak = false)
    {
        const int64_t first = Bit((value & 0x80) != 0);
        for (int i = 6; i >= 0; --i) {
            Bit(((value >> i) & 1) != 0);
        }
        m_lastAck = Bit(nak);
        return first;
    }
    int64_t LastAckTime() const { return m_lastAck; }
    int64_t Stop()
    {
        m_b.Wait(m_h / 4);
        m_b.Set(SDA, false);
        m_b.Wait(m_h);
        m_b.Set(SCL, true);
        m_b.Wait(m_h);
        const int64_t t = m_b.Now();
        m_b.Set(SDA, true);
        m_b.Wait(2 * m_h);
        return t;
    }
    // A pulse on SDA of the given width while SCL stays where it is.
    void SdaPulse(int64_t width)
    {
        const bool level = (m_b.State() & SDA) != 0;
        m_b.Set(SDA, !level);
        m_b.Wait(width);
        m_b.Set(SDA, level);
        m_b.Wait(m_h);
    }
    void Idle(int64_t ticks) { m_b.Wait(ticks); }
    // Pulls SCL low, as in the middle of a transfer.
    void SclLow()
    {
        m_b.Set(SCL, false);
        m_b.Wait(m_h);
    }

    Transitions Finish() { return m_b.Finish(m_h); }

private:
    LineBuilder m_b;
    int64_t m_h;
    int64_t m_lastAck = 0;
};

// UART frames on one channel (idle high): start bit, data bits, optional parity, stop bit.
class UartEncoder
{
public:
    struct Format
    {
        int dataBits = 8;
        int parity = 0; // 0 none, 1 odd, 2 even, 3 zero, 4 one
        bool msbFirst = false;
    };

    UartEncoder(double bitTime, Format format, int64_t mask = 1, bool startHigh = true)
        : m_b(startHigh ? mask : 0), m_bit(bitTime), m_format(format), m_mask(mask)
    {
        Idle(2);
    }

    // Sets the line level at the current position.
    void Set(bool high)
    {
        m_b.WaitUntil(Tick(0));
        m_b.Set(m_mask, high);
    }

    // Sends one character; returns the time of its start-bit edge. parityBit overrides the
    // computed parity bit (-1 computes it); stopHigh false makes a framing error.
    int64_t Char(uint32_t value, int parityBit = -1, bool stopHigh = true)
    {
        const int64_t start = Tick(0);
        int k = 0;
        Level(k++, false);
        int ones = 0;
        for (int i = 0; i < m_format.dataBits; ++i) {
            const int bit = m_format.msbFirst ? m_format.dataBits - 1 - i : i;
            const bool level = ((value >> bit) & 1) != 0;
            ones += level ? 1 : 0;
            Level(k++, level);
        }
        if (m_format.parity != 0) {
            int p = parityBit;
            if (p < 0) {
                p = m_format.parity == 1   ? (ones % 2 == 0)
                    : m_format.parity == 2 ? (ones % 2)
                    : m_format.parity == 4 ? 1
                                           : 0;
            }
            Level(k++, p != 0);
        }
        Level(k++, stopHigh);
        m_t0 += k * m_bit;
        return start;
    }
    // Holds the line low for the given number of bit times, then high again.
    int64_t Break(double bits)
    {
        const int64_t start = Tick(0);
        m_b.WaitUntil(start);
        m_b.Set(m_mask, false);
        m_t0 += bits * m_bit;
        m_b.WaitUntil(Tick(0));
        m_b.Set(m_mask, true);
        return start;
    }
    // A pulse of the opposite level, width in bit times, at the current position.
    void Pulse(double bits)
    {
        const bool level = (m_b.State() & m_mask) != 0;
        m_b.WaitUntil(Tick(0));
        m_b.Set(m_mask, !level);
        m_t0 += bits * m_bit;
        m_b.WaitUntil(Tick(0));
        m_b.Set(m_mask, level);
    }
    void Idle(double bits)
    {
        m_t0 += bits * m_bit;
        m_b.WaitUntil(Tick(0));
    }
    int64_t Now() const { return Tick(0); }
    Transitions Finish() { return m_b.Finish(int64_t(2 * m_bit)); }

private:
    int64_t Tick(int k) const { return int64_t(std::llround(m_t0 + k * m_bit)); }
    void Level(int k, bool high)
    {
        m_b.WaitUntil(Tick(k));
        m_b.Set(m_mask, high);
    }

    LineBuilder m_b;
    double m_bit;
    double m_t0 = 0;
    Format m_format;
    int64_t m_mask;
};

// Clocked parallel states: the channels other than the clock change while the clock is low,
// then the clock rises and falls again, h ticks per half period.
class StateEncoder
{
public:
    explicit StateEncoder(int64_t clockMask = 1, int64_t half = 100, int64_t initial = 0)
        : m_b(initial), m_clock(clockMask), m_h(half)
    {
        m_b.Wait(half);
    }

    // Sets the channels of mask to levels, then one clock period; returns the rising edge.
    int64_t State(int64_t mask, int64_t levels)
    {
        m_b.Set(mask & ~levels, false);
        m_b.Set(mask & levels, true);
        m_b.Wait(m_h);
        m_b.Set(m_clock, true);
        const int64_t rise = m_b.Now();
        m_b.Wait(m_h);
        m_b.Set(m_clock, false);
        m_b.Wait(m_h);
        return rise;
    }
    // Changes other channels between clocks.
    int64_t Set(int64_t mask, bool high)
    {
        m_b.Set(mask, high);
        const int64_t t = m_b.Now();
        m_b.Wait(m_h);
        return t;
    }
    void Wait(int64_t ticks) { m_b.Wait(ticks); }
    int64_t Half() const { return m_h; }
    Transitions Finish() { return m_b.Finish(m_h); }

private:
    LineBuilder m_b;
    int64_t m_clock;
    int64_t m_h;
};

// Random levels on channels 0..3, one change every 1..maxGap ticks.
inline Transitions RandomLineTraffic(uint32_t seed, int changes, int64_t maxGap)
{
    std::mt19937 rng(seed);
    LineBuilder b;
    for (int i = 0; i < changes; ++i) {
        b.Wait(1 + int64_t(rng() % uint64_t(maxGap)));
        b.Set(int64_t(1) << (rng() % 4), (rng() & 1) != 0);
    }
    return b.Finish(maxGap / 2);
}

// Inverts the channels of mask during [from, from + width), as a glitch on the line.
inline Transitions AddPulse(const Transitions &list, int64_t mask, int64_t from, int64_t width)
{
    auto levelAt = [&list](int64_t t) {
        int64_t c = list.front().channels;
        for (const Transition &x : list) {
            if (x.time > t) {
                break;
            }
            c = x.channels;
        }
        return c;
    };
    Transitions out;
    for (const Transition &x : list) {
        if (x.time < from || x.time >= from + width) {
            out.push_back(x);
        }
    }
    const int64_t before = levelAt(from);
    const int64_t after = levelAt(from + width);
    auto insert = [&out](Transition t) {
        auto it = std::lower_bound(out.begin(), out.end(), t.time,
                                   [](const Transition &a, int64_t v) { return a.time < v; });
        out.insert(it, t);
    };
    insert({from, before ^ mask});
    insert({from + width, after});
    return out;
}

// Sets every value of one option row, in order.
inline void SetOptionValues(Tbaseparser &p, int32_t row, std::initializer_list<uint32_t> values,
                            int32_t cfgVersion = 2)
{
    int32_t i = 0;
    for (uint32_t v : values) {
        p.SetOption(row, i++, v, cfgVersion, 0, 2);
    }
}

struct DecodeResult
{
    std::vector<TParsedRecord> samples;
    std::vector<TParsedRecord> frames;
};

// Runs one decode as the pipeline does: run parameters, StartParse, then both stages per
// transition. Options are set by the caller beforehand.
inline DecodeResult RunDecoder(Tbaseparser &p, const Transitions &list, uint32_t timeScale = 1)
{
    DecodeResult r;
    const int64_t first = list.empty() ? 0 : list.front().time;
    const int64_t last = list.empty() ? 0 : list.back().time;
    p.SetRunParam(0, 0, timeScale);
    p.SetRunParam(1, 0, uint32_t(first));
    p.SetRunParam(1, 1, uint32_t(uint64_t(first) >> 32));
    p.SetRunParam(2, 0, uint32_t(last));
    p.SetRunParam(2, 1, uint32_t(uint64_t(last) >> 32));
    p.StartParse();
    TParsedRecord samples[PARSE_MAX_RECORDS];
    TParsedRecord frames[PARSE_MAX_RECORDS];
    for (size_t i = 0; i < list.size(); ++i) {
        int64_t time = list[i].time;
        int64_t channels = list[i].channels;
        const int32_t n =
            p.ParseSamples(i + 1 == list.size(), time, channels, samples, PARSE_MAX_RECORDS);
        for (int32_t k = 0; k < n; ++k) {
            r.samples.push_back(samples[k]);
            const int32_t m = p.ParseFrames(samples[k], frames, PARSE_MAX_RECORDS);
            r.frames.insert(r.frames.end(), frames, frames + m);
        }
    }
    return r;
}

// A frame-stage record in a form that reads well in test failures.
struct Rec
{
    uint8_t type;
    uint8_t code;
    uint64_t value;
    int64_t time;
    bool operator==(const Rec &) const = default;
};

inline std::vector<Rec> Recs(const std::vector<TParsedRecord> &records)
{
    std::vector<Rec> out;
    for (const TParsedRecord &r : records) {
        out.push_back({r.Type(), r.Code(), r.Value(), r.time});
    }
    return out;
}

inline std::vector<Rec> WithoutType(std::vector<Rec> recs, uint8_t type)
{
    std::erase_if(recs, [type](const Rec &r) { return r.type == type; });
    return recs;
}

} // namespace kel::test

#include <ostream>

namespace kel::test {
inline std::ostream &operator<<(std::ostream &os, const Rec &r)
{
    return os << "{type 0x" << std::hex << int(r.type) << " code " << std::dec << int(r.code)
              << " value 0x" << std::hex << r.value << std::dec << " t " << r.time << "}";
}
} // namespace kel::test
