#pragma once

// Notes on this unit:
//
// - `Main.h`: `TForm1` is the composition root. It creates the managers in the order of the
//   start-up steps and frees them in the order of the shutdown (`LifecycleLog` reports each step
//   for tests); `TForm1::TOptions` lets tests build it without timers, USB watcher or start-up
//   steps and call `Timer1Timer` by hand. The start-up steps (`FormShow`) run from a zero-delay
//   timer at the first showing, inside the event loop. The implementation is split by concern:
//   `Main.cpp` (lifecycle, close, power, exceptions), `Main_dispatch.cpp` (main timer and the
//   request codes), `Main_hardware.cpp` (driver object, LEDs, arrival and removal),
//   `Main_tables.cpp` (time references, measurement items, signal kinds).
// - Services of the subsystems above the shell (`appservices.h`: search manager, project
//   settings, sounds) start as defaults that do nothing; their subsystems install real ones.
//   Project open and save are `OpenProjectHook` and `SaveProjectFileHook`; without a project
//   reader, opening makes an untitled project for the first attached analyser (the KMC20 without
//   one), so the program runs fully without a device (an unconnected driver, " No Device").
// - Dispatcher decisions: an exception in a request is logged and reported through the
//   status-window service; only a USB or bridge exception disconnects the analyser. Save, close
//   and terminate requests refused by a full queue are posted again on the next turn. A failed
//   save before closing (autosave, or the deferred close) cancels the close. `REQ_OPENSTATUSWIN`
//   opens a window only when none is open. A reopened project (mode change) is marked modified
//   instead of being written back at once, so its embedded capture is never dropped without a
//   question. A vetoed suspend is handled like a resume. Queued windows are guarded pointers;
//   `REQ_RAISEWINDOW` raises the queued window itself, never a namesake.
// - `REQ_TERMINATE` disconnects the driver, sets `AppClosing`, closes the windows and quits the
//   event loop; the form is then destroyed by `main`.
// - Drivers come from the table of `acquisition/hwfactory.h`. `OtherModelId` is recomputed from the
//   attached-analyser counters (`usbcounts.h`) on every arrival and removal. An unknown id leaves
//   an empty capture store.
// - Session registration has no Linux counterpart and is left out.
// - The application context (`appcontext.h`) is filled at the end of `FormCreate` and emptied first
//   in `FormDestroy`; the request table (`Requests`) is filled there too, each `Main_*.cpp`
//   registering its own codes (`RegisterRequests` in `Main_dispatch.cpp` lists them). The device
//   layer's status hook (`acquisitionui/devicestatusui.h`) lives as long as `TAniman`.
// - Project commands (`Main_project.cpp`): open modes, protected locations, Save As and the recent
//   list (KM.ini [MRU]). The temporary project and its captures are emptied only once a new-project
//   choice is final (after the file, template or analyser was chosen), so a cancelled choice keeps
//   the untitled work. Only a reopen after a mode change marks the project modified (its capture
//   was dropped); a reopen after Save As does not. File dialogs, the analyser and template choices
//   and the selection dialog are hooks (tests answer them); `projectselect.h` is the selection
//   dialog, `Main_toolbar.cpp` the project bar (its "Add a New Signal ..." runs `createsigpopup.h`
//   under the button). The pin-out window (`pinout.h`, `ShowPinoutWindow`) is opened by the project
//   settings and the signal editors. Exit that the close query refuses leaves `AppClosing` cleared.
// - Run control (`Main_run.cpp`): the votes of auto searches and decoders on a new capture are the
//   `KeepCaptureRequested`, `DiscardCaptureRequested` and `StopCaptureRequested` flags of
//   `core/shellglobals.h` (keep wins over discard; stop aborts the run). Until the settings
//   subsystem replaces it, the pre-capture check is `LeastCaptureCheck` (signals must exist; their
//   channel use goes with the capture), and the trigger service (filled by the program with
//   `trigger/trigprogram.h`) programs the trigger of the signal manager's mode; without it the
//   driver keeps its own trigger. A capture whose file cannot be written stays displayed and valid,
//   is marked not stored and is not counted as stored. The capture-status window of a run is opened
//   without blocking the other windows (options bit 0 on top of the bar style): the form's Abort,
//   the commands that abort a running capture first (save, export, clone) and the wheel lock of
//   `CaptureWindowLive` all need a usable form; Stop stays on the status window (its button, close
//   button, Esc and S).
// - Main menu (`Main_menu.cpp`): commands of the subsystems above the shell are registered in
//   `MenuCommands` under the item's name (an item without one is disabled); new-window items create
//   the window class of their name through the window manager (`TWinMan::CreateWindowByName`). Tab
//   windows are listed in the window lists even when no other window is, so windows inside tabs
//   stay reachable.
// - Layout (`Main_layout.cpp`, limits in `mainlayout.h`): the panel grid is nested splitters whose
//   children's minimum sizes carry the centre's minimum; the splitter limits and the snap below 60
//   pixels are applied on every user move. Loaded panel sizes are limited to the window. The
//   project's "MainWindow" section starts with the form's placement keys (`SaveFormPos` without
//   prefix), taken when the project is saved; a file without a valid placement leaves the window
//   where it is. The window's minimum is 972 x 488; a left drag on the top bar's logo moves it.
//   `CreateMainWaveViews` takes the two built-in views from `MainWaveViewFactory` and docks them
//   into `WCDock1` and `WCDock2`.
// - Example projects: the build runs `tools/mkexamples`, which makes each project through this form
//   and the project writer (`TProjectStore`) into the Examples folder beside the program: one per
//   simulated model (KMC20, KMC50, KME09, KME18), with the counter bus on channels 0-7, the serial
//   line on channel 8 and its ASYNC decoding at the simulator's 32 samples per bit. They hold no
//   capture; `scripts/run.sh` opens the KMC50 one. The program registers the decoded signal kind at
//   start (`RegisterParsedSignalKind` in `main`).

