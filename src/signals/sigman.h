#pragma once

#include "core/NotifyListClass.h"
#include "core/channelmodes.h"
#include "core/tcolor.h"
#include "signals/sigevents.h"
#include "signals/sigfactory.h"
#include "signals/sigmanhooks.h"
#include "signals/signallist.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace kel {

class TCanvas;
class TLAData;
class Tcfg;
class TSignal;

// On: a decoded signal that cannot bind its decoder when enabled shows a message box.
extern bool SignalLoadMessages;

// Trigger modes
enum : uint8_t
{
    TRIGMODE_ALWAYS = 0,
    TRIGMODE_NEVER = 1,
    TRIGMODE_SIMPLE = 2,
    TRIGMODE_ADVANCED = 3,
};

// Simple-trigger conditions of a channel.
enum : uint8_t
{
    SMPL_HIGH = 0,
    SMPL_LOW = 1,
    SMPL_RISING = 2,
    SMPL_FALLING = 3,
    SMPL_EITHER = 4,
    SMPL_DONTCARE = 5,
    SMPL_DIFFER = 6, // read only: the channels of a mask differ
};

// A class filter of the signal menus: the signal's class itself, or (for the menu bar)
// also the classes derived from it.
struct TSignalClass
{
    const std::type_info *Type = nullptr;
    std::function<bool(const TSignal &)> IsKindOf;

    template <class T> static TSignalClass Of()
    {
        return {&typeid(T),
                [](const TSignal &S) { return dynamic_cast<const T *>(&S) != nullptr; }};
    }
};

using TMenuClick = std::function<void(QAction *Item)>;

// The one signal manager: owns the signal definitions (the list index is the signal
// number), makes one row list per owner and tells every list about each change through
// signal-change events. After each broadcast it posts REQ_VIEWCHANGED.
class TSigMan
{
public:
    TSigMan();
    ~TSigMan();
    TSigMan(const TSigMan &) = delete;
    TSigMan &operator=(const TSigMan &) = delete;

    // Lists. A window owner passes itself as Window as well; it joins the window notify
    // list. The manager owns the lists; RemoveSignalList frees the owner's list.
    TSignals *AddSignalList(const void *Owner, TNotifyReceiver *Window = nullptr);
    void RemoveSignalList(const void *Owner);
    int32_t SignalListCount() const { return static_cast<int32_t>(FSignalLists.size()); }
    TSignals *GetSignalList(int32_t Index) const;
    void NotifyWindows(TNotifySender Sender, uint32_t Msg, int64_t Param);
    // Handler of WM_KM_REBUILDSIGNALS.
    void WMRecalcSignals(TMessage &Msg);

    // Queries
    int32_t SignalCount() const { return static_cast<int32_t>(FSignals.size()); }
    TSignal *GetSignal(int32_t Number) const;
    int32_t IndexOfSignal(const TSignal *Signal) const;
    bool IsUniqueName(const QString &Name) const;
    int32_t IndexOfName(const QString &Name) const;
    int64_t GetUsedChannels() const;
    int64_t GetUsedChannelsExcept(const TSignal *Signal);
    bool FindFreeChannel(int64_t &FreeMask, int64_t &Bit) const;
    static QString TriggerModeText(int32_t Mode);
    uint8_t GetSimpleTriggerState(int64_t Mask) const;
    uint8_t GetSimpleTriggerMaskState(uint8_t &State, int64_t LowBit, int64_t HighBit,
                                      int64_t Mask) const;

    // Changes
    std::unique_ptr<TSignal> NewSignal(uint8_t Type, const QString &DecoderName);
    void AddNewSignal(const QString &Name, bool Enable, const QString &DecoderName, uint8_t Type,
                      bool CanDraw, bool Inverted, int64_t Mask);
    void CreateSignal(QObject *Form, uint8_t Type, const QString &Name);
    void DeleteSignal(int32_t Number);
    void DeleteAllSignals();
    void MoveSignal(int32_t From, int32_t To);
    // Runs the signal's editor in preview mode; with a settings form, keeps its recorded names
    // in step (and opens nothing when it has none to record).
    bool EditSignal(QWidget *Owner, bool &Changed, int32_t X, int32_t Y, int32_t Number);
    QString MakeUniqueName(const QString &Name) const;
    void SignalChanged(int32_t Number, uint8_t Code);
    void RevalidateSignal(int32_t Number, uint8_t Code);
    void RevalidateAllSignals(uint8_t Code, int32_t Index);
    void Broadcast(uint8_t Code, int32_t Index);
    void NotifyRowSignalFreed(TSignals *Sender, uint8_t Reason, TSignal *Signal);
    void ApplyDefaultColors(bool ForceColor, bool ForceBackground, bool SendEvents);

