#include "platform/d3xx/simd3xx.h"

#include <algorithm>
#include <cstring>

namespace kel {

namespace {
// Internal words of an overlapped record.
enum
{
    OvStatus = 0,
    OvTransferred = 1,
    OvState = 2, // 0 idle, 1 queued, 2 completed
};

void Finish(TFTOverlapped &Ov, FT_STATUS Status, uint32_t Count)
{
    Ov.Internal[OvStatus] = Status;
    Ov.Internal[OvTransferred] = Count;
    Ov.Internal[OvState] = 2;
    if (Ov.Event)
        Ov.Event->Set();
}
} // namespace

void TSimD3XX::AddDevice(const QString &Serial, const QStringList &Strings)
{
    std::lock_guard lock(m_mutex);
    m_devices[Serial].Strings = Strings;
}

void TSimD3XX::Feed(const QString &Serial, const std::vector<uint8_t> &Block)
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(Serial);
    if (it == m_devices.end() || Block.empty())
        return;
    it->second.Data.push_back(Block);
    Complete(it->second);
}

void TSimD3XX::FailNextRead(const QString &Serial, FT_STATUS Status)
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(Serial);
    if (it == m_devices.end())
        return;
    it->second.Failures.push_back(Status);
    Complete(it->second);
}

size_t TSimD3XX::PendingReads(const QString &Serial)
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(Serial);
    return it == m_devices.end() ? 0 : it->second.Reads.size();
}

std::vector<uint8_t> TSimD3XX::Written(const QString &Serial, uint8_t Pipe)
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(Serial);
    return it == m_devices.end() ? std::vector<uint8_t>{} : it->second.Written[Pipe];
}

TSimD3XX::TDevice *TSimD3XX::Find(FT_HANDLE Handle)
{
    auto h = m_handles.find(Handle);
    if (h == m_handles.end())
        return nullptr;
    return &m_devices[h->second];
}

void TSimD3XX::Complete(TDevice &Device)
{
    while (!Device.Reads.empty() && !Device.Failures.empty()) {
        Finish(*Device.Reads.front().Overlapped, Device.Failures.front(), 0);
        Device.Failures.pop_front();
        Device.Reads.pop_front();
    }
    while (!Device.Reads.empty() && !Device.Data.empty()) {
        TRead read = Device.Reads.front();
        Device.Reads.pop_front();
        std::vector<uint8_t> &block = Device.Data.front();
        const uint32_t n = uint32_t(std::min<size_t>(read.Length, block.size()));
        std::memcpy(read.Buffer, block.data(), n);
        block.erase(block.begin(), block.begin() + n);
        if (block.empty())
            Device.Data.pop_front();
        Finish(*read.Overlapped, FT_OK, n);
    }
}

void TSimD3XX::Cancel(TDevice &Device, const TFTOverlapped *Only)
{
    for (auto it = Device.Reads.begin(); it != Device.Reads.end();) {
        if (Only && it->Overlapped != Only) {
            ++it;
            continue;
        }
        Finish(*it->Overlapped, FT_ABORTED, 0);
        it = Device.Reads.erase(it);
    }
}

