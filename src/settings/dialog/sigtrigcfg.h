#pragma once

// The "Project Settings" dialog: pages for the signal definitions, the hardware trigger, the
// analyser options and the acquisition options. It is also a service of the whole program: it
// checks the setup and programs the trigger before every capture, holds the project's named
// trigger configurations and writes and reads the project section "Triggers".
//
// Notes on this unit:
//
// Units: the check and the shell of the form here, the configurations in sigtrigcfg_configs.cpp,
// the hardware triggers page in sigtrigcfg_trigpage.cpp (its plain rules in sigtrigcfgview.h).
// The main form reaches the dialog through the settings seam (sigtrigcfgservice.h).
//
// A successful programming marks the driver's configuration to be sent, also when nothing was
// pending: a project load may have replaced the trigger of a driver that had sent its
// configuration already, and the device's checksum skips a configuration that did not change. A
// failed compile leaves the driver's configuration as it was.
//
// The check's pending changes post nothing (the form is busy); the Apply button shows the outcome
// when the check ends.
//
// The shell's names for the form's flags map onto these: setup-changed is the changes-pending
// flag (SetChangesPending), post-load is the hold flag (SetHold), history-display-stale is
// TSettingsService::HistoryDisplayStale.
//
// A configuration's caption may not become empty, blank or "Invalid": the load drops
// configurations without a usable caption, so such a rename would lose the design.
//
// Message boxes, the save query and the rename box run through TAniman, so tests answer them
// with its ModalRunner.
//
// The form is its own top-level window (the service owns it), kept above its owner window, the
// main form, as the window system's transient of it. It first shows at a size that holds the
// whole trigger schematic, shrunk into the screen's work area; the grip in its corner resizes
// it, and hiding keeps its place and size for the next showing.

#include "core/NotifyListClass.h"
#include "settings/dialog/trigobj.h"
#include "signals/sigmanhooks.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QCheckBox;
class QTabWidget;

namespace kel {

class TAcqOptionsPage;
class TAniman;
class TCapman;
class Tcfgopframe1;
class Tcfg;
class TcfgObjList;
class TKMobj;
class TParrot;
class TSigMan;
class TSignals;
class TMatchRemap;
class TSigDefsPage;

// Page indexes of STpages.
namespace stpage {
constexpr int Signals = 0, Triggers = 1, Analyzer = 2, Acquisition = 3;
} // namespace stpage

class TSTsetup : public QWidget, public TtrigobjHost, public TSetupForm, public TNotifyReceiver
{
public:
    TSTsetup(TAniman *Animan, TParrot *Parrot, QWidget *Parent = nullptr);
    ~TSTsetup() override;

    // Binding.
    void SetSigMan(TSigMan *SigMan);
    TSigMan *SigMan() const { return FSigMan; }
    void SetCaptureController(TKMobj *Capture);
    TKMobj *CaptureController() const { return FCapture; }
    // The capture history the acquisition options page shows and limits.
    void SetHistory(TCapman *History);
    // Shows the cable pin-out window ("Cable Connector Pinout").
    std::function<void()> ShowPinout;
    // Lays an open pin-out window out for the loaded project's hardware mode.
    std::function<void()> UpdatePinout;
    TAcqOptionsPage *AcquisitionPage() const { return FAcqPage; }

    // The Apply state.
    void SetChangesPending(bool Pending) override;
    bool ChangesPending() const { return FChangesPending; }
    void SetTriggerChanged(bool Changed);
    bool TriggerChanged() const { return FTriggerChanged; }
    void SetHold(bool Hold) { FHold = Hold; }
    bool Hold() const { return FHold; }
    void SetBusy(bool Busy) { FBusy = Busy; }
    bool ForceSave = false;

    // The window the form stays above (the main form).
    void SetOwnerWindow(QWidget *Owner) { FOwner = Owner; }
    QWidget *OwnerWindow() const { return FOwner; }

    // Pages.
    void ShowPage(int Index);
    int ActivePage() const;

    // Pre-capture check: -1 loading or no signal, 0 ready, 1 trigger not programmed, 2 no
    // enabled channel, 3 trigger does not fit the hardware.
    int32_t CheckBeforeCapture(bool ShowMessages) override;
    int32_t ProgramTrigger();
    // Apply: the check, then the diagram is stored silently.
    void ApplyNow();
    // OK and the close button; false when the dialog stays open.
    bool CloseQuery();

    // Named trigger configurations.
    void SelectConfig(int Index);
    int AddDefaultConfig();
    void LoadTriggerConfig(Tcfg &Config);
    void SaveDiagramToConfig(Tcfg &Config);
    bool ConfirmSaveTriggerConfig();
    void RestoreSelection(const Tcfg &Section);
    // Configuration bar and list.
    void NewConfigClick();
    void CopyConfigClick();
    void DeleteConfigClick();
    void RenameConfigClick();
    void ConfigListClick(int Index);
    TcfgObjList *Configs() const { return FConfigs.get(); }
    int CurrentConfig() const { return FCurrentConfig; }
    int MatchUnitCount() const { return FMatchUnitCount; }

    // Persistence of "Triggers".
    void SaveToCfg(Tcfg &Section);
    void LoadFromCfg(const Tcfg &Section, bool HardwareChanged, uint32_t HardwareId,
                     uint32_t FileHardwareId);

