#pragma once

#include "platform/d3xx/ftevent.h"

#include <QString>
#include <cstdint>
#include <vector>

// The fifth generation's USB 3 bridge library, as far as the program uses it. Its names are
// the library's own, so they live in a namespace of their own (the first generation's bridge
// library uses the same names with other types).
namespace kel::d3xx {

// Every call returns a status, 0 on success.
using FT_STATUS = uint8_t;
using FT_HANDLE = uintptr_t; // 0: no device

enum : FT_STATUS
{
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INVALID_PARAMETER = 6,
    FT_DEVICE_NOT_CONNECTED = 19,
    FT_IO_INCOMPLETE = 23,
    FT_IO_PENDING = 24,
    FT_ABORTED = 25,
};

// FT_Create opens the entry of the device list with the given index.
constexpr uint32_t FT_OPEN_BY_INDEX = 0x10;
// Device list flag: the device is open (here or in another process).
constexpr uint32_t FT_FLAGS_OPENED = 1;
constexpr uint32_t FT_CHIP_CONFIGURATION_SIZE = 152;

// One entry of the device list.
struct TFTDeviceInfo
{
    uint32_t Flags = 0;
    uint32_t Type = 0;
    uint32_t ID = 0; // vendor id << 16 | product id
    uint32_t LocId = 0;
    char SerialNumber[16] = {};
    char Description[32] = {};
    FT_HANDLE Handle = 0;
};

// The standard USB device descriptor.
struct TFTDeviceDescriptor
{
    uint8_t bLength = 18;
    uint8_t bDescriptorType = 1;
    uint16_t bcdUSB = 0x0300;
    uint8_t bDeviceClass = 0;
    uint8_t bDeviceSubClass = 0;
    uint8_t bDeviceProtocol = 0;
    uint8_t bMaxPacketSize0 = 9;
    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    uint16_t bcdDevice = 0;
    uint8_t iManufacturer = 0;
    uint8_t iProduct = 0;
    uint8_t iSerialNumber = 0;
    uint8_t bNumConfigurations = 1;
};

// One asynchronous read. The caller gives the record its event before
// FT_InitializeOverlapped; the library signals it when the read completes. Internal belongs
// to the library (completion status, transferred bytes, state).
struct TFTOverlapped
{
    uint32_t Internal[4] = {};
    TFTEvent *Event = nullptr;
};

class TFTD3XX
{
public:
    virtual ~TFTD3XX() = default;

    // Builds the device list and gives the number of its entries.
    virtual FT_STATUS FT_CreateDeviceInfoList(uint32_t &Count) = 0;
    virtual FT_STATUS FT_GetDeviceInfoList(std::vector<TFTDeviceInfo> &List) = 0;
    // Opens entry Index of the device list (Flags FT_OPEN_BY_INDEX).
    virtual FT_STATUS FT_Create(uint32_t Index, uint32_t Flags, FT_HANDLE &Handle) = 0;
    virtual FT_STATUS FT_Close(FT_HANDLE Handle) = 0;
    virtual FT_STATUS FT_WritePipe(FT_HANDLE Handle, uint8_t Pipe, const uint8_t *Buffer,
                                   uint32_t Length, uint32_t &Transferred) = 0;
    // With an overlapped record the read is queued (FT_IO_PENDING) and completes later.
    virtual FT_STATUS FT_ReadPipe(FT_HANDLE Handle, uint8_t Pipe, uint8_t *Buffer, uint32_t Length,
                                  uint32_t &Transferred, TFTOverlapped *Overlapped) = 0;
    virtual FT_STATUS FT_GetOverlappedResult(FT_HANDLE Handle, TFTOverlapped &Overlapped,
                                             uint32_t &Transferred, bool Wait) = 0;
    virtual FT_STATUS FT_InitializeOverlapped(FT_HANDLE Handle, TFTOverlapped &Overlapped) = 0;
    virtual FT_STATUS FT_ReleaseOverlapped(FT_HANDLE Handle, TFTOverlapped &Overlapped) = 0;
    // Cancels every queued read of the pipe; the library no longer touches their buffers.
    virtual FT_STATUS FT_AbortPipe(FT_HANDLE Handle, uint8_t Pipe) = 0;
    virtual FT_STATUS FT_GetStringDescriptor(FT_HANDLE Handle, uint8_t Index, uint8_t *Buffer,
                                             uint32_t Length, uint32_t &Transferred) = 0;
    virtual FT_STATUS FT_GetDeviceDescriptor(FT_HANDLE Handle, TFTDeviceDescriptor &Descriptor) = 0;
    // Config receives FT_CHIP_CONFIGURATION_SIZE bytes.
    virtual FT_STATUS FT_GetChipConfiguration(FT_HANDLE Handle, uint8_t *Config) = 0;
    virtual FT_STATUS FT_GetFirmwareVersion(FT_HANDLE Handle, uint32_t &Version) = 0;
    virtual FT_STATUS FT_GetSuspendTimeout(FT_HANDLE Handle, uint32_t &Timeout) = 0;
    virtual FT_STATUS FT_SetSuspendTimeout(FT_HANDLE Handle, uint32_t Timeout) = 0;
    // GPIO lines 0 and 1 (Mask 3): Direction bits set make a line an output.
    virtual FT_STATUS FT_EnableGPIO(FT_HANDLE Handle, uint32_t Mask, uint32_t Direction) = 0;
    virtual FT_STATUS FT_WriteGPIO(FT_HANDLE Handle, uint32_t Mask, uint32_t Data) = 0;
    virtual FT_STATUS FT_ReadGPIO(FT_HANDLE Handle, uint32_t &Data) = 0;
    virtual FT_STATUS FT_CycleDevicePort(FT_HANDLE Handle) = 0;
};

inline bool FTFailed(FT_STATUS Status)
{
    return Status != FT_OK;
}

// The text of string descriptor Index; empty when the read fails or the descriptor is empty.
void GetStringDescriptorText(TFTD3XX &Lib, FT_HANDLE Handle, uint8_t Index, QString &Text);

// The bridge library of the process. No vendor library is bound on this platform: by default
// it lists no devices. The simulated analysers install theirs (the caller keeps it alive;
// null restores the default).
TFTD3XX &D3XXLibrary();
void SetD3XXLibrary(TFTD3XX *Library);

} // namespace kel::d3xx
