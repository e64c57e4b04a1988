#include "core/channelmodes.h"

#include <algorithm>

namespace kel {

void ResetChannelModes()
{
    PodCount = 1;
    ProbesPerPod = 18;
    SignalChannelModes.fill(0);
    CaptureChannelModes.fill(0);
}

int64_t AllChannelsMask()
{
    const int64_t channels = int64_t{PodCount} * ProbesPerPod;
    if (channels <= 0) {
        return 0;
    }
    if (channels >= 64) {
        return -1;
    }
    return static_cast<int64_t>((uint64_t{1} << channels) - 1);
}

int64_t ChannelModeMask(int32_t First, int32_t Count)
{
    if (Count < 0 || First >= kModeChannels) {
        return 0;
    }
    uint64_t mask = 0;
    const int64_t last = std::min<int64_t>(int64_t{First} + Count - 1, kModeChannels - 1);
    for (int64_t channel = std::max<int64_t>(First, 0); channel <= last; ++channel) {
        const int64_t bit = channel - First;
        if (bit < 64 && CaptureChannelModes[channel] != 0) {
            mask |= uint64_t{1} << bit;
        }
    }
    return static_cast<int64_t>(mask);
}

void CopyChannelModes(TChannelModes &Dest)
{
    Dest = SignalChannelModes;
}

void ClearCaptureChannelModes()
{
    CaptureChannelModes.fill(0);
}

bool ChannelModeMatches(uint16_t Mode, int32_t Channel, bool Exact)
{
    if (Channel < 0 || Channel >= kModeChannels) {
        return false;
    }
    const uint16_t captured = CaptureChannelModes[Channel];
    if (Exact) {
        return Mode == captured;
    }
    if (captured == 0 || Mode == 0) {
        return false;
    }
    if (captured == kAnyChannelMode) {
        return true;
    }
    if ((captured & 0x3F) != (Mode & 0x3F)) {
        return false;
    }
    for (const uint16_t group : {uint16_t{0xB000}, uint16_t{0xA000}, uint16_t{0x9000}}) {
        if ((captured & group) == group && (Mode & group) != group) {
            return false;
        }
    }
    return true;
}

} // namespace kel
