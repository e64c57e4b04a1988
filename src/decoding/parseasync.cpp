/*
 * Decodes a serial line in two stages. ParseSamples turns level changes into segments of constant
 * level, glitch-filtered when the filter is on, and passes them to Assemble, which samples at
 * mid-bit and writes character, error, break and end records. ParseFrames maps those records to
 * displayed fields, frame starts and idles. StartParse has to run after the options are set and
 * before the first sample, because both stages rely on the tick values and counters it derives. A
 * segment may cover only part of a character, so the bit position and shift register are kept in
 * members between calls.
 */
#include "decoding/parseasync.h"

#include "core/utils_bits.h"
#include "decoding/parserkit.h"

#include <cmath>

namespace kel {

namespace {

// Rows 0 to 7 follow the order of GetSampleOptions and rows 8 to 13 that of GetFrameOptions; an
// option inserted in a list needs its entry at the same place here.
enum Row
{
    RowData = 0,
    RowBaud,
    RowCustomBaud,
    RowDataBits,
    RowParity,
    RowGlitch,
    RowSkip,
    RowMsbFirst,
    RowFrameLength,
    RowTimeout,
    RowFrameOnAddress,
    RowReframeOnBreak,
    RowShowFieldIdles,
    RowShowFrameIdles,
};

// Indexed by the position in the baud rate combo, so the order must match that list. The rates
// take 0 to 11 and "Use Custom" follows as 12.
constexpr uint32_t kRates[] = {460800, 230400, 115200, 57600, 38400, 19200,
                               9600,   4800,   2400,   1200,  600,   300};
constexpr uint32_t kUseCustom = 12;

// Each value is the position of its entry in GetFieldFormats.
enum : uint8_t
{
    FmtData = 0,
    FmtAddress = 1,
    FmtBreak = 2,
    FmtParity = 3,
    FmtFrame = 4
};

} // namespace

void TAsyncParser::GetDescription(QStringList &list)
{
    list.append(QStringLiteral("ASYNC - Asynchronous serial (UART) decoder V2.0"));
}

void TAsyncParser::GetSampleOptions(QStringList &list, int32_t cfgVersion, int32_t, int32_t)
{
    if (cfgVersion > 2) {
        return;
    }
    list << (cfgVersion == 2 ? QStringLiteral("Data,CHANDATSELECT,1,1,1,true,false,false,0")
                             : QStringLiteral("Data,chanselect,2,1,1,true,false"))
         << QStringLiteral("Baud Rate:,combo,2,460.8K,230.4K,115.2K,57.6K,38.4K,19.2K,9600,"
                           "4800,2400,1200,600,300,Use Custom")
         << QStringLiteral("Custom Baud (bits/sec):,edit,1000000")
         << QStringLiteral("Data Bits,combo,0,8,7,6,5,4")
         << QStringLiteral("Parity/9bit Address flag,combo,0,None,Odd,Even,ZERO,ONE,1=>Address,"
                           "0=>Address")
         << QStringLiteral("Glitch Filter (% of bit),slider,10,0,10,1,dec")
         << QStringLiteral("Sync (skip transitions),spinner,0,0,16,1")
         << QStringLiteral("MSb First:,checkbox,false");
}

void TAsyncParser::GetFrameOptions(QStringList &list, int32_t, int32_t, int32_t)
{
    list << QStringLiteral("Frame Length (Characters),edit,8")
         << QStringLiteral("Frame IDLE TIMEOUT (0 to ignore):,timeedit,0")
         << QStringLiteral("Frame on 9bit Address flag,checkbox,false")
         << QStringLiteral("Re-Frame on BREAK,checkbox,false")
         << QStringLiteral("Show Field Idles,checkbox,true")
         << QStringLiteral("Show Frame Idles,checkbox,true");
}

void TAsyncParser::GetFieldFormats(QStringList &list)
{
    list << QStringLiteral("DATA,,,{}") << QStringLiteral("Address,GREEN,BLACK,{}")
         << QStringLiteral("BREAK,YELLOW,BLACK,BREAK") << QStringLiteral("ParityError,RED,WHITE,P")
         << QStringLiteral("FrameError,RED,WHITE,F");
}

void TAsyncParser::SetRunParam(int32_t group, int32_t, uint32_t value)
{
    if (group == 0) {
        m_timeScale = value;
    }
}

void TAsyncParser::SetOption(int32_t row, int32_t valueIndex, uint32_t value, int32_t cfgVersion,
                             int32_t, int32_t)
{
    // Checked before the shift below, which would turn row -1 into 7, RowMsbFirst.
    if (row < 0) {
        return;
    }
    if (cfgVersion > 2) {
        row += RowFrameLength; // only the frame options are listed
    }
    if (row == RowData) {
        if (valueIndex == 0) {
            m_invert = (value & 1) != 0;
        } else {
            SetMaskValue(m_mask, valueIndex, value);
        }
        return;
    }
    // The time-out is set through more than one value index, so it comes before the check that
    // drops non-zero indexes.
    if (row == RowTimeout) {
        SetHalf(m_timeoutNs, valueIndex, value);
        return;
    }
    if (valueIndex != 0) {
        return;
    }
    switch (row) {
    case RowBaud:
        // A rate of 0 tells StartParse to use the custom rate. Values above 12 change nothing.
        if (value < kUseCustom) {
            m_rate = kRates[value];
        } else if (value == kUseCustom) {
            m_rate = 0;
        }
        break;
    case RowCustomBaud:
        // A rate of 0 gives no bit time: the previous rate stays.
        if (int32_t(value) > 0) {
            m_customRate = value;
        }
        break;
    case RowDataBits:
        // Index 0 gives 8 bits and index 4 gives 4. The limit also keeps the highest bit position
        // inside m_offsets.
        if (value <= 4) {
            m_dataBits = 8 - int32_t(value);
        }
        break;
    case RowParity:
        if (value <= 6) {
            m_parity = int32_t(value);
        }
        break;
    case RowGlitch:
        m_glitchPercent = ClampOption(value, 0, 10);
        break;
    case RowSkip:
        m_skip = ClampOption(value, 0, 16);
        break;
    case RowMsbFirst:
        m_msbFirst = value != 0;
        break;
    case RowFrameLength:
        m_frameLength = int32_t(value);
        break;
    case RowFrameOnAddress:
        m_frameOnAddress = value != 0;
        break;
    case RowReframeOnBreak:
        m_reframeOnBreak = value != 0;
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

bool TAsyncParser::StartParse()
{
    m_first = true;
    if (m_timeScale < 1) {
        m_timeScale = 1;
    }
    // Ticks per bit: at 1 tick per ns and 115200 baud this is about 8680.56. Each offset is
    // rounded from the exact product, so rounding errors do not add up over a character: offset 0
    // is 4340 and offset 9 is 82465.
    const double bitTime = double(m_timeScale) * 1e9 / double(m_rate != 0 ? m_rate : m_customRate);
    for (size_t k = 0; k < m_offsets.size(); ++k) {
        m_offsets[k] = int64_t(std::nearbyint((double(k) + 0.5) * bitTime));
    }
    // Position 0 is the start bit, so 8 data bits put the stop bit at 9, or at 10 with a parity or
    // address bit. The frame error path reads one offset further, 11, the last one in the array.
    m_stopPos = m_dataBits + (m_parity != 0 ? 2 : 1);
    m_glitchTicks = int64_t(std::nearbyint(bitTime * m_glitchPercent / 100.0));
    m_timeoutTicks = TimeoutTicks(m_timeoutNs, m_timeScale);
    m_framing = m_frameLength > 0 || m_frameOnAddress || m_reframeOnBreak || m_timeoutTicks > 0;
    m_bitPos = 0;
    m_shift = 0;
    m_ones = 0;
    m_skipLeft = m_skip;
    m_charCount = 0;
    return m_framing;
}

// Takes one segment of constant level from start to end and consumes every bit whose middle lies
// inside it. A character in progress is continued by the next segment; now is the time of the
// current change and only limits the end record after a frame error.
void TAsyncParser::Assemble(int64_t start, int64_t end, bool level, int64_t now, TRecordWriter &out)
{
    // A low of more than 11.5 bit times is a break, even in the middle of a character, which is
    // then dropped without a record. With 8 data bits and no parity, a low of 10 bit times is
    // instead a zero character with a frame error.
    if (!level && end - start > m_offsets[11]) {
        out.Add(0, ASYNC_BREAK, PREC_SAMPLE, start);
        out.Add(0, ASYNC_END, PREC_SAMPLE, end);
        m_bitPos = 0;
        m_shift = 0;
        return;
    }
    while (m_bitPos <= m_stopPos) {
        if (m_bitPos == 0) {
            // A start bit needs a low that lasts past its middle. High segments between characters
            // and shorter lows leave the decoder waiting at position 0.
            if (level || start + m_offsets[0] >= end) {
                return;
            }
            m_bitPos = 1;
            m_charStart = start;
            m_shift = 0;
            m_ones = 0;
        } else {
            // All sample times count from the start edge, so timing is realigned once per
            // character. A sample point that falls exactly on end is taken from the next segment.
            if (m_charStart + m_offsets[size_t(m_bitPos)] >= end) {
                return;
            }
            // The first bit received ends up highest, with the stop bit in bit 0 and the parity or
            // address bit, if used, in bit 1.
            m_shift = (m_shift << 1) | (level ? 1u : 0u);
            // The stop bit is left out, so the count covers the data bits and the parity bit.
            if (level && m_bitPos < m_stopPos) {
                ++m_ones;
            }
            ++m_bitPos;
        }
    }

    // The stop bit was sampled: the character is complete.
    const bool parityBit = (m_shift & 2u) != 0;
    uint8_t code = ASYNC_CHAR;
    // Odd parity needs an odd count including the parity bit: 0x41 has two ones, so a parity bit
    // of 1 gives 3 and passes, while 0 gives 2 and is an error. Modes 3 and 4 expect a fixed bit;
    // 5 and 6 treat it as an address flag, never as an error.
    switch (m_parity) {
    case 1:
        code = (m_ones % 2 == 0) ? (ASYNC_CHAR | ASYNC_PARITYERROR) : code;
        break;
    case 2:
        code = (m_ones % 2 != 0) ? (ASYNC_CHAR | ASYNC_PARITYERROR) : code;
        break;
    case 3:
        code = parityBit ? (ASYNC_CHAR | ASYNC_PARITYERROR) : code;
        break;
    case 4:
        code = !parityBit ? (ASYNC_CHAR | ASYNC_PARITYERROR) : code;
        break;
    case 5:
        code = parityBit ? (ASYNC_CHAR | ASYNC_ADDRESS) : code;
        break;
    case 6:
        code = !parityBit ? (ASYNC_CHAR | ASYNC_ADDRESS) : code;
        break;
    default:
        break;
    }
    if (!level) {
        code |= ASYNC_FRAMEERROR;
    }
    // Drops the stop bit and any parity bit. For 0x41 sent LSB first without parity, m_shift is
    // 0x105, the shift gives 0x82, and reversing 8 bits gives 0x41.
    uint32_t value = m_shift >> (m_parity != 0 ? 2 : 1);
    if (!m_msbFirst) {
        value = ReverseLowBits(value, m_dataBits);
    }
    out.Add(value & 0xFF, code, PREC_SAMPLE, m_charStart);
    // Errors get records of their own at the middle of the bit concerned, after the character and
    // before its end, so the record times ascend.
    if (code & ASYNC_PARITYERROR) {
        out.Add(0, ASYNC_PARITYERROR, PREC_SAMPLE, m_charStart + m_offsets[size_t(m_stopPos - 1)]);
    }
    if (code & ASYNC_FRAMEERROR) {
        out.Add(0, ASYNC_FRAMEERROR, PREC_SAMPLE, m_charStart + m_offsets[size_t(m_stopPos)]);
        // The end is placed one bit after the bad stop bit and is left out when that time has not
        // been passed yet.
        const int64_t endTime = m_charStart + m_offsets[size_t(m_stopPos + 1)];
        if (endTime < now) {
            out.Add(0, ASYNC_END, PREC_SAMPLE, endTime);
        }
    } else {
        out.Add(0, ASYNC_END, PREC_SAMPLE, m_charStart + m_offsets[size_t(m_stopPos)]);
    }
    m_bitPos = 0;
}

int32_t TAsyncParser::ParseSamples(bool isLast, int64_t &time, int64_t &channels,
                                   TParsedRecord *records, int32_t max)
{
    const bool level = ((channels & m_mask) != 0) != m_invert;
    if (m_first) {
        m_first = false;
        m_lastRaw = level;
        m_lastRawTime = time;
        m_integrator = level ? m_glitchTicks + 1 : -1;
        m_filtered = level;
        m_levelStart = time;
        m_prevRecordTime = time;
        return 0;
    }
    // Only changes matter, except at the last sample, which must still close the open segment.
    if (!isLast && level == m_lastRaw) {
        return 0;
    }
    // A skipped transition updates only the raw level; no filtering or assembly is done for it.
    if (m_skipLeft > 0) {
        --m_skipLeft;
        m_lastRaw = level;
        return 0;
    }

    TRecordWriter out(records, max);
    if (m_glitchTicks > 0) {
        const int64_t held = time - m_lastRawTime;
        // The integrator moves up by the time spent high and down by the time spent low, and is
        // held between 0 and m_glitchTicks. The filtered level flips only when a limit is passed,
        // so a short pulse just moves it part of the way.
        m_integrator += m_lastRaw ? held : -held;
        if (m_integrator > m_glitchTicks) {
            if (!m_filtered) {
                // Dates the edge back to where the level changed: from 0, a high from 1000 to 3000
                // gives 2000, and 3000 - 2000 is 1000.
                const int64_t edge = time - m_integrator;
                Assemble(m_levelStart, edge, false, time, out);
                m_filtered = true;
                m_levelStart = edge;
            }
            m_integrator = m_glitchTicks;
        } else if (m_integrator < 0) {
            if (m_filtered) {
                // The fall starts from the upper limit, so that is subtracted as well: with a
                // limit of 868, a low from 3000 to 5000 gives -1132, and 5000 - 1132 - 868 is
                // 3000.
                const int64_t edge = time + m_integrator - m_glitchTicks;
                Assemble(m_levelStart, edge, true, time, out);
                m_filtered = false;
                m_levelStart = edge;
            }
            m_integrator = 0;
        }
    } else if (level != m_lastRaw) {
        Assemble(m_lastRawTime, time, m_lastRaw, time, out);
        m_filtered = level;
        m_levelStart = time;
    }
    m_lastRaw = level;
    m_lastRawTime = time;
    if (isLast) {
        Assemble(m_levelStart, time, m_filtered, time, out);
    }
    return out.Count();
}

int32_t TAsyncParser::ParseFrames(const TParsedRecord &record, TParsedRecord *records, int32_t max)
{
    TRecordWriter out(records, max);
    const int64_t t = record.time;
    // The gap is measured between successive records of any kind, and for the first one from the
    // first sample. The idle is placed where the time-out ran out, not at the new record.
    if (m_timeoutTicks > 0 && t - m_prevRecordTime > m_timeoutTicks) {
        m_charCount = 0;
        if (m_showFrameIdles) {
            out.Add(0, 0, PREC_FRAMEIDLE, m_prevRecordTime + m_timeoutTicks);
        }
    }
    const uint8_t code = record.Code();
    // Tested first because a character's code can also carry error flags; the error fields come
    // from the separate records that follow it.
    if (code & ASYNC_CHAR) {
        uint8_t format = FmtData;
        if (code & ASYNC_ADDRESS) {
            format = FmtAddress;
            if (m_frameOnAddress) {
                m_charCount = 0;
            }
        }
        const bool starts = m_framing && m_charCount == 0;
        out.Add(record.Value(), format, starts ? PREC_FRAMESTART : PREC_FIELD, t);
        ++m_charCount;
    } else if (code & ASYNC_END) {
        // A full frame closes at the end of its last character, where a frame idle replaces the
        // field idle. With a length of 2, the third character starts the next frame.
        if (m_frameLength > 0 && m_charCount >= m_frameLength) {
            m_charCount = 0;
            if (m_showFrameIdles) {
                out.Add(0, 0, PREC_FRAMEIDLE, t);
            }
        } else if (m_showFieldIdles) {
            out.Add(0, 0, PREC_FIELDIDLE, t);
        }
    } else if (code & ASYNC_PARITYERROR) {
        out.Add(0, FmtParity, PREC_FIELD, t);
    } else if (code & ASYNC_FRAMEERROR) {
        out.Add(0, FmtFrame, PREC_FIELD, t);
    } else if (code & ASYNC_BREAK) {
        out.Add(0, FmtBreak, PREC_FIELD, t);
        if (m_reframeOnBreak) {
            m_charCount = 0;
        }
    }
    m_prevRecordTime = t;
    return out.Count();
}

int32_t TAsyncParser::ParseSpan(const TSampleRun *runs, int32_t count, bool lastIsEnd,
                                TParsedRecord *records, int32_t max, int32_t &written)
{
    return ParseSpanOf(*this, runs, count, lastIsEnd, records, max, written);
}

} // namespace kel
