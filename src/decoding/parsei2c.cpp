#include "decoding/parsei2c.h"

#include "decoding/parserkit.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Frame-stage records of the sample-stage data, byte-end and acknowledge records.
inline void DataFrames(TRecordWriter &out, uint64_t v, int64_t t)
{
    out.Add(v, FmtData, PREC_FIELD, t);
}

inline void ByteEndFrames(TRecordWriter &out, bool showIdles, int64_t t)
{
    if (showIdles) {
        out.Add(0, 0, PREC_FIELDIDLE, t);
    }
}

inline void AckFrames(TRecordWriter &out, bool nak, bool showAcks, bool showIdles, int64_t t)
{
    if (nak) {
        out.Add(0, FmtNak, PREC_FIELD, t);
    } else if (showAcks) {
        out.Add(0, FmtAck, PREC_FIELD, t);
    }
    if (showIdles) {
        out.Add(0, 0, PREC_FIELDIDLE, t);
    }
}

inline void StartFrames(TRecordWriter &out, bool restart, bool showIdles, int64_t t)
{
    out.Add(restart ? 1 : 0, FmtStart, PREC_FRAMESTART, t);
    if (showIdles) {
        out.Add(0, 0, PREC_FIELDIDLE, t);
    }
}

inline void StopFrames(TRecordWriter &out, int64_t t)
{
    out.Add(0, FmtStop, PREC_FIELD, t);
    out.Add(0, 0, PREC_FRAMEIDLE, t);
}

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
        StartFrames(out, record.Code() == I2C_RESTART, m_showIdles, t);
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
        AckFrames(out, (v & 1) != 0, m_showAcks, m_showIdles, t);
        break;
    case I2C_DATA:
        DataFrames(out, v, t);
        break;
    case I2C_STOP:
        StopFrames(out, t);
        break;
    case I2C_TRUNCATED:
        out.Add(v, FmtTruncated, PREC_FIELD, t);
        break;
    case I2C_BYTEEND:
        ByteEndFrames(out, m_showIdles, t);
        break;
    default:
        break;
    }
    return out.Count();
}

namespace {

constexpr int32_t kBlockRuns = 512;
constexpr int32_t kBlockWords = kBlockRuns / 64;
// How far ahead of the runs it reads the mask build asks for the next ones (the first block of a
// span; the walk of a block has the next one on its way).
constexpr int32_t kAhead = 128;

// One block of runs as bit masks, bit k for the block's run k: the change pending when run k
// comes (the levels of run k - 1, or the levels pending before the block), its clock and data
// levels, whether it lasted (run k changes the levels and comes later than the glitch filter),
// and whether run k changes the levels at all. Bits beyond the block are 0.
struct TLineBits
{
    uint64_t lasted[kBlockWords + 1];
    uint64_t scl[kBlockWords + 1];
    uint64_t sda[kBlockWords + 1];
    uint64_t moved[kBlockWords + 1];
};

struct TLineSetup
{
    int64_t sclMask;
    int64_t sdaMask;
    uint32_t invert; // bit 0 SCL, bit 1 SDA
    int64_t glitch;
};

// The 64 bits of a mask from bit pos on.
inline uint64_t BitsFrom(const uint64_t *bits, int32_t pos)
{
    const int32_t w = pos >> 6;
    const int32_t o = pos & 63;
    return o == 0 ? bits[w] : (bits[w] >> o) | (bits[w + 1] << (64 - o));
}

inline uint64_t Below(int32_t n)
{
    return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
}

// Asks for the cache lines of n runs from runs on.
inline void PrefetchRuns(const TSampleRun *runs, int32_t n)
{
    for (int32_t k = 0; k < n; k += 64 / int32_t(sizeof(TSampleRun)))
        __builtin_prefetch(runs + k);
}

// Time of the last run before k that changed the levels, else `time`.
inline int64_t MovedTime(const TLineBits &b, const TSampleRun *runs, int32_t k, int64_t time)
{
    for (int32_t w = (k - 1) >> 6; k > 0 && w >= 0; --w) {
        const uint64_t m = b.moved[w] & Below(k - 64 * w);
        if (m != 0)
            return runs[64 * w + 63 - std::countl_zero(m)].time;
    }
    return time;
}

#if defined(__SSE2__)
// The high halves of the lanes of a and b: the signs of their 64-bit values in turn.
inline __m128i HighHalves(__m128i a, __m128i b)
{
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

inline __m128i Load(const TSampleRun *r)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(r));
}

// For 8 runs from r: the signs of their times less those of the runs before (of prev's high
// lane for the first) less limit, and of their channels shifted by each shift, as 16-bit
// lanes in order. prev becomes the last two runs' times.
struct TSigns8
{
    __m128i gaps;
    __m128i clocks;
    __m128i datas;
};

