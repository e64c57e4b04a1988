// The fifth generation's hardware options: buffer allocation, prefill, time limit,
// threshold and glitch filter, their keys and what applying them does.

#include "acquisition/kmeif.h"

#include "acquisition/hwif_controller.h"
#include "core/LAData.h"
#include "core/cfgclass.h"
#include "core/requestqueue.h"

#include <algorithm>
#include <limits>

namespace kel {

namespace {

int32_t readInt(const Tcfg &Cfg, const QString &Name, int64_t Default, int64_t Min = INT32_MIN)
{
    return int32_t(std::clamp<int64_t>(Cfg.ReadInt64(Name, Default), Min, INT32_MAX));
}

} // namespace

void TKME::BuildOptions()
{
    FreeOptions();
    const TKmeMode *m = CurrentMode();
    const auto apply = [this](int32_t G, int32_t I) { OptionChanged(G, I); };

    THWGroupRecClass *g0 = AddGroup(HWG_BUFFER);
    auto buffer = std::make_unique<ThwoMemBuffRec>();
    buffer->Caption = QStringLiteral("Buffer Allocation: ");
    buffer->Unit = HWU_COUNT;
    buffer->Setting = 1;
    buffer->Min = 1;
    buffer->Max = 208;
    buffer->Step = 1;
    buffer->Goal = buffer->Allocation = int32_t(BufferGoal);
    buffer->OnApply = apply;
    g0->AddOption(std::move(buffer));
    g0->AddOption(NewPrefillOption(apply));
    g0->AddOption(NewTimeLimitOption(apply));

    THWGroupRecClass *g1 = AddGroup(HWG_THRESHOLDS);
    auto threshold = std::make_unique<ThwoThreshAdjRec>();
    const bool both = m && m->Channels == 18;
    threshold->Caption = both ? QStringLiteral("Cable 1, Cable 2") : QStringLiteral("Cable 1");
    threshold->Unit = HWU_VOLTS;
    threshold->Min = -400;
    threshold->Max = 400;
    threshold->PageStep = 5;
    threshold->LineStep = 1;
    threshold->Value = 200;
    threshold->FirstChannel = 0;
    threshold->LastChannel = both ? 17 : m && m->Channels == 4 ? 3 : 8;
    threshold->OnImmediateChange = [this](int32_t G, int32_t I) { ThresholdChanged(G, I); };
    g1->AddOption(std::move(threshold));

    THWGroupRecClass *g2 = AddGroup(HWG_GLITCH);
    g2->AddOption(NewGlitchOption(apply));
}

void TKME::LoadOptions(const Tcfg &Cfg)
{
    LastGroupId = readInt(Cfg, QStringLiteral("LUGid"), 0);
    if (!Groups.empty())
        Groups[0]->OpIndex = readInt(Cfg, QStringLiteral("OpIndex0"), 0);
    if (auto *buffer = Option<ThwoMemBuffRec>(0, 0)) {
        buffer->Setting = Streaming;
        // A goal below one entry would give a capture store that holds nothing.
        buffer->Goal = readInt(Cfg, QStringLiteral("UserBuff"), BufferDepth, 1);
        buffer->Allocation = readInt(Cfg, QStringLiteral("AllocBuff"), BufferDepth, 0);
    }
    if (auto *limit = Option<ThwoBuffTORec>(0, 2)) {
        limit->TimeUnit = readInt(Cfg, QStringLiteral("TOunit"), 3);
        limit->UnitValue = readInt(Cfg, QStringLiteral("TOval"), 99);
        limit->Seconds = readInt(Cfg, QStringLiteral("TOseconds"), 8553600);
    }
    // The stored numbers, each brought into its record's range; the configuration then
    // compiles what the records show.
    auto *prefill = Option<ThwoRangeCheckRec>(0, 1);
    if (prefill) {
        prefill->Value = readInt(Cfg, QStringLiteral("prefill"), Config->Prefill);
        prefill->Checked = Cfg.ReadInt64(QStringLiteral("etrig"), Config->EarlyTrigger) ? 0 : 1;
    }
    if (Groups.size() > 1)
        Groups[1]->OpIndex = readInt(Cfg, QStringLiteral("OpIndex1"), 0);
    auto *threshold = Option<ThwoThreshAdjRec>(1, 0);
    if (threshold)
        threshold->Value = readInt(Cfg, QStringLiteral("dac1"), Config->Dac1);
    auto *glitch = Option<ThwoChkSlideRec>(2, 0);
    if (glitch) {
        glitch->Value = readInt(Cfg, QStringLiteral("fltrw"), Config->FilterWidth);
        glitch->Checked = Cfg.ReadInt64(QStringLiteral("fltren"), Config->FilterEnable) != 0;
    }
    ClampOptions(Groups);
    if (prefill) {
        Config->Prefill = uint8_t(prefill->Value);
        Config->EarlyTrigger = prefill->Checked ? 0 : 1;
    }
    if (threshold)
        Config->Dac1 = threshold->Value;
    if (glitch) {
        Config->FilterWidth = glitch->Value;
        Config->FilterEnable = uint8_t(glitch->Checked);
    }
}

void TKME::SaveOptions(Tcfg &Cfg)
{
    Cfg.SetInt64(QStringLiteral("LUGid"), LastGroupId);
    Cfg.SetInt64(QStringLiteral("OpIndex0"), Groups.empty() ? 0 : Groups[0]->OpIndex);
    const auto *buffer = Option<ThwoMemBuffRec>(0, 0);
    Cfg.SetInt64(QStringLiteral("UserBuff"), buffer ? buffer->Goal : int64_t(BufferDepth));
    Cfg.SetInt64(QStringLiteral("AllocBuff"), buffer ? buffer->Allocation : int64_t(BufferDepth));
    const auto *limit = Option<ThwoBuffTORec>(0, 2);
    Cfg.SetInt64(QStringLiteral("TOunit"), limit ? limit->TimeUnit : 3);
    Cfg.SetInt64(QStringLiteral("TOval"), limit ? limit->UnitValue : 99);
    Cfg.SetInt64(QStringLiteral("TOseconds"), limit ? limit->Seconds : 8553600);
    Cfg.SetInt64(QStringLiteral("OpIndex1"), Groups.size() > 1 ? Groups[1]->OpIndex : 0);
}

void TKME::SetBufferGoal()
{
    const auto *buffer = Option<ThwoMemBuffRec>(0, 0);
    if (!buffer || !LADataBuff)
        return;
    const int64_t goal = Streaming ? buffer->Goal : int64_t(BufferGoal);
    LADataBuff->RequestedCapacity =
        int32_t(std::clamp<int64_t>(KMECapacityFor(goal), 0, std::numeric_limits<int32_t>::max()));
}

void TKME::CapacityChanged(TLADataBuff &Store)
{
    auto *buffer = Option<ThwoMemBuffRec>(0, 0);
    if (!buffer || LADataBuff != &Store)
        return;
    // The entries the store keeps above the stream ring: what the goal asked for.
    buffer->Allocation = KMERingEntries(Store.Capacity());
    ConfigDirty = 1;
}

void TKME::OptionChanged(int32_t Group, int32_t Index)
{
    if (Groups.empty())
        return;
    if (Group == 0 && Index == 1) {
        if (auto *prefill = Option<ThwoRangeCheckRec>(0, 1)) {
            Config->Prefill = uint8_t(std::clamp(prefill->Value, 0, 100));
            Config->EarlyTrigger = prefill->Checked ? 0 : 1;
        }
    } else if (Group == 0 && Index == 2) {
        if (auto *limit = Option<ThwoBuffTORec>(0, 2))
            CaptureTimeLimit = limit->Seconds;
    } else if (Group == 2 && Index == 0) {
        if (auto *glitch = Option<ThwoChkSlideRec>(2, 0)) {
            Config->FilterWidth = glitch->Value;
            Config->FilterEnable = glitch->Checked ? 1 : 0;
        }
    }
    ConfigDirty = 1;
}

void TKME::ThresholdChanged(int32_t Group, int32_t Index)
{
    if (Groups.empty())
        return;
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    if (auto *rec =
            Option<ThwoThreshAdjRec>(size_t(std::max(Group, 0)), size_t(std::max(Index, 0)))) {
        if (Group == 1 && Index == 0)
            Config->Dac1 = rec->Value;
        else if (Group == 1 && Index == 1 && Mode == 1)
            Config->Dac2 = rec->Value;
    }
    if (!SendThresholds(Config->Dac1, Config->Dac2))
        ConfigDirty = 1;
}

} // namespace kel
