#pragma once

#include "decoding/parserman.h"

namespace kel {

class TRecordWriter;

// I2C decoder: START, repeated START and STOP, address classes, R/W, ACK/NAK and data bytes
// from one SCL and one SDA channel. Changes are judged one change late so that a pulse no
// longer than the glitch filter can be dropped.
class TI2Cparser : public Tbaseparser
{
public:
    // Sample-stage codes.
    enum : uint8_t
    {
        I2C_START = 0,
        I2C_STARTBYTE = 1,
        I2C_ADDRESS = 2,
        I2C_GENERALCALL = 3,
        I2C_CBUS = 4,
        I2C_HSMASTER = 5,
        I2C_RESERVED = 6,
        I2C_TENBIT = 7,
        I2C_RW = 8,
        I2C_ACK = 9,
        I2C_DATA = 10,
        I2C_STOP = 11,
        I2C_TRUNCATED = 12,
        I2C_RESTART = 13,
        I2C_BYTEEND = 14,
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

private:
    // Line levels packed as bit 0 SCL, bit 1 SDA.
    enum : uint8_t
    {
        LevelScl = 1,
        LevelSda = 2,
    };

    bool TruncatedPending() const;
    // Whether a rising clock inside the current byte only adds its bit (bits 1 to 6).
    void UpdateCounting();
    // The accepted change that may report records (ParseSamples handles the quiet ones).
    int32_t ParseChange(bool isLast, int64_t time, uint32_t now, TParsedRecord *records,
                        int32_t max);
    // The eighth bit of a data byte at t (in m_acc): reports the byte, its acknowledge is next.
    void EndDataByte(TRecordWriter &out, int64_t t);
    // The acknowledge bit at t; the next byte starts at the change after it, at next.
    void AcknowledgeBit(TRecordWriter &out, bool nak, int64_t t, int64_t next);

    // Options.
    int64_t m_sclMask = 1;
    int64_t m_sdaMask = 2;
    bool m_sclInvert = false;
    bool m_sdaInvert = false;
    int64_t m_glitchNs = 50;
    int32_t m_skipBits = 0;
    bool m_cbus = true;
    bool m_reserved0 = true;
    bool m_reserved7 = true;
    bool m_hsMaster = true;
    bool m_tenBit = true;
    int32_t m_truncatedMode = 0;
    bool m_showAcks = false;
    bool m_rawAddresses = false;
    bool m_showIdles = false;
    uint32_t m_timeScale = 1;

    // Run state.
    int64_t m_glitchTicks = 0;
    bool m_first = true;
    uint32_t m_invert = 0;
    // Levels before the pending change (bits 0-1) and after it (bits 2-3).
    uint32_t m_levels = 0xF;
    int64_t m_acceptedTime = 0;
    int64_t m_byteStart = 0;
    uint32_t m_acc = 0;
    int32_t m_bits = 0;
    int32_t m_busState = 0;
    uint32_t m_counting = 0;
};

} // namespace kel