inline TSigns8 Signs8(const TSampleRun *r, __m128i &prev, __m128i limit, __m128i sclShift,
                      __m128i sdaShift)
{
    __m128i g[2];
    __m128i c[2];
    __m128i d[2];
    for (int32_t j = 0; j < 2; ++j) {
        const __m128i r0 = Load(r + 4 * j);
        const __m128i r1 = Load(r + 4 * j + 1);
        const __m128i r2 = Load(r + 4 * j + 2);
        const __m128i r3 = Load(r + 4 * j + 3);
        const __m128i t01 = _mm_unpacklo_epi64(r0, r1);
        const __m128i t23 = _mm_unpacklo_epi64(r2, r3);
        const __m128i c01 = _mm_unpackhi_epi64(r0, r1);
        const __m128i c23 = _mm_unpackhi_epi64(r2, r3);
        const auto before = [](__m128i a, __m128i b) {
            return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 1));
        };
        const __m128i b01 = before(prev, t01);
        const __m128i b23 = before(t01, t23);
        prev = t23;
        g[j] = HighHalves(_mm_sub_epi64(_mm_sub_epi64(t01, b01), limit),
                          _mm_sub_epi64(_mm_sub_epi64(t23, b23), limit));
        c[j] = HighHalves(_mm_sll_epi64(c01, sclShift), _mm_sll_epi64(c23, sclShift));
        d[j] = HighHalves(_mm_sll_epi64(c01, sdaShift), _mm_sll_epi64(c23, sdaShift));
    }
    return {_mm_packs_epi32(g[0], g[1]), _mm_packs_epi32(c[0], c[1]), _mm_packs_epi32(d[0], d[1])};
}
#endif

// Fills b for runs[0, n), n at most kBlockRuns, the change pending before them being `pending`
// since `time`; the span has `available` runs from runs on.
void BuildLineBits(const TSampleRun *runs, int32_t n, int32_t available, const TLineSetup &s,
                   uint32_t pending, int64_t time, TLineBits &b)
{
    // Per run: its clock and data levels, and whether it came within the glitch filter of the
    // run before (of `time` for the first).
    uint64_t scl[kBlockWords] = {};
    uint64_t sda[kBlockWords] = {};
    uint64_t brief[kBlockWords] = {};
    int32_t k = 0;
#if defined(__SSE2__)
    if (std::has_single_bit(uint64_t(s.sclMask)) && std::has_single_bit(uint64_t(s.sdaMask))) {
        // Each line's bit moved to the sign of its lane.
        const __m128i sclShift = _mm_cvtsi32_si128(63 - std::countr_zero(uint64_t(s.sclMask)));
        const __m128i sdaShift = _mm_cvtsi32_si128(63 - std::countr_zero(uint64_t(s.sdaMask)));
        const __m128i limit = _mm_set1_epi64x(s.glitch + 1);
        __m128i prev = _mm_set1_epi64x(time);
        for (; k + 16 <= n; k += 16) {
            // The lines of the runs kAhead on, while the span has them.
            if (k + kAhead + 16 <= available)
                PrefetchRuns(runs + k + kAhead, 16);
            const TSigns8 lo = Signs8(runs + k, prev, limit, sclShift, sdaShift);
            const TSigns8 hi = Signs8(runs + k + 8, prev, limit, sclShift, sdaShift);
            const auto bits16 = [](__m128i a, __m128i b) {
                return uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(a, b))));
            };
            const int32_t o = k & 63;
            brief[k >> 6] |= bits16(lo.gaps, hi.gaps) << o;
            scl[k >> 6] |= bits16(lo.clocks, hi.clocks) << o;
            sda[k >> 6] |= bits16(lo.datas, hi.datas) << o;
        }
    }
