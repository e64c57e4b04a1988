#include "acquisition/hwif_controller.h"
#include "acquisition/kme18if.h"
#include "core/cfgclass.h"
#include "core/requestqueue.h"
#include "core/utils_text.h"
#include "kmcfixture.h"

namespace kel {
namespace {

using test::Entries;
using test::KmcFixture;

struct TModelCase
{
    std::function<std::unique_ptr<TKMC>(int32_t)> Make;
    uint32_t Id;
    const char *Name;
    int32_t Mode;
    const char *ModeName;
    uint8_t ModeCount;
    uint8_t Image;
    uint32_t Length;
    uint32_t Depth;
    uint8_t ClearOnSuspend;
    int Channels;
    uint32_t Num, Den;
    uint8_t Wide;
};

template <class T> std::function<std::unique_ptr<TKMC>(int32_t)> make()
{
    return [](int32_t Mode) -> std::unique_ptr<TKMC> { return CreateDriver<T>(Mode); };
}

TEST(KmcModels, IdentityModesAndGeometry)
{
    const TModelCase cases[] = {
        {make<TKMC40>(), 0x5A3C1001, "KMC40", 1, "200 Msps / 36 Channels", 2, 1, 107980, 0x80000, 0,
         36, 5, 1, 0},
        {make<TKMC40>(), 0x5A3C1001, "KMC40", 2, "400 Msps / 18 Channels", 2, 2, 107980, 0x80000, 0,
         18, 5, 2, 1},
        {make<TKMC10>(), 0x5A3C1002, "KMC10", 1, "100 Msps / 18 Channels", 2, 5, 72668, 0x80000, 1,
         18, 10, 1, 0},
        {make<TKMC10>(), 0x5A3C1002, "KMC10", 2, "200 Msps / 9 Channels", 2, 8, 72668, 0x80000, 1,
         9, 5, 1, 0},
        {make<TKMC20>(), 0x5A3C1003, "KMC20", 1, "200 Msps / 18 Channels", 2, 6, 72668, 0x80000, 1,
         18, 5, 1, 0},
        {make<TKMC20>(), 0x5A3C1003, "KMC20", 2, "400 Msps / 9 Channels", 2, 7, 72668, 0x80000, 1,
         9, 5, 2, 1},
        {make<TKMC49>(), 0x5A3C1004, "KMC49", 1, "400 Msps / 9 Channels", 1, 7, 72668, 0x80000, 1,
         9, 5, 2, 1},
        {make<TKMC29>(), 0x5A3C1005, "KMC29", 1, "200 Msps / 9 Channels", 1, 8, 72668, 0x80000, 1,
         9, 5, 1, 0},
        {make<TKMC19>(), 0x5A3C1006, "KMC19", 1, "100 Msps / 9 Channels", 1, 9, 72668, 0x80000, 1,
         9, 10, 1, 0},
        {make<TKMC50>(), 0x5A3C1007, "KMC50", 1, "250 Msps / 36 Channels", 2, 10, 340604, 0x100000,
         0, 36, 4, 1, 0},
        {make<TKMC50>(), 0x5A3C1007, "KMC50", 2, "500 Msps / 18 Channels", 2, 10, 340604, 0x100000,
         0, 18, 2, 1, 1},
    };
    for (const TModelCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 mode %2").arg(c.Name).arg(c.Mode).toStdString());
        auto drv = c.Make(c.Mode);
        QString text;
        drv->GetModelName(text);
        EXPECT_EQ(text, c.Name);
        drv->GetModeName(static_cast<uint8_t>(c.Mode), text);
        EXPECT_EQ(text, c.ModeName);
        drv->GetModeName(3, text);
        EXPECT_TRUE(text.isEmpty());
        EXPECT_EQ(drv->GetDeviceId(), c.Id);
        EXPECT_EQ(drv->ModeCount, c.ModeCount);
        EXPECT_EQ(drv->Mode, c.Mode);
        EXPECT_EQ(drv->ImageIndex, c.Image);
        EXPECT_EQ(drv->LogicLength, c.Length);
        EXPECT_EQ(drv->LogicFile, "kml.bin");
        EXPECT_EQ(drv->BufferDepth, c.Depth);
        EXPECT_EQ(drv->ClearOnSuspend, c.ClearOnSuspend);
        EXPECT_EQ(drv->ChannelMask, (1ULL << c.Channels) - 1);
        EXPECT_EQ(drv->PeriodNum, c.Num);
        EXPECT_EQ(drv->PeriodDen, c.Den);
        EXPECT_EQ(drv->WideMode, c.Wide);
        EXPECT_EQ(drv->Config->Wide, c.Wide);
        EXPECT_EQ(drv->ConfigDirty, 1);
        EXPECT_EQ(drv->State, HWS_NODEVICE);
        ASSERT_EQ(drv->Groups.size(), c.Id == 0x5A3C1007 ? 3u : 2u);
        EXPECT_EQ(drv->Groups[0]->Options.size(), 3u);
    }
    // A mode the model lacks.
    auto none = CreateDriver<TKMC19>(2);
    EXPECT_EQ(none->Mode, 0);
    EXPECT_EQ(none->ImageIndex, 0);
    EXPECT_TRUE(none->Groups.empty());
    QStringList lines;
    EXPECT_EQ(none->GetInfoLines(lines, 20), -1);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(KmcModels, InfoLines)
{
    auto drv = CreateDriver<TKMC10>(1);
    QStringList lines{QStringLiteral("before")};
    const int32_t longest = drv->GetInfoLines(lines, 16);
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[1], PadToColumn(16, "Channels:", "- 18"));
    EXPECT_EQ(lines[3], PadToColumn(16, "Sample Rate:", "- 100 Msps"));
    EXPECT_EQ(lines[6], QString(26, '-'));
    EXPECT_EQ(longest, 6); // the compression text, after the line that was there
    EXPECT_TRUE(lines[7].contains("Tri-mode"));
    auto kmc50 = CreateDriver<TKMC50>(2);
    lines.clear();
    kmc50->GetInfoLines(lines, 16);
    EXPECT_EQ(lines[2], PadToColumn(16, "Sample Rate:", "- 500 Msps"));
    EXPECT_TRUE(lines.last().contains("Multi-mode"));
}

TEST(KmcModels, ThresholdRecordsPerModelAndMode)
{
    struct Case
    {
        std::unique_ptr<TKMC> Drv;
        std::vector<std::tuple<const char *, int, int, bool>>
            Records; // caption, first, last, enabled
        int Min, Max, Value;
    } cases[] = {
        {CreateDriver<TKMC10>(1), {{"Cable 1, Cable 2", 0, 17, true}}, 50, 280, 165},
        {CreateDriver<TKMC10>(2), {{"Cable 1", 0, 8, true}}, 50, 280, 165},
        {CreateDriver<TKMC29>(1), {{"Cable 1", 0, 8, true}}, 50, 280, 165},
        {CreateDriver<TKMC40>(1),
         {{"Cable 1", 0, 17, true}, {"Cable 2", 18, 35, true}},
         -600,
         600,
         200},
        {CreateDriver<TKMC40>(2),
         {{"Cable 1", 0, 17, true}, {"Cable 2", 18, 35, false}},
         -600,
         600,
         200},
        {CreateDriver<TKMC50>(2),
         {{"Cable 1, Cable 2", 0, 17, true}, {"Cable 3, Cable 4", 18, 35, false}},
         -600,
         600,
         165},
    };
    for (const Case &c : cases) {
        const auto &group = *c.Drv->Groups[1];
        ASSERT_EQ(group.Options.size(), c.Records.size());
        for (size_t i = 0; i < c.Records.size(); ++i) {
            const auto *rec = dynamic_cast<const ThwoThreshAdjRec *>(group.Options[i].get());
            ASSERT_NE(rec, nullptr);
            const auto &[caption, first, last, enabled] = c.Records[i];
            EXPECT_EQ(rec->Caption, caption);
            EXPECT_EQ(rec->FirstChannel, first);
            EXPECT_EQ(rec->LastChannel, last);
            EXPECT_EQ(rec->Enabled != 0, enabled);
            EXPECT_EQ(rec->Min, c.Min);
            EXPECT_EQ(rec->Max, c.Max);
            EXPECT_EQ(rec->Value, c.Value);
        }
    }
}

TEST(KmcModels, OptionChangesReachTheConfiguration)
{
    ResetControllerGlobals();
    auto drv = CreateDriver<TKMC50>(1);
    drv->ConfigDirty = 0;
    auto &size = dynamic_cast<ThwoRangeRec &>(*drv->Groups[0]->Options[0]);
    size.Value = 50;
    size.OnApply(0, 0);
    EXPECT_EQ(drv->Config->BufferSize, 50);
    EXPECT_EQ(drv->RequestedBytes, 0x100000u / 2 * 36 / 8);
    EXPECT_EQ(drv->ConfigDirty, 1);
    auto &prefill = dynamic_cast<ThwoRangeCheckRec &>(*drv->Groups[0]->Options[1]);
    prefill.Value = 20;
    prefill.Checked = 1;
    prefill.OnApply(0, 1);
    EXPECT_EQ(drv->Config->Prefill, 20);
    EXPECT_EQ(drv->Config->EarlyTrigger, 0);
    auto &limit = dynamic_cast<ThwoBuffTORec &>(*drv->Groups[0]->Options[2]);
    limit.Seconds = 60;
    limit.OnApply(0, 2);
    EXPECT_EQ(CaptureTimeLimit, 60);
    auto &glitch = dynamic_cast<ThwoChkSlideRec &>(*drv->Groups[2]->Options[0]);
    glitch.Value = 12;
    glitch.Checked = 0;
    glitch.OnApply(2, 0);
    EXPECT_EQ(drv->Config->FilterWidth, 12);
    EXPECT_EQ(drv->Config->FilterEnable, 0);

    // Saved and loaded back into a new object.
    Tcfg cfg;
    drv->SaveToCfg(cfg);
    auto again = CreateDriver<TKMC50>(1);
    again->LoadFromCfg(cfg);
    EXPECT_EQ(dynamic_cast<ThwoRangeRec &>(*again->Groups[0]->Options[0]).Value, 50);
    EXPECT_EQ(dynamic_cast<ThwoRangeCheckRec &>(*again->Groups[0]->Options[1]).Checked, 1);
    EXPECT_EQ(dynamic_cast<ThwoBuffTORec &>(*again->Groups[0]->Options[2]).Seconds, 60);
    EXPECT_EQ(dynamic_cast<ThwoChkSlideRec &>(*again->Groups[2]->Options[0]).Value, 12);
    EXPECT_EQ(again->RequestedBytes, drv->RequestedBytes);
    ResetControllerGlobals();
}

TEST(KmcModels, SecondThresholdAppliesOnlyInModeOne)
{
    for (int32_t mode : {1, 2}) {
        auto drv = CreateDriver<TKMC40>(mode);
        auto &second = dynamic_cast<ThwoThreshAdjRec &>(*drv->Groups[1]->Options[1]);
        second.Value = -250;
        drv->ConfigDirty = 0;
        second.OnImmediateChange(1, 1);
        EXPECT_EQ(drv->Config->Dac2, mode == 1 ? -250 : 200);
        EXPECT_EQ(drv->ConfigDirty, 1); // not opened: the thresholds wait for the download
    }
    ResetRequestQueue();
}

class KmcModelDeviceTest : public KmcFixture
{};

TEST_F(KmcModelDeviceTest, ThresholdFormulas)
{
    auto kmc10 = Plug("KMC10");
    auto drv10 = Driver<TKMC10>(1);
    ASSERT_TRUE(drv10->Connect());
    ASSERT_TRUE(drv10->SendThresholds(165, 0));
    const int code = 512; // 165 x 1024 / 330
    EXPECT_EQ(kmc10->LastThresholds(),
              (std::vector<uint8_t>{uint8_t(code >> 2), uint8_t(code & 3), 0, 0, 0, 0, 0, 0}));

    backend.UnplugAll();
    auto kmc50 = Plug("KMC50");
    kmc50->Dac1Cal = 510;
    kmc50->Dac2Cal = 421; // out of range: 504
    auto drv50 = Driver<TKMC50>(1);
    EXPECT_FALSE(drv50->SendThresholds(0, 0));
    ASSERT_TRUE(drv50->Connect());
    ASSERT_TRUE(drv50->SendThresholds(0, 2000));
    const int c1 = 504 + 6; // round(1.625 x 1024 / 3.3) = 504, plus the calibration offset
    const int c2 = 0;       // clamped
    const int c3 = 403;
    EXPECT_EQ(kmc50->LastThresholds(),
              (std::vector<uint8_t>{uint8_t(c1 >> 2), uint8_t(c1 & 3), 0, 0, uint8_t(c2 >> 2),
                                    uint8_t(c2 & 3), uint8_t(c3 >> 2), uint8_t(c3 & 3)}));
}

TEST_F(KmcModelDeviceTest, Kmc10ExtendedCount)
{
    auto device = Plug("KMC10");
    auto drv = Driver<TKMC10>(1);
    // The count 0x10005 is split: its low 16 bits, then 18 more bits in the next record.
    Upload(*device, *drv, {5, 1, 0xA, 0x10000, 0xB});
    EXPECT_EQ(StoreEntries(), (Entries{{-0x10006 * 10, 0xB}, {0, 0xA}}));
}

TEST_F(KmcModelDeviceTest, Kmc50SkipsFillerRecords)
{
    auto device = Plug("KMC50");
    auto drv = Driver<TKMC50>(1);
    // The four records ahead of the data are dropped by the driver (the simulator sends
    // zeros there); the value 0xC00000000 is skipped wherever it appears.
    Upload(*device, *drv, {0xC00000000, 0xC00000000, 0, 0xA, 0, 0xB});
    EXPECT_EQ(StoreEntries(), (Entries{{-4, 0xB}, {0, 0xA}}));
}

// Stored option values outside their records' ranges are brought into them when the driver
// loads them: what the options page shows, what is saved back and what is compiled agree.
TEST(KmcModels, StoredOptionValuesAreKeptWithinTheirRanges)
{
    struct Case
    {
        const char *Name;
        std::function<std::unique_ptr<TKMHW>()> Make;
        const char *Key;
        int64_t Stored, Expected;
        // The configuration field the value is compiled from (null: a record only).
        std::function<int64_t(const TKMHW &)> Compiled;
    };
    const auto kmc10 = [] { return std::unique_ptr<TKMHW>(CreateDriver<TKMC10>(1)); };
    const auto kmc40 = [] { return std::unique_ptr<TKMHW>(CreateDriver<TKMC40>(1)); };
    const auto kmc50 = [] { return std::unique_ptr<TKMHW>(CreateDriver<TKMC50>(1)); };
    const auto kme = [] { return std::unique_ptr<TKMHW>(CreateDriver<TKME18>(1)); };
    const auto config = [](const TKMHW &D) -> const TKMCCFG & {
        if (auto *c = dynamic_cast<const TKMC *>(&D))
            return *c->Config;
        return *dynamic_cast<const TKME &>(D).Config;
    };
    const auto buffer = [&](const TKMHW &D) { return int64_t(config(D).BufferSize); };
    const auto prefill = [&](const TKMHW &D) { return int64_t(config(D).Prefill); };
    const auto early = [&](const TKMHW &D) { return int64_t(config(D).EarlyTrigger); };
    const auto dac1 = [&](const TKMHW &D) { return int64_t(config(D).Dac1); };
    const auto dac2 = [&](const TKMHW &D) { return int64_t(config(D).Dac2); };
    const auto width = [&](const TKMHW &D) { return int64_t(config(D).FilterWidth); };
    const Case cases[] = {
        {"buffer above 100 %", kmc10, "bsize", 232, 100, buffer},
        {"buffer of none", kmc10, "bsize", 0, 1, buffer},
        {"negative prefill", kmc10, "prefill", -1, 0, prefill},
        {"prefill above 100 %", kmc10, "prefill", 150, 100, prefill},
        {"early trigger beyond a byte", kmc10, "etrig", 256, 1, early},
        {"threshold 0 against 50..280", kmc10, "dac1", 0, 50, dac1},
        {"threshold beyond 32 bits", kmc10, "dac1", 4294967296, 280, dac1},
        {"second threshold without a record", kmc10, "dac2", -70000, 50, dac2},
        {"negative threshold", kmc40, "dac1", -5000, -600, dac1},
        {"second cable's threshold", kmc40, "dac2", 100000, 600, dac2},
        {"time-limit unit", kmc10, "TOunit", 9, 3, nullptr},
        {"negative time-limit unit", kmc10, "TOunit", -2, 0, nullptr},
        {"negative time-limit count", kmc10, "TOval", -4, 1, nullptr},
        {"negative time-limit seconds", kmc10, "TOseconds", -5, 1, nullptr},
        {"negative option index", kmc10, "OpIndex1", -1, 0, nullptr},
        {"glitch filter width", kmc50, "fltrw", 1000, 32, width},
        {"fifth generation: prefill", kme, "prefill", -1, 0, prefill},
        {"fifth generation: threshold", kme, "dac1", 99999, 400, dac1},
        {"fifth generation: glitch filter", kme, "fltrw", -3, 4, width},
        {"fifth generation: negative option index", kme, "OpIndex0", -9, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TKMHW> d = c.Make();
        Tcfg stored;
        d->SaveToCfg(stored);
        stored.SetInt64(QLatin1String(c.Key), c.Stored);
        d->LoadFromCfg(stored);
        Tcfg saved;
        d->SaveToCfg(saved);
        EXPECT_EQ(saved.ReadInt64(QLatin1String(c.Key), INT64_MIN), c.Expected);
        if (c.Compiled) {
            EXPECT_EQ(c.Compiled(*d), c.Expected);
        }
    }
}

} // namespace
} // namespace kel
