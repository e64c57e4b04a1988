#pragma once

// Dense synthetic bus traffic as capture transitions (one tick per sample), with the decoder
// settings to read it and the tokens that both our decoders and a peer decoder print for it.
// Shared by the decoder benchmark and the comparison with an independent decoder.

#include "decoding/parserman.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace kel::bench {

using TTransition = TSampleRun;

struct TTraffic
{
    std::vector<TTransition> transitions;
    std::vector<std::string> sent; // the tokens the traffic carries
};

class TTrafficBuilder
{
public:
    explicit TTrafficBuilder(TTraffic &t, int64_t initial) : m_t(t), m_state(initial)
    {
        m_t.transitions.push_back({0, initial});
    }
    void Set(int64_t mask, bool high)
    {
        const int64_t next = high ? (m_state | mask) : (m_state & ~mask);
        if (next == m_state) {
            return;
        }
        m_state = next;
        if (m_t.transitions.back().time == now) {
            m_t.transitions.back().channels = m_state;
        } else {
            m_t.transitions.push_back({now, m_state});
        }
    }
    void Finish(int64_t after) { m_t.transitions.push_back({now + after, m_state}); }
    size_t Count() const { return m_t.transitions.size(); }
    int64_t now = 0;

private:
    TTraffic &m_t;
    int64_t m_state;
};

inline std::string Hex(uint32_t v, const char *prefix = "", const char *suffix = "")
{
    char b[16];
    std::snprintf(b, sizeof b, "%s%02X%s", prefix, v, suffix);
    return b;
}

// UART 8N1 on channel 0, 4 ticks per bit (250 Mbaud at 1 GHz), random bytes and gaps.
constexpr int64_t kUartBit = 4;
inline TTraffic MakeUartTraffic(size_t transitions, uint32_t seed = 1)
{
    TTraffic t;
    TTrafficBuilder b(t, 1);
    std::mt19937 rng(seed);
    b.now = 8 * kUartBit;
    while (b.Count() < transitions) {
        const uint32_t c = rng() & 0xFF;
        const int bits[10] = {0,
                              int(c & 1),
                              int((c >> 1) & 1),
                              int((c >> 2) & 1),
                              int((c >> 3) & 1),
                              int((c >> 4) & 1),
                              int((c >> 5) & 1),
                              int((c >> 6) & 1),
                              int((c >> 7) & 1),
                              1};
        for (int bit : bits) {
            b.Set(1, bit != 0);
            b.now += kUartBit;
        }
        b.now += kUartBit * int64_t(rng() % 3);
        t.sent.push_back(Hex(c));
    }
    b.Finish(4 * kUartBit);
    return t;
}

// I2C on SCL (channel 0) and SDA (channel 1): 32 ticks per clock, SDA changing 4 ticks after
// SCL falls; transactions of an address (0x10..0x77) and 1..8 data bytes.
constexpr int64_t kI2CHalf = 16;
inline TTraffic MakeI2CTraffic(size_t transitions, uint32_t seed = 2)
{
    TTraffic t;
    TTrafficBuilder b(t, 3);
    std::mt19937 rng(seed);
    b.now = 4 * kI2CHalf;
    auto bit = [&b](bool level) {
        b.Set(2, level);
        b.now += kI2CHalf - 4;
        b.Set(1, true);
        b.now += kI2CHalf;
        b.Set(1, false);
        b.now += 4;
    };
    auto byte = [&bit](uint32_t v, bool nak) {
        for (int i = 7; i >= 0; --i) {
            bit(((v >> i) & 1) != 0);
        }
        bit(nak);
    };
    while (b.Count() < transitions) {
        const uint32_t addr = 0x10 + rng() % 0x68;
        const bool read = (rng() & 1) != 0;
        b.Set(2, false); // START
        b.now += kI2CHalf;
        b.Set(1, false);
        b.now += 4;
        byte((addr << 1) | (read ? 1 : 0), false);
        t.sent.push_back(Hex(addr, "A", read ? "R" : "W"));
        const int count = 1 + int(rng() % 8);
        for (int i = 0; i < count; ++i) {
            const uint32_t d = rng() & 0xFF;
            byte(d, read && i == count - 1);
            t.sent.push_back(Hex(d, "D"));
        }
        b.Set(2, false); // STOP
        b.now += kI2CHalf - 4;
        b.Set(1, true);
        b.now += kI2CHalf;
        b.Set(2, true);
        b.now += 2 * kI2CHalf;
    }
    b.Finish(4 * kI2CHalf);
    return t;
}

