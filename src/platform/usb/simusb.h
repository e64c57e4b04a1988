#pragma once

#include "platform/usb/usbbackend.h"

#include <QByteArray>
#include <QMap>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace kel {

// The device side of a simulated USB device. The host's calls arrive synchronously on the
// calling thread. The standard descriptor requests are answered here; a simulated
// analyser overrides the vendor requests and the bulk handlers.
class TSimUsbDevice
{
public:
    TSimUsbDevice(uint16_t VendorId, uint16_t ProductId);
    virtual ~TSimUsbDevice() = default;

    uint16_t VendorId() const { return m_vendorId; }
    uint16_t ProductId() const { return m_productId; }
    // False once unplugged: every call of the host then fails with LIBUSB_ERROR_NO_DEVICE.
    bool Attached() const { return m_attached; }

    // String descriptors 1 (manufacturer), 2 (product) and 3 (serial) are named by the
    // device descriptor; any index may be set.
    void SetString(uint8_t Index, const QString &Text) { m_strings[Index] = Text; }
    // The endpoints of alternate setting 0 of the interface.
    void SetEndpoints(std::vector<TUsbEndpointInfo> Endpoints) { m_endpoints = Endpoints; }

    // The 18-byte standard device descriptor.
    virtual QByteArray DeviceDescriptor() const;
    // Requests other than the standard descriptor reads; the default stalls.
    virtual int VendorRequest(uint8_t RequestType, uint8_t Request, uint16_t Value, uint16_t Index,
                              uint8_t *Data, uint16_t Length, int &Transferred);
    // Host to device; the default accepts everything.
    virtual int BulkOut(uint8_t Endpoint, const uint8_t *Data, int Length, int &Transferred);
    // Device to host; the default has nothing to send and times out.
    virtual int BulkIn(uint8_t Endpoint, uint8_t *Data, int Length, uint32_t TimeoutMs,
                       int &Transferred);
    virtual int ClearHalt(uint8_t Endpoint);

    // The host side entry points, used by the simulated backend's links.
    int HostControl(uint8_t RequestType, uint8_t Request, uint16_t Value, uint16_t Index,
                    uint8_t *Data, uint16_t Length, int &Transferred);
    int HostEndpoint(uint8_t AlternateSetting, uint8_t Index, TUsbEndpointInfo &Info) const;

private:
    friend class TSimUsbBackend;

    uint16_t m_vendorId;
    uint16_t m_productId;
    QMap<uint8_t, QString> m_strings;
    std::vector<TUsbEndpointInfo> m_endpoints;
    std::atomic<bool> m_attached{false};
};

// A backend of simulated devices. Plugging and unplugging tell the hot-plug listeners at
// once, on the calling thread.
class TSimUsbBackend : public TUsbBackend
{
public:
    // Plugs a device in and returns its interface name.
    QString Plug(std::shared_ptr<TSimUsbDevice> Device);
    void Unplug(const std::shared_ptr<TSimUsbDevice> &Device);
    void UnplugAll();

    QStringList DeviceNames() override;
    std::unique_ptr<TUsbLink> Open(const QString &Name, int &Status) override;
    int AddHotplugListener(TUsbHotplugListener Listener) override;
    void RemoveHotplugListener(int Id) override;

private:
    struct TPlugged
    {
        QString Name;
        std::shared_ptr<TSimUsbDevice> Device;
    };
    void notify(bool Arrived, const QString &Name);

    std::mutex m_deviceMutex;
    std::vector<TPlugged> m_devices;
    int m_nextInstance = 1;
    std::mutex m_listenerMutex;
    std::map<int, TUsbHotplugListener> m_listeners;
    int m_nextId = 0;
};

// The process-wide simulated backend, part of the default backend list.
TSimUsbBackend &SimUsbBackend();

} // namespace kel
