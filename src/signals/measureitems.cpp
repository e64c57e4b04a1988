#include "signals/measureitems.h"

namespace kel {

namespace {

constexpr uint8_t B = 1 << MSRC_BOOLEAN;
constexpr uint8_t U = 1 << MSRC_BUS;
constexpr uint8_t P = 1 << MSRC_DECODED;
constexpr uint8_t L = 0x0F << MSRC_PLOT1; // the four plot series
constexpr uint8_t All = B | U | P | L;

struct Item
{
    const char *name;
    uint8_t sources;
};

constexpr Item kItems[MeasureItemCount] = {
    {"Time Period", All},
    {"Frequency of Period", All},
    {"Transition Count", B | U},
    {"Transition Frequency", B | U},
    {"Duration Average", B | U},
    {"Duration Min", B | U},
    {"Duration Max", B | U},
    {"Duration High", B | L},
    {"Duration High Min", B | L},
    {"Duration High Max", B | L},
    {"Duration Low", B | L},
    {"Duration Low Min", B | L},
    {"Duration Low Max", B | L},
    {"Duty High", B | L},
    {"Duty Low", B | L},
    {"Duty High/Low", B},
    {"Value Average", U | L},
    {"Value Max/Min", U},
    {"Value Lowest", U | L},
    {"Value Highest", U | L},
    {"State/Field Count", P},
    {"Frame Count", P},
    {"State/Field Frequency", P},
    {"Frame Frequency", P},
    {"Frame Duration Min", P},
    {"Frame Duration Max", P},
    {"Frame Duration Average", P},
    {"Amplitude", L},
    {"Cycle Min 2 Max", L},
    {"Cycle Count", B | L},
    {"Cycle Period", B | L},
    {"Cycle Period Min", B | L},
    {"Cycle Period Max", B | L},
    {"Cycle Frequency", B | L},
    {"Cycle Frequency Min", B | L},
    {"Cycle Frequency Max", B | L},
    {"Cycle HIGH", L},
    {"Cycle LOW", L},
    {"Cycle Over", L},
    {"Cycle Under", L},
    {"Period Begin", All},
    {"Period End", All},
};

} // namespace

QString MeasureItemName(int32_t Id)
{
    return Id >= 0 && Id < MeasureItemCount ? QString::fromLatin1(kItems[Id].name) : QString();
}

uint8_t MeasureItemSources(int32_t Id)
{
    return Id >= 0 && Id < MeasureItemCount ? kItems[Id].sources : 0;
}

} // namespace kel
