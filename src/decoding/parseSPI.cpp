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

// The options and the run state the scan of the quiet changes works with.
struct TSelectedScan
{
    int64_t clockMask = 0;
    int64_t ssMask = 0; // none without a slave select
    bool ssHigh = false;
    int32_t samples = 0;
    int64_t timeout = 0;
    int32_t taken[4] = {}; // samples taken by a change, by the clock level before and after it
    int32_t counter = 0;
    uint32_t clock = 0;
    int64_t last = 0;      // the last sampling edge, for the time-out
    bool complete = false; // the scan stopped at a change that only completes the field
};

// Scans the changes with the slave selected up to the first that turns the slave select
// inactive, reaches the field idle time-out or completes the field, storing each change's
// channels and time at the sample count before it; a change that only completes the field is
// counted in. Apart from its caller, so that the loop keeps its values in registers.
template <bool Timeout>
__attribute__((noinline)) const TSampleRun *ScanSelected(const TSampleRun *run,
                                                         const TSampleRun *end, TSelectedScan &scan,
                                                         int64_t *channels, int64_t *times)
{
    const int64_t clockMask = scan.clockMask;
    const int64_t ssMask = scan.ssMask;
    const bool ssHigh = scan.ssHigh;
    const int32_t samples = scan.samples;
    const int64_t timeout = scan.timeout;
    const int32_t taken[4] = {scan.taken[0], scan.taken[1], scan.taken[2], scan.taken[3]};
    int32_t counter = scan.counter;
    uint32_t clock = scan.clock;
    int64_t last = scan.last;
    bool complete = false;
    for (; run != end; ++run) {
        const int64_t ch = run->channels;
        const int64_t t = run->time;
        const uint32_t now = (ch & clockMask) != 0 ? 1 : 0;
        const int32_t n = taken[clock * 2 + now];
        channels[counter] = ch;
        times[counter] = t;
        const int32_t next = counter + n;
        bool quiet = ((ch & ssMask) != 0) == ssHigh;
        if constexpr (Timeout) {
            quiet &= (counter == 0) | (t - last <= timeout);
            last = n != 0 ? t : last;
        }
        if (!quiet | (next >= samples)) {
            complete = quiet;
            if (complete) {
                counter = next;
                clock = now;
            }
            break;
        }
        counter = next;
        clock = now;
    }
    scan.counter = counter;
    scan.clock = clock;
    scan.last = last;
    scan.complete = complete;
    return run;
}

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
    m_selectedChanges = SelectedLoop();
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

// ParseFrames, inline: the span loop's calls with a known code keep only the branches of it.
inline int32_t TSPIparser::FrameStage(const TParsedRecord &record, TParsedRecord *records,
                                      int32_t max)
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

int32_t TSPIparser::ParseFrames(const TParsedRecord &record, TParsedRecord *records, int32_t max)
{
    return FrameStage(record, records, max);
}

// Shifts in the samples from m_counter up to `to`, stored at their counts by SelectedChanges:
// each count holds a sampling edge, which takes one sample of each line whose edge it is. With
// OneEdge both lines are sampled on the same edge, so every second count holds one.
template <bool LsbFirst, bool OneEdge>
inline void TSPIparser::TakeSamples(const int64_t *channels, const int64_t *times, int32_t to)
{
    int32_t c = m_counter;
    uint32_t mosi = m_mosi;
    uint32_t miso = m_miso;
    uint32_t mosiBit = m_mosiBit;
    uint32_t misoBit = m_misoBit;
    if (c == 0 || m_fieldEmpty) {
        m_fieldStart = times[c];
        m_fieldEmpty = false;
        mosi = 0;
        miso = 0;
        mosiBit = 1;
        misoBit = 1;
    }
    const int64_t clockMask = m_clockMask;
    const int64_t mosiMask = m_mosiMask;
    const int64_t misoMask = m_misoMask;
    const uint32_t mosiEdge = m_mosiEdge ? 1 : 0;
    const uint32_t misoEdge = m_misoEdge ? 1 : 0;
    const uint32_t mosiInvert = m_mosiInvert ? 1 : 0;
    const uint32_t misoInvert = m_misoInvert ? 1 : 0;
    int32_t at = c;
    while (c < to) {
        at = c;
        const int64_t ch = channels[c];
        uint32_t takeMosi = 1;
        uint32_t takeMiso = 1;
        if constexpr (!OneEdge) {
            const uint32_t clock = (ch & clockMask) != 0 ? 1 : 0;
            takeMosi = clock == mosiEdge ? 1 : 0;
            takeMiso = clock == misoEdge ? 1 : 0;
        }
        const uint32_t o = (((ch & mosiMask) != 0 ? 1 : 0) ^ mosiInvert) & takeMosi;
        const uint32_t i = (((ch & misoMask) != 0 ? 1 : 0) ^ misoInvert) & takeMiso;
        if constexpr (LsbFirst) {
            mosi |= mosiBit & (0u - o);
            miso |= misoBit & (0u - i);
            mosiBit <<= takeMosi;
            misoBit <<= takeMiso;
        } else {
            mosi = (mosi << takeMosi) | o;
            miso = (miso << takeMiso) | i;
        }
        c += int32_t(takeMosi + takeMiso);
    }
    m_mosi = mosi;
    m_miso = miso;
    m_mosiBit = mosiBit;
    m_misoBit = misoBit;
    m_lastActivity = times[at];
    m_counter = c;
}

