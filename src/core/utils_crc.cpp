#include "core/utils_crc.h"

#include <zlib.h>

namespace kel {

void UpdateCrc32(uint8_t B, uint32_t &Crc)
{
    // zlib's table is the reflected IEEE 802.3 table.
    static const z_crc_t *const table = get_crc_table();
    Crc = static_cast<uint32_t>(table[(Crc ^ B) & 0xFF]) ^ (Crc >> 8);
}

} // namespace kel
