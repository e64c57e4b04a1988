#pragma once

#include "decoding/parserman.h"

namespace kel {

// Clocked parallel state decoder: on each chosen clock edge, while the enable line is active,
// the data channels are sampled and reported as one field. States are grouped into frames by
// a frame-sync line, a count per frame or an idle time-out.
class Tstateparser : public Tbaseparser
{
public:
    // Flags of the sample-stage code byte.
    enum : uint8_t
    {
        STATE_SYNCHIGH = 0x02,
        STATE_ENABLED = 0x04,
        STATE_SYNCCHANGED = 0x20,
        STATE_ENABLECHANGED = 0x40,
        STATE_SAMPLED = 0x80,
    };

    bool HasFrameIdles() override { return false; }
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
    enum Edge
    {
        Rising = 0,
        Falling = 1,
        Both = 2
    };

    // Options.
    int64_t m_clockMask = 1;
    int32_t m_edge = Rising;
    int64_t m_dataMask = 2;
    bool m_dataInvert = false;
    int64_t m_enableMask = 4;
    bool m_enableIgnored = true;
    bool m_enableHigh = false;
    int64_t m_syncMask = 4;
    bool m_syncUsed = false;
    int32_t m_skipStates = 0;
    int32_t m_statesPerFrame = 0;
    bool m_startOnRise = true;
    bool m_startOnFall = false;
    bool m_endOnRise = false;
    bool m_endOnFall = false;
    int64_t m_timeoutNs = 0;
    bool m_showFieldIdles = false;
    bool m_showFrameIdles = false;
    uint32_t m_timeScale = 1;

    // Run state.
    int64_t m_timeoutTicks = 0;
    bool m_timeoutActive = false;
    bool m_framing = false;
    int64_t m_highBit = 0;
    int64_t m_lowBit = 0;
    bool m_first = true;
    bool m_clock = false;
    bool m_enabled = false;
    bool m_sync = false;
    int64_t m_lastFieldTime = 0;
    bool m_timedOut = false;
    int32_t m_counter = 0;
    bool m_suppress = false;
};

} // namespace kel
