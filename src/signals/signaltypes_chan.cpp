#include "signals/signaltypes.h"

#include "core/channelmodes.h"
#include "core/utils_bits.h"

#include <bit>

namespace kel {

namespace {

// Number of channels that take part in value packing.
int32_t packedChannels()
{
    return std::clamp(PodCount * ProbesPerPod, 0, 64);
}

} // namespace

int32_t TSignal::GetBitCount()
{
    const int32_t n = CountBits(BitMask);
    Expandable = GetSigType() != 0;
    SetHexWidth(n);
    return n;
}

void TSignal::SetHexWidth(int32_t Channels)
{
    HexWidth = Channels / 4 + (Channels % 4 != 0 ? 1 : 0);
}

int32_t TSignal::GetChanGroupCount()
{
    return GetBitCount();
}

int32_t TSignal::GetMinBits()
{
    return 1;
}

int32_t TSignal::GetMaxBits()
{
    return 1;
}

int32_t TSignal::GetChanGroupBitCount(int32_t Group)
{
    return 1;
}

int32_t TSignal::GetChanGroupMinBits(int32_t Group)
{
    return 1;
}

int32_t TSignal::GetChanGroupMaxBits(int32_t Group)
{
    return 1;
}

int32_t TSignal::GetStoredChanGroupBitCount(int32_t Group)
{
    return 1;
}

void TSignal::StoreChanGroupBitCount(int32_t Group, int32_t Count)
{
    GroupBitCountsStored = true;
}

int64_t TSignal::GetChanGroupMask(int32_t Group)
{
    if (Group < 0)
        return 0;
    uint64_t rest = static_cast<uint64_t>(BitMask);
    for (int32_t g = 0; rest; ++g) {
        const uint64_t bit = rest & (~rest + 1);
        if (g == Group)
            return static_cast<int64_t>(bit);
        rest &= rest - 1;
    }
    return 0;
}

void TSignal::SetChanGroupMask(int32_t Group, int64_t Mask) {}

void TSignal::AssignChanGroupMasks()
{
    if (!Expandable)
        return;
    // Offers each group without a channel of its own one further channel of the mask;
    // the kinds that keep group masks take it through SetChanGroupMask.
    uint64_t used = 0;
    const int32_t groups = GetChanGroupCount();
    for (int32_t g = 0; g < groups; ++g)
        used |= static_cast<uint64_t>(GetChanGroupMask(g));
    for (int32_t g = 0; g < groups; ++g) {
        if (GetChanGroupMask(g) != 0)
            continue;
        const uint64_t free = static_cast<uint64_t>(BitMask) & ~used;
        if (!free)
            break;
        const uint64_t bit = free & (~free + 1);
        used |= bit;
        SetChanGroupMask(g, static_cast<int64_t>(bit));
    }
}

bool TSignal::IsChanGroupBus(int32_t Group)
{
    return false;
}

void TSignal::GetChanGroupTypeName(int32_t Group, QString &Text)
{
    Text = QStringLiteral("Boolean");
}

bool TSignal::IsChanGroupInverted(int32_t Group)
{
    return Inverted;
}

bool TSignal::IsChanGroupIgnored(int32_t Group)
{
    return false;
}

bool TSignal::IsChanGroupClocked(int32_t Group)
{
    return false;
}

void TSignal::SetChanGroupFlags(int32_t Group, int32_t Flags) {}

void TSignal::GetChanGroupName(int32_t Group, QString &Text)
{
    Text = QString::number(Group);
}

int32_t TSignal::FindChanGroup(const QString &Text)
{
    QString digits = Text;
    digits.remove(u':');
    bool ok = false;
    const int32_t group = digits.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
    return group;
}

void TSignal::UpdateStateClock()
{
    ClockGroup = -1;
    ClockEdgeKind = 0;
    ClockChannel = 0;
}

void TSignal::SetStateMode(bool Flag)
{
    StateMode = false;
}

void TSignal::RebuildChannelTable()
{
    const int32_t n = std::max(0, GetChanGroupCount());
    if (static_cast<int32_t>(ChanTable.size()) != n)
        ChanTable.resize(static_cast<size_t>(n));
    UpdateStateClock();
    const int16_t inherited = IsChildRow ? InheritedMode : int16_t(-1);
    for (int32_t g = 0; g < n; ++g) {
        TChanTableEntry &e = ChanTable[static_cast<size_t>(g)];
        e.isClockGroup = g == ClockGroup;
        if (IsChildRow) {
            e.ignored = Ignored;
            e.inverted = Inverted;
            e.clocked = StateMode;
            e.mode = inherited;
            continue;
        }
        e.ignored = IsChanGroupIgnored(g);
        e.inverted = IsChanGroupInverted(g);
        e.clocked = IsChanGroupClocked(g);
        e.mode = -1;
        if (!e.isClockGroup && StateMode && e.clocked) {
            const uint16_t kind = ClockEdgeKind == 1   ? 0xA000
                                  : ClockEdgeKind == 2 ? 0x9000
                                                       : 0xB000;
            e.mode = static_cast<int16_t>(kind | ClockChannel);
        }
    }
    InheritedMode = inherited;
}

int16_t TSignal::GetChanGroupMode(int32_t Group)
{
    if (!Enabled || Group < 0 || Group >= static_cast<int32_t>(ChanTable.size()))
        return -1;
    return ChanTable[static_cast<size_t>(Group)].mode;
}

bool TSignal::UsesChannelMode(int16_t Mode)
{
    for (const TChanTableEntry &e : ChanTable)
        if (e.mode == Mode)
            return true;
    return false;
}

void TSignal::MergeChannelModes(std::span<uint16_t> Modes)
{
    const int32_t groups = GetChanGroupCount();
    for (int32_t g = 0; g < groups; ++g) {
        const auto mode = static_cast<uint16_t>(GetChanGroupMode(g));
        for (uint64_t bits = static_cast<uint64_t>(GetChanGroupMask(g)); bits; bits &= bits - 1) {
            const auto c = static_cast<size_t>(std::countr_zero(bits));
            if (c >= Modes.size())
                continue;
            uint16_t &e = Modes[c];
            if (e == 0xFFFF)
                continue;
            e = ((e & 0xC000) == 0x8000 && e != mode) ? 0xFFFF : mode;
        }
    }
}

void TSignal::CheckCaptureChannels()
{
    bool valid = true;
    const int32_t groups = GetChanGroupCount();
    for (int32_t g = 0; valid && g < groups; ++g) {
        const auto mode = static_cast<uint16_t>(GetChanGroupMode(g));
        for (uint64_t bits = static_cast<uint64_t>(GetChanGroupMask(g)); bits; bits &= bits - 1) {
            if (!ChannelModeMatches(mode, std::countr_zero(bits), false)) {
                valid = false;
                break;
            }
        }
    }
    SetDataValid(valid);
}

int64_t TSignal::GetValueMask() const
{
    const int n = CountBits(BitMask);
    return n >= 64 ? -1 : static_cast<int64_t>((uint64_t(1) << n) - 1);
}

int64_t TSignal::SampleToValue(int64_t Sample) const
{
    if (Ignored)
        return 0;
    if (Inverted)
        Sample = ~Sample & BitMask;
    return GatherBits(packedChannels(), Sample, BitMask);
}

int64_t TSignal::ValueToSample(int64_t Value) const
{
    return ScatterBits(packedChannels(), Value, BitMask);
}

void TSignal::SetPattern(int64_t Care, int64_t Value)
{
    const int64_t careSample = ValueToSample(Care) & BitMask;
    PatternCare = careSample;
    if (Ignored)
        PatternValue = 0;
    else if (Inverted)
        PatternValue = ValueToSample(~Value) & careSample;
    else
        PatternValue = ValueToSample(Value) & careSample;
}

} // namespace kel
