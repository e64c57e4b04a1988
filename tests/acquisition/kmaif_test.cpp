#include "acquisition/D2XXUnit32.h"
#include "acquisition/hwif_controller.h"
#include "acquisition/kmaif.h"
#include "core/cfgclass.h"
#include "core/channelmodes.h"
#include "platform/exception.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace kel {
using namespace d2xx;
namespace {

// Records the registers the driver would write.
class TRecordingKMA : public TKMA
{
public:
    TRecordingKMA() : TKMA(1) {}
    std::vector<std::pair<uint8_t, uint32_t>> Registers;
    bool FailWrites = false;

protected:
    void SendRegister(uint8_t Address, uint32_t Value) override
    {
        if (FailWrites) {
            throw Exception("write failed");
        }
        Registers.emplace_back(Address, Value & 0xFFFFFF);
    }
};

// The CRC register after the driver's byte sequence, from an independent implementation.
uint32_t expectedCrc(std::vector<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words) {
        bytes.push_back(uint8_t(w));
        bytes.push_back(uint8_t(w >> 8));
        bytes.push_back(uint8_t(w >> 16));
    }
    const uint32_t crc = ~uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
    return crc == 0 ? 1 : crc;
}

class KMATest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetD2XXBackend({});
        ResetChannelModes();
        D2XXMessages = true;
        ChannelNumbersFromZero = true;
    }
};

TEST_F(KMATest, ConstructionDescribesTheModelAndStaysClosed)
{
    PodCount = 4;
    ProbesPerPod = 9;
    auto drv = CreateDriver<TKMA>(5);
    EXPECT_EQ(drv->ModelId, 0x5A3C1000u);
    EXPECT_EQ(drv->GetDeviceId(), 0x5A3C1000u);
    EXPECT_EQ(drv->ModeCount, 1);
    EXPECT_EQ(drv->ImageIndex, 0);
    EXPECT_EQ(PodCount, 1);
    EXPECT_EQ(ProbesPerPod, 18);
    EXPECT_EQ(drv->ChannelMask, 0x3FFFFu);
    EXPECT_EQ(drv->ClearOnSuspend, 1);
    EXPECT_EQ(drv->BufferDepth, 0x20000u);
    EXPECT_FALSE(D2XXMessages);
    EXPECT_EQ(drv->ConfigDirty, 1);
    EXPECT_EQ(drv->PeriodNum, 10u);
    EXPECT_EQ(drv->PeriodDen, 1u);
    EXPECT_EQ(drv->ConfigChecksum, 0u);
    EXPECT_EQ(drv->DeviceChecksum, 0xFFFFu);
    EXPECT_EQ(drv->StoredChecksum, 0u);
    EXPECT_EQ(drv->State, HWS_NODEVICE);
    EXPECT_EQ(drv->ProductName, "No Device");

    QString name;
    drv->GetModelName(name);
    EXPECT_EQ(name, "KMA-100");
    drv->GetModeName(3, name);
    EXPECT_EQ(name, "100 Mhz / 18 Channels");
    EXPECT_EQ(drv->GetLedCount(), 10);
    drv->setMode(1);
    EXPECT_EQ(drv->Mode, 1);
    EXPECT_TRUE(drv->Groups.empty());
}

TEST_F(KMATest, NeverConnectsAndPollingCloses)
{
    TKMA drv(1);
    std::vector<uint8_t> states;
    drv.OnStateChanged = [&](uint16_t, uint8_t state) { states.push_back(state); };
    drv.SetState(HWS_IDLE);
    drv.ProductName = "device";
    drv.DeviceId = 7;
    drv.FillLevel = 40;
    drv.ConfigDirty = 0;
    EXPECT_FALSE(drv.Connect());
    EXPECT_FALSE(drv.PollStatus()); // the queue status of an unopened device fails
    EXPECT_EQ(drv.State, HWS_NODEVICE);
    EXPECT_EQ(drv.ProductName, "No Device");
    EXPECT_EQ(drv.DeviceId, 0u);
    EXPECT_EQ(drv.FillLevel, 0);
    EXPECT_EQ(drv.ConfigChecksum, 1u);
    EXPECT_EQ(drv.DeviceChecksum, 0u);
    EXPECT_EQ(drv.ConfigDirty, 1);
    EXPECT_EQ(states, (std::vector<uint8_t>{HWS_IDLE, HWS_NODEVICE}));
}

TEST_F(KMATest, WithAnAnsweringLibraryPollingIdlesAndDisconnectCloses)
{
    int closes = 0;
    SetD2XXBackend({[](FT_HANDLE, uint32_t &n) {
                        n = 0;
                        return FT_STATUS(FT_OK);
                    },
                    [&](FT_HANDLE) {
                        ++closes;
                        return FT_STATUS(FT_OK);
                    }});
    TKMA drv(1);
    EXPECT_EQ(closes, 1); // the constructor disconnects
    drv.SetState(HWS_IDLE);
    drv.FillLevel = 9;
    EXPECT_TRUE(drv.PollStatus());
    EXPECT_EQ(drv.State, HWS_NODEVICE);
    EXPECT_EQ(drv.FillLevel, 0);
    drv.Disconnect();
    EXPECT_EQ(closes, 2);
}

