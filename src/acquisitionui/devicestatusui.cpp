/*
 * Passes the device layer's status calls on to a TAniman, which shows the windows and messages.
 * The object is the registered hook from construction to destruction, and the TAniman it refers to
 * must outlive it.
 */
#include "acquisitionui/devicestatusui.h"

#include "coreui/animateman.h"

namespace kel {

TAnimanDeviceStatus::TAnimanDeviceStatus(TAniman &Animan) : FAniman(Animan)
{
    SetDeviceStatusHook(this);
}

TAnimanDeviceStatus::~TAnimanDeviceStatus()
{
    // If another hook has been installed since, it stays in place.
    if (DeviceStatus() == this)
        SetDeviceStatusHook(nullptr);
}

int32_t TAnimanDeviceStatus::Open(uint8_t Kind, int32_t DelayMs, int32_t Max, int32_t Options,
                                  const QString &Message, const QString &Detail)
{
    return FAniman.Open(Kind, DelayMs, Max, Options, Message, Detail);
}

bool TAnimanDeviceStatus::SetText(int32_t Id, uint8_t Kind, const QString &Text, bool Pump)
{
    // Id 0 means no window: the result is false and the service is not called.
    return Id != 0 && FAniman.SetText(Id, Kind, Text, Pump);
}

bool TAnimanDeviceStatus::SetValue(int32_t Id, uint8_t Kind, int32_t Value, bool Pump)
{
    return Id != 0 && FAniman.SetValue(Id, Kind, Value, Pump);
}

int32_t TAnimanDeviceStatus::Close(int32_t Id, int32_t MinShowMs)
{
    return FAniman.Close(Id, MinShowMs);
}

int TAnimanDeviceStatus::MessageDlg(const QString &Msg, int DlgType, uint32_t Buttons)
{
    return FAniman.MessageDlg(Msg, static_cast<TMsgDlgType>(DlgType), Buttons);
}

} // namespace kel
