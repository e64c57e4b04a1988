/*
 * Keeps lists of windows and dispatches messages to their members synchronously, with pointers
 * held on both sides so that either a list or a window can be destroyed first. A notification
 * enters at Notify, goes to the partner group, then passes the sender filters and reaches the
 * members. Link groups put a test for real changes in front of that base delivery; the focus list
 * records the focused window first and announces it afterwards. Add, detach, SetPartner and the
 * destructors must keep both directions in step.
 */
#include "core/NotifyListClass.h"

#include "core/cfgclass.h"
#include "core/cfgnumber.h"
#include "core/shellglobals.h"

#include <algorithm>

namespace kel {

namespace {

// Built on first use, so a source can be stored even before this file's globals are initialised.
std::function<bool()> &captureValidSource()
{
    static std::function<bool()> source;
    return source;
}

std::function<TNotifyReceiver *()> &mainWaveViewSource()
{
    static std::function<TNotifyReceiver *()> source;
    return source;
}

// Keeps the order of the remaining items, which is the delivery order, and does nothing when Item
// is absent.
template <class T> void eraseValue(std::vector<T *> &V, const T *Item)
{
    V.erase(std::remove(V.begin(), V.end(), Item), V.end());
}

} // namespace

std::vector<std::unique_ptr<TLinkMan>> LinkGroups;

TLinkMan *GetLinkGroup(int32_t Index)
{
    // The sign test comes before the cast, so -1 and LINKGROUP_ALL give null instead of a huge
    // index.
    if (Index < 0 || Index >= static_cast<int32_t>(LinkGroups.size())) {
        return nullptr;
    }
    return LinkGroups[static_cast<size_t>(Index)].get();
}

TNotifyReceiver::~TNotifyReceiver()
{
    // Remove() erases from m_lists through detach(), so work on a copy.
    const auto lists = m_lists;
    // Remove is virtual, so a focus list drops its own pointers to the window too. The derived
    // part of the window is already gone here, so its overrides must not be called.
    for (TNotifyLst *list : lists) {
        list->Remove(this);
    }
}

TNotifyLst::TNotifyLst() = default;

TNotifyLst::~TNotifyLst()
{
    for (TNotifyReceiver *w : m_members) {
        eraseValue(w->m_lists, static_cast<TNotifyLst *>(this));
    }
    // Cleared directly, because SetPartner would erase from m_partnerOf while this loop walks it.
    for (TNotifyLst *l : m_partnerOf) {
        l->m_partner = nullptr;
    }
    SetPartner(nullptr);
}

void TNotifyLst::SaveToCfg(Tcfg &, const QString &) {}

void TNotifyLst::LoadFromCfg(const Tcfg &, const QString &) {}

void TNotifyLst::Add(TNotifyReceiver *Window)
{
    if (!Window || Contains(Window)) {
        return;
    }
    m_members.push_back(Window);
    Window->m_lists.push_back(this);
}

void TNotifyLst::Remove(TNotifyReceiver *Window)
{
    detach(Window);
}

void TNotifyLst::detach(TNotifyReceiver *Window)
{
    if (!Window || !Contains(Window)) {
        return;
    }
    eraseValue(m_members, Window);
    eraseValue(Window->m_lists, static_cast<TNotifyLst *>(this));
}

bool TNotifyLst::Contains(const TNotifyReceiver *Window) const
{
    return std::find(m_members.begin(), m_members.end(), Window) != m_members.end();
}

void TNotifyLst::SetPartner(TLinkMan *Partner)
{
    // The old partner's back pointer goes first, so setting the same partner twice still leaves
    // one entry.
    if (m_partner) {
        eraseValue(static_cast<TNotifyLst *>(m_partner)->m_partnerOf,
                   static_cast<TNotifyLst *>(this));
    }
    m_partner = Partner;
    if (m_partner) {
        static_cast<TNotifyLst *>(m_partner)->m_partnerOf.push_back(this);
    }
}

void TNotifyLst::Notify(TNotifySender Sender, uint32_t Msg, int64_t Param)
{
    const bool fromSelf = Sender.IsList(this);
    // The partner gets a broadcast, which it does not pass on, so two groups that are partners of
    // each other cannot loop. This happens before the filters below, even when this list is empty.
    if (m_partner && !fromSelf) {
        m_partner->Broadcast(Msg, Param);
    }
    if (m_members.empty()) {
        return;
    }
    // A sender that is null or outside the list fails Contains; with fewer than two members nobody
    // else is there to tell.
    if (!fromSelf && MembersOnly && (m_members.size() < 2 || !Contains(Sender.Window()))) {
        return;
    }
    // A handler may notify again, join or leave lists, or close its window: deliver to
    // the members of the moment, skipping any that left meanwhile.
    const auto members = m_members;
    for (TNotifyReceiver *w : members) {
        if ((SkipSender && w == Sender.Window()) || !Contains(w)) {
            continue;
        }
        // Each member gets a fresh message, since a handler receives it by reference and may
        // change it.
        TMessage m = MakeMessage(Msg, Param);
        w->DispatchNotify(m);
    }
}

void TNotifyLst::Broadcast(uint32_t Msg, int64_t Param)
{
    Notify(TNotifySender::List(this), Msg, Param);
}

void TNotifyLst::SendTo(TNotifySender, TNotifyReceiver *Target, uint32_t Msg, int64_t Param)
{
    if (Target && Contains(Target)) {
        TMessage m = MakeMessage(Msg, Param);
        Target->DispatchNotify(m);
    }
}

// --- TLinkMan

TLinkMan::TLinkMan()
{
    MembersOnly = false;
    SkipSender = true;
}

void TLinkMan::SetCaptureValidSource(std::function<bool()> Source)
{
    captureValidSource() = std::move(Source);
}

void TLinkMan::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    Cfg.AddInt64(Prefix + "CT", m_centerTime);
    Cfg.AddInt64(Prefix + "AMI", m_activeMarker);
}

