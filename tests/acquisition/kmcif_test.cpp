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
    ASSERT_EQ(Driver.State, HWS_RESETTING); // drained and cleared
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
    EXPECT_EQ(drv->State, HWS_RESETTING);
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

// The buffer size and prefill of the configuration set how many samples a capture holds and
// how many of them lie before the trigger, on the base layout and on the KMC50's.
TEST_F(KmcUploadTest, BufferSizeAndPrefillSetTheCapturedSamples)
{
    struct Case
    {
        const char *Sim;
        uint8_t Buffer, Prefill;
        int64_t Samples, Before;
    };
    // Buffer value B = percent x 65,535 / 100, even; P = B x prefill / 100 (1 for 0, B - 2 for
    // 100); samples = 32,768 x B / 65,534, of which samples x P / B before the trigger.
    const Case cases[] = {
        {"KMC40", 100, 50, 32768, 16384}, {"KMC40", 25, 50, 8191, 4095},
        {"KMC40", 25, 20, 8191, 1638},    {"KMC40", 50, 0, 16383, 0},
        {"KMC40", 50, 100, 16383, 16382}, {"KMC50", 25, 80, 8191, 6552},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Sim) + " " + std::to_string(c.Buffer) + "/" +
                     std::to_string(c.Prefill));
        backend.UnplugAll();
        auto device = Plug(c.Sim);
        std::unique_ptr<TKMC> drv;
        if (QString(c.Sim) == "KMC50")
            drv = Driver<TKMC50>(1);
        else
            drv = Driver<TKMC40>(1);
        const int64_t tick = QString(c.Sim) == "KMC50" ? 4 : 5;
        drv->Config->BufferSize = c.Buffer;
        drv->Config->Prefill = c.Prefill;
        ASSERT_NO_FATAL_FAILURE(captureOnce(*drv));
        ASSERT_TRUE(store->Valid);
        const int32_t t = store->TriggerIndex;
        EXPECT_EQ(store->GetTime(t), 0);
        EXPECT_EQ(-store->GetTime(0), c.Before * tick) << "samples before the trigger";
        // The last entry starts the run that holds the last sample (the counter steps every
        // 16 samples).
        const int64_t last = (c.Samples - 1 - c.Before) * tick;
        EXPECT_LE(store->GetTime(store->Count - 1), last) << "samples captured";
        EXPECT_GT(store->GetTime(store->Count - 1), last - 16 * tick) << "samples captured";
    }
}

// Records scripted into the device: the edge cases of the record formats.
class KmcRecordTest : public KmcFixture
{
protected:
    std::shared_ptr<TSimKmcAnalyser> device;
};

using test::Entries;
constexpr uint64_t Block = 1ULL << 35;

TEST_F(KmcRecordTest, RunAndBlockCounts)
{
    device = Plug("KMC40");
    auto drv = Driver<TKMC40>(1);
    // A run count of 0 advances by one sample.
    Upload(*device, *drv, {0, 0xA, 0, 0xB});
    EXPECT_EQ(StoreEntries(), (Entries{{-5, 0xB}, {0, 0xA}}));
    // A block count of 0 stands for the largest count: the block ends with the data.
    Upload(*device, *drv, {Block | 0, 0x1, 0x2, 0x3});
    EXPECT_EQ(StoreEntries(), (Entries{{-10, 0x3}, {-5, 0x2}, {0, 0x1}}));
    // A block steps one sample before its first state; the run after it takes its time.
    Upload(*device, *drv, {Block | 1, 0x1, 0, 0x2});
    EXPECT_EQ(StoreEntries(), (Entries{{-5, 0x2}, {0, 0x1}}));
}

TEST_F(KmcRecordTest, WideRunAcrossTheSamplesOfARecordIsOneTransition)
{
    device = Plug("KMC40");
    auto drv = Driver<TKMC40>(2);
    // Records -2 (0, 0), -1 (earlier 0, later 1), 0 (1, 1).
    Upload(*device, *drv, {0, 1ULL << 18 | 1, 0, 1ULL << 18 | 0, 0, 0});
    // The newest entry marks the end of the capture (rebased on it).
    EXPECT_EQ(StoreEntries(), (Entries{{-25, 0}, {-10, 1}, {0, 1}}));
}

TEST_F(KmcRecordTest, UntriggeredPreviewOfTwoEntriesGetsAMiddleOne)
{
    device = Plug("KMC40");
    auto drv = Driver<TKMC40>(1);
    drv->SetPreviewMode(true);
    Upload(*device, *drv, {4, 0xA, 0, 0xB});
    // (-25, B) and (0, A); the third entry at the middle carries the trigger.
    EXPECT_EQ(StoreEntries(), (Entries{{-12, 0xB}, {0, 0xB}, {13, 0xA}}));
    EXPECT_EQ(store->TriggerIndex, 1);
}

