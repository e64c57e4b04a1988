#pragma once

#include <QString>
#include <cstdint>

namespace kel {

// A colour typed as hexadecimal digits (0xBBGGRR) or as one of the ten colour-code names
// ("black" .. "white", any case). -1 for an empty text, -2 for an unknown name or a value
// above 0xFFFFFF.
int32_t ColorFromText(const QString &S);

} // namespace kel
