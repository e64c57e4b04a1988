#pragma once

// The trigger and capture settings of a third-generation analyser in the form its logic
// needs, and their compilation into the word stream the driver downloads. Most words are
// 16-entry truth tables of four logic inputs.
//
// Notes on this unit:
//
// acquisition/kmccfg.h: the trigger units (TKMCMATCH, TKMCPROD, TKMCSUM, TKMCGATE, TKMCSEQ) are
// value members of TKMCCFG; their word producers live in kmccfg_units.cpp, the stream order, the
// variants and the keys in kmccfg.cpp. Tfifo::Checksum is the configuration checksum the driver
// compares with the device's (CRC-32 over each word's low then high byte through UpdateCrc32,
// register from all ones, no final inversion, 0 becomes 1).
//
// A variant's defaults: C++ does not dispatch virtual calls from a base constructor, so TKMC4CFG's
// constructor applies its own Defaults after the base's.
//
// TKMC5CFG reads the connected device's identity through its CurrentDriver hook (the capture
// controller's current driver); without one the header's device words are 0.

#include <cstdint>
#include <functional>
#include <vector>

namespace kel {

class Tcfg;
class TKMHW;

// The word list: grows by 64 words when full.
class Tfifo
{
public:
    void Add(uint16_t Word);
    // Value as Nibbles one-hot words (1 << nibble), most significant nibble first.
    void AddNibbles(uint32_t Value, int Nibbles);
    // Length and count 0.
    void Clear();
    // Makes room for Words words without changing the count.
    void Reserve(int32_t Words);

    uint16_t Count() const { return m_count; }
    uint16_t operator[](int32_t Index) const { return m_words[static_cast<size_t>(Index)]; }
    std::vector<uint16_t> Words() const { return {m_words.begin(), m_words.begin() + m_count}; }

    // The configuration checksum of the words: a CRC-32 register starting at 0xFFFFFFFF
    // takes each word's low byte and then its high byte; no final inversion; 0 becomes 1.
    uint32_t Checksum() const;

private:
    std::vector<uint16_t> m_words; // its size is the list's length
    uint16_t m_count = 0;
};

// One pattern match unit.
class TKMCMATCH
{
public:
    void Reset();
    // 39 words (12 for a kind above 7).
    void Compile(Tfifo &Fifo) const;

    int32_t Kind = 0; // 0 to 7
    int32_t Mode = 1;
    int32_t CountA = 0; // 20 bits used
    int32_t CountB = 0;
    uint64_t Value = 0;    // one bit per channel
    uint64_t Mask = ~0ULL; // one bit per channel that takes part
};

// One product (AND) term.
class TKMCPROD
{
public:
    void Reset();
    // 3 words.
    void Compile(Tfifo &Fifo) const;

    uint16_t Selection = 0; // two 4-bit input groups in the low byte
    uint8_t Flag = 0;
};

// A sum (OR) of up to eight inputs.
class TKMCSUM
{
public:
    void Reset() { Inputs = 0; }
    // 2 words.
    void Compile(Tfifo &Fifo) const;

    uint16_t Inputs = 0; // the low 8 bits used
};

class TKMCGATE
{
public:
    void Reset();
    // 3 words.
    void Compile(Tfifo &Fifo) const;

    uint8_t Mode = 0;
    TKMCSUM Sum;
};

// One sequencer.
class TKMCSEQ
{
public:
    TKMCSEQ() { Clear(); }
    // Mode 0, count source 1, selector words 1, sums 0.
    void Clear();
    // 20 words.
    void Compile(Tfifo &Fifo) const;

    uint8_t Mode = 0;
    uint8_t CountSource = 1;
    uint32_t Selectors[4] = {}; // ten 2-bit selections each
    TKMCSUM Sums[4];
};

class TKMCCFG
{
public:
    // Filter off with width 4, then Defaults.
    explicit TKMCCFG(uint8_t ModeNo);
    virtual ~TKMCCFG() = default;

    // Rebuilds the word list.
    virtual void Compile();
    // Reset with early trigger 1, buffer 100 %, prefill 50 %, further value 0, both DACs
    // 165, channel mask A all ones, channel enable mask 0.
    virtual void Defaults();
    // Unit 0 to 7 (others do nothing). Mode 1; for kind 3 the value is also the mask;
    // both counts take the low 32 bits of Count.
    virtual void SetMatch(int32_t Unit, int32_t Kind, uint64_t Value, uint64_t Mask, uint64_t Count,
                          uint64_t Unused);

    // Resets every unit and stores the settings.
    void Reset(uint8_t EarlyTrig, uint8_t BufferPercent, uint8_t PrefillPercent, uint32_t Further,
               int32_t Dac1Value, int32_t Dac2Value, int32_t Unused, uint64_t MaskA,
               uint64_t EnableMask);
    void SetProduct(int32_t Term, uint16_t Selection, uint8_t Flag);
    void SetSumInputs(uint16_t Flags);

    // Defaults, then the keys "bsize", "prefill", "chenmask", "etrig", "dac1", "dac2",
    // "fltren" and "fltrw", each defaulting to its current value.
    void LoadFromCfg(const Tcfg &Cfg);
    void SaveToCfg(Tcfg &Cfg) const;

    uint8_t Preview = 0;
    uint8_t FilterEnable = 0; // "fltren"
    int32_t FilterWidth = 4;  // "fltrw"
    Tfifo Fifo;
    uint8_t BufferSize = 100; // percent, "bsize"
    uint8_t Prefill = 50;     // percent, "prefill"
    uint8_t Mode;             // the model's mode
    uint8_t Wide = 0;         // two samples per record in the current mode
    uint64_t ChannelMaskA = ~0ULL;
    uint64_t ChannelEnableMask = 0; // "chenmask"
    uint8_t EarlyTrigger = 1;       // "etrig"
    uint32_t FurtherValue = 0;      // kept for the trigger compilers, not compiled
    int32_t Dac1 = 165;             // threshold in 10 mV, "dac1"
    int32_t Dac2 = 165;             // "dac2"
    uint8_t Channels = 36;          // set by the driver: 36 or 18

    TKMCMATCH Match[8];
    TKMCSEQ Seq[4];
    TKMCSUM Sum;
    TKMCGATE Gate;
    TKMCPROD Prod[8];

protected:
    // The trigger units: match units, product terms and sequencers from the highest
    // down, then the gate and the final sum.
    void CompileUnits();
    // The buffer size (clamped to 1 to 100 and kept) and the prefill, four words each;
    // PreviewBuffer is the buffer value used in preview.
    void CompileBuffer(uint32_t PreviewBuffer);
    // One word per channel group pair from channel mask A.
    void CompileMaskA();
};

// The variant with the KMC40's threshold defaults.
class TKMC4CFG : public TKMCCFG
{
public:
    explicit TKMC4CFG(uint8_t ModeNo);
    // Both DACs 200.
    void Defaults() override;
};

// The KMC50's variant: a header naming the connected device, its own enable words and
// the glitch filter.
class TKMC5CFG : public TKMCCFG
{
public:
    using TKMCCFG::TKMCCFG;
    void Compile() override;

    // The capture controller's current driver, which the header describes; without one
    // the device words are 0.
    std::function<const TKMHW *()> CurrentDriver;
};

} // namespace kel
