#include "acquisition/hwif_options.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

template <class T> void fillBase(T &rec, const QString &caption)
{
    rec.Index = 3;
    rec.Group = 2;
    rec.Unit = HWU_PERCENT;
    rec.Caption = caption;
    rec.Enabled = 0;
}

TEST(HWOptionRec, BaseCopiesEveryFieldAndBothCallbacks)
{
    int applied = 0, immediate = 0;
    THWOptionRecClass src(HWO_PLAIN2);
    fillBase(src, "Plain:");
    src.OnApply = [&](int32_t, int32_t) { ++applied; };
    src.OnImmediateChange = [&](int32_t, int32_t) { ++immediate; };

    THWOptionRecClass dst;
    EXPECT_EQ(dst.Enabled, 1);
    src.AssignTo(dst);
    EXPECT_EQ(dst.Kind, HWO_PLAIN2);
    EXPECT_EQ(dst.Index, 3);
    EXPECT_EQ(dst.Group, 2);
    EXPECT_EQ(dst.Unit, HWU_PERCENT);
    EXPECT_EQ(dst.Caption, "Plain:");
    EXPECT_EQ(dst.Enabled, 0);
    ASSERT_TRUE(dst.OnApply && dst.OnImmediateChange);
    dst.OnApply(0, 0);
    dst.OnImmediateChange(0, 0);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(immediate, 1);
}

TEST(HWOptionRec, KindsCopyOnlyTheirValueFields)
{
    ThwoRangeCheckRec src;
    fillBase(src, "Prefill:");
    src.Min = 0;
    src.Max = 100;
    src.Value = 42;
    src.Checked = 1;
    src.CheckCaption = "Enforce Prefill";
    ThwoRangeCheckRec dst;
    dst.Max = 7;
    dst.AssignFrom(src);
    EXPECT_EQ(dst.Value, 42);
    EXPECT_EQ(dst.Checked, 1);
    EXPECT_EQ(dst.Max, 7); // limits are not values
    EXPECT_TRUE(dst.CheckCaption.isEmpty());
    EXPECT_TRUE(dst.Caption.isEmpty()); // base fields stay
    EXPECT_EQ(dst.Enabled, 1);

    ThwoRangeHintRec hsrc, hdst;
    hsrc.Hint = "hint";
    hsrc.HintValue1 = 5;
    hsrc.HintValue2 = 6;
    hsrc.Value = 9;
    hsrc.Max = 99;
    hsrc.AssignTo(hdst);
    EXPECT_EQ(hdst.Hint, "hint");
    EXPECT_EQ(hdst.HintValue1, 5);
    EXPECT_EQ(hdst.HintValue2, 6);
    EXPECT_EQ(hdst.Value, 9);
    EXPECT_EQ(hdst.Max, 0);

    ThwoBuffTORec tsrc, tdst;
    tsrc.TimeUnit = 2;
    tsrc.UnitValue = 5;
    tsrc.Seconds = 18000;
    tdst.AssignFrom(tsrc);
    EXPECT_EQ(tdst.TimeUnit, 2);
    EXPECT_EQ(tdst.UnitValue, 5);
    EXPECT_EQ(tdst.Seconds, 18000);
    EXPECT_EQ(BuffTOUnitNames().at(3), "Days");

    ThwoThreshAdjRec thsrc, thdst;
    thsrc.Value = -120;
    thsrc.FirstChannel = 18;
    thsrc.Min = -600;
    thdst.AssignFrom(thsrc);
    EXPECT_EQ(thdst.Value, -120);
    EXPECT_EQ(thdst.FirstChannel, 0);
    EXPECT_EQ(thdst.Min, 0);

    const QStringList choices{"a", "b"};
    ThwoRadialRec rsrc, rdst;
    rsrc.Choices = &choices;
    rsrc.Selected = 1;
    rdst.AssignFrom(rsrc);
    EXPECT_EQ(rdst.Selected, 1);
    EXPECT_EQ(rdst.Choices, nullptr);

    ThwoChkSlideRec csrc, cdst;
    csrc.Checked = 1;
    csrc.Value = 10;
    csrc.Max = 32;
    cdst.AssignFrom(csrc);
    EXPECT_EQ(cdst.Checked, 1);
    EXPECT_EQ(cdst.Value, 10);
    EXPECT_EQ(cdst.Max, 0);

    ThwoMemBuffRec msrc, mdst;
    msrc.Setting = 1;
    msrc.Goal = 10000000;
    msrc.Allocation = 2000000;
    msrc.Max = 208;
    mdst.AssignFrom(msrc);
    EXPECT_EQ(mdst.Setting, 1);
    EXPECT_EQ(mdst.Goal, 10000000);
    EXPECT_EQ(mdst.Allocation, 2000000);
    EXPECT_EQ(mdst.Max, 0);
}

