#pragma once

// Notes on this unit:
//
// Lists hold TNotifyReceivers: the abstract receiver the analysis-window base class implements
// (message dispatch, linkable flag and link group, waveform-class test, input focus, wheel step).
// A receiver leaves every list when it is destroyed, and a list forgets its members and partners
// when it is destroyed, so no list holds a dangling window. Delivery works on a snapshot and skips
// members that left meanwhile, so handlers may notify again, join, leave or close.
//
// TNotifySender says who notifies: a window, nobody, or the list itself (broadcast: no sender
// filter, not passed back to the partner). This keeps pointer identity right for windows with
// several base classes.
//
// The capture-valid flag of the centre-time clamp and the main waveform view are hooks
// (TLinkMan::SetCaptureValidSource, TFocusMan::SetMainWaveViewSource) filled by the main form;
// without a source the clamp reads CaptureDataValid (core/shellglobals.h). LinkGroups is the
// global list of the four groups.

#include "core/kmmessages.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kel {

class Tcfg;
class TNotifyLst;
class TLinkMan;

// Link group of a window that is a member of all four groups.
constexpr int32_t LINKGROUP_ALL = -256;

// What a notification list needs of a window. The analysis-window base class implements
// it; a receiver leaves every list it is still in when it is destroyed, so no list ever
// holds a window that is gone.
class TNotifyReceiver
{
public:
    TNotifyReceiver() = default;
    TNotifyReceiver(const TNotifyReceiver &) = delete;
    TNotifyReceiver &operator=(const TNotifyReceiver &) = delete;
    virtual ~TNotifyReceiver();

    // The window's own message dispatch; called synchronously, the result is not read.
    virtual void DispatchNotify(TMessage &Msg) = 0;
    // Whether the window takes part in link groups, and its group (0..3, -1 none,
    // LINKGROUP_ALL).
    virtual bool IsLinkable() const { return false; }
    virtual int32_t GetLinkGroup() const { return -1; }
    // The waveform-window class test of the focus tracker.
    virtual bool IsWaveformView() const { return false; }
    virtual void TakeInputFocus() {}
    // One mouse-wheel step.
    virtual void WheelScroll(bool Down) { (void)Down; }

private:
    friend class TNotifyLst;
    std::vector<TNotifyLst *> m_lists;
};

// Who notifies: a window (member or not), nobody, or a list itself (a broadcast, to
// which no sender filter applies and which a list does not pass back to its partner).
class TNotifySender
{
public:
    TNotifySender(TNotifyReceiver *Window = nullptr) : m_window(Window) {}
    TNotifySender(std::nullptr_t) {}
    static TNotifySender List(const TNotifyLst *L)
    {
        TNotifySender s;
        s.m_list = L;
        return s;
    }
    TNotifyReceiver *Window() const { return m_window; }
    bool IsList(const TNotifyLst *L) const { return m_list != nullptr && m_list == L; }

private:
    TNotifyReceiver *m_window = nullptr;
    const TNotifyLst *m_list = nullptr;
};

// A list of windows to which a window message is dispatched synchronously. The windows
// are not owned.
class TNotifyLst
{
public:
    TNotifyLst();
    TNotifyLst(const TNotifyLst &) = delete;
    TNotifyLst &operator=(const TNotifyLst &) = delete;
    virtual ~TNotifyLst();