// The main form: the program's composition root. It creates every long-lived manager in
// a fixed order, fills the hooks of the lower subsystems, runs the 50 ms main timer with
// the deferred request dispatcher, owns the analyser's driver through the capture
// controller and frees everything in the reverse of a fixed order.

#include "acquisition/U_Usb.h"
#include "app/appcontext.h"
#include "app/appservices.h"
#include "app/mainlayout.h"
#include "core/kmmessages.h"
#include "coreui/formpos.h"
#include "platform/power.h"
#include "windows/kmdockwin.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QImage;
class QBoxLayout;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;
class QWidget;

namespace kel {

class TAniman;
class TAnimanDeviceStatus;
class TCapman;
class TDockModel;
class TDockSite;
class TDockUtils;
class TComponentUSB;
class TFocusMan;
class TKMobj;
class TLAData;
class TLinkMan;
class TMarkers;
class TPlugins;
class TSigMan;
class TSignal;
class TParrot;
class TWinMan;
class TPowerWatcher;
class Tbasekmform;
class Tsplashnote;
class Tcfg;
struct TRequerecord;

// Global state of the main form that other units read.
extern bool DispatcherBusy;        // the main timer is running a deferred request
extern uint32_t CurrentHardwareId; // the open driver's hardware id and sample mode
extern int32_t CurrentHwMode;
extern QString HardwareLabel; // "No Hardware", or model name + " (" + mode name + ")"
extern bool TriggerSoundArmed;
// Run control (Main_run.cpp).
extern bool PreviewActive;       // the capture controller is in Preview
extern bool NewCaptureDiscarded; // the last new capture of the run was not stored
extern int64_t RunCaptureCount;  // captures taken and stored in the current run
extern int64_t RunStoredCount;
extern int64_t RunStartTime; // NowMs() at the run's start
void ResetRunGlobals();
void ResetMainFormGlobals();

// Receives one line per step of the main form's creation and destruction (tests).
extern std::function<void(const QString &Step)> LifecycleLog;

// Status texts of the hardware states (" No Device" for states without one).
QString HardwareStateText(int32_t State);

// The explanation shown when storing a capture reached a history limit (flags 1 count,
// 2 size, 4 free space, 8 safety minimum).
QString StoreLimitMessage(uint8_t RunState, int32_t Flags, int64_t StoredCount,
                          const QString &HistorySize, const QString &FreeLimit);

// Line-by-line comparison of two stores, ignoring letter case; False for different counts.
bool CfgLinesEqual(const Tcfg &A, const Tcfg &B);

class TForm1 : public QMainWindow, public TServiceHost
{
public:
    struct TOptions
    {
        // Timers run by themselves (the program); tests call Timer1Timer by hand.
        bool StartTimers = true;
        // Watch USB arrivals and removals, and system sleep.
        bool WatchUsb = true;
        // Run FormShow from a zero-delay timer at the first showing.
        bool AutoFormShow = true;
    };

