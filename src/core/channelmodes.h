#pragma once

#include <array>
#include <cstdint>

namespace kel {

// Channels that carry a capture mode word.
inline constexpr int kModeChannels = 36;

// Mode word per channel: the low 6 bits a mode number, the high bits flag groups; 0 = not
// used, 0xFFFF = any mode.
using TChannelModes = std::array<uint16_t, kModeChannels>;

inline constexpr uint16_t kAnyChannelMode = 0xFFFF;

// Pods and channels per pod of the current hardware mode; the drivers set them.
inline int32_t PodCount = 1;
inline int32_t ProbesPerPod = 18;

// What the enabled signals need (filled by the signal manager before a run) and how the
// capture in the store was taken (stored with it as "CHMode0".."CHMode35").
inline TChannelModes SignalChannelModes{};
inline TChannelModes CaptureChannelModes{};

// Back to the start-up values (tests).
void ResetChannelModes();

// The lowest PodCount x ProbesPerPod bits.
int64_t AllChannelsMask();

// Bit k set when channel First + k has a non-zero capture mode; channels above 35 give 0.
int64_t ChannelModeMask(int32_t First, int32_t Count);

// Dest := SignalChannelModes.
void CopyChannelModes(TChannelModes &Dest);

void ClearCaptureChannelModes();

// Whether a signal needing Mode on Channel can use the capture's data for it.
bool ChannelModeMatches(uint16_t Mode, int32_t Channel, bool Exact);

} // namespace kel
