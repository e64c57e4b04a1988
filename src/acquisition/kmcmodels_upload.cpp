// The model variants of the upload, the thresholds and the logic start-up.

#include "acquisition/kmcmodels.h"

#include "acquisition/kmcrecords.h"
#include "core/LAData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kel {

// ---------------------------------------------------------------------------------------------
// KMC10 family

bool TKMC10::SendThresholds(int32_t Threshold1, int32_t)
{
    if (State < HWS_IDLE && !Opened)
        return false;
    const int32_t code = static_cast<int32_t>(std::lround(Threshold1 * 1024.0 / 330.0));
    const uint8_t bytes[9] = {KmcCmdThresholds, static_cast<uint8_t>(code >> 2),
                              static_cast<uint8_t>(code & 3)};
    SendCommand(bytes, sizeof bytes);
    return true;
}

void TKMC10::LogicPrelude()
{
    JtagPut(57);
    JtagFlush();
    JtagPut(57);
    JtagFlush();
    for (uint8_t b : {41, 41, 57, 57, 57})
        JtagPut(b);
    JtagFlush();
}

void TKMC10::LogicStartup()
{
    JtagShiftIR(6, 12);
    JtagIdleClocks(12);
    JtagPut(49);
    JtagFlush();
    Pause(100);
    DrainInput();
}

bool TKMC10::UploadWalk(int32_t &K)
{
    TLADataBuff &st = *LADataBuff;
    const int64_t s = int64_t{PeriodNum} * PeriodDen;
    const int64_t h = s / 2;
    int64_t r = FillCount;
    if (!Triggered)
        TriggerPointer = static_cast<uint32_t>(WritePointer);
    StartUpload(static_cast<uint32_t>(r), true);

    TKmcRecordReader reader(*FUsb, KmcPipeUpload, 4093, 3, 24);
    const bool wide = WideMode != 0;
    int64_t T = 0;
    K = -1;
    TKmcPendingHalf pending;
    auto merge = [&](uint64_t S) {
        const bool flag = (S & 0x800000) != 0;
        if (!wide) {
            st.Append(T * s, static_cast<int64_t>(S & 0x3FFFF));
            if (flag)
                K = st.Cursor - 1;
            return;
        }
        const uint64_t l = S & 0x1FF;
        const uint64_t hi = (S >> 9) & 0x1FF;
        if (pending.Have && pending.Time - T <= s && pending.Flag && hi == pending.State &&
            l != hi) {
            st.Append(T * s + h, static_cast<int64_t>(hi));
            K = st.Cursor - 1;
        } else {
            if (pending.Have && (hi != pending.State || pending.Flag)) {
                pending.Write(st, s);
                if (pending.Flag)
                    K = st.Cursor - 1;
            }
            if (l != hi)
                st.Append(T * s + h, static_cast<int64_t>(hi));
        }
        pending.Hold(T, l, flag);
    };

    bool ended = false;
    bool stop = false;
    while (r > 1 && !stop) {
        uint64_t a = 0;
        if (!reader.Next(a)) {
            ended = true;
            break;
        }
        --r;
        uint64_t n = a & 0xFFFF;
        const bool block = (a & 0x20000) != 0;
        if (!(a & 0x10000) && (block || r >= 2)) {
            uint64_t b = 0;
            if (!reader.Next(b)) {
                ended = true;
                break;
            }
            --r;
            n |= (b & 0x3FFFF) << 16;
        }
        uint64_t state = 0;
        if (!block) {
            if (!reader.Next(state)) {
                ended = true;
                break;
            }
            merge(state);
            --r;
            T -= static_cast<int64_t>(n) + 1;
            continue;
        }
        for (uint64_t i = 0; i <= n; ++i) {
            if (!reader.Next(state)) {
                ended = stop = true;
                break;
            }
            merge(state);
            --r;
            --T;
            if (r == 0) {
                stop = true;
                break;
            }
        }
    }
    pending.Finish(st, s);
    if (K < 0)
        K = st.Cursor - 1;
    return !ended;
}

// ---------------------------------------------------------------------------------------------
// KMC50

bool TKMC50::SendThresholds(int32_t Threshold1, int32_t Threshold2)
{
    if (!Opened)
        return false;
    if (Dac1Cal < 454 || Dac1Cal > 554)
        Dac1Cal = 504;
    if (Dac2Cal < 454 || Dac2Cal > 554)
        Dac2Cal = 504;
    auto code = [](int32_t Dac, int32_t Cal) {
        const long c = std::lround((1.625 - Dac / 400.0) * 1024.0 / 3.3) + Cal - 504;
        return static_cast<int32_t>(std::clamp<long>(c, 0, 1023));
    };
    const int32_t c1 = code(Threshold1, Dac1Cal);
    const int32_t c2 = code(Threshold2, Dac2Cal);
    const int32_t c3 = static_cast<int32_t>(std::lround(1024 * 1.3 / 3.3));
    const uint8_t bytes[9] = {KmcCmdThresholds,
                              static_cast<uint8_t>(c1 >> 2),
                              static_cast<uint8_t>(c1 & 3),
                              0,
                              0,
                              static_cast<uint8_t>(c2 >> 2),
                              static_cast<uint8_t>(c2 & 3),
                              static_cast<uint8_t>(c3 >> 2),
                              static_cast<uint8_t>(c3 & 3)};
    SendCommand(bytes, sizeof bytes);
    return true;
}

void TKMC50::JtagShiftIR(int32_t Bits, uint32_t Value)
{
    JtagGotoShiftIR();
    for (int i = 0; i < 3; ++i)
        JtagPut(Clock(false, true));
    for (int32_t i = 0; i < Bits - 1; ++i)
        JtagPut(Clock(false, (Value >> i) & 1));
    JtagPut(Clock(true, (Value >> (Bits - 1)) & 1));
    JtagPut(Clock(true, false));
    JtagPut(Clock(false, false));
}

