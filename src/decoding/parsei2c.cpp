#include "decoding/parsei2c.h"

#include "decoding/parserkit.h"

#include <algorithm>

namespace kel {

namespace {

enum BusState
{
    Idle = 0,
    Address = 1,
    Acknowledge = 2,
    Data = 3
};

enum Row
{
    RowScl = 0,
    RowSda,
    RowGlitch,
    RowSkip,
    RowCbus,
    RowReserved0,
    RowReserved7,
    RowHsMaster,
    RowTenBit,
    RowTruncated,
    RowShowAcks,
    RowRawAddresses,
    RowShowIdles,
};

// Field formats.
enum : uint8_t
{
    FmtStart = 0,
    FmtStop = 1,
    FmtAddr = 2,
    FmtAddr8 = 3,
    FmtData = 4,
    FmtAck = 5,
    FmtNak = 6,
    FmtWrite = 7,
    FmtRead = 8,
    FmtGeneralCall = 9,
    FmtStartByte = 10,
    FmtHsMaster = 11,
    FmtCbus = 12,
    FmtReserved = 13,
    FmtTenBit = 14,
    FmtTruncated = 15,
};

} // namespace

void TI2Cparser::GetDescription(QStringList &list)
{
    list.append(QStringLiteral("I2C - Two-wire I2C bus decoder V2.0"));
}

void TI2Cparser::GetSampleOptions(QStringList &list, int32_t cfgVersion, int32_t, int32_t)
{
    if (cfgVersion > 2) {
        return;
    }
    if (cfgVersion == 2) {
        list << QStringLiteral("Clock(SCL),CHANDATSELECT,1,1,1,true,false,false,0")
             << QStringLiteral("Data(SDA),CHANDATSELECT,2,1,1,true,false,false,0");
    } else {
        list << QStringLiteral("Clock(SCL),chanselect,1,1,1,true,false")
             << QStringLiteral("Data(SDA),chanselect,2,1,1,true,false");
    }
    list << QStringLiteral("Glitch Filter,slider,50,10,50,10,dec")
         << QStringLiteral("Skip Bits (to sync partial frame),slider,0,0,8,1,dec")
         << QStringLiteral("Decode Addr 000-0001-d as,radio,0,Start CBUS,Normal Address")
         << QStringLiteral("Decode Addr 000-001X-d as,radio,0,Reserved Address,Normal Address")
         << QStringLiteral("Decode Addr 111-11XX-d as,radio,0,Reserved Address,Normal Address")
         << QStringLiteral("Decode HS Master Codes as,radio,0,HSMast<3b>,Normal Address")
         << QStringLiteral("Decode 10bit Codes as,radio,0,10bitHigh <2b>,Normal Address")
         << QStringLiteral("Truncated fields,radio,0,Ignore,Show if > 0 bits,Show if > 1 bits");
}

void TI2Cparser::GetFrameOptions(QStringList &list, int32_t, int32_t, int32_t)
{
    list << QStringLiteral("Show ACKs,checkbox,false")
         << QStringLiteral("Show Addresses as,radio,0,Decoded 7bit,Raw 8bit (Addr+Dir)")
         << QStringLiteral("Show IDLEs,checkbox,false");
}

void TI2Cparser::GetLookupTables(QStringList &list)
{
    list << QStringLiteral("0,0,S") << QStringLiteral("0,1,Sr") << QStringLiteral("1,0,W")
         << QStringLiteral("1,1,R");
}

void TI2Cparser::GetFieldFormats(QStringList &list)
{
    list << QStringLiteral("START,Green,BLACK,{0%0:0}") << QStringLiteral("STOP,YELLOW,BLACK,P")
         << QStringLiteral("Addr,Green,BLACK,{7:1}")
         << QStringLiteral("Addr8,Green,BLACK,{7:0} ({1%0:0})") << QStringLiteral("Data,,,{7:0}")
         << QStringLiteral("Ack,C0C0C0,BLACK,A") << QStringLiteral("Nak,YELLOW,BLACK,N")
         << QStringLiteral("WRITE,BLUE,WHITE,W") << QStringLiteral("READ,006000,WHITE,R")
         << QStringLiteral("General-CALL,Green,Black,Gen-Call")
         << QStringLiteral("START-BYTE,Green,Black,START")
         << QStringLiteral("HS-Master,Green,Black,HSMaster:{2:0}")
         << QStringLiteral("CBUS,C0C0C0,Black,CBUS (ignored until next START)")
         << QStringLiteral("Reserved,Green,Black,Reserved:{7:1}")
         << QStringLiteral("10bitMode,Green,Black,10bitMode:{2:1}")
         << QStringLiteral("Truncated,E0E0E0,Black,T:{7:1}");
}

void TI2Cparser::SetRunParam(int32_t group, int32_t, uint32_t value)
{
    if (group == 0) {
        m_timeScale = value;
    }
}

void TI2Cparser::SetOption(int32_t row, int32_t valueIndex, uint32_t value, int32_t cfgVersion,
                           int32_t, int32_t)
{
    if (cfgVersion > 2) {
        row += RowShowAcks; // only the frame options are listed
        if (row < RowShowAcks) {
            return;
        }
    }
    const bool first = valueIndex == 0;
    switch (row) {
    case RowScl:
    case RowSda: {
        int64_t &mask = row == RowScl ? m_sclMask : m_sdaMask;
        if (first) {
            (row == RowScl ? m_sclInvert : m_sdaInvert) = value != 0;
        } else {
            SetMaskValue(mask, valueIndex, value);
        }
        break;
    }
    case RowGlitch:
        if (first) {
            m_glitchNs = ClampOption(value, 0, INT32_MAX);
        }
        break;
    case RowSkip:
        if (first) {
            m_skipBits = ClampOption(value, 0, 8);
        }
        break;
    case RowCbus:
    case RowReserved0:
    case RowReserved7:
    case RowHsMaster:
    case RowTenBit: {
        bool *switches[] = {&m_cbus, &m_reserved0, &m_reserved7, &m_hsMaster, &m_tenBit};
        if (first) {
            *switches[row - RowCbus] = value == 0;
        }
        break;
    }
    case RowTruncated:
        if (first && value <= 2) {
            m_truncatedMode = int32_t(value);
        }
        break;
    case RowShowAcks:
        if (first) {
            m_showAcks = value != 0;
        }
        break;
    case RowRawAddresses:
        if (first) {
            m_rawAddresses = value != 0;
        }
        break;
    case RowShowIdles:
        if (first) {
            m_showIdles = value != 0;
        }
        break;
    default:
        break;
    }
}

bool TI2Cparser::StartParse()
{
    m_first = true;
    if (m_timeScale < 1) {
        m_timeScale = 1;
    }
    m_glitchTicks = m_glitchNs * m_timeScale;
    m_invert = (m_sclInvert ? LevelScl : 0) | (m_sdaInvert ? LevelSda : 0);
    m_bits = m_skipBits;
    m_busState = m_skipBits == 0 ? Idle : (m_skipBits == 8 ? Acknowledge : Data);
    m_acc = 0;
    UpdateCounting();
    return true;
}

inline void TI2Cparser::UpdateCounting()
{
    m_counting =
        uint32_t((m_busState == Address || m_busState == Data) && m_bits > 0 && m_bits < 7);
}

bool TI2Cparser::TruncatedPending() const
{
    return (m_truncatedMode == 2 && m_bits > 1) || (m_truncatedMode == 1 && m_bits > 0);
}

inline void TI2Cparser::EndDataByte(TRecordWriter &out, int64_t t)
{
    out.Add(m_acc & 0xFF, I2C_DATA, PREC_SAMPLE, m_byteStart);
    out.Add(0, I2C_BYTEEND, PREC_SAMPLE, t);
    m_bits = 0;
    m_busState = Acknowledge;
}

inline void TI2Cparser::AcknowledgeBit(TRecordWriter &out, bool nak, int64_t t, int64_t next)
{
    out.Add(nak ? 1 : 0, I2C_ACK, PREC_SAMPLE, t);
    m_acc = 0;
    m_bits = 0;
    m_busState = Data;
    m_byteStart = next;
}

int32_t TI2Cparser::ParseSamples(bool isLast, int64_t &time, int64_t &channels,
                                 TParsedRecord *records, int32_t max)
{
    const uint32_t now =
        (uint32_t((channels & m_sclMask) != 0) | (uint32_t((channels & m_sdaMask) != 0) << 1)) ^
        m_invert;
    const uint32_t levels = m_levels;
    if (m_first) {
        m_first = false;
        m_levels = now | (now << 2);
        m_acceptedTime = time;
        m_byteStart = time;
        return 0;
    }
    if (isLast) {
        return ParseChange(isLast, time, now, records, max);
    }
    const uint32_t accepted = levels >> 2;
    if (now == accepted) {
        return 0;
    }
    const int64_t t = time;
    if (t - m_acceptedTime <= m_glitchTicks) {
        // The previous change did not last: forget it, keep the levels before it.
        m_levels = (levels & 3) | (now << 2);
        m_acceptedTime = t;
        return 0;
    }
    // Most changes report nothing: the clock falls or stays low, or rises inside a byte.
    if ((accepted & LevelScl) == 0 || ((levels & LevelScl) == 0 && m_counting != 0)) {
        if ((accepted & LevelScl) != 0) {
            m_acc = (m_acc << 1) | (accepted >> 1);
            m_counting = uint32_t(++m_bits < 7);
        }
        m_levels = accepted | (now << 2);
        m_acceptedTime = t;
        return 0;
    }
    return ParseChange(false, t, now, records, max);
}

int32_t TI2Cparser::ParseChange(bool isLast, int64_t time, uint32_t now, TParsedRecord *records,
                                int32_t max)
{
    TRecordWriter out(records, max);
    const bool beforeScl = (m_levels & LevelScl) != 0;
    const bool beforeSda = (m_levels & LevelSda) != 0;
    const bool afterScl = ((m_levels >> 2) & LevelScl) != 0;
    const bool afterSda = ((m_levels >> 2) & LevelSda) != 0;
    const int64_t t = m_acceptedTime;
    if (beforeScl && afterScl) {
        if (beforeSda != afterSda) {
            if (afterSda) {
                if (TruncatedPending()) {
                    out.Add(m_acc & 0xFF, I2C_TRUNCATED, PREC_SAMPLE, m_byteStart);
                }
                out.Add(0, I2C_STOP, PREC_SAMPLE, t);
                m_busState = Idle;
            } else {
                out.Add(0, m_busState == Idle ? I2C_START : I2C_RESTART, PREC_SAMPLE, t);
                m_busState = Address;
                m_acc = 0;
            }
            m_bits = 0;
            m_byteStart = time;
        }
    } else if (!beforeScl && afterScl) {
        switch (m_busState) {
        case Address:
        case Data:
            m_acc = (m_acc << 1) | (afterSda ? 1u : 0u);
            if (++m_bits == 1) {
                m_byteStart = t;
            }
            if (m_bits < 8) {
                break;
            }
            if (m_busState == Data) {
                EndDataByte(out, t);
            } else {
                const uint32_t b = m_acc & 0xFF;
                const uint32_t a = b >> 1;
                uint8_t code = I2C_ADDRESS;
                m_busState = Acknowledge;
                // The byte is reported whole: a STOP before the next byte must not report it
                // again as truncated at the same time.
                m_bits = 0;
                if (b == 0) {
                    code = I2C_GENERALCALL;
                } else if (b == 1) {
                    code = I2C_STARTBYTE;
                } else if (m_cbus && a == 1) {
                    code = I2C_CBUS;
                    m_busState = Idle;
                } else if (m_hsMaster && (b & 0xF8) == 8) {
                    code = I2C_HSMASTER;
                } else if (m_reserved0 && (a == 2 || a == 3)) {
                    code = I2C_RESERVED;
                } else if (m_reserved7 && a >= 0x7C) {
                    code = I2C_RESERVED;
                } else if (m_tenBit && (a & 0x7C) == 0x78) {
                    code = I2C_TENBIT;
                }
                out.Add(b, code, PREC_SAMPLE, m_byteStart);
                if (code == I2C_RESERVED || code == I2C_TENBIT || code == I2C_ADDRESS) {
                    out.Add(b, I2C_RW, PREC_SAMPLE, t);
                } else {
                    out.Add(0, I2C_BYTEEND, PREC_SAMPLE, t);
                }
            }
            break;
        case Acknowledge:
            AcknowledgeBit(out, afterSda, t, time);
            break;
        default:
            break;
        }
    }
    if (isLast && out.Count() == 0 && TruncatedPending()) {
        out.Add(m_acc & 0xFF, I2C_TRUNCATED, PREC_SAMPLE, m_byteStart);
    }
    m_levels = (m_levels >> 2) | (now << 2);
    m_acceptedTime = time;
    UpdateCounting();
    return out.Count();
}

int32_t TI2Cparser::ParseFrames(const TParsedRecord &record, TParsedRecord *records, int32_t max)
{
    TRecordWriter out(records, max);
    const int64_t t = record.time;
    const uint64_t v = record.Value();
    switch (record.Code()) {
    case I2C_START:
    case I2C_RESTART:
        out.Add(record.Code() == I2C_RESTART ? 1 : 0, FmtStart, PREC_FRAMESTART, t);
        if (m_showIdles) {
            out.Add(0, 0, PREC_FIELDIDLE, t);
        }
        break;
    case I2C_ADDRESS:
        out.Add(v, m_rawAddresses ? FmtAddr8 : FmtAddr, PREC_FIELD, t);
        break;
    case I2C_GENERALCALL:
        out.Add(v, FmtGeneralCall, PREC_FIELD, t);
        break;
    case I2C_STARTBYTE:
        out.Add(v, FmtStartByte, PREC_FIELD, t);
        break;
    case I2C_CBUS:
        out.Add(v, FmtCbus, PREC_FIELD, t);
        break;
    case I2C_HSMASTER:
        out.Add(v, FmtHsMaster, PREC_FIELD, t);
        break;
    case I2C_RESERVED:
        out.Add(v, FmtReserved, PREC_FIELD, t);
        break;
    case I2C_TENBIT:
        out.Add(v, FmtTenBit, PREC_FIELD, t);
        break;
    case I2C_RW:
        if (!m_rawAddresses) {
            out.Add(0, (v & 1) ? FmtRead : FmtWrite, PREC_FIELD, t);
            if (m_showIdles) {
                out.Add(0, 0, PREC_FIELDIDLE, t);
            }
        }
        break;
    case I2C_ACK:
        if (v & 1) {
            out.Add(0, FmtNak, PREC_FIELD, t);
        } else if (m_showAcks) {
            out.Add(0, FmtAck, PREC_FIELD, t);
        }
        if (m_showIdles) {
            out.Add(0, 0, PREC_FIELDIDLE, t);
        }
        break;
    case I2C_DATA:
        out.Add(v, FmtData, PREC_FIELD, t);
        break;
    case I2C_STOP:
        out.Add(0, FmtStop, PREC_FIELD, t);
        out.Add(0, 0, PREC_FRAMEIDLE, t);
        break;
    case I2C_TRUNCATED:
        out.Add(v, FmtTruncated, PREC_FIELD, t);
        break;
    case I2C_BYTEEND:
        if (m_showIdles) {
            out.Add(0, 0, PREC_FIELDIDLE, t);
        }
        break;
    default:
        break;
    }
    return out.Count();
}

// ParseSamples' quiet path runs here with the run state in locals; the first change of a run,
// the end of the data and every change that may report go through the members.
int32_t TI2Cparser::ParseSpan(const TSampleRun *runs, int32_t count, bool lastIsEnd,
                              TParsedRecord *records, int32_t max, int32_t &written)
{
    TParsedRecord samples[PARSE_MAX_RECORDS];
    const auto frames = [&](int32_t n) {
        for (int32_t k = 0; k < n; ++k)
            written += TI2Cparser::ParseFrames(samples[k], records + written, PARSE_MAX_RECORDS);
    };
    const auto room = [&] { return max - written >= PARSE_SPAN_RESERVE; };
    int32_t i = 0;
    if (m_first && i < count && room()) {
        int64_t time = runs[0].time;
        int64_t channels = runs[0].channels;
        frames(TI2Cparser::ParseSamples(lastIsEnd && count == 1, time, channels, samples,
                                        PARSE_MAX_RECORDS));
        ++i;
    }
    const int32_t quietEnd = lastIsEnd ? count - 1 : count;
    const TSampleRun *const quietStop = runs + std::max(quietEnd, 0);
    const int64_t sclMask = m_sclMask;
    const int64_t sdaMask = m_sdaMask;
    const uint32_t invert = m_invert;
    const int64_t glitch = m_glitchTicks;
    const auto levelsOf = [=](int64_t channels) {
        return (uint32_t((channels & sclMask) != 0) | (uint32_t((channels & sdaMask) != 0) << 1)) ^
               invert;
    };
    uint32_t levels = m_levels;
    int64_t acceptedTime = m_acceptedTime;
    uint32_t acc = m_acc;
    // Rising clocks that only add their bit before the byte's last one (bits 0 to 6 of an
    // address or data byte); none outside a byte.
    const auto quietRises = [this] {
        return (m_busState == Address || m_busState == Data) && m_bits < 7 ? 7 - m_bits : 0;
    };
    // Time of the rising clock that took the count of quiet rises from each value: every
    // change writes its pending time at the current count, the last write to a count is
    // the rise that leaves it.
    int64_t riseTimes[8];
    int32_t left = quietRises();
    bool open = room();
    while (open && i < quietEnd) {
        const int32_t leftBefore = left;
        // The quiet changes, up to the next one that may report. Which change comes follows
        // the data, so the loop decides them without a branch: a pending change that did not
        // last is forgotten (the levels before it stay); one that lasted is quiet when the
        // clock is low after it, or when it is a rising clock with bits left in the byte,
        // whose bit is shifted in.
        const TSampleRun *run = runs + i;
        for (; run != quietStop; ++run) {
            riseTimes[left] = acceptedTime;
            const int64_t t = run->time;
            const uint32_t now = levelsOf(run->channels);
            const uint32_t accepted = levels >> 2;
            if (now == accepted)
                continue;
            const uint32_t lasted = uint32_t(t - acceptedTime > glitch);
            const uint32_t rise = accepted & ~levels & lasted & LevelScl;
            const int32_t nextLeft = left - int32_t(rise);
            // Reports: the clock stays high (START, STOP) or rises with no bit left.
            if ((accepted & levels & lasted & LevelScl) | (uint32_t(nextLeft) >> 31))
                break;
            left = nextLeft;
            acc = (acc << rise) | (rise & (accepted >> 1));
            const uint32_t before = levels & 3;
            levels = (before ^ ((before ^ accepted) & (0u - lasted))) | (now << 2);
            acceptedTime = t;
        }
        m_bits += leftBefore - left;
        if (leftBefore == 7 && left < 7)
            m_byteStart = riseTimes[7];
        i = int32_t(run - runs);
        if (i == quietEnd)
            break;
        // The change that stopped the loop lasted.
        const int64_t t = run->time;
        const uint32_t now = levelsOf(run->channels);
        const uint32_t accepted = levels >> 2;
        const uint32_t rise = accepted & ~levels & LevelScl;
        // Rising clocks that end a data byte or carry its acknowledge are decided here too,
        // the rest in ParseChange.
        const bool sda = (accepted & LevelSda) != 0;
        if (rise != 0 && (m_busState == Acknowledge || (m_busState == Data && m_bits == 7))) {
            TRecordWriter out(samples, PARSE_MAX_RECORDS);
            if (m_busState == Acknowledge) {
                AcknowledgeBit(out, sda, acceptedTime, t);
                acc = 0;
                left = 7;
            } else {
                m_acc = acc = (acc << 1) | uint32_t(sda);
                EndDataByte(out, acceptedTime);
                left = 0;
            }
            frames(out.Count());
        } else {
            m_levels = levels;
            m_acceptedTime = acceptedTime;
            m_acc = acc;
            frames(ParseChange(false, t, now, samples, PARSE_MAX_RECORDS));
            acc = m_acc;
            left = quietRises();
        }
        levels = accepted | (now << 2);
        acceptedTime = t;
        open = room();
        ++i;
    }
    m_levels = levels;
    m_acceptedTime = acceptedTime;
    m_acc = acc;
    UpdateCounting();
    if (i == quietEnd && i < count && room()) {
        int64_t time = runs[i].time;
        int64_t channels = runs[i].channels;
        frames(TI2Cparser::ParseSamples(true, time, channels, samples, PARSE_MAX_RECORDS));
        ++i;
    }
    return i;
}

} // namespace kel
