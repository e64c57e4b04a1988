#include "decoding/parseraw.h"

namespace kel {

void Trawparser::GetDescription(QStringList &list)
{
    list.append(QStringLiteral("RAW - Raw channel data extractor V1.0"));
}

void Trawparser::SetRunParam(int32_t group, int32_t, uint32_t value)
{
    if (group == 0) {
        m_timeScale = value;
    }
}

} // namespace kel
