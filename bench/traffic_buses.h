#pragma once

// Dense synthetic traffic of the clocked buses and of CAN (one tick per sample), with the
// decoder settings to read it and the tokens that our decoders and a peer decoder print.

#include "traffic.h"

#include <cstdarg>

namespace kel::bench {

inline bool IsBusProto(const std::string &proto)
{
    return proto == "spi" || proto == "i2s" || proto == "can" || proto == "sync";
}

inline std::string Format(const char *format, ...)
{
    char b[32];
    va_list args;
    va_start(args, format);
    std::vsnprintf(b, sizeof b, format, args);
    va_end(args);
    return b;
}

// SPI mode 0 on CLK (channel 0), MOSI (1), MISO (2) and an active-low CS (3): 2 ticks per
// clock half, 8-bit words, 1..8 words per chip select.
constexpr int64_t kSpiHalf = 2;
inline TTraffic MakeSpiTraffic(size_t transitions, uint32_t seed = 4)
{
    TTraffic t;
    TTrafficBuilder b(t, 8);
    std::mt19937 rng(seed);
    b.now = 4 * kSpiHalf;
    while (b.Count() < transitions) {
        b.Set(8, false);
        b.now += kSpiHalf;
        for (int w = 1 + int(rng() % 8); w > 0; --w) {
            const uint32_t mosi = rng() & 0xFF;
            const uint32_t miso = rng() & 0xFF;
            for (int i = 7; i >= 0; --i) {
                b.Set(2, ((mosi >> i) & 1) != 0);
                b.Set(4, ((miso >> i) & 1) != 0);
                b.now += kSpiHalf;
                b.Set(1, true);
                b.now += kSpiHalf;
                b.Set(1, false);
            }
            t.sent.push_back(Format("%02X:%02X", mosi, miso));
        }
        b.now += kSpiHalf;
        b.Set(8, true);
        b.now += 2 * kSpiHalf;
    }
    b.Finish(4 * kSpiHalf);
    return t;
}

// Standard I2S on SCK (channel 0), SD (1) and WS (2): 16-bit words in 16-bit slots, one tick
// per clock half, the MSB one clock after the WS change.
inline TTraffic MakeI2sTraffic(size_t transitions, uint32_t seed = 5)
{
    TTraffic t;
    TTrafficBuilder b(t, 1 | 4);
    std::mt19937 rng(seed);
    b.now = 2;
    bool previous = false;
    auto cycle = [&b](bool ws, bool data) {
        b.Set(1, false);
        b.Set(4, ws);
        b.Set(2, data);
        b.now += 1;
        b.Set(1, true);
        b.now += 1;
    };
    bool ws = true;
    while (b.Count() < transitions) {
        ws = !ws;
        const uint32_t word = rng() & 0xFFFF;
        for (int i = 15; i >= 0; --i) {
            cycle(ws, previous);
            previous = ((word >> i) & 1) != 0;
        }
        t.sent.push_back(Format("%c%04X", ws ? 'R' : 'L', word));
    }
    cycle(!ws, previous); // the last bit and the WS change that ends the last word
    cycle(!ws, false);
    b.Finish(2);
    return t;
}

// CAN at 20 ticks per bit (50 Mbit/s at 1 GHz): standard and extended data frames with random
// identifiers, length codes 0..8 and data, acknowledged, 0..3 idle bits apart.
constexpr int64_t kCanBit = 20;
inline std::vector<bool> CanFrameBits(uint32_t id, bool extended, uint32_t dlc,
                                      const std::vector<uint32_t> &data)
{
    std::vector<bool> bits;
    auto put = [&bits](uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits.push_back(((v >> i) & 1) != 0);
        }
    };
    put(0, 1);
    if (extended) {
        put(id >> 18, 11);
        put(3, 2); // SRR, IDE
        put(id & 0x3FFFF, 18);
        put(0, 3); // RTR, r1, r0
    } else {
        put(id, 11);
        put(0, 3); // RTR, IDE, r0
    }
    put(dlc, 4);
    for (uint32_t d : data) {
        put(d, 8);
    }
    uint32_t crc = 0;
    for (bool bit : bits) {
        const bool next = bit != (((crc >> 14) & 1) != 0);
        crc = (crc << 1) & 0x7FFF;
        crc ^= next ? 0x4599 : 0;
    }
    put(crc, 15);
    std::vector<bool> line;
    int run = 0;
    bool last = true;
    for (bool bit : bits) {
        if (run == 5) {
            line.push_back(!last);
            last = !last;
            run = 1;
        }
        line.push_back(bit);
        run = bit == last ? run + 1 : 1;
        last = bit;
    }
    if (run == 5) {
        line.push_back(!last);
    }
    for (bool bit :
         {true, false, true, true, true, true, true, true, true, true, true, true, true}) {
        line.push_back(bit); // CRC delimiter, ACK, ACK delimiter, EOF, intermission
    }
    return line;
}

