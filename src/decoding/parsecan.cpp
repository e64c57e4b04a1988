/*
 * Collects the CAN decoder's options and turns them into bit timing in ticks. SetOption stores
 * percentages, a rate number and its unit; StartParse derives the timing from them and resets the
 * line state, so it has to run again before a changed rate or percentage takes effect.
 * CurrentSetup then copies the derived timing, together with the channel and display options, into
 * one struct.
 */
#include "decoding/parsecan.h"

#include "decoding/parserkit.h"

namespace kel {

namespace {

// Numbers the options in the order they are listed, sample options first and frame options after
// them. SetOption relies on this order.
enum Row
{
    RowData = 0,
    RowSamplePoint,
    RowJumpWidth,
    RowGlitch,
    RowRate,
    RowShowDelimiters,
    RowShowCrc,
    RowShowControl,
};

// Adding a half before truncating rounds to nearest for values of zero or more, which is what the
// bit timing passes in: 7.5 gives 8.
int64_t Rounded(double x)
{
    return int64_t(x + 0.5);
}

} // namespace

void TCANparser::GetDescription(QStringList &list)
{
    list.append(QStringLiteral("CAN - Controller Area Network (CAN 2.0) decoder V2.0"));
}

void TCANparser::GetSampleOptions(QStringList &list, int32_t cfgVersion, int32_t, int32_t)
{
    if (cfgVersion > 2) {
        return;
    }
    // The two variants use a different channel control, but keep the same rows in the same order,
    // so SetOption handles both alike.
    if (cfgVersion == 2) {
        list << QStringLiteral("Data,CHANDATSELECT,1,1,1,true,false,false,0")
             << QStringLiteral("Sample Point (%bit),slider,50,5,95,1");
    } else {
        list << QStringLiteral("Data,CHANSELECT,1,1,1,true,false")
             << QStringLiteral("Sample Point(%bit),slider,50,5,95,1");
    }
    list << QStringLiteral("Sync Jump Width (%bit),slider,8,1,16,1")
         << QStringLiteral("Filter Glitches <= (%bit),slider,5,0,10,1")
         << QStringLiteral("Bit Rate/Duration && Scale:,editcombo,400,4,ns,us,ms,Baud,KBaud,MBaud");
}

void TCANparser::GetFrameOptions(QStringList &list, int32_t, int32_t, int32_t)
{
    list << QStringLiteral("Show Delimiters,checkbox,false")
         << QStringLiteral("Show CRC,checkbox,false")
         << QStringLiteral("Show Control bits,checkbox,false");
}

void TCANparser::GetLookupTables(QStringList &list)
{
    list << QStringLiteral("0,0,DATA") << QStringLiteral("0,1,REMOTE") << QStringLiteral("1,0,?")
         << QStringLiteral("1,1,SRR") << QStringLiteral("1,2,R1") << QStringLiteral("1,3,R0")
         << QStringLiteral("1,4,CRC-D") << QStringLiteral("1,5,ACK-D") << QStringLiteral("1,6,EOF")
         << QStringLiteral("1,7,EF-D") << QStringLiteral("1,8,OL-D") << QStringLiteral("1,9,IFS")
         << QStringLiteral("1,10,BIT STUFF") << QStringLiteral("1,11,E-OVERLOAD")
         << QStringLiteral("1,12,EFRAME");
}

void TCANparser::GetFieldFormats(QStringList &list)
{
    list << QStringLiteral("Unknown,,,{}") << QStringLiteral("BASEID,VIOLET,WHITE,{}")
         << QStringLiteral("SRR,,,{}") << QStringLiteral("FRAME TYPE,GREEN,WHITE,{0%0:0}")
         << QStringLiteral("RTR,GREEN,WHITE,{}") << QStringLiteral("IDE,,,{}")
         << QStringLiteral("R1,,,{}") << QStringLiteral("R0,,,{}") << QStringLiteral("EXTID,,,{}")
         << QStringLiteral("DLC,GRAY,BLACK,{}") << QStringLiteral("INVALID DLC,RED,WHITE,{}")
         << QStringLiteral("DATA,,,{}") << QStringLiteral("CRC,GRAY,WHITE,{}")
         << QStringLiteral("CRC-D,BROWN,WHITE,D") << QStringLiteral("ACK,GREEN,BLACK,A")
         << QStringLiteral("NAK,YELLOW,BLACK,N") << QStringLiteral("ACK-D,BROWN,WHITE,D")
         << QStringLiteral("EOF,BROWN,WHITE,EOF") << QStringLiteral("SOF,BLUE,WHITE,SOF")
         << QStringLiteral("OVERLOAD,ORANGE,WHITE,{}")
         << QStringLiteral("ERROR FRAME,RED,WHITE,ERROR({})")
         << QStringLiteral("FORMERROR,ORANGE,WHITE,{1%3:0}")
         << QStringLiteral("EF-D,BROWN,WHITE,D({})") << QStringLiteral("OL-D,BROWN,WHITE,D({})");
}

void TCANparser::SetRunParam(int32_t group, int32_t, uint32_t value)
{
    if (group == 0) {
        m_timeScale = value;
    }
}

void TCANparser::SetOption(int32_t row, int32_t valueIndex, uint32_t value, int32_t, int32_t,
                           int32_t)
{
    if (row == RowData) {
        if (valueIndex == 0) {
            m_invert = value != 0;
        } else {
            SetMaskValue(m_mask, valueIndex, value);
        }
        return;
    }
    // Number and unit arrive as value indexes 0 and 2 of one row, hence before the check that
    // drops non-zero indexes. The unit is limited to 5 because StartParse uses it as an array
    // index.
    if (row == RowRate) {
        if (valueIndex == 0) {
            m_rateNumber = value;
        } else if (valueIndex == 2) {
            m_rateUnit = value > 5 ? 5 : int32_t(value);
        }
        return;
    }
    if (valueIndex != 0) {
        return;
    }
    // Percentages are kept to their sliders' ranges, so the bit timing stays inside a bit.
    switch (row) {
    case RowSamplePoint:
        m_samplePointPct = ClampOption(value, 5, 95);
        break;
    case RowJumpWidth:
        m_jumpPct = ClampOption(value, 1, 16);
        break;
    case RowGlitch:
        m_glitchPct = ClampOption(value, 0, 10);
        break;
    case RowShowDelimiters:
        m_showDelimiters = value != 0;
        break;
    case RowShowCrc:
        m_showCrc = value != 0;
        break;
    case RowShowControl:
        m_showControl = value != 0;
        break;
    default:
        break;
    }
}

bool TCANparser::StartParse()
{
    const double scale = m_timeScale < 1 ? 1.0 : double(m_timeScale);
    // A number of 0 counts as 1, which avoids a division by zero when the unit is a rate.
    const double number = m_rateNumber == 0 ? 1.0 : double(m_rateNumber);
    static constexpr double kRateFactor[] = {1.0, 1e3, 1e6, 1e9, 1e6, 1e3};
    const double factor = kRateFactor[m_rateUnit];
    // Units 0 to 2 are durations and multiply; units 3 to 5 are rates and divide. At 1 tick per
    // ns, 400 KBaud gives 1e6 / 400 = 2500 ticks, and 2 us gives 1e3 * 2 = 2000.
    double bit = m_rateUnit >= 3 ? scale * factor / number : scale * factor * number;
    // With at least 20 ticks per bit, sample points from 5 to 95 percent leave at least one tick
    // on either side.
    bit = bit < 20.0 ? 20.0 : (bit > 2e9 ? 2e9 : bit);
    m_timing.bit = bit;
    m_timing.samplePoint = Rounded(m_samplePointPct * bit / 100.0);
    // Taken from the rounded sample point, so both parts add up to the rounded bit. For a bit of
    // 33.33 ticks sampled at 50 percent they are 17 and 16, together 33; rounding each half by
    // itself would give 34.
    m_timing.rest = Rounded(bit - double(m_timing.samplePoint));
    m_timing.jump = Rounded(m_jumpPct * bit / 100.0);
    m_timing.glitch = Rounded(m_glitchPct * bit / 100.0);
    m_bitRounded = Rounded(bit);

    // Every run starts from a dominant line, whatever an earlier run left behind.
    m_line = LineState{};
    return true;
}

TCANparser::Setup TCANparser::CurrentSetup() const
{
    Setup c;
    c.bit = m_timing.bit;
    c.bitTicks = m_bitRounded;
    c.samplePoint = m_timing.samplePoint;
    c.rest = m_timing.rest;
    c.jump = m_timing.jump;
    c.glitch = m_timing.glitch;
    // True only if rounding changed nothing: 2500 ticks qualify, 33.33 do not.
    c.wholeBit = double(m_bitRounded) == m_timing.bit;
    c.mask = m_mask;
    c.invert = m_invert;
    c.showDelimiters = m_showDelimiters;
    c.showCrc = m_showCrc;
    c.showControl = m_showControl;
    return c;
}

} // namespace kel
