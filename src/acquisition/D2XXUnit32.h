#pragma once

// The two calls of the first generation's USB bridge library on one module-wide device
// handle. The library does not exist here: the default backend reports every handle as
// invalid, so the first-generation device is never found. Tests install other backends.

#include <QString>
#include <cstdint>
#include <functional>

namespace kel::d2xx {

using FT_HANDLE = void *;
using FT_STATUS = uint32_t;

enum : FT_STATUS
{
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_OTHER_ERROR = 17,
};

// The device handle shared by the calls (never opened in this system).
extern FT_HANDLE D2XXHandle;
// Error boxes are shown while this is set; on at start-up, off once a driver exists.
extern bool D2XXMessages;
// Shows the error box; when empty, an error message with an OK button of the status-window
// service is shown.
extern std::function<void(const QString &)> D2XXErrorBox;

// The text of a status, " - Invalid handle..." and so on; empty for FT_OK.
QString FTStatusText(FT_STATUS Status);

// Both report a failure, while D2XXMessages is set, in an error box titled by the call's
// name followed by the status text.
FT_STATUS FT_GetQueueStatus(FT_HANDLE Handle, uint32_t &BytesWaiting);
FT_STATUS FT_Close(FT_HANDLE Handle);

struct TD2XXBackend
{
    std::function<FT_STATUS(FT_HANDLE, uint32_t &)> GetQueueStatus;
    std::function<FT_STATUS(FT_HANDLE)> Close;
};

// Replaces the backend; an empty one restores the default.
void SetD2XXBackend(TD2XXBackend Backend);

} // namespace kel::d2xx
