// The CAN sample stage: glitch filter, bit timing and the frame state machine over runs.
#include "decoding/parsecan.h"

#include "decoding/parserkit.h"

#include <algorithm>

namespace kel {

namespace {

// Frame states.
enum State : int32_t
{
    StError = 0,
    StWaitIdle = 1,
    StIdle = 2,
    StBaseId = 3,
    StRtrSrr = 4,
    StIde = 5,
    StR1 = 6,
    StR0 = 7,
    StExtId = 8,
    StDlc = 10,
    StData = 11,
    StCrc = 12,
    StCrcDelim = 13,
    StAck = 14,
    StAckDelim = 15,
    StEof = 16,
    StAfterErrorDelim7 = 17,
    StAfterOverloadDelim7 = 18,
    StErrorDelim = 19,
    StOverloadDelim = 20,
    StIntermission = 21,
};

constexpr int64_t kHardSyncBits = 10;

void Item(TRecordWriter &out, uint8_t code, uint64_t value, int64_t time, bool marked = false)
{
    // Value bytes 0-4, the item code (with the error mark) in byte 6, type byte 0.
    out.Add(value & 0xFFFFFFFFFFull, uint8_t(code | (marked ? TCANparser::CAN_MARKED : 0)), 0,
            time);
}

} // namespace

int64_t TCANparser::BitAt(int64_t t0, int64_t k) const
{
    return t0 + int64_t(double(k) * m_timing.bit + 0.5);
}

int32_t TCANparser::ParseSamples(bool isLast, int64_t &time, int64_t &channels,
                                 TParsedRecord *records, int32_t max)
{
    const bool level = ((channels & m_mask) != 0) != m_invert;
    if (m_first) {
        m_first = false;
        m_pendingTime = time;
        m_pendingLevel = !level;
        m_acceptedBefore = false;
        m_ref = time;
    }
    // One change of look-ahead: a change is taken only once the next one comes more than G
    // later, so a shorter pulse is dropped.
    if (!isLast) {
        if (level == m_pendingLevel) {
            return 0;
        }
        if (time - m_pendingTime <= m_timing.glitch ||
            (m_acceptedBefore && m_acceptedLevel == m_pendingLevel)) {
            m_pendingTime = time;
            m_pendingLevel = level;
            return 0;
        }
    }
    TRecordWriter out(records, max);
    const int64_t te = m_pendingTime;
    const bool to = m_pendingLevel;
    m_acceptedLevel = to;
    m_acceptedBefore = true;
    m_pendingTime = time;
    m_pendingLevel = level;
    Edge(te, to, out);
    if (isLast && m_ref < time) {
        DecodeBits(m_ref, time, out);
    }
    return out.Count();
}

void TCANparser::DecodeBits(int64_t from, int64_t until, TRecordWriter &out)
{
    const int64_t n = int64_t(double(until - from) / m_timing.bit) + 1;
    DecodeRun(m_level, n, from, out);
    m_ref = from + int64_t(double(n) * m_timing.bit + 0.5);
}

void TCANparser::Edge(int64_t te, bool level, TRecordWriter &out)
{
    const int64_t ref0 = m_ref;
    int64_t n = 0;
    if (te > m_ref) {
        n = int64_t(double(te - m_ref) / m_timing.bit) + 1;
        DecodeBits(m_ref, te, out);
    }
    if (m_level && !level) {
        if (n < kHardSyncBits) {
            const int64_t h = (te - ref0) % m_bitRounded;
            if (h <= m_timing.rest - m_timing.jump) {
                m_ref -= m_timing.jump;
            } else if (h >= m_timing.rest + m_timing.jump) {
                m_ref += m_timing.jump;
            } else {
                m_ref = te + m_timing.samplePoint;
            }
        } else {
            m_ref = te + m_timing.samplePoint;
        }
    }
    m_level = level;
}

bool TCANparser::Accumulate(bool bit, int64_t time, int32_t bits)
{
    if (m_bitCount == 0) {
        m_fieldStart = time;
    }
    m_acc = (m_acc << 1) | (bit ? 1u : 0u);
    return ++m_bitCount == bits;
}

void TCANparser::DecodeRun(bool level, int64_t n, int64_t t0, TRecordWriter &out)
{
    // Stuffing is judged on the runs as they are on the line, stuff bits included.
    const bool stuffBit = level != m_prevLevel && m_prevLength == 5;
    m_prevLevel = level;
    m_prevLength = n;

    int64_t i = 0;
    if (m_state != StError && m_state != StWaitIdle) {
        if (!level && n >= 6 && n <= 12) {
            if (m_state >= StIdle && m_state <= StEof) {
                Item(out, CAN_ERRORFLAG, uint64_t(n), t0);
                m_state = StErrorDelim;
            } else if (m_state == StIntermission) {
                Item(out, CAN_OVERLOADFLAG, uint64_t(n), t0);
                m_state = StOverloadDelim;
            }
            return;
        }
        if (m_state <= StCrcDelim && stuffBit) {
            i = 1;
        }
        const int64_t rest = n - i;
        if (((m_state == StCrc && m_bitCount < 11) || (m_state >= StBaseId && m_state <= StData)) &&
            rest >= 6) {
            Item(out, CAN_STUFFERROR, uint64_t(rest), BitAt(t0, i), true);
            i += 5;
            m_state = StError;
        } else if (m_state == StIdle && !level && rest >= 6) {
            Item(out, CAN_ERRORFLAG, uint64_t(rest), BitAt(t0, i), true);
            i += 6;
            m_state = StError;
        }
    }

    const bool bit = level;
    while (i < n) {
        const int64_t rest = n - i;
        const int64_t now = BitAt(t0, i);
        switch (m_state) {
        case StError:
            if (level && rest >= 8) {
                Item(out, CAN_BUSIDLE, uint64_t(rest), now);
                m_state = StIdle;
            } else {
                Item(out, CAN_IDLE, uint64_t(rest), now);
                m_state = StWaitIdle;
            }
            break; // the run goes on in the new state
        case StWaitIdle:
            if (level && rest >= 8) {
                Item(out, CAN_BUSIDLE, uint64_t(rest), now);
                m_state = StIdle;
            }
            m_ide = false;
            i = n;
            break;
        case StIdle:
            if (level) {
                i = n;
                break;
            }
            Item(out, CAN_SOF, 0, now);
            m_acc = 0;
            m_bitCount = 0;
            m_rtr = false;
            m_ide = false;
            m_state = StBaseId;
            ++i;
            break;
        case StBaseId:
            if (Accumulate(bit, now, 11)) {
                Item(out, CAN_BASEID, m_acc, m_fieldStart);
                m_acc = 0;
                m_bitCount = 0;
                m_state = StRtrSrr;
            }
            ++i;
            break;
        case StRtrSrr:
            m_rtr = bit;
            m_fieldStart = now;
            m_state = m_ide ? StR1 : StIde;
            ++i;
            break;
        case StIde:
            m_ide = bit;
            if (!bit) {
                Item(out, CAN_RTR, m_rtr, m_fieldStart);
                m_state = StR0;
            } else {
                Item(out, CAN_SRR, m_rtr, m_fieldStart, !m_rtr);
                m_state = StExtId;
            }
            Item(out, CAN_IDE, bit, now);
            ++i;
            break;
        case StR1:
            Item(out, CAN_RTR, m_rtr, m_fieldStart);
            Item(out, CAN_R1, bit, now, bit);
            m_state = StR0;
            ++i;
            break;
        case StR0:
            Item(out, CAN_R0, bit, now, bit);
            m_acc = 0;
            m_bitCount = 0;
            m_state = StDlc;
            ++i;
            break;
        case StExtId:
            if (Accumulate(bit, now, 18)) {
                Item(out, CAN_EXTID, m_acc, m_fieldStart);
                m_acc = 0;
                m_bitCount = 0;
                m_state = StRtrSrr;
            }
            ++i;
            break;
        case StDlc:
            if (Accumulate(bit, now, 4)) {
                Item(out, CAN_DLC, m_acc, m_fieldStart, m_acc >= 9);
                m_dataBytes = int32_t(std::min<uint64_t>(m_acc, 8));
                m_acc = 0;
                m_bitCount = 0;
                m_state = (m_rtr || m_dataBytes == 0) ? StCrc : StData;
            }
            ++i;
            break;
        case StData:
            if (Accumulate(bit, now, 8)) {
                Item(out, CAN_DATA, m_acc, m_fieldStart);
                m_acc = 0;
                m_bitCount = 0;
                if (--m_dataBytes <= 0) {
                    m_state = StCrc;
                }
            }
            ++i;
            break;
        case StCrc:
            if (Accumulate(bit, now, 15)) {
                Item(out, CAN_CRC, m_acc, m_fieldStart);
                m_acc = 0;
                m_bitCount = 0;
                m_state = StCrcDelim;
            }
            ++i;
            break;
        case StCrcDelim:
            Item(out, CAN_CRCDELIM, bit, now, !bit);
            m_state = StAck;
            ++i;
            break;
        case StAck:
            Item(out, bit ? CAN_NOACK : CAN_ACK, bit, now);
            m_state = StAckDelim;
            ++i;
            break;
        case StAckDelim:
            Item(out, CAN_ACKDELIM, bit, now, !bit);
            m_state = StEof;
            ++i;
            break;
        case StEof:
            Item(out, CAN_EOF, uint64_t(rest), now, !(level && rest >= 6));
            m_state = (level && rest >= 6) ? StIntermission : StError;
            i += std::min<int64_t>(7, rest);
            break;
        case StIntermission:
            if (level && rest >= 3) {
                Item(out, CAN_IDLE, 3, now);
                i += 3;
                m_state = StIdle;
            } else {
                Item(out, CAN_IFSERROR, uint64_t(rest), now, true);
                i = n;
                m_state = StError;
            }
            break;
        case StErrorDelim:
        case StOverloadDelim: {
            const bool error = m_state == StErrorDelim;
            const uint8_t code = error ? CAN_ERRORDELIM : CAN_OVERLOADDELIM;
            if (!level) {
                Item(out, code, uint64_t(rest), now, true);
                i += std::min<int64_t>(8, rest);
                m_state = StError;
            } else if (rest >= 8) {
                Item(out, code, rest == 8 ? 1 : 8, now);
                i += 8;
                m_state = StIntermission;
            } else if (rest == 7) {
                Item(out, code, 1, now);
                i = n;
                m_state = error ? StAfterErrorDelim7 : StAfterOverloadDelim7;
            } else {
                Item(out, code, uint64_t(rest), now, true);
                i = n;
                m_state = StError;
            }
            break;
        }
        case StAfterErrorDelim7:
        case StAfterOverloadDelim7:
            Item(out, m_state == StAfterErrorDelim7 ? CAN_ERRORDELIM : CAN_OVERLOADDELIM,
                 uint64_t(rest), now, true);
            m_state = StError;
            ++i;
            break;
        default:
            m_state = StError;
            break;
        }
    }
}

int32_t TCANparser::ParseSpan(const TSampleRun *runs, int32_t count, bool lastIsEnd,
                              TParsedRecord *records, int32_t max, int32_t &written)
{
    return ParseSpanOf(*this, runs, count, lastIsEnd, records, max, written);
}

} // namespace kel
