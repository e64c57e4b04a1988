#include "acquisition/kmcmodels.h"

#include "acquisition/hwif_controller.h"
#include "core/cfgclass.h"
#include "core/requestqueue.h"
#include "core/utils_text.h"

#include <cmath>

namespace kel {

namespace {

TKmcMode mode(const char *Name, uint8_t Pods, uint8_t PerPod, uint32_t Num, uint32_t Den,
              uint8_t Wide, uint8_t ConfigMode, uint8_t Image)
{
    return {QString::fromLatin1(Name), Pods, PerPod, Num, Den, Wide, ConfigMode, Image};
}

QString rateText(const TKmcMode &M)
{
    // Samples per microsecond = 1000 / period.
    const double msps = 1000.0 * M.PeriodDen / M.PeriodNum;
    return QStringLiteral("- %1 Msps").arg(std::lround(msps));
}

} // namespace

void TKMCModel::Setup(uint32_t Id, const char *Name, std::vector<TKmcMode> Modes, int32_t StartMode,
                      uint8_t ClearSuspend, uint32_t Depth)
{
    ModelId = Id;
    FModelName = QString::fromLatin1(Name);
    FModes = std::move(Modes);
    ModeCount = static_cast<uint8_t>(FModes.size());
    LogicFile = QStringLiteral("kml.bin");
    setMode(static_cast<uint8_t>(StartMode));
    const TKmcMode *m = CurrentMode();
    ImageIndex = m ? m->Image : 0;
    ClearOnSuspend = ClearSuspend;
    BufferDepth = Depth;
    State = HWS_NODEVICE;
    ConfigDirty = 1;
}

int32_t TKMCModel::GetInfoLines(QStringList &Lines, int32_t Width) const
{
    const TKmcMode *m = CurrentMode();
    if (!m)
        return -1;
    const int32_t first = static_cast<int32_t>(Lines.size());
    Lines << PadToColumn(Width, QStringLiteral("Channels:"),
                         QStringLiteral("- %1").arg(m->Pods * m->ChannelsPerPod));
    Lines << QString();
    Lines << PadToColumn(Width, QStringLiteral("Sample Rate:"), rateText(*m));
    Lines << QString();
    const QString label = QStringLiteral("Compression:");
    Lines << label << QString(label.size() + 14, QLatin1Char('-')) << FCompression;
    int32_t longest = -1;
    qsizetype length = -1;
    for (int32_t i = first; i < Lines.size(); ++i) {
        if (Lines[i].size() > length) {
            length = Lines[i].size();
            longest = i - first;
        }
    }
    return longest;
}

void TKMCModel::BuildOptions()
{
    FreeOptions();
    const auto apply = [this](int32_t G, int32_t I) { OptionChanged(G, I); };
    THWGroupRecClass *g0 = AddGroup(HWG_BUFFER);
    auto size = std::make_unique<ThwoRangeRec>();
    size->Caption = QStringLiteral("Buffer Size:");
    size->Min = 1;
    size->Max = 100;
    size->Step = 1;
    size->Value = 100;
    size->Unit = HWU_PERCENT;
    size->OnApply = apply;
    g0->AddOption(std::move(size));
    g0->AddOption(NewPrefillOption(apply));
    g0->AddOption(NewTimeLimitOption(apply));

    THWGroupRecClass *g1 = AddGroup(HWG_THRESHOLDS);
    BuildThresholds(*g1);
}

namespace {

void addThreshold(TKMHW &Driver, THWGroupRecClass &Group, const char *Caption, int32_t First,
                  int32_t Last, int32_t Min, int32_t Max, int32_t Value, bool Enabled = true)
{
    auto rec = std::make_unique<ThwoThreshAdjRec>();
    rec->Caption = QString::fromLatin1(Caption);
    rec->Unit = HWU_VOLTS;
    rec->Min = Min;
    rec->Max = Max;
    rec->Value = Value;
    rec->PageStep = 5;
    rec->LineStep = 1;
    rec->FirstChannel = First;
    rec->LastChannel = Last;
    rec->Enabled = Enabled ? 1 : 0;
    rec->OnImmediateChange = [&Driver](int32_t G, int32_t I) { Driver.ThresholdChanged(G, I); };
    Group.AddOption(std::move(rec));
}

} // namespace

void TKMCModel::BuildThresholds(THWGroupRecClass &Group)
{
    // The 9-channel models, and the 18-channel ones in their 9-channel mode.
    if (ModeCount == 2 && Mode == 1)
        addThreshold(*this, Group, "Cable 1, Cable 2", 0, 17, 50, 280, 165);
    else
        addThreshold(*this, Group, "Cable 1", 0, 8, 50, 280, 165);
}

void TKMC40::BuildThresholds(THWGroupRecClass &Group)
{
    addThreshold(*this, Group, "Cable 1", 0, 17, -600, 600, 200);
    addThreshold(*this, Group, "Cable 2", 18, 35, -600, 600, 200, Mode == 1);
}

void TKMC50::BuildThresholds(THWGroupRecClass &Group)
{
    addThreshold(*this, Group, "Cable 1, Cable 2", 0, 17, -600, 600, 165);
    addThreshold(*this, Group, "Cable 3, Cable 4", 18, 35, -600, 600, 165, Mode == 1);
}

void TKMC50::BuildOptions()
{
    TKMCModel::BuildOptions();
    THWGroupRecClass *g2 = AddGroup(HWG_GLITCH);
    g2->AddOption(NewGlitchOption([this](int32_t G, int32_t I) { OptionChanged(G, I); }));
}

namespace {

int32_t readInt(const Tcfg &Cfg, const QString &Name, int32_t Default)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(Cfg.ReadInt64(Name, Default), INT32_MIN, INT32_MAX));
}

} // namespace

