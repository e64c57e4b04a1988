#pragma once

#include "decoding/parserman.h"

namespace kel {

class TRecordWriter;

// SPI decoder: a clock, MOSI and MISO, each data line sampled on its own clock edge, and an
// optional slave select. A field holds a fixed number of bits of both lines (MOSI in bits
// 24..47, MISO in bits 0..23); fields cut short by SS or an idle time-out are partial.
// Through spans, the changes while the slave is selected are scanned in a loop of their own
// that only stores each change at its sample count; a field's samples are shifted in when it
// completes and it is reported there, and every other change that may report (SS, the idle
// time-out, the first change) goes through ParseSamples, so both ways give the same records.
class TSPIparser : public Tbaseparser
{
public:
    // Flags of the sample-stage code byte.
    enum : uint8_t
    {
        SPI_FIELD = 0x80,
        SPI_PARTIAL = 0x40,
        SPI_SSACTIVE = 0x20,
        SPI_SSINACTIVE = 0x10,
        SPI_FIELDEND = 0x08,
    };

    bool HasFrameIdles() override { return m_showFrameIdles; }
    void GetDescription(QStringList &list) override;
    void GetSampleOptions(QStringList &list, int32_t cfgVersion, int32_t parserVersion,
                          int32_t formatVersion) override;
    void GetFrameOptions(QStringList &list, int32_t cfgVersion, int32_t parserVersion,
                         int32_t formatVersion) override;
    void GetLookupTables(QStringList &) override {}
    void GetFieldFormats(QStringList &list) override;
    bool StartParse() override;
    void SetRunParam(int32_t group, int32_t index, uint32_t value) override;
    void SetOption(int32_t row, int32_t valueIndex, uint32_t value, int32_t cfgVersion,
                   int32_t parserVersion, int32_t formatVersion) override;
    int32_t ParseSamples(bool isLast, int64_t &time, int64_t &channels, TParsedRecord *records,
                         int32_t max) override;
    int32_t ParseFrames(const TParsedRecord &record, TParsedRecord *records, int32_t max) override;
    int32_t ParseSpan(const TSampleRun *runs, int32_t count, bool lastIsEnd, TParsedRecord *records,
                      int32_t max, int32_t &written) override;

private:
    // Largest number of samples in a field: two lines of 24 bits.
    static constexpr int32_t kMaxSamples = 48;

    using TSelectedChanges = const TSampleRun *(TSPIparser::*)(const TSampleRun *,
                                                               const TSampleRun *, TParsedRecord *,
                                                               int32_t, int32_t &);
    template <bool Timeout, bool LsbFirst, bool OneEdge>
    const TSampleRun *SelectedChanges(const TSampleRun *run, const TSampleRun *end,
                                      TParsedRecord *records, int32_t max, int32_t &written);
    TSelectedChanges SelectedLoop() const;
    const TSampleRun *DeselectedChanges(const TSampleRun *run, const TSampleRun *end);
    template <bool LsbFirst, bool OneEdge>
    void TakeSamples(const int64_t *channels, const int64_t *times, int32_t to);
    int32_t FrameStage(const TParsedRecord &record, TParsedRecord *records, int32_t max);
    void ShiftIn(uint32_t &reg, uint32_t &mask, bool bit) const;
    void AddPartial(TRecordWriter &out) const;
    uint64_t FieldValue(uint32_t mosi, uint32_t miso) const;

    // Options.
    int64_t m_clockMask = 1;
    int64_t m_mosiMask = 2;
    int64_t m_misoMask = 4;
    int64_t m_ssMask = 8;
    bool m_mosiInvert = false;
    bool m_misoInvert = false;
    bool m_ssUsed = true;
    bool m_mosiEdge = false; // the clock level after the sampling edge
    bool m_misoEdge = false;
    bool m_ssHigh = false;
    int64_t m_fieldTimeoutNs = 0;
    int32_t m_skip = 0;
    int32_t m_fieldBits = 8;
    bool m_lsbFirst = false;
    bool m_showFieldIdles = true;
    bool m_showPartial = true;
    bool m_showFrameIdles = true;
    int32_t m_frameLength = 0;
    int64_t m_frameTimeoutNs = 0;
    bool m_frameOnSS = false;
    uint32_t m_timeScale = 1;

    // Run state.
    int64_t m_fieldTimeout = 0;
    int64_t m_frameTimeout = 0;
    int32_t m_samples = 16; // samples per field: two per bit
    int32_t m_skipSamples = 0;
    bool m_framing = false;
    bool m_first = true;
    bool m_clock = false;
    bool m_ss = false;
    int32_t m_counter = 0;
    bool m_fieldEmpty = true; // no edge was sampled into the field yet
    int64_t m_fieldStart = 0;
    int64_t m_lastActivity = 0;
    uint32_t m_mosi = 0;
    uint32_t m_miso = 0;
    uint32_t m_mosiBit = 1;
    uint32_t m_misoBit = 1;
    int32_t m_fieldCount = 0;
    bool m_havePrevious = false;
    int64_t m_previousTime = 0;
    // The span loop while the slave is selected, by time-out, bit order and edges.
    TSelectedChanges m_selectedChanges = nullptr;
};

} // namespace kel
