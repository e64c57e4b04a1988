#pragma once

// Encoders for the clocked buses: SPI in its four modes, standard I2S and a generic clocked
// bit stream with select, frame-sync and field-sync lines.

#include "encoders.h"

#include <utility>
#include <vector>

namespace kel::test {

// SPI on clock (channel 0), MOSI (1), MISO (2) and an active-low SS (3); h ticks per clock
// half. The mode gives the clock polarity (bit 1) and phase (bit 0) as usual.
class SpiEncoder
{
public:
    static constexpr int64_t CLK = 1;
    static constexpr int64_t MOSI = 2;
    static constexpr int64_t MISO = 4;
    static constexpr int64_t SS = 8;

    explicit SpiEncoder(int mode, int64_t half = 100)
        : m_b(SS | ((mode & 2) ? CLK : 0)), m_cpol((mode & 2) != 0), m_cpha((mode & 1) != 0),
          m_h(half)
    {
        m_b.Wait(4 * half);
    }

    // The decoder's edge option for this mode: 1 when the sampling edge is a rising one.
    uint32_t SampleEdge() const { return m_cpol == m_cpha ? 1 : 0; }

    void Select(bool active)
    {
        m_b.Set(SS, !active);
        m_b.Wait(m_h);
    }
    // Clocks bits of both lines (most significant first unless lsbFirst); returns the time of
    // the first sampling edge.
    int64_t Transfer(uint32_t mosi, uint32_t miso, int bits, bool lsbFirst = false)
    {
        int64_t first = -1;
        for (int k = 0; k < bits; ++k) {
            const int i = lsbFirst ? k : bits - 1 - k;
            const bool o = ((mosi >> i) & 1) != 0;
            const bool s = ((miso >> i) & 1) != 0;
            if (!m_cpha) {
                SetData(o, s); // set up before the leading (sampling) edge
                m_b.Wait(m_h);
                m_b.Set(CLK, !m_cpol);
                first = first < 0 ? m_b.Now() : first;
                m_b.Wait(m_h);
                m_b.Set(CLK, m_cpol);
            } else {
                m_b.Set(CLK, !m_cpol); // the leading edge shifts
                SetData(o, s);
                m_b.Wait(m_h);
                m_b.Set(CLK, m_cpol); // the trailing edge samples
                first = first < 0 ? m_b.Now() : first;
                m_b.Wait(m_h);
            }
        }
        return first;
    }
    void Idle(int64_t ticks) { m_b.Wait(ticks); }
    int64_t Now() const { return m_b.Now(); }
    Transitions Finish() { return m_b.Finish(m_h); }

private:
    void SetData(bool mosi, bool miso)
    {
        m_b.Set(MOSI, mosi);
        m_b.Set(MISO, miso);
    }

    LineBuilder m_b;
    bool m_cpol;
    bool m_cpha;
    int64_t m_h;
};

// Standard I2S on clock (channel 0), data (1) and WS (2): slots of slotBits clocks per WS
// phase, WS low for the left channel, words most significant bit first and left-justified in
// their slot (zeros after the word), the MSB one clock after the WS change. WS and data
// change on falling clock edges; h ticks per clock half.
class I2sEncoder
{
public:
    static constexpr int64_t CLK = 1;
    static constexpr int64_t DATA = 2;
    static constexpr int64_t WS = 4;

    explicit I2sEncoder(int slotBits, int64_t half = 50) : m_slot(slotBits), m_h(half) {}

    // Queues one stereo frame; returns the times of the rising clock edges that carry the
    // two words' most significant bits.
    std::pair<int64_t, int64_t> Frame(uint32_t left, uint32_t right, int wordBits)
    {
        const int64_t l = Slot(false, left, wordBits);
        const int64_t r = Slot(true, right, wordBits);
        return {l, r};
    }
    // Queues a slot of one channel.
    int64_t Slot(bool right, uint32_t word, int wordBits)
    {
        const size_t first = m_cycles.size();
        for (int k = 0; k < m_slot; ++k) {
            const bool bit = k < wordBits && ((word >> (wordBits - 1 - k)) & 1) != 0;
            m_cycles.push_back({right, bit});
        }
        return EdgeTime(first + 1);
    }
    // The queued clock cycles, then a closing WS change that ends the last word.
    Transitions Finish()
    {
        LineBuilder b(CLK | WS);
        b.Wait(kLead);
        bool ws = true;
        bool previousBit = false;
        for (const Cycle &c : m_cycles) {
            ClockCycle(b, c.right, previousBit);
            previousBit = c.bit;
            ws = c.right;
        }
        ClockCycle(b, !ws, previousBit);
        ClockCycle(b, !ws, false);
        return b.Finish(m_h);
    }

private:
    struct Cycle
    {
        bool right;
        bool bit;
    };
    static constexpr int64_t kLead = 200;

    int64_t EdgeTime(size_t cycle) const { return kLead + int64_t(cycle) * 2 * m_h + m_h; }
    void ClockCycle(LineBuilder &b, bool ws, bool data) const
    {
        b.Set(CLK, false);
        b.Set(WS, ws);
        b.Set(DATA, data);
        b.Wait(m_h);
        b.Set(CLK, true);
        b.Wait(m_h);
    }

    int m_slot;
    int64_t m_h;
    std::vector<Cycle> m_cycles;
};

// A clocked bit stream on clock (channel 0) and data (1), with select (2), frame-sync (3)
// and field-sync (4) lines that the test sets between bits; data is stable around both clock
// edges of its bit.
class ClockedEncoder
{
public:
    static constexpr int64_t CLK = 1;
    static constexpr int64_t DATA = 2;
    static constexpr int64_t SELECT = 4;
    static constexpr int64_t FRAMESYNC = 8;
    static constexpr int64_t FIELDSYNC = 16;

    explicit ClockedEncoder(int64_t half = 100) : m_b(0), m_h(half) { m_b.Wait(4 * half); }

    // One bit; returns the time of its rising clock edge.
    int64_t Bit(bool level)
    {
        m_b.Set(DATA, level);
        m_b.Wait(m_h);
        m_b.Set(CLK, true);
        const int64_t t = m_b.Now();
        m_b.Wait(m_h);
        m_b.Set(CLK, false);
        m_b.Wait(m_h / 2); // data stays through the falling edge
        return t;
    }
    // Bits of value, most significant first; returns the first bit's time.
    int64_t Bits(uint32_t value, int count)
    {
        int64_t first = 0;
        for (int i = count - 1; i >= 0; --i) {
            const int64_t t = Bit(((value >> i) & 1) != 0);
            first = i == count - 1 ? t : first;
        }
        return first;
    }
    // Sets a line half a clock after the last bit; returns the time of the change.
    int64_t Line(int64_t mask, bool high)
    {
        m_b.Wait(m_h / 2);
        m_b.Set(mask, high);
        const int64_t t = m_b.Now();
        m_b.Wait(m_h / 2);
        return t;
    }
    void Idle(int64_t ticks) { m_b.Wait(ticks); }
    Transitions Finish() { return m_b.Finish(m_h); }

private:
    LineBuilder m_b;
    int64_t m_h;
};

} // namespace kel::test
