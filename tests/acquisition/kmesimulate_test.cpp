// KELMORAT_SIMULATE names the simulated analysers the program starts with; the fifth-generation
// ones appear on the process's bridge library and connect through the driver table.

#include "acquisition/hwfactory.h"
#include "acquisition/kmefixture.h"

#include <gtest/gtest.h>

namespace kel::test {
namespace {

using namespace d3xx;

using KmeSimulate = KmeFixture;

TEST_F(KmeSimulate, NamedAnalysersAppearOnTheProcessLibrary)
{
    EXPECT_EQ(PlugSimulatedKme(QStringLiteral("KMC50,FOO")), nullptr);
    {
        auto setup = PlugSimulatedKme(QStringLiteral("KMC50, kme18,KME09"), 0);
        ASSERT_NE(setup, nullptr);
        ASSERT_EQ(setup->Analysers.size(), 2u);
        EXPECT_EQ(&D3XXLibrary(), &setup->Lib);
        std::vector<TFTDeviceInfo> list;
        ASSERT_EQ(D3XXLibrary().FT_GetDeviceInfoList(list), FT_OK);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].ID, 0x5A3C1009u);
        EXPECT_EQ(list[1].ID, 0x5A3C1008u);
        for (const auto &a : setup->Analysers)
            a->SetImageLength(ImageLength);

        for (const uint32_t id : {0x5A3C1009u, 0x5A3C1008u}) {
            SCOPED_TRACE(id);
            auto d = CreateHardwareDriver(id, 1);
            ASSERT_NE(d, nullptr);
            auto &kme = dynamic_cast<TKME &>(*d);
            kme.Pause = [](int32_t) {};
            EXPECT_EQ(kme.Lib, &setup->Lib);
            ASSERT_TRUE(kme.Connect()) << qPrintable(kme.LastLogicError());
            EXPECT_EQ(kme.State, HWS_HALTED);
            EXPECT_EQ(kme.DeviceId, id);
            kme.Disconnect();
        }
    }
    // The default library comes back: no devices.
    uint32_t count = 1;
    EXPECT_EQ(D3XXLibrary().FT_CreateDeviceInfoList(count), FT_OK);
    EXPECT_EQ(count, 0u);
}

} // namespace
} // namespace kel::test