void TLinkMan::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    m_centerTime = Cfg.ReadInt64(Prefix + "CT", m_centerTime);
    m_activeMarker = ReadCfgInt(Cfg, Prefix + "AMI", m_activeMarker);
}

// The new value is stored before delivery, so a handler that sends the same value back is stopped
// by the equality test. Messages other than these two are dropped.
void TLinkMan::Notify(TNotifySender Sender, uint32_t Msg, int64_t Param)
{
    if (Msg == WM_KM_CENTERTIME) {
        const auto &source = captureValidSource();
        const bool valid = source ? source() : CaptureDataValid;
        // Without a valid capture any request becomes 0. The comparison uses the clamped time, so
        // two different times beyond the limit count as one change.
        const int64_t t = valid ? std::clamp(Param, -CenterTimeLimit, CenterTimeLimit) : 0;
        if (t == m_centerTime) {
            return;
        }
        m_centerTime = t;
        TNotifyLst::Notify(Sender, Msg, t);
    } else if (Msg == WM_KM_ACTIVEMARKER) {
        if (Param == m_activeMarker) {
            return;
        }
        m_activeMarker = static_cast<int32_t>(Param);
        TNotifyLst::Notify(Sender, Msg, Param);
    }
}

void TLinkMan::SetCenterTime(TNotifySender Sender, bool DoNotify, int64_t Time)
{
    m_centerTime = Time;
    if (DoNotify) {
        // Calls the base delivery directly: this class's Notify would find the time just stored
        // and return.
        TNotifyLst::Notify(Sender, WM_KM_CENTERTIME, Time);
    }
}

// --- TFocusMan

TFocusMan::TFocusMan()
{
    MembersOnly = true;
    SkipSender = true;
}

void TFocusMan::SetMainWaveViewSource(std::function<TNotifyReceiver *()> Source)
{
    mainWaveViewSource() = std::move(Source);
}

void TFocusMan::SetFocused(TNotifyReceiver *Window)
{
    if (!Window) {
        m_focused = nullptr;
        m_previous = nullptr;
        m_previousLinkGroup = -1;
    }
    // Focusing the same window again, or leaving one that is not linkable, keeps the previous
    // window and its group.
    if (m_focused && m_focused != Window && m_focused->IsLinkable()) {
        m_previous = m_focused;
        m_previousLinkGroup = m_focused->GetLinkGroup();
    }
    m_focused = Window;
    // A window that is not linkable inherits the last group: going from a window in group 2 to
    // such a window leaves 2 here.
    m_focusedLinkGroup =
        (Window && Window->IsLinkable()) ? Window->GetLinkGroup() : m_previousLinkGroup;
    if (Window) {
        if (Window->IsWaveformView()) {
            m_lastWaveView = Window;
        }
        Window->TakeInputFocus();
    }
    Notify(Window, WM_KM_FOCUSCHANGED, 0);
}

void TFocusMan::MouseWheel(bool Down)
{
    if (m_focused) {
        m_focused->WheelScroll(Down);
    }
}

void TFocusMan::Remove(TNotifyReceiver *Window)
{
    if (!Window) {
        return;
    }
    if (Window == m_lastWaveView) {
        const auto &source = mainWaveViewSource();
        TNotifyReceiver *main = source ? source() : nullptr;
        // The source may still name the window that is leaving, which must not be stored again.
        m_lastWaveView = main == Window ? nullptr : main;
    }
    if (Window == m_focused) {
        m_focused = nullptr;
    }
    // The previous window is kept as a reference only; it must not outlive its window.
    if (Window == m_previous) {
        m_previous = nullptr;
    }
    TNotifyLst::Remove(Window);
    // Runs after the base removal, so the first member cannot be the leaving window. Only the
    // pointer moves: no input focus is taken and no message is sent.
    if (!m_focused && Count() > 0) {
        m_focused = Members().front();
    }
}

void TFocusMan::Notify(TNotifySender Sender, uint32_t Msg, int64_t Param)
{
    TNotifyLst::Notify(Sender, Msg, Param);
}

} // namespace kel
