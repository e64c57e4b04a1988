#include "acquisition/kmefixture.h"

#include "acquisition/kmewords.h"

#include <gtest/gtest.h>

namespace kel::test {
namespace {

using KmeDriver = KmeFixture;

TEST_F(KmeDriver, ConnectLoadsTheModeImageAndDownloadsTheConfiguration)
{
    struct Case
    {
        bool Kme18;
        int32_t Mode;
        uint8_t Image;
        int Channels;
        int Words;
    };
    const Case cases[] = {
        {true, 1, 1, 18, 507}, {true, 2, 2, 9, 489},  {true, 3, 3, 4, 477},
        {false, 1, 4, 9, 489}, {false, 2, 5, 4, 477},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.Kme18 ? "KME18" : "KME09") << " mode " << c.Mode);
        const QString serial = QStringLiteral("S%1%2").arg(c.Kme18 ? 18 : 9).arg(c.Mode);
        auto sim = Plug(c.Kme18 ? "KME18" : "KME09", qPrintable(serial));
        TKME &d = c.Kme18 ? static_cast<TKME &>(MakeDriver<TKME18>(c.Mode))
                          : static_cast<TKME &>(MakeDriver<TKME09>(c.Mode));
        ASSERT_TRUE(d.Connect()) << qPrintable(d.LastLogicError());
        settle(*sim);
        EXPECT_EQ(sim->RunningImage(), c.Image);
        EXPECT_EQ(sim->Channels(), c.Channels);
        EXPECT_EQ(d.State, HWS_HALTED);
        EXPECT_EQ(d.ConfigDirty, 0);
        EXPECT_EQ(d.SerialNumber, serial);
        EXPECT_EQ(d.ProductName, QStringLiteral("Kelmorat ") + (c.Kme18 ? "KME18" : "KME09"));
        EXPECT_EQ(d.HardwareRevision, "01");
        EXPECT_EQ(d.FirmwareRevision, "1.0A");
        EXPECT_NE(d.SerialValue, 0u);
        EXPECT_EQ(d.DeviceId, d.GetDeviceId());
        EXPECT_EQ(lib.SuspendTimeout(serial), 0u);
        // The bits the analyser collected are the compiled words.
        const std::vector<uint16_t> words = sim->ConfigWords();
        ASSERT_EQ(int(words.size()), c.Words);
        for (int i = 0; i < c.Words; ++i)
            ASSERT_EQ(words[size_t(i)], d.Config->Fifo[i]) << i;
        ASSERT_FALSE(sim->DacCodes().empty());
        EXPECT_EQ(sim->DacCodes().back(), KMEDacCode(d.Config->Dac1));

        d.Disconnect();
        EXPECT_EQ(lib.SuspendTimeout(serial), 10u);
        EXPECT_FALSE(lib.IsOpen(serial));
        EXPECT_EQ(d.State, HWS_NODEVICE);
        EXPECT_EQ(d.ProductName, "No Device");
        lib.RemoveDevice(serial);
    }
}

} // namespace
} // namespace kel::test
