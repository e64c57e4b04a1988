#include "acquisition/hwif.h"
#include "core/capturescale.h"
#include "fakedriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace kel {
namespace {

using test::TFakeDriver;

TEST(HWStatusBits, FollowTheStateTable)
{
    const uint16_t expected[] = {0,      0x0001, 0x0001, 0x0003, 0x0003, 0x0005, 0x0005,
                                 0x0005, 0x0005, 0x000D, 0x000D, 0x0031, 0x0051, 0x8051,
                                 0,      0x8051, 0,      0x8051, 0,      0};
    for (int state = 0; state < 20; ++state) {
        SCOPED_TRACE(state);
        EXPECT_EQ(HWStatusBits(static_cast<uint8_t>(state)), expected[state]);
    }
    EXPECT_EQ(HWStatusBits(255), 0);
}

TEST(HWLedInfo, TenPositionsThenNothing)
{
    QString letter, name;
    uint16_t bit = 1;
    GetHWLedInfo(9, letter, bit, name);
    EXPECT_EQ(letter, "X");
    EXPECT_EQ(bit, 0x8000);
    EXPECT_EQ(name, "Transfering Compressed Data");
    GetHWLedInfo(3, letter, bit, name);
    EXPECT_EQ(letter, "P");
    EXPECT_EQ(bit, 0x0004);
    EXPECT_EQ(name, "Pre-Filling");
    GetHWLedInfo(2, letter, bit, name);
    EXPECT_TRUE(letter.isEmpty() && name.isEmpty());
    EXPECT_EQ(bit, 0);
    for (int pos : {-1, 10, 1000}) {
        letter = name = "x";
        bit = 7;
        GetHWLedInfo(pos, letter, bit, name);
        EXPECT_TRUE(letter.isEmpty() && name.isEmpty());
        EXPECT_EQ(bit, 0);
    }
}

TEST(TKMHWTest, CreationDefaults)
{
    ChannelNumbersFromZero = false;
    auto drv = CreateDriver<TFakeDriver>(2);
    EXPECT_EQ(drv->ProductName, "No Device");
    EXPECT_EQ(drv->SerialNumber, "Unknown");
    EXPECT_EQ(drv->HardwareRevision, "Not Available");
    EXPECT_EQ(drv->FirmwareRevision, "Not Available");
    EXPECT_EQ(drv->ImageIndex, 2);
    EXPECT_EQ(drv->State, HWS_NODEVICE);
    EXPECT_EQ(drv->ConfigChecksum, 0u);
    EXPECT_EQ(drv->DeviceChecksum, 0xFFFFu);
    EXPECT_TRUE(ChannelNumbersFromZero);
    EXPECT_FALSE(drv->HasStateMode());
    QString name = "x";
    drv->GetModeName(1, name);
    EXPECT_TRUE(name.isEmpty());
    drv->GetModelName(name);
    EXPECT_EQ(name, "Unknown Model");

    // A driver with one-based channel numbers turns the zero-based numbering off.
    TFakeDriver oneBased;
    oneBased.OneBasedChannels = 1;
    oneBased.AfterConstruction();
    EXPECT_FALSE(ChannelNumbersFromZero);
    ChannelNumbersFromZero = true;
}

TEST(TKMHWTest, SetStateFiresOnlyOnChangeAndNotifyReannounces)
{
    TFakeDriver drv;
    std::vector<std::pair<uint16_t, uint8_t>> events;
    drv.OnStateChanged = [&](uint16_t bits, uint8_t state) { events.emplace_back(bits, state); };
    drv.SetState(HWS_IDLE);
    drv.SetState(HWS_IDLE);
    drv.SetState(HWS_WAITTRIGGER);
    drv.SetState(HWS_NOTIFY);
    EXPECT_EQ(drv.State, HWS_WAITTRIGGER);
    EXPECT_EQ(drv.StatusBits, 0);
    const std::vector<std::pair<uint16_t, uint8_t>> expected = {
        {0x0001, HWS_IDLE}, {0x000D, HWS_WAITTRIGGER}, {0, HWS_WAITTRIGGER}};
    EXPECT_EQ(events, expected);
}

TEST(TKMHWTest, SetModeRules)
{
    struct Case
    {
        const char *name;
        uint8_t modeCount;
        uint8_t request;
        uint8_t mode;
        uint8_t image;
        int builds;
    };
    const Case cases[] = {
        {"no modes", 0, 1, 0, 0, 0},
        {"valid mode", 2, 2, 2, 2, 1},
        {"mode above the count is ignored", 2, 3, 1, 7, 0},
        {"mode 0 builds no options", 2, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFakeDriver drv(7);
        drv.Mode = 1;
        drv.ReportedImage = 4;
        drv.ModeCount = c.modeCount;
        drv.WideMode = 1;
        drv.ModeFlag2 = 1;
        drv.setMode(c.request);
        EXPECT_EQ(drv.Mode, c.mode);
        EXPECT_EQ(drv.ImageIndex, c.image);
        EXPECT_EQ(drv.BuildCount, c.builds);
        EXPECT_EQ(drv.WideMode, 0);
        EXPECT_EQ(drv.ModeFlag2, 0);
    }
}

TEST(TKMHWTest, ApplyModeSettingsPublishesThePeriod)
{
    TFakeDriver drv;
    drv.PeriodNum = 5;
    drv.PeriodDen = 2;
    drv.ApplyModeSettings();
    EXPECT_EQ(SamplePeriod, 5);
    EXPECT_EQ(TimeScale, 2);
    ResetCaptureScale();
}

TEST(TKMHWTest, FillLevelNeverDividesByZeroOrOverflows)
{
    struct Case
    {
        int64_t filled, capacity;
        uint8_t level;
    };
    const Case cases[] = {
        {50, 200, 25},
        {0x7FFFFFFFFFFFFFF0, 0x7FFFFFFFFFFFFFFF, 99}, // no overflow in the product
        {5, 0, 0},
        {5, -10, 0},
        {-5, 10, 0},
        {300, 200, 100},
        {int64_t{0xFFFFFFFF} * 100, (0x80000 - 512) * int64_t{1}, 100},
    };
    TFakeDriver drv;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filled);
        drv.FillLevel = 77;
        drv.SetFillLevel(c.filled, c.capacity);
        EXPECT_EQ(drv.FillLevel, c.level);
    }
}

TEST(TKMHWTest, FindChanOptionTakesTheFirstChannelGroupThatHasOne)
{
    TFakeDriver drv;
    EXPECT_EQ(drv.FindChanOption(), nullptr);
    drv.AddGroup(HWG_BUFFER)->AddOption(std::make_unique<ThwoCHANRec>()); // wrong group kind
    drv.AddGroup(HWG_CHANNELS)->AddOption(std::make_unique<ThwoRangeRec>());
    EXPECT_EQ(drv.FindChanOption(), nullptr);
    auto *group = drv.AddGroup(HWG_CHANNELS);
    group->AddOption(std::make_unique<ThwoRangeRec>());
    auto *first = group->AddOption(std::make_unique<ThwoCHANRec>());
    group->AddOption(std::make_unique<ThwoCHANRec>());
    drv.AddGroup(HWG_CHANNELS)->AddOption(std::make_unique<ThwoCHANRec>());
    EXPECT_EQ(drv.FindChanOption(), first);
    EXPECT_EQ(first->Group, 2);
    EXPECT_EQ(first->Index, 1);
    drv.FreeOptions();
    EXPECT_EQ(drv.FindChanOption(), nullptr);
}

} // namespace
} // namespace kel