    // Persistence of the lists that have state; the plain list stores nothing.
    virtual void SaveToCfg(Tcfg &Cfg, const QString &Prefix);
    virtual void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix);
    // Takes the window out of the list; never frees it.
    virtual void Remove(TNotifyReceiver *Window);
    virtual void Notify(TNotifySender Sender, uint32_t Msg, int64_t Param);
    // Dispatches to Target only, when it is a member. Sender is not used.
    virtual void SendTo(TNotifySender Sender, TNotifyReceiver *Target, uint32_t Msg, int64_t Param);

    // Appends the window unless it is already a member.
    void Add(TNotifyReceiver *Window);
    // Notify with the list itself as sender.
    void Broadcast(uint32_t Msg, int64_t Param);

    bool Contains(const TNotifyReceiver *Window) const;
    int Count() const { return static_cast<int>(m_members.size()); }
    const std::vector<TNotifyReceiver *> &Members() const { return m_members; }

    // When set, a notification from a sender outside the list is dropped.
    bool MembersOnly = true;
    // When set, the sender does not receive its own notification.
    bool SkipSender = true;

    // A link group that receives every notification of this list as well (waveform
    // groups 1 and 2 while linked). The partner is forgotten when it is destroyed.
    void SetPartner(TLinkMan *Partner);
    TLinkMan *Partner() const { return m_partner; }

private:
    void detach(TNotifyReceiver *Window);

    std::vector<TNotifyReceiver *> m_members;
    TLinkMan *m_partner = nullptr;
    std::vector<TNotifyLst *> m_partnerOf; // lists that have this one as partner
};

// One link group: passes on only real changes of the group's centre time and active
// marker index. Any window may move it (members only off); the mover is not told again.
class TLinkMan : public TNotifyLst
{
public:
    TLinkMan();

    // Appends Prefix + "CT" and Prefix + "AMI".
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    // Reads both keys with the current values as defaults.
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix) override;
    void Notify(TNotifySender Sender, uint32_t Msg, int64_t Param) override;

    // Stores Time without any test; with DoNotify passes it to the members unfiltered.
    void SetCenterTime(TNotifySender Sender, bool DoNotify, int64_t Time);

    int64_t CenterTime() const { return m_centerTime; }
    int32_t ActiveMarkerIndex() const { return m_activeMarker; }
    // Stores the index without telling the members (the markers announce it themselves).
    void SetActiveMarkerIndex(int32_t Index) { m_activeMarker = Index; }

    // Symmetric centre-time limit of link groups.
    static constexpr int64_t CenterTimeLimit = 151'200'000'000'000'001LL;

    // The capture controller's capture-valid flag; without a source the shell's copy of
    // the store's valid flag (CaptureDataValid) is read.
    static void SetCaptureValidSource(std::function<bool()> Source);

private:
    int64_t m_centerTime = 0;
    int32_t m_activeMarker = 0;
};

// The four link groups (indexes 0 to 3, shown as groups 1 to 4); created and freed by the
// main form, read by the markers.
extern std::vector<std::unique_ptr<TLinkMan>> LinkGroups;
// Group Index of LinkGroups, null when there is none.
TLinkMan *GetLinkGroup(int32_t Index);

// The one tracker of the focused analysis window.
class TFocusMan : public TNotifyLst
{
public:
    TFocusMan();

    void Remove(TNotifyReceiver *Window) override;
    void Notify(TNotifySender Sender, uint32_t Msg, int64_t Param) override;

    void SetFocused(TNotifyReceiver *Window);
    // One wheel step to the focused window.
    void MouseWheel(bool Down);

    TNotifyReceiver *FocusedWindow() const { return m_focused; }
    TNotifyReceiver *PreviousWindow() const { return m_previous; }
    int32_t PreviousLinkGroup() const { return m_previousLinkGroup; }
    TNotifyReceiver *LastWaveView() const { return m_lastWaveView; }
    int32_t FocusedLinkGroup() const { return m_focusedLinkGroup; }
    // Set by a window that changes its link group.
    void SetFocusedLinkGroup(int32_t Group) { m_focusedLinkGroup = Group; }

    // The main waveform view (the first one, kept by the waveform subsystem).
    static void SetMainWaveViewSource(std::function<TNotifyReceiver *()> Source);

private:
    TNotifyReceiver *m_focused = nullptr;
    TNotifyReceiver *m_previous = nullptr;
    int32_t m_previousLinkGroup = -1;
    TNotifyReceiver *m_lastWaveView = nullptr;
    int32_t m_focusedLinkGroup = -1;
};

} // namespace kel
