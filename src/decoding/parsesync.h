/*
 * Declares a serial decoder whose options are filled through SetOption and SetRunParam and whose
 * run state is prepared by StartParse. The sample stage and the frame stage use separate run
 * fields and pass data on through the code byte and value of a record.
 */
#pragma once

#include "decoding/parserman.h"

#include <array>

namespace kel {

// A forward declaration is enough, since the class takes the writer only by reference.
class TRecordWriter;

// Generic clocked serial decoder: one data bit per chosen clock edge while the select line
// is active, collected into fields of listed lengths, framed by count, frame-sync and
// field-sync lines and idle time-outs.
class TsyncParser : public Tbaseparser
{
public:
    // Flags of the sample-stage code byte.
    enum : uint8_t
    {
        // The upper five flags each cause a record; the lower three only report levels in it. All
        // eight bits are taken.
        SYNC_BIT = 0x80,
        SYNC_SELECTCHANGED = 0x40,
        SYNC_FRAMESYNCCHANGED = 0x20,
        SYNC_FIELDSYNCCHANGED = 0x10,
        SYNC_LAST = 0x08,
        SYNC_SELECTED = 0x04,
        SYNC_FRAMESYNCHIGH = 0x02,
        SYNC_FIELDSYNCHIGH = 0x01,
    };

    // Longest field-length list that is kept; later entries are ignored.
    static constexpr int32_t MaxFieldLengths = 256;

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
    // Tells which edges of a sync line start or end a frame or field. The defaults equal choice 0
    // of SetRule.
    struct SyncRule
    {
        bool startRise = true;
        bool startFall = false;
        bool endRise = false;
        bool endFall = false;
    };
    // Close raises FieldEnd to FrameEnd when the frame length is reached.
    enum EndKind
    {
        FieldEnd,
        FrameEnd
    };

    static void SetRule(SyncRule &rule, uint32_t choice);
    void SetFrameOption(int32_t row, int32_t valueIndex, uint32_t value);
    void Close(EndKind kind, int64_t t, TRecordWriter &out);
    void Emit(TRecordWriter &out, uint8_t type, uint64_t value, int64_t t);

    // Options.
    int64_t m_clockMask = 1;
    int32_t m_edge = 0; // 0 rising, 1 falling, other both
    int64_t m_dataMask = 2;
    bool m_dataInvert = false;
    int64_t m_selectMask = 4;
    bool m_selectIgnored = true;
    bool m_selectHigh = false;
    int64_t m_frameSyncMask = 4;
    bool m_frameSyncUsed = false;
    int64_t m_fieldSyncMask = 4;
    bool m_fieldSyncUsed = false;
    bool m_lsbFirst = false;
    // In fields; 0 means that frames do not end by count.
    int32_t m_frameLength = 0;
    std::array<uint8_t, MaxFieldLengths> m_lengths{};
    int32_t m_lengthCount = 0;
    SyncRule m_frameRule;
    SyncRule m_fieldRule;
    int64_t m_frameTimeoutNs = 0;
    int64_t m_fieldTimeoutNs = 0;
    int32_t m_skipBits = 0;
    bool m_showFieldIdles = true;
    bool m_showFrameIdles = true;
    uint32_t m_timeScale = 1;

    // Run state.
    int64_t m_frameTimeout = 0;
    int64_t m_fieldTimeout = 0;
    bool m_framing = false;
    bool m_first = true;
    bool m_clock = false;
    bool m_selected = false;
    bool m_frameSync = false;
    bool m_fieldSync = false;
    int32_t m_bits = 0;
    // Cleared by the first bit of a field, not when the field ends.
    uint32_t m_acc = 0;
    int64_t m_fieldStart = 0;
    // Both time-outs are measured from here.
    int64_t m_lastBitTime = 0;
    // Position in the current frame; it also selects the field length.
    int32_t m_fieldIndex = 0;
    int32_t m_fieldLength = 32;
    // Set by the first bit and cleared by Close, so a time-out ends a field only once.
    bool m_fieldOpen = false;
    // Unlike m_fieldOpen, it stays set across field ends until the frame ends.
    bool m_frameOpen = false;
    int32_t m_skipLeft = 0;
    // Keeps Close from using m_lastEmitted of an earlier run, which StartParse does not reset.
    bool m_emitted = false;
    int64_t m_lastEmitted = 0;
};

} // namespace kel