#endif
    for (int64_t before = k == 0 ? time : runs[k - 1].time; k < n; ++k) {
        const TSampleRun &r = runs[k];
        const int32_t w = k >> 6;
        const int32_t o = k & 63;
        brief[w] |= uint64_t(r.time - before <= s.glitch) << o;
        scl[w] |= uint64_t((r.channels & s.sclMask) != 0) << o;
        sda[w] |= uint64_t((r.channels & s.sdaMask) != 0) << o;
        before = r.time;
    }
    const uint64_t invertScl = (s.invert & 1) != 0 ? ~uint64_t(0) : 0;
    const uint64_t invertSda = (s.invert & 2) != 0 ? ~uint64_t(0) : 0;
    uint64_t carryScl = pending & 1;
    uint64_t carrySda = (pending >> 1) & 1;
    uint64_t carryMoved = 1;
    const int32_t words = (n + 63) / 64;
    for (int32_t w = 0; w < words; ++w) {
        const uint64_t valid = Below(n - 64 * w);
        const uint64_t levelScl = scl[w] ^ invertScl;
        const uint64_t levelSda = sda[w] ^ invertSda;
        const uint64_t pendingScl = (levelScl << 1) | carryScl;
        const uint64_t pendingSda = (levelSda << 1) | carrySda;
        const uint64_t moved = ((levelScl ^ pendingScl) | (levelSda ^ pendingSda)) & valid;
        carryScl = levelScl >> 63;
        carrySda = levelSda >> 63;
        b.scl[w] = pendingScl & valid;
        b.sda[w] = pendingSda & valid;
        b.moved[w] = moved;
        b.lasted[w] = moved & ~brief[w];
        // A run after one that left the levels as they were is timed from the last change.
        for (uint64_t x = moved & ~((moved << 1) | carryMoved); x != 0; x &= x - 1) {
            const int32_t j = 64 * w + std::countr_zero(x);
            const uint64_t bit = uint64_t(1) << (j & 63);
            b.lasted[w] = (b.lasted[w] & ~bit) |
                          (runs[j].time - MovedTime(b, runs, j, time) > s.glitch ? bit : 0);
        }
        carryMoved = moved >> 63;
    }
    for (int32_t w = words; w <= kBlockWords; ++w) {
        b.scl[w] = b.sda[w] = b.moved[w] = b.lasted[w] = 0;
    }
}

} // namespace