    TForm1();
    explicit TForm1(const TOptions &Options);
    ~TForm1() override;

    // Lifecycle (the handlers of the form's events).
    void FormShow();
    bool FormCloseQuery();

    // Managers, one instance each for the whole run.
    TLAData *LAData() const { return FLAData.get(); }
    TAniman *Animan() const { return FAniman.get(); }
    TKMobj *KMobj() const { return FKMobj.get(); }
    TPlugins *Plugins() const { return FPlugins.get(); }
    TSigMan *SigMan() const { return FSigMan.get(); }
    TCapman *Capman() const { return FCapman.get(); }
    TFocusMan *FocusMan() const { return FFocusMan.get(); }
    TMarkers *Markers() const { return FMarkers.get(); }
    TParrot *Parrot() const { return FParrot.get(); }
    TWinMan *WinMan() const { return FWinMan.get(); }
    TComponentUSB *USBWatcher() const { return FUSB.data(); }

    // Services of the upper subsystems; each starts with its least-behaviour default.
    TSearchService &Search() override { return *FSearch; }
    TSettingsService &Settings() override { return *FSettings; }
    TSoundService &Sound() override { return *FSound; }
    void SetSearchService(std::unique_ptr<TSearchService> Service) override;
    void SetSettingsService(std::unique_ptr<TSettingsService> Service) override;
    void SetSoundService(std::unique_ptr<TSoundService> Service) override;
    void SetTriggerService(std::unique_ptr<TTriggerService> Service) override;
    // What the libraries above the shell reach of the program (filled in FormCreate).
    TAppContext &Context() { return FContext; }
    // The dispatcher's handlers by request code (ExecuteRequest runs them).
    TRequestTable &Requests() { return FRequests; }

    // Main timer and deferred requests.
    QTimer Timer1;
    void Timer1Timer();
    void RunRequest();
    void SetModified(bool Modified);
    bool Modified() const { return FModified; }
    bool ConfirmSaveChanges(bool Deferred);
    void SaveCurrentProject(bool Deferred);
    void StepCapture(int32_t Steps);
    void CaptureDataChanged(int64_t Value);
    // WM_KM_NEWCAPTURE to every waveform view (which redraws every row from the store) and,
    // with Measurements, to every dynamic-measurement window; OnNewCaptureShown after the views.
    void SendNewCapture(bool Views, bool Measurements);

    // Hardware object and analyser arrival and removal.
    bool CreateHardware(const QString &IdText, const QString &ModeText);
    void BuildLedBar();
    void DataRangeChanged();
    void USBArrival(uint32_t Id);
    void USBRemoval(uint32_t Id);
    void DoHWstateChanged(uint16_t StatusBits, uint8_t State);
    void DoRunStateChanged(uint8_t Event, uint8_t RunState);
    void BuffPosLabelClick();

    // Run control and new-capture processing (Main_run.cpp).
    void PreviewBtnClick();
    void ArmClick();
    void AutoRunbtnClick();
    void StopClick();
    void AbortbtnClick();
    void ClearCaptureForRun();
    void ClearAllCaptureData();
    void RecentreAfterCapture(bool Refresh, int32_t Recentre);
    bool ProcessNewCapture(uint8_t RunState);
    // False when the capture could not be written (it stays displayed, not stored).
    bool StoreNewCapture(bool Kept);
    // The least pre-capture check until the settings subsystem takes it: 0 when signals exist.
    int32_t LeastCaptureCheck(bool ShowMessages);
    // The trigger of the signal manager's mode into the driver; 0 programmed or ignored.
    int32_t ProgramLeastTrigger(bool ShowMessages);
    // The capture-history controls follow the run state through this seam.
    std::function<void(bool Enabled)> SetHistoryControlsEnabled;
    bool HistoryControlsEnabled = true;
    // While the analyser of a new driver is still being connected the run buttons stay
    // usable: the command pressed waits (PendingRun) and starts once the analyser is ready;
    // it is dropped when the connection finds no analyser, or by Abort.
    bool RunWaitsForAnalyser() const;
    uint8_t PendingRun = 0; // the run command waiting, 0 none
    void StartPendingRun();
    QWidget *PreviewBtn = nullptr;
    QWidget *Runbtn = nullptr;
    QWidget *AutoRunbtn = nullptr;
    QWidget *Abortbtn = nullptr;
    QLabel *Image1 = nullptr; // trigger indicator

