#include "acquisition/kmaif.h"

#include "acquisition/D2XXUnit32.h"
#include "core/cfgclass.h"
#include "core/channelmodes.h"
#include "core/utils_crc.h"
#include "core/utils_text.h"

namespace kel {

namespace {

constexpr uint32_t kMask18 = 0x3FFFF;

// Set while a first-generation device is open; it never is.
bool kmaDeviceOpen = false;

void crc3(uint32_t Value, uint32_t &Crc)
{
    UpdateCrc32(static_cast<uint8_t>(Value), Crc);
    UpdateCrc32(static_cast<uint8_t>(Value >> 8), Crc);
    UpdateCrc32(static_cast<uint8_t>(Value >> 16), Crc);
}

bool queueStatusOk()
{
    uint32_t waiting = 0;
    return d2xx::FT_GetQueueStatus(d2xx::D2XXHandle, waiting) == d2xx::FT_OK;
}

} // namespace

TKMA::TKMA(int32_t) : TKMHW(0)
{
    ModelId = 0x5A3C1000;
    ModeCount = 1;
    PodCount = 1;
    ProbesPerPod = 18;
    ChannelMask = kMask18;
    ClearOnSuspend = 1;
    BufferDepth = 0x20000;
    d2xx::D2XXMessages = false;
    StoredChecksum = 0;
    ConfigDirty = 1;
    PeriodNum = 10;
    PeriodDen = 1;
    TKMA::Disconnect();
}

bool TKMA::Connect()
{
    kmaDeviceOpen = false;
    return false;
}

void TKMA::Disconnect()
{
    SetState(HWS_NODEVICE);
    Triggered = 0;
    StatusFlag1 = 0;
    StatusFlag2 = 0;
    FillCount = 0;
    FillLevel = 0;
    ResetIdentityTexts();
    DeviceId = 0;
    if (queueStatusOk()) {
        d2xx::FT_Close(d2xx::D2XXHandle);
    }
    ConfigChecksum = 1;
    StoredChecksum = 0;
    DeviceChecksum = 0;
    ConfigDirty = 1;
}

bool TKMA::PollStatus()
{
    if (!queueStatusOk()) {
        Disconnect();
        SetState(HWS_NODEVICE);
        return false;
    }
    if (State < HWS_RESETTING) {
        FillLevel = 0;
        SetState(HWS_NODEVICE);
    }
    // Beyond that the status would be read through the command sender, which sends nothing.
    return true;
}

void TKMA::LoadFromCfg(const Tcfg &Cfg)
{
    AutoRun = Cfg.ReadFlag(QStringLiteral("autor"), false) ? 1 : 0;
}

void TKMA::SaveToCfg(Tcfg &Cfg)
{
    Cfg.SetBool(QStringLiteral("autor"), AutoRun != 0);
}

void TKMA::SetState(uint8_t NewState)
{
    if (NewState == State) {
        return;
    }
    uint16_t bits = 0;
    switch (NewState) {
    case HWS_IDLE:
        bits = 0x0001;
        break;
    case HWS_RESETTING:
    case HWS_HALTED:
        bits = 0x0003;
        break;
    case HWS_PREFILLING:
    case HWS_WAITRUN:
        bits = 0x0005;
        break;
    case HWS_WAITTRIGGER:
        bits = 0x000D;
        break;
    case HWS_POSTFILLING:
        bits = 0x0031;
        break;
    case HWS_FULL:
        bits = 0x0051;
        break;
    case HWS_TRANSFERRING:
        bits = 0x8051;
        break;
    default:
        break;
    }
    const bool silent = NewState == HWS_POSTFILLING && State == HWS_HALTED;
    State = NewState;
    StatusBits = bits;
    if (!silent) {
        FireStateChanged();
    }
}

bool TKMA::SendConfig()
{
    if (!ConfigDirty) {
        return false;
    }
    try {
        uint32_t crc = 0xFFFFFFFF;
        crc3(TriggerChannelMask, crc);
        crc3(WordA, crc);
        crc3(Mask2, crc);
        crc3(Value2, crc);
        crc3(WordB, crc);
        if (NoCondition) {
            crc3(0x0AAAAA, crc);
        }
        if (AutoRun) {
            crc3(0x0BBBBB, crc);
        }
        if (crc == 0) {
            crc = 1;
        }
        ConfigChecksum = crc;
        if (crc == StoredChecksum) {
            ConfigDirty = 0;
            return false;
        }
        SendRegister(KmaRegControl, KmaControlLoad);
        SendRegister(KmaRegTriggerChannels, TriggerChannelMask);
        SendRegister(KmaRegTriggerA, WordA | (WordB & 0x3F) << 18);
        SendRegister(KmaRegTriggerMask2, Mask2 | (WordB & 0xFC0) << 12);
        SendRegister(KmaRegTriggerValue2, Value2 | (WordB & 0x3F000) << 6);
        StoredChecksum = crc;
        ConfigDirty = 0;
        Clear();
        return true;
    } catch (...) {
        ConfigDirty = 1;
        throw;
    }
}

void TKMA::SendRegister(uint8_t, uint32_t) {}

void TKMA::GetModeName(uint8_t, QString &Name) const
{
    Name = QStringLiteral("100 Mhz / 18 Channels");
}

void TKMA::GetModelName(QString &Name) const
{
    Name = QStringLiteral("KMA-100");
}

int32_t TKMA::GetInfoLines(QStringList &Lines, int32_t Width) const
{
    const int32_t first = static_cast<int32_t>(Lines.size());
    auto line = [&](const char *Label, const char *Value) {
        Lines << PadToColumn(Width, QString::fromLatin1(Label), QString::fromLatin1(Value));
    };
    auto header = [&](const char *Text) {
        const QString text = QString::fromLatin1(Text);
        Lines << text << QString(text.size(), QLatin1Char('-'));
    };
    auto text = [&](const char *Text) { Lines << QString::fromLatin1(Text); };

    line("Channels:", "- 18");
    text(" ");
    line("Sample Rate:", "- 100 MHz");
    text(" ");
    header("Full Resolution Capture:");
    line(" Minimum:", "128 (x18) samples, @ 10ns = 1.3ms");
    line(" Maximum:", "2^35 (34 Billion) samples @ 10ns = 5.7 Minutes");
    text(" Serial (assumes > 390 Baud, < 2.6ms between bits/bytes)");
    line("   RS232:", "> 23,000 characters");
    line("   SYNC:", "> 6,000 characters");
    line("   I2C:", "> 5,000 characters");
    line(" 8051 cycles:", "> 20,000 code fetches");
    line(" 1MHz clock:", "> 65,000 cycles,65ms,6.5 Million samples");
    line(" 60Hz clock:", "> 16,000 cycles,4.4 MINUTES,26.4 Billion samples");
    text(" ");
    header("Compression:");
    text(" Real-time in hardware");
    text(" Dual-mode");
    text(" Dynamic, cycle-by-cycle mode selection");
    text(" ");
    header("Hardware Trigger Modes:");
    Lines << PadToColumn(Width / 2, QStringLiteral("- Pattern Match(s)"),
                         QStringLiteral("- Edge Detect(s)"));

    int32_t longest = -1;
    qsizetype longestLength = -1;
    for (int32_t i = first; i < Lines.size(); ++i) {
        if (Lines[i].size() > longestLength) {
            longestLength = Lines[i].size();
            longest = i - first;
        }
    }
    return longest;
}

void TKMA::GetLedInfo(int32_t Position, QString &Letter, uint16_t &Bit, QString &Name) const
{
    GetHWLedInfo(Position, Letter, Bit, Name);
}

bool TKMA::SetTriggerMasks(bool ClearMasks, uint32_t A, uint32_t B, uint32_t Val2, uint32_t Msk2,
                           uint32_t ChanMask)
{
    if (ClearMasks) {
        WordA = 0;
        WordB = 0;
        Mask2 = 0;
        Value2 = 0;
        NoCondition = 0;
        TriggerChannelMask = ChanMask;
        return true;
    }
    WordA = A;
    WordB = (~B | ~ChanMask) & kMask18;
    Mask2 = Msk2 & ChanMask;
    Value2 = Val2 & ChanMask;
    TriggerChannelMask = ChanMask;
    NoCondition = (Mask2 == 0 && Value2 == 0) ? 1 : 0;
    return true;
}

} // namespace kel
