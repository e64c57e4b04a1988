#pragma once

#include "decoding/parserman.h"

namespace kel {

// CAN decoder for one data channel. The sample stage recovers the bit timing from the line
// (hard and soft synchronisation), removes stuff bits and runs a frame state machine over
// runs of equal bits; the frame stage maps its items to fields, frame starts and idles.
// The CRC is shown as received, never checked.
class TCANparser : public Tbaseparser
{
public:
    // Item codes of the sample stage (code byte bits 0-4); bit 7 marks an error.
    enum : uint8_t
    {
        CAN_BASEID = 1,
        CAN_SRR = 2,
        CAN_RTR = 3,
        CAN_IDE = 4,
        CAN_R1 = 5,
        CAN_R0 = 6,
        CAN_EXTID = 7,
        CAN_DLC = 8,
        CAN_DATA = 9,
        CAN_CRC = 10,
        CAN_CRCDELIM = 11,
        CAN_ACK = 12,
        CAN_NOACK = 13,
        CAN_ACKDELIM = 14,
        CAN_EOF = 15,
        CAN_ERRORDELIM = 16,
        CAN_OVERLOADDELIM = 17,
        CAN_SOF = 18,
        CAN_OVERLOADFLAG = 19,
        CAN_ERRORFLAG = 20,
        CAN_IDLE = 21,
        CAN_BUSIDLE = 22,
        CAN_IFSERROR = 23,
        CAN_STUFFERROR = 24,
        CAN_MARKED = 0x80,
    };

    // Bit timing in ticks, as derived by StartParse.
    struct Timing
    {
        double bit = 0;          // B
        int64_t samplePoint = 0; // S
        int64_t rest = 0;        // R
        int64_t jump = 0;        // J
        int64_t glitch = 0;      // G
    };

    void GetDescription(QStringList &list) override;
    void GetSampleOptions(QStringList &list, int32_t cfgVersion, int32_t parserVersion,
                          int32_t formatVersion) override;
    void GetFrameOptions(QStringList &list, int32_t cfgVersion, int32_t parserVersion,
                         int32_t formatVersion) override;
    void GetLookupTables(QStringList &list) override;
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

    const Timing &BitTiming() const { return m_timing; }

    // What both stages read of the options during a run.
    struct Setup
    {
        double bit = 20;
        int64_t bitTicks = 20; // the bit rounded to ticks
        int64_t samplePoint = 10;
        int64_t rest = 10;
        int64_t jump = 2;
        int64_t glitch = 1;
        bool wholeBit = true; // the bit is a whole number of ticks: times by integer arithmetic
        int64_t mask = 1;
        bool invert = false;
        bool showDelimiters = false;
        bool showCrc = false;
        bool showControl = false;
    };

    // The sample stage's run state. The span loop holds a copy in locals and writes it back.
    struct LineState
    {
        int64_t pendingTime = 0;
        int64_t ref = 0;
        int64_t fieldStart = 0;
        int64_t prevLength = 0;
        uint64_t acc = 0;
        int32_t state = 1;
        int32_t bitCount = 0;
        int32_t dataBytes = 0;
        bool first = true;
        bool pendingLevel = false;
        bool acceptedLevel = false;
        bool acceptedBefore = false;
        bool level = false;
        bool rtr = false;
        bool ide = false;
        bool prevLevel = false;
    };

private:
    // Options.
    int64_t m_mask = 1;
    bool m_invert = false;
    int32_t m_samplePointPct = 50;
    int32_t m_jumpPct = 8;
    int32_t m_glitchPct = 5;
    uint32_t m_rateNumber = 400;
    int32_t m_rateUnit = 4;
    bool m_showDelimiters = false;
    bool m_showCrc = false;
    bool m_showControl = false;
    uint32_t m_timeScale = 1;

    Setup CurrentSetup() const;

    // Run state.
    Timing m_timing;
    int64_t m_bitRounded = 20;
    LineState m_line;
};

} // namespace kel
