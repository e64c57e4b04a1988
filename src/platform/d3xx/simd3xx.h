#pragma once

#include "platform/d3xx/ftd3xx.h"

#include <QStringList>
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kel::d3xx {

// The device behind a simulated bridge: what it does with the calls that reach it. Called
// without the library's lock held, so a handler may feed the in pipe at once.
class TSimD3XXDevice
{
public:
    virtual ~TSimD3XXDevice() = default;
    virtual void OnWrite(uint8_t Pipe, const uint8_t *Data, uint32_t Length);
    virtual FT_STATUS OnEnableGPIO(uint32_t Mask, uint32_t Direction);
    virtual FT_STATUS OnWriteGPIO(uint32_t Mask, uint32_t Data);
    virtual FT_STATUS OnReadGPIO(uint32_t &Data);
    virtual void OnCyclePort() {}
    virtual void OnClose() {}
};

// What a simulated device reports about itself. Its string descriptors are the list given
// to AddDevice (descriptor 1 first); the device descriptor names 1 as the product string and
// 2 as the serial number string.
struct TSimD3XXInfo
{
    uint32_t Id = 0; // vendor id << 16 | product id
    QString Description;
    std::array<uint8_t, FT_CHIP_CONFIGURATION_SIZE> ChipConfig{};
    uint32_t FirmwareVersion = 0;
    uint32_t SuspendTimeout = 10;
};

// The bridge library with simulated devices. The device side feeds blocks into the bulk in
// pipe; each block completes the oldest queued read (up to its length, the rest of the block
// stays for the next read), like a short packet ending a transfer. Thread-safe: the device
// side may feed from any thread while a reader waits.
class TSimD3XX : public TFTD3XX
{
public:
    static constexpr uint8_t InPipe = 0x82;

    // Adds a device; devices are listed in the order they were added.
    void AddDevice(const QString &Serial, const QStringList &Strings = {});
    void SetDeviceInfo(const QString &Serial, const TSimD3XXInfo &Info);
    TSimD3XXInfo DeviceInfo(const QString &Serial);
    // The handler of the device's calls (kept alive by the library).
    void SetDeviceHandler(const QString &Serial, std::shared_ptr<TSimD3XXDevice> Handler);
    // Lists the device as opened by another program.
    void SetOpenElsewhere(const QString &Serial, bool Open);
    // Unplugs the device: its handle stays but every call on it fails, queued reads end.
    void RemoveDevice(const QString &Serial);
    // Data the device sends on its bulk in pipe; false (and dropped) while no program has
    // the device open.
    bool Feed(const QString &Serial, const std::vector<uint8_t> &Block);
    // The next read to complete fails with Status instead of taking data.
    void FailNextRead(const QString &Serial, FT_STATUS Status);
    // Every later write to the device fails with Status (FT_OK: none fails).
    void FailWrites(const QString &Serial, FT_STATUS Status);
    // A host slow to notice its reads: while held, reads that complete with data signal no
    // event (their results are there for a caller that asks); releasing signals them.
    void HoldCompletionSignals(const QString &Serial, bool Hold);
    // Reads queued on the device's in pipe and not yet completed.
    size_t PendingReads(const QString &Serial);
    // Everything written to the device, per pipe (not kept for a device with a handler).
    std::vector<uint8_t> Written(const QString &Serial, uint8_t Pipe);
    // How often the device's port was cycled, and its suspend time-out.
    uint32_t CycleCount(const QString &Serial);
    uint32_t SuspendTimeout(const QString &Serial);
    bool IsOpen(const QString &Serial);

    // Opens the device by its serial number.
    FT_STATUS FT_Create(const QString &Serial, FT_HANDLE &Handle);

    FT_STATUS FT_CreateDeviceInfoList(uint32_t &Count) override;
    FT_STATUS FT_GetDeviceInfoList(std::vector<TFTDeviceInfo> &List) override;
    FT_STATUS FT_Create(uint32_t Index, uint32_t Flags, FT_HANDLE &Handle) override;
    FT_STATUS FT_Close(FT_HANDLE Handle) override;
    FT_STATUS FT_WritePipe(FT_HANDLE Handle, uint8_t Pipe, const uint8_t *Buffer, uint32_t Length,
                           uint32_t &Transferred) override;
    FT_STATUS FT_ReadPipe(FT_HANDLE Handle, uint8_t Pipe, uint8_t *Buffer, uint32_t Length,
                          uint32_t &Transferred, TFTOverlapped *Overlapped) override;
    FT_STATUS FT_GetOverlappedResult(FT_HANDLE Handle, TFTOverlapped &Overlapped,
                                     uint32_t &Transferred, bool Wait) override;
    FT_STATUS FT_InitializeOverlapped(FT_HANDLE Handle, TFTOverlapped &Overlapped) override;
    FT_STATUS FT_ReleaseOverlapped(FT_HANDLE Handle, TFTOverlapped &Overlapped) override;
    FT_STATUS FT_AbortPipe(FT_HANDLE Handle, uint8_t Pipe) override;
    FT_STATUS FT_GetStringDescriptor(FT_HANDLE Handle, uint8_t Index, uint8_t *Buffer,
                                     uint32_t Length, uint32_t &Transferred) override;
    FT_STATUS FT_GetDeviceDescriptor(FT_HANDLE Handle, TFTDeviceDescriptor &Descriptor) override;
    FT_STATUS FT_GetChipConfiguration(FT_HANDLE Handle, uint8_t *Config) override;
    FT_STATUS FT_GetFirmwareVersion(FT_HANDLE Handle, uint32_t &Version) override;
    FT_STATUS FT_GetSuspendTimeout(FT_HANDLE Handle, uint32_t &Timeout) override;
    FT_STATUS FT_SetSuspendTimeout(FT_HANDLE Handle, uint32_t Timeout) override;
    FT_STATUS FT_EnableGPIO(FT_HANDLE Handle, uint32_t Mask, uint32_t Direction) override;
    FT_STATUS FT_WriteGPIO(FT_HANDLE Handle, uint32_t Mask, uint32_t Data) override;
    FT_STATUS FT_ReadGPIO(FT_HANDLE Handle, uint32_t &Data) override;
    FT_STATUS FT_CycleDevicePort(FT_HANDLE Handle) override;

private:
    struct TRead
    {
        TFTOverlapped *Overlapped;
        uint8_t *Buffer;
        uint32_t Length;
    };
    struct TDevice
    {
        QString Serial;
        QStringList Strings;
        TSimD3XXInfo Info;
        std::shared_ptr<TSimD3XXDevice> Handler;
        bool Open = false;
        bool OpenElsewhere = false;
        bool Present = true;
        FT_STATUS WriteFailure = FT_OK;
        bool HoldSignals = false;
        std::vector<TFTOverlapped *> Unsignalled;
        uint32_t Cycles = 0;
        std::deque<std::vector<uint8_t>> Data;
        std::deque<TRead> Reads;
        std::deque<FT_STATUS> Failures;
        std::map<uint8_t, std::vector<uint8_t>> Written;
    };
    TDevice *Named(const QString &Serial);
    // The open, present device of a handle (Status: why there is none).
    TDevice *Find(FT_HANDLE Handle, FT_STATUS *Status = nullptr);
    FT_HANDLE OpenDevice(TDevice &Device);
    void Complete(TDevice &Device); // with the lock held
    void Cancel(TDevice &Device, const TFTOverlapped *Only);
    // The device's handler for a call on Handle, or null (Status tells why).
    std::shared_ptr<TSimD3XXDevice> HandlerOf(FT_HANDLE Handle, FT_STATUS &Status);

    std::mutex m_mutex;
    std::vector<std::unique_ptr<TDevice>> m_devices;
    std::map<FT_HANDLE, TDevice *> m_handles;
    FT_HANDLE m_nextHandle = 1;
};

} // namespace kel::d3xx
