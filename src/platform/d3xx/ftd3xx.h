#pragma once

#include "platform/d3xx/ftevent.h"

#include <QString>
#include <cstdint>

namespace kel {

// The fifth generation's USB 3 bridge library, as far as the program uses it. Every call
// returns a status, 0 on success.
using FT_STATUS = uint8_t;
using FT_HANDLE = uintptr_t; // 0: no device

enum : FT_STATUS
{
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_IO_ERROR = 4,
    FT_INVALID_PARAMETER = 6,
    FT_IO_INCOMPLETE = 23,
    FT_IO_PENDING = 24,
    FT_ABORTED = 25,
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

    // Opens the device with the given serial number text.
    virtual FT_STATUS FT_Create(const QString &Serial, FT_HANDLE &Handle) = 0;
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
};

inline bool FTFailed(FT_STATUS Status)
{
    return Status != FT_OK;
}

// The text of string descriptor Index; empty when the read fails or the descriptor is empty.
void GetStringDescriptorText(TFTD3XX &Lib, FT_HANDLE Handle, uint8_t Index, QString &Text);

} // namespace kel
