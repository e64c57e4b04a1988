#include "acquisition/kmeident.h"

namespace kel {

bool KMEChipIdentity(const uint8_t (&Block)[KMEChipConfigSize], QString &Revision, uint64_t &Serial)
{
    Revision = QStringLiteral("0");
    Serial = 0;
    uint8_t sum = 0;
    for (uint8_t b : Block)
        sum = uint8_t(sum + b);
    if (sum != 0 || Block[125] == 0)
        return false;
    Revision = QStringLiteral("%1").arg(Block[125], 2, 16, QLatin1Char('0')).toUpper();
    for (int i = 131; i >= 126; --i)
        Serial = Serial << 8 | Block[i];
    return Serial != 0;
}

QString KMEFirmwareText(uint16_t Version)
{
    return QStringLiteral("%1.%2")
        .arg(Version >> 8, 1, 16)
        .arg(Version & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace kel
