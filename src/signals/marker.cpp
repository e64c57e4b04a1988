#include "signals/marker.h"

#include "core/NotifyListClass.h"
#include "core/themes.h"
#include "core/timespans.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"

#include <algorithm>
#include <limits>

namespace kel {

TMarkerWindowHooks MarkerWindowHooks;

namespace {

constexpr int32_t kLabelOffsets[TMarkers::MarkerCount] = {0, -6, -5, -4, -3, -2, -1};

// Times and distances read from a project may lie anywhere in the 64-bit range.
int64_t saturated(__int128 Value)
{
    return int64_t(std::clamp<__int128>(Value, std::numeric_limits<int64_t>::min(),
                                        std::numeric_limits<int64_t>::max()));
}

} // namespace

TMarkers::TMarkers()
{
    Reset();
}

TMarkers::~TMarkers() = default;

void TMarkers::Reset()
{
    while (FMarkers.size() < size_t(MarkerCount))
        FMarkers.push_back(std::make_unique<TMarker>());
    for (int32_t i = 0; i < MarkerCount; ++i) {
        TMarker &m = at(i);
        m = TMarker();
        m.key = i == 0 ? QChar(u'T') : QChar(char16_t(u'0' + i));
        m.name = i == 0 ? QStringLiteral("T") : QStringLiteral("M") + m.key;
        m.color = GetMarkerColor(i);
        m.complementColor = MarkerTextColor;
        m.wfname = NotOnASignal;
        m.apwfname = NotOnASignal;
        m.labelOffset = kLabelOffsets[i];
        m.negLabelOffset = -kLabelOffsets[i];
    }
    at(0).enabled = true;
    NotifyMarkersChanged();
}

void TMarkers::SetSigMan(TSigMan *Manager)
{
    if (FManager)
        FManager->RemoveSignalList(this);
    FSignalList = nullptr;
    FManager = Manager;
    if (!FManager)
        return;
    FSignalList = FManager->AddSignalList(this);
    FSignalList->OnListEvent = [this](uint8_t Code, int32_t Index) {
        SignalListChanged(Code, Index);
    };
    FSignalList->OnObjectFreed = [this](uint8_t Reason, TSignal *Signal) {
        SignalObjectFreed(Reason, Signal);
    };
    FSignalList->TakesStructuralEvents = true;
    FSignalList->TakesRowEvents = false;
}

TMarker *TMarkers::GetMarker(int32_t Index) const
{
    return inRange(Index) ? FMarkers[size_t(Index)].get() : nullptr;
}

void TMarkers::sendToWindows(uint32_t Msg, int32_t WParam, int32_t LParam) const
{
    if (MarkerWindowHooks.SendToWindows)
        MarkerWindowHooks.SendToWindows(Msg, WParam, LParam);
}

void TMarkers::PlaceMarker(int32_t Index, bool SetTime, bool Notify, int64_t Time)
{
    if (!inRange(Index))
        return;
    TMarker &m = at(Index);
    m.shadowactive = false;
    m.enabled = true;
    if (SetTime)
        SetMarkerTime(Index, Notify, Time);
    else if (Notify)
        NotifyMarkersChanged();
}

void TMarkers::SetMarkerTime(int32_t Index, bool Notify, int64_t Time)
{
    if (!inRange(Index))
        return;
    TMarker &m = at(Index);
    if (m.shadowactive) {
        m.otime = Time;
        SetTimeSpanTime(1, Index, 1, Time);
        if (m.locked) {
            m.time = saturated(__int128(Time) + m.delta);
            SetTimeSpanTime(1, Index, 0, m.time);
        } else {
            m.delta = saturated(__int128(m.time) - m.otime);
        }
    } else {
        m.time = Time;
        SetTimeSpanTime(1, Index, 0, Time);
        if (m.shadow && m.locked) {
            m.otime = saturated(__int128(Time) - m.delta);
            SetTimeSpanTime(1, Index, 1, m.otime);
        } else {
            m.delta = saturated(__int128(m.time) - m.otime);
        }
    }
    if (Index == Active)
        SetTimeSpanTime(4, Index, 1, Time);
    NotifyMarkerChanged(Index);
    if (Notify)
        NotifyMarkersChanged();
}

void TMarkers::ActivateMarker(int32_t Index, int32_t LinkGroup, bool Split)
{
    if (Index >= MarkerCount)
        return;
    if (Index < 0)
        Index = -1;
    TLinkMan *group = GetLinkGroup(LinkGroup);
    Active = Index;
    if (Index >= 0) {
        TMarker &m = at(Index);
        if (Split && !m.shadow) {
            if (group)
                m.otime = group->CenterTime();
            m.shadow = true;
        }
        if (!m.enabled) {
            m.time = m.otime = group ? group->CenterTime() : 0;
            m.enabled = true;
        }
        if (m.shadowactive) {
            SetMarkerTime(Index, false, m.otime);
            if (!Split) {
                m.shadowactive = false;
                SetMarkerTime(Index, false, m.time);
            }
        } else {
            SetMarkerTime(Index, false, m.time);
            if (Split) {
                m.shadowactive = true;
                SetMarkerTime(Index, false, m.otime);
            }
        }
        if (group && (m.wf || m.apwf)) {
            group->SetActiveMarkerIndex(Index);
            AttachToSignal(m.wf, LinkGroup, false);
        }
    }
    if (group)
        group->SetActiveMarkerIndex(Index);
    SetTimeSpanTime(4, Index, 1, Index >= 0 ? at(Index).ActiveTime() : 0);
    sendToWindows(WM_KM_ACTIVEMARKER, LinkGroup, Index);
    NotifyMarkersChanged();
}

void TMarkers::AttachToSignal(TSignal *Signal, int32_t LinkGroup, bool Show)
{
    const TLinkMan *group = GetLinkGroup(LinkGroup);
    const int32_t index = group ? group->ActiveMarkerIndex() : -1;
    Active = index;
    if (index <= 0 || index >= MarkerCount) {
        // The trigger marker cannot be attached.
        at(0).wfname.clear();
        at(0).apwfname.clear();
        ActiveSignalName = NotOnASignal;
        SetTimeSpanTime(4, -1, 1, 0);
        NotifyMarkerChanged(index);
        return;
    }
    TMarker &m = at(index);
    m.wf = Signal;
    if (Signal) {
        QString name;
        Signal->GetFullName(name);
        ActiveSignalName = name;
        m.wfname = name;
        TSignal *top = Signal;
        for (int level = 0; level < 2 && top->parentSignal; ++level)
            top = top->parentSignal;
        m.apwf = top;
        m.apwfname = m.apwf ? m.apwf->Name : NotOnASignal;
        SetTimeSpanTime(4, index, 1, m.ActiveTime());
        sendToWindows(WM_KM_MARKERSIGNAL, LinkGroup, index);
    }
    if (Show && m.apwf && !Loading && MarkerWindowHooks.SendToWaveViews)
        MarkerWindowHooks.SendToWaveViews(TMessage{WM_KM_SHOWMARKERSIGNAL, LinkGroup, index, 0});
}

void TMarkers::becomeActive(int32_t Index)
{
    if (Active == Index)
        return;
    // The previous active marker goes back to its main half.
    if (inRange(Active))
        at(Active).shadowactive = false;
    Active = Index;
}

void TMarkers::SnapToEdge(int32_t Index, int32_t Direction)
{
    if (!inRange(Index) || !at(Index).wf)
        return;
    becomeActive(Index);
    TMarker &m = at(Index);
    SetMarkerTime(Index, !m.sticky, m.wf->FindEdge(Direction, m.ActiveTime()));
}

void TMarkers::SnapToPlotPoint(int32_t Index, int32_t Direction, int32_t Series)
{
    if (!inRange(Index) || !at(Index).wf || !at(Index).wf->ShowAsPlot)
        return;
    becomeActive(Index);
    TMarker &m = at(Index);
    SetMarkerTime(Index, !m.sticky, m.wf->FindPlotPointTime(Direction, Series, m.ActiveTime()));
}

void TMarkers::ClearMarker(int32_t Index, bool Notify)
{
    if (Index >= MarkerCount)
        Index -= MarkerCount - 1;
    if (!inRange(Index))
        return;
    TMarker &m = at(Index);
    m.delta = m.time = m.otime = 0;
    m.shadow = m.shadowactive = m.enabled = m.locked = false;
    m.wf = m.apwf = nullptr;
    m.wfname = m.apwfname = NotOnASignal;
    m.sticky = false;
    if (Index == Active) {
        Active = -1;
        NotifyMarkerChanged(Index);
    }
    if (Notify)
        NotifyMarkersChanged();
}

void TMarkers::join(TMarker &M)
{
    M.delta = 0;
    M.otime = M.time;
    M.locked = M.shadow = M.shadowactive = false;
}

void TMarkers::ClearComplement(int32_t Index)
{
    if (!inRange(Index))
        return;
    join(at(Index));
    NotifyMarkerChanged(Index);
    NotifyMarkersChanged();
}

void TMarkers::ResetComplement(int32_t Index)
{
    if (!inRange(Index))
        return;
    TMarker &m = at(Index);
    m.delta = 0;
    m.otime = m.time;
}

void TMarkers::ResetActiveComplement()
{
    if (inRange(Active) && !at(Active).shadow)
        ResetComplement(Active);
}

void TMarkers::ToggleScrollOnSnap(int32_t Index)
{
    if (!inRange(Index))
        return;
    at(Index).sticky = !at(Index).sticky;
    NotifyMarkerChanged(Index);
    NotifyMarkersChanged();
}

void TMarkers::ToggleLockWithComplement(int32_t Index)
{
    if (!inRange(Index))
        return;
    if (at(Index).shadow)
        at(Index).locked = !at(Index).locked;
    NotifyMarkerChanged(Index);
    NotifyMarkersChanged();
}

void TMarkers::UpdateColors()
{
    for (int32_t i = 0; i < MarkerCount; ++i) {
        at(i).color = i < int32_t(MarkerColors.size()) ? MarkerColors[size_t(i)] : at(i).color;
        at(i).complementColor = MarkerTextColor;
    }
    NotifyMarkersChanged();
}

void TMarkers::NotifyMarkerChanged(int32_t Index)
{
    if (!Loading)
        sendToWindows(WM_KM_ACTIVEMARKER, -1, Index);
}

void TMarkers::NotifyMarkersChanged()
{
    if (Active > 0 && inRange(Active) && !at(Active).enabled) {
        // Joined without a second round of notifications.
        if (at(Active).shadow) {
            join(at(Active));
            NotifyMarkerChanged(Active);
        }
        Active = -1;
    }
    sendToWindows(WM_KM_REFRESH, -1, -1);
}

// Following the signal model

bool TMarkers::isLiveRowSignal(const TSignal *S) const
{
    if (!FManager || !S)
        return false;
    if (FManager->IndexOfSignal(S) >= 0)
        return true;
    for (int32_t l = 0; l < FManager->SignalListCount(); ++l)
        if (const TSignals *list = FManager->GetSignalList(l); list && list->IndexOfSignal(S) >= 0)
            return true;
    return false;
}

void TMarkers::SignalListChanged(uint8_t Code, int32_t Index)
{
    if (Code == SIGEV_SIGNALEDITED || !FManager)
        return;
    int32_t number = Index;
    switch (Code) {
    case SIGEV_DELETED:
    case SIGEV_SIGNALCHANGED:
    case SIGEV_SIGNALINVALID:
    case SIGEV_ADDED:
    case SIGEV_RENAMED:
    case SIGEV_COLORCHANGED:
        break;
    default: {
        // A row of the markers' own list (which holds none).
        const TSignal *row = FSignalList ? FSignalList->GetSignal(Index) : nullptr;
        if (!row)
            return;
        number = FManager->IndexOfSignal(row);
        break;
    }
    }
    if (number < 0)
        return;
    TSignal *s = FManager->GetSignal(number);
    for (const auto &p : FMarkers) {
        TMarker &m = *p;
        if (Code == SIGEV_RENAMED) {
            if (s && m.apwf == s) {
                if (m.wfname == m.apwfname) {
                    m.wfname = s->Name;
                } else {
                    const qsizetype at = m.wfname.indexOf(m.apwfname, 0, Qt::CaseSensitive);
                    if (at >= 0 && !m.apwfname.isEmpty())
                        m.wfname.replace(at, m.apwfname.size(), s->Name);
                }
                m.apwfname = s->Name;
            }
            continue;
        }
        if ((Code == SIGEV_DELETED || Code == SIGEV_SIGNALINVALID) && s && m.apwf == s) {
            m.wf = nullptr;
            if (Code == SIGEV_DELETED)
                m.apwf = nullptr;
            continue;
        }
        // A marker on a child row stays attached while the row exists.
        if (m.wf && !isLiveRowSignal(m.wf))
            m.wf = nullptr;
    }
}

void TMarkers::SignalObjectFreed(uint8_t Reason, TSignal *Signal)
{
    if (Reason != 0)
        return;
    for (const auto &p : FMarkers)
        if (p->wf == Signal)
            p->wf = nullptr;
}

} // namespace kel
