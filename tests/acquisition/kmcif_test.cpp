#include "acquisition/hwif_controller.h"
#include "kmcfixture.h"

namespace kel {
namespace {

using test::KmcFixture;

// Every sample of the capture window reads back as the simulator's stimulus, the trigger
// sample at time 0.
void expectStimulus(const TLADataBuff &Store, int64_t TicksPerSample, uint64_t Mask)
{
    ASSERT_TRUE(Store.Valid);
    EXPECT_EQ(Store.GetTime(Store.TriggerIndex), 0);
    int mismatches = 0;
    for (int64_t n = 0; n < SimKmcWindow && mismatches < 5; ++n) {
        const int64_t t = (n - SimKmcWindow / 2) * TicksPerSample;
        const uint64_t got = static_cast<uint64_t>(Store.StateAt(t)) & Mask;
        const uint64_t want = SimKmcStimulus(n) & Mask;
        if (got != want) {
            ++mismatches;
            ADD_FAILURE() << "sample " << n << ": " << got << " instead of " << want;
        }
    }
}

// Connects, downloads the configuration, runs, arms, polls until full and uploads.
void captureOnce(TKMC &Driver)
{
    ASSERT_TRUE(Driver.Connect());
    ASSERT_EQ(Driver.State, HWS_IDLE);
    Driver.SendConfig();
    Driver.Run();
    Driver.Arm(false);
    for (int i = 0; i < 5 && Driver.State != HWS_FULL; ++i)
        ASSERT_TRUE(Driver.PollStatus());
    ASSERT_EQ(Driver.State, HWS_FULL);
    Driver.Stop();
    ASSERT_TRUE(Driver.PollStatus());
    ASSERT_TRUE(Driver.Triggered);
    ASSERT_TRUE(Driver.FetchCapture());
}

class KmcDriverTest : public KmcFixture
{};

TEST_F(KmcDriverTest, ConnectLoadsTheLogicAndReadsTheIdentity)
{
    auto device = Plug("KMC40");
    auto drv = Driver<TKMC40>(1);
    ASSERT_TRUE(drv->Connect());
    EXPECT_EQ(device->ImageLoads, 1);
    EXPECT_EQ(device->RunningImage(), 1);
    EXPECT_EQ(drv->State, HWS_IDLE);
    EXPECT_EQ(drv->ReportedImage, 1);
    EXPECT_EQ(drv->DeviceId, 0x5A3C1001u);
    EXPECT_EQ(drv->ProductName, "KMC40");
    EXPECT_EQ(drv->FirmwareRevision, "2.05");
    EXPECT_EQ(drv->SerialNumber, "1234567");
    EXPECT_EQ(drv->HardwareRevision, "1");
    EXPECT_EQ(drv->ConfigDirty, 1);

    // A second connect finds the logic running and does not load it again.
    drv->Disconnect();
    ASSERT_TRUE(drv->Connect());
    EXPECT_EQ(device->ImageLoads, 1);
}

TEST_F(KmcDriverTest, ConnectSkipsOtherModelsAndStopsAtABareController)
{
    auto other = Plug("KMC10");
    auto drv = Driver<TKMC40>(1);
    EXPECT_FALSE(drv->Connect());
    EXPECT_EQ(drv->State, HWS_NODEVICE);

    auto device = Plug("KMC40");
    ASSERT_TRUE(drv->Connect());
    EXPECT_EQ(other->ImageLoads, 0);
    EXPECT_EQ(device->ImageLoads, 1);

    // A bare controller ahead of an analyser ends the attempt.
    backend.UnplugAll();
    auto bareModel = *SimKmcModel(QStringLiteral("KMC40"));
    bareModel.VendorId = 0x04B4;
    bareModel.ProductId = 0x8613;
    backend.Plug(std::make_shared<TSimKmcAnalyser>(bareModel));
    auto later = Plug("KMC40");
    EXPECT_FALSE(drv->Connect());
    EXPECT_EQ(later->ImageLoads, 0);
}

TEST_F(KmcDriverTest, ConfigurationIsDownloadedOnlyWhenItsChecksumDiffers)
{
    auto device = Plug("KMC40");
    auto drv = Driver<TKMC40>(1);
    ASSERT_TRUE(drv->Connect());
    ASSERT_TRUE(drv->SendConfig());
    EXPECT_EQ(drv->ConfigDirty, 0);
    EXPECT_EQ(device->ConfigLoads(), 1);
    EXPECT_EQ(device->ConfigWords(), drv->Config->Fifo.Words());
    EXPECT_EQ(device->StoredChecksum(), drv->Config->Fifo.Checksum());
    EXPECT_EQ(drv->ConfigChecksum, device->StoredChecksum());
    EXPECT_EQ(device->LastThresholds().size(), 8u);

    // Dirty again with the same settings: the read-back checksum matches, nothing is sent.
    drv->ConfigDirty = 1;
    EXPECT_FALSE(drv->SendConfig());
    EXPECT_EQ(drv->ConfigDirty, 0);
    EXPECT_EQ(device->ConfigLoads(), 1);

    // A changed setting is downloaded.
    drv->Config->Prefill = 10;
    drv->ConfigDirty = 1;
    EXPECT_TRUE(drv->SendConfig());
    EXPECT_EQ(device->ConfigLoads(), 2);
}

TEST_F(KmcDriverTest, ThresholdCodesFollowTheCalibration)
{
    auto device = Plug("KMC40");
    device->Dac1Cal = 430;
    device->Dac2Cal = 500; // out of range: 421
    auto drv = Driver<TKMC40>(1);
    EXPECT_FALSE(drv->SendThresholds(100, 100)); // not opened
    ASSERT_TRUE(drv->Connect());
    ASSERT_TRUE(drv->SendThresholds(100, -100));
    const int c1 = 430 - 44;
    const int c2 = 421 + 44;
    const std::vector<uint8_t> want = {uint8_t(c1 >> 2), uint8_t(c1 & 3), 0,    0,
                                       uint8_t(c2 >> 2), uint8_t(c2 & 3), 0xB1, 0};
    EXPECT_EQ(device->LastThresholds(), want);
    EXPECT_EQ(drv->Dac2Cal, 421);
}

// Each model uploads the stimulus in its record format; the trigger lands on time 0.
class KmcUploadTest : public KmcFixture
{
protected:
    template <class T>
    void check(int32_t Mode, const char *Sim, uint8_t Image, int64_t TicksPerSample, uint64_t Mask)
    {
        auto device = Plug(Sim);
        auto drv = Driver<T>(Mode);
        ASSERT_NO_FATAL_FAILURE(captureOnce(*drv));
        EXPECT_EQ(device->RunningImage(), Image);
        EXPECT_EQ(drv->State, HWS_UPDATINGDISPLAY);
        expectStimulus(*store, TicksPerSample, Mask);
    }
};

TEST_F(KmcUploadTest, Kmc40Channels36)
{
    check<TKMC40>(1, "KMC40", 1, 5, 0x1FF);
}
TEST_F(KmcUploadTest, Kmc40WideMode)
{
    check<TKMC40>(2, "KMC40", 2, 5, 0x1FF);
}
TEST_F(KmcUploadTest, Kmc10Channels18)
{
    check<TKMC10>(1, "KMC10", 5, 10, 0x1FF);
}
TEST_F(KmcUploadTest, Kmc20WideMode)
{
    check<TKMC20>(2, "KMC20", 7, 5, 0x1FF);
}
TEST_F(KmcUploadTest, Kmc19)
{
    check<TKMC19>(1, "KMC19", 9, 10, 0x1FF);
}
TEST_F(KmcUploadTest, Kmc50Channels36)
{
    check<TKMC50>(1, "KMC50", 10, 4, 0x1FF);
}

} // namespace
} // namespace kel
