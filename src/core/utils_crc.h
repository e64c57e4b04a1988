#pragma once

#include <cstdint>

namespace kel {

// One byte step of the standard reflected CRC-32 (polynomial 0xEDB88320). The seed and any
// final inversion are the caller's.
void UpdateCrc32(uint8_t B, uint32_t &Crc);

} // namespace kel
