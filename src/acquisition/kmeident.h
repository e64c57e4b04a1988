#pragma once

// The fifth generation's identity from the bridge: the chip configuration block and the
// firmware version text.
//
// Notes on this unit:
//
// acquisition/kmeident.h: the chip configuration check (zero byte sum, revision byte, non-zero
// 48-bit serial) and the firmware version text.

#include <QString>
#include <cstdint>

namespace kel {

constexpr uint32_t KMEChipConfigSize = 152;

// Accepts the block only when its bytes sum to 0 modulo 256 and the revision byte (125) is not
// 0; then Revision is that byte as two upper-case hexadecimal characters and Serial the 48-bit
// value of bytes 126 (lowest) to 131. True only when the serial value is not 0. Revision "0"
// and Serial 0 otherwise.
bool KMEChipIdentity(const uint8_t (&Block)[KMEChipConfigSize], QString &Revision,
                     uint64_t &Serial);

// The high byte in hexadecimal (at least one character), ".", the low byte as two: 1.0A.
QString KMEFirmwareText(uint16_t Version);

} // namespace kel