TEST_F(KMATest, OwnStateMapping)
{
    struct Step
    {
        uint8_t state;
        uint16_t bits;
        bool event;
    };
    const Step steps[] = {
        {HWS_IDLE, 0x0001, true},
        {HWS_IDLE, 0x0001, false}, // equal: nothing
        {HWS_RESETTING, 0x0003, true},
        {HWS_RUNNING, 0, true},
        {HWS_WAITRUN, 0x0005, true},
        {HWS_WAITPREFILL, 0, true},
        {HWS_PREFILLARMED, 0, true},
        {HWS_WAITTRIGGER, 0x000D, true},
        {HWS_POSTFILLING, 0x0031, true},
        {HWS_HALTED, 0x0003, true},
        {HWS_POSTFILLING, 0x0031, false}, // reached from halted: stored silently
        {HWS_FULL, 0x0051, true},
        {HWS_TRANSFERRING, 0x8051, true},
        {HWS_NOTIFY, 0, true},
        {HWS_FORMATTING, 0, true},
        {HWS_PREFILLING, 0x0005, true},
    };
    TKMA drv(1);
    int events = 0;
    uint8_t lastState = 255;
    uint16_t lastBits = 0xFFFF;
    drv.OnStateChanged = [&](uint16_t bits, uint8_t state) {
        ++events;
        lastBits = bits;
        lastState = state;
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(int(s.state));
        const int before = events;
        drv.SetState(s.state);
        EXPECT_EQ(drv.State, s.state);
        EXPECT_EQ(drv.StatusBits, s.bits);
        EXPECT_EQ(events - before, s.event ? 1 : 0);
        if (s.event) {
            EXPECT_EQ(lastState, s.state);
            EXPECT_EQ(lastBits, s.bits);
        }
    }
}

