#pragma once

// Notes on this unit:
//
// TMessage {Msg, WParam, LParam, Result} and every WM_KM_* number live in core/kmmessages.h; add
// new numbers there, sorted. A 64-bit parameter travels as WParam = high half, LParam = low half
// (MakeMessage, MessageParam64). Records are delivered by direct calls, never through Qt's event
// queue.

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
constexpr uint32_t WM_KM_CENTERTIME = 0x464;       // link group: new centre time
constexpr uint32_t WM_KM_REFRESH = 0x465;          // data, markers or options changed: repaint
constexpr uint32_t WM_KM_FOCUSCHANGED = 0x466;     // focus tracker: another window has the focus
constexpr uint32_t WM_KM_REBUILDSIGNALS = 0x467;   // signal manager: rebuild every signal
constexpr uint32_t WM_KM_THEMECHANGED = 0x468;     // the colour theme changed
constexpr uint32_t WM_KM_RESYNC = 0x469;           // drop cached rows, re-locate at the centre
constexpr uint32_t WM_KM_TIMERANGECHANGED = 0x46A; // a time-range frame finished an edit
constexpr uint32_t WM_KM_SEARCHDONE = 0x46B;       // a search has new results
constexpr uint32_t WM_KM_SEARCHEDITED = 0x46C;     // a search definition changed
constexpr uint32_t WM_KM_SEARCHSELECTED = 0x46D;   // the current search changed
constexpr uint32_t WM_KM_SEARCHDELETED = 0x46E;    // a search was deleted
constexpr uint32_t WM_KM_SEARCHADDED = 0x46F;      // a search was created
constexpr uint32_t WM_KM_SEARCHLINKS = 0x470;      // quick searches of the signals rebuilt
constexpr uint32_t WM_KM_MARKERSIGNAL = 0x482; // a group's active marker was attached to a signal
constexpr uint32_t WM_KM_SHOWMARKERSIGNAL = 0x483; // waveform views show the marker's signal row
constexpr uint32_t WM_KM_ACTIVEMARKER = 0x484;     // link group: new active marker index
constexpr uint32_t WM_KM_SETROWHEIGHT = 0x485;     // waveform views: new default row height
constexpr uint32_t WM_KM_VIEWSPANCHANGED = 0x486;  // the focused view published span and centre
constexpr uint32_t WM_KM_MOUSETIMECHANGED = 0x487; // the mouse-position time reference changed
constexpr uint32_t WM_KM_HOTSIGNALCHANGED = 0x488; // the signal under the mouse changed
constexpr uint32_t WM_KM_ROWHEIGHTSTEP = 0x489;    // waveform rows one step higher or lower
constexpr uint32_t WM_KM_DYNMEASURE = 0x48A;       // dynamic measurements of a group recompute
constexpr uint32_t WM_KM_DYNMEASURELOCK = 0x48B;   // dynamic measurements toggle their lock
constexpr uint32_t WM_KM_DYNMEASURELOCKED = 0x48C; // a dynamic-measurement lock box was clicked
constexpr uint32_t WM_KM_CHANNELLEVELS = 0x4C8;    // new live channel levels
constexpr uint32_t WM_KM_SETUPCHANGED = 0x4C9;     // the project settings changed
constexpr uint32_t WM_KM_NEWCAPTURE = 0x4CA;       // capture data decoded, loaded or cleared
constexpr uint32_t WM_KM_CLEARRESULTS = 0x4CB;     // drop results of expanded child signals
constexpr uint32_t WM_KM_DELETEIMAGE = 0x52C;      // a match-editor term asks to be deleted
constexpr uint32_t WM_KM_SIGNALEVENT = 0x52D;      // a signal-list event in message form

// Name and number of every message, sorted by number.
struct TMessageName
{
    const char *Name;
    uint32_t Msg;
};
inline constexpr TMessageName KmMessageTable[] = {
    {"WM_KM_CENTERTIME", WM_KM_CENTERTIME},
    {"WM_KM_REFRESH", WM_KM_REFRESH},
    {"WM_KM_FOCUSCHANGED", WM_KM_FOCUSCHANGED},
    {"WM_KM_REBUILDSIGNALS", WM_KM_REBUILDSIGNALS},
    {"WM_KM_THEMECHANGED", WM_KM_THEMECHANGED},
    {"WM_KM_RESYNC", WM_KM_RESYNC},
    {"WM_KM_TIMERANGECHANGED", WM_KM_TIMERANGECHANGED},
    {"WM_KM_SEARCHDONE", WM_KM_SEARCHDONE},
    {"WM_KM_SEARCHEDITED", WM_KM_SEARCHEDITED},
    {"WM_KM_SEARCHSELECTED", WM_KM_SEARCHSELECTED},
    {"WM_KM_SEARCHDELETED", WM_KM_SEARCHDELETED},
    {"WM_KM_SEARCHADDED", WM_KM_SEARCHADDED},
    {"WM_KM_SEARCHLINKS", WM_KM_SEARCHLINKS},
    {"WM_KM_MARKERSIGNAL", WM_KM_MARKERSIGNAL},
    {"WM_KM_SHOWMARKERSIGNAL", WM_KM_SHOWMARKERSIGNAL},
    {"WM_KM_ACTIVEMARKER", WM_KM_ACTIVEMARKER},
    {"WM_KM_SETROWHEIGHT", WM_KM_SETROWHEIGHT},
    {"WM_KM_VIEWSPANCHANGED", WM_KM_VIEWSPANCHANGED},
    {"WM_KM_MOUSETIMECHANGED", WM_KM_MOUSETIMECHANGED},
    {"WM_KM_HOTSIGNALCHANGED", WM_KM_HOTSIGNALCHANGED},
    {"WM_KM_ROWHEIGHTSTEP", WM_KM_ROWHEIGHTSTEP},
    {"WM_KM_DYNMEASURE", WM_KM_DYNMEASURE},
    {"WM_KM_DYNMEASURELOCK", WM_KM_DYNMEASURELOCK},
    {"WM_KM_DYNMEASURELOCKED", WM_KM_DYNMEASURELOCKED},
    {"WM_KM_CHANNELLEVELS", WM_KM_CHANNELLEVELS},
    {"WM_KM_SETUPCHANGED", WM_KM_SETUPCHANGED},
    {"WM_KM_NEWCAPTURE", WM_KM_NEWCAPTURE},
    {"WM_KM_CLEARRESULTS", WM_KM_CLEARRESULTS},
    {"WM_KM_DELETEIMAGE", WM_KM_DELETEIMAGE},
    {"WM_KM_SIGNALEVENT", WM_KM_SIGNALEVENT},
};

} // namespace kel