    // Trigger mode and simple trigger
    void SetTriggerMode(uint8_t Mode);
    void ClearSimpleTrigger(bool SendEvent);
    bool SetSimpleTriggerChannels(uint8_t Condition, bool SendEvent, int64_t Mask);
    void ShowTriggerModeSelector();
    void ShowSimpleTriggerConfig(TSignal *Signal);
    void FlyFormClosed(QWidget *Form);

    // Whole set
    void ClearAllData();
    void RebuildAllSignals();
    void BuildChannelUseTable(TChannelModes &Table) const;
    void CheckAllCaptureData();
    void SaveToCfg(Tcfg &Cfg) const;
    void LoadFromCfg(const Tcfg &Cfg);
    void EnableLoadedSignals();

    // Menus. The items' data is the signal number; each item carries the themed draw and
    // measure handlers (SetMenuItemHandlers).
    static void BuildSignalMenu(TSigMan *Manager, QMenu *Parent, const TMenuClick &OnClick,
                                const TSignalClass *ClassFilter, int32_t KindFilter, int32_t Start);
    static void BuildSignalPopupMenu(TSigMan *Manager, QMenu *Popup, const TMenuClick &OnClick,
                                     const TSignalClass *ClassFilter, int32_t KindFilter,
                                     int32_t Start);
    static void MenuItemDraw(TCanvas *Canvas, QAction *Item, const QRect &Rect, uint32_t State);
    static void MenuItemMeasure(TCanvas *Canvas, QAction *Item, int &Width, int &Height);

    // Whether the application is closing: nothing is sent then.
    bool Closing() const;

    int64_t UsedExceptMask = 0;
    uint8_t TriggerMode = TRIGMODE_ALWAYS;
    QString TriggerModeName;
    int64_t smplHL = 0;
    int64_t smplEE = 0;
    int64_t smplIG = 0;
    int64_t smplTM = 0;
    TLAData *CaptureData = nullptr; // not owned
    TNotifyLst WindowNotifyList;
    TColor DefaultBgColor = 0;
    TColor DefaultColor = 0;
    bool EditInProgress = false;
    TSignal *HotSignal = nullptr;
    int32_t HotSeries = 0;
    QPointer<QWidget> FlyForm;

    // Upper services, filled by the shell; tests use fakes.
    TSetupForm *Setup = nullptr;
    TTriggerPopups Popups;
    // Replaces the application-closing test (tests).
    std::function<bool()> ClosingSource;

private:
    enum class FlyKind
    {
        None,
        ModeSelector,
        SimpleConfig
    };
    void closeFlyForm();
    TFlyCloseCallback flyCallback();
    void loadEntry(const Tcfg &Entry, int64_t AllChannels);

    std::vector<std::unique_ptr<TSignal>> FSignals;
    std::vector<std::unique_ptr<TSignals>> FSignalLists;
    FlyKind FFlyKind = FlyKind::None;
    const TSignal *FFlyObject = nullptr;
};

// Owner-draw handlers of one menu item; a themed menu style reads them from the action.
struct TMenuItemHandlers
{
    void (*Draw)(TCanvas *Canvas, QAction *Item, const QRect &Rect, uint32_t State) = nullptr;
    void (*Measure)(TCanvas *Canvas, QAction *Item, int &Width, int &Height) = nullptr;
};
void SetMenuItemHandlers(QAction *Item, const TMenuItemHandlers &Handlers);
TMenuItemHandlers GetMenuItemHandlers(const QAction *Item);

} // namespace kel
