#pragma once

#include "decoding/parserman.h"

#include <array>

namespace kel {

class TRecordWriter;

// Asynchronous serial (UART) decoder for one data channel: start bit, 4 to 8 data bits,
// optional parity or address bit, stop bit; parity and framing errors, breaks, an integrating
// glitch filter and framing by count, address flag, break or idle time-out.
class TAsyncParser : public Tbaseparser
{
public:
    // Flags of the sample-stage code byte.
    enum : uint8_t
    {
        ASYNC_CHAR = 0x01,
        ASYNC_ADDRESS = 0x02,
        ASYNC_FRAMEERROR = 0x10,
        ASYNC_PARITYERROR = 0x20,
        ASYNC_END = 0x40,
        ASYNC_BREAK = 0x80,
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

    // Ticks from the character start to the middle of bit k (0 = start bit), after StartParse.
    int64_t SampleOffset(int k) const { return m_offsets[size_t(k)]; }

private:
    void Assemble(int64_t start, int64_t end, bool level, int64_t now, TRecordWriter &out);

    // Options.
    int64_t m_mask = 1;
    bool m_invert = false;
    uint32_t m_rate = 115200; // 0: use the custom rate
    uint32_t m_customRate = 1000000;
    int32_t m_dataBits = 8;
    int32_t m_parity = 0;
    int32_t m_glitchPercent = 10;
    int32_t m_skip = 0;
    bool m_msbFirst = false;
    int32_t m_frameLength = 8;
    int64_t m_timeoutNs = 0;
    bool m_frameOnAddress = false;
    bool m_reframeOnBreak = false;
    bool m_showFieldIdles = true;
    bool m_showFrameIdles = true;
    uint32_t m_timeScale = 1;

    // Derived in StartParse.
    std::array<int64_t, 12> m_offsets{};
    int32_t m_stopPos = 9;
    int64_t m_glitchTicks = 0;
    int64_t m_timeoutTicks = 0;
    bool m_framing = false;

    // Sample stage.
    bool m_first = true;
    bool m_lastRaw = true;
    int64_t m_lastRawTime = 0;
    int64_t m_integrator = 0;
    bool m_filtered = true;
    int64_t m_levelStart = 0;
    int32_t m_bitPos = 0;
    int64_t m_charStart = 0;
    uint32_t m_shift = 0;
    int32_t m_ones = 0;
    int32_t m_skipLeft = 0;

    // Frame stage.
    int32_t m_charCount = 0;
    int64_t m_prevRecordTime = 0;
};

} // namespace kel
