#include "platform/usb/libusbbackend.h"

#include <QLoggingCategory>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <libusb.h>

namespace kel {

namespace {

Q_LOGGING_CATEGORY(lcLibUsb, "kel.usb.libusb")

// Instance part of the interface name: bus number and port path, stable per physical port.
QString instanceOf(libusb_device *Device)
{
    uint8_t ports[8];
    const int depth = libusb_get_port_numbers(Device, ports, sizeof ports);
    QString text = QString::number(libusb_get_bus_number(Device)) + QLatin1Char('-');
    for (int i = 0; i < depth; ++i) {
        if (i > 0)
            text += QLatin1Char('.');
        text += QString::number(ports[i]);
    }
    return text;
}

QString nameOf(libusb_device *Device)
{
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(Device, &descriptor) != 0)
        return {};
    return UsbDeviceInterfaceName(descriptor.idVendor, descriptor.idProduct, instanceOf(Device));
}

class TLibUsbLink : public TUsbLink
{
public:
    explicit TLibUsbLink(libusb_device_handle *Handle) : m_handle(Handle)
    {
        libusb_config_descriptor *config = nullptr;
        if (libusb_get_active_config_descriptor(libusb_get_device(Handle), &config) != 0)
            return;
        if (config->bNumInterfaces > 0) {
            const libusb_interface &interface = config->interface[0];
            for (int a = 0; a < interface.num_altsetting; ++a) {
                const libusb_interface_descriptor &setting = interface.altsetting[a];
                std::vector<TUsbEndpointInfo> endpoints;
                for (int e = 0; e < setting.bNumEndpoints; ++e) {
                    const libusb_endpoint_descriptor &ep = setting.endpoint[e];
                    endpoints.push_back({static_cast<uint8_t>(ep.bmAttributes & 3),
                                         ep.bEndpointAddress, ep.wMaxPacketSize, ep.bInterval});
                }
                m_settings[setting.bAlternateSetting] = std::move(endpoints);
            }
        }
        libusb_free_config_descriptor(config);
    }

    ~TLibUsbLink() override
    {
        libusb_release_interface(m_handle, 0);
        libusb_close(m_handle);
    }

    int Control(uint8_t RequestType, uint8_t Request, uint16_t Value, uint16_t Index, uint8_t *Data,
                uint16_t Length, uint32_t TimeoutMs, int &Transferred) override
    {
        const int result = libusb_control_transfer(m_handle, RequestType, Request, Value, Index,
                                                   Data, Length, TimeoutMs);
        Transferred = std::max(result, 0);
        return std::min(result, 0);
    }

    int Transfer(uint8_t Endpoint, uint8_t *Data, int Length, uint32_t TimeoutMs,
                 int &Transferred) override
    {
        Transferred = 0;
        const int status =
            isInterrupt(Endpoint)
                ? libusb_interrupt_transfer(m_handle, Endpoint, Data, Length, &Transferred,
                                            TimeoutMs)
                : libusb_bulk_transfer(m_handle, Endpoint, Data, Length, &Transferred, TimeoutMs);
        // Data that arrived before a read timed out is delivered, not dropped.
        if (status == LIBUSB_ERROR_TIMEOUT && (Endpoint & 0x80) && Transferred > 0)
            return 0;
        return status;
    }

    int ClearHalt(uint8_t Endpoint) override { return libusb_clear_halt(m_handle, Endpoint); }

    int Endpoint(uint8_t AlternateSetting, uint8_t Index, TUsbEndpointInfo &Info) override
    {
        const auto setting = m_settings.find(AlternateSetting);
        if (setting == m_settings.end() || Index >= setting->second.size())
            return LIBUSB_ERROR_NOT_FOUND;
        Info = setting->second[Index];
        return 0;
    }

private:
    bool isInterrupt(uint8_t Address) const
    {
        for (const auto &[alt, endpoints] : m_settings)
            for (const TUsbEndpointInfo &ep : endpoints)
                if (ep.Address == Address)
                    return ep.Type == LIBUSB_TRANSFER_TYPE_INTERRUPT;
        return false;
    }

    libusb_device_handle *m_handle;
    std::map<uint8_t, std::vector<TUsbEndpointInfo>> m_settings;
};

class TLibUsb : public TUsbBackend
{
public:
    TLibUsb()
    {
        const int status = libusb_init(&m_context);
        if (status != 0) {
            qCInfo(lcLibUsb) << "libusb unavailable:" << UsbStatusText(status);
            m_context = nullptr;
        }
    }