inline TTraffic MakeCanTraffic(size_t transitions, uint32_t seed = 6)
{
    TTraffic t;
    TTrafficBuilder b(t, 1);
    std::mt19937 rng(seed);
    b.now = 12 * kCanBit;
    while (b.Count() < transitions) {
        const bool extended = rng() % 2 == 0;
        const uint32_t id = rng() & (extended ? 0x1FFFFFFF : 0x7FF);
        const uint32_t dlc = rng() % 9;
        std::vector<uint32_t> data;
        for (uint32_t i = 0; i < dlc; ++i) {
            data.push_back(rng() & 0xFF);
        }
        for (bool bit : CanFrameBits(id, extended, dlc, data)) {
            b.Set(1, bit);
            b.now += kCanBit;
        }
        b.now += kCanBit * int64_t(rng() % 4);
        t.sent.push_back(extended ? Format("X%08X", id) : Format("I%03X", id));
        t.sent.push_back(Format("L%u", dlc));
        for (uint32_t d : data) {
            t.sent.push_back(Hex(d, "D"));
        }
    }
    b.Finish(12 * kCanBit);
    return t;
}

// A clocked bit stream on clock (channel 0) and data (1): one tick per clock half, fields of
// 32 bits (the decoder's default field length list).
inline TTraffic MakeSyncTraffic(size_t transitions, uint32_t seed = 7)
{
    TTraffic t;
    TTrafficBuilder b(t, 0);
    std::mt19937 rng(seed);
    b.now = 2;
    while (b.Count() < transitions) {
        const uint32_t v = uint32_t(rng());
        for (int i = 31; i >= 0; --i) {
            b.Set(2, ((v >> i) & 1) != 0);
            b.Set(1, true);
            b.now += 1;
            b.Set(1, false);
            b.now += 1;
        }
        t.sent.push_back(Format("%08X", v));
    }
    b.Finish(2);
    return t;
}

inline TTraffic MakeBusTraffic(const std::string &proto, size_t transitions)
{
    return proto == "spi"   ? MakeSpiTraffic(transitions)
           : proto == "i2s" ? MakeI2sTraffic(transitions)
           : proto == "can" ? MakeCanTraffic(transitions)
                            : MakeSyncTraffic(transitions);
}

inline std::unique_ptr<Tbaseparser> MakeBusDecoder(const std::string &proto)
{
    if (proto == "spi") {
        auto p = CreateParser(QStringLiteral("SPI"));
        SetValues(*p, 0, {0, 1, 0, 0});
        SetValues(*p, 1, {0, 2, 0});
        SetValues(*p, 2, {0, 4, 0});
        SetValues(*p, 3, {0, 8, 0});
        SetValues(*p, 4, {1}); // both lines on the rising edge (mode 0)
        SetValues(*p, 5, {1});
        return p;
    }
    if (proto == "i2s") {
        auto p = CreateParser(QStringLiteral("I2S"));
        SetValues(*p, 0, {0, 1, 0});
        SetValues(*p, 1, {0, 2, 0});
        SetValues(*p, 2, {0, 4, 0});
        SetValues(*p, 3, {16});
        return p;
    }
    if (proto == "can") {
        auto p = CreateParser(QStringLiteral("CAN"));
        SetValues(*p, 0, {0, 1, 0});
        SetValues(*p, 4, {50, 0, 5}); // 50 MBaud
        return p;
    }
    return CreateParser(QStringLiteral("SYNC")); // its defaults read the traffic
}

// Turns final records of the bus decoders into the tokens of the traffic generators.
class TBusTokenizer
{
public:
    explicit TBusTokenizer(std::string proto) : m_proto(std::move(proto)) {}
    void operator()(const TParsedRecord &r)
    {
        if (r.Type() != PREC_FIELD && r.Type() != PREC_FRAMESTART) {
            return;
        }
        const uint64_t v = r.Value();
        if (m_proto == "spi") {
            tokens.push_back(Format("%02X:%02X", unsigned(v >> 24), unsigned(v & 0xFFFFFF)));
        } else if (m_proto == "i2s") {
            tokens.push_back(Format("%c%04X", r.Code() == 0 ? 'L' : 'R', unsigned(v)));
        } else if (m_proto == "sync") {
            tokens.push_back(Format("%08X", unsigned(v)));
        } else {
            Can(r.Code(), uint32_t(v));
        }
    }
    std::vector<std::string> tokens;

private:
    // Field formats of the CAN decoder: 1 base identifier, 3 frame type, 8 extended
    // identifier, 9 and 10 length code, 11 data.
    void Can(uint8_t format, uint32_t v)
    {
        if (format == 1) {
            m_base = v;
            m_extended = false;
        } else if (format == 8) {
            tokens.push_back(Format("X%08X", (m_base << 18) | v));
            m_extended = true;
        } else if (format == 3 && !m_extended) {
            tokens.push_back(Format("I%03X", m_base));
        } else if (format == 9 || format == 10) {
            tokens.push_back(Format("L%u", v));
        } else if (format == 11) {
            tokens.push_back(Hex(v, "D"));
        }
    }

    std::string m_proto;
    uint32_t m_base = 0;
    bool m_extended = false;
};

} // namespace kel::bench
