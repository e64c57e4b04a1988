#include "platform/usb/simusb.h"

#include <algorithm>
#include <cstring>

#include <libusb.h>

namespace kel {

namespace {

constexpr uint8_t RequestGetDescriptor = 6;
constexpr uint8_t DescriptorDevice = 1;
constexpr uint8_t DescriptorString = 3;

int copyOut(const QByteArray &Bytes, uint8_t *Data, uint16_t Length, int &Transferred)
{
    Transferred = std::min<int>(Length, static_cast<int>(Bytes.size()));
    if (Transferred > 0)
        std::memcpy(Data, Bytes.constData(), static_cast<size_t>(Transferred));
    return 0;
}

class TSimUsbLink : public TUsbLink
{
public:
    explicit TSimUsbLink(std::shared_ptr<TSimUsbDevice> Device) : m_device(std::move(Device)) {}

    int Control(uint8_t RequestType, uint8_t Request, uint16_t Value, uint16_t Index, uint8_t *Data,
                uint16_t Length, uint32_t, int &Transferred) override
    {
        Transferred = 0;
        if (!m_device->Attached())
            return LIBUSB_ERROR_NO_DEVICE;
        return m_device->HostControl(RequestType, Request, Value, Index, Data, Length, Transferred);
    }

    int Transfer(uint8_t Endpoint, uint8_t *Data, int Length, uint32_t TimeoutMs,
                 int &Transferred) override
    {
        Transferred = 0;
        if (!m_device->Attached())
            return LIBUSB_ERROR_NO_DEVICE;
        if (Endpoint & 0x80)
            return m_device->BulkIn(Endpoint, Data, Length, TimeoutMs, Transferred);
        return m_device->BulkOut(Endpoint, Data, Length, Transferred);
    }

    int ClearHalt(uint8_t Endpoint) override
    {
        if (!m_device->Attached())
            return LIBUSB_ERROR_NO_DEVICE;
        return m_device->ClearHalt(Endpoint);
    }

