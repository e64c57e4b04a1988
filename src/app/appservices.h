#pragma once

// What the main form uses of the search manager, the project-settings form and the
// export dialogs. Each service has a default that does the least its callers need, so the
// program runs before those subsystems exist; they replace the defaults when the main form
// creates them.

#include "core/kmmessages.h"
#include "platform/eventsound.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>

class QWidget;

namespace kel {

class TKMobj;
class Tcfg;

// The search manager as the shell sees it.
class TSearchService
{
public:
    virtual ~TSearchService() = default;
    // A new capture is in the store; auto searches vote meanwhile.
    virtual void DataChanged(int32_t Value) { (void)Value; }
    virtual void ApplyStoredDefinitions() {}
    // The value a REQ_DELETESEARCH request carries.
    virtual void DeleteSearch(int32_t Value) { (void)Value; }
    // Messages the main form passes on (WM_KM_THEMECHANGED).
    virtual void Dispatch(TMessage &Msg) { (void)Msg; }
    // The "Auto Search History" dialog at a screen point.
    virtual void ShowHistorySearch(const QPoint &At) { (void)At; }
    // The main menu's "&Search": the search names by index, a new search for a signal
    // (NewSrch1Click) and the editor of a search. Unavailable: the menu is disabled.
    virtual bool Available() const { return false; }
    virtual QStringList GetNames() const { return {}; }
    virtual void NewSearchForSignal(int32_t SignalIndex) { (void)SignalIndex; }
    virtual void EditSearch(int32_t Index) { (void)Index; }
    // Runs a search (Index -1 the current one) in a direction (0 back, 1 forward) from the
    // centre of a link group (-1 the one of the last focused view) or from its marker.
    virtual void RunSearch(uint8_t Direction, int32_t Index, int32_t LinkGroup)
    {
        (void)Direction;
        (void)Index;
        (void)LinkGroup;
    }
    // The current search exists and can run.
    virtual bool CurrentSearchReady() const { return false; }
    // " " + name + " " of the current search, "- not selected -" without one.
    virtual QString CurrentSearchName() const { return QStringLiteral("- not selected -"); }
    // The project section "Searches".
    virtual void SaveToCfg(Tcfg &Cfg) { (void)Cfg; }
    virtual void LoadFromCfg(const Tcfg &Cfg) { (void)Cfg; }
};

// The project-settings form as the shell sees it.
class TSettingsService
{
public:
    virtual ~TSettingsService() = default;
    virtual void SetCaptureController(TKMobj *Controller) { (void)Controller; }
    // Shows the form on a page (-1 keeps the page).
    virtual void ShowPage(int32_t Page) { (void)Page; }
    // The page shown while the form is visible, -1 when it is hidden.
    virtual int32_t VisiblePage() const { return -1; }
    // 0 ready; any other value stops the run.
    virtual int32_t CheckBeforeCapture(bool ShowMessages)
    {
        (void)ShowMessages;
        return 0;
    }
    // Before a run: 0 lets it start (the check when the setup changed, then unsaved trigger
    // changes are stored).
    virtual int32_t PrepareRun() { return CheckBeforeCapture(true); }
    // True while the main form's least check (signals exist) stands in for the full one.
    virtual bool ShellChecksCapture() const { return true; }
    // Set while a project or a stored capture is loaded and its signals re-derived.
    virtual void SetHold(bool Hold) { (void)Hold; }
    virtual void RunStateChanged() {}
    virtual void RefreshSignalGrid() {}
    virtual void SetChangesPending(bool Pending) { (void)Pending; }
    virtual void UpdateHistoryStats() {}
    virtual void UpdateHistoryButtons() {}
    virtual void BuildSignalIndexMap(bool OldLayout) { (void)OldLayout; }
    virtual void UpgradeMatchUnits() {}
    virtual void RebuildMatchUnits() {}
    virtual void ApplyStoredFormulaMode() {}
    virtual void RefreshAnalyzerOptions() {}
    virtual void AttachHardwareOptions() {}
    virtual void ClearAnalyzerOptions() {}
    // The project's "Triggers" section; False when the service keeps no definitions (the
    // project store then writes back the lines it read). Convert: the project moves from
    // the analyser StoredId to TargetId.
    virtual bool SaveToCfg(Tcfg &Cfg)
    {
        (void)Cfg;
        return false;
    }
    virtual bool LoadFromCfg(const Tcfg &Cfg, bool Convert, uint32_t TargetId, uint32_t StoredId)
    {
        (void)Cfg;
        (void)Convert;
        (void)TargetId;
        (void)StoredId;
        return false;
    }
    // Messages dispatched to the form (WM_KM_NEWCAPTURE, WM_KM_THEMECHANGED,
    // WM_KM_CHANNELLEVELS, WM_KM_SETUPCHANGED).
    virtual void Dispatch(TMessage &Msg) { (void)Msg; }
    // The capture-history figures need refreshing.
    bool HistoryDisplayStale = false;
};

// What the pre-capture check has programmed: the signal manager's trigger mode (0 always,
// 1 never, 2 simple, 3 advanced), the channels of the enabled signals and the simple trigger's
// words.
struct TTriggerRequest
{
    uint8_t Mode = 0;
    uint64_t ChannelMask = 0;
    uint64_t SmplIG = 0, SmplHL = 0, SmplEE = 0, SmplTM = 0;
};

// Programs the trigger into the capture controller's driver; the default leaves the driver's
// own trigger.
class TTriggerService
{
public:
    virtual ~TTriggerService() = default;
    // 0 programmed; 1 not, with the reason in Error.
    virtual int32_t ProgramTrigger(TKMobj *Controller, const TTriggerRequest &Request,
                                   QString &Error)
    {
        (void)Controller;
        (void)Request;
        Error.clear();
        return 0;
    }
};

// Sounds by application alias ("KMSelect", "KMTrigger", "KMQuery"); an empty alias stops
// the sound playing. The default plays nothing.
class TSoundService
{
public:
    virtual ~TSoundService() = default;
    virtual void Play(const QString &Alias) { (void)Alias; }
};

// The desktop's event sounds (silent where there is no sound device).
class TDesktopSoundService : public TSoundService
{
public:
    void Play(const QString &Alias) override { FSounds.Play(Alias); }

private:
    TEventSounds FSounds;
};

} // namespace kel