TEST(HWOptionRec, CopyBetweenDifferentKindsChangesNothing)
{
    ThwoRangeRec range;
    range.Value = 5;
    ThwoChkSlideRec slide;
    slide.Value = 77;
    slide.AssignFrom(range);
    EXPECT_EQ(slide.Value, 77);
    range.AssignFrom(slide);
    EXPECT_EQ(range.Value, 5);
}

Tvdata channel(int n)
{
    Tvdata v;
    v.Value1 = n;
    v.SumMask = static_cast<uint16_t>(n * 2);
    v.Text1 = QString("ch%1").arg(n);
    v.Terms = {static_cast<uint32_t>(n), 0xDEADBEEF};
    v.Array2 = {1, 2, 3};
    v.Inputs = {{1, static_cast<uint8_t>(n), n, QString("pin%1").arg(n)}};
    return v;
}

TEST(HWOptionRec, ChannelRecordDeepCopyLeavesTheSourceAlone)
{
    struct Case
    {
        const char *name;
        int count;
        int sourceChannels;
    };
    const Case cases[] = {{"array matches count", 3, 3},
                          {"array longer than count", 2, 4},
                          {"array shorter than count", 4, 2},
                          {"no channels", 0, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThwoCHANRec src;
        src.Value1 = 11;
        src.Value2 = 12;
        src.ChannelCount = c.count;
        for (int i = 0; i < c.sourceChannels; ++i) {
            src.Channels.push_back(channel(i));
        }
        src.DefaultSumMask = 1;
        src.DefaultTerms = {0x10101};
        src.DefaultInputs = {{1, 0, 4, "in"}};
        const std::vector<Tvdata> before = src.Channels;

        ThwoCHANRec dst;
        dst.Channels.push_back(channel(99));
        dst.AssignFrom(src);

        EXPECT_EQ(src.Channels, before);
        EXPECT_EQ(dst.Value1, 11);
        EXPECT_EQ(dst.Value2, 12);
        EXPECT_EQ(dst.ChannelCount, c.count);
        // The defaults stay the destination's own.
        EXPECT_EQ(dst.DefaultSumMask, 0);
        EXPECT_TRUE(dst.DefaultTerms.empty());
        EXPECT_TRUE(dst.DefaultInputs.empty());
        ASSERT_EQ(dst.Channels.size(), static_cast<size_t>(c.count));
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(dst.Channels[i], i < c.sourceChannels ? channel(i) : Tvdata{});
        }
        // The copy is independent of the source.
        if (c.count > 0 && c.sourceChannels > 0) {
            dst.Channels[0].Inputs[0].Label = "changed";
            dst.Channels[0].Terms[0] = 5;
            EXPECT_EQ(src.Channels[0], channel(0));
        }
    }
}

TEST(HWGroupRec, AddOptionNumbersRecordsInItsGroup)
{
    THWGroupRecClass group(1, HWG_THRESHOLDS);
    EXPECT_EQ(group.OpIndex, 0);
    group.AddOption(std::make_unique<ThwoThreshAdjRec>());
    auto *second = group.AddOption(std::make_unique<ThwoThreshAdjRec>());
    EXPECT_EQ(second->Group, 1);
    EXPECT_EQ(second->Index, 1);
    EXPECT_EQ(group.Options.size(), 2u);
}

} // namespace
} // namespace kel
