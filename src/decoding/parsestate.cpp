/*
 * Turns sampled channel levels into parallel data fields in two stages. Options arrive row by row
 * and are stored as masks, levels and rules; StartParse derives the tick time-out, the data bit
 * range and the framing flag from them, so it has to run afterwards. ParseSamples compares a
 * sample with the previous levels and makes a record only for a sync change, an enable change or a
 * sampled state. ParseFrames turns those records into frame starts, fields and idles. The two
 * stages share m_lastFieldTime, which the first sample seeds for the idle time-out.
 */
#include "decoding/parsestate.h"

#include "core/utils_bits.h"
#include "decoding/parserkit.h"

namespace kel {

namespace {

// The options in one order; each configuration version lists its own subset.
enum Opt
{
    OptClock,
    OptData,
    OptEnable,
    OptSync,
    OptClockOn,
    OptEnableLevel,
    OptSkipStates,
    OptStatesPerFrame,
    OptSyncRule,
    OptTimeout,
    OptFieldIdles,
    OptFrameIdles,
    OptNone,
};

// The order must match GetSampleOptions followed by GetFrameOptions, because SetOption gets only a
// row number. Skip States, for example, is row 5 in version 2, row 6 in older versions and row 0
// in later ones.
constexpr Opt kRowsV2[] = {OptClock,       OptData,       OptEnable,         OptSync,
                           OptEnableLevel, OptSkipStates, OptStatesPerFrame, OptSyncRule,
                           OptTimeout,     OptFieldIdles, OptFrameIdles};
constexpr Opt kRowsV1[] = {OptClock,    OptData,        OptEnable,     OptSync,
                           OptClockOn,  OptEnableLevel, OptSkipStates, OptStatesPerFrame,
                           OptSyncRule, OptTimeout,     OptFieldIdles, OptFrameIdles};
constexpr Opt kRowsFrameOnly[] = {OptSkipStates, OptStatesPerFrame, OptSyncRule,
                                  OptTimeout,    OptFieldIdles,     OptFrameIdles};

// Rows outside the table, negative ones included, give OptNone, which SetOption ignores.
template <size_t N> Opt RowOf(const Opt (&rows)[N], int32_t row)
{
    return row >= 0 && size_t(row) < N ? rows[row] : OptNone;
}

Opt OptionOfRow(int32_t row, int32_t cfgVersion)
{
    if (cfgVersion == 2) {
        return RowOf(kRowsV2, row);
    }
    return cfgVersion < 2 ? RowOf(kRowsV1, row) : RowOf(kRowsFrameOnly, row);
}

} // namespace

void Tstateparser::GetDescription(QStringList &list)
{
    list.append(QStringLiteral("STATE - Clocked state decoder V2.0"));
}

void Tstateparser::GetSampleOptions(QStringList &list, int32_t cfgVersion, int32_t, int32_t)
{
    if (cfgVersion == 2) {
        list << QStringLiteral("Clock Channel,CHANCLKSELECT,1,1,1,false,false,true,1,0")
             << QStringLiteral("Data Channels,CHANDATSELECT,2,1,,true,false,true,1")
             << QStringLiteral("Enable Channel,CHANDATSELECT,4,1,1,false,true,true,0")
             << QStringLiteral("Frame SYNC Channel,CHANDATSELECT,4,1,1,false,true,true,0")
             << QStringLiteral("Enable Level,combo,1,High,Low");
    } else if (cfgVersion < 2) {
        list << QStringLiteral("Clock Channel,chanselect,1,1,1,false,false")
             << QStringLiteral("Data Channels,chanselect,2,1,,true,false")
             << QStringLiteral("Enable Channel,chanselect,4,1,1,false,true")
             << QStringLiteral("Frame SYNC Channel,chanselect,4,1,1,false,true")
             << QStringLiteral("Clock On,combo,0,Rising Edge,Falling Edge,Both Edges")
             << QStringLiteral("Enable Level,combo,1,High,Low");
    }
}

void Tstateparser::GetFrameOptions(QStringList &list, int32_t, int32_t, int32_t)
{
    list << QStringLiteral("Skip States,spinner,0,0,8,1")
         << QStringLiteral("States per Frame,edit,0")
         << QStringLiteral("Frame SYNC starts New Frame on:,combo,0,Rising Edge,Falling Edge,"
                           "Rising or Falling Edge,Rising Edge & Ends on Falling Edge,Falling "
                           "Edge & Ends on Rising Edge")
         << QStringLiteral("Frame IDLE Timeout (0 to ignore):,timeedit,0")
         << QStringLiteral("Show Field Idles,checkbox,false")
         << QStringLiteral("Show Frame Idles,checkbox,false");
}

void Tstateparser::GetFieldFormats(QStringList &list)
{
    list << QStringLiteral("Data,,,{}");
}

void Tstateparser::SetRunParam(int32_t group, int32_t, uint32_t value)
{
    if (group == 0) {
        m_timeScale = value;
    }
}

// Rows that carry several values are handled in the first switch and return. The second switch
// sees value index 0 only, so a new option with more values must go into the first one or its
// later values are dropped.
void Tstateparser::SetOption(int32_t row, int32_t valueIndex, uint32_t value, int32_t cfgVersion,
                             int32_t, int32_t)
{
    const Opt opt = OptionOfRow(row, cfgVersion);
    switch (opt) {
    case OptClock:
        if (valueIndex == 1 || valueIndex == 2) {
            SetMaskValue(m_clockMask, valueIndex, value);
        } else if (valueIndex == 3 && cfgVersion == 2) {
            // Version 2 has no Clock On row; the edge comes as value index 3 of the clock row
            // instead.
            m_edge = value == 0 ? Rising : (value == 1 ? Falling : Both);
        }
        return;
    case OptData:
        if (valueIndex == 0) {
            m_dataInvert = (value & 1) != 0;
        } else {
            SetMaskValue(m_dataMask, valueIndex, value);
        }
        return;
    case OptEnable:
        if (valueIndex == 0) {
            // Bit value 2 switches the enable condition off, so that every sample counts as
            // enabled. The sync row reads the same bit but stores the opposite sense.
            m_enableIgnored = (value & 2) != 0;
        } else {
            SetMaskValue(m_enableMask, valueIndex, value);
        }
        return;
    case OptSync:
        if (valueIndex == 0) {
            m_syncUsed = (value & 2) == 0;
        } else {
            SetMaskValue(m_syncMask, valueIndex, value);
        }
        return;
    case OptTimeout:
        SetHalf(m_timeoutNs, valueIndex, value);
        return;
    default:
        break;
    }
    if (valueIndex != 0) {
        return;
    }
    switch (opt) {
    case OptClockOn:
        m_edge = value == 0 ? Rising : (value == 1 ? Falling : Both);
        break;
    case OptEnableLevel:
        // The combo lists High first, so choice 0 means active high.
        m_enableHigh = value == 0;
        break;
    case OptSkipStates:
        m_skipStates = ClampOption(value, 0, 8);
        break;
    case OptStatesPerFrame:
        m_statesPerFrame = int32_t(value);
        break;
    case OptSyncRule: {
        static constexpr bool kRules[5][4] = {
            // start on rise, start on fall, end on rise, end on fall
            {true, false, false, false}, {false, true, false, false}, {true, true, false, false},
            {true, false, false, true},  {false, true, true, false},
        };
        // A choice past the table leaves the previous rule in place. Choice 3 starts a frame on
        // the rising edge and ends it on the falling one.
        if (value < 5) {
            m_startOnRise = kRules[value][0];
            m_startOnFall = kRules[value][1];
            m_endOnRise = kRules[value][2];
            m_endOnFall = kRules[value][3];
        }
        break;
    }
    case OptFieldIdles:
        m_showFieldIdles = value != 0;
        break;
    case OptFrameIdles:
        m_showFrameIdles = value != 0;
        break;
    default:
        break;
    }
}

bool Tstateparser::StartParse()
{
    m_first = true;
    if (m_timeScale < 1) {
        m_timeScale = 1;
    }
    // Skipped states are not dropped; they count as already seen. With 4 states per frame and 1
    // skipped, the counter starts at 1, so the first three states come out as plain fields and
    // complete the first frame.
    m_counter = m_skipStates;
    // The idle time-out is given in nanoseconds like every other time-out.
    m_timeoutTicks = TimeoutTicks(m_timeoutNs, m_timeScale);
    m_timeoutActive = m_timeoutTicks > 0;
    // A count of 0 or 1 does not frame by itself. Without framing, ParseFrames reports states as
    // plain fields and leaves the counter alone.
    m_framing = m_timeoutActive || m_syncUsed || m_statesPerFrame > 1;
    GetMaskEndBits(m_highBit, m_lowBit, m_dataMask);
    // States before the first sync edge are reported, since only an end edge suppresses them.
    m_suppress = false;
    m_timedOut = false;
    return m_framing;
}

int32_t Tstateparser::ParseSamples(bool, int64_t &time, int64_t &channels, TParsedRecord *records,
                                   int32_t max)
{
    const bool clock = (channels & m_clockMask) != 0;
    const bool enabled = m_enableIgnored || (((channels & m_enableMask) != 0) == m_enableHigh);
    const bool sync = m_syncUsed && (channels & m_syncMask) != 0;
    // The first sample only sets the reference levels, as no edge can be told without a previous
    // one.
    if (m_first) {
        m_first = false;
        m_clock = clock;
        m_enabled = enabled;
        m_sync = sync;
        m_lastFieldTime = time;
        return 0;
    }
    uint8_t code = 0;
    if (sync != m_sync) {
        code |= STATE_SYNCCHANGED;
    }
    if (enabled != m_enabled) {
        code |= STATE_ENABLECHANGED;
    }
    uint64_t value = 0;
    // A rising setting needs the clock high now, a falling one needs it low. The clock is followed
    // while disabled too, so enabling later with the clock already high samples nothing.
    if (enabled && clock != m_clock && (m_edge == Both || clock == (m_edge == Rising))) {
        const int64_t levels = m_dataInvert ? ~channels : channels;
        value = uint64_t(GatherBitsBetween(m_dataMask, levels, m_highBit, m_lowBit));
        code |= STATE_SAMPLED;
    }
    // Stored before the early return, so that a sample without a record still serves as the
    // reference for the next one.
    m_clock = clock;
    m_enabled = enabled;
    m_sync = sync;
    if (code == 0 || max < 1) {
        return 0;
    }
    // Level flags are added only after the check for a zero code; set earlier, they would make a
    // record of every enabled sample.
    code |= (sync ? STATE_SYNCHIGH : 0) | (enabled ? STATE_ENABLED : 0);
    records[0].Set(value, code, PREC_SAMPLE, time);
    return 1;
}

int32_t Tstateparser::ParseFrames(const TParsedRecord &record, TParsedRecord *records, int32_t max)
{
    TRecordWriter out(records, max);
    const int64_t t = record.time;
    const uint8_t code = record.Code();
    // One frame idle per quiet gap: a later record of the same gap must not repeat it at the
    // earlier time.
    if (m_timeoutActive && !m_timedOut && t - m_lastFieldTime > m_timeoutTicks) {
        // With the last field at 1000 and 500 ticks allowed, a record at 1500 changes nothing,
        // while one at 1501 puts the idle at 1500. The next reported state then starts a frame.
        m_counter = 0;
        m_timedOut = true;
        if (m_showFrameIdles) {
            out.Add(0, 0, PREC_FRAMEIDLE, m_lastFieldTime + m_timeoutTicks);
        }
    }
    bool frameEnded = false;
    if (code & STATE_SYNCCHANGED) {
        const bool rising = (code & STATE_SYNCHIGH) != 0;
        if (rising ? m_startOnRise : m_startOnFall) {
            m_counter = 0;
            m_suppress = false;
        }
        if (rising ? m_endOnRise : m_endOnFall) {
            m_counter = 0;
            // States are dropped from here until a start edge clears the flag; a time-out does not
            // clear it.
            m_suppress = true;
            frameEnded = true;
        }
    }
    // Comes after the sync edge, so a state in the same record belongs to the new frame.
    if ((code & STATE_SAMPLED) && !m_suppress) {
        const bool starts = m_framing && m_counter == 0;
        out.Add(record.Value() & 0xFFFFFFFFu, 0, starts ? PREC_FRAMESTART : PREC_FIELD, t);
        if (m_framing) {
            m_lastFieldTime = t;
            m_timedOut = false;
            // The counter also rises without a limit per frame, so that later states of a frame
            // made by sync or time-out are not taken for its start.
            if (++m_counter >= m_statesPerFrame && m_statesPerFrame > 1) {
                m_counter = 0;
                frameEnded = true;
            }
        }
    }
    // An ended frame gets a frame idle or none, never a field idle. Otherwise a record without a
    // state, such as an enable change, also adds a field idle when those are shown.
    if (frameEnded && m_showFrameIdles) {
        out.Add(0, 0, PREC_FRAMEIDLE, t);
    } else if (m_showFieldIdles && !frameEnded) {
        out.Add(0, 0, PREC_FIELDIDLE, t);
    }
    return out.Count();
}

int32_t Tstateparser::ParseSpan(const TSampleRun *runs, int32_t count, bool lastIsEnd,
                                TParsedRecord *records, int32_t max, int32_t &written)
{
    return ParseSpanOf(*this, runs, count, lastIsEnd, records, max, written);
}

} // namespace kel
