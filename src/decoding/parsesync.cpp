/*
 * Decodes a clocked serial line into fields of up to 32 bits and groups them in frames.
 * ParseSamples reduces a sample to a code byte and one data bit; ParseFrames applies time-outs and
 * sync edges first and then collects the bit. Whether a field ends by length, sync edge, time-out
 * or the last sample, Close writes its value, chooses the idles and moves on in the length list.
 * SetRunParam for group 0 resets that list, so it has to come before the options, and StartParse
 * must follow both.
 */
#include "decoding/parsesync.h"

#include "core/utils_bits.h"
#include "decoding/parserkit.h"

#include <algorithm>

namespace kel {

namespace {

// These rows are the same in version 2 and below. The sample rows after them differ by version and
// are handled in the default case of SetOption.
enum SampleRow
{
    RowClock = 0,
    RowData,
    RowSelect,
    RowFrameSync,
    RowFieldSync,
};

// Frame options, counted from the first of them.
enum FrameRow
{
    // The order has to follow GetFrameOptions entry by entry.
    RowLsbFirst = 0,
    RowFrameLength,
    RowFieldLengths,
    RowFrameRule,
    RowFieldRule,
    RowFrameTimeout,
    RowFieldTimeout,
    RowSkip,
    RowShowFieldIdles,
    RowShowFrameIdles,
};

// Rows of the sample options per option-format version.
constexpr int32_t kSampleRowsV2 = 6;
// The extra row is Clock On; version 2 carries the edge in value index 3 of its clock row.
constexpr int32_t kSampleRowsV1 = 7;

} // namespace

void TsyncParser::GetDescription(QStringList &list)
{
    list.append(QStringLiteral("SYNC - Synchronous serial decoder V2.0"));
}

void TsyncParser::GetSampleOptions(QStringList &list, int32_t cfgVersion, int32_t, int32_t)
{
    // Later versions list no sample rows here, which is why SetOption counts zero of them.
    if (cfgVersion > 2) {
        return;
    }
    list << QStringLiteral("Clock,CHANCLKSELECT,1,1,1,false,false,true,1,0");
    if (cfgVersion == 2) {
        list << QStringLiteral("Data,CHANDATSELECT,2,1,1,true,false,true,1")
             << QStringLiteral("Select,CHANDATSELECT,4,1,1,false,true,true,1");
    } else {
        list << QStringLiteral("Data,CHANDATSELECT,2,1,1,true,false,true,0")
             << QStringLiteral("Select,CHANDATSELECT,4,1,1,false,true,true,0");
    }
    list << QStringLiteral("Frame Sync,CHANDATSELECT,4,1,1,false,true,true,0")
         << QStringLiteral("Field Sync,CHANDATSELECT,4,1,1,false,true,true,0");
    if (cfgVersion < 2) {
        list << QStringLiteral("Clock On,combo,0,Rising Edge,Falling Edge,Both Edges");
    }
    list << QStringLiteral("Select Level,combo,0,Low,High");
}

void TsyncParser::GetFrameOptions(QStringList &list, int32_t, int32_t, int32_t)
{
    list << QStringLiteral("LSB first,checkbox,false")
         << QStringLiteral("Frame Length (fields),edit,0")
         << QStringLiteral("Field Length(s),edit,8")
         << QStringLiteral("Frame SYNC starts New Frame on:,combo,0,Rising Edge,Falling Edge,"
                           "Rising or Falling Edge,Rising Edge & Ends on Falling Edge,"
                           "Falling Edge & Ends on Rising Edge")
         << QStringLiteral("Field SYNC starts New Field on:,combo,0,Rising Edge,Falling Edge,"
                           "Rising or Falling Edge,Rising Edge & Ends on Falling Edge,"
                           "Falling Edge & Ends on Rising Edge")
         << QStringLiteral("Frame IDLE TIMEOUT (0 to ignore):,timeedit,0")
         << QStringLiteral("Field IDLE TIMEOUT (0 to ignore):,timeedit,0")
         << QStringLiteral("Skip Bits,spinner,0,0,255,1")
         << QStringLiteral("Show Field IDLEs,checkbox,1")
         << QStringLiteral("Show Frame IDLEs,checkbox,1");
}

void TsyncParser::GetFieldFormats(QStringList &list)
{
    list << QStringLiteral("Data,,,{}");
}

void TsyncParser::SetRunParam(int32_t group, int32_t, uint32_t value)
{
    if (group == 0) {
        m_timeScale = value;
        // Falls back to one 32-bit length, which stays in force if no field length option follows.
        m_lengths[0] = 32;
        m_lengthCount = 1;
    }
}

// Choices 0 to 2 only start; 3 and 4 start on one edge and end on the opposite one. A choice above
// 4 keeps the rule as it was.
void TsyncParser::SetRule(SyncRule &rule, uint32_t choice)
{
    switch (choice) {
    case 0:
        rule = {true, false, false, false};
        break;
    case 1:
        rule = {false, true, false, false};
        break;
    case 2:
        rule = {true, true, false, false};
        break;
    case 3:
        rule = {true, false, false, true};
        break;
    case 4:
        rule = {false, true, true, false};
        break;
    default:
        break;
    }
}

// Sample rows come first; the rest are passed on, renumbered from zero. Row 8 in version 2 and row
// 9 in version 1 both become frame row 2, the field lengths.
void TsyncParser::SetOption(int32_t row, int32_t valueIndex, uint32_t value, int32_t cfgVersion,
                            int32_t, int32_t)
{
    const int32_t sampleRows =
        cfgVersion > 2 ? 0 : (cfgVersion == 2 ? kSampleRowsV2 : kSampleRowsV1);
    if (row < 0) {
        return;
    }
    if (row >= sampleRows) {
        SetFrameOption(row - sampleRows, valueIndex, value);
        return;
    }
    const bool flags = valueIndex == 0;
    const bool mask = valueIndex == 1 || valueIndex == 2;
    switch (row) {
    case RowClock:
        if (mask) {
            SetMaskValue(m_clockMask, valueIndex, value);
        } else if (valueIndex == 3 && cfgVersion == 2) {
            m_edge = int32_t(value);
        }
        break;
    case RowData:
        if (flags) {
            m_dataInvert = (value & 1) != 0;
        } else if (mask) {
            SetMaskValue(m_dataMask, valueIndex, value);
        }
        break;
    case RowSelect:
        if (flags) {
            // Bit value 2 marks the line as unused. Select then counts as active all the time,
            // while an unused sync line reads as low in ParseSamples and so never changes.
            m_selectIgnored = (value & 2) != 0;
        } else if (mask) {
            SetMaskValue(m_selectMask, valueIndex, value);
        }
        break;
    case RowFrameSync:
    case RowFieldSync:
        if (flags) {
            (row == RowFrameSync ? m_frameSyncUsed : m_fieldSyncUsed) = (value & 2) == 0;
        } else if (mask) {
            SetMaskValue(row == RowFrameSync ? m_frameSyncMask : m_fieldSyncMask, valueIndex,
                         value);
        }
        break;
    default:
        // The last sample row is the select level; version 1 puts the clock edge before it.
        if (flags && row == sampleRows - 1) {
            // Low is listed first here, so choice 1 means active high.
            m_selectHigh = value == 1;
        } else if (flags && row == sampleRows - 2) {
            // Version 2 does not get here: its row 4 is the field sync, taken by a case above.
            m_edge = int32_t(value);
        }
        break;
    }
}

// Time-outs and lengths use several value indices, so they are handled before the check that lets
// only index 0 through.
void TsyncParser::SetFrameOption(int32_t row, int32_t valueIndex, uint32_t value)
{
    if (row == RowFrameTimeout) {
        SetHalf(m_frameTimeoutNs, valueIndex, value);
        return;
    }
    if (row == RowFieldTimeout) {
        SetHalf(m_fieldTimeoutNs, valueIndex, value);
        return;
    }
    if (row == RowFieldLengths) {
        if (valueIndex >= 0 && valueIndex < MaxFieldLengths) {
            // 32 is the most that the 32-bit accumulator can hold.
            m_lengths[size_t(valueIndex)] = uint8_t(value == 0 || value > 32 ? 32 : value);
            // The count follows the index written last, so entries must arrive in ascending order.
            // After 0, 1, 2 the list has three lengths; a later write to 0 would cut it to one.
            m_lengthCount = valueIndex + 1;
        }
        return;
    }
    if (valueIndex != 0) {
        return;
    }
    switch (row) {
    case RowLsbFirst:
        m_lsbFirst = value != 0;
        break;
    case RowFrameLength:
        m_frameLength = int32_t(value);
        break;
    case RowFrameRule:
        SetRule(m_frameRule, value);
        break;
    case RowFieldRule:
        SetRule(m_fieldRule, value);
        break;
    case RowSkip:
        m_skipBits = ClampOption(value, 0, 255);
        break;
    case RowShowFieldIdles:
        m_showFieldIdles = value != 0;
        break;
    case RowShowFrameIdles:
        m_showFrameIdles = value != 0;
        break;
    default:
        break;
    }
}

bool TsyncParser::StartParse()
{
    m_bits = 0;
    m_fieldIndex = 0;
    m_acc = 0;
    m_first = true;
    // Close indexes the list with m_lengthCount - 1, so it needs at least one entry. A field
    // length of 0 would end a field after a single bit.
    if (m_lengthCount == 0) {
        m_lengths[0] = 32;
        m_lengthCount = 1;
    }
    m_fieldLength = m_lengths[0];
    if (m_timeScale < 1) {
        m_timeScale = 1;
    }
    m_frameTimeout = TimeoutTicks(m_frameTimeoutNs, m_timeScale);
    m_fieldTimeout = TimeoutTicks(m_fieldTimeoutNs, m_timeScale);
    // Field sync and the field time-out split the bits but make no frames; with only those in use,
    // values come out as plain fields.
    m_framing = m_frameSyncUsed || m_frameTimeout > 0 || m_frameLength > 0;
    m_frameOpen = false;
    m_fieldOpen = false;
    m_skipLeft = m_skipBits;
    m_lastBitTime = 0;
    m_emitted = false;
    return m_framing;
}

int32_t TsyncParser::ParseSamples(bool isLast, int64_t &time, int64_t &channels,
                                  TParsedRecord *records, int32_t max)
{
    const bool clock = (channels & m_clockMask) != 0;
    const bool frameSync = m_frameSyncUsed && (channels & m_frameSyncMask) != 0;
    const bool fieldSync = m_fieldSyncUsed && (channels & m_fieldSyncMask) != 0;
    const bool selected = m_selectIgnored || (((channels & m_selectMask) != 0) == m_selectHigh);
    // The first sample gives only the starting levels, so a clock that is already high is not
    // taken for a rising edge.
    if (m_first) {
        m_first = false;
        m_clock = clock;
        m_selected = selected;
        m_frameSync = frameSync;
        m_fieldSync = fieldSync;
        return 0;
    }
    uint8_t code = 0;
    uint64_t value = 0;
    if (selected != m_selected) {
        code |= SYNC_SELECTCHANGED;
    }
    if (frameSync != m_frameSync) {
        code |= SYNC_FRAMESYNCCHANGED;
    }
    if (fieldSync != m_fieldSync) {
        code |= SYNC_FIELDSYNCCHANGED;
    }
    const bool edge = clock != m_clock && (m_edge == 0 ? clock : (m_edge == 1 ? !clock : true));
    // Select is read from the same sample as the edge. The clock is followed while deselected too,
    // so selecting with the clock already high yields no bit.
    if (selected && edge) {
        value = (((channels & m_dataMask) != 0) != m_dataInvert) ? 1 : 0;
        code |= SYNC_BIT;
    }
    // The last sample makes a record even if no line changed, because ParseFrames needs the flag
    // to write out a partly filled field.
    if (isLast) {
        code |= SYNC_LAST;
    }
    TRecordWriter out(records, max);
    if (code != 0) {
        // Levels are added only to a record that exists for another reason. ParseFrames uses the
        // sync levels to tell rising from falling edges.
        code |= (frameSync ? SYNC_FRAMESYNCHIGH : 0) | (fieldSync ? SYNC_FIELDSYNCHIGH : 0) |
                (selected ? SYNC_SELECTED : 0);
        out.Add(value, code, PREC_SAMPLE, time);
    }
    m_clock = clock;
    m_selected = selected;
    m_frameSync = frameSync;
    m_fieldSync = fieldSync;
    return out.Count();
}

// Remembers the time of the latest record, which Close uses as the lower bound for its end time.
void TsyncParser::Emit(TRecordWriter &out, uint8_t type, uint64_t value, int64_t t)
{
    out.Add(value, 0, type, t);
    m_emitted = true;
    m_lastEmitted = t;
}

// Ends the current field, and also the frame if kind says so or the frame length is reached. The
// collected value is written at the time of its first bit, then an idle at t, and then the state
// is set for the next field. With no bits collected, no value is written.
void TsyncParser::Close(EndKind kind, int64_t t, TRecordWriter &out)
{
    // A close never goes back before what was already emitted: an earlier time-out may have
    // ended the field after the last data bit.
    if (m_emitted) {
        t = std::max(t, m_lastEmitted);
    }
    const bool fieldIdlesOnly = m_showFieldIdles && !m_showFrameIdles;
    const bool pending = m_bits > 0;
    if (pending) {
        // The first bit received is the highest. After 1, 0, 1, 1 the accumulator holds 11; with
        // LSB first the value becomes 13.
        const uint32_t v = m_lsbFirst ? ReverseLowBits(m_acc, m_bits) : m_acc;
        if (!m_framing || m_fieldIndex != 0) {
            Emit(out, PREC_FIELD, v, m_fieldStart);
        } else {
            // When only field idles are shown, the frame idle goes at the first bit of the new
            // frame instead of at the end of the old one.
            if (fieldIdlesOnly) {
                Emit(out, PREC_FRAMEIDLE, 0, m_fieldStart);
            }
            Emit(out, PREC_FRAMESTART, v, m_fieldStart);
        }
        // With a frame length of 4, the field with index 3 turns a field end into a frame end. Its
        // field idle is written here because the frame end below writes only frame idles, which
        // are hidden in this mode.
        if (m_frameLength > 0 && m_fieldIndex >= m_frameLength - 1) {
            if (fieldIdlesOnly) {
                Emit(out, PREC_FIELDIDLE, 0, t);
            }
            kind = FrameEnd;
        }
    }
    // No idle is written before the first bit of a frame, and a second frame end in a row adds no
    // second idle.
    if (m_frameOpen) {
        if (kind == FrameEnd && m_showFrameIdles) {
            Emit(out, PREC_FRAMEIDLE, 0, t);
        } else if (kind == FieldEnd && m_showFieldIdles) {
            Emit(out, PREC_FIELDIDLE, 0, t);
        }
    }
    if (kind == FrameEnd) {
        m_fieldIndex = 0;
        m_fieldLength = m_lengths[0];
        m_frameOpen = false;
        m_bits = 0;
    } else if (pending) {
        // Reached only if bits were collected, so a field end on an empty field uses up no entry
        // of the length list.
        m_fieldIndex = std::max(m_fieldIndex + 1, 0);
        if (m_frameLength > 0 && m_fieldIndex >= m_frameLength) {
            m_fieldIndex = 0;
        }
        // Fields past the end of the list reuse its last length: with 8, 16, 4 the fourth field
        // also gets 4 bits.
        m_fieldLength = m_lengths[size_t(std::min(m_fieldIndex, m_lengthCount - 1))];
        m_bits = 0;
    }
    m_fieldOpen = false;
}

int32_t TsyncParser::ParseFrames(const TParsedRecord &record, TParsedRecord *records, int32_t max)
{
    TRecordWriter out(records, max);
    const int64_t t = record.time;
    const uint8_t code = record.Code();
    if (m_frameTimeout > 0 && m_frameOpen && t - m_lastBitTime > m_frameTimeout) {
        // The end lies where the time-out ran out, not at the record that revealed it. With the
        // last bit at 2000 and a limit of 300, a record at 2301 closes the frame at 2300. This
        // also ends the field, so the field time-out need not be checked.
        Close(FrameEnd, m_lastBitTime + m_frameTimeout, out);
    } else if (m_fieldTimeout > 0 && m_fieldOpen && t - m_lastBitTime > m_fieldTimeout) {
        Close(FieldEnd, m_lastBitTime + m_fieldTimeout, out);
    }

    bool frameStart = false, frameEnd = false, fieldStart = false, fieldEnd = false;
    if (code & SYNC_FRAMESYNCCHANGED) {
        const bool rising = (code & SYNC_FRAMESYNCHIGH) != 0;
        frameStart = rising ? m_frameRule.startRise : m_frameRule.startFall;
        frameEnd = rising ? m_frameRule.endRise : m_frameRule.endFall;
    } else if (code & SYNC_FIELDSYNCCHANGED) {
        const bool rising = (code & SYNC_FIELDSYNCHIGH) != 0;
        fieldStart = rising ? m_fieldRule.startRise : m_fieldRule.startFall;
        fieldEnd = rising ? m_fieldRule.endRise : m_fieldRule.endFall;
    }
    if (frameStart) {
        // A start edge closes the old frame at its last bit, so the idle covers the gap before the
        // edge; an end edge closes at its own time. The new frame opens only with its first bit.
        Close(FrameEnd, m_lastBitTime, out);
    } else if (frameEnd) {
        Close(FrameEnd, t, out);
    } else if (fieldStart) {
        Close(FieldEnd, m_lastBitTime, out);
    } else if (fieldEnd) {
        Close(FieldEnd, t, out);
    }

    // Comes after the sync edges, so a bit in the same record goes into the new field.
    if (code & SYNC_BIT) {
        if (m_skipLeft > 0) {
            // Skipping happens once per run. Skipped bits open no field and do not move
            // m_lastBitTime, so no time-out runs from them.
            --m_skipLeft;
        } else {
            if (m_bits == 0) {
                m_fieldStart = t;
                m_acc = 0;
                m_fieldOpen = true;
                m_frameOpen = true;
            }
            m_acc = (m_acc << 1) | uint32_t(record.Value() & 1);
            ++m_bits;
            m_lastBitTime = t;
            if (m_bits >= m_fieldLength) {
                Close(FieldEnd, t, out);
            }
        }
    }
    if (code & SYNC_LAST) {
        // A field cut off by the end of the data is still written: bits 1, 0, 1 of an 8-bit field
        // give 5.
        Close(FieldEnd, t, out);
    }
    return out.Count();
}

int32_t TsyncParser::ParseSpan(const TSampleRun *runs, int32_t count, bool lastIsEnd,
                               TParsedRecord *records, int32_t max, int32_t &written)
{
    return ParseSpanOf(*this, runs, count, lastIsEnd, records, max, written);
}

} // namespace kel
