#include "acquisition/hwfactory.h"

#include <gtest/gtest.h>

using namespace kel;

TEST(HardwareFactory, EachIdMakesItsModel)
{
    struct Case
    {
        uint32_t Id;
        const char *Model;
    };
    const Case cases[] = {
        {0x5A3C1001, "KMC40"}, {0x5A3C1002, "KMC10"}, {0x5A3C1003, "KMC20"},
        {0x5A3C1004, "KMC49"}, {0x5A3C1005, "KMC29"}, {0x5A3C1006, "KMC19"},
        {0x5A3C1007, "KMC50"}, {0x5A3C1008, "KME09"}, {0x5A3C1009, "KME18"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Model);
        const auto driver = CreateHardwareDriver(c.Id, 1);
        ASSERT_NE(driver, nullptr);
        QString name;
        driver->GetModelName(name);
        EXPECT_EQ(name, c.Model);
        EXPECT_EQ(driver->GetDeviceId(), c.Id);
        EXPECT_EQ(driver->Mode, 1);
        EXPECT_TRUE(IsKnownHardwareId(c.Id));
    }
    const auto first = CreateHardwareDriver(0x5A3C1000, 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDeviceId(), 0x5A3C1000u);
    EXPECT_EQ(CreateHardwareDriver(0x5A3C100A, 1), nullptr);
    EXPECT_EQ(CreateHardwareDriver(0, 1), nullptr);
    EXPECT_FALSE(IsKnownHardwareId(0x04B48613));
}