TEST_F(KmcRecordTest, UploadThatRunsOutOfDataLeavesNoCapture)
{
    device = Plug("KMC40");
    auto drv = Driver<TKMC40>(1);
    ASSERT_TRUE(drv->Connect());
    device->SetRecords({0, 0xA, 0, 0xB}, 0);
    drv->Run();
    drv->Stop();
    ASSERT_TRUE(drv->PollStatus());
    drv->FillCount = 8; // more than the device holds
    EXPECT_FALSE(drv->FetchCapture());
    EXPECT_FALSE(store->Valid);
    EXPECT_EQ(store->Count, 0);
    // Said beside the hardware state until an upload comes whole.
    EXPECT_EQ(drv->CaptureNote, "Upload ended short: the capture was dropped");
    device->SetRecords({0, 0xA, 0, 0xB}, 0);
    drv->Run();
    drv->Stop();
    ASSERT_TRUE(drv->PollStatus());
    EXPECT_TRUE(drv->FetchCapture());
    EXPECT_TRUE(drv->CaptureNote.isEmpty()) << qPrintable(drv->CaptureNote);
}

// Logic files the loader refuses or takes.
class KmcLogicTest : public KmcFixture
{};

TEST_F(KmcLogicTest, FileChecks)
{
    const std::vector<TSimLogicImage> images = {{1, 107980}, {2, 107980}};
    struct Case
    {
        const char *What;
        QByteArray File;
        int32_t Mode;
        bool Loads;
    } cases[] = {
        {"version 1.0", BuildSimLogicFile(images, 0x00010000), 1, true},
        {"version 1.FFFF", BuildSimLogicFile(images, 0x0001FFFF), 2, true},
        {"version 2", BuildSimLogicFile(images, 0x00020000), 1, false},
        {"image index above the count", BuildSimLogicFile({{1, 107980}}), 2, false},
        {"wrong image length", BuildSimLogicFile({{1, 1000}}), 1, false},
        {"not a logic file", QByteArray(100, 'x'), 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        backend.UnplugAll();
        auto device = Plug("KMC40");
        WriteLogicFile(c.File);
        auto drv = Driver<TKMC40>(c.Mode);
        EXPECT_EQ(drv->Connect(), c.Loads);
        EXPECT_EQ(device->ImageLoads, c.Loads ? 1 : 0);
        EXPECT_EQ(drv->ConfigDirty, 1);
    }
}

TEST_F(KmcLogicTest, RevisionTwoLoadsItsOwnImages)
{
    for (int32_t mode : {1, 2}) {
        backend.UnplugAll();
        auto device = Plug("KMC40");
        device->HardwareRevision = 2;
        auto drv = Driver<TKMC40>(mode);
        ASSERT_TRUE(drv->Connect());
        EXPECT_EQ(drv->LogicLength, 180252u);
        EXPECT_EQ(drv->ImageIndex, mode + 2);
        EXPECT_EQ(device->RunningImage(), mode + 2);
    }
}

TEST_F(KmcLogicTest, DeviceRunningTheRevisionTwoImageIsAccepted)
{
    auto device = Plug("KMC40");
    device->SetRunningImage(3);
    auto drv = Driver<TKMC40>(1);
    ASSERT_TRUE(drv->Connect());
    EXPECT_EQ(device->ImageLoads, 0);
    EXPECT_EQ(drv->ImageIndex, 3);
    // Any other image is reloaded.
    device->SetRunningImage(2);
    ASSERT_TRUE(drv->PollStatus());
    EXPECT_EQ(drv->State, HWS_NOTREADY);
}

TEST_F(KmcLogicTest, EntryPastTheEndOfTheFileIsDamaged)
{
    // The KMC50 loader does not compare the length with the expected one.
    QByteArray file = BuildSimLogicFile();
    const qsizetype at = (129 + 2 * 10) * 4;
    for (int i = 0; i < 4; ++i)
        file[at + i] = char(0xFF);
    WriteLogicFile(file);
    auto device = Plug("KMC50");
    auto drv = Driver<TKMC50>(1);
    EXPECT_FALSE(drv->Connect());
    EXPECT_EQ(device->ImageLoads, 0);
}

TEST_F(KmcDriverTest, ShortReplyRaises)
{
    // A device whose status replies come one byte short.
    struct TShort : TSimKmcAnalyser
    {
        using TSimKmcAnalyser::TSimKmcAnalyser;
        int BulkIn(uint8_t Endpoint, uint8_t *Data, int Length, uint32_t Timeout,
                   int &Transferred) override
        {
            const int status =
                TSimKmcAnalyser::BulkIn(Endpoint, Data, Length, Timeout, Transferred);
            if (Endpoint == 0x81 && Transferred == 16)
                --Transferred;
            return status;
        }
    };
    auto device = std::make_shared<TShort>(*SimKmcModel(QStringLiteral("KMC40")));
    device->SetRunningImage(1);
    backend.Plug(device);
    auto drv = Driver<TKMC40>(1);
    try {
        drv->Connect();
        ADD_FAILURE() << "no exception";
    } catch (const EUSBIF &e) {
        EXPECT_EQ(e.message(), "GetRsp ERROR: Received SHORT PACKET");
    }
    EXPECT_EQ(drv->State, HWS_NODEVICE);
}

// The capture controller drives the driver and the simulated analyser end to end.
class KmcControllerTest : public KmcFixture
{
protected:
    void start(int32_t Mode)
    {
        device = Plug("KMC40");
        auto driver = Driver<TKMC40>(Mode);
        drv = driver.get();
        ctl = std::make_unique<TKMobj>(false);
        ctl->Wait = [](int32_t) {};
        ctl->Terminating = [] { return false; };
        ctl->OnRunStateChanged = [this](uint8_t Event, uint8_t) { events.push_back(Event); };
        ctl->SetDriver(std::move(driver));
        for (int i = 0; i < 40 && drv->State != HWS_HALTED; ++i)
            ctl->PollTimer();
        ASSERT_EQ(drv->State, HWS_HALTED);
        events.clear();
    }
    int count(uint8_t Event) const
    {
        return static_cast<int>(std::count(events.begin(), events.end(), Event));
    }

    std::shared_ptr<TSimKmcAnalyser> device;
    TKMC40 *drv = nullptr;
    std::unique_ptr<TKMobj> ctl;
    std::vector<uint8_t> events;
};

TEST_F(KmcControllerTest, RunOnceArmsPollsAndUploadsTheTriggeredCapture)
{
    start(1);
    ctl->Command(RUNCMD_RUNONCE);
    for (int i = 0; i < 20 && count(RUNEV_FINISHED) == 0; ++i)
        ctl->PollTimer();
    EXPECT_EQ(count(RUNEV_NEWDATA), 1);
    EXPECT_EQ(count(RUNEV_FINISHED), 1);
    EXPECT_FALSE(ctl->InRun());
    EXPECT_EQ(device->ConfigLoads(), 1);
    EXPECT_EQ(device->StoredChecksum(), drv->Config->Fifo.Checksum());
    const auto &codes = device->ControlCodes;
    // Armed (early trigger allowed, the default), then stopped for the upload.
    const auto arm = std::find(codes.begin(), codes.end(), 6);
    ASSERT_NE(arm, codes.end());
    EXPECT_NE(std::find(arm, codes.end(), 1), codes.end());
    EXPECT_TRUE(CaptureDataValid);
    expectStimulus(*store, 5, 0x1FF);
}

TEST_F(KmcControllerTest, PreviewWithoutTriggerPlacesItInTheMiddle)
{
    start(1);
    ctl->Command(RUNCMD_PREVIEW);
    for (int i = 0; i < 20 && count(RUNEV_NEWDATA) < 2; ++i)
        ctl->PollTimer();
    ctl->Command(RUNCMD_STOP);
    for (int i = 0; i < 5 && ctl->InRun(); ++i)
        ctl->PollTimer();
    EXPECT_GE(count(RUNEV_NEWDATA), 2);
    EXPECT_FALSE(ctl->InRun());
    ASSERT_TRUE(store->Valid);
    EXPECT_EQ(drv->Config->Preview, 0); // preview off after the run
    // Not triggered: the trigger entry is the last one at or before the middle time.
    const int64_t first = store->GetTime(0);
    const int64_t last = store->GetTime(store->Count - 1);
    EXPECT_EQ(store->GetTime(store->TriggerIndex), 0);
    EXPECT_LE(first + (last - first) / 2, store->GetTime(store->TriggerIndex + 1));
    EXPECT_GT(store->TriggerIndex, store->Count / 4);
}

TEST(KmcSim, PlugsTheThirdGenerationModelsNamedInTheEnvironment)
{
    qputenv("KELMORAT_SIMULATE", "KMC40, KME18,kmc10");
    const auto plugged = PlugSimulatedKmcFromEnvironment();
    qunsetenv("KELMORAT_SIMULATE");
    ASSERT_EQ(plugged.size(), 2u);
    EXPECT_EQ(plugged[0]->Model().Name, "KMC40");
    EXPECT_EQ(plugged[1]->Model().Name, "KMC10");
    EXPECT_EQ(SimUsbBackend().DeviceNames().size(), 2);
    SimUsbBackend().UnplugAll();
}

} // namespace
} // namespace kel