    // Global tables. The views report their times through these sources; without them
    // the times are 0 (the global view is what the waveform subsystem publishes).
    struct TViewTimes
    {
        int64_t Center = 0;
        int64_t Start = 0;
        int64_t Span = 0;
    };
    std::function<bool(TViewTimes &Times)> FocusedViewTimes;
    std::function<bool(TViewTimes &Times)> MainViewTimes;
    TViewTimes GlobalView;
    void BuildGlobalTables();
    void BuildTimeSpans();
    void BuildMeasureItems();
    void BuildSignalKinds();
    void UpdateTimeSpans();
    void UpdateTimeSpanColors();

    // Preferences. A KM.ini that cannot be written (a full disk) keeps the old file and is
    // said once, until a write succeeds again.
    void LoadPreferences();
    void SavePreferences();

    // Command line: the last argument not starting with "/" is the project to open.
    bool ReadCommandLine(const QStringList &Arguments);
    QString StartupProjectPath() const { return FStartupPath; }
    QStringList CommandLine; // arguments after the program name

    // Project commands (Main_project.cpp). OpenProject returns True when no project was
    // opened (refused, cancelled, missing file or failed load); LoadProject and
    // LoadProjectFile say the opposite way round: LoadProject True on failure,
    // LoadProjectFile True when a project was loaded or created.
    bool OpenProject(int32_t OpenMode);
    bool LoadProject(bool FromTemplate, bool AddToRecent, const QString &FileName, bool IsNew);
    bool LoadProjectFile(uint32_t DeviceId, int32_t Mode, bool NewProject, const QString &FileName);
    // True when the project was saved (kind 0 project, 1 template). A project save to a
    // refused name or location runs the Save-As dialog instead.
    bool SaveProjectFile(const QString &Path, int32_t SaveKind = 0);
    void SaveProjectAs(const QString &Title, bool Deferred, bool Clone);
    // True when the last SaveProjectAs saved the project.
    bool SaveAsSaved() const { return FSaveAsSaved; }
    void AddRecentFile(const QString &FileName);
    // Empties the temporary project: its file and the captures of its history folder.
    void PrepareNewProjectFile();
    void StartupSelection(bool Failed, bool AllowDialog, bool StartupLayout, bool AtStartup);
    std::function<bool(int32_t OpenMode)> OpenProjectHook;        // replaces OpenProject
    std::function<bool(const QString &Path)> SaveProjectFileHook; // the writer; True when saved
    std::function<bool(const QString &Path)> SaveTemplateFileHook;
    // The reader (LoadProjectFile's arguments); without it a new project is made for the
    // analyser and every file is refused.
    std::function<bool(uint32_t DeviceId, int32_t Mode, bool NewProject, const QString &Path)>
        LoadProjectFileHook;
    // The project-selection dialog: 1 OK with the chosen open mode (and the path of a recent
    // project), 2 Cancel; Show is the show-on-startup check box. Without it the choice is a
    // new project.
    std::function<int(bool AtStartup, int32_t &OpenMode, QString &Path, bool &Show)>
        StartupDialogHook;
    // The analyser of a new project (True with the chosen id and mode; False cancels). Without
    // it: another attached model, else the current one, else the first attached, else KMC20.
    std::function<bool(uint32_t &Id, int32_t &Mode)> SelectAnalyzerHook;
    // Template steps of open modes 10 to 12; without them mode 10 makes a plain project and
    // 11 and 12 do nothing. SelectTemplateHook gives "plain", an empty text (nothing), or the
    // template project to start from.
    std::function<QString()> SelectTemplateHook;
    std::function<void()> CreateTemplateHook;
    std::function<void()> ManageTemplatesHook;
    // File dialogs (tests answer them). Result: the chosen path, empty for Cancel.
    using TFileDialogSpec = kel::TFileDialogSpec;
    std::function<QString(const TFileDialogSpec &Spec)> FileDialogHook;
    QString RunFileDialog(const TFileDialogSpec &Spec);
    // The file named by the last request of open mode 3 or 6 is ReopenFile.

