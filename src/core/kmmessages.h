#pragma once

#include <cstdint>

namespace kel {

// The system's own window messages. They are never posted through Qt's event queue:
// senders call the receiver's dispatch directly, and the window base class routes each
// record to one virtual handler. A 64-bit parameter travels split in two halves.
struct TMessage
{
    uint32_t Msg = 0;
    int32_t WParam = 0; // high 32 bits of a 64-bit parameter
    int32_t LParam = 0; // low 32 bits of a 64-bit parameter
    int32_t Result = 0;
};

// Builds the record for a 64-bit parameter: WParam the high half, LParam the low half.
constexpr TMessage MakeMessage(uint32_t Msg, int64_t Param)
{
    const auto bits = static_cast<uint64_t>(Param);
    return TMessage{Msg, static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)),
                    static_cast<int32_t>(static_cast<uint32_t>(bits)), 0};
}

// The 64-bit parameter carried by a record made with MakeMessage.
constexpr int64_t MessageParam64(const TMessage &M)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(M.WParam)) << 32) |
                                static_cast<uint32_t>(M.LParam));
}

constexpr uint32_t WM_USER = 0x400;

// Message numbers, WM_USER + 100 to WM_USER + 301. Keep them sorted by number.
constexpr uint32_t WM_KM_CENTERTIME = 0x464;     // link group: new centre time
constexpr uint32_t WM_KM_REFRESH = 0x465;        // data, markers or options changed: repaint
constexpr uint32_t WM_KM_FOCUSCHANGED = 0x466;   // focus tracker: another window has the focus
constexpr uint32_t WM_KM_REBUILDSIGNALS = 0x467; // signal manager: rebuild every signal
constexpr uint32_t WM_KM_MARKERSIGNAL = 0x482;   // a group's active marker was attached to a signal
constexpr uint32_t WM_KM_SHOWMARKERSIGNAL = 0x483; // waveform views show the marker's signal row
constexpr uint32_t WM_KM_ACTIVEMARKER = 0x484;     // link group: new active marker index

} // namespace kel
