/*
 * Keeps one process-wide hook pointer that it does not own, so whoever installs a hook must set
 * another or null before destroying it.
 */
#include "acquisition/devicestatus.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDevice, "kel.device")

namespace kel {

namespace {
TDeviceStatusHook *s_hook = nullptr;
} // namespace

void SetDeviceStatusHook(TDeviceStatusHook *Hook)
{
    s_hook = Hook;
}

TDeviceStatusHook *DeviceStatus()
{
    return s_hook;
}

int DeviceMessage(const QString &Msg, int DlgType, uint32_t Buttons, int Default)
{
    if (s_hook)
        return s_hook->MessageDlg(Msg, DlgType, Buttons);
    qCWarning(lcDevice, "%s", qUtf8Printable(Msg));
    return Default;
}

} // namespace kel