// Clocked states: clock on channel 0 rising every 2 ticks, 7 data channels 1..7.
inline TTraffic MakeStateTraffic(size_t transitions, uint32_t seed = 3)
{
    TTraffic t;
    TTrafficBuilder b(t, 0);
    std::mt19937 rng(seed);
    b.now = 2;
    while (b.Count() < transitions) {
        const uint32_t v = rng() & 0x7F;
        b.Set(0xFE, false);
        b.Set(int64_t(v) << 1, true);
        b.Set(1, false);
        b.now += 1;
        b.Set(1, true);
        b.now += 1;
        t.sent.push_back(Hex(v));
    }
    b.Set(1, false);
    b.Finish(2);
    return t;
}

inline void SetValues(Tbaseparser &p, int32_t row, std::initializer_list<uint32_t> values)
{
    int32_t i = 0;
    for (uint32_t v : values) {
        p.SetOption(row, i++, v, 2, 0, 2);
    }
}

// Creates and configures the decoder for a protocol name ("uart", "i2c", "state").
inline std::unique_ptr<Tbaseparser> MakeDecoder(const std::string &proto)
{
    if (proto == "uart") {
        auto p = CreateParser(QStringLiteral("ASYNC"));
        SetValues(*p, 0, {0, 1, 0});
        SetValues(*p, 1, {12});                    // custom rate
        SetValues(*p, 2, {1000000000 / kUartBit}); // 250 Mbaud
        return p;
    }
    if (proto == "i2c") {
        auto p = CreateParser(QStringLiteral("I2C"));
        SetValues(*p, 2, {10}); // glitch filter 10 ns, below the 16 ns clock half
        return p;
    }
    auto p = CreateParser(QStringLiteral("STATE"));
    SetValues(*p, 1, {0, 0xFE, 0});
    return p;
}

// The run parameters of the traffic (time scale 1, from 0 to its last time) and StartParse.
inline void StartRun(Tbaseparser &p, const std::vector<TTransition> &list)
{
    p.SetRunParam(0, 0, 1);
    p.SetRunParam(1, 0, 0);
    p.SetRunParam(1, 1, 0);
    p.SetRunParam(2, 0, uint32_t(list.back().time));
    p.SetRunParam(2, 1, uint32_t(uint64_t(list.back().time) >> 32));
    p.StartParse();
}

// Runs one decode pass as the decode pipeline does; calls sink for every final record.
template <class Sink>
size_t RunDecode(Tbaseparser &p, const std::vector<TTransition> &list, Sink &&sink)
{
    StartRun(p, list);
    // As the pipeline decodes: spans of transitions into one record array.
    constexpr int32_t kSpan = 1024;
    std::vector<TParsedRecord> out(static_cast<size_t>(PARSE_SPAN_RECORDS));
    size_t records = 0;
    for (size_t from = 0; from < list.size(); from += kSpan) {
        const int32_t count = int32_t(std::min(list.size() - from, size_t(kSpan)));
        const bool end = from + size_t(count) == list.size();
        for (int32_t done = 0; done < count;) {
            int32_t written = 0;
            done += p.ParseSpan(list.data() + from + size_t(done), count - done, end, out.data(),
                                PARSE_SPAN_RECORDS, written);
            for (int32_t j = 0; j < written; ++j) {
                sink(out[size_t(j)]);
            }
            records += size_t(written);
        }
    }
    return records;
}

// The same pass one transition at a time through the virtual stages (the reference for
// ParseSpan's gain).
template <class Sink>
size_t RunDecodePerTransition(Tbaseparser &p, const std::vector<TTransition> &list, Sink &&sink)
{
    StartRun(p, list);
    TParsedRecord samples[PARSE_MAX_RECORDS];
    TParsedRecord frames[PARSE_MAX_RECORDS];
    size_t records = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        int64_t time = list[i].time;
        int64_t channels = list[i].channels;
        const int32_t n =
            p.ParseSamples(i + 1 == list.size(), time, channels, samples, PARSE_MAX_RECORDS);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t m = p.ParseFrames(samples[k], frames, PARSE_MAX_RECORDS);
            for (int32_t j = 0; j < m; ++j) {
                sink(frames[j]);
            }
            records += size_t(m);
        }
    }
    return records;
}

// Turns final records into the tokens of the traffic generators.
class TTokenizer
{
public:
    explicit TTokenizer(std::string proto) : m_proto(std::move(proto)) {}
    void operator()(const TParsedRecord &r)
    {
        if (r.Type() != PREC_FIELD && r.Type() != PREC_FRAMESTART) {
            return;
        }
        const uint32_t v = uint32_t(r.Value());
        if (m_proto != "i2c") {
            tokens.push_back(Hex(v));
        } else if (r.Code() == 2) {
            m_addr = v >> 1;
        } else if (r.Code() == 7 || r.Code() == 8) {
            tokens.push_back(Hex(m_addr, "A", r.Code() == 8 ? "R" : "W"));
        } else if (r.Code() == 4) {
            tokens.push_back(Hex(v, "D"));
        }
    }
    std::vector<std::string> tokens;

private:
    std::string m_proto;
    uint32_t m_addr = 0;
};

} // namespace kel::bench
