/*
 * Holds what the analyser drivers share: the LED tables, mode changes, option groups and the
 * reporting of states. SetStateStandard stores the new state, derives StatusBits from it and only
 * then fires OnStateChanged, so a listener that looks at the driver finds it already updated.
 * setMode stores the mode before it calls the driver's own BuildOptions, which fills Groups for
 * that mode.
 */
#include "acquisition/hwif.h"

#include "core/capturescale.h"

#include <QDateTime>

namespace kel {

bool ChannelNumbersFromZero = true;

// The bits are those of GetHWLedInfo: 0x8051 is Power (0x0001), Triggered (0x0010), Full Buffer
// (0x0040) and the transfer LED (0x8000).
uint16_t HWStatusBits(uint8_t State)
{
    switch (State) {
    case HWS_NOTREADY:
    case HWS_IDLE:
        return 0x0001;
    case HWS_RESETTING:
    case HWS_HALTED:
        return 0x0003;
    case HWS_RUNNING:
    case HWS_PREFILLING:
    case HWS_WAITRUN:
    case HWS_WAITPREFILL:
        return 0x0005;
    case HWS_PREFILLARMED:
    case HWS_WAITTRIGGER:
        return 0x000D;
    case HWS_POSTFILLING:
        return 0x0031;
    case HWS_FULL:
        return 0x0051;
    case HWS_TRANSFERRING:
    case HWS_FORMATTING:
    case HWS_UPDATINGDISPLAY:
        return 0x8051;
    default:
        return 0;
    }
}

void GetHWLedInfo(int32_t Position, QString &Letter, uint16_t &Bit, QString &Name)
{
    struct Led
    {
        const char *letter;
        uint16_t bit;
        const char *name;
    };
    static const Led leds[HWLedCount] = {
        {"P", 0x0001, "Power"},
        {"H", 0x0002, "Halted"},
        {"", 0, ""},
        {"P", 0x0004, "Pre-Filling"},
        {"A", 0x0008, "Armed"},
        {"T", 0x0010, "Triggered"},
        {"", 0, ""},
        {"P", 0x0020, "Post-Filling"},
        {"F", 0x0040, "Full Buffer"},
        {"X", 0x8000, "Transfering Compressed Data"},
    };
    if (Position < 0 || Position >= HWLedCount) {
        Letter.clear();
        Bit = 0;
        Name.clear();
        return;
    }
    Letter = QString::fromLatin1(leds[Position].letter);
    Bit = leds[Position].bit;
    Name = QString::fromLatin1(leds[Position].name);
}

TKMHW::TKMHW(int32_t StartMode) : ImageIndex(static_cast<uint8_t>(StartMode))
{
    ResetIdentityTexts();
}

TKMHW::~TKMHW()
{
    // Named with its class because the derived part is already gone here, so an override could not
    // be reached.
    TKMHW::FreeOptions();
}

double HWNowDateTime()
{
    // 25569 is the number of days from 1899-12-30 to 1970-01-01, so 43200000 ms after the epoch
    // gives 25569.5.
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 86400000.0 + 25569.0;
}

void TKMHW::AfterConstruction()
{
    ConfigChecksum = 0;
    DeviceChecksum = 0xFFFF;
    ReportedImage = 0;
    LastGroupId = 0;
    ChannelNumbersFromZero = OneBasedChannels == 0;
}

void TKMHW::ResetIdentityTexts()
{
    ProductName = QStringLiteral("No Device");
    SerialNumber = QStringLiteral("Unknown");
    HardwareRevision = QStringLiteral("Not Available");
    FirmwareRevision = QStringLiteral("Not Available");
}

void TKMHW::setMode(uint8_t NewMode)
{
    if (ModeCount == 0) {
        Mode = 0;
        ImageIndex = 0;
        // A mode above ModeCount keeps the old mode and image, yet the two flags below are cleared
        // in each case, after BuildOptions has run.
        ReportedImage = 0;
    } else if (NewMode <= ModeCount) {
        Mode = NewMode;
        ImageIndex = NewMode;
        if (NewMode != 0) {
            BuildOptions();
        }
    }
    WideMode = 0;
    ModeFlag2 = 0;
}

void TKMHW::FreeOptions()
{
    Groups.clear();
}

void TKMHW::Tick() {}

void TKMHW::GetModeName(uint8_t, QString &Name) const
{
    Name.clear();
}

void TKMHW::GetModelName(QString &Name) const
{
    Name = QStringLiteral("Unknown Model");
}

void TKMHW::ApplyModeSettings()
{
    SamplePeriod = static_cast<int32_t>(PeriodNum);
    TimeScale = static_cast<int32_t>(PeriodDen);
}

ThwoCHANRec *TKMHW::FindChanOption() const
{
    for (const auto &group : Groups) {
        if (group->Kind != HWG_CHANNELS) {
            continue;
        }
        for (const auto &rec : group->Options) {
            if (rec->Kind == HWO_CHANNELS) {
                if (auto chan = dynamic_cast<ThwoCHANRec *>(rec.get())) {
                    return chan;
                }
            }
        }
    }
    return nullptr;
}

void TKMHW::SetFillLevel(int64_t Filled, int64_t Capacity)
{
    if (Capacity <= 0 || Filled <= 0) {
        FillLevel = 0;
    } else if (Filled >= Capacity) {
        FillLevel = 100;
    } else {
        // The division rounds down, so 999 of 1000 gives 99 and only a full buffer shows 100.
        FillLevel = static_cast<uint8_t>(static_cast<__int128>(Filled) * 100 / Capacity);
    }
}

THWGroupRecClass *TKMHW::AddGroup(int32_t Kind)
{
    // The size before the append becomes the group's number, so the first group gets 0. The
    // returned pointer stays valid as Groups grows, until FreeOptions clears it.
    Groups.push_back(std::make_unique<THWGroupRecClass>(static_cast<int32_t>(Groups.size()), Kind));
    return Groups.back().get();
}

void TKMHW::SetStateStandard(uint8_t NewState)
{
    if (NewState == State) {
        return;
    }
    if (NewState != HWS_NOTIFY) {
        State = NewState;
    }
    StatusBits = HWStatusBits(NewState);
    FireStateChanged();
}

void TKMHW::FireStateChanged()
{
    // Calling an empty std::function would throw, so a driver without a listener skips it.
    if (OnStateChanged) {
        OnStateChanged(StatusBits, State);
    }
}

} // namespace kel
