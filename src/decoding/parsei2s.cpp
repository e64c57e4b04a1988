#include "decoding/parsei2s.h"

#include "decoding/parserkit.h"

namespace kel {

namespace {

enum Row
{
    RowClock = 0,
    RowData,
    RowWs,
    RowWordLength,
    RowUnsigned,
};

} // namespace

void TI2Sparser::GetDescription(QStringList &list)
{
    list.append(QStringLiteral("I2S - Inter-IC Sound (I2S) decoder V2.0"));
}

void TI2Sparser::GetSampleOptions(QStringList &list, int32_t cfgVersion, int32_t, int32_t)
{
    if (cfgVersion > 2) {
        return;
    }
    if (cfgVersion == 2) {
        list << QStringLiteral("Clock,CHANDATSELECT,1,1,1,true,false,false,0")
             << QStringLiteral("Data,CHANDATSELECT,1,1,1,true,false,false,0")
             << QStringLiteral("WS,CHANDATSELECT,1,1,1,true,false,false,0");
    } else {
        list << QStringLiteral("Clock,CHANSELECT,1,1,1,true,false")
             << QStringLiteral("Data,CHANSELECT,1,1,1,true,false")
             << QStringLiteral("WS,CHANSELECT,1,1,1,true,false");
    }
    list << QStringLiteral("Word Length,slider,12,4,32,1,dec")
         << QStringLiteral("Convert Data to Unsigned,checkbox,false");
}

void TI2Sparser::GetFieldFormats(QStringList &list)
{
    list << QStringLiteral("Left,,,{}") << QStringLiteral("Right,,,{}");
}

void TI2Sparser::SetOption(int32_t row, int32_t valueIndex, uint32_t value, int32_t cfgVersion,
                           int32_t, int32_t)
{
    if (cfgVersion > 2) {
        return;
    }
    switch (row) {
    case RowClock:
    case RowData:
    case RowWs: {
        int64_t &mask = row == RowClock ? m_clockMask : row == RowData ? m_dataMask : m_wsMask;
        bool &invert = row == RowClock ? m_clockInvert : row == RowData ? m_dataInvert : m_wsInvert;
        if (valueIndex == 0) {
            invert = value != 0;
        } else {
            SetMaskValue(mask, valueIndex, value);
        }
        break;
    }
    case RowWordLength:
        if (valueIndex == 0) {
            m_wordLength = ClampOption(value, 4, 32);
        }
        break;
    case RowUnsigned:
        if (valueIndex == 0) {
            m_unsigned = value != 0;
        }
        break;
    default:
        break;
    }
}

bool TI2Sparser::StartParse()
{
    m_first = true;
    return true;
}

int32_t TI2Sparser::ParseSamples(bool, int64_t &time, int64_t &channels, TParsedRecord *records,
                                 int32_t max)
{
    const bool clock = ((channels & m_clockMask) != 0) != m_clockInvert;
    const bool data = ((channels & m_dataMask) != 0) != m_dataInvert;
    const bool ws = ((channels & m_wsMask) != 0) != m_wsInvert;
    if (m_first) {
        m_first = false;
        m_acc = 0;
        m_bits = 0;
        m_clock = clock;
        m_ws = ws;
        m_wordStart = time;
        m_waitForLeft = true;
        return 0;
    }
    TRecordWriter out(records, max);
    if (clock && !m_clock) {
        if (m_bits < m_wordLength) {
            if (m_bits == 0) {
                m_wordStart = time;
            }
            ++m_bits;
            m_acc = (m_acc << 1) | (data ? 1u : 0u);
        }
        if (ws != m_ws) {
            if (!m_waitForLeft) {
                // A word shorter than the word length is left-justified.
                uint64_t word = m_acc << (m_wordLength - m_bits);
                if (m_unsigned) {
                    word ^= uint64_t(1) << (m_wordLength - 1);
                }
                out.Add(word & 0xFFFFFFFFu, 0, ws ? I2S_LEFT : I2S_RIGHT, m_wordStart);
            } else if (!ws) {
                m_waitForLeft = false;
            }
            m_bits = 0;
            m_acc = 0;
        }
        m_ws = ws;
    }
    m_clock = clock;
    return out.Count();
}

int32_t TI2Sparser::ParseFrames(const TParsedRecord &record, TParsedRecord *records, int32_t max)
{
    TRecordWriter out(records, max);
    const bool left = record.Type() == I2S_LEFT;
    out.Add(record.Value() & 0xFFFFFFFFu, left ? I2S_LEFT : I2S_RIGHT,
            left ? PREC_FRAMESTART : PREC_FIELD, record.time);
    return out.Count();
}

int32_t TI2Sparser::ParseSpan(const TSampleRun *runs, int32_t count, bool lastIsEnd,
                              TParsedRecord *records, int32_t max, int32_t &written)
{
    return ParseSpanOf(*this, runs, count, lastIsEnd, records, max, written);
}

} // namespace kel