FT_STATUS TSimD3XX::FT_Create(const QString &Serial, FT_HANDLE &Handle)
{
    std::lock_guard lock(m_mutex);
    Handle = 0;
    auto it = m_devices.find(Serial);
    if (it == m_devices.end() || it->second.Open)
        return FT_DEVICE_NOT_FOUND;
    it->second.Open = true;
    Handle = m_nextHandle++;
    m_handles[Handle] = Serial;
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_Close(FT_HANDLE Handle)
{
    std::lock_guard lock(m_mutex);
    TDevice *d = Find(Handle);
    if (!d)
        return FT_INVALID_HANDLE;
    Cancel(*d, nullptr);
    d->Open = false;
    m_handles.erase(Handle);
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_WritePipe(FT_HANDLE Handle, uint8_t Pipe, const uint8_t *Buffer,
                                 uint32_t Length, uint32_t &Transferred)
{
    std::lock_guard lock(m_mutex);
    Transferred = 0;
    TDevice *d = Find(Handle);
    if (!d)
        return FT_INVALID_HANDLE;
    d->Written[Pipe].insert(d->Written[Pipe].end(), Buffer, Buffer + Length);
    Transferred = Length;
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_ReadPipe(FT_HANDLE Handle, uint8_t Pipe, uint8_t *Buffer, uint32_t Length,
                                uint32_t &Transferred, TFTOverlapped *Overlapped)
{
    std::lock_guard lock(m_mutex);
    Transferred = 0;
    TDevice *d = Find(Handle);
    if (!d)
        return FT_INVALID_HANDLE;
    // Only queued reads on the in pipe are simulated.
    if (Pipe != InPipe || !Overlapped || Overlapped->Internal[OvState] == 1)
        return FT_INVALID_PARAMETER;
    Overlapped->Internal[OvState] = 1;
    d->Reads.push_back({Overlapped, Buffer, Length});
    Complete(*d);
    return FT_IO_PENDING;
}

FT_STATUS TSimD3XX::FT_GetOverlappedResult(FT_HANDLE Handle, TFTOverlapped &Overlapped,
                                           uint32_t &Transferred, bool Wait)
{
    Transferred = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!Find(Handle))
            return FT_INVALID_HANDLE;
        if (Overlapped.Internal[OvState] == 2) {
            Overlapped.Internal[OvState] = 0;
            Transferred = Overlapped.Internal[OvTransferred];
            return FT_STATUS(Overlapped.Internal[OvStatus]);
        }
        if (Overlapped.Internal[OvState] == 0 || !Wait)
            return FT_IO_INCOMPLETE;
    }
    if (!Overlapped.Event || !Overlapped.Event->Wait(UINT32_MAX))
        return FT_IO_INCOMPLETE;
    return FT_GetOverlappedResult(Handle, Overlapped, Transferred, false);
}

FT_STATUS TSimD3XX::FT_InitializeOverlapped(FT_HANDLE Handle, TFTOverlapped &Overlapped)
{
    std::lock_guard lock(m_mutex);
    TDevice *d = Find(Handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if (!Overlapped.Event || Overlapped.Internal[OvState] == 1)
        return FT_INVALID_PARAMETER;
    Overlapped.Internal[OvStatus] = Overlapped.Internal[OvTransferred] = 0;
    Overlapped.Internal[OvState] = 0;
    Overlapped.Event->Reset();
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_ReleaseOverlapped(FT_HANDLE Handle, TFTOverlapped &Overlapped)
{
    std::lock_guard lock(m_mutex);
    TDevice *d = Find(Handle);
    if (!d)
        return FT_INVALID_HANDLE;
    // A record released while queued must never be written again.
    Cancel(*d, &Overlapped);
    Overlapped.Internal[OvState] = 0;
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_AbortPipe(FT_HANDLE Handle, uint8_t Pipe)
{
    std::lock_guard lock(m_mutex);
    TDevice *d = Find(Handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if (Pipe == InPipe)
        Cancel(*d, nullptr);
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_GetStringDescriptor(FT_HANDLE Handle, uint8_t Index, uint8_t *Buffer,
                                           uint32_t Length, uint32_t &Transferred)
{
    std::lock_guard lock(m_mutex);
    Transferred = 0;
    TDevice *d = Find(Handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if (Index == 0 || Index > d->Strings.size())
        return FT_INVALID_PARAMETER;
    const QString &s = d->Strings[Index - 1];
    const uint32_t chars = uint32_t(std::min<qsizetype>(s.size(), 126));
    const uint32_t len = 2 + 2 * chars;
    if (Length < len)
        return FT_INVALID_PARAMETER;
    Buffer[0] = uint8_t(len);
    Buffer[1] = 3; // string descriptor type
    for (uint32_t i = 0; i < chars; ++i) {
        Buffer[2 + 2 * i] = uint8_t(s[i].unicode());
        Buffer[3 + 2 * i] = uint8_t(s[i].unicode() >> 8);
    }
    Transferred = len;
    return FT_OK;
}

} // namespace kel
