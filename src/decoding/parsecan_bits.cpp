// The CAN sample stage (glitch filter, bit timing, the frame state machine over runs) and the
// frame stage's mapping of its items; the span entry point runs both with the state in locals.
#include "decoding/parsecan.h"

#include "decoding/parserkit.h"

#include <algorithm>

namespace kel {

namespace {

// Frame states.
enum State : int32_t
{
    // The numbers carry meaning: DecodeRun tests ranges such as StIdle to StEof and StBaseId to
    // StData, and kFieldWidth is indexed by state. Renumbering or inserting a state means
    // rechecking both.
    StError = 0,
    StWaitIdle = 1,
    StIdle = 2,
    StBaseId = 3,
    StRtrSrr = 4,
    // Reached only in extended frames, after the second pass through StRtrSrr; base frames go from
    // StIde straight to StR0.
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
    // The two "7" states remember that a delimiter's recessive run ended one bit short of eight,
    // so the next run's first bit can be judged against it.
    StAfterErrorDelim7 = 17,
    StAfterOverloadDelim7 = 18,
    StErrorDelim = 19,
    StOverloadDelim = 20,
    StIntermission = 21,
};

// Field formats.
enum : uint8_t
{
    FmtUnknown = 0,
    FmtBaseId,
    FmtSrr,
    FmtFrameType,
    FmtRtr,
    FmtIde,
    FmtR1,
    FmtR0,
    FmtExtId,
    FmtDlc,
    FmtInvalidDlc,
    FmtData,
    FmtCrc,
    FmtCrcDelim,
    FmtAck,
    FmtNak,
    FmtAckDelim,
    FmtEof,
    FmtSof,
    FmtOverload,
    FmtErrorFrame,
    FmtFormError,
    FmtErrorDelim,
    FmtOverloadDelim,
};

// Form-error numbers of lookup table 1.
enum : uint8_t
{
    // formError puts these numbers in the low byte of a record's value, so they must stay in step
    // with the table's entries.
    ErrSrr = 1,
    ErrR1,
    ErrR0,
    ErrCrcDelim,
    ErrAckDelim,
    ErrEof,
    ErrErrorDelim,
    ErrOverloadDelim,
    ErrIntermission,
    ErrBitStuff,
    ErrOverload,
    ErrErrorFrame,
};

// A recessive run of at least this many bits makes the next falling edge restart the bit timing
// outright; after a shorter run Edge corrects it by phase.
constexpr int64_t kHardSyncBits = 10;

#define KEL_CAN_INLINE inline __attribute__((always_inline))
// Goes after a lambda's parameter list, where the `inline` keyword of the macro above is not
// allowed.
#define KEL_CAN_LAMBDA_INLINE __attribute__((always_inline))

// Bits of the fields that are read a run at a time, by frame state (0: not such a field).
constexpr int32_t kFieldWidth[32] = {0, 0, 0, 11, 0, 0, 0, 0, 18, 0, 4, 8, 15};

// Below this many ticks, times of a whole-tick bit worked out in integers equal the rounded
// double products and quotients.
constexpr int64_t kExactTicks = int64_t(1) << 50;

// Value bits of a sample-stage item and of what the frame stage reads of it.
constexpr uint64_t kItemValueMask = 0xFFFFFFFFFFull;
// 36 bits, four fewer than an item carries. ParseFrames and ParseSpan both apply this cut, so the
// two paths hand FrameRecords the same value.
constexpr uint64_t kFrameValueMask = 0xFFFFFFFFFull;

// The frame stage's records of one sample-stage item (value already cut to 36 bits).
KEL_CAN_INLINE void FrameRecords(uint8_t code, bool marked, uint64_t value, int64_t t,
                                 const TCANparser::Setup &c, TRecordWriter &out)
{
    auto field = [&](uint8_t format) { out.Add(value, format, PREC_FIELD, t); };
    // The error number replaces the low byte and the higher bits of the value stay. A stuff error
    // over 300 bits (0x12C) becomes 0x10A, 10 being ErrBitStuff.
    auto formError = [&](uint8_t error, uint8_t type = PREC_FIELD) {
        out.Add((value & ~uint64_t(0xFF)) | error, FmtFormError, type, t);
    };
    auto frameIdle = [&] { out.Add(0, 0, PREC_FRAMEIDLE, t); };

    switch (code) {
    case 0:
        field(FmtUnknown);
        break;
    case TCANparser::CAN_BASEID:
        field(FmtBaseId);
        break;
    case TCANparser::CAN_SRR:
        // A marked item is reported whatever the display options say; they hide only the
        // well-formed bit.
        if (marked) {
            formError(ErrSrr);
        } else if (c.showControl) {
            field(FmtSrr);
        }
        break;
    case TCANparser::CAN_RTR:
        // This bit yields a record under either setting, since it tells data from remote frames;
        // the option picks just the format.
        field(c.showControl ? FmtRtr : FmtFrameType);
        break;
    case TCANparser::CAN_IDE:
        if (c.showControl) {
            field(FmtIde);
        }
        break;
    case TCANparser::CAN_R1:
    case TCANparser::CAN_R0:
        if (marked) {
            formError(code == TCANparser::CAN_R1 ? ErrR1 : ErrR0);
        } else if (c.showControl) {
            field(code == TCANparser::CAN_R1 ? FmtR1 : FmtR0);
        }
        break;
    case TCANparser::CAN_EXTID:
        field(FmtExtId);
        break;
    case TCANparser::CAN_DLC:
        // An invalid length keeps its value and changes only its format, so the reader still sees
        // the code received.
        field(marked ? FmtInvalidDlc : FmtDlc);
        break;
    case TCANparser::CAN_DATA:
        field(FmtData);
        break;
    case TCANparser::CAN_CRC:
        if (c.showCrc) {
            field(FmtCrc);
        }
        break;
    case TCANparser::CAN_CRCDELIM:
        if (marked) {
            formError(ErrCrcDelim);
        } else if (c.showCrc && c.showDelimiters) {
            // A good CRC delimiter needs both options, as it belongs to the CRC display and to the
            // delimiters.
            field(FmtCrcDelim);
        }
        break;
    case TCANparser::CAN_ACK:
        field(FmtAck);
        break;
    case TCANparser::CAN_NOACK:
        field(FmtNak);
        break;
    case TCANparser::CAN_ACKDELIM:
    case TCANparser::CAN_EOF:
        if (marked) {
            formError(code == TCANparser::CAN_ACKDELIM ? ErrAckDelim : ErrEof);
        } else if (c.showDelimiters) {
            field(code == TCANparser::CAN_ACKDELIM ? FmtAckDelim : FmtEof);
        }
        break;
    case TCANparser::CAN_ERRORDELIM:
    case TCANparser::CAN_OVERLOADDELIM:
        if (marked) {
            formError(code == TCANparser::CAN_ERRORDELIM ? ErrErrorDelim : ErrOverloadDelim);
        } else {
            // The option hides the delimiter field but not the idle record after it, which is what
            // closes the error or overload frame. The marked branch writes no idle record here;
            // the item that StError issues next supplies it.
            if (c.showDelimiters) {
                field(code == TCANparser::CAN_ERRORDELIM ? FmtErrorDelim : FmtOverloadDelim);
            }
            frameIdle();
        }
        break;
    case TCANparser::CAN_SOF:
        out.Add(value, FmtSof, PREC_FRAMESTART, t);
        break;
    case TCANparser::CAN_OVERLOADFLAG:
        out.Add(value, FmtOverload, PREC_FRAMESTART, t);
        break;
    case TCANparser::CAN_ERRORFLAG:
        // DecodeRun marks the flag when a dominant run of more than 12 bits hits an idle bus;
        // flags of 6 to 12 bits come unmarked.
        if (marked) {
            formError(ErrErrorFrame, PREC_FRAMESTART);
        } else {
            out.Add(value, FmtErrorFrame, PREC_FRAMESTART, t);
        }
        break;
    case TCANparser::CAN_IDLE:
    case TCANparser::CAN_BUSIDLE:
        frameIdle();
        break;
    case TCANparser::CAN_IFSERROR:
        formError(ErrIntermission, PREC_FRAMESTART);
        break;
    case TCANparser::CAN_STUFFERROR:
        formError(ErrBitStuff, PREC_FRAMESTART);
        break;
    default:
        break;
    }
}

// The sample stage over one run's state; Emit takes (code, value, time, marked) of each item.
// Bits are taken a run at a time: a field takes as many of a run's bits as it still needs at
// once, and a time is worked out only where an item or a field starts.
template <class Emit> class TCanLine
{
public:
    // The line state is copied in and the caller must copy `s` back afterwards, while the setup is
    // held by reference and must outlive this object. bitTicks must not be zero, as it divides
    // here.
    TCanLine(const TCANparser::Setup &c, const TCANparser::LineState &s, Emit sink)
        : s(s), m_c(c), m_inverse(1.0 / c.bit), m_exactBits(kExactTicks / c.bitTicks), m_emit(sink)
    {}

    // Takes one sample, settles the pending change through the glitch filter and passes an
    // accepted one to Edge. With isLast the pending change is taken at once and the run after it
    // is decoded up to `time`, as no later edge will close it.
    KEL_CAN_INLINE void Transition(bool isLast, int64_t time, int64_t channels)
    {
        const bool level = ((channels & m_c.mask) != 0) != m_c.invert;
        // Pending starts as the opposite level at the same time, so with a filter of zero or more
        // the first sample falls into the "too short" branch below and simply becomes the pending
        // change.
        if (s.first) {
            s.first = false;
            s.pendingTime = time;
            s.pendingLevel = !level;
            s.acceptedBefore = false;
            s.ref = time;
        }
        // One change of look-ahead: a change is taken only once the next one comes more than G
        // later, so a shorter pulse is dropped.
        if (!isLast) {
            // The pending level still holds; its original time is kept so that its full length
            // counts against the filter.
            if (level == s.pendingLevel) {
                return;
            }
            // The second test removes the edge left behind by a dropped pulse. With glitch 5 and
            // high accepted, low at 100 and high at 103 drops the low; when low comes at 200, the
            // pending high equals the accepted level and is skipped too, so the high run stays
            // whole.
            if (time - s.pendingTime <= m_c.glitch ||
                (s.acceptedBefore && s.acceptedLevel == s.pendingLevel)) {
                s.pendingTime = time;
                s.pendingLevel = level;
                return;
            }
        }
        // Saved before the new sample overwrites the pending change, because Edge works on the old
        // one.
        const int64_t te = s.pendingTime;
        const bool to = s.pendingLevel;
        s.acceptedLevel = to;
        s.acceptedBefore = true;
        s.pendingTime = time;
        s.pendingLevel = level;
        Edge(te, to);
        // BitsIn needs a positive stretch, so nothing is decoded when the next sample point is not
        // before the end.
        if (isLast && s.ref < time) {
            const int64_t n = BitsIn(time - s.ref);
            DecodeRun(s.level, n, s.ref);
            s.ref += Ticks(n);
        }
    }

    TCANparser::LineState s;

private:
    // Bits of a stretch of d > 0 ticks: its whole bits and the one it ends in.
    int64_t BitsIn(int64_t d) const
    {
        // The product with the inverse can land one off the true quotient, so it is corrected by
        // integer comparison. As `ref` is a sample point, the result counts the sample points
        // passed: with 100-tick bits, 250 ticks give q = 2 and 3 bits, sampled at 0, 100 and 200.
        if (m_c.wholeBit && d < kExactTicks) {
            const int64_t b = m_c.bitTicks;
            int64_t q = int64_t(double(d) * m_inverse);
            if (q * b > d) {
                --q;
            } else if ((q + 1) * b <= d) {
                ++q;
            }
            return q + 1;
        }
        return int64_t(double(d) / m_c.bit) + 1;
    }

    // The ticks of k bits, rounded.
    int64_t Ticks(int64_t k) const
    {
        // Below m_exactBits the product stays within kExactTicks, so the integer result matches
        // the rounded one.
        if (m_c.wholeBit && k < m_exactBits) {
            return k * m_c.bitTicks;
        }
        return int64_t(double(k) * m_c.bit + 0.5);
    }

    // Item times are sample points, not bit edges, since t0 is the run's first sample point.
    int64_t At(int64_t t0, int64_t k) const { return t0 + Ticks(k); }

    KEL_CAN_INLINE void Item(uint8_t code, uint64_t value, int64_t time, bool marked = false)
    {
        m_emit(code, value, time, marked);
    }

    // Closes the run that ends at `te`, then moves `ref` to the first sample point of the next run
    // and corrects it on recessive-to-dominant edges. s.level must keep the old level until the
    // end, as both the decoding and the edge test read it.
    KEL_CAN_INLINE void Edge(int64_t te, bool level)
    {
        const int64_t ref0 = s.ref;
        const int64_t d = te - ref0;
        int64_t n = 0;
        // An edge at or before the next sample point ends a stretch holding no sample, so no bits
        // are decoded and `ref` stays.
        if (d > 0) {
            n = BitsIn(d);
            if (!QuietRun(s.level, n, ref0)) {
                DecodeRun(s.level, n, ref0);
            }
            s.ref = ref0 + Ticks(n);
        }
        if (s.level && !level) {
            if (n < kHardSyncBits) {
                const int64_t b = m_c.bitTicks;
                int64_t h = 0;
                // Gives the same as d % b without a division: h is how far the edge lies past the
                // last sample point, or negative when it came before `ref`.
                if (m_c.wholeBit && d > -b && d < kExactTicks) {
                    h = d > 0 ? d - (n - 1) * b : d;
                } else {
                    h = d % b;
                }
                // Example with bit 100, rest 25, jump 5 and samplePoint 75: h = 15 moves `ref`
                // back 5 ticks, h = 32 moves it forward 5, and h = 27, between the limits 20 and
                // 30, places it 75 ticks after the edge.
                if (h <= m_c.rest - m_c.jump) {
                    s.ref -= m_c.jump;
                } else if (h >= m_c.rest + m_c.jump) {
                    s.ref += m_c.jump;
                } else {
                    s.ref = te + m_c.samplePoint;
                }
            } else {
                s.ref = te + m_c.samplePoint;
            }
        }
        s.level = level;
    }

    // Takes the bits a field of `width` bits still needs from the run's rest at i; true when
    // the field is complete.
    bool Take(bool level, int64_t rest, int64_t &i, int64_t t0, int32_t width)
    {
        // Surplus bits stay in the run for the next state: with 9 of 11 bits in, a run of 4 gives
        // 2 here and leaves 2.
        const int32_t k = int32_t(std::min<int64_t>(rest, width - s.bitCount));
        if (s.bitCount == 0) {
            s.fieldStart = At(t0, i);
        }
        // Appends k equal bits, first received highest: 101 followed by three recessive bits
        // becomes 101111.
        s.acc = (s.acc << k) | ((uint64_t(1) << k) - 1) * uint64_t(level);
        s.bitCount += k;
        i += k;
        return s.bitCount == width;
    }

    // The common run inside a field: at most five bits (no stuff error, no error flag), all of
    // them (after a stuff bit) taken by the field without completing it. False leaves the run
    // to DecodeRun untouched.
    KEL_CAN_INLINE bool QuietRun(bool level, int64_t n, int64_t t0)
    {
        const int32_t width = kFieldWidth[s.state & 31];
        const int64_t stuff = int64_t(level != s.prevLevel && s.prevLength == 5);
        const int64_t k = n - stuff;
        // All refusals come before the first write to `s`, so DecodeRun can take the same run from
        // its start. A run that would complete the field is refused because an item must then be
        // issued.
        if (width == 0 || n > 5 || s.bitCount + k >= width) {
            return false;
        }
        s.prevLevel = level;
        s.prevLength = n;
        // A run made of nothing but the stuff bit has k = 0; the field has not begun, so its start
        // is left alone and the shift below changes nothing.
        s.fieldStart = s.bitCount == 0 && k > 0 ? At(t0, stuff) : s.fieldStart;
        s.acc = (s.acc << k) | ((uint64_t(1) << k) - 1) * uint64_t(level);
        s.bitCount += int32_t(k);
        return true;
    }

    // Call it after the item is issued, since it wipes the value; Take relies on a zero bitCount
    // to record the next field's start.
    void FieldDone()
    {
        s.acc = 0;
        s.bitCount = 0;
    }

    KEL_CAN_INLINE void DecodeRun(bool level, int64_t n, int64_t t0);

    const TCANparser::Setup &m_c;
    const double m_inverse;
    const int64_t m_exactBits;
    Emit m_emit;
};

// Walks a run of n equal bits through the state machine, `i` being the bits used so far. A state
// may hand over without advancing `i`, as StError does, but the state it hands to must then use up
// bits or the loop would not end.
template <class Emit> void TCanLine<Emit>::DecodeRun(bool level, int64_t n, int64_t t0)
{
    // Stuffing is judged on the runs as they are on the line, stuff bits included.
    const bool stuffBit = level != s.prevLevel && s.prevLength == 5;
    // Stored after the stuff-bit test, which compares this run with the one before.
    s.prevLevel = level;
    s.prevLength = n;

    int64_t i = 0;
    if (s.state != StError && s.state != StWaitIdle) {
        // Six to twelve dominant bits are taken whole as a flag. A half-read field needs no
        // clearing here, as StIdle resets it at the next start of frame. In the delimiter states
        // such a run passes without an item or a change of state.
        if (!level && n >= 6 && n <= 12) {
            if (s.state >= StIdle && s.state <= StEof) {
                Item(TCANparser::CAN_ERRORFLAG, uint64_t(n), t0);
                s.state = StErrorDelim;
            } else if (s.state == StIntermission) {
                Item(TCANparser::CAN_OVERLOADFLAG, uint64_t(n), t0);
                s.state = StOverloadDelim;
            }
            return;
        }
        // Includes StCrcDelim because a stuff bit can still follow the last CRC bit.
        if (s.state <= StCrcDelim && stuffBit) {
            i = 1;
        }
        const int64_t rest = n - i;
        if (rest >= 6) {
            // Once 11 of the 15 CRC bits are in, six recessive bits can be lawful: four CRC bits,
            // the delimiter and an unanswered ACK slot. With fewer in, five equal bits would have
            // needed a stuff bit.
            if ((s.state == StCrc && s.bitCount < 11) ||
                (s.state >= StBaseId && s.state <= StData)) {
                Item(TCANparser::CAN_STUFFERROR, uint64_t(rest), At(t0, i), true);
                // Five of at least six bits are used, so some of the run is left and StError
                // issues its idle item in this same call.
                i += 5;
                s.state = StError;
            } else if (s.state == StIdle && !level) {
                Item(TCANparser::CAN_ERRORFLAG, uint64_t(rest), At(t0, i), true);
                i += 6;
                s.state = StError;
            }
        }
    }

    const bool bit = level;
    while (i < n) {
        const int64_t rest = n - i;
        switch (s.state) {
        case StError:
            // Issues one idle item and leaves the run unused. The new state then consumes it:
            // StIdle skips recessive bits, and StWaitIdle discards a short or dominant run without
            // a further item.
            if (level && rest >= 8) {
                Item(TCANparser::CAN_BUSIDLE, uint64_t(rest), At(t0, i));
                s.state = StIdle;
            } else {
                Item(TCANparser::CAN_IDLE, uint64_t(rest), At(t0, i));
                s.state = StWaitIdle;
            }
            break; // the run goes on in the new state
        case StWaitIdle:
            if (level && rest >= 8) {
                Item(TCANparser::CAN_BUSIDLE, uint64_t(rest), At(t0, i));
                s.state = StIdle;
            }
            s.ide = false;
            i = n;
            break;
        case StIdle:
            if (level) {
                i = n;
                break;
            }
            // Only the first dominant bit is the start of frame. In a run of three, the other two
            // become the first two identifier bits, both zero.
            Item(TCANparser::CAN_SOF, 0, At(t0, i));
            s.acc = 0;
            s.bitCount = 0;
            s.rtr = false;
            s.ide = false;
            s.state = StBaseId;
            ++i;
            break;
        case StBaseId:
            if (Take(bit, rest, i, t0, 11)) {
                Item(TCANparser::CAN_BASEID, s.acc, s.fieldStart);
                FieldDone();
                s.state = StRtrSrr;
            }
            break;
        case StRtrSrr:
            // What this bit means depends on the IDE bit still to come, so its value and time are
            // stored and the item is issued later. On the second pass, after the extended
            // identifier, `ide` is set and the bit is the real RTR.
            s.rtr = bit;
            s.fieldStart = At(t0, i);
            s.state = s.ide ? StR1 : StIde;
            ++i;
            break;
        case StIde:
            s.ide = bit;
            // A dominant IDE makes the stored bit the RTR of a base frame. A recessive one makes
            // it the SRR, marked if it was dominant, and 18 more identifier bits follow.
            if (!bit) {
                Item(TCANparser::CAN_RTR, s.rtr, s.fieldStart);
                s.state = StR0;
            } else {
                Item(TCANparser::CAN_SRR, s.rtr, s.fieldStart, !s.rtr);
                s.state = StExtId;
            }
            Item(TCANparser::CAN_IDE, bit, At(t0, i));
            ++i;
            break;
        case StR1:
            // Issued before R1 to keep the items in time order; fieldStart still holds the RTR's
            // time.
            Item(TCANparser::CAN_RTR, s.rtr, s.fieldStart);
            Item(TCANparser::CAN_R1, bit, At(t0, i), bit);
            s.state = StR0;
            ++i;
            break;
        case StR0:
            Item(TCANparser::CAN_R0, bit, At(t0, i), bit);
            FieldDone();
            s.state = StDlc;
            ++i;
            break;
        case StExtId:
            if (Take(bit, rest, i, t0, 18)) {
                Item(TCANparser::CAN_EXTID, s.acc, s.fieldStart);
                FieldDone();
                s.state = StRtrSrr;
            }
            break;
        case StDlc:
            if (Take(bit, rest, i, t0, 4)) {
                Item(TCANparser::CAN_DLC, s.acc, s.fieldStart, s.acc >= 9);
                // Codes 9 to 15 are marked but still read as eight bytes: a code of 12 gives a
                // marked item and dataBytes 8.
                s.dataBytes = int32_t(std::min<uint64_t>(s.acc, 8));
                FieldDone();
                // A remote frame carries no data whatever its length code says.
                s.state = (s.rtr || s.dataBytes == 0) ? StCrc : StData;
            }
            break;
        case StData:
            if (Take(bit, rest, i, t0, 8)) {
                Item(TCANparser::CAN_DATA, s.acc, s.fieldStart);
                FieldDone();
                if (--s.dataBytes <= 0) {
                    s.state = StCrc;
                }
            }
            break;
        case StCrc:
            if (Take(bit, rest, i, t0, 15)) {
                Item(TCANparser::CAN_CRC, s.acc, s.fieldStart);
                FieldDone();
                s.state = StCrcDelim;
            }
            break;
        case StCrcDelim:
            // A dominant delimiter is marked, yet decoding goes on to the ACK slot as usual.
            Item(TCANparser::CAN_CRCDELIM, bit, At(t0, i), !bit);
            s.state = StAck;
            ++i;
            break;
        case StAck:
            Item(bit ? TCANparser::CAN_NOACK : TCANparser::CAN_ACK, bit, At(t0, i));
            s.state = StAckDelim;
            ++i;
            break;
        case StAckDelim:
            Item(TCANparser::CAN_ACKDELIM, bit, At(t0, i), !bit);
            s.state = StEof;
            ++i;
            break;
        case StEof:
            // Six recessive bits are enough, and up to seven are used. After a dominant ACK, a run
            // of 11 splits into 1 delimiter, 7 end-of-frame and 3 intermission bits and ends in
            // StIdle; this item's value is then 10, the bits left, not 7.
            Item(TCANparser::CAN_EOF, uint64_t(rest), At(t0, i), !(level && rest >= 6));
            s.state = (level && rest >= 6) ? StIntermission : StError;
            i += std::min<int64_t>(7, rest);
            break;
        case StIntermission:
            // The three bits must lie in one run. A dominant run of 6 to 12 bits does not get here
            // when it starts in this state, having been taken above as an overload flag.
            if (level && rest >= 3) {
                Item(TCANparser::CAN_IDLE, 3, At(t0, i));
                i += 3;
                s.state = StIdle;
            } else {
                Item(TCANparser::CAN_IFSERROR, uint64_t(rest), At(t0, i), true);
                i = n;
                s.state = StError;
            }
            break;
        case StErrorDelim:
        case StOverloadDelim: {
            const bool error = s.state == StErrorDelim;
            const uint8_t code = error ? TCANparser::CAN_ERRORDELIM : TCANparser::CAN_OVERLOADDELIM;
            if (!level) {
                Item(code, uint64_t(rest), At(t0, i), true);
                i += std::min<int64_t>(8, rest);
                s.state = StError;
            } else if (rest >= 8) {
                Item(code, rest == 8 ? 1 : 8, At(t0, i));
                i += 8;
                s.state = StIntermission;
            } else if (rest == 7) {
                // Seven bits count as a good delimiter for now; the state remembers the missing
                // eighth and the next run's first bit is reported as an error.
                Item(code, 1, At(t0, i));
                i = n;
                s.state = error ? StAfterErrorDelim7 : StAfterOverloadDelim7;
            } else {
                Item(code, uint64_t(rest), At(t0, i), true);
                i = n;
                s.state = StError;
            }
            break;
        }
        case StAfterErrorDelim7:
        case StAfterOverloadDelim7:
            Item(s.state == StAfterErrorDelim7 ? TCANparser::CAN_ERRORDELIM
                                               : TCANparser::CAN_OVERLOADDELIM,
                 uint64_t(rest), At(t0, i), true);
            s.state = StError;
            // One bit is used; whatever remains of the run is handled by StError in the next turn
            // of the loop.
            ++i;
            break;
        default:
            s.state = StError;
            break;
        }
    }
}

} // namespace

// Feeds one sample to the line and returns the number of items written, which may be zero because
// a change is reported only once a later sample confirms it.
int32_t TCANparser::ParseSamples(bool isLast, int64_t &time, int64_t &channels,
                                 TParsedRecord *records, int32_t max)
{
    TRecordWriter out(records, max);
    const Setup c = CurrentSetup();
    TCanLine line(c, m_line, [&out](uint8_t code, uint64_t value, int64_t t, bool marked) {
        // Value bytes 0-4, the item code (with the error mark) in byte 6.
        out.Add(value & kItemValueMask, uint8_t(code | (marked ? CAN_MARKED : 0)), 0, t);
    });
    line.Transition(isLast, time, channels);
    // Without this copy the pending change and the half-read field would be lost before the next
    // call.
    m_line = line.s;
    return out.Count();
}

int32_t TCANparser::ParseFrames(const TParsedRecord &record, TParsedRecord *records, int32_t max)
{
    TRecordWriter out(records, max);
    // The low five bits are the item code, so codes must fit in them beside the mark.
    FrameRecords(record.Code() & 0x1F, (record.Code() & CAN_MARKED) != 0,
                 record.Value() & kFrameValueMask, record.time, CurrentSetup(), out);
    return out.Count();
}

// Returns how many runs were used and adds the new records to `written`. The count may fall short
// of `count` when space runs low; the line state is saved, so a caller can go on from the first
// unused run.
int32_t TCANparser::ParseSpan(const TSampleRun *runs, int32_t count, bool lastIsEnd,
                              TParsedRecord *records, int32_t max, int32_t &written)
{
    // Both stages at once: each item goes straight to its frame-stage records.
    const Setup c = CurrentSetup();
    TRecordWriter out(records + written, max - written);
    TCanLine line(c, m_line,
                  [&out, &c](uint8_t code, uint64_t value, int64_t t, bool marked)
                      KEL_CAN_LAMBDA_INLINE {
                          FrameRecords(code, marked, value & kFrameValueMask, t, c, out);
                      });
    // The reserve is held back because space is tested before a run, not during it. If less than
    // the reserve is free, `room` is negative and no run is taken.
    const int32_t room = max - written - PARSE_SPAN_RESERVE;
    int32_t i = 0;
    for (; i < count && out.Count() <= room; ++i) {
        // Only the last run of a span that ends the capture is flagged, so a span cut elsewhere
        // leaves its pending change for the next call.
        line.Transition(lastIsEnd && i + 1 == count, runs[i].time, runs[i].channels);
    }
    m_line = line.s;
    written += out.Count();
    return i;
}

} // namespace kel
