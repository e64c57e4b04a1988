#pragma once

#include "platform/usb/usbbackend.h"

namespace kel {

// The process-wide libusb backend. libusb is initialised on first use; when that fails
// (no USB file system, no permission) the backend lists no devices and opens none.
// Hot-plug events come from a libusb event thread that runs while a listener is
// registered.
TUsbBackend &LibUsbBackend();

} // namespace kel
