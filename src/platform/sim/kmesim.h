#pragma once

#include <cstdint>
#include <vector>

namespace kel {

// The simulated fifth-generation analyser's side of the bulk in pipe: a compressed stream (see
// kmestream.h) cut into transfers of up to TransferSize bytes, each a run of 4096-byte blocks
// whose 8-byte header is the status packet with Flags and the stream count (in 32-bit words)
// up to the end of the transfer. The stream is sent in whole words: a tail of fewer than four
// bytes is dropped, as the host drops it.
std::vector<std::vector<uint8_t>> KMEStreamTransfers(const std::vector<uint8_t> &Stream,
                                                     uint8_t Flags, uint32_t TransferSize);

// A pure status transfer of nine bytes.
std::vector<uint8_t> KMEStatusTransfer(uint8_t Flags, uint32_t StreamCount, uint32_t Counter);

} // namespace kel