    // Main toolbar and project commands (Main_toolbar.cpp), bound to the buttons of
    // Pan_files and to the main menu.
    QWidget *Pan_files = nullptr;
    void BuildFilesBar(QWidget *Bar);
    void BconfigureClick();
    void signalsetup1Click();
    void TriggerSetup1Click();
    void AnalyzerOptions1Click();
    void AcquisitionOptions1Click();
    void BaddsigClick();
    void BdeletesigClick();
    void BaddwindowClick();
    void BsearchmanClick();
    void Save1Click();
    void Saveas1Click();
    void SaveasTemplate1Click();
    void ManageTemplates1Click();
    void Exit1Click();
    void quitClick();
    // The screen point under a toolbar button (its client point (0, height of TopBar1)).
    QPoint PointUnderButton(const QWidget *Button) const;
    // Seams of the pieces built elsewhere: the feature-window menu (title and signal
    // sub-menus filled) at a point.
    std::function<void(QMenu *Menu, const QPoint &At)> PopupMenuHook; // default: popup
    std::function<void(QMenu *Menu)> FillNewWindowMenu;  // its other entries (the main menu)
    std::function<void(int32_t Signal)> OpenTableWindow; // a table window for a signal
    QMenu *SelSigMenu1 = nullptr;
    void PopupMenu(QMenu *Menu, const QPoint &At);

    // Power notices (0 query, 2 query failed, 4 suspend, 18 resumed); the reply of a query.
    int32_t PowerNotice(int32_t Notice);
    bool SleepAllowed = true;
    // Allows or blocks system sleep (blocked while a capture runs).
    void SetSleepAllowed(bool Allowed);
    TPowerWatcher *PowerWatcher() const { return FPower.data(); }

    // The application-wide exception report; returns True when the user chose Abort.
    bool AppException(const std::exception *E);

    // Context-menu suppression of the main form.
    bool SwallowContextMenu();

    // Message handlers.
    void DispatchMessage(TMessage &Msg);
    // Theme colours on the form, its bars and the view panels.
    void WMThemeChanged();

    // Seams to the subsystems built above this one; each may stay empty.
    std::function<void()> TickParrot;                     // the auto-repeat driver's tick
    std::function<void(bool Modified)> OnModifiedChanged; // the "Save Project" button
    std::function<void()> OnHistoryChanged;               // redraw the capture-history bar
    std::function<void()> OnNewCaptureShown;              // after SendNewCapture told the views
    std::function<void(uint8_t Event, uint8_t RunState)> OnRunStateChanged; // run control
    std::function<void()> CloneSettingsHook;                                // "Clone Settings ..."
    std::function<void(QWidget *Window)> FloatWindowHook;    // undock before deleting
    std::function<bool(QWidget *Window)> IsRegisteredWindow; // the window manager's list
    // True once the application was told to terminate.
    bool Terminating() const { return FTerminating; }
    void ProjectLoaded();

    // The two built-in waveform views ("Main Waveform View" in WCDock1, "Secondary Waveform
    // View" in WCDock2), made by MainWaveViewFactory when they do not exist yet.
    void CreateMainWaveViews();
    std::function<Tbasekmform *(QWidget *Owner, bool Secondary)> MainWaveViewFactory;
    Tbasekmform *MainWaveView() const { return FMainView; }
    Tbasekmform *SecondaryWaveView() const { return FSecondView; }

    // Main menu (Main_menu.cpp): the owner-drawn pop-up of the application-menu button and
    // the form's context menu. Items are QActions named as in Main_menu.cpp; a command of a
    // subsystem above the shell is registered in MenuCommands under its item's name (the item
    // is enabled only while it has one, or, for new-window items, while the window manager
    // knows the window class of the item).
    using TMenuCommand = std::function<void(QAction *Item)>;
    std::map<QString, TMenuCommand> MenuCommands;
    QMenu *MainPopupMenu = nullptr;
    QMenu *NewWinPopupMenu1 = nullptr;
    QToolButton *Bappmenu = nullptr;
    bool WindowPickPrint = false;
    bool WindowPickToImage = false;
    QAction *MenuItem(const QString &Name) const;
    QMenu *SubMenu(const QString &Name) const;
    void BappmenuClick();
    void Window1Click();
    // The window lists of "Existing", "P&rint" and "Save &Image" after their marker item.
    void BuildWinMenus(QMenu *Menu, QAction *Marker, const TMenuCommand &Click);
    void BuildTabWinMenu(QMenu *Menu, const TMenuCommand &Click);
    void ShowWindowFromMenu(QWidget *Window);
    void PrintPickedWindow(QWidget *Window, bool ToImage);
    // "&Main View" of "P&rint" and "Save &Image": the main window's client area through the
    // print preview (Main_print.cpp).
    void RenderMainView(QImage &Bitmap);
    void PrintMainView(bool ToImage);
    // Up to 24 recent projects of the preferences' "MRU" section, macros expanded.
    void FillRecentProjects(QStringList &List) const;
    // Opens a help file of the program folder (default: the desktop's handler).
    std::function<void(const QString &Path)> OpenHelpFile;
    // Opens a collapsed dock site that holds a window picked from a menu (the layout's).
    std::function<void(QWidget *Site)> ExpandDockSite;
    // Whether the secondary waveform view is shown (the layout's; "Split Waveform View").
    std::function<bool()> SecondaryViewShown;
    // Appends the tab windows with their pages to a window list (the tab windows').
    std::function<void(QMenu *Menu, const TMenuCommand &Click)> TabWindowMenuHook;

