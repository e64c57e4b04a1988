// Word producers of the trigger units and the word list.

#include "acquisition/kmccfg.h"

#include "core/utils_crc.h"

namespace kel {

namespace {

// Equality of two channels with the value, wherever they are masked.
uint16_t equalTable(uint64_t Value, uint64_t Mask, int Channel)
{
    const uint64_t v = Value >> Channel, m = Mask >> Channel;
    const uint32_t a = (m & 2 ? 8 : 0) | (m & 1 ? 2 : 0);
    const uint32_t b = (v & 2 ? 8 : 0) | (v & 1 ? 2 : 0);
    uint16_t word = 0;
    for (uint32_t i = 0; i < 16; ++i)
        if ((a & b) == (a & i))
            word |= static_cast<uint16_t>(1u << i);
    return word;
}

// The edge table of two channels, inverted.
uint16_t edgeTable(uint64_t Value, uint64_t Mask, int Channel)
{
    const uint64_t v = Value >> Channel, m = Mask >> Channel;
    const uint32_t d =
        (v & 2 ? 0x0F00 : 0) | (m & 2 ? 0x00F0 : 0) | (v & 1 ? 0x4444 : 0) | (m & 1 ? 0x2222 : 0);
    return static_cast<uint16_t>(~d);
}

// Four channels compared with the value: above it (Greater) or below it.
uint16_t compareTable(uint64_t Value, uint64_t Mask, int Channel, bool Greater)
{
    const uint32_t m = static_cast<uint32_t>(Mask >> Channel) & 0xF;
    const uint32_t v = static_cast<uint32_t>(Value >> Channel) & m;
    uint16_t word = 0;
    for (uint32_t i = 0; i < 16; ++i)
        if (Greater ? v < (i & m) : (i & m) < v)
            word |= static_cast<uint16_t>(1u << i);
    return word;
}

// Inputs i that contain every bit of the nibble; any input for nibble 0.
uint16_t containsTable(uint32_t Nibble)
{
    if (Nibble == 0)
        return 0xFFFF;
    uint16_t word = 0;
    for (uint32_t i = 0; i < 16; ++i)
        if ((i & Nibble) == Nibble)
            word |= static_cast<uint16_t>(1u << i);
    return word;
}

// The OR table of four flags.
uint16_t orTable(uint32_t Flags)
{
    static const uint16_t inputs[4] = {0xAAAA, 0xCCCC, 0xF0F0, 0xFF00};
    uint16_t word = 0;
    for (int i = 0; i < 4; ++i)
        if (Flags & (1u << i))
            word |= inputs[i];
    return word;
}

} // namespace

void Tfifo::Add(uint16_t Word)
{
    if (m_count >= m_words.size())
        m_words.resize(m_words.size() + 64);
    m_words[m_count++] = Word;
}

void Tfifo::AddNibbles(uint32_t Value, int Nibbles)
{
    for (int n = Nibbles - 1; n >= 0; --n)
        Add(static_cast<uint16_t>(1u << ((Value >> (4 * n)) & 0xF)));
}

void Tfifo::Clear()
{
    m_words.clear();
    m_count = 0;
}

void Tfifo::Reserve(int32_t Words)
{
    if (Words > static_cast<int32_t>(m_words.size()))
        m_words.resize(static_cast<size_t>(Words));
}

uint32_t Tfifo::Checksum() const
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint16_t i = 0; i < m_count; ++i) {
        UpdateCrc32(static_cast<uint8_t>(m_words[i]), crc);
        UpdateCrc32(static_cast<uint8_t>(m_words[i] >> 8), crc);
    }
    return crc == 0 ? 1 : crc;
}

void TKMCMATCH::Reset()
{
    Kind = 0;
    Mode = 1;
    CountA = CountB = 0;
    Value = 0;
    Mask = ~0ULL;
}

void TKMCMATCH::Compile(Tfifo &Fifo) const
{
    switch (Mode) {
    case 1:
        Fifo.Add(0xCC00);
        break;
    case 2:
        Fifo.Add(0x0200);
        break;
    case 3:
        Fifo.Add(0x0C00);
        break;
    default:
        Fifo.Add(0x4400);
        break;
    }
    Fifo.AddNibbles(static_cast<uint32_t>(CountB), 5);
    Fifo.AddNibbles(static_cast<uint32_t>(CountA), 5);
    const bool inverted = Kind == 1 || Kind == 2 || Kind == 5 || Kind == 7;
    Fifo.Add(inverted ? 0x0007 : 0xFFF8);
    if (Kind < 0 || Kind > 7)
        return;
    for (int g = 8; g >= 0; --g) {
        const int c = 4 * g;
        if (Kind == 2 || Kind == 3) {
            Fifo.Add(edgeTable(Value, Mask, c + 2));
            Fifo.Add(0);
            Fifo.Add(edgeTable(Value, Mask, c));
            continue;
        }
        Fifo.Add(equalTable(Value, Mask, c + 2));
        if (Kind <= 1)
            Fifo.Add(0);
        else
            Fifo.Add(compareTable(Value, Mask, c, Kind <= 5));
        Fifo.Add(equalTable(Value, Mask, c));
    }
}

void TKMCPROD::Reset()
{
    Selection = 0;
    Flag = 0;
}

void TKMCPROD::Compile(Tfifo &Fifo) const
{
    Fifo.Add(Flag ? 0x2000 : 0xA000);
    const uint32_t inputs = Selection & 0xFF;
    if (inputs == 0) {
        Fifo.Add(0);
        Fifo.Add(0);
        return;
    }
    Fifo.Add(containsTable(inputs >> 4));
    Fifo.Add(containsTable(inputs & 0xF));
}

void TKMCSUM::Compile(Tfifo &Fifo) const
{
    Fifo.Add(orTable(Inputs >> 4 & 0xF));
    Fifo.Add(orTable(Inputs & 0xF));
}

void TKMCGATE::Reset()
{
    Mode = 0;
    Sum.Reset();
}

void TKMCGATE::Compile(Tfifo &Fifo) const
{
    Fifo.Add(Mode == 1 ? 0x8000 : Mode == 2 ? 0x7FFF : 0xFFFF);
    Sum.Compile(Fifo);
}

void TKMCSEQ::Clear()
{
    Mode = 0;
    CountSource = 1;
    for (uint32_t &selector : Selectors)
        selector = 1;
    for (TKMCSUM &sum : Sums)
        sum.Reset();
}

void TKMCSEQ::Compile(Tfifo &Fifo) const
{
    const uint16_t s = CountSource == 2   ? 0x2000
                       : CountSource == 3 ? 0x4000
                       : CountSource == 4 ? 0x8000
                                          : 0x1000;
    if (Mode == 1) {
        Fifo.Add(0xFFFF);
        Fifo.Add(s);
    } else if (Mode == 2) {
        Fifo.Add(s);
        Fifo.Add(0);
    } else {
        Fifo.Add(0xFFFF);
        Fifo.Add(0);
    }
    for (int n = 9; n >= 0; --n) {
        uint32_t word = 0;
        for (int j = 0; j < 4; ++j)
            word |= 1u << (((Selectors[j] >> (2 * n)) & 3) + 4 * j);
        Fifo.Add(static_cast<uint16_t>(word));
    }
    for (int j = 3; j >= 0; --j)
        Sums[j].Compile(Fifo);
}

} // namespace kel