// The changes are decided a block of runs at a time on bit masks: the quiet ones, and the rising
// clocks that end a data byte or carry its acknowledge, whose records are written here. The
// walk stops at every other change that may report, which goes through ParseChange.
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
    const int32_t quietEnd = std::max(lastIsEnd ? count - 1 : count, 0);
    const int64_t sclMask = m_sclMask;
    const int64_t sdaMask = m_sdaMask;
    const uint32_t invert = m_invert;
    const int64_t glitch = m_glitchTicks;
    const bool showAcks = m_showAcks;
    const bool showIdles = m_showIdles;
    const int32_t truncatedMode = m_truncatedMode;
    const auto levelsOf = [=](int64_t channels) {
        return (uint32_t((channels & sclMask) != 0) | (uint32_t((channels & sdaMask) != 0) << 1)) ^
               invert;
    };
    // The run state in locals; the members are brought up to date around ParseChange.
    uint32_t levels = m_levels;
    int64_t acceptedTime = m_acceptedTime;
    uint32_t acc = m_acc;
    int32_t busState = m_busState;
    int32_t byteBits = m_bits;
    int64_t byteStart = m_byteStart;
    const auto toMembers = [&] {
        m_levels = levels;
        m_acceptedTime = acceptedTime;
        m_acc = acc;
        m_busState = busState;
        m_bits = byteBits;
        m_byteStart = byteStart;
    };
    // Rising clocks that only add their bit before the byte's last one (bits 0 to 6 of an
    // address or data byte); none outside a byte.
    const auto quietRises = [&] {
        return (busState == Address || busState == Data) && byteBits < 7 ? 7 - byteBits : 0;
    };
    int32_t left = quietRises();

    TLineBits bits;
    int32_t base = i;
    int32_t blockEnd = i;
    uint32_t basePending = 0;
    int64_t baseTime = 0;
    const TLineSetup setup{sclMask, sdaMask, invert, glitch};
    // The pending change when the block's run k comes, and its time.
    const auto pendingLevels = [&](int32_t k) {
        if (k == blockEnd - base)
            return levelsOf(runs[blockEnd - 1].channels);
        const int32_t w = k >> 6;
        const int32_t o = k & 63;
        return uint32_t((bits.scl[w] >> o) & 1) | (uint32_t((bits.sda[w] >> o) & 1) << 1);
    };
    const auto pendingTime = [&](int32_t k) {
        if (k > 0 && ((bits.moved[(k - 1) >> 6] >> ((k - 1) & 63)) & 1) != 0)
            return runs[base + k - 1].time;
        return MovedTime(bits, runs + base, k, baseTime);
    };
    const auto build = [&] {
        base = i;
        blockEnd = std::min(i + kBlockRuns, quietEnd);
        basePending = levels >> 2;
        baseTime = acceptedTime;
        BuildLineBits(runs + base, blockEnd - base, count - base, setup, basePending, baseTime,
                      bits);
        // The next block's runs come in while this one is walked.
        PrefetchRuns(runs + blockEnd, std::min(kBlockRuns, count - blockEnd));
    };

    bool open = room();
    while (open && i < quietEnd) {
        if (i == blockEnd)
            build();
        // A lasting change with the clock high is a rise when the last lasting change before
        // it left the clock low (those bits come from a carry through the changes that did not
        // last), else a START or STOP when the data changed. A rise adds its bit, or ends a
        // data byte, or carries its acknowledge; the rise that ends an address byte stops the
        // walk.
        const int32_t n = blockEnd - base;
        const int32_t from = i - base;
        int32_t stop = n;
        bool full = false;
        int32_t lastKept = -1;
        uint64_t clock = levels & LevelScl;
        uint64_t dataBefore = (levels & LevelSda) >> 1;
        for (int32_t pos = from; pos < n; pos += 64) {
            const uint64_t kept = BitsFrom(bits.lasted, pos);
            const uint64_t high = BitsFrom(bits.scl, pos);
            const uint64_t data = BitsFrom(bits.sda, pos);
            const uint64_t a = kept & high;
            const uint64_t m = ~kept | high;
            // Bit k: the clock after the last lasting change before k.
            const uint64_t before = (m + a + clock) ^ m ^ a;
            int32_t q = 64;
            for (uint64_t x = a; x != 0; x &= x - 1) {
                if (left != 0) {
                    // The rises that add their bit, up to the next clock-high change.
                    const uint64_t reports = x & before;
                    const uint64_t rises =
                        x & ~before &
                        (reports != 0 ? Below(std::countr_zero(reports)) : ~uint64_t(0));
                    if (rises != 0) {
                        if (left == 7)
                            byteStart = pendingTime(pos + std::countr_zero(rises));
                        uint64_t y = rises;
                        uint32_t v = acc;
                        int32_t l = left;
                        do {
                            v = (v << 1) | uint32_t((data >> std::countr_zero(y)) & 1);
                            y &= y - 1;
                        } while (--l != 0 && y != 0);
                        byteBits += left - l;
                        acc = v;
                        left = l;
                        x &= ~(rises ^ y);
                        if (x == 0)
                            break;
                    }
                }
                const int32_t b = std::countr_zero(x);
                const uint32_t bit = uint32_t((data >> b) & 1);
                TRecordWriter out(records + written, PARSE_MAX_RECORDS);
                if (((before >> b) & 1) == 0) {
                    if (busState == Data) {
                        // The eighth bit: the byte, then its acknowledge.
                        acc = (acc << 1) | bit;
                        DataFrames(out, acc & 0xFF, byteStart);
                        ByteEndFrames(out, showIdles, pendingTime(pos + b));
                        byteBits = 0;
                        busState = Acknowledge;
                    } else if (busState == Acknowledge) {
                        AckFrames(out, bit != 0, showAcks, showIdles, pendingTime(pos + b));
                        acc = 0;
                        byteBits = 0;
                        busState = Data;
                        byteStart = runs[base + pos + b].time;
                        left = 7;
                    } else if (busState == Idle) {
                        continue;
                    } else {
                        q = b;
                        break;
                    }
                } else {
                    const uint64_t earlier = kept & Below(b);
                    const uint64_t sda =
                        earlier != 0 ? (data >> (63 - std::countl_zero(earlier))) & 1 : dataBefore;
                    if (bit == sda)
                        continue;
                    const int64_t t = pendingTime(pos + b);
                    if (bit != 0) {
                        if ((truncatedMode == 2 && byteBits > 1) ||
                            (truncatedMode == 1 && byteBits > 0))
                            out.Add(acc & 0xFF, FmtTruncated, PREC_FIELD, byteStart);
                        StopFrames(out, t);
                        busState = Idle;
                        left = 0;
                    } else {
                        StartFrames(out, busState != Idle, showIdles, t);
                        busState = Address;
                        acc = 0;
                        left = 7;
                    }
                    byteBits = 0;
                    byteStart = runs[base + pos + b].time;
                }
                written += out.Count();
                if (!room()) {
                    q = b + 1;
                    full = true;
                    break;
                }
            }
            const uint64_t done = kept & Below(q);
            if (done != 0)
                lastKept = pos + 63 - std::countl_zero(done);
            if (q < 64 || full) {
                stop = pos + q;
                break;
            }
            if (done != 0) {
                clock = (high >> (63 - std::countl_zero(done))) & 1;
                dataBefore = (data >> (63 - std::countl_zero(done))) & 1;
            }
        }
        if (stop > from) {
            const uint32_t before = lastKept >= 0 ? pendingLevels(lastKept) : levels & 3;
            levels = before | (pendingLevels(stop) << 2);
            acceptedTime = pendingTime(stop);
        }
        i = base + stop;
        if (full)
            break;
        if (stop == n)
            continue;
        // The change that stopped the walk lasted.
        const TSampleRun *const run = runs + i;
        const int64_t t = run->time;
        const uint32_t now = levelsOf(run->channels);
        toMembers();
        frames(ParseChange(false, t, now, samples, PARSE_MAX_RECORDS));
        levels = m_levels;
        acceptedTime = m_acceptedTime;
        acc = m_acc;
        busState = m_busState;
        byteBits = m_bits;
        byteStart = m_byteStart;
        left = quietRises();
        open = room();
        ++i;
    }
    toMembers();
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
