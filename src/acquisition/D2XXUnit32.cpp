#include "acquisition/D2XXUnit32.h"

#include "acquisition/devicestatus.h"
#include "core/dialogtypes.h"

namespace kel::d2xx {

FT_HANDLE D2XXHandle = nullptr;
bool D2XXMessages = true;
std::function<void(const QString &)> D2XXErrorBox;

namespace {

TD2XXBackend &backend()
{
    static TD2XXBackend current;
    return current;
}

FT_STATUS report(const char *Call, FT_STATUS Status)
{
    if (Status == FT_OK || !D2XXMessages) {
        return Status;
    }
    const QString text = QString::fromLatin1(Call) + FTStatusText(Status);
    if (D2XXErrorBox) {
        D2XXErrorBox(text);
    } else {
        DeviceMessage(text, mtError, mbOK, mrOk);
    }
    return Status;
}

} // namespace

QString FTStatusText(FT_STATUS Status)
{
    static const char *const texts[] = {
        "",
        " - Invalid handle...",
        " - Device not found...",
        " - Device not opened...",
        " - General IO error...",
        " - Insufficient resources...",
        " - Invalid parameter...",
        " - Invalid baud rate...",
        " Device not opened for erase...",
        " Device not opened for write...",
        " - Failed to write...",
        " - EEPROM read failed...",
        " - EEPROM write failed...",
        " - EEPROM erase failed...",
        " - EEPROM not present...",
        " - EEPROM not programmed...",
        " - Invalid arguments...",
        " - Other error ...",
    };
    if (Status >= std::size(texts)) {
        Status = FT_OTHER_ERROR;
    }
    return QString::fromLatin1(texts[Status]);
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE Handle, uint32_t &BytesWaiting)
{
    BytesWaiting = 0;
    const FT_STATUS status = backend().GetQueueStatus
                                 ? backend().GetQueueStatus(Handle, BytesWaiting)
                                 : (Handle ? FT_DEVICE_NOT_OPENED : FT_INVALID_HANDLE);
    return report("FT_GetQueueStatus", status);
}

FT_STATUS FT_Close(FT_HANDLE Handle)
{
    const FT_STATUS status = backend().Close ? backend().Close(Handle)
                                             : (Handle ? FT_DEVICE_NOT_OPENED : FT_INVALID_HANDLE);
    return report("FT_Close", status);
}

void SetD2XXBackend(TD2XXBackend Backend)
{
    backend() = std::move(Backend);
}

} // namespace kel::d2xx
