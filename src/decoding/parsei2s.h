#pragma once

#include "decoding/parserman.h"

namespace kel {

// I2S decoder: a bit clock, a data line and a word-select line. Words are taken most
// significant bit first on rising clock edges and closed when WS changes; a word that ends
// when WS rises is a left word, one that ends when WS falls a right word.
class TI2Sparser : public Tbaseparser
{
public:
    // Sample-stage type byte: which channel the word belongs to.
    enum : uint8_t
    {
        I2S_LEFT = 0,
        I2S_RIGHT = 1,
    };

    bool HasFrameIdles() override { return false; }
    void GetDescription(QStringList &list) override;
    void GetSampleOptions(QStringList &list, int32_t cfgVersion, int32_t parserVersion,
                          int32_t formatVersion) override;
    void GetFrameOptions(QStringList &, int32_t, int32_t, int32_t) override {}
    void GetLookupTables(QStringList &) override {}
    void GetFieldFormats(QStringList &list) override;
    bool StartParse() override;
    void SetRunParam(int32_t, int32_t, uint32_t) override {}
    void SetOption(int32_t row, int32_t valueIndex, uint32_t value, int32_t cfgVersion,
                   int32_t parserVersion, int32_t formatVersion) override;
    int32_t ParseSamples(bool isLast, int64_t &time, int64_t &channels, TParsedRecord *records,
                         int32_t max) override;
    int32_t ParseFrames(const TParsedRecord &record, TParsedRecord *records, int32_t max) override;
    int32_t ParseSpan(const TSampleRun *runs, int32_t count, bool lastIsEnd, TParsedRecord *records,
                      int32_t max, int32_t &written) override;

private:
    // Options.
    int64_t m_clockMask = 1;
    int64_t m_dataMask = 2;
    int64_t m_wsMask = 4;
    bool m_clockInvert = false;
    bool m_dataInvert = false;
    bool m_wsInvert = false;
    int32_t m_wordLength = 12;
    bool m_unsigned = false;

    // Run state.
    bool m_first = true;
    bool m_waitForLeft = true;
    bool m_clock = false;
    bool m_ws = false;
    int32_t m_bits = 0;
    uint64_t m_acc = 0;
    int64_t m_wordStart = 0;
};

} // namespace kel