void TKMCModel::LoadOptions(const Tcfg &Cfg)
{
    LastGroupId = readInt(Cfg, QStringLiteral("LUGid"), 0);
    for (size_t g = 0; g < 2 && g < Groups.size(); ++g)
        Groups[g]->OpIndex = readInt(Cfg, QStringLiteral("OpIndex%1").arg(g), 0);
    if (auto *limit = Option<ThwoBuffTORec>(0, 2)) {
        limit->TimeUnit = readInt(Cfg, QStringLiteral("TOunit"), 3);
        limit->UnitValue = readInt(Cfg, QStringLiteral("TOval"), 99);
        limit->Seconds = readInt(Cfg, QStringLiteral("TOseconds"), 8553600);
    }
    // The stored numbers, each brought into its record's range; the configuration then
    // compiles what the records show.
    auto *size = Option<ThwoRangeRec>(0, 0);
    if (size)
        size->Value = readInt(Cfg, QStringLiteral("bsize"), Config->BufferSize);
    auto *prefill = Option<ThwoRangeCheckRec>(0, 1);
    if (prefill) {
        prefill->Value = readInt(Cfg, QStringLiteral("prefill"), Config->Prefill);
        prefill->Checked = Cfg.ReadInt64(QStringLiteral("etrig"), Config->EarlyTrigger) ? 0 : 1;
    }
    auto *t1 = Option<ThwoThreshAdjRec>(1, 0);
    if (t1)
        t1->Value = readInt(Cfg, QStringLiteral("dac1"), Config->Dac1);
    auto *t2 = HasSecondThreshold() ? Option<ThwoThreshAdjRec>(1, 1) : nullptr;
    if (t2)
        t2->Value = readInt(Cfg, QStringLiteral("dac2"), Config->Dac2);
    ClampOptions(Groups);
    if (size)
        Config->BufferSize = uint8_t(size->Value);
    if (prefill) {
        Config->Prefill = uint8_t(prefill->Value);
        Config->EarlyTrigger = prefill->Checked ? 0 : 1;
    }
    if (t1) {
        Config->Dac1 = t1->Value;
        // Without a record of its own the second threshold stays within the first one's range.
        Config->Dac2 = t2 ? t2->Value
                          : std::clamp(readInt(Cfg, QStringLiteral("dac2"), Config->Dac2), t1->Min,
                                       std::max(t1->Min, t1->Max));
    }
}

void TKMC50::LoadOptions(const Tcfg &Cfg)
{
    TKMCModel::LoadOptions(Cfg);
    if (auto *glitch = Option<ThwoChkSlideRec>(2, 0)) {
        glitch->Value = readInt(Cfg, QStringLiteral("fltrw"), Config->FilterWidth);
        glitch->Checked = Cfg.ReadInt64(QStringLiteral("fltren"), Config->FilterEnable) != 0;
        ClampOption(*glitch);
        Config->FilterWidth = glitch->Value;
        Config->FilterEnable = uint8_t(glitch->Checked);
    }
}

void TKMCModel::SaveOptions(Tcfg &Cfg)
{
    Cfg.SetInt64(QStringLiteral("LUGid"), LastGroupId);
    Cfg.SetInt64(QStringLiteral("OpIndex0"), Groups.size() > 0 ? Groups[0]->OpIndex : 0);
    const auto *limit = Option<ThwoBuffTORec>(0, 2);
    Cfg.SetInt64(QStringLiteral("TOunit"), limit ? limit->TimeUnit : 3);
    Cfg.SetInt64(QStringLiteral("TOval"), limit ? limit->UnitValue : 99);
    Cfg.SetInt64(QStringLiteral("TOseconds"), limit ? limit->Seconds : 8553600);
    Cfg.SetInt64(QStringLiteral("OpIndex1"), Groups.size() > 1 ? Groups[1]->OpIndex : 0);
}

void TKMCModel::OptionChanged(int32_t Group, int32_t Index)
{
    if (Groups.empty())
        return;
    if (Group == 0 && Index == 0) {
        if (auto *size = Option<ThwoRangeRec>(0, 0)) {
            Config->BufferSize = static_cast<uint8_t>(std::clamp(size->Value, 0, 255));
            RequestedBytes = static_cast<uint32_t>(std::llround(
                Config->BufferSize * double(BufferDepth) / 100.0 * Config->Channels / 8.0));
            CapturedBytes = 0;
        }
    } else if (Group == 0 && Index == 1) {
        if (auto *prefill = Option<ThwoRangeCheckRec>(0, 1)) {
            Config->Prefill = static_cast<uint8_t>(std::clamp(prefill->Value, 0, 255));
            Config->EarlyTrigger = prefill->Checked ? 0 : 1;
        }
    } else if (Group == 0 && Index == 2) {
        if (auto *limit = Option<ThwoBuffTORec>(0, 2))
            CaptureTimeLimit = limit->Seconds;
    }
    ConfigDirty = 1;
}