    // Getting-started slides, the about box and the environment dialog (Main_help.cpp).
    QPointer<Tsplashnote> SlidesWindow; // while the slide window exists
    bool SlidesShown = false;           // the slides opened by themselves in this run
    void ShowSlides();
    void ShowSlidesAtStart();
    void SlidesClosed();
    void SlidesStartOptionChanged();
    void Environment1Click();
    void About1Click();
    void GettingStarted1Click();
    void RegisterHelpCommands();

    // Main window layout (Main_layout.cpp): six dock panels around the waveform area, the
    // two waveform sites, their splitters and the layout keys of the project.
    QWidget *MainPanel = nullptr;
    QWidget *pancenter = nullptr;
    TDockSite *Tdock = nullptr;
    TDockSite *Bdock = nullptr;
    TDockSite *LDock = nullptr;
    TDockSite *Rdock = nullptr;
    TDockSite *WTdock = nullptr;
    TDockSite *WBdock = nullptr;
    QToolButton *BsplitWaves = nullptr;
    QToolButton *Blinkedwf = nullptr;
    int32_t LastSplitHeight = 8; // the secondary view's height before it was shut
    TDockModel &DockModel();
    TDockSite *DockPanel(const QString &Name) const;
    TMainLayoutSizes LayoutSizes() const;
    void SetPanelExtent(TDockSite &Site, int32_t Extent);
    void SplitterMoved(QSplitter *Split, int Handle);
    void FloatWindow(Tbasekmform *Window);
    void OneWaveView();
    void SplitWaveView();
    void UpdateSplitButton();
    void SetWaveGroupsLinked(bool Linked);
    void ResetDockBounds();
    void SaveDockPanel(const QString &Panel, Tcfg &Cfg);
    // False when the panel's stored layout is damaged (nothing of it applied).
    bool LoadDockPanel(const QString &Panel, const Tcfg &Cfg);
    // The six panels from their project sections; a damaged layout gives the default one.
    void LoadDockPanels(const std::function<Tcfg(const QString &Section)> &Section);
    void SaveMainViewLayout(Tcfg &Cfg);
    void LoadMainViewLayout(const Tcfg &Cfg);
    // The main window's placement keys of the project's "MainWindow" section (no prefix).
    // A hidden form writes the placement it last had or loaded.
    void SaveMainFormPos(Tcfg &Cfg);
    void LoadMainFormPos(const Tcfg &Cfg);

    // State of the main form.
    bool WaveGroupsLinked = false;
    bool LayoutRestoring = true;
    bool UntitledProject = false;
    bool Cloning = false;
    bool ModeChangePending = false;
    int32_t NewHwMode = 0;
    uint32_t CloneTargetId = 0;
    uint8_t LastRunState = 0;
    QString ReopenFile;        // the file to reopen
    TFormPosRec MainPlacement; // the placement last recorded or loaded

