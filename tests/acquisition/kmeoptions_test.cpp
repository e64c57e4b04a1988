// The fifth-generation models: modes, description lines, option records and their keys, and
// what applying an option changes.

#include "acquisition/kmefixture.h"

#include "core/cfgclass.h"
#include "core/channelmodes.h"
#include "core/requestqueue.h"

#include <gtest/gtest.h>

namespace kel::test {
namespace {

using KmeModels = KmeFixture;

TEST_F(KmeModels, ModesSetGeometryPeriodImageAndOptions)
{
    struct Case
    {
        bool Kme18;
        uint8_t Mode;
        const char *Name;
        int32_t Pods, PerPod;
        uint32_t Period;
        uint8_t Channels, Wide, Flag2, Image;
        const char *Cables;
        int32_t LastChannel;
    };
    const Case cases[] = {
        {true, 1, "250 Msps / 18 Channels", 2, 9, 4, 18, 0, 0, 1, "Cable 1, Cable 2", 17},
        {true, 2, "500 Msps / 9 Channels", 1, 9, 2, 9, 1, 0, 2, "Cable 1", 8},
        {true, 3, "1 Gsps / 4 Channels", 1, 4, 1, 4, 0, 1, 3, "Cable 1", 3},
        {false, 1, "500 Msps / 9 Channels", 1, 9, 2, 9, 0, 0, 4, "Cable 1", 8},
        {false, 2, "1 Gsps / 4 Channels", 1, 4, 1, 4, 1, 0, 5, "Cable 1", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TKME &d = c.Kme18 ? static_cast<TKME &>(MakeDriver<TKME18>(c.Mode))
                          : static_cast<TKME &>(MakeDriver<TKME09>(c.Mode));
        QString name;
        d.GetModeName(c.Mode, name);
        EXPECT_EQ(name, c.Name);
        EXPECT_EQ(PodCount, c.Pods);
        EXPECT_EQ(ProbesPerPod, c.PerPod);
        EXPECT_EQ(d.PeriodNum, c.Period);
        EXPECT_EQ(d.PeriodDen, 1u);
        EXPECT_EQ(d.Config->Channels, c.Channels);
        EXPECT_EQ(d.WideMode, c.Wide);
        EXPECT_EQ(d.ModeFlag2, c.Flag2);
        EXPECT_EQ(d.ImageIndex, c.Image);
        EXPECT_EQ(d.ChannelMask, (uint64_t(1) << (c.Pods * c.PerPod)) - 1);
        EXPECT_EQ(d.LogicFile, "kml2.bin");
        EXPECT_FALSE(ChannelNumbersFromZero);
        EXPECT_EQ(d.Streaming, 1);
        EXPECT_EQ(d.HasBufferGoal, 1);
        ASSERT_EQ(d.Groups.size(), 3u);
        const auto *threshold = d.Option<ThwoThreshAdjRec>(1, 0);
        ASSERT_NE(threshold, nullptr);
        EXPECT_EQ(threshold->Caption, c.Cables);
        EXPECT_EQ(threshold->LastChannel, c.LastChannel);
        EXPECT_EQ(threshold->Min, -400);
        EXPECT_EQ(threshold->Max, 400);
        const auto *buffer = d.Option<ThwoMemBuffRec>(0, 0);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->Caption, "Buffer Allocation: ");
        EXPECT_EQ(buffer->Max, 208);
        EXPECT_EQ(buffer->Goal, 10000000);
        EXPECT_NE(d.Option<ThwoRangeCheckRec>(0, 1), nullptr);
        EXPECT_NE(d.Option<ThwoBuffTORec>(0, 2), nullptr);
        EXPECT_NE(d.Option<ThwoChkSlideRec>(2, 0), nullptr);
        QStringList lines;
        EXPECT_EQ(d.GetInfoLines(lines, 14), 6);
        EXPECT_EQ(lines.size(), 7);
    }
    // An unknown mode changes nothing and leaves the driver usable.
    TKME &d = MakeDriver<TKME09>(2);
    d.setMode(3);
    EXPECT_EQ(d.Mode, 2);
    EXPECT_EQ(d.Busy, 0);
    EXPECT_EQ(d.Config->Channels, 4);
    QString model;
    d.GetModelName(model);
    EXPECT_EQ(model, "KME09");
    // A model started in a mode it does not have has no image to load.
    TKME &none = MakeDriver<TKME18>(7);
    EXPECT_EQ(none.ImageIndex, 0);
}

TEST_F(KmeModels, OptionsRoundTripThroughTheirKeys)
{
    TKME &d = MakeDriver<TKME18>(1);
    auto *buffer = d.Option<ThwoMemBuffRec>(0, 0);
    buffer->Goal = 123456;
    buffer->Allocation = 65432;
    auto *limit = d.Option<ThwoBuffTORec>(0, 2);
    limit->TimeUnit = 1;
    limit->UnitValue = 5;
    limit->Seconds = 300;
    d.Groups[0]->OpIndex = 2;
    d.Groups[1]->OpIndex = 1;
    d.LastGroupId = 1;
    d.Config->Prefill = 30;
    d.Config->EarlyTrigger = 0;
    d.Config->Dac1 = -150;
    d.Config->FilterWidth = 12;
    d.Config->FilterEnable = 1;
    Tcfg cfg;
    d.SaveToCfg(cfg);

    TKME &e = MakeDriver<TKME18>(1);
    e.LoadFromCfg(cfg);
    EXPECT_EQ(e.Option<ThwoMemBuffRec>(0, 0)->Goal, 123456);
    EXPECT_EQ(e.Option<ThwoMemBuffRec>(0, 0)->Allocation, 65432);
    EXPECT_EQ(e.Option<ThwoBuffTORec>(0, 2)->Seconds, 300);
    EXPECT_EQ(e.Option<ThwoBuffTORec>(0, 2)->TimeUnit, 1);
    EXPECT_EQ(e.Groups[0]->OpIndex, 2);
    EXPECT_EQ(e.Groups[1]->OpIndex, 1);
    EXPECT_EQ(e.LastGroupId, 1);
    EXPECT_EQ(e.Option<ThwoRangeCheckRec>(0, 1)->Value, 30);
    EXPECT_EQ(e.Option<ThwoRangeCheckRec>(0, 1)->Checked, 1);
    EXPECT_EQ(e.Option<ThwoThreshAdjRec>(1, 0)->Value, -150);
    EXPECT_EQ(e.Option<ThwoChkSlideRec>(2, 0)->Value, 12);
    EXPECT_EQ(e.Option<ThwoChkSlideRec>(2, 0)->Checked, 1);

    // A damaged goal never asks for a store that holds nothing.
    Tcfg bad;
    bad.SetInt64(QStringLiteral("UserBuff"), -5);
    e.LoadOptions(bad);
    EXPECT_EQ(e.Option<ThwoMemBuffRec>(0, 0)->Goal, 1);
}

TEST_F(KmeModels, AppliedOptionsReachTheConfiguration)
{
    ResetRequestQueue();
    auto sim = Plug("KME18");
    TKME &d = MakeDriver<TKME18>(1);
    ASSERT_TRUE(d.Connect());
    auto *prefill = d.Option<ThwoRangeCheckRec>(0, 1);
    prefill->Value = 75;
    prefill->Checked = 1;
    prefill->OnApply(0, 1);
    EXPECT_EQ(d.Config->Prefill, 75);
    EXPECT_EQ(d.Config->EarlyTrigger, 0);
    EXPECT_EQ(d.ConfigDirty, 1);
    auto *limit = d.Option<ThwoBuffTORec>(0, 2);
    limit->Seconds = 42;
    limit->OnApply(0, 2);
    EXPECT_EQ(CaptureTimeLimit, 42);
    auto *glitch = d.Option<ThwoChkSlideRec>(2, 0);
    glitch->Value = 20;
    glitch->Checked = 0;
    glitch->OnApply(2, 0);
    EXPECT_EQ(d.Config->FilterWidth, 20);
    EXPECT_EQ(d.Config->FilterEnable, 0);
    // A threshold goes to the device at once and marks the project modified.
    auto *threshold = d.Option<ThwoThreshAdjRec>(1, 0);
    threshold->Value = -400;
    threshold->OnImmediateChange(1, 0);
    EXPECT_EQ(d.Config->Dac1, -400);
    EXPECT_EQ(sim->DacCodes().back(), 800);
    EXPECT_EQ(RequestCount, 1);
    // The buffer goal sizes the store with the stream ring below the goal's entries.
    d.Option<ThwoMemBuffRec>(0, 0)->Goal = 1500;
    d.SetBufferGoal();
    EXPECT_EQ(store->RequestedCapacity, KMECapacityFor(1500));
    store->SetCapacity(store->RequestedCapacity);
    EXPECT_EQ(d.Option<ThwoMemBuffRec>(0, 0)->Allocation, 1500);
    EXPECT_GE(KMERingEntries(store->Capacity()), 1500);
    EXPECT_LE(KMERingBytes(store->Capacity()) + 8 * KMERingEntries(store->Capacity()),
              8 * int64_t(store->Capacity()));
    ResetRequestQueue();
}

} // namespace
} // namespace kel::test
