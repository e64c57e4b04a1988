#pragma once

#include "platform/exception.h"

#include <QString>
#include <cstdint>

namespace kel {

// A failed USB transport operation. The message is the operation's prefix (for example
// "ReadPipe ERROR: ") followed by the text of the underlying error.
class EUSBIF : public Exception
{
public:
    using Exception::Exception;
};

// Pipe types as reported by TUSBIF::QueryPipe (the USB endpoint transfer types).
enum TUsbPipeType : uint8_t
{
    UsbdPipeTypeControl = 0,
    UsbdPipeTypeIsochronous = 1,
    UsbdPipeTypeBulk = 2,
    UsbdPipeTypeInterrupt = 3,
};

// One pipe of the opened interface.
struct TWinUsbPipeInformation
{
    uint8_t PipeType = UsbdPipeTypeControl;
    uint8_t PipeId = 0; // endpoint address, bit 7 set for IN pipes
    uint16_t MaximumPacketSize = 0;
    uint8_t Interval = 0;
};

// The USB transport of the third generation: one opened device interface. Every failed
// operation raises EUSBIF naming the operation, except Open (false) and a quiet ReadPipe (0).
class TUSBIF
{
public:
    virtual ~TUSBIF() = default;

    // Opens the Index-th present interface of the transport's device class.
    virtual bool Open(int32_t Index) = 0;
    virtual void Close() = 0;
    virtual void GetDeviceDescriptor(uint8_t *Buffer, uint32_t Length, uint32_t &Transferred) = 0;
    virtual void QueryPipe(uint8_t AlternateSetting, uint8_t PipeIndex,
                           TWinUsbPipeInformation &PipeInformation) = 0;
    // Returns the number of bytes read; a quiet read that fails twice returns 0.
    virtual uint32_t ReadPipe(uint8_t PipeID, uint32_t Count, bool Quiet, uint8_t *Buffer) = 0;
    virtual void WritePipe(uint8_t PipeID, uint32_t Count, const uint8_t *Buffer) = 0;
    virtual void GetStringDescriptor(uint8_t Index, QString &Text) = 0;
    // Vendor write into the controller's RAM at Address.
    virtual void WriteCode(uint16_t Address, uint32_t Count, const uint8_t *Buffer) = 0;

    // Pipe time-out in milliseconds; the owner installs it as the pipes' time-out policy.
    uint32_t TimeOut = 0;
};

} // namespace kel
