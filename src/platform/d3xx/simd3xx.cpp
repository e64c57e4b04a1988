#include "platform/d3xx/simd3xx.h"

#include <algorithm>
#include <cstring>

namespace kel::d3xx {

namespace {
// Internal words of an overlapped record.
enum
{
    OvStatus = 0,
    OvTransferred = 1,
    OvState = 2, // 0 idle, 1 queued, 2 completed
};

void Finish(TFTOverlapped &Ov, FT_STATUS Status, uint32_t Count, bool Signal = true)
{
    Ov.Internal[OvStatus] = Status;
    Ov.Internal[OvTransferred] = Count;
    Ov.Internal[OvState] = 2;
    if (Ov.Event && Signal)
        Ov.Event->Set();
}

void CopyText(char *Dest, size_t Size, const QString &Text)
{
    const QByteArray bytes = Text.toLatin1();
    std::memset(Dest, 0, Size);
    std::memcpy(Dest, bytes.constData(), std::min<size_t>(size_t(bytes.size()), Size - 1));
}
} // namespace

void TSimD3XXDevice::OnWrite(uint8_t, const uint8_t *, uint32_t) {}

FT_STATUS TSimD3XXDevice::OnEnableGPIO(uint32_t, uint32_t)
{
    return FT_OK;
}

FT_STATUS TSimD3XXDevice::OnWriteGPIO(uint32_t, uint32_t)
{
    return FT_OK;
}

FT_STATUS TSimD3XXDevice::OnReadGPIO(uint32_t &Data)
{
    Data = 0;
    return FT_OK;
}

TSimD3XX::TDevice *TSimD3XX::Named(const QString &Serial)
{
    for (auto &d : m_devices)
        if (d->Serial == Serial && d->Present)
            return d.get();
    return nullptr;
}

void TSimD3XX::AddDevice(const QString &Serial, const QStringList &Strings)
{
    std::lock_guard lock(m_mutex);
    TDevice *d = Named(Serial);
    if (!d) {
        m_devices.push_back(std::make_unique<TDevice>());
        d = m_devices.back().get();
        d->Serial = Serial;
    }
    d->Strings = Strings;
}

void TSimD3XX::SetDeviceInfo(const QString &Serial, const TSimD3XXInfo &Info)
{
    std::lock_guard lock(m_mutex);
    if (TDevice *d = Named(Serial))
        d->Info = Info;
}

TSimD3XXInfo TSimD3XX::DeviceInfo(const QString &Serial)
{
    std::lock_guard lock(m_mutex);
    TDevice *d = Named(Serial);
    return d ? d->Info : TSimD3XXInfo{};
}

void TSimD3XX::SetDeviceHandler(const QString &Serial, std::shared_ptr<TSimD3XXDevice> Handler)
{
    std::lock_guard lock(m_mutex);
    if (TDevice *d = Named(Serial))
        d->Handler = std::move(Handler);
}

void TSimD3XX::SetOpenElsewhere(const QString &Serial, bool Open)
{
    std::lock_guard lock(m_mutex);
    if (TDevice *d = Named(Serial))
        d->OpenElsewhere = Open;
}

void TSimD3XX::RemoveDevice(const QString &Serial)
{
    std::lock_guard lock(m_mutex);
    if (TDevice *d = Named(Serial)) {
        Cancel(*d, nullptr);
        d->Present = false;
        d->Data.clear();
    }
}

bool TSimD3XX::Feed(const QString &Serial, const std::vector<uint8_t> &Block)
{
    std::lock_guard lock(m_mutex);
    TDevice *d = Named(Serial);
    if (!d || Block.empty() || !d->Open)
        return false;
    d->Data.push_back(Block);
    Complete(*d);
    return true;
}

void TSimD3XX::FailNextRead(const QString &Serial, FT_STATUS Status)
{
    std::lock_guard lock(m_mutex);
    TDevice *d = Named(Serial);
    if (!d)
        return;
    d->Failures.push_back(Status);
    Complete(*d);
}

void TSimD3XX::FailWrites(const QString &Serial, FT_STATUS Status)
{
    std::lock_guard lock(m_mutex);
    if (TDevice *d = Named(Serial))
        d->WriteFailure = Status;
}

void TSimD3XX::HoldCompletionSignals(const QString &Serial, bool Hold)
{
    std::lock_guard lock(m_mutex);
    TDevice *d = Named(Serial);
    if (!d)
        return;
    d->HoldSignals = Hold;
    if (Hold)
        return;
    for (TFTOverlapped *ov : d->Unsignalled)
        if (ov->Internal[OvState] == 2 && ov->Event)
            ov->Event->Set();
    d->Unsignalled.clear();
}

size_t TSimD3XX::PendingReads(const QString &Serial)
{
    std::lock_guard lock(m_mutex);
    TDevice *d = Named(Serial);
    return d ? d->Reads.size() : 0;
}

std::vector<uint8_t> TSimD3XX::Written(const QString &Serial, uint8_t Pipe)
{
    std::lock_guard lock(m_mutex);
    TDevice *d = Named(Serial);
    return d ? d->Written[Pipe] : std::vector<uint8_t>{};
}

uint32_t TSimD3XX::CycleCount(const QString &Serial)
{
    std::lock_guard lock(m_mutex);
    TDevice *d = Named(Serial);
    return d ? d->Cycles : 0;
}

uint32_t TSimD3XX::SuspendTimeout(const QString &Serial)
{
    std::lock_guard lock(m_mutex);
    TDevice *d = Named(Serial);
    return d ? d->Info.SuspendTimeout : 0;
}

bool TSimD3XX::IsOpen(const QString &Serial)
{
    std::lock_guard lock(m_mutex);
    TDevice *d = Named(Serial);
    return d && d->Open;
}

TSimD3XX::TDevice *TSimD3XX::Find(FT_HANDLE Handle, FT_STATUS *Status)
{
    auto h = m_handles.find(Handle);
    if (h == m_handles.end()) {
        if (Status)
            *Status = FT_INVALID_HANDLE;
        return nullptr;
    }
    if (!h->second->Present) {
        if (Status)
            *Status = FT_DEVICE_NOT_CONNECTED;
        return nullptr;
    }
    return h->second;
}

std::shared_ptr<TSimD3XXDevice> TSimD3XX::HandlerOf(FT_HANDLE Handle, FT_STATUS &Status)
{
    std::lock_guard lock(m_mutex);
    Status = FT_OK;
    TDevice *d = Find(Handle, &Status);
    if (!d)
        return nullptr;
    return d->Handler;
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
        Finish(*read.Overlapped, FT_OK, n, !Device.HoldSignals);
        if (Device.HoldSignals)
            Device.Unsignalled.push_back(read.Overlapped);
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

FT_HANDLE TSimD3XX::OpenDevice(TDevice &Device)
{
    Device.Open = true;
    const FT_HANDLE handle = m_nextHandle++;
    m_handles[handle] = &Device;
    return handle;
}

FT_STATUS TSimD3XX::FT_Create(const QString &Serial, FT_HANDLE &Handle)
{
    std::lock_guard lock(m_mutex);
    Handle = 0;
    TDevice *d = Named(Serial);
    if (!d || d->Open || d->OpenElsewhere)
        return FT_DEVICE_NOT_FOUND;
    Handle = OpenDevice(*d);
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_CreateDeviceInfoList(uint32_t &Count)
{
    std::lock_guard lock(m_mutex);
    Count = uint32_t(std::count_if(m_devices.begin(), m_devices.end(),
                                   [](const auto &d) { return d->Present; }));
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_GetDeviceInfoList(std::vector<TFTDeviceInfo> &List)
{
    std::lock_guard lock(m_mutex);
    List.clear();
    for (const auto &d : m_devices) {
        if (!d->Present)
            continue;
        TFTDeviceInfo e;
        e.Flags = d->Open || d->OpenElsewhere ? FT_FLAGS_OPENED : 0;
        e.Type = 600;
        e.ID = d->Info.Id;
        e.LocId = uint32_t(List.size() + 1);
        CopyText(e.SerialNumber, sizeof e.SerialNumber, d->Serial);
        CopyText(e.Description, sizeof e.Description, d->Info.Description);
        List.push_back(e);
    }
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_Create(uint32_t Index, uint32_t Flags, FT_HANDLE &Handle)
{
    std::lock_guard lock(m_mutex);
    Handle = 0;
    if (Flags != FT_OPEN_BY_INDEX)
        return FT_INVALID_PARAMETER;
    uint32_t at = 0;
    for (auto &d : m_devices) {
        if (!d->Present)
            continue;
        if (at++ != Index)
            continue;
        if (d->Open || d->OpenElsewhere)
            return FT_DEVICE_NOT_OPENED;
        Handle = OpenDevice(*d);
        return FT_OK;
    }
    return FT_DEVICE_NOT_FOUND;
}

FT_STATUS TSimD3XX::FT_Close(FT_HANDLE Handle)
{
    std::shared_ptr<TSimD3XXDevice> handler;
    {
        std::lock_guard lock(m_mutex);
        auto h = m_handles.find(Handle);
        if (h == m_handles.end())
            return FT_INVALID_HANDLE;
        TDevice *d = h->second;
        Cancel(*d, nullptr);
        d->Data.clear();
        d->Unsignalled.clear();
        d->Open = false;
        m_handles.erase(h);
        if (d->Present)
            handler = d->Handler;
    }
    if (handler)
        handler->OnClose();
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_WritePipe(FT_HANDLE Handle, uint8_t Pipe, const uint8_t *Buffer,
                                 uint32_t Length, uint32_t &Transferred)
{
    std::shared_ptr<TSimD3XXDevice> handler;
    {
        std::lock_guard lock(m_mutex);
        Transferred = 0;
        FT_STATUS status = FT_OK;
        TDevice *d = Find(Handle, &status);
        if (!d)
            return status;
        if (d->WriteFailure != FT_OK)
            return d->WriteFailure;
        handler = d->Handler;
        if (!handler)
            d->Written[Pipe].insert(d->Written[Pipe].end(), Buffer, Buffer + Length);
        Transferred = Length;
    }
    if (handler)
        handler->OnWrite(Pipe, Buffer, Length);
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_ReadPipe(FT_HANDLE Handle, uint8_t Pipe, uint8_t *Buffer, uint32_t Length,
                                uint32_t &Transferred, TFTOverlapped *Overlapped)
{
    std::lock_guard lock(m_mutex);
    Transferred = 0;
    FT_STATUS status = FT_OK;
    TDevice *d = Find(Handle, &status);
    if (!d)
        return status;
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
        if (m_handles.find(Handle) == m_handles.end())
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
    FT_STATUS status = FT_OK;
    if (!Find(Handle, &status))
        return status;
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
    auto h = m_handles.find(Handle);
    if (h == m_handles.end())
        return FT_INVALID_HANDLE;
    // A record released while queued must never be written again.
    Cancel(*h->second, &Overlapped);
    std::erase(h->second->Unsignalled, &Overlapped);
    Overlapped.Internal[OvState] = 0;
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_AbortPipe(FT_HANDLE Handle, uint8_t Pipe)
{
    std::lock_guard lock(m_mutex);
    auto h = m_handles.find(Handle);
    if (h == m_handles.end())
        return FT_INVALID_HANDLE;
    if (Pipe == InPipe)
        Cancel(*h->second, nullptr);
    return h->second->Present ? FT_OK : FT_DEVICE_NOT_CONNECTED;
}

FT_STATUS TSimD3XX::FT_GetStringDescriptor(FT_HANDLE Handle, uint8_t Index, uint8_t *Buffer,
                                           uint32_t Length, uint32_t &Transferred)
{
    std::lock_guard lock(m_mutex);
    Transferred = 0;
    FT_STATUS status = FT_OK;
    TDevice *d = Find(Handle, &status);
    if (!d)
        return status;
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

FT_STATUS TSimD3XX::FT_GetDeviceDescriptor(FT_HANDLE Handle, TFTDeviceDescriptor &Descriptor)
{
    std::lock_guard lock(m_mutex);
    FT_STATUS status = FT_OK;
    TDevice *d = Find(Handle, &status);
    if (!d)
        return status;
    Descriptor = TFTDeviceDescriptor{};
    Descriptor.idVendor = uint16_t(d->Info.Id >> 16);
    Descriptor.idProduct = uint16_t(d->Info.Id);
    Descriptor.iProduct = 1;
    Descriptor.iSerialNumber = 2;
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_GetChipConfiguration(FT_HANDLE Handle, uint8_t *Config)
{
    std::lock_guard lock(m_mutex);
    FT_STATUS status = FT_OK;
    TDevice *d = Find(Handle, &status);
    if (!d)
        return status;
    std::copy(d->Info.ChipConfig.begin(), d->Info.ChipConfig.end(), Config);
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_GetFirmwareVersion(FT_HANDLE Handle, uint32_t &Version)
{
    std::lock_guard lock(m_mutex);
    FT_STATUS status = FT_OK;
    TDevice *d = Find(Handle, &status);
    if (!d)
        return status;
    Version = d->Info.FirmwareVersion;
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_GetSuspendTimeout(FT_HANDLE Handle, uint32_t &Timeout)
{
    std::lock_guard lock(m_mutex);
    FT_STATUS status = FT_OK;
    TDevice *d = Find(Handle, &status);
    if (!d)
        return status;
    Timeout = d->Info.SuspendTimeout;
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_SetSuspendTimeout(FT_HANDLE Handle, uint32_t Timeout)
{
    std::lock_guard lock(m_mutex);
    FT_STATUS status = FT_OK;
    TDevice *d = Find(Handle, &status);
    if (!d)
        return status;
    d->Info.SuspendTimeout = Timeout;
    return FT_OK;
}

FT_STATUS TSimD3XX::FT_EnableGPIO(FT_HANDLE Handle, uint32_t Mask, uint32_t Direction)
{
    FT_STATUS status = FT_OK;
    auto handler = HandlerOf(Handle, status);
    return status != FT_OK ? status
           : handler       ? handler->OnEnableGPIO(Mask, Direction)
                           : FT_STATUS(FT_OK);
}

FT_STATUS TSimD3XX::FT_WriteGPIO(FT_HANDLE Handle, uint32_t Mask, uint32_t Data)
{
    FT_STATUS status = FT_OK;
    auto handler = HandlerOf(Handle, status);
    return status != FT_OK ? status : handler ? handler->OnWriteGPIO(Mask, Data) : FT_STATUS(FT_OK);
}

FT_STATUS TSimD3XX::FT_ReadGPIO(FT_HANDLE Handle, uint32_t &Data)
{
    FT_STATUS status = FT_OK;
    Data = 0;
    auto handler = HandlerOf(Handle, status);
    return status != FT_OK ? status : handler ? handler->OnReadGPIO(Data) : FT_STATUS(FT_OK);
}

FT_STATUS TSimD3XX::FT_CycleDevicePort(FT_HANDLE Handle)
{
    std::shared_ptr<TSimD3XXDevice> handler;
    {
        std::lock_guard lock(m_mutex);
        FT_STATUS status = FT_OK;
        TDevice *d = Find(Handle, &status);
        if (!d)
            return status;
        ++d->Cycles;
        handler = d->Handler;
    }
    if (handler)
        handler->OnCyclePort();
    return FT_OK;
}

} // namespace kel::d3xx
