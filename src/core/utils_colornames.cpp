#include "core/utils_colornames.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kel {

namespace {

struct NamedColor
{
    const char *name;
    int32_t value;
};

// The resistor colour code, in blue-green-red order.
constexpr std::array<NamedColor, 10> kColorNames{{
    {"black", 0x000000},
    {"brown", 0x404080},
    {"red", 0x0000FF},
    {"orange", 0x0080FF},
    {"yellow", 0x00FFFF},
    {"green", 0x008000},
    {"blue", 0xFF0000},
    {"violet", 0xFF0080},
    {"gray", 0x808080},
    {"white", 0xFFFFFF},
}};

} // namespace

int32_t ColorFromText(const QString &S)
{
    if (S.isEmpty()) {
        return -1;
    }
    const bool allHexDigits = std::all_of(S.begin(), S.end(), [](QChar c) {
        return c.unicode() < 0x80 && std::isxdigit(c.unicode()) != 0;
    });
    if (allHexDigits) {
        bool ok = false;
        const qulonglong value = S.toULongLong(&ok, 16);
        return ok && value <= 0xFFFFFF ? static_cast<int32_t>(value) : -2;
    }
    const QString lower = S.toLower();
    for (const auto &entry : kColorNames) {
        if (lower == QLatin1String(entry.name)) {
            return entry.value;
        }
    }
    return -2;
}

} // namespace kel
