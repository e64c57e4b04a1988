#pragma once

// The device layer's status hook (acquisition/devicestatus.h) filled with the status-window
// service: the main form installs one for the life of its TAniman.

#include "acquisition/devicestatus.h"

namespace kel {

class TAniman;

class TAnimanDeviceStatus : public TDeviceStatusHook
{
public:
    // Installs itself as the device layer's hook; the destructor removes it again.
    explicit TAnimanDeviceStatus(TAniman &Animan);
    ~TAnimanDeviceStatus() override;
    TAnimanDeviceStatus(const TAnimanDeviceStatus &) = delete;
    TAnimanDeviceStatus &operator=(const TAnimanDeviceStatus &) = delete;

    int32_t Open(uint8_t Kind, int32_t DelayMs, int32_t Max, int32_t Options,
                 const QString &Message, const QString &Detail) override;
    bool SetText(int32_t Id, uint8_t Kind, const QString &Text, bool Pump) override;
    bool SetValue(int32_t Id, uint8_t Kind, int32_t Value, bool Pump) override;
    int32_t Close(int32_t Id, int32_t MinShowMs) override;
    int MessageDlg(const QString &Msg, int DlgType, uint32_t Buttons) override;

private:
    TAniman &FAniman;
};

} // namespace kel
