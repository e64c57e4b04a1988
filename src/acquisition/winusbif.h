#pragma once

#include "platform/usb/usbbackend.h"
#include "platform/usb/usbif.h"

#include <QUuid>
#include <map>
#include <memory>
#include <vector>

namespace kel {

// Device interface class of the third-generation analysers.
inline const QUuid KmcDeviceInterfaceGuid{QStringLiteral("{5e2a7c18-94d6-4e06-8f1e-a7c32d904b5e}")};

// The hardware ids (vendor id << 16 | product id) whose devices present an interface of
// the class: the bindings a driver package makes. Unknown classes have none.
std::vector<uint32_t> DeviceInterfaceClassIds(const QUuid &Guid);

// Pipe policy types of TWinUSB::SetPipePolicy.
enum TPipePolicy : uint32_t
{
    SHORT_PACKET_TERMINATE = 1,
    AUTO_CLEAR_STALL = 2,
    PIPE_TRANSFER_TIMEOUT = 3,
    IGNORE_SHORT_PACKETS = 4,
    ALLOW_PARTIAL_READS = 5,
    AUTO_FLUSH = 6,
    RAW_IO = 7,
    RESET_PIPE_ON_RESUME = 9,
};

// The transport over the USB backends (libusb and simulated devices): interface
// enumeration by class, synchronous pipe transfers with the pipes' time-out policies, and
// the retry rules of reads and writes.
class TWinUSB : public TUSBIF
{
public:
    TWinUSB() = default;
    ~TWinUSB() override;
    TWinUSB(const TWinUSB &) = delete;
    TWinUSB &operator=(const TWinUSB &) = delete;

    bool Open(int32_t Index) override;
    void Close() override;
    void GetDeviceDescriptor(uint8_t *Buffer, uint32_t Length, uint32_t &Transferred) override;
    void QueryPipe(uint8_t AlternateSetting, uint8_t PipeIndex,
                   TWinUsbPipeInformation &PipeInformation) override;
    // A failed read resets the pipe and reads once more.
    uint32_t ReadPipe(uint8_t PipeID, uint32_t Count, bool Quiet, uint8_t *Buffer) override;
    // A failed write is repeated once.
    void WritePipe(uint8_t PipeID, uint32_t Count, const uint8_t *Buffer) override;
    void GetStringDescriptor(uint8_t Index, QString &Text) override;
    void WriteCode(uint16_t Address, uint32_t Count, const uint8_t *Buffer) override;

    // Value is the policy's value, ValueLength its size in bytes (4 for the time-out, 1
    // for the flags). Pipe 0x00 is the control pipe.
    void SetPipePolicy(uint8_t PipeID, uint32_t PolicyType, uint32_t Value, uint32_t ValueLength);
    void GetDescriptor(uint8_t DescriptorType, uint8_t Index, uint16_t LanguageID, uint8_t *Buffer,
                       uint32_t BufferLength, uint32_t &LengthTransferred);
    void FlushPipe(uint8_t PipeID);
    void ResetPipe(uint8_t PipeID);
    bool IsHandleValid() const { return m_link != nullptr; }

    // Device interface class whose interfaces Open enumerates; set by the owner.
    QUuid Guid;

private:
    struct TPolicy
    {
        bool HasTimeout = false;
        uint32_t Timeout = 0;
        bool AutoClearStall = false;
    };

    // Time-out of the pipe: its policy, else the transport's time-out.
    uint32_t timeoutOf(uint8_t PipeID) const;
    // A pipe whose direction is not In fails as an invalid parameter.
    int transfer(uint8_t PipeID, bool In, uint8_t *Buffer, uint32_t Count, int &Transferred);
    [[noreturn]] void raise(const char *Prefix, int Status) const;

    std::unique_ptr<TUsbLink> m_link;
    std::map<uint8_t, TPolicy> m_policies;
};

} // namespace kel
