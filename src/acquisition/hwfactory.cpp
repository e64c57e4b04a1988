/*
 * Finds the driver class of a hardware id in one table that both public calls search, so an id is
 * known exactly when a driver can be created for it.
 */
#include "acquisition/hwfactory.h"

#include "acquisition/kmaif.h"
#include "acquisition/kmcmodels.h"
#include "acquisition/kme09if.h"
#include "acquisition/kme18if.h"

#include <array>

namespace kel {

namespace {

using TFactory = std::unique_ptr<TKMHW> (*)(int32_t Mode);

// Returns the base pointer, so that every driver class fits the one function type of the table.
template <class T> std::unique_ptr<TKMHW> make(int32_t Mode)
{
    return CreateDriver<T>(Mode);
}

struct TDriverClass
{
    uint32_t Id;
    TFactory Create;
};

// The size must match the rows: a spare entry would have Id 0 and a null Create.
constexpr std::array<TDriverClass, 10> DriverClasses = {{
    {0x5A3C1000, [](int32_t) { return make<TKMA>(1); }},
    {0x5A3C1001, make<TKMC40>},
    {0x5A3C1002, make<TKMC10>},
    {0x5A3C1003, make<TKMC20>},
    {0x5A3C1004, make<TKMC49>},
    {0x5A3C1005, make<TKMC29>},
    {0x5A3C1006, make<TKMC19>},
    {0x5A3C1007, make<TKMC50>},
    {KME09Id, make<TKME09>},
    {KME18Id, make<TKME18>},
}};

const TDriverClass *classOf(uint32_t Id)
{
    for (const TDriverClass &c : DriverClasses)
        if (c.Id == Id)
            return &c;
    return nullptr;
}

} // namespace

std::unique_ptr<TKMHW> CreateHardwareDriver(uint32_t HardwareId, int32_t Mode)
{
    const TDriverClass *c = classOf(HardwareId);
    return c ? c->Create(Mode) : nullptr;
}

bool IsKnownHardwareId(uint32_t HardwareId)
{
    return classOf(HardwareId) != nullptr;
}

} // namespace kel