    // Widgets of the main form.
    QWidget *TopBar1 = nullptr;
    QWidget *kmlogobar = nullptr;
    QWidget *bottombar = nullptr;
    QLabel *Label1 = nullptr;        // hardware state text
    QLabel *LabConfigType = nullptr; // analyser label
    QWidget *LedBar = nullptr;
    QWidget *WCpanel = nullptr;
    QSplitter *WCsplit = nullptr;
    // Hosts of the two built-in waveform views (main above, secondary below).
    QWidget *WCDock1 = nullptr;
    QWidget *WCDock2 = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void FormCreate();
    void FormDestroy();
    void BuildLayout();
    void BuildMainMenu();
    void BuildDockPanels(QWidget *Central, QBoxLayout *Into);
    void BuildLayoutButtons(QWidget *Bar);
    // The logo of the top bar; a left drag on it moves the window.
    QWidget *BuildLogo(QWidget *Bar);
    void RegisterTabWindows();
    void UpdateMinimumHeights();
    void BuildNewWindowItems(QMenu *Menu, bool Popup);
    void BuildSearchMenus();
    void BuildExportMenus();
    void NewWindowClick(const QString &Item, const QString &ClassName);
    void ExportPendingSignal();
    // "Undecoded Capture (Raw)...": the merged export window, run modally.
    void ShowRawExport();
    void ExecuteRequest(TRequerecord &Req, int32_t Slot);
    // The request table: RegisterRequests fills it once in FormCreate, each part of the form
    // registering the codes it serves (its list is in Main_dispatch.cpp).
    void RegisterRequests();
    void RegisterDispatchRequests();
    void RegisterProjectRequests();
    void RegisterHardwareRequests();
    void RegisterRunRequests();
    void RegisterHistoryRequests();
    void RegisterWindowRequests();
    void UpdateCaptureProgress();
    void HistoryLoad(uint8_t Code, int64_t Value);
    void DeleteHistorySubset(int32_t Mode);
    void ClearHistory();
    void EditSignal(TRequerecord &Req);
    void ReopenProject(TRequerecord &Req);
    void ShowRequestMessage(const QString &Text, int64_t Value);
    void ReportRequestFailure(const QString &What);
    void LimitReport(int32_t Flags);
    void PrefsWritten(const QString &Path, bool Saved, const QString &Error);
    // After a capture was stored: history bar, figures and (with CheckLimits) the limits.
    void HistoryStored(bool CheckLimits);
    void FinishClose();
    void BuildRunButtons(QWidget *Bar);
    void StartRun(uint8_t Command);
    void UpdateRunButtons(uint8_t RunState);
    void MarkNotStored();
    bool SelectAnalyzerForProject(uint32_t &Id, int32_t &Mode);
    bool FinishSaveAs(const QString &Name, bool Deferred, bool Clone);

    TOptions FOptions;
    TAppContext FContext;
    TRequestTable FRequests;
    bool FModified = false;
    bool FShown = false;
    bool FPrefsFailureSaid = false;
    bool FDestroying = false;
    bool FTerminating = false;
    bool FExceptionGuard = false;
    bool FLiveLevelGuard = true;
    int32_t FBarStyle = 0;
    QString FStartupPath;
    QString FPendingCopy; // a template to copy over the temporary project once loading
    bool FSaveAsSaved = false;
    int32_t FSaveAsMoves = 0; // Save As that moved the project to its new file
    QPointer<Tbasekmform> FMainView;
    QPointer<Tbasekmform> FSecondView;
    TSignal *FPendingExport = nullptr; // looked up again before the export runs

    // Managers, freed in FormDestroy's order.
    std::unique_ptr<TLAData> FLAData;
    std::unique_ptr<TAniman> FAniman;
    std::unique_ptr<TAnimanDeviceStatus> FDeviceStatus; // the device layer's status hook
    std::unique_ptr<TKMobj> FKMobj;
    std::unique_ptr<TPlugins> FPlugins;
    std::unique_ptr<TSigMan> FSigMan;
    std::unique_ptr<TCapman> FCapman;
    std::unique_ptr<TFocusMan> FFocusMan;
    std::unique_ptr<TMarkers> FMarkers;
    std::unique_ptr<TParrot> FParrot;
    std::unique_ptr<TWinMan> FWinMan;
    QPointer<TComponentUSB> FUSB;
    QPointer<TPowerWatcher> FPower;
    std::unique_ptr<TSearchService> FSearch;
    std::unique_ptr<TDockModel> FDockModel;
    std::unique_ptr<TDockUtils> FDockUtils;
    std::unique_ptr<TSettingsService> FSettings;
    std::unique_ptr<TSoundService> FSound;
    std::unique_ptr<TTriggerService> FTrigger; // none: the driver keeps its own trigger
};

// The program's main form (null while none exists).
TForm1 *Form1();

} // namespace kel
