// The two bridge libraries name their types and codes alike; a unit that uses both must see
// each under its own namespace.
#include "acquisition/D2XXUnit32.h"
#include "platform/d3xx/ftd3xx.h"

#include <gtest/gtest.h>

#include <type_traits>

TEST(BridgeLibraries, BothLibrariesInOneUnit)
{
    static_assert(!std::is_same_v<kel::d2xx::FT_HANDLE, kel::d3xx::FT_HANDLE>);
    static_assert(!std::is_same_v<kel::d2xx::FT_STATUS, kel::d3xx::FT_STATUS>);
    EXPECT_EQ(kel::d2xx::FT_OK, 0u);
    EXPECT_EQ(kel::d3xx::FT_OK, 0);
    uint32_t count = 1;
    EXPECT_EQ(kel::d3xx::D3XXLibrary().FT_CreateDeviceInfoList(count), kel::d3xx::FT_OK);
    EXPECT_EQ(count, 0u);
}
