#include "platform/usb/simusbscripted.h"

#include <algorithm>
#include <cstring>

#include <libusb.h>

namespace kel {

TScriptedUsbDevice::TScriptedUsbDevice(uint16_t VendorId, uint16_t ProductId)
    : TSimUsbDevice(VendorId, ProductId)
{}

void TScriptedUsbDevice::QueueRead(uint8_t Endpoint, const QByteArray &Packet)
{
    m_reads[Endpoint].push_back(Packet);
}

void TScriptedUsbDevice::FailNext(uint8_t Endpoint, int Count, int Status)
{
    m_failures[Endpoint] = {Count, Status};
}

int TScriptedUsbDevice::ClearHalts(uint8_t Endpoint) const
{
    const auto found = m_clearHalts.find(Endpoint);
    return found == m_clearHalts.end() ? 0 : found->second;
}

int64_t TScriptedUsbDevice::LastReadTimeout(uint8_t Endpoint) const
{
    const auto found = m_readTimeouts.find(Endpoint);
    return found == m_readTimeouts.end() ? -1 : found->second;
}

int TScriptedUsbDevice::takeFailure(uint8_t Endpoint)
{
    auto found = m_failures.find(Endpoint);
    if (found == m_failures.end() || found->second.first <= 0)
        return 0;
    --found->second.first;
    return found->second.second;
}

int TScriptedUsbDevice::VendorRequest(uint8_t RequestType, uint8_t Request, uint16_t Value,
                                      uint16_t Index, uint8_t *Data, uint16_t Length,
                                      int &Transferred)
{
    Transferred = 0;
    if (const int status = takeFailure(0))
        return status;
    QByteArray data;
    if (!(RequestType & 0x80))
        data = QByteArray(reinterpret_cast<const char *>(Data), Length);
    m_requests.push_back({RequestType, Request, Value, Index, data});
    Transferred = (RequestType & 0x80) ? 0 : Length;
    return 0;
}

int TScriptedUsbDevice::BulkOut(uint8_t Endpoint, const uint8_t *Data, int Length, int &Transferred)
{
    Transferred = 0;
    if (const int status = takeFailure(Endpoint))
        return status;
    m_writes.push_back({Endpoint, QByteArray(reinterpret_cast<const char *>(Data), Length)});
    Transferred = Length;
    return 0;
}

int TScriptedUsbDevice::BulkIn(uint8_t Endpoint, uint8_t *Data, int Length, uint32_t TimeoutMs,
                               int &Transferred)
{
    Transferred = 0;
    m_readTimeouts[Endpoint] = TimeoutMs;
    if (const int status = takeFailure(Endpoint))
        return status;
    auto &queue = m_reads[Endpoint];
    if (queue.empty())
        return LIBUSB_ERROR_TIMEOUT;
    const QByteArray packet = queue.front();
    queue.pop_front();
    Transferred = std::min<int>(Length, static_cast<int>(packet.size()));
    std::memcpy(Data, packet.constData(), static_cast<size_t>(Transferred));
    return 0;
}

int TScriptedUsbDevice::ClearHalt(uint8_t Endpoint)
{
    ++m_clearHalts[Endpoint];
    return 0;
}

} // namespace kel
