#pragma once

// Notes on this unit:
//
// platform/usb/usbbackend.h is the seam every USB device is reached through: a TUsbBackend lists
// present devices by interface name, opens one as a TUsbLink (control, bulk/interrupt transfer,
// clear halt, endpoint query; libusb status codes throughout, also from simulated devices) and
// reports hot-plug events. Two implementations: libusbbackend (libusb-1.0; an event thread runs
// only while a hot-plug listener is registered) and simusb (TSimUsbBackend with TSimUsbDevice, the
// device side that the simulated analysers derive from; simusbscripted is a minimal scripted
// device for transport tests). UsbBackends() is the list enumeration and hot-plug go through:
// libusb, then the process-wide simulated backend; tests install isolated backends with
// SetUsbBackends.
//
// Device names keep the Windows device-interface form \\?\USB#VID_vvvv&PID_pppp#<instance>#{usb
// class}, so the vidpid parsing of U_Usb works unchanged on them; the instance is bus and port
// path for libusb, SIM-n for simulated devices.
//
// platform/usb/usbif.h holds the abstract transport TUSBIF and EUSBIF (the seam the drivers
// program against). acquisition/winusbif (TWinUSB) and acquisition/U_Usb (TComponentUSB) use only
// the platform seam.
//
// TWinUSB implements TUSBIF over the backends, so the retry rules and error texts are the same for
// real and simulated devices. A device interface class (GUID) is bound to hardware ids by
// DeviceInterfaceClassIds (the third generation's class: 0x5A3C1001-0x5A3C1007 and the controller
// without firmware, 0x04B48613), standing in for the Windows driver package. Pipe policies: the
// time-out policy is each transfer's time-out (a pipe without one uses TUSBIF::TimeOut), automatic
// stall clearing clears the halt after a stalled transfer, the buffering policies have no effect;
// FlushPipe has nothing to discard. Error texts are libusb's (libusb_strerror).
//
// TComponentUSB registers a hot-plug listener with every backend and re-posts each event to its
// own thread (the GUI thread) with a queued call, which Qt drops if the component is gone.
// CountDevices counts over the same enumeration: there are no driver registry keys, so the
// fifth-generation ids are counted like the others (a simulated fifth-generation analyser shows up
// only if it also plugs a TSimUsbDevice into the simulated backend).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kel {

// Status codes of the USB layer are libusb's: 0 for success, a negative LIBUSB_ERROR_*
// value otherwise. Every backend, simulated ones included, reports in these codes.
QString UsbStatusText(int Status);

// One endpoint of an interface setting.
struct TUsbEndpointInfo
{
    uint8_t Type = 0;    // 0 control, 1 isochronous, 2 bulk, 3 interrupt
    uint8_t Address = 0; // bit 7 set for IN
    uint16_t MaxPacketSize = 0;
    uint8_t Interval = 0;
};

// An opened device (its first interface claimed). Calls are synchronous and return a
// status; Transferred is set even when the call fails part-way.
class TUsbLink
{
public:
    virtual ~TUsbLink() = default;

    virtual int Control(uint8_t RequestType, uint8_t Request, uint16_t Value, uint16_t Index,
                        uint8_t *Data, uint16_t Length, uint32_t TimeoutMs, int &Transferred) = 0;
    // Bulk or interrupt transfer; the direction is bit 7 of Endpoint.
    virtual int Transfer(uint8_t Endpoint, uint8_t *Data, int Length, uint32_t TimeoutMs,
                         int &Transferred) = 0;
    // Clears a halt and resets the data toggle of the endpoint.
    virtual int ClearHalt(uint8_t Endpoint) = 0;
    // The Index-th endpoint of the interface's alternate setting.
    virtual int Endpoint(uint8_t AlternateSetting, uint8_t Index, TUsbEndpointInfo &Info) = 0;
};

// Called on any thread with the device's interface name (see UsbDeviceInterfaceName).
using TUsbHotplugListener = std::function<void(bool Arrived, const QString &Name)>;

// A source of USB devices: real ones through libusb, or simulated ones.
class TUsbBackend
{
public:
    virtual ~TUsbBackend() = default;

    // Interface names of the present devices, in a stable order.
    virtual QStringList DeviceNames() = 0;
    // Opens a device by its interface name; null with Status set when that fails.
    virtual std::unique_ptr<TUsbLink> Open(const QString &Name, int &Status) = 0;
    // Returns a registration id, or -1 when the backend cannot report hot-plug events.
    virtual int AddHotplugListener(TUsbHotplugListener Listener) = 0;
    // After it returns the listener is no longer running and is never called again.
    virtual void RemoveHotplugListener(int Id) = 0;
};

// The device interface name of a USB device in the form the device notifications and
// the driver enumeration use: "\\?\USB#VID_vvvv&PID_pppp#<instance>#{usb device class}".
QString UsbDeviceInterfaceName(uint16_t VendorId, uint16_t ProductId, const QString &Instance);

// The backends that device enumeration, counting and hot-plug go through, in order.
// By default the libusb backend and then the process-wide simulated backend.
std::vector<TUsbBackend *> UsbBackends();
// Replaces the backend list (an empty list restores the default); for tests and for
// running without real hardware.
void SetUsbBackends(std::vector<TUsbBackend *> Backends);

} // namespace kel
