#pragma once

// How the device layer (drivers, capture controller, capture history) shows progress and asks
// its questions ("RETRY / ABORT", "Continue?"): status windows by kind and id, and message
// boxes. The main form fills the hook with the status-window service (TAniman, through
// acquisitionui/devicestatusui.h); tests fill it with a fake. Without a hook nothing is shown,
// messages go to the log, nothing reports a cancel and each question takes its caller's
// default answer. So the device layer runs with Qt Core and Gui only.

#include <QString>
#include <cstdint>

namespace kel {

class TDeviceStatusHook
{
public:
    virtual ~TDeviceStatusHook() = default;
    // Kind: a TStatusKind (core/dialogtypes.h). Returns the window id, 0 for none.
    virtual int32_t Open(uint8_t Kind, int32_t DelayMs, int32_t Max, int32_t Options,
                         const QString &Message, const QString &Detail) = 0;
    // Kind: a TStatusText or TStatusValue code. Both return the stop flag (finished or cancelled).
    virtual bool SetText(int32_t Id, uint8_t Kind, const QString &Text, bool Pump) = 0;
    virtual bool SetValue(int32_t Id, uint8_t Kind, int32_t Value, bool Pump) = 0;
    virtual int32_t Close(int32_t Id, int32_t MinShowMs) = 0;
    // DlgType: a TMsgDlgType, Buttons: TMsgDlgButtons (core/dialogtypes.h). Returns the modal
    // result.
    virtual int MessageDlg(const QString &Msg, int DlgType, uint32_t Buttons) = 0;
};

// Null: none.
void SetDeviceStatusHook(TDeviceStatusHook *Hook);
TDeviceStatusHook *DeviceStatus();

// A message box through the hook; without one the text goes to the log and the result is
// Default.
int DeviceMessage(const QString &Msg, int DlgType, uint32_t Buttons, int Default);

} // namespace kel