TEST_F(KMATest, TriggerMasks)
{
    struct Case
    {
        const char *name;
        bool clear;
        uint32_t a, b, val2, msk2, chan;
        uint32_t wantA, wantB, wantMask2, wantValue2;
        uint8_t noCondition;
    };
    const Case cases[] = {
        {"clear", true, 5, 6, 7, 8, 0x3FFFF, 0, 0, 0, 0, 0},
        {"full mask", false, 0x12345, 0x00F0F, 0x3, 0x7, 0x3FFFF, 0x12345, 0x3F0F0, 0x7, 0x3, 0},
        {"limited mask", false, 1, 0x3FFFF, 0xF0, 0xFF, 0x0F, 1, 0x3FFF0, 0x0F, 0x0, 0},
        {"no second pattern", false, 0, 0, 0xF0, 0xF0, 0x0F, 0, 0x3FFFF, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TKMA drv(1);
        drv.NoCondition = 7;
        EXPECT_TRUE(drv.SetTriggerMasks(c.clear, c.a, c.b, c.val2, c.msk2, c.chan));
        EXPECT_EQ(drv.WordA, c.wantA);
        EXPECT_EQ(drv.WordB, c.wantB);
        EXPECT_EQ(drv.Mask2, c.wantMask2);
        EXPECT_EQ(drv.Value2, c.wantValue2);
        EXPECT_EQ(drv.TriggerChannelMask, c.chan);
        EXPECT_EQ(drv.NoCondition, c.noCondition);
    }
}

TEST_F(KMATest, SendConfigWritesTheWordsOnceForAChecksum)
{
    TRecordingKMA drv;
    drv.SetTriggerMasks(false, 0x2AAAA, 0x0F0F0, 0x101, 0x303, 0x3FFFF);
    drv.AutoRun = 1;
    const uint32_t b = drv.WordB;
    ASSERT_EQ(b, 0x30F0Fu);

    ASSERT_TRUE(drv.SendConfig());
    const uint32_t crc = expectedCrc({0x3FFFF, 0x2AAAA, 0x303, 0x101, b, 0x0BBBBB});
    EXPECT_EQ(drv.ConfigChecksum, crc);
    EXPECT_EQ(drv.StoredChecksum, crc);
    EXPECT_EQ(drv.ConfigDirty, 0);
    const std::vector<std::pair<uint8_t, uint32_t>> expected = {
        {129, 128},
        {133, 0x3FFFF},
        {130, 0x2AAAA | (b & 0x3F) << 18},
        {131, 0x303 | (b & 0xFC0) << 12},
        {132, 0x101 | (b & 0x3F000) << 6},
    };
    EXPECT_EQ(drv.Registers, expected);

    // Clean: nothing to do. Dirty with the same words: the checksum matches, nothing sent.
    EXPECT_FALSE(drv.SendConfig());
    drv.ConfigDirty = 1;
    EXPECT_FALSE(drv.SendConfig());
    EXPECT_EQ(drv.ConfigDirty, 0);
    EXPECT_EQ(drv.Registers.size(), expected.size());

    // The no-condition marker joins the checksum.
    drv.SetTriggerMasks(false, 0, 0x3FFFF, 0, 0, 0x3FFFF);
    drv.AutoRun = 0;
    drv.ConfigDirty = 1;
    ASSERT_TRUE(drv.SendConfig());
    EXPECT_EQ(drv.ConfigChecksum, expectedCrc({0x3FFFF, 0, 0, 0, 0, 0x0AAAAA}));
}

TEST_F(KMATest, AFailedWriteKeepsTheConfigurationDirty)
{
    TRecordingKMA drv;
    drv.FailWrites = true;
    EXPECT_THROW(drv.SendConfig(), Exception);
    EXPECT_EQ(drv.ConfigDirty, 1);
    EXPECT_EQ(drv.StoredChecksum, 0u);
}

TEST_F(KMATest, AutoRunKeyRoundTrips)
{
    TKMA drv(1);
    Tcfg cfg;
    drv.LoadFromCfg(cfg);
    EXPECT_EQ(drv.AutoRun, 0);
    drv.AutoRun = 1;
    drv.SaveToCfg(cfg);
    drv.SaveToCfg(cfg);
    EXPECT_EQ(cfg.Lines(), QStringList{"autor=1"});
    TKMA other(1);
    other.LoadFromCfg(cfg);
    EXPECT_EQ(other.AutoRun, 1);
    cfg.SetStr("autor", "on");
    ASSERT_NO_THROW(other.LoadFromCfg(cfg));
    EXPECT_EQ(other.AutoRun, 0);
}

TEST_F(KMATest, InfoLines)
{
    TKMA drv(1);
    QStringList lines{"kept"};
    const int32_t longest = drv.GetInfoLines(lines, 16);
    ASSERT_EQ(lines.size(), 26);
    EXPECT_EQ(lines[0], "kept");
    EXPECT_EQ(lines[1], "Channels:       - 18");
    EXPECT_EQ(lines[3], "Sample Rate:    - 100 MHz");
    EXPECT_EQ(lines[5], "Full Resolution Capture:");
    EXPECT_EQ(lines[6], QString(24, '-'));
    EXPECT_EQ(lines[7], " Minimum:       128 (x18) samples, @ 10ns = 1.3ms");
    EXPECT_EQ(lines[23], "Hardware Trigger Modes:");
    EXPECT_EQ(lines[25], "- Pattern Match(s) - Edge Detect(s)");
    // " 60Hz clock:" with its text is the longest line; positions count the added lines.
    EXPECT_EQ(longest, 14);
    EXPECT_EQ(lines[longest + 1],
              " 60Hz clock:    > 16,000 cycles,4.4 MINUTES,26.4 Billion samples");
}

TEST_F(KMATest, TheControllerNeverGetsItsDeviceToCapture)
{
    TKMobj ctl(false);
    ctl.SetDriver(CreateDriver<TKMA>(1));
    QStringList events;
    ctl.OnRunStateChanged = [&](uint8_t event, uint8_t) { events << QString::number(event); };
    ctl.Command(RUNCMD_RUNONCE);
    for (int i = 0; i < 60; ++i) {
        ctl.PollTimer();
    }
    EXPECT_EQ(ctl.Driver()->State, HWS_NODEVICE);
    EXPECT_FALSE(events.contains(QString::number(RUNEV_NEWDATA)));
    ctl.Command(RUNCMD_ABORT);
    ctl.PollTimer();
    EXPECT_FALSE(ctl.InRun());
}

TEST(D2XX, FailuresAreReportedWhileMessagesAreOn)
{
    QStringList boxes;
    D2XXErrorBox = [&](const QString &text) { boxes << text; };
    D2XXMessages = true;
    uint32_t waiting = 5;
    EXPECT_EQ(FT_GetQueueStatus(nullptr, waiting), FT_INVALID_HANDLE);
    EXPECT_EQ(waiting, 0u);
    D2XXMessages = false;
    EXPECT_EQ(FT_Close(nullptr), FT_INVALID_HANDLE);
    EXPECT_EQ(boxes, QStringList{"FT_GetQueueStatus - Invalid handle..."});
    D2XXMessages = true;
    D2XXErrorBox = nullptr;
}

TEST(D2XX, StatusTexts)
{
    EXPECT_EQ(FTStatusText(FT_OK), "");
    EXPECT_EQ(FTStatusText(FT_DEVICE_NOT_OPENED), " - Device not opened...");
    EXPECT_EQ(FTStatusText(8), " Device not opened for erase...");
    EXPECT_EQ(FTStatusText(17), " - Other error ...");
    EXPECT_EQ(FTStatusText(99), " - Other error ...");
}

} // namespace
} // namespace kel