// The changes while the slave is selected, up to the first one that may report otherwise than
// by completing a field: the slave select turning inactive or the field idle time-out. Each
// change is stored at the current sample count (ScanSelected), so the last store at a count is
// the sampling edge that left it; the samples are shifted in from there when the field ends or
// the scan stops (TakeSamples), not change by change. A field completed by a
// change is reported here through both stages while the records have room. Returns the first
// change not decoded.
template <bool Timeout, bool LsbFirst, bool OneEdge>
const TSampleRun *TSPIparser::SelectedChanges(const TSampleRun *run, const TSampleRun *end,
                                              TParsedRecord *records, int32_t max, int32_t &written)
{
    TSelectedScan scan;
    scan.clockMask = m_clockMask;
    scan.ssMask = m_ssUsed ? m_ssMask : 0;
    scan.ssHigh = m_ssUsed && m_ssHigh;
    scan.samples = m_samples;
    scan.timeout = m_fieldTimeout;
    const int32_t rise = int32_t(m_mosiEdge) + int32_t(m_misoEdge);
    scan.taken[0] = 0;
    scan.taken[1] = rise;
    scan.taken[2] = 2 - rise;
    scan.taken[3] = 0;
    scan.counter = m_counter;
    scan.clock = m_clock ? 1 : 0;
    scan.last = m_lastActivity;
    int64_t channels[kMaxSamples];
    int64_t times[kMaxSamples];
    for (;;) {
        run = ScanSelected<Timeout>(run, end, scan, channels, times);
        if (scan.counter != m_counter) {
            TakeSamples<LsbFirst, OneEdge>(channels, times, scan.counter);
        }
        if (!scan.complete) {
            break;
        }
        const TParsedRecord field =
            TParsedRecord::Make(FieldValue(m_mosi, m_miso), SPI_FIELD, PREC_SAMPLE, m_fieldStart);
        const TParsedRecord fieldEnd = TParsedRecord::Make(0, SPI_FIELDEND, PREC_SAMPLE, run->time);
        m_counter = scan.counter = 0;
        written += FrameStage(field, records + written, PARSE_MAX_RECORDS);
        written += FrameStage(fieldEnd, records + written, PARSE_MAX_RECORDS);
        ++run;
        if (max - written < PARSE_SPAN_RESERVE) {
            break;
        }
    }
    m_clock = scan.clock != 0;
    return run;
}

// The changes while the slave is not selected, up to the first that selects it: only the
// clock level is kept.
const TSampleRun *TSPIparser::DeselectedChanges(const TSampleRun *run, const TSampleRun *end)
{
    const int64_t ssMask = m_ssMask;
    const bool ssHigh = m_ssHigh;
    const TSampleRun *const begin = run;
    while (run != end && ((run->channels & ssMask) != 0) != ssHigh) {
        ++run;
    }
    if (run != begin) {
        m_clock = (run[-1].channels & m_clockMask) != 0;
    }
    return run;
}

TSPIparser::TSelectedChanges TSPIparser::SelectedLoop() const
{
    static constexpr TSelectedChanges kLoops[8] = {
        &TSPIparser::SelectedChanges<false, false, false>,
        &TSPIparser::SelectedChanges<false, false, true>,
        &TSPIparser::SelectedChanges<false, true, false>,
        &TSPIparser::SelectedChanges<false, true, true>,
        &TSPIparser::SelectedChanges<true, false, false>,
        &TSPIparser::SelectedChanges<true, false, true>,
        &TSPIparser::SelectedChanges<true, true, false>,
        &TSPIparser::SelectedChanges<true, true, true>,
    };
    return kLoops[(m_fieldTimeout != 0 ? 4 : 0) + (m_lsbFirst ? 2 : 0) +
                  (m_mosiEdge == m_misoEdge ? 1 : 0)];
}

int32_t TSPIparser::ParseSpan(const TSampleRun *runs, int32_t count, bool lastIsEnd,
                              TParsedRecord *records, int32_t max, int32_t &written)
{
    TParsedRecord samples[PARSE_MAX_RECORDS];
    const TSampleRun *const end = runs + count;
    const TSampleRun *run = runs;
    if (m_selectedChanges == nullptr) {
        m_selectedChanges = SelectedLoop(); // StartParse was not called
    }
    while (run != end && max - written >= PARSE_SPAN_RESERVE) {
        if (!m_first) {
            // The changes that report nothing or only complete fields, up to the next one
            // that may report otherwise.
            if (!m_ss) {
                run = DeselectedChanges(run, end);
            } else {
                run = (this->*m_selectedChanges)(run, end, records, max, written);
            }
            if (run == end || max - written < PARSE_SPAN_RESERVE) {
                break;
            }
        }
        int64_t time = run->time;
        int64_t channels = run->channels;
        const int32_t n = TSPIparser::ParseSamples(lastIsEnd && run + 1 == end, time, channels,
                                                   samples, PARSE_MAX_RECORDS);
        for (int32_t k = 0; k < n; ++k) {
            written += TSPIparser::ParseFrames(samples[k], records + written, PARSE_MAX_RECORDS);
        }
        ++run;
    }
    return int32_t(run - runs);
}

} // namespace kel
