#pragma once

// A CAN bit encoder: standard and extended data and remote frames with bit stuffing and the
// CRC-15, error and overload flags, and raw bits for malformed traffic. One channel,
// recessive high, a fixed whole number of ticks per bit.

#include "encoders.h"

#include <cstdint>
#include <vector>

namespace kel::test {

struct CanFrame
{
    uint32_t id = 0;
    bool extended = false;
    bool remote = false;
    uint8_t dlc = 0; // 0..15; data bytes sent: min(dlc, 8) unless remote
    std::vector<uint8_t> data;
    bool acked = true;
    bool stuffId = true; // false leaves the identifier unstuffed (a stuff error)
};

// The CRC-15 of CAN (polynomial 0x4599) over the bits before stuffing.
inline uint32_t CanCrc15(const std::vector<bool> &bits)
{
    uint32_t crc = 0;
    for (bool b : bits) {
        const bool next = b != (((crc >> 14) & 1) != 0);
        crc = (crc << 1) & 0x7FFF;
        if (next) {
            crc ^= 0x4599;
        }
    }
    return crc;
}

class CanEncoder
{
public:
    // Line bit positions of the parts of the last frame sent, for checking item times.
    struct Layout
    {
        int64_t sof = 0, id = 0, rtr = 0, srr = 0, ide = 0, extId = 0, r1 = 0, r0 = 0, dlc = 0;
        std::vector<int64_t> data;
        int64_t crc = 0, crcDelim = 0, ack = 0, ackDelim = 0, eof = 0, intermission = 0;
        uint32_t crcValue = 0;
    };

    explicit CanEncoder(int64_t bitTicks, int64_t mask = 1, bool startDominant = false)
        : m_b(startDominant ? 0 : mask), m_bit(bitTicks), m_mask(mask)
    {}

    // The line time of a bit position's start.
    int64_t BitStart(int64_t position) const { return position * m_bit; }
    int64_t Position() const { return m_pos; }

    void Recessive(int64_t bits) { Raw(std::vector<bool>(size_t(bits), true)); }
    void Dominant(int64_t bits) { Raw(std::vector<bool>(size_t(bits), false)); }
    void Raw(const std::vector<bool> &bits)
    {
        for (bool b : bits) {
            m_b.WaitUntil(BitStart(m_pos));
            m_b.Set(m_mask, b);
            ++m_pos;
        }
    }

    // Sends a frame up to and including the intermission (or up to the end of frame),
    // stopping after `cut` line bits of the stuffed part when cut >= 0 (for error frames
    // that interrupt it).
    Layout Frame(const CanFrame &f, int64_t cut = -1, bool intermission = true)
    {
        Layout l;
        std::vector<bool> bits;     // before stuffing, SOF to the end of the CRC
        std::vector<int64_t> index; // logical bit -> position in `bits` of each part start
        auto put = [&bits](uint64_t v, int n) {
            for (int i = n - 1; i >= 0; --i) {
                bits.push_back(((v >> i) & 1) != 0);
            }
        };
        const size_t sof = bits.size();
        put(0, 1);
        const size_t id = bits.size();
        put(f.extended ? (f.id >> 18) & 0x7FF : f.id & 0x7FF, 11);
        size_t srr = 0, ide = 0, ext = 0, rtr = 0, r1 = 0;
        if (f.extended) {
            srr = bits.size();
            put(1, 1);
            ide = bits.size();
            put(1, 1);
            ext = bits.size();
            put(f.id & 0x3FFFF, 18);
            rtr = bits.size();
            put(f.remote ? 1 : 0, 1);
            r1 = bits.size();
            put(0, 1);
        } else {
            rtr = bits.size();
            put(f.remote ? 1 : 0, 1);
            ide = bits.size();
            put(0, 1);
        }
        const size_t r0 = bits.size();
        put(0, 1);
        const size_t dlc = bits.size();
        put(f.dlc, 4);
        std::vector<size_t> data;
        const int bytes = f.remote ? 0 : (f.dlc > 8 ? 8 : f.dlc);
        for (int i = 0; i < bytes; ++i) {
            data.push_back(bits.size());
            put(i < int(f.data.size()) ? f.data[size_t(i)] : 0, 8);
        }
        l.crcValue = CanCrc15(bits);
        const size_t crc = bits.size();
        put(l.crcValue, 15);

        // Stuff: after five equal bits the opposite bit, which counts for the next run.
        std::vector<bool> line;
        std::vector<int64_t> where(bits.size());
        int run = 0;
        bool last = true;
        for (size_t i = 0; i < bits.size(); ++i) {
            const bool unstuffed = !f.stuffId && i >= id && i < id + 11;
            if (run == 5 && !unstuffed) {
                line.push_back(!last);
                last = !last;
                run = 1;
            }
            where[i] = int64_t(line.size());
            line.push_back(bits[i]);
            run = (bits[i] == last) ? run + 1 : 1;
            last = bits[i];
        }
        if (run == 5) {
            line.push_back(!last); // stuffing runs to the end of the CRC
        }
        const int64_t base = m_pos;
        auto at = [&](size_t logical) { return base + where[logical]; };
        l.sof = at(sof);
        l.id = at(id);
        l.srr = f.extended ? at(srr) : 0;
        l.ide = at(ide);
        l.extId = f.extended ? at(ext) : 0;
        l.rtr = at(rtr);
        l.r1 = f.extended ? at(r1) : 0;
        l.r0 = at(r0);
        l.dlc = at(dlc);
        for (size_t d : data) {
            l.data.push_back(at(d));
        }
        l.crc = at(crc);
        if (cut >= 0) {
            line.resize(size_t(cut));
            Raw(line);
            return l;
        }
        Raw(line);
        l.crcDelim = m_pos;
        Raw({true, !f.acked, true});
        l.ack = l.crcDelim + 1;
        l.ackDelim = l.crcDelim + 2;
        l.eof = m_pos;
        Recessive(7);
        l.intermission = m_pos;
        Recessive(intermission ? 3 : 0);
        return l;
    }

    Transitions Finish() { return m_b.Finish(m_bit); }

private:
    LineBuilder m_b;
    int64_t m_bit;
    int64_t m_mask;
    int64_t m_pos = 0;
};

} // namespace kel::test