void TKMC50::LogicPrelude()
{
    for (uint8_t b : {73, 73, 73, 73, 89})
        JtagPut(b);
    JtagFlush();
    Pause(2);
}

void TKMC50::LogicStartup()
{
    JtagShiftIR(6, 12);
    JtagIdleClocks(16);
    for (uint8_t b : {92, 92, 92, 31})
        JtagPut(b);
    JtagFlush();
    Pause(100);
    Clear();
    const uint8_t prepare = KmcCmdUploadPrepare;
    SendCommand(&prepare, 1);
}

namespace {

// Two 36-bit records in 9 bytes.
class TPairReader
{
public:
    explicit TPairReader(TUSBIF &Usb) : m_usb(Usb), m_buffer(4096 + 9) {}

    bool Next(uint64_t &Record, int64_t Remaining)
    {
        if (m_haveSecond) {
            Record = m_second;
            m_haveSecond = false;
            return true;
        }
        if (m_end - m_pos < 9 && !refill(Remaining))
            return false;
        const uint8_t *b = m_buffer.data() + m_pos;
        m_pos += 9;
        Record = (uint64_t{b[0]} << 28 | uint64_t{b[1]} << 20 | uint64_t{b[2]} << 12 |
                  uint64_t{b[3]} << 4 | b[4] >> 4);
        m_second = (uint64_t{b[4]} & 0x0F) << 32 | uint64_t{b[5]} << 24 | uint64_t{b[6]} << 16 |
                   uint64_t{b[7]} << 8 | b[8];
        m_haveSecond = true;
        return true;
    }

private:
    bool refill(int64_t Remaining)
    {
        const uint32_t kept = m_end - m_pos;
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, kept);
        m_pos = 0;
        m_end = kept;
        const int64_t want = std::min<int64_t>(4096, 9 * Remaining - kept);
        if (want > 0) {
            try {
                uint32_t got = m_usb.ReadPipe(KmcPipeUpload, static_cast<uint32_t>(want), true,
                                              m_buffer.data() + kept);
                if (got == 0)
                    got = m_usb.ReadPipe(KmcPipeUpload, static_cast<uint32_t>(want), true,
                                         m_buffer.data() + kept);
                m_end += got;
            } catch (const EUSBIF &) {
                return false;
            }
        }
        return Remaining >= 2 && m_end >= 9;
    }

    TUSBIF &m_usb;
    std::vector<uint8_t> m_buffer;
    uint32_t m_pos = 0;
    uint32_t m_end = 0;
    uint64_t m_second = 0;
    bool m_haveSecond = false;
};

} // namespace

bool TKMC50::UploadWalk(int32_t &K)
{
    TLADataBuff &st = *LADataBuff;
    st.Valid = false;
    int64_t r = FillCount & ~1u;
    int64_t t = -2;
    if (Triggered)
        t = r - ((static_cast<int64_t>(WritePointer) - TriggerPointer) & 0xFFFFF);
    else
        TriggerPointer = static_cast<uint32_t>(WritePointer);
    const uint8_t prepare = KmcCmdUploadPrepare;
    SendCommand(&prepare, 1);
    SendCommand(&prepare, 1);
    r += 6;
    StartUpload(static_cast<uint32_t>(r / 2), false);
    r -= 2;

    TPairReader reader(*FUsb);
    uint64_t dropped = 0;
    for (int i = 0; i < 4; ++i)
        if (!reader.Next(dropped, r))
            return false;
    r -= 4;

    const bool wide = WideMode != 0;
    int64_t T = 0;
    K = -1;
    TKmcPendingHalf pending;
    auto merge = [&](uint64_t S, bool Flag) {
        if (!wide) {
            if (Flag)
                K = st.Cursor;
            st.Append(T * PeriodNum, static_cast<int64_t>(S));
            return;
        }
        if (Flag && (S & 0x3FFFF) != 0x3FFFF)
            K = st.Cursor;
        const uint64_t l = S & 0x3FFFF;
        const uint64_t hi = (S >> 18) & 0x3FFFF;
        if (pending.Flag)
            K = st.Cursor;
        if (pending.Have && hi != pending.State) {
            pending.Write(st, 4);
            pending.Flag = false;
        }
        if (l != hi || st.Cursor == 0) {
            st.Append(T * 4 + 2, static_cast<int64_t>(hi));
            pending.Flag = false;
        }
        if (pending.Flag)
            pending.Write(st, 4);
        pending.Hold(T, l, Flag);
    };

    bool ended = false;
    while (r > 1) {
        uint64_t a = 0;
        if (!reader.Next(a, r)) {
            ended = true;
            break;
        }
        if (--r < 1)
            break;
        if (t == r)
            --t;
        if (a == 0xC00000000ULL)
            continue;
        uint64_t s = 0;
        if (!(a & (1ULL << 35))) {
            if (!reader.Next(s, r)) {
                ended = true;
                break;
            }
            --r;
            merge(s, t == r);
            T -= static_cast<int64_t>(a & 0x3FFFFFFFFULL) + 1;
            continue;
        }
        --T;
        uint64_t n = a & 0x3FFFFFFFFULL;
        if (n == 0)
            n = 0x3FFFFFFFFULL;
        bool stop = false;
        while (n > 0) {
            if (!reader.Next(s, r)) {
                ended = stop = true;
                break;
            }
            --r;
            merge(s, t == r);
            --T;
            --n;
            if (r == 0) {
                stop = true;
                break;
            }
        }
        if (stop)
            break;
    }
    pending.Finish(st, 4);
    return !ended && st.Cursor >= 2;
}

} // namespace kel
