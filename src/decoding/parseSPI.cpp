#include "decoding/parseSPI.h"

#include "decoding/parserkit.h"

namespace kel {

namespace {

enum Row
{
    RowClock = 0,
    RowMosi,
    RowMiso,
    RowSS,
    RowMosiEdge,
    RowMisoEdge,
    RowSSLevel,
    RowFieldTimeout,
    RowSkip,
    RowFieldLength,
    RowBitOrder,
    RowShowFieldIdles,
    RowShowPartial,
    RowShowFrameIdles,
    RowFrameLength,
    RowFrameTimeout,
    RowFrameOnSS,
};

constexpr uint32_t kField24 = 0xFFFFFF;

} // namespace

void TSPIparser::GetDescription(QStringList &list)
{
    list.append(QStringLiteral("SPI - Serial Peripheral Interface (SPI) decoder V2.0"));
}

void TSPIparser::GetSampleOptions(QStringList &list, int32_t cfgVersion, int32_t, int32_t)
{
    if (cfgVersion > 2) {
        return;
    }
    if (cfgVersion == 2) {
        list << QStringLiteral("Clock Channel,CHANCLKSELECT,1,1,1,false,false,false,1,0")
             << QStringLiteral("MOSI Channel,CHANDATSELECT,2,1,1,true,false,true,1")
             << QStringLiteral("MISO Channel,CHANDATSELECT,4,1,1,true,false,true,1")
             << QStringLiteral("SS Channel,CHANDATSELECT,8,1,1,true,true,true,0");
    } else {
        list << QStringLiteral("Clock Channel,chanselect,1,1,1,false,false")
             << QStringLiteral("MOSI Channel,chanselect,2,1,1,true,true")
             << QStringLiteral("MISO Channel,chanselect,4,1,1,true,true")
             << QStringLiteral("SS Channel,chanselect,8,1,1,false,true");
    }
    list << QStringLiteral("Clock MOSI On,combo,0,Falling Edge,Rising Edge")
         << QStringLiteral("Clock MISO On,combo,0,Falling Edge,Rising Edge")
         << QStringLiteral("SS active level,combo,0,Low,High")
         << QStringLiteral("Field Idle Timeout (0 to disable):,timeedit,0")
         << QStringLiteral("Skip Bits (to sync),slider,0,0,24,1")
         << QStringLiteral("Field Length (bits),slider,8,2,24,1")
         << QStringLiteral("Bit Order:,radio,0,MSB First (most common),LSB First");
}

void TSPIparser::GetFrameOptions(QStringList &list, int32_t, int32_t, int32_t)
{
    list << QStringLiteral("Show Field Idles,checkbox,true")
         << QStringLiteral("Show Partial(P) Fields,checkbox,true")
         << QStringLiteral("Show Frame Idles,checkbox,true")
         << QStringLiteral("Frame Length (#fields),edit,0")
         << QStringLiteral("Frame Idle Timeout (0 to disable),timeedit,0")
         << QStringLiteral("Frame on SS,checkbox,false");
}

void TSPIparser::GetFieldFormats(QStringList &list)
{
    list << QStringLiteral("MOSI-MISO,,,{47:24} : {23:0}")
         << QStringLiteral("(P)MOSI-MISO,80FFFF,BLACK,(P) {47:24} : {23:0}");
}

void TSPIparser::SetRunParam(int32_t group, int32_t, uint32_t value)
{
    if (group == 0) {
        m_timeScale = value;
    }
}

void TSPIparser::SetOption(int32_t row, int32_t valueIndex, uint32_t value, int32_t cfgVersion,
                           int32_t, int32_t)
{
    if (row < 0) {
        return;
    }
    if (cfgVersion > 2) {
        row += RowShowFieldIdles; // only the frame options are listed
    }
    switch (row) {
    case RowClock:
        if (valueIndex == 1 || valueIndex == 2) {
            SetMaskValue(m_clockMask, valueIndex, value);
        }
        return;
    case RowMosi:
    case RowMiso:
        if (valueIndex == 0) {
            (row == RowMosi ? m_mosiInvert : m_misoInvert) = (value & 1) != 0;
        } else {
            SetMaskValue(row == RowMosi ? m_mosiMask : m_misoMask, valueIndex, value);
        }
        return;
    case RowSS:
        if (valueIndex == 0) {
            // An inverted or ignored selection means there is no slave select.
            m_ssUsed = value == 0;
        } else {
            SetMaskValue(m_ssMask, valueIndex, value);
        }
        return;
    case RowFieldTimeout:
        SetHalf(m_fieldTimeoutNs, valueIndex, value);
        return;
    case RowFrameTimeout:
        SetHalf(m_frameTimeoutNs, valueIndex, value);
        return;
    default:
        break;
    }
    if (valueIndex != 0) {
        return;
    }
    switch (row) {
    case RowMosiEdge:
        m_mosiEdge = value != 0;
        break;
    case RowMisoEdge:
        m_misoEdge = value != 0;
        break;
    case RowSSLevel:
        m_ssHigh = value != 0;
        break;
    case RowSkip:
        m_skip = ClampOption(value, 0, 24);
        break;
    case RowFieldLength:
        // The slider's range; a length of 0 would leave the skip count undefined.
        m_fieldBits = ClampOption(value, 2, 24);
        break;
    case RowBitOrder:
        m_lsbFirst = value != 0;
        break;
    case RowShowFieldIdles:
        m_showFieldIdles = value != 0;
        break;
    case RowShowPartial:
        m_showPartial = value != 0;
        break;
    case RowShowFrameIdles:
        m_showFrameIdles = value != 0;
        break;
    case RowFrameLength:
        m_frameLength = int32_t(value);
        break;
    case RowFrameOnSS:
        m_frameOnSS = value != 0;
        break;
    default:
        break;
    }
}

bool TSPIparser::StartParse()
{
    m_first = true;
    const int64_t scale = m_timeScale < 1 ? 1 : int64_t(m_timeScale);
    m_fieldTimeout = TimeoutTicks(m_fieldTimeoutNs, uint32_t(scale));
    // Both time-outs are entered in nanoseconds, so both are converted to ticks.
    m_frameTimeout = TimeoutTicks(m_frameTimeoutNs, uint32_t(scale));
    m_samples = 2 * m_fieldBits;
    m_skipSamples = m_skip % m_samples;
    m_fieldCount = 0;
    m_havePrevious = false;
    m_framing = m_frameLength > 0 || m_frameTimeout != 0 || m_frameOnSS;
    return m_framing;
}

void TSPIparser::ShiftIn(uint32_t &reg, uint32_t &mask, bool bit) const
{
    if (m_lsbFirst) {
        if (bit) {
            reg |= mask;
        }
        mask <<= 1;
    } else {
        reg = (reg << 1) | (bit ? 1u : 0u);
    }
}

uint64_t TSPIparser::FieldValue(uint32_t mosi, uint32_t miso) const
{
    return (uint64_t(mosi & kField24) << 24) | (miso & kField24);
}

void TSPIparser::AddPartial(TRecordWriter &out) const
{
    uint32_t mosi = m_mosi;
    uint32_t miso = m_miso;
    // Most significant bit first, the received bits move up to where a complete field has
    // them; least significant bit first they already stand there.
    if (!m_lsbFirst && m_counter < m_samples) {
        const int32_t shift = (m_samples - m_counter) / 2;
        mosi <<= shift;
        miso <<= shift;
    }
    out.Add(FieldValue(mosi, miso), SPI_FIELD | SPI_PARTIAL, PREC_SAMPLE, m_fieldStart);
}

int32_t TSPIparser::ParseSamples(bool, int64_t &time, int64_t &channels, TParsedRecord *records,
                                 int32_t max)
{
    const bool clock = (channels & m_clockMask) != 0;
    const bool ss = !m_ssUsed || (((channels & m_ssMask) != 0) == m_ssHigh);
    if (m_first) {
        m_first = false;
        m_clock = clock;
        m_ss = ss;
        m_counter = m_skipSamples;
        m_fieldEmpty = true;
        m_fieldStart = time;
        m_lastActivity = time;
        m_mosi = 0;
        m_miso = 0;
        m_mosiBit = 1;
        m_misoBit = 1;
        return 0;
    }
    TRecordWriter out(records, max);
    uint8_t pending = 0;
    if (m_fieldTimeout != 0 && ss && m_counter > 0 && time - m_lastActivity > m_fieldTimeout) {
        AddPartial(out);
        out.Add(0, SPI_FIELDEND, PREC_SAMPLE, m_lastActivity + m_fieldTimeout);
        m_counter = 0;
    }
    if (ss != m_ss) {
        if (!ss && m_counter > 0) {
            AddPartial(out);
            out.Add(0, SPI_FIELDEND, PREC_SAMPLE, time);
            m_counter = 0;
        }
        pending |= ss ? SPI_SSACTIVE : SPI_SSINACTIVE;
        m_lastActivity = time;
    }
    if (ss && clock != m_clock && (clock == m_mosiEdge || clock == m_misoEdge)) {
        if (m_counter == 0 || m_fieldEmpty) {
            // A field that starts with skipped samples starts at its first sampled edge.
            m_fieldStart = time;
            m_fieldEmpty = false;
            m_mosi = 0;
            m_miso = 0;
            m_mosiBit = 1;
            m_misoBit = 1;
        }
        if (clock == m_mosiEdge) {
            ShiftIn(m_mosi, m_mosiBit, ((channels & m_mosiMask) != 0) != m_mosiInvert);
            ++m_counter;
        }
        if (clock == m_misoEdge) {
            ShiftIn(m_miso, m_misoBit, ((channels & m_misoMask) != 0) != m_misoInvert);
            ++m_counter;
        }
        // An odd skip count with both lines on one edge steps over the field length.
        if (m_counter >= m_samples) {
            out.Add(FieldValue(m_mosi, m_miso), pending | SPI_FIELD, PREC_SAMPLE, m_fieldStart);
            out.Add(0, SPI_FIELDEND, PREC_SAMPLE, time);
            pending = 0;
            m_counter = 0;
        }
        m_lastActivity = time;
    }
    if (pending != 0) {
        out.Add(0, pending, PREC_SAMPLE, time);
    }
    m_clock = clock;
    m_ss = ss;
    return out.Count();
}

int32_t TSPIparser::ParseFrames(const TParsedRecord &record, TParsedRecord *records, int32_t max)
{
    TRecordWriter out(records, max);
    const int64_t t = record.time;
    if (m_frameTimeout != 0 && m_havePrevious && t - m_previousTime > m_frameTimeout) {
        m_fieldCount = 0;
        if (m_showFrameIdles) {
            out.Add(0, 0, PREC_FRAMEIDLE, m_previousTime + m_frameTimeout);
        }
    }
    m_previousTime = t;
    m_havePrevious = true;

    const uint8_t code = record.Code();
    if (code & SPI_FIELD) {
        const bool partial = (code & SPI_PARTIAL) != 0;
        if (partial && !m_showPartial) {
            return out.Count();
        }
        const bool starts = m_framing && m_fieldCount == 0;
        out.Add(record.Value(), partial ? 1 : 0, starts ? PREC_FRAMESTART : PREC_FIELD, t);
        ++m_fieldCount;
        return out.Count();
    }
    bool frameEnd = false;
    bool fieldEnd = false;
    if (code & SPI_FIELDEND) {
        if (m_frameLength > 0 && m_fieldCount >= m_frameLength) {
            frameEnd = true;
        } else {
            fieldEnd = true;
        }
    }
    if ((code & SPI_SSINACTIVE) && m_frameOnSS) {
        frameEnd = true;
    }
    if (frameEnd) {
        m_fieldCount = 0;
        if (m_showFrameIdles) {
            out.Add(0, 0, PREC_FRAMEIDLE, t);
        }
    } else if (fieldEnd && m_showFieldIdles) {
        out.Add(0, 0, PREC_FIELDIDLE, t);
    }
    return out.Count();
}

int32_t TSPIparser::ParseSpan(const TSampleRun *runs, int32_t count, bool lastIsEnd,
                              TParsedRecord *records, int32_t max, int32_t &written)
{
    return ParseSpanOf(*this, runs, count, lastIsEnd, records, max, written);
}

} // namespace kel
