#include "acquisition/kmemodes.h"

#include "core/utils_text.h"

namespace kel {

namespace {
const QString Mode18 = QStringLiteral("250 Msps / 18 Channels");
const QString Mode9 = QStringLiteral("500 Msps / 9 Channels");
const QString Mode4 = QStringLiteral("1 Gsps / 4 Channels");
} // namespace

const std::vector<TKmeMode> &KMEModes(uint32_t ModelId)
{
    static const std::vector<TKmeMode> kme18 = {
        {Mode18, 2, 9, 4, 18, 0, 0, 1},
        {Mode9, 1, 9, 2, 9, 1, 0, 2},
        {Mode4, 1, 4, 1, 4, 0, 1, 3},
    };
    static const std::vector<TKmeMode> kme09 = {
        {Mode9, 1, 9, 2, 9, 0, 0, 4},
        {Mode4, 1, 4, 1, 4, 1, 0, 5},
    };
    static const std::vector<TKmeMode> none;
    return ModelId == KME18Id ? kme18 : ModelId == KME09Id ? kme09 : none;
}

const TKmeMode *KMEMode(uint32_t ModelId, uint8_t ModeNo)
{
    const std::vector<TKmeMode> &modes = KMEModes(ModelId);
    return ModeNo >= 1 && ModeNo <= modes.size() ? &modes[ModeNo - 1] : nullptr;
}

QString KMEModelName(uint32_t ModelId)
{
    return ModelId == KME18Id   ? QStringLiteral("KME18")
           : ModelId == KME09Id ? QStringLiteral("KME09")
                                : QString();
}

int32_t KMEInfoLines(const TKmeMode *Mode, QStringList &Lines, int32_t Width)
{
    if (!Mode)
        return -1;
    const QString rate = Mode->Channels == 18  ? QStringLiteral("- 250 Msps")
                         : Mode->Channels == 9 ? QStringLiteral("- 500 Msps")
                                               : QStringLiteral("- 1 Gsps");
    const QString label = QStringLiteral("Compression:");
    const QStringList added = {
        PadToColumn(Width, QStringLiteral("Channels:"), QStringLiteral("- %1").arg(Mode->Channels)),
        QStringLiteral(" "),
        PadToColumn(Width, QStringLiteral("Sample Rate:"), rate),
        QStringLiteral(" "),
        label,
        QString(label.size() + 14, QLatin1Char('-')),
        QStringLiteral(" Real-time in hardware, Multi-mode, Dynamic cycle-by-cycle mode selection"),
    };
    int32_t longest = -1;
    qsizetype length = -1;
    for (int32_t i = 0; i < added.size(); ++i) {
        if (added[i].size() > length) {
            length = added[i].size();
            longest = i;
        }
    }
    Lines << added;
    return longest;
}

} // namespace kel