    // Signals.
    void SignalListEvent(uint8_t Code, int32_t Index);
    TSignals *SignalList() override { return FSignals; }
    bool SaveSignalNames() override;
    bool RenameSignal(int32_t Row, const QString &NewName) override;
    void RemapTriggerSignals() override;
    void RefreshSignals(bool Quiet) override;
    bool SaveNewSignalNames();
    int32_t LookupNewSignalIndex(int32_t OldRow) const;
    void RecomputeAllMatchUnits();
    void RefreshSignalGrid();
    // Older projects and other hardware.
    void BuildSignalIndexMap(bool OldLayout);
    void UpgradeMatchUnits();
    TMatchRemap &Remap() { return *FRemap; }
    bool SignalGridVisible() const { return FGridVisible; }

    // Hardware triggers page.
    void ShowTriggerMode();
    void SetFormulaMode(int Mode) override;
    int FormulaMode() const override { return FFormulaMode; }
    void SetTriggerEditing(bool Opening) override;
    void EndObjectEdit(TtrigBaseObj *Clicked) override;
    void UpdateFormulaView(TtrigBaseObj *Object, bool Rebuild);
    void DiagramSelectionChanged(TtrigBaseObj *Object);
    void DiagramChanged(TtrigBaseObj *Object);
    void FormulaModeRequested(int Mode);
    void SetMatchStyle(uint8_t Style);
    void RebuildMatchUnits() override;
    void PopupMatchMenu(TtrigBaseObj *Unit, const QPoint &Screen) override;
    void RepaintFormula() override;
    bool Editing() const override { return FEditing; }
    bool Updating() const override { return FUpdating; }
    void FormulaListClick(int Row);
    void FormulaListDblClick();
    void FormulaListKey(int Key);
    void HintDisableClick(bool Checked);
    // Delete and Escape on the triggers page.
    void TriggerPageKey(int Key);
    int OpenObjectEditors() const { return FOpenEditors; }
    // Highlight class per formula line.
    const std::vector<int> &FormulaClasses() const { return FFormulaClasses; }

    // The analyser options page's question about unapplied option changes (the run buttons,
    // the tab switch, OK and the close ask it); true: the user stays.
    bool ConfirmUnsavedOptions();
    // Analyser options page glue: the driver's groups after it was created, freed before it
    // is replaced, the driver's last group shown with the page, buffer options reloaded after a
    // run state change, and the page's Apply, which applies the project settings.
    void AttachHardwareOptions();
    void ClearAnalyzerOptions();
    void RefreshAnalyzerOptions();
    void RunStateChanged();
    void AnalyzerOptionsApplied();
    // After a memory-buffer option was applied or reloaded: the program-wide captured-data flag
    // follows the capture store.
    void RefreshCaptureHeldFlag();
    // WM_KM_CHANNELLEVELS while the dialog is the live-levels receiver: the signal page's
    // channel header or the analyser options page's threshold strips show the levels.
    void DispatchNotify(TMessage &Msg) override;

    Ttrigobj *trigobj1 = nullptr;
    TSigDefsPage *SigPage = nullptr;
    Tcfgopframe1 *cfgopframe11 = nullptr;
    QTabWidget *STpages = nullptr;
    QPushButton *Bapplynow = nullptr;
    QPushButton *bok = nullptr;
    QPushButton *Bclose = nullptr;
    QListWidget *CBtcselect = nullptr;
    QListWidget *Fview = nullptr;
    QLabel *Labtrigmode = nullptr;
    QLabel *Labtrigmodeinfo = nullptr;
    QLabel *Labtrigconfig = nullptr;
    QLabel *Labformulamode = nullptr;
    QCheckBox *CK_hintdisable = nullptr;
    QWidget *Pantrigadv = nullptr;
    QWidget *Panadvcfgs = nullptr;
    QWidget *Panformula = nullptr;
    QMenu *KMCMatchpop = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void buildForm();
    QWidget *buildTriggerPage();
    void buildMatchMenu();
    void refreshConfigList();
    void clearFormulaList();
    void scrollFormulaList(int OldTop);
    bool renameCurrent(bool AskOnly);
    int messageBox(const QString &Text, bool WithIgnore);

    TAniman *FAniman;
    TParrot *FParrot;
    TSigMan *FSigMan = nullptr;
    TSignals *FSignals = nullptr;
    TKMobj *FCapture = nullptr;
    TAcqOptionsPage *FAcqPage = nullptr;
    std::unique_ptr<TcfgObjList> FConfigs;
    std::unique_ptr<TMatchRemap> FRemap;
    int FCurrentConfig = -1;
    bool FTriggerChanged = false;
    bool FChangesPending = false;
    bool FHold = true;
    bool FBusy = true;
    bool FDiagramLoading = false;
    bool FUpdating = false;
    bool FGridVisible = false;
    bool FHintsOff = false;
    int FShownPage = -1;        // the page before a switch, to refuse it
    bool FRefusingPage = false; // the switch back is under way
    int FMatchUnitCount = 0;
    int FOpenEditors = 0;
    bool FEditing = false;
    int FFormulaMode = 0;
    TtrigBaseObj *FFormulaObject = nullptr;
    int FFormulaLine = 0;
    TtrigBaseObj *FFormulaBlock = nullptr;
    std::vector<int> FFormulaClasses;
    int FBlockEnd = -1;
    bool FFormulaBusy = false;
    bool FConfigListBusy = false;
    TtrigBaseObj *FMenuUnit = nullptr;
    QPoint FDragOrigin{-1, -1};
    QPointer<QWidget> FOwner;
    bool FPlaced = false; // shown once, fitted into the screen
    void attachOwner();
    // The formula list takes the master's lines when a change made them differ.
    void syncFormulaTexts();
};

} // namespace kel
