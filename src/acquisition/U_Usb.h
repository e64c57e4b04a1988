#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kel {

class TComponentUSB;
class TUsbBackend;

// vidpid: the vendor id shifted left 16 bits OR the product id.
using TusbNotifyEvent = std::function<void(TComponentUSB *Sender, uint32_t vidpid)>;

// The vidpid named by a device name or instance path: the four hexadecimal characters
// after "VID_" (any case) and the four that start 13 characters after it. A part that is
// not hexadecimal counts as 0; a name without "VID_" gives 0.
uint32_t DeviceNameToVidPid(const QString &Name);

// Tells when a USB device appears or disappears, and counts the attached devices of an
// id. Events come from the hot-plug listeners of every USB backend and are delivered on
// the thread that owns the component (the GUI thread).
class TComponentUSB : public QObject
{
    Q_OBJECT
public:
    explicit TComponentUSB(QObject *Owner = nullptr);
    ~TComponentUSB() override;

    // The number of attached devices whose vidpid equals id, over every backend's
    // enumeration.
    int32_t CountDevices(uint32_t id);

    TusbNotifyEvent OnUSBArrival;
    TusbNotifyEvent OnUSBRemove;

private:
    // Runs on the component's thread for each device arrival or removal.
    void DeviceChange(bool Arrived, const QString &Name);

    std::vector<std::pair<TUsbBackend *, int>> m_registrations;
};

} // namespace kel