    int Endpoint(uint8_t AlternateSetting, uint8_t Index, TUsbEndpointInfo &Info) override
    {
        if (!m_device->Attached())
            return LIBUSB_ERROR_NO_DEVICE;
        return m_device->HostEndpoint(AlternateSetting, Index, Info);
    }

private:
    std::shared_ptr<TSimUsbDevice> m_device;
};

} // namespace

TSimUsbDevice::TSimUsbDevice(uint16_t VendorId, uint16_t ProductId)
    : m_vendorId(VendorId), m_productId(ProductId)
{}

QByteArray TSimUsbDevice::DeviceDescriptor() const
{
    const uint8_t d[18] = {18,
                           DescriptorDevice,
                           0x00,
                           0x02, // USB 2.0
                           0xFF,
                           0xFF,
                           0xFF,
                           64,
                           static_cast<uint8_t>(m_vendorId),
                           static_cast<uint8_t>(m_vendorId >> 8),
                           static_cast<uint8_t>(m_productId),
                           static_cast<uint8_t>(m_productId >> 8),
                           0x00,
                           0x01,
                           static_cast<uint8_t>(m_strings.contains(1) ? 1 : 0),
                           static_cast<uint8_t>(m_strings.contains(2) ? 2 : 0),
                           static_cast<uint8_t>(m_strings.contains(3) ? 3 : 0),
                           1};
    return QByteArray(reinterpret_cast<const char *>(d), sizeof d);
}

int TSimUsbDevice::VendorRequest(uint8_t, uint8_t, uint16_t, uint16_t, uint8_t *, uint16_t,
                                 int &Transferred)
{
    Transferred = 0;
    return LIBUSB_ERROR_PIPE;
}

int TSimUsbDevice::BulkOut(uint8_t, const uint8_t *, int Length, int &Transferred)
{
    Transferred = Length;
    return 0;
}

int TSimUsbDevice::BulkIn(uint8_t, uint8_t *, int, uint32_t, int &Transferred)
{
    Transferred = 0;
    return LIBUSB_ERROR_TIMEOUT;
}

int TSimUsbDevice::ClearHalt(uint8_t)
{
    return 0;
}

int TSimUsbDevice::HostControl(uint8_t RequestType, uint8_t Request, uint16_t Value, uint16_t Index,
                               uint8_t *Data, uint16_t Length, int &Transferred)
{
    Transferred = 0;
    if (RequestType != 0x80 || Request != RequestGetDescriptor)
        return VendorRequest(RequestType, Request, Value, Index, Data, Length, Transferred);
    const uint8_t type = Value >> 8;
    const uint8_t index = Value & 0xFF;
    if (type == DescriptorDevice)
        return copyOut(DeviceDescriptor(), Data, Length, Transferred);
    if (type != DescriptorString)
        return LIBUSB_ERROR_PIPE;
    QByteArray bytes;
    if (index == 0) {
        bytes = QByteArray("\x04\x03\x09\x04", 4); // US English only
    } else {
        const auto found = m_strings.constFind(index);
        if (found == m_strings.constEnd())
            return LIBUSB_ERROR_PIPE;
        const QString text = found->left(126);
        bytes.append(static_cast<char>(2 + 2 * text.size()));
        bytes.append(static_cast<char>(DescriptorString));
        for (QChar c : text) {
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
            bytes.append(static_cast<char>(c.unicode() >> 8));
        }
    }
    return copyOut(bytes, Data, Length, Transferred);
}

int TSimUsbDevice::HostEndpoint(uint8_t AlternateSetting, uint8_t Index,
                                TUsbEndpointInfo &Info) const
{
    if (AlternateSetting != 0 || Index >= m_endpoints.size())
        return LIBUSB_ERROR_NOT_FOUND;
    Info = m_endpoints[Index];
    return 0;
}

QString TSimUsbBackend::Plug(std::shared_ptr<TSimUsbDevice> Device)
{
    QString name;
    {
        std::lock_guard lock(m_deviceMutex);
        name = UsbDeviceInterfaceName(Device->VendorId(), Device->ProductId(),
                                      QStringLiteral("SIM-%1").arg(m_nextInstance++));
        Device->m_attached = true;
        m_devices.push_back({name, std::move(Device)});
    }
    notify(true, name);
    return name;
}

void TSimUsbBackend::Unplug(const std::shared_ptr<TSimUsbDevice> &Device)
{
    QString name;
    {
        std::lock_guard lock(m_deviceMutex);
        const auto found = std::find_if(m_devices.begin(), m_devices.end(),
                                        [&](const TPlugged &p) { return p.Device == Device; });
        if (found == m_devices.end())
            return;
        name = found->Name;
        Device->m_attached = false;
        m_devices.erase(found);
    }
    notify(false, name);
}

void TSimUsbBackend::UnplugAll()
{
    for (;;) {
        std::shared_ptr<TSimUsbDevice> device;
        {
            std::lock_guard lock(m_deviceMutex);
            if (m_devices.empty())
                return;
            device = m_devices.back().Device;
        }
        Unplug(device);
    }
}

QStringList TSimUsbBackend::DeviceNames()
{
    std::lock_guard lock(m_deviceMutex);
    QStringList names;
    for (const TPlugged &p : m_devices)
        names.append(p.Name);
    return names;
}

std::unique_ptr<TUsbLink> TSimUsbBackend::Open(const QString &Name, int &Status)
{
    std::lock_guard lock(m_deviceMutex);
    for (const TPlugged &p : m_devices) {
        if (p.Name == Name) {
            Status = 0;
            return std::make_unique<TSimUsbLink>(p.Device);
        }
    }
    Status = LIBUSB_ERROR_NO_DEVICE;
    return nullptr;
}

int TSimUsbBackend::AddHotplugListener(TUsbHotplugListener Listener)
{
    std::lock_guard lock(m_listenerMutex);
    const int id = m_nextId++;
    m_listeners[id] = std::move(Listener);
    return id;
}

void TSimUsbBackend::RemoveHotplugListener(int Id)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners.erase(Id);
}

void TSimUsbBackend::notify(bool Arrived, const QString &Name)
{
    std::lock_guard lock(m_listenerMutex);
    for (const auto &[id, listener] : m_listeners)
        listener(Arrived, Name);
}

TSimUsbBackend &SimUsbBackend()
{
    static TSimUsbBackend backend;
    return backend;
}

} // namespace kel
