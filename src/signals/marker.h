#pragma once

#include "core/kmmessages.h"
#include "core/tcolor.h"

#include <QChar>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kel {

class Tcfg;
class TSigMan;
class TSignal;
class TSignals;

// What the markers use of the window manager above the signal model; the shell fills it
// when it creates the window manager, tests record the messages. Empty hooks send nothing.
struct TMarkerWindowHooks
{
    // Dispatches {Msg, WParam, LParam} at once to every registered window.
    std::function<void(uint32_t Msg, int32_t WParam, int32_t LParam)> SendToWindows;
    // Dispatches the record at once to every registered waveform view.
    std::function<void(const TMessage &Msg)> SendToWaveViews;
};

extern TMarkerWindowHooks MarkerWindowHooks;

// The text of a marker that is on no signal.
inline const QString NotOnASignal = QStringLiteral("Not On a Signal");

// One time marker. A split marker has a second (complement) time; delta = time - otime.
struct TMarker
{
    QString name; // "T", "M1" ... "M6"
    QChar key;    // 'T', '1' ... '6'
    TColor color = 0;
    TColor complementColor = 0;
    int64_t time = 0;
    int64_t otime = 0;
    int64_t delta = 0;
    TSignal *wf = nullptr;   // the row's signal (may be a child row's); not owned
    TSignal *apwf = nullptr; // the top-level signal of wf
    QString wfname;          // full name of wf
    QString apwfname;
    bool enabled = false;
    bool sticky = false;       // the view scrolls to the marker when it snaps
    bool shadow = false;       // split into main and complement halves
    bool shadowactive = false; // the complement half is the one being moved
    bool locked = false;       // the halves move together
    int32_t labelOffset = 0;
    int32_t negLabelOffset = 0;

    // The time of the half being moved.
    int64_t ActiveTime() const { return shadowactive ? otime : time; }
};

// The seven markers of the program: 0 the trigger marker "T", 1 to 6 "M1" to "M6", one of
// them the active marker. They follow the signal model through a signal list of their own,
// keep the markers' time references and tell the windows of each change.
class TMarkers
{
public:
    static constexpr int32_t MarkerCount = 7;

    TMarkers();
    ~TMarkers();
    TMarkers(const TMarkers &) = delete;
    TMarkers &operator=(const TMarkers &) = delete;

    void Reset();
    // Leaves the list of the previous manager and takes one of Manager (none for null).
    // Call it with null before freeing the markers while the manager lives on.
    void SetSigMan(TSigMan *Manager);
    int32_t Count() const { return MarkerCount; }
    // The marker's record itself; null outside 0..6.
    TMarker *GetMarker(int32_t Index) const;

    void PlaceMarker(int32_t Index, bool SetTime, bool Notify, int64_t Time);
    void SetMarkerTime(int32_t Index, bool Notify, int64_t Time);
    void ActivateMarker(int32_t Index, int32_t LinkGroup, bool Split);
    void AttachToSignal(TSignal *Signal, int32_t LinkGroup, bool Show);
    void SnapToEdge(int32_t Index, int32_t Direction);
    void SnapToPlotPoint(int32_t Index, int32_t Direction, int32_t Series);
    // An index past the last marker is first reduced by Count - 1 (7 clears marker 1).
    void ClearMarker(int32_t Index, bool Notify);
    void ClearComplement(int32_t Index);
    void ResetComplement(int32_t Index);
    void ResetActiveComplement();
    void ToggleScrollOnSnap(int32_t Index);
    void ToggleLockWithComplement(int32_t Index);
    void UpdateColors();
    void NotifyMarkerChanged(int32_t Index);
    void NotifyMarkersChanged();

    // The project's "Markers" section. Convert rescales stored times from Scale.
    void SaveToCfg(Tcfg &Cfg) const;
    void LoadFromCfg(const Tcfg &Cfg, bool Convert, int32_t Scale);

    // Callbacks of the markers' signal list.
    void SignalListChanged(uint8_t Code, int32_t Index);
    void SignalObjectFreed(uint8_t Reason, TSignal *Signal);

    TSignals *SignalList() const { return FSignalList; }
    TSigMan *Manager() const { return FManager; }

    // Set from creation until the first load has finished, and during every load: no
    // marker-changed and no show-signal message is sent meanwhile.
    bool Loading = true;
    int32_t Active = -1; // the active marker, -1 none
    QString ActiveSignalName = NotOnASignal;

private:
    bool inRange(int32_t Index) const { return Index >= 0 && Index < MarkerCount; }
    TMarker &at(int32_t Index) const { return *FMarkers[size_t(Index)]; }
    void sendToWindows(uint32_t Msg, int32_t WParam, int32_t LParam) const;
    // Makes Index the active marker for a snap.
    void becomeActive(int32_t Index);
    // Joins the halves of a split marker.
    void join(TMarker &M);
    // Whether S is still a signal definition or a row of some list of the manager.
    bool isLiveRowSignal(const TSignal *S) const;

    std::vector<std::unique_ptr<TMarker>> FMarkers;
    TSignals *FSignalList = nullptr; // owned by the manager
    TSigMan *FManager = nullptr;
};

} // namespace kel
