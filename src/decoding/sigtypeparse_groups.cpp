#include "decoding/sigtypeparse.h"

#include "core/channelmodes.h"
#include "core/shellglobals.h"
#include "signals/sighooks.h"

#include <bit>

namespace kel {

bool IsChannelOption(uint8_t Kind)
{
    return Kind == OPT_CHANSELECT || Kind == OPT_CHANDATSELECT || Kind == OPT_CHANCLKSELECT;
}

static uint32_t ValueAt(const TCfgRecord &r, size_t i)
{
    return i < r.values.size() ? r.values[i] : 0u;
}

int64_t OptionMask(const TCfgRecord &Record)
{
    return int64_t(uint64_t(ValueAt(Record, 1)) | (uint64_t(ValueAt(Record, 2)) << 32));
}

int32_t SelectedCountOf(const TCfgRecord &Record)
{
    return IsChannelOption(Record.kind) ? std::popcount(uint64_t(OptionMask(Record))) : 0;
}

static int32_t ModeChannelCount()
{
    return PodCount * ProbesPerPod;
}

int32_t TParsedSignal::OptionOfGroup(int32_t Group) const
{
    if (Group < 0)
        return NoOption;
    int32_t g = 0;
    for (size_t i = 0; i < CfgRecords.size(); ++i)
        if (IsChannelOption(CfgRecords[i].kind) && g++ == Group)
            return int32_t(i);
    return NoOption;
}

const TCfgRecord *TParsedSignal::GroupRecord(int32_t Group) const
{
    const int32_t i = OptionOfGroup(Group);
    return i == NoOption ? nullptr : &CfgRecords[size_t(i)];
}

TCfgRecord *TParsedSignal::GroupRecord(int32_t Group)
{
    const int32_t i = OptionOfGroup(Group);
    return i == NoOption ? nullptr : &CfgRecords[size_t(i)];
}

int32_t TParsedSignal::GetBitCount()
{
    Expandable = true;
    return std::popcount(uint64_t(PreParserMask | PluginMask));
}

void TParsedSignal::SetStateMode(bool Flag)
{
    const bool capable = SignalHooks.DriverHasStateMode && SignalHooks.DriverHasStateMode();
    StateMode = Flag && DeviceModelSelected && capable;
    for (TCfgRecord &r : CfgRecords)
        if (r.kind == OPT_CHANCLKSELECT) {
            if (r.values.size() < 5)
                r.values.resize(5);
            r.values[4] = StateMode ? 1 : 0;
        }
}

int32_t TParsedSignal::GetChanGroupCount()
{
    int32_t n = 0;
    for (const TCfgRecord &r : CfgRecords)
        n += IsChannelOption(r.kind) ? 1 : 0;
    return n;
}

void TParsedSignal::UpdateStateClock()
{
    ClockGroup = -1;
    ClockEdgeKind = 0;
    ClockChannel = 0;
    for (size_t i = 0; i < CfgRecords.size(); ++i) {
        const TCfgRecord &r = CfgRecords[i];
        if (r.kind != OPT_CHANCLKSELECT)
            continue;
        ClockGroup = int32_t(i);
        // The edge value (0 rising, 1 falling, 2 both); value 4 is the clock mode.
        const uint32_t edge = ValueAt(r, 3);
        if (edge <= 2)
            ClockEdgeKind = uint8_t(edge + 1);
        const uint64_t mask = uint64_t(OptionMask(r));
        ClockChannel = mask ? uint16_t(64 - std::countl_zero(mask)) : 0;
        return;
    }
}

void TParsedSignal::StoreChanGroupBitCount(int32_t Group, int32_t Count)
{
    if (TCfgRecord *r = GroupRecord(Group))
        r->selectedCount = Count;
}

int32_t TParsedSignal::GetStoredChanGroupBitCount(int32_t Group)
{
    TCfgRecord *r = GroupRecord(Group);
    if (!r)
        return -1;
    const int32_t was = r->selectedCount;
    r->selectedCount = SelectedCountOf(*r);
    return was;
}

int32_t TParsedSignal::GetMinBits()
{
    int32_t m = 1;
    for (const TCfgRecord &r : CfgRecords)
        if (IsChannelOption(r.kind))
            m = std::max(m, r.minBits);
    return m;
}

int32_t TParsedSignal::GetMaxBits()
{
    int64_t sum = 0;
    for (const TCfgRecord &r : CfgRecords)
        if (IsChannelOption(r.kind))
            sum += r.maxBits;
    return int32_t(std::min<int64_t>(sum, ModeChannelCount()));
}

void TParsedSignal::GetChanGroupName(int32_t Group, QString &Text)
{
    const TCfgRecord *r = GroupRecord(Group);
    Text = r ? QString(r->name).remove(QLatin1Char(':')) : QStringLiteral("INVALID");
}

int32_t TParsedSignal::FindChanGroup(const QString &Text)
{
    for (size_t i = 0; i < CfgRecords.size(); ++i)
        if (CfgRecords[i].name == Text)
            return int32_t(i);
    return -1;
}

int32_t TParsedSignal::GetChanGroupBitCount(int32_t Group)
{
    return std::popcount(uint64_t(GetChanGroupMask(Group)));
}

int32_t TParsedSignal::GetChanGroupMaxBits(int32_t Group)
{
    const TCfgRecord *r = GroupRecord(Group);
    return r ? r->maxBits : ModeChannelCount();
}

int32_t TParsedSignal::GetChanGroupMinBits(int32_t Group)
{
    const TCfgRecord *r = GroupRecord(Group);
    return r ? r->minBits : 1;
}

int64_t TParsedSignal::GetChanGroupMask(int32_t Group)
{
    const TCfgRecord *r = GroupRecord(Group);
    return r ? OptionMask(*r) : 0;
}

bool TParsedSignal::IsChanGroupBus(int32_t Group)
{
    return GetChanGroupMaxBits(Group) >= 2;
}

void TParsedSignal::GetChanGroupTypeName(int32_t Group, QString &Text)
{
    Text = IsChanGroupBus(Group) ? QStringLiteral("Bus") : QStringLiteral("Boolean");
}

static bool HasFlags(const TCfgRecord *r)
{
    return r && (r->kind == OPT_CHANSELECT || r->kind == OPT_CHANDATSELECT);
}

bool TParsedSignal::IsChanGroupInverted(int32_t Group)
{
    const TCfgRecord *r = GroupRecord(Group);
    return HasFlags(r) && (ValueAt(*r, 0) & 1u);
}

bool TParsedSignal::IsChanGroupIgnored(int32_t Group)
{
    const TCfgRecord *r = GroupRecord(Group);
    return HasFlags(r) && (ValueAt(*r, 0) & 2u);
}

bool TParsedSignal::IsChanGroupClocked(int32_t Group)
{
    const TCfgRecord *r = GroupRecord(Group);
    return r && r->kind == OPT_CHANDATSELECT && ValueAt(*r, 3) == 1;
}

void TParsedSignal::SetChanGroupFlags(int32_t Group, int32_t Flags)
{
    TCfgRecord *r = GroupRecord(Group);
    if (!HasFlags(r))
        return;
    if (r->values.empty())
        r->values.resize(1);
    r->values[0] = uint32_t(Flags);
}

void TParsedSignal::RebuildChannelMask()
{
    PreParserMask = 0;
    PluginMask = 0;
    for (size_t i = 0; i < CfgRecords.size(); ++i) {
        const TCfgRecord &r = CfgRecords[i];
        if (!IsChannelOption(r.kind))
            continue;
        if (int32_t(i) <= parsercfghigh)
            PreParserMask |= OptionMask(r);
        else if (!(ValueAt(r, 0) & 2u))
            PluginMask |= OptionMask(r);
    }
    SetBitMask(PreParserMask | PluginMask);
}

} // namespace kel
