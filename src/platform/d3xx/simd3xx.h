#pragma once

#include "platform/d3xx/ftd3xx.h"

#include <QStringList>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace kel {

// The bridge library with simulated devices. The device side feeds blocks into the bulk in
// pipe; each block completes the oldest queued read (up to its length, the rest of the block
// stays for the next read), like a short packet ending a transfer. Thread-safe: the device
// side may feed from any thread while a reader waits.
class TSimD3XX : public TFTD3XX
{
public:
    static constexpr uint8_t InPipe = 0x82;

    // Adds a device that FT_Create can open by its serial number.
    void AddDevice(const QString &Serial, const QStringList &Strings = {});
    // Data the device sends on its bulk in pipe.
    void Feed(const QString &Serial, const std::vector<uint8_t> &Block);
    // The next read to complete fails with Status instead of taking data.
    void FailNextRead(const QString &Serial, FT_STATUS Status);
    // Reads queued on the device's in pipe and not yet completed.
    size_t PendingReads(const QString &Serial);
    // Everything written to the device, per pipe.
    std::vector<uint8_t> Written(const QString &Serial, uint8_t Pipe);

    FT_STATUS FT_Create(const QString &Serial, FT_HANDLE &Handle) override;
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

private:
    struct TRead
    {
        TFTOverlapped *Overlapped;
        uint8_t *Buffer;
        uint32_t Length;
    };
    struct TDevice
    {
        QStringList Strings;
        bool Open = false;
        std::deque<std::vector<uint8_t>> Data;
        std::deque<TRead> Reads;
        std::deque<FT_STATUS> Failures;
        std::map<uint8_t, std::vector<uint8_t>> Written;
    };
    TDevice *Find(FT_HANDLE Handle);
    void Complete(TDevice &Device); // with the lock held
    void Cancel(TDevice &Device, const TFTOverlapped *Only);

    std::mutex m_mutex;
    std::map<QString, TDevice> m_devices;
    std::map<FT_HANDLE, QString> m_handles;
    FT_HANDLE m_nextHandle = 1;
};

} // namespace kel
