#include "decoding/parsecan.h"

#include "decoding/parserkit.h"

namespace kel {

namespace {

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
    const double number = m_rateNumber == 0 ? 1.0 : double(m_rateNumber);
    static constexpr double kRateFactor[] = {1.0, 1e3, 1e6, 1e9, 1e6, 1e3};
    const double factor = kRateFactor[m_rateUnit];
    double bit = m_rateUnit >= 3 ? scale * factor / number : scale * factor * number;
    bit = bit < 20.0 ? 20.0 : (bit > 2e9 ? 2e9 : bit);
    m_timing.bit = bit;
    m_timing.samplePoint = Rounded(m_samplePointPct * bit / 100.0);
    m_timing.rest = Rounded(bit - double(m_timing.samplePoint));
    m_timing.jump = Rounded(m_jumpPct * bit / 100.0);
    m_timing.glitch = Rounded(m_glitchPct * bit / 100.0);
    m_bitRounded = Rounded(bit);

    m_first = true;
    m_state = 1;
    m_prevLevel = false;
    m_prevLength = 0;
    m_acc = 0;
    m_bitCount = 0;
    // Every run starts from a dominant line, whatever an earlier run left behind.
    m_level = false;
    return true;
}

int32_t TCANparser::ParseFrames(const TParsedRecord &record, TParsedRecord *records, int32_t max)
{
    TRecordWriter out(records, max);
    const uint8_t code = record.Code() & 0x1F;
    const bool marked = (record.Code() & CAN_MARKED) != 0;
    const uint64_t value = record.Value() & 0xFFFFFFFFFull; // 36 bits
    const int64_t t = record.time;
    auto field = [&](uint8_t format) { out.Add(value, format, PREC_FIELD, t); };
    auto formError = [&](uint8_t error, uint8_t type = PREC_FIELD) {
        out.Add((value & ~uint64_t(0xFF)) | error, FmtFormError, type, t);
    };
    auto frameIdle = [&] { out.Add(0, 0, PREC_FRAMEIDLE, t); };

    switch (code) {
    case 0:
        field(FmtUnknown);
        break;
    case CAN_BASEID:
        field(FmtBaseId);
        break;
    case CAN_SRR:
        if (marked) {
            formError(ErrSrr);
        } else if (m_showControl) {
            field(FmtSrr);
        }
        break;
    case CAN_RTR:
        field(m_showControl ? FmtRtr : FmtFrameType);
        break;
    case CAN_IDE:
        if (m_showControl) {
            field(FmtIde);
        }
        break;
    case CAN_R1:
    case CAN_R0:
        if (marked) {
            formError(code == CAN_R1 ? ErrR1 : ErrR0);
        } else if (m_showControl) {
            field(code == CAN_R1 ? FmtR1 : FmtR0);
        }
        break;
    case CAN_EXTID:
        field(FmtExtId);
        break;
    case CAN_DLC:
        field(marked ? FmtInvalidDlc : FmtDlc);
        break;
    case CAN_DATA:
        field(FmtData);
        break;
    case CAN_CRC:
        if (m_showCrc) {
            field(FmtCrc);
        }
        break;
    case CAN_CRCDELIM:
        if (marked) {
            formError(ErrCrcDelim);
        } else if (m_showCrc && m_showDelimiters) {
            field(FmtCrcDelim);
        }
        break;
    case CAN_ACK:
        field(FmtAck);
        break;
    case CAN_NOACK:
        field(FmtNak);
        break;
    case CAN_ACKDELIM:
    case CAN_EOF:
        if (marked) {
            formError(code == CAN_ACKDELIM ? ErrAckDelim : ErrEof);
        } else if (m_showDelimiters) {
            field(code == CAN_ACKDELIM ? FmtAckDelim : FmtEof);
        }
        break;
    case CAN_ERRORDELIM:
    case CAN_OVERLOADDELIM:
        if (marked) {
            formError(code == CAN_ERRORDELIM ? ErrErrorDelim : ErrOverloadDelim);
        } else {
            if (m_showDelimiters) {
                field(code == CAN_ERRORDELIM ? FmtErrorDelim : FmtOverloadDelim);
            }
            frameIdle();
        }
        break;
    case CAN_SOF:
        out.Add(value, FmtSof, PREC_FRAMESTART, t);
        break;
    case CAN_OVERLOADFLAG:
        out.Add(value, FmtOverload, PREC_FRAMESTART, t);
        break;
    case CAN_ERRORFLAG:
        if (marked) {
            formError(ErrErrorFrame, PREC_FRAMESTART);
        } else {
            out.Add(value, FmtErrorFrame, PREC_FRAMESTART, t);
        }
        break;
    case CAN_IDLE:
    case CAN_BUSIDLE:
        frameIdle();
        break;
    case CAN_IFSERROR:
        formError(ErrIntermission, PREC_FRAMESTART);
        break;
    case CAN_STUFFERROR:
        formError(ErrBitStuff, PREC_FRAMESTART);
        break;
    default:
        break;
    }
    return out.Count();
}

} // namespace kel
