#pragma once

// The fifth generation's device data as the driver reads it: the status packet at the start
// of every transfer, the state it reports, the data blocks after it, and the threshold DAC.
//
// Notes on this unit:
//
// acquisition/kmestatus.h holds the fifth generation's device-data rules as plain functions for
// the driver: status packet decoding, the status-to-state table, splitting a transfer into
// its 4096-byte blocks (8-byte header each; a partial block keeps only whole words) and the DAC
// code.

#include <cstdint>
#include <functional>

namespace kel {

struct TKMEStatusPacket
{
    uint8_t Flags = 0;        // 0xFF: logic not ready; bit 1 triggered, 2 complete, 7 wrapped
    uint32_t StreamCount = 0; // 27 bits
    uint32_t Counter = 0;     // 18 bits
};

constexpr uint32_t KMEStatusSize = 8;
constexpr uint32_t KMEBlockSize = 4096;

// Decodes the first eight bytes of a transfer.
TKMEStatusPacket DecodeKMEStatus(const uint8_t *Bytes);

// The driver state for status Flags (the first matching row of the status table); Triggered
// becomes bit 1 of the flags except for a logic that is not ready (0) and a finished capture
// (unchanged).
uint8_t KMEStateOf(uint8_t Flags, bool DataDone, uint8_t PrefillPercent, bool EarlyTrigger,
                   uint8_t &Triggered);

// Hands the stream data of a transfer to Append: every 4096-byte block carries an 8-byte header;
// of a last partial block only whole 32-bit words after its header count. Returns the bytes
// handed on.
int64_t SplitKMETransfer(const uint8_t *Buffer, uint32_t Size,
                         const std::function<void(const uint8_t *, int64_t)> &Append);

// The DAC code of a threshold in hundredths of a volt, 0 to 1023.
int32_t KMEDacCode(int32_t Threshold);
// The threshold command word: bit 0 set, 358 in bits 2-11, the DAC code in bits 12-21.
uint32_t KMEThresholdWord(int32_t Threshold);

} // namespace kel