    ~TLibUsb() override
    {
        stopEvents();
        if (m_context)
            libusb_exit(m_context);
    }

    QStringList DeviceNames() override
    {
        QStringList names;
        forEachDevice([&](libusb_device *device) {
            const QString name = nameOf(device);
            if (!name.isEmpty())
                names.append(name);
            return false;
        });
        names.sort();
        return names;
    }

    std::unique_ptr<TUsbLink> Open(const QString &Name, int &Status) override
    {
        Status = LIBUSB_ERROR_NO_DEVICE;
        std::unique_ptr<TUsbLink> link;
        forEachDevice([&](libusb_device *device) {
            if (nameOf(device) != Name)
                return false;
            libusb_device_handle *handle = nullptr;
            Status = libusb_open(device, &handle);
            if (Status != 0)
                return true;
            libusb_set_auto_detach_kernel_driver(handle, 1);
            Status = libusb_claim_interface(handle, 0);
            if (Status != 0) {
                libusb_close(handle);
                return true;
            }
            link = std::make_unique<TLibUsbLink>(handle);
            return true;
        });
        return link;
    }

    int AddHotplugListener(TUsbHotplugListener Listener) override
    {
        if (!m_context || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
            return -1;
        std::lock_guard control(m_controlMutex);
        if (!m_eventThread.joinable() && !startEvents())
            return -1;
        std::lock_guard lock(m_listenerMutex);
        const int id = m_nextId++;
        m_listeners[id] = std::move(Listener);
        return id;
    }

    void RemoveHotplugListener(int Id) override
    {
        std::lock_guard control(m_controlMutex);
        bool none;
        {
            std::lock_guard lock(m_listenerMutex);
            m_listeners.erase(Id);
            none = m_listeners.empty();
        }
        if (none)
            stopEvents();
    }

private:
    // Calls Visit for each device until it returns true.
    template <typename F> void forEachDevice(F Visit)
    {
        if (!m_context)
            return;
        libusb_device **list = nullptr;
        const ssize_t count = libusb_get_device_list(m_context, &list);
        for (ssize_t i = 0; i < count; ++i)
            if (Visit(list[i]))
                break;
        if (count >= 0)
            libusb_free_device_list(list, 1);
    }

    static int LIBUSB_CALL hotplugCallback(libusb_context *, libusb_device *Device,
                                           libusb_hotplug_event Event, void *Self)
    {
        auto *self = static_cast<TLibUsb *>(Self);
        const QString name = nameOf(Device);
        const bool arrived = Event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED;
        std::lock_guard lock(self->m_listenerMutex);
        for (const auto &[id, listener] : self->m_listeners)
            listener(arrived, name);
        return 0;
    }

    bool startEvents()
    {
        const int status = libusb_hotplug_register_callback(
            m_context,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                              LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            static_cast<libusb_hotplug_flag>(0), LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
            LIBUSB_HOTPLUG_MATCH_ANY, &TLibUsb::hotplugCallback, this, &m_hotplugHandle);
        if (status != 0) {
            qCInfo(lcLibUsb) << "no hot-plug events:" << UsbStatusText(status);
            return false;
        }
        m_stop = false;
        m_eventThread = std::thread([this] {
            timeval tv{0, 100000};
            while (!m_stop)
                libusb_handle_events_timeout_completed(m_context, &tv, nullptr);
        });
        return true;
    }

    void stopEvents()
    {
        if (!m_eventThread.joinable())
            return;
        m_stop = true;
        libusb_hotplug_deregister_callback(m_context, m_hotplugHandle);
        m_eventThread.join();
    }

    libusb_context *m_context = nullptr;
    std::mutex m_controlMutex;  // serialises listener registration and the event thread
    std::mutex m_listenerMutex; // held while listeners run
    std::map<int, TUsbHotplugListener> m_listeners;
    int m_nextId = 0;
    libusb_hotplug_callback_handle m_hotplugHandle = 0;
    std::thread m_eventThread;
    std::atomic<bool> m_stop{false};
};

} // namespace

TUsbBackend &LibUsbBackend()
{
    static TLibUsb backend;
    return backend;
}

} // namespace kel
