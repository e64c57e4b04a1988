#include "acquisition/U_Usb.h"

#include "platform/usb/usbbackend.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <exception>

namespace kel {

namespace {

Q_LOGGING_CATEGORY(lcUsb, "kel.acquisition.usb")

// Up to four hexadecimal characters; anything else is 0.
uint32_t hexPart(const QString &Text)
{
    bool ok = false;
    const uint32_t value = Text.toUInt(&ok, 16);
    if (!ok || Text.isEmpty())
        return 0;
    for (QChar c : Text)
        if (!c.isDigit() && (c < QLatin1Char('A') || c > QLatin1Char('F')))
            return 0;
    return value;
}

} // namespace

uint32_t DeviceNameToVidPid(const QString &Name)
{
    // The device instance fallback of the registry has no counterpart here: every name
    // the USB backends produce carries "VID_".
    const QString upper = Name.toUpper();
    const qsizetype at = upper.indexOf(QLatin1String("VID_"));
    if (at < 0)
        return 0;
    const uint32_t vendor = hexPart(upper.mid(at + 4, 4));
    const uint32_t product = hexPart(upper.mid(at + 13, 4));
    return product | vendor << 16;
}

TComponentUSB::TComponentUSB(QObject *Owner) : QObject(Owner)
{
    for (TUsbBackend *backend : UsbBackends()) {
        // Listeners may run on a backend's own thread: hand each event to this object's
        // thread. A queued call to a destroyed component is dropped by Qt.
        const int id = backend->AddHotplugListener([this](bool Arrived, const QString &Name) {
            QMetaObject::invokeMethod(
                this, [this, Arrived, Name] { DeviceChange(Arrived, Name); }, Qt::QueuedConnection);
        });
        if (id >= 0)
            m_registrations.emplace_back(backend, id);
    }
}

TComponentUSB::~TComponentUSB()
{
    for (const auto &[backend, id] : m_registrations)
        backend->RemoveHotplugListener(id);
}

void TComponentUSB::DeviceChange(bool Arrived, const QString &Name)
{
    try {
        const uint32_t vidpid = DeviceNameToVidPid(Name);
        const TusbNotifyEvent &handler = Arrived ? OnUSBArrival : OnUSBRemove;
        if (handler)
            handler(this, vidpid);
    } catch (const std::exception &error) {
        // Nothing may leave an event delivered by the event loop.
        qCWarning(lcUsb) << "USB device notification failed:" << error.what();
    }
}

int32_t TComponentUSB::CountDevices(uint32_t id)
{
    int32_t count = 0;
    for (TUsbBackend *backend : UsbBackends())
        for (const QString &name : backend->DeviceNames())
            if (DeviceNameToVidPid(name) == id)
                ++count;
    return count;
}

} // namespace kel
