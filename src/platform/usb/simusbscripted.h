#pragma once

#include "platform/usb/simusb.h"

#include <QByteArray>
#include <deque>
#include <map>

namespace kel {

// A minimal simulated device for transport tests: IN endpoints answer from queued
// packets, OUT transfers and vendor requests are recorded, and failures can be injected
// per endpoint.
class TScriptedUsbDevice : public TSimUsbDevice
{
public:
    struct TWrite
    {
        uint8_t Endpoint;
        QByteArray Data;
    };
    struct TRequest
    {
        uint8_t RequestType, Request;
        uint16_t Value, Index;
        QByteArray Data;
    };

    TScriptedUsbDevice(uint16_t VendorId, uint16_t ProductId);

    // Queues one packet for a read of the IN endpoint; a read takes at most one packet.
    void QueueRead(uint8_t Endpoint, const QByteArray &Packet);
    // The next Count transfers on Endpoint (0 for vendor requests) fail with Status.
    void FailNext(uint8_t Endpoint, int Count, int Status);

    const std::vector<TWrite> &Writes() const { return m_writes; }
    const std::vector<TRequest> &Requests() const { return m_requests; }
    // How often each endpoint's halt was cleared.
    int ClearHalts(uint8_t Endpoint) const;
    // Time-out of the last read of an endpoint, -1 before the first.
    int64_t LastReadTimeout(uint8_t Endpoint) const;

    int VendorRequest(uint8_t RequestType, uint8_t Request, uint16_t Value, uint16_t Index,
                      uint8_t *Data, uint16_t Length, int &Transferred) override;
    int BulkOut(uint8_t Endpoint, const uint8_t *Data, int Length, int &Transferred) override;
    int BulkIn(uint8_t Endpoint, uint8_t *Data, int Length, uint32_t TimeoutMs,
               int &Transferred) override;
    int ClearHalt(uint8_t Endpoint) override;

private:
    // The injected failure for the endpoint, consumed; 0 when none.
    int takeFailure(uint8_t Endpoint);

    std::map<uint8_t, std::deque<QByteArray>> m_reads;
    std::map<uint8_t, std::pair<int, int>> m_failures; // endpoint -> (count, status)
    std::vector<TWrite> m_writes;
    std::vector<TRequest> m_requests;
    std::map<uint8_t, int> m_clearHalts;
    std::map<uint8_t, int64_t> m_readTimeouts;
};

} // namespace kel
