#include "platform/usb/usbbackend.h"

#include "platform/usb/libusbbackend.h"
#include "platform/usb/simusb.h"

#include <libusb.h>

namespace kel {

namespace {

std::vector<TUsbBackend *> &installedBackends()
{
    static std::vector<TUsbBackend *> backends;
    return backends;
}

} // namespace

QString UsbStatusText(int Status)
{
    return QString::fromUtf8(libusb_strerror(Status));
}

QString UsbDeviceInterfaceName(uint16_t VendorId, uint16_t ProductId, const QString &Instance)
{
    return QStringLiteral("\\\\?\\USB#VID_%1&PID_%2#%3#{a5dcbf10-6530-11d2-901f-00c04fb951ed}")
        .arg(VendorId, 4, 16, QLatin1Char('0'))
        .arg(ProductId, 4, 16, QLatin1Char('0'))
        .arg(Instance)
        .toUpper();
}

std::vector<TUsbBackend *> UsbBackends()
{
    if (!installedBackends().empty())
        return installedBackends();
    return {&LibUsbBackend(), &SimUsbBackend()};
}

void SetUsbBackends(std::vector<TUsbBackend *> Backends)
{
    installedBackends() = std::move(Backends);
}

} // namespace kel