void TKMC50::OptionChanged(int32_t Group, int32_t Index)
{
    if (Groups.empty())
        return;
    if (Group == 2 && Index == 0) {
        if (auto *glitch = Option<ThwoChkSlideRec>(2, 0)) {
            Config->FilterWidth = glitch->Value;
            Config->FilterEnable = glitch->Checked ? 1 : 0;
        }
        ConfigDirty = 1;
        return;
    }
    TKMCModel::OptionChanged(Group, Index);
}

void TKMCModel::ThresholdChanged(int32_t Group, int32_t Index)
{
    if (Groups.empty())
        return;
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    if (auto *rec =
            Option<ThwoThreshAdjRec>(static_cast<size_t>(Group), static_cast<size_t>(Index))) {
        if (Group == 1 && Index == 0)
            Config->Dac1 = rec->Value;
        else if (Group == 1 && Index == 1 && HasSecondThreshold() && Mode == 1)
            Config->Dac2 = rec->Value;
    }
    if (!SendThresholds(Config->Dac1, Config->Dac2))
        ConfigDirty = 1;
}

// ---------------------------------------------------------------------------------------------

TKMC40::TKMC40(int32_t StartMode) : TKMCModel(StartMode)
{
    Config = std::make_unique<TKMC4CFG>(static_cast<uint8_t>(StartMode));
    Config->Channels = 36;
    LogicLength = 107980;
    Setup(0x5A3C1001, "KMC40",
          {mode("200 Msps / 36 Channels", 2, 18, 5, 1, 0, 1, 1),
           mode("400 Msps / 18 Channels", 1, 18, 5, 2, 1, 2, 2)},
          StartMode, 0, 0x80000);
    Config->Channels = 36;
}

TKMC10::TKMC10(int32_t StartMode) : TKMCModel(StartMode)
{
    setupFamily();
    Setup(0x5A3C1002, "KMC10",
          {mode("100 Msps / 18 Channels", 2, 9, 10, 1, 0, 1, 5),
           mode("200 Msps / 9 Channels", 1, 9, 5, 1, 0, 1, 8)},
          StartMode, 1, 0x80000);
}

TKMC10::TKMC10(int32_t StartMode, uint32_t Id, const char *Name, std::vector<TKmcMode> Modes)
    : TKMCModel(StartMode)
{
    setupFamily();
    Setup(Id, Name, std::move(Modes), StartMode, 1, 0x80000);
}

void TKMC10::setupFamily()
{
    Config->Channels = 18;
    LogicLength = 72668;
    FJtagFamily = 0x30;
    FIrLength = 6;
    FRevisionImages = false;
    FLogicErrorsPropagate = false;
}

TKMC20::TKMC20(int32_t StartMode)
    : TKMC10(StartMode, 0x5A3C1003, "KMC20",
             {mode("200 Msps / 18 Channels", 2, 9, 5, 1, 0, 1, 6),
              mode("400 Msps / 9 Channels", 1, 9, 5, 2, 1, 1, 7)})
{}

TKMC19::TKMC19(int32_t StartMode)
    : TKMC19(StartMode, 0x5A3C1006, "KMC19", {mode("100 Msps / 9 Channels", 1, 9, 10, 1, 0, 1, 9)})
{}

TKMC29::TKMC29(int32_t StartMode)
    : TKMC19(StartMode, 0x5A3C1005, "KMC29", {mode("200 Msps / 9 Channels", 1, 9, 5, 1, 0, 1, 8)})
{}

TKMC49::TKMC49(int32_t StartMode)
    : TKMC19(StartMode, 0x5A3C1004, "KMC49", {mode("400 Msps / 9 Channels", 1, 9, 5, 2, 1, 1, 7)})
{}

TKMC50::TKMC50(int32_t StartMode) : TKMCModel(StartMode)
{
    auto cfg = std::make_unique<TKMC5CFG>(static_cast<uint8_t>(StartMode));
    cfg->CurrentDriver = []() -> const TKMHW * { return KMobj() ? KMobj()->Driver() : nullptr; };
    Config = std::move(cfg);
    Config->Channels = 36;
    LogicLength = 340604;
    FJtagFamily = 0x50;
    FIrLength = 6;
    FCheckImageLength = false;
    FRevisionImages = false;
    FCompression =
        QStringLiteral(" Real-time in hardware, Multi-mode, Dynamic cycle-by-cycle mode selection");
    Setup(0x5A3C1007, "KMC50",
          {mode("250 Msps / 36 Channels", 4, 9, 4, 1, 0, 1, 10),
           mode("500 Msps / 18 Channels", 2, 9, 2, 1, 1, 2, 10)},
          StartMode, 0, 0x100000);
}

} // namespace kel
