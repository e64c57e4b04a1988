/*
 * Builds the main window, creates and connects the managers behind it, and takes everything down
 * again. The constructor lays out the widgets and then runs FormCreate, which creates the managers
 * in order of need and gathers pointers to them in FContext. The first show event queues FormShow,
 * which loads the preferences, clears leftovers and opens a project named on the command line.
 * Closing is decided in FormCloseQuery; the destructor deletes the windows before FormDestroy
 * frees the managers. Many hooks, some of them global, capture the form, so the order of creation
 * and release matters.
 */
#include "app/Main.h"
#include "app/Main_history.h"
#include "app/Main_search.h"
#include "app/Main_templates.h"

#include "waveview/kmwavegridwin.h"

#include "acquisition/Captureman.h"
#include "acquisition/U_Usb.h"
#include "acquisition/hwfactory.h"
#include "acquisition/hwif_controller.h"
#include "acquisition/kmewords.h"
#include "acquisitionui/capbuffbar.h"
#include "acquisitionui/devicestatusui.h"
#include "app/hwLEDobj.h"
#include "app/kmprefs.h"
#include "app/listwindowcommands.h"
#include "app/listwindowlinks.h"
#include "app/pinout.h"
#include "app/sigcolorselector.h"
#include "app/slides.h"
#include "app/usbcounts.h"
#include "core/LAData.h"
#include "core/NotifyListClass.h"
#include "core/cfgclass.h"
#include "core/foldermacros.h"
#include "core/historyfiles.h"
#include "core/requestqueue.h"
#include "core/savefile.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "coreui/screencursors.h"
#include "decoding/pluginman.h"
#include "decoding/sigtypeparse.h"
#include "platform/exception.h"
#include "platform/power.h"
#include "platform/usb/usbif.h"
#include "signals/marker.h"
#include "signals/sighooks.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "windows/WinManClass.h"
#include "windows/dockdrag.h"
#include "windows/dockmodel.h"
#include "windows/docksite.h"
#include "windows/flyingformnm.h"
#include "windows/listwindows.h"
#include "windows/parrot.h"
#include "windows/tabform.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QSplitter>

namespace kel {

Q_LOGGING_CATEGORY(lcMain, "kel.main")

bool DispatcherBusy = false;
uint32_t CurrentHardwareId = 0;
int32_t CurrentHwMode = 0;
QString HardwareLabel = QStringLiteral("No Hardware");
bool TriggerSoundArmed = false;
// Optional observer of the create and free steps; logStep does nothing while it is empty.
std::function<void(const QString &Step)> LifecycleLog;

namespace {
TForm1 *g_form = nullptr;

void logStep(const char *Step)
{
    if (LifecycleLog)
        LifecycleLog(QString::fromLatin1(Step));
}

// What saves of earlier runs left when they were killed: the temporary files beside the
// preferences, the templates (the user's, where they are saved, and the program's of older
// versions), the temporary project and the last project with its history.
void removeInterruptedSaves()
{
    // The cutoff lies ten minutes back: at 12:00 it is 11:50. This leaves room for a save still
    // under way in another running copy of the program.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-600);
    RemoveStaleSaveFiles(ExpandFolderMacros(PrefsRelativeFolder()), {QStringLiteral("*.ini")}, {},
                         before);
    const QStringList templateFiles{QStringLiteral("*.ini"), QStringLiteral("*.kmdat"),
                                    QStringLiteral("*.jpg")};
    RemoveStaleSaveFiles(ExpandFolderMacros(TemplatesFolder), templateFiles,
                         {QStringLiteral("tmp.jpg")}, before);
    // Used only when the macro expands to an absolute path; a relative one would be resolved
    // against the working directory.
    if (const QString user = ExpandFolderMacros(UserTemplatesFolder); user.startsWith(u'/'))
        RemoveStaleSaveFiles(user, templateFiles, {}, before);
    RemoveStaleSaveFiles(ExpandFolderMacros(TempFolder), {QStringLiteral("*.kmdat")}, {}, before);
    if (Prefs.ProjectPath.isEmpty())
        return;
    // For a last project /data/scope.kmdat this covers leftovers of scope.kmdat in /data and of
    // its history files in /data/scope.
    const QFileInfo last(ExpandFolderMacros(Prefs.ProjectPath));
    RemoveStaleSaveFiles(last.path(), {last.fileName()}, {}, before);
    // History files are "{tag}.id" and "{tag}.kmch".
    RemoveStaleSaveFiles(last.path() + QLatin1Char('/') + last.completeBaseName(),
                         {QStringLiteral("{*}.*")}, {}, before);
}
} // namespace

TForm1 *Form1()
{
    return g_form;
}

// Puts the run state shared by the whole process back to its start values. The form pointer and
// LifecycleLog are left as they are.
void ResetMainFormGlobals()
{
    DispatcherBusy = false;
    CurrentHardwareId = 0;
    CurrentHwMode = 0;
    HardwareLabel = QStringLiteral("No Hardware");
    TriggerSoundArmed = false;
    ResetRunGlobals();
    ResetAttachedAnalyzers();
}

TForm1::TForm1() : TForm1(TOptions()) {}

TForm1::TForm1(const TOptions &Options) : FOptions(Options)
{
    // Set before anything is built, so code called during construction already gets this form from
    // Form1().
    g_form = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kelmorat"));
    // The widgets come before the managers: nothing in BuildLayout can count on a manager yet,
    // while the wave views created further down need the dock panels.
    BuildLayout();
    // Default services are put in place first, because the code below calls through these pointers
    // without null checks. The three setters keep this rule by installing a default when they are
    // given null.
    FSearch = std::make_unique<TSearchService>();
    FSettings = std::make_unique<TSettingsService>();
    FSound = std::make_unique<TSoundService>();
    Timer1.setInterval(50);
    QObject::connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    FormCreate();
    // The built-in views are waveform views over the form's managers.
    MainWaveViewFactory = [this](QWidget *Owner, bool) {
        auto *view = new Twavegridwin(Owner);
        view->Model().Markers = Markers();
        view->Model().Store = LAData();
        // The settings service can be replaced later, so the callbacks look it up through
        // FSettings at the time of the call.
        view->OnSetupChangesPending = [this] { FSettings->SetChangesPending(true); };
        view->OnSignalGridChanged = [this] { FSettings->RefreshSignalGrid(); };
        AttachSearchToView(*this, *view);
        return view;
    };
    // Needs both the factory set above and the window manager from FormCreate; without either it
    // returns with no view created.
    CreateMainWaveViews();
    RegisterTemplateCommands(*this);
    BuildMainMenu();
    WireListWindows(*this);
    WireThemeSelector(*this);
    RegisterHelpCommands();
}

TForm1::~TForm1()
{
    FDestroying = true;
    Timer1.stop();
    delete SlidesWindow.data();
    FlyPollingHooks = {};
    // Windows owned by the form leave their managers before the managers go.
    std::vector<QPointer<Tbasekmform>> windows;
    // Deleting one window can delete others inside it, so guarded pointers are collected first. A
    // window that is already gone reads as null, and deleting null does nothing.
    for (Tbasekmform *w : findChildren<Tbasekmform *>())
        windows.emplace_back(w);
    std::vector<QPointer<TTabForm>> tabs;
    for (TTabForm *t : findChildren<TTabForm *>())
        tabs.emplace_back(t);
    for (const QPointer<Tbasekmform> &w : windows)
        delete w.data();
    for (const QPointer<TTabForm> &t : tabs)
        delete t.data();
    FormDestroy();
    // Cleared only if it is this form's own helper.
    if (DockUtils == FDockUtils.get())
        DockUtils = nullptr;
    DockLink = {};
    // The drag controller is a singleton that outlives the form, so its sites, callbacks and event
    // filter are taken out here; otherwise a later drag could reach deleted objects.
    TDragDockController &drag = TDragDockController::Instance();
    drag.Cancel();
    drag.Sites.clear();
    drag.SiteAccepts = nullptr;
    drag.OnDropped = nullptr;
    drag.WinMan = nullptr;
    qApp->removeEventFilter(&drag);
    if (g_form == this)
        g_form = nullptr;
}

void TForm1::BuildLayout()
{
    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    TopBar1 = new QWidget(central);
    TopBar1->setObjectName(QStringLiteral("TopBar1"));
    TopBar1->setFixedHeight(34);
    auto *top = new QHBoxLayout(TopBar1);
    top->setContentsMargins(4, 0, 4, 0);
    BuildRunButtons(TopBar1);
    BuildFilesBar(TopBar1);
    // The stretch factor gives the logo the spare width of the bar.
    top->addWidget(BuildLogo(TopBar1), 1);
    Label1 = new QLabel(HardwareStateText(0), TopBar1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(180);
    top->addWidget(Label1);
    v->addWidget(TopBar1);

    BuildDockPanels(central, v);
    BuildLayoutButtons(TopBar1);

    bottombar = new QWidget(central);
    bottombar->setObjectName(QStringLiteral("bottombar"));
    bottombar->setFixedHeight(28);
    auto *bottom = new QHBoxLayout(bottombar);
    bottom->setContentsMargins(4, 0, 4, 0);
    LabConfigType = new QLabel(QStringLiteral("KMA-100 "), bottombar);
    LabConfigType->setObjectName(QStringLiteral("LabConfigType"));
    bottom->addWidget(LabConfigType);
    LedBar = new QWidget(bottombar);
    LedBar->setObjectName(QStringLiteral("LedBar"));
    bottom->addWidget(LedBar);
    // The capture-history buttons and bar take the rest of the bar.
    new TCapHistoryControls(*this, bottom);
    v->addWidget(bottombar);

    setCentralWidget(central);
    setMinimumSize(MainFormMinWidth, MainFormMinHeight);
    resize(1024, 700);
    // Has to come after LedBar is created, because WMThemeChanged uses LedBar without a null
    // check.
    WMThemeChanged();
}

// Creates the managers so that each finds what it needs: the capture data before the signal and
// history managers, the capture controller before the polling hooks, the signal manager before the
// window manager and the markers. Keep this order when adding a manager, and give it a matching
// step in FormDestroy.
void TForm1::FormCreate()
{
    FExceptionGuard = false;
    SkipNextContextMenu = false;
    WaveGroupsLinked = false;
    FModified = false;
    LayoutRestoring = true;
    Cloning = false;
    ModeChangePending = false;
    NewHwMode = 0;
    CloneTargetId = 0;
    UntitledProject = false;
    LastRunState = 0;
    CaptureProcessing = false;
    OtherModelId = 0;
    Prefs.SlideIndex = 0;
    FLiveLevelGuard = true;

    // The folder macros are needed by every path below.
    InitDefaultFolders();

    FLAData = std::make_unique<TLAData>();
    logStep("create TLAData");
    CreateThemeBitmaps();
    LoadScreenCursors();

    FAniman = std::make_unique<TAniman>();
    FAniman->SetMainForm(this);
    FAniman->PlaySound = [this](const QString &Alias) { FSound->Play(Alias); };
    FAniman->Terminated = [] { return QCoreApplication::closingDown(); };
    // Keeps a reference to FAniman and registers itself as the device layer's hook, so it is
    // created after FAniman and released before it.
    FDeviceStatus = std::make_unique<TAnimanDeviceStatus>(*FAniman);
    logStep("create TAniman");

    FKMobj = std::make_unique<TKMobj>(FOptions.StartTimers);
    FKMobj->OnRunStateChanged = [this](uint8_t Event, uint8_t RunState) {
        DoRunStateChanged(Event, RunState);
    };
    // AppClosing is set by FinishClose; closingDown() covers an application that is being shut
    // down without it.
    FKMobj->Terminating = [] { return AppClosing || QCoreApplication::closingDown(); };
    logStep("create TKMobj");

    FParrot = std::make_unique<TParrot>();
    // These sounds obey the PlaySounds switch, unlike those FAniman requests above.
    FParrot->Sound = [this](const QString &Alias) {
        if (PlaySounds)
            FSound->Play(Alias);
    };
    logStep("create TParrot");
    FPlugins = std::make_unique<TPlugins>();
    logStep("create TPlugins");

    RegisterParsedSignalKind(); // decoded signals can be created and loaded
    // The driver is looked up at each call, since it may be absent or change; with no controller
    // or driver the answer is false.
    SignalHooks.DriverHasStateMode = [this] {
        const TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
        return driver && driver->HasStateMode();
    };
    FSigMan = std::make_unique<TSigMan>();
    FSigMan->CaptureData = FLAData.get();
    logStep("create TSigMan");

    FCapman = std::make_unique<TCapman>();
    FCapman->CaptureData = FLAData.get();
    FCapman->UsedChannels = [this] { return FSigMan ? FSigMan->GetUsedChannels() : 0; };
    logStep("create TCapman");

    HardwareLabel = QStringLiteral("No Hardware");

    LinkGroups.clear();
    for (int i = 0; i < 4; ++i)
        LinkGroups.push_back(std::make_unique<TLinkMan>());
    logStep("create TLinkMan x4");

    FFocusMan = std::make_unique<TFocusMan>();
    logStep("create TFocusMan");
    FWinMan = std::make_unique<TWinMan>(this);
    FWinMan->SigMan = FSigMan.get();
    FWinMan->Parrot = FParrot.get();
    FWinMan->FocusMan = FFocusMan.get();
    FWinMan->MainFormDispatch = [this](TMessage &Msg) { DispatchMessage(Msg); };
    FWinMan->SuspendPolling = [this] { FKMobj->SuspendPolling(); };
    FWinMan->ResumePolling = [this] { FKMobj->ResumePolling(); };
    FlyPollingHooks.Suspend = [this] { FKMobj->SuspendPolling(); };
    FlyPollingHooks.Resume = [this] { FKMobj->ResumePolling(); };
    RegisterListWindowClasses(*FWinMan);
    RegisterListWindowCommands(*FWinMan, MenuCommands);
    // The controller is told to abort before the export is posted. ShowRawExport then runs from
    // the request queue and not inside the menu handler.
    MenuCommands[QStringLiteral("RawExport1")] = [this](QAction *Item) {
        if (FKMobj)
            FKMobj->Command(RUNCMD_ABORT);
        PostRequest(REQ_CALL, Item, Item ? Item->text() : QString(), 0xFFFFF,
                    TRequestProc::Bind(this, &TForm1::ShowRawExport));
    };
    IsRegisteredWindow = [this](QWidget *W) { return FWinMan && FWinMan->IsRegistered(W); };
    // Windows that are not a docked Tbasekmform are left alone, as are all windows while no
    // docking link is set.
    FloatWindowHook = [](QWidget *W) {
        if (auto *b = dynamic_cast<Tbasekmform *>(W); b && b->IsDocked() && DockLink.FloatForm)
            DockLink.FloatForm(b);
    };
    MarkerWindowHooks.SendToWindows = [this](uint32_t Msg, int32_t WParam, int32_t LParam) {
        if (FWinMan)
            FWinMan->SendToWindows(Msg, WParam, LParam);
    };
    logStep("create TWinMan");
    // The docking helper joins here.

    FMarkers = std::make_unique<TMarkers>();
    FMarkers->SetSigMan(FSigMan.get());
    FWinMan->Markers = FMarkers.get();
    logStep("create TMarkers");
    // The search manager joins here (through SetSearchService).

    FContext = {};
    // These pointers own nothing. FormDestroy clears the whole set before it frees the first
    // manager, so no stale pointer stays in the context.
    FContext.CaptureData = FLAData.get();
    FContext.SigMan = FSigMan.get();
    FContext.Markers = FMarkers.get();
    FContext.LinkGroups = &LinkGroups;
    FContext.Capture = FKMobj.get();
    FContext.History = FCapman.get();
    FContext.WinMan = FWinMan.get();
    FContext.FocusMan = FFocusMan.get();
    FContext.Parrot = FParrot.get();
    FContext.Animan = FAniman.get();
    FContext.Plugins = FPlugins.get();
    FContext.Requests = &FRequests;
    FContext.Services = this;
    FContext.ShowPinout = [this] { ShowPinoutWindow(this); };
    FContext.UpdatePinout = [] {
        if (Tfpinout *p = PinoutWindow())
            p->UpdateLayout();
    };
    FContext.MainForm = this;
    FContext.UpdateTimeSpans = [this] { UpdateTimeSpans(); };
    FContext.CaptureDataChanged = [this](int64_t Value) { CaptureDataChanged(Value); };
    FContext.SetModified = [this](bool Modified) { SetModified(Modified); };
    FContext.RunFileDialog = [this](const TFileDialogSpec &Spec) { return RunFileDialog(Spec); };
    // The flag is set before the optional listener runs, so the listener already sees the display
    // as stale.
    FContext.HistoryChanged = [this] {
        Settings().HistoryDisplayStale = true;
        if (OnHistoryChanged)
            OnHistoryChanged();
    };
    RegisterRequests();

    // Session registration has no counterpart on Linux.
    if (FOptions.WatchUsb) {
        // Without WatchUsb both FUSB and FPower stay null, which is why their users test them
        // first.
        FUSB = new TComponentUSB(this);
        FUSB->OnUSBArrival = [this](TComponentUSB *, uint32_t Id) { USBArrival(Id); };
        FUSB->OnUSBRemove = [this](TComponentUSB *, uint32_t Id) { USBRemoval(Id); };
        logStep("create TComponentUSB");
        FPower = new TPowerWatcher(this);
        FPower->OnNotice = [this](int32_t Notice) { PowerNotice(Notice); };
    }
    SetSleepAllowed(true);
    if (FOptions.StartTimers)
        Timer1.start();
}

namespace {
// Frees one manager and logs it.
template <class T> void freeLogged(std::unique_ptr<T> &Manager, const char *Step)
{
    // reset() leaves the pointer null, so a second call for the same manager frees and logs
    // nothing.
    if (!Manager)
        return;
    Manager.reset();
    logStep(Step);
}
} // namespace

// Frees the managers, cutting links between them before either side goes. It relies on the
// destructor having deleted the windows already, because those hold plain pointers to several
// managers.
void TForm1::FormDestroy()
{
    FContext = {};
    if (FUSB) {
        // Goes first among the objects freed here, since its arrival and removal callbacks call
        // into the form.
        delete FUSB.data();
        logStep("free TComponentUSB");
    }
    delete FPower.data();
    // The project settings hold a list of the signal manager and the capture controller.
    FSettings = std::make_unique<TSettingsService>();
    freeLogged(FKMobj, "free TKMobj");
    // Destroys the installed search service while the markers and signals still exist, and leaves
    // a default one so that FSearch is not null.
    FSearch = std::make_unique<TSearchService>();
    // The markers let go of the signal manager here, although it is freed much later.
    if (FMarkers)
        FMarkers->SetSigMan(nullptr);
    freeLogged(FMarkers, "free TMarkers");
    // Both hooks use FWinMan and can be called from outside the form, so they are emptied before
    // it is freed.
    MarkerWindowHooks.SendToWindows = nullptr;
    IsRegisteredWindow = nullptr;
    freeLogged(FWinMan, "free TWinMan");
    freeLogged(FFocusMan, "free TFocusMan");
    LinkGroups.clear();
    logStep("free TLinkMan x4");
    freeLogged(FCapman, "free TCapman");
    if (FLAData) {
        FLAData->FreeBuffer();
        logStep("free capture buffer");
    }
    freeLogged(FLAData, "free TLAData");
    if (FParrot)
        FParrot->StopRepeat();
    freeLogged(FParrot, "free TParrot");
    if (FSigMan)
        FSigMan->DeleteAllSignals();
    freeLogged(FSigMan, "free TSigMan");
    SignalHooks.DriverHasStateMode = nullptr;
    // Takes the device layer's hook away while the FAniman it refers to is still alive.
    FDeviceStatus.reset();
    freeLogged(FAniman, "free TAniman");
    freeLogged(FPlugins, "free TPlugins");
    HardwareReady = false;
}

void TForm1::SetSearchService(std::unique_ptr<TSearchService> Service)
{
    FSearch = Service ? std::move(Service) : std::make_unique<TSearchService>();
}

void TForm1::SetSettingsService(std::unique_ptr<TSettingsService> Service)
{
    FSettings = Service ? std::move(Service) : std::make_unique<TSettingsService>();
    // A newly installed service knows nothing of the controller yet. FormShow passes it again at
    // start-up.
    FSettings->SetCaptureController(FKMobj.get());
}

void TForm1::SetSoundService(std::unique_ptr<TSoundService> Service)
{
    FSound = Service ? std::move(Service) : std::make_unique<TSoundService>();
}

void TForm1::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    // A window gets a show event each time it is shown again; FShown lets the first one alone
    // start the program. With AutoFormShow off, FormShow has to be called from elsewhere.
    if (FShown || !FOptions.AutoFormShow)
        return;
    // Set before the timer fires, so a second show event in between can't queue the start-up
    // twice.
    FShown = true;
    // The start-up steps may show modal dialogs: run them inside the event loop.
    QTimer::singleShot(0, this, [this] {
        // Exceptions must not travel out through Qt's event loop, so they are reported here.
        try {
            FormShow();
        } catch (const std::exception &e) {
            AppException(&e);
        }
    });
}

void TForm1::FormShow()
{
    // Also covers a direct call, after which a later show event must not run the start-up again.
    FShown = true;
    CaptureDataValid = false;
    FSettings->SetCaptureController(FKMobj.get());
    BuildGlobalTables();
    LoadPreferences();

    const QString temp = ExpandFolderMacros(TempFolder + QStringLiteral("new/"));
    DeleteHistoryFiles(temp, QStringLiteral("Removing Temporary Files"), {}, 0, false, 0);
    // Must follow LoadPreferences, because it finds the last project through Prefs.ProjectPath.
    removeInterruptedSaves();

    PostRequest(REQ_HOLD);
    FKMobj->SuspendPolling();
    // The destructor ends the hold and resumes polling on every way out of FormShow, exceptions
    // included, so both calls above stay paired.
    struct EndHold
    {
        TForm1 *Form;
        ~EndHold()
        {
            PostRequest(REQ_ENDHOLD);
            Form->KMobj()->ResumePolling();
        }
    } endHold{this};

    // The ids map to array places from 0: HWID_FIRSTCOUNTED goes to place 0, the next id to place
    // 1.
    if (FUSB)
        for (uint32_t id = HWID_FIRSTCOUNTED; id <= HWID_LASTCOUNTED; ++id)
            AttachedAnalyzerCounts[id - HWID_FIRSTCOUNTED] = FUSB->CountDevices(id);

    bool failed = false;
    bool allowDialog = true;
    if (ReadCommandLine(CommandLine)) {
        ReopenFile = FStartupPath;
        // OpenProject returns true on failure. A project that opens turns the start-up dialog off;
        // a failed one allows it, as does a start with no project named.
        failed = OpenProject(7);
        allowDialog = failed;
    }
    FSound->Play(QString());
    StartupSelection(failed, allowDialog, true, true);
    if (Prefs.SlideStart && !FTerminating)
        ShowSlides();
}

bool TForm1::ReadCommandLine(const QStringList &Arguments)
{
    // Switches begin with "-"; any other argument names a project file (an absolute path
    // begins with "/").
    FStartupPath.clear();
    // The last argument that is not a switch wins: "-x a.kmdat b.kmdat" gives b.kmdat.
    for (const QString &a : Arguments)
        if (!a.startsWith(u'-'))
            FStartupPath = a;
    return !FStartupPath.isEmpty();
}

// Decides whether the program may close and, if so, does the final clean-up through FinishClose.
// Preferences are written even when the user then cancels the close.
bool TForm1::FormCloseQuery()
{
    bool canClose = false;
    try {
        // With a termination request already queued, nothing is saved or asked again; a busy
        // dispatcher alone can still hold the close back.
        if (FindRequest(REQ_TERMINATE) < 0) {
            // Open slides hand over their state before SavePreferences writes it to disk.
            if (SlidesWindow) {
                Prefs.SlideStart = SlidesWindow->ShowAtStart;
                Prefs.SlideIndex = SlidesWindow->CurrentIndex;
            }
            SavePreferences();
            if (Prefs.AutoSave) {
                const QString path = ExpandFolderMacros(Prefs.ProjectPath);
                // A request is being carried out, so the save can't run inside it. The save is
                // queued first and the close after it, and this attempt is refused.
                if (DispatcherBusy) {
                    canClose = false;
                    PostRequest(REQ_SAVEPROJECT, nullptr, path, 9);
                    PostRequest(REQ_CLOSEAPP);
                } else {
                    // A failed or cancelled save keeps the program open.
                    canClose = !FModified || SaveProjectFile(path);
                }
            } else {
                // While the dispatcher is busy the window stays open whatever the answer is.
                canClose = ConfirmSaveChanges(DispatcherBusy);
                if (DispatcherBusy)
                    canClose = false;
            }
        } else {
            canClose = !DispatcherBusy;
        }
    } catch (const std::exception &e) {
        // An exception counts as a refusal, so a save that throws does not end the program.
        qCWarning(lcMain) << "close:" << e.what();
        canClose = false;
    }
    if (!canClose) {
        // The program goes on, so the timer must run again even if something stopped it before.
        Timer1.start();
        return false;
    }
    Timer1.stop();
    FinishClose();
    return true;
}

void TForm1::FinishClose()
{
    if (TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr)
        driver->Disconnect();
    // From here on the Terminating callback given to FKMobj returns true. It is set before the
    // windows close, so the controller can already tell that the program is ending.
    AppClosing = true;
    if (FWinMan)
        FWinMan->CloseAllWindows();
}

void TForm1::closeEvent(QCloseEvent *Event)
{
    if (FormCloseQuery())
        Event->accept();
    else
        Event->ignore();
}

// Works once per setting of the flag: the first call returns true and clears it, and the next menu
// opens as usual.
bool TForm1::SwallowContextMenu()
{
    if (!SkipNextContextMenu)
        return false;
    SkipNextContextMenu = false;
    return true;
}

void TForm1::contextMenuEvent(QContextMenuEvent *Event)
{
    Event->accept();
    if (SwallowContextMenu())
        return;
    if (MainPopupMenu)
        MainPopupMenu->popup(Event->globalPos());
}

void TForm1::SetSleepAllowed(bool Allowed)
{
    // Kept even without a power watcher, because PowerNotice reads it to answer a suspend query.
    SleepAllowed = Allowed;
    if (FPower)
        FPower->SetSleepBlocked(!Allowed);
}

// Returns 1 for a notice it handled, 0 for one it does not know, and the denial value when a
// suspend query is refused.
int32_t TForm1::PowerNotice(int32_t Notice)
{
    TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
    switch (Notice) {
    case 0: // suspend query
        if (!SleepAllowed)
            return 0x424D5144; // "DQMB": denied
        FKMobj->SuspendPolling();
        FKMobj->Command(RUNCMD_SUSPEND);
        Timer1.stop();
        if (driver)
            driver->Disconnect();
        return 1;
    case 4: // suspending
        // The suspend is already decided at this point, so SleepAllowed is not asked. Polling and
        // the timer stop before the driver is disconnected, so neither starts new work on it.
        FKMobj->SuspendPolling();
        FKMobj->Command(RUNCMD_SUSPEND);
        Timer1.stop();
        if (driver)
            driver->Disconnect();
        return 1;
    case 2:  // the suspend was vetoed: carry on as after a resume
    case 18: // resumed
        if (HardwareReady && driver)
            driver->Disconnect();
        // Queued, so the hardware is set up again from the request queue and not inside the
        // system's notice.
        PostRequest(REQ_RESETHW);
        Timer1.start();
        return 1;
    default:
        return 0;
    }
}

namespace {

QString exceptionCategory(const std::exception *E)
{
    if (!E)
        return QStringLiteral("Unknown");
    // typeid compares the exact class, not its bases: std::bad_alloc gives "Memory Access", but
    // the derived std::bad_array_new_length gives "Unknown". A new exception class therefore needs
    // its own line.
    const std::type_info &t = typeid(*E);
    if (t == typeid(EConvertError))
        return QStringLiteral("String/Object Conversion");
    if (t == typeid(EAbstractError))
        return QStringLiteral("Abstract");
    if (t == typeid(EListError))
        return QStringLiteral("Container");
    if (t == typeid(std::bad_alloc))
        return QStringLiteral("Memory Access");
    if (t == typeid(std::bad_cast))
        return QStringLiteral("Typecast");
    if (t == typeid(std::out_of_range) || t == typeid(std::range_error))
        return QStringLiteral("Range Check - Integer");
    if (t == typeid(std::overflow_error))
        return QStringLiteral("Math - Integer Overflow");
    if (t == typeid(std::underflow_error))
        return QStringLiteral("Math - Underflow");
    if (t == typeid(EUSBIF) || t == typeid(EFTDI))
        return QStringLiteral("Operating System");
    return QStringLiteral("Unknown");
}

} // namespace

// Reports an exception that nothing else handled and asks whether to go on. Returns true when the
// user chose to abort.
bool TForm1::AppException(const std::exception *E)
{
    // The message box can process events while it is open; an exception raised then returns here
    // at once and does not open a second box.
    if (FExceptionGuard)
        return false;
    const QString category = exceptionCategory(E);
    QString message;
    // The program's own exceptions carry a QString; for the others what() is read as UTF-8. A null
    // E leaves the message empty and the category "Unknown".
    if (const auto *k = dynamic_cast<const Exception *>(E))
        message = k->message();
    else if (E)
        message = QString::fromUtf8(E->what());
    qCWarning(lcMain) << "unhandled exception:" << category << message;
    FExceptionGuard = true;
    const QString text = QStringLiteral("[") + category + QStringLiteral("]\r\r") + message +
                         QStringLiteral("\r\rPress ABORT to Terminate, or IGNORE to Continue");
    // With no status service there is no way to ask, so the answer is taken as Ignore.
    const int result = FAniman
                           ? FAniman->TitledMessageDlg(text, QStringLiteral("Application Error"),
                                                       mtWarning, mbAbort | mbIgnore)
                           : mrIgnore;
    FExceptionGuard = false;
    if (result == mrAbort) {
        // exit() just tells the event loop to end with code 1; control still returns to the
        // caller.
        QCoreApplication::exit(1);
        return true;
    }
    return false;
}

// Handles the messages the window manager passes to the main form through MainFormDispatch; others
// are ignored.
void TForm1::DispatchMessage(TMessage &Msg)
{
    switch (Msg.Msg) {
    case WM_KM_REBUILDSIGNALS:
        if (FSigMan)
            FSigMan->NotifyWindows(nullptr, WM_KM_REBUILDSIGNALS, 1);
        break;
    case WM_KM_THEMECHANGED:
        // The form repaints itself first and then hands the message to the two services.
        WMThemeChanged();
        FSettings->Dispatch(Msg);
        FSearch->Dispatch(Msg);
        break;
    case WM_KM_SEARCHEDITED:
    case WM_KM_SEARCHSELECTED:
        if (FWinMan)
            FWinMan->SendToWindows(Msg.Msg, Msg.WParam, Msg.LParam);
        break;
    default:
        break;
    }
}

void TForm1::WMThemeChanged()
{
    const auto paint = [](QWidget *W, int32_t Background, int32_t Text) {
        if (!W)
            return;
        // Works on a copy of the widget's palette, so the colour roles not set here are kept.
        QPalette p = W->palette();
        p.setColor(QPalette::Window, ToQColor(GetThemeColor(Background)));
        p.setColor(QPalette::WindowText, ToQColor(GetThemeColor(Text)));
        W->setPalette(p);
        // A plain child widget does not paint its own Window colour unless auto-fill is on.
        W->setAutoFillBackground(true);
        W->update();
    };
    paint(this, tciFrame, tciFont);
    paint(TopBar1, tciWindow, tciFont);
    paint(bottombar, tciWindow, tciFont);
    paint(WCpanel, tciFrame, tciFrame);
    paint(WCDock1, tciFrame, tciFrame);
    paint(WCDock2, tciFrame, tciFrame);
    for (THWled *led : LedBar->findChildren<THWled *>())
        led->update();
    if (TCapHistoryControls *history = CapHistoryControls(*this))
        history->Capbuffbar->UpdateColors();
    if (SlidesWindow)
        SlidesWindow->update();
    update();
}

// Creates the main and the secondary waveform view, connects them to the managers and docks them.
// A view that still exists is skipped, so calling this again replaces just those that were
// deleted.
void TForm1::CreateMainWaveViews()
{
    if (!MainWaveViewFactory || !FWinMan)
        return;
    for (bool secondary : {false, true}) {
        QPointer<Tbasekmform> &slot = secondary ? FSecondView : FMainView;
        if (slot)
            continue;
        Tbasekmform *v = MainWaveViewFactory(this, secondary);
        if (!v)
            continue;
        slot = v;
        v->setObjectName(secondary ? QStringLiteral("wavegridwin_1")
                                   : QStringLiteral("wavegridwin"));
        v->FormCreate();
        v->SetSigMan(FSigMan.get());
        v->Parrot = FParrot.get();
        v->SetFocusMan(FFocusMan.get());
        v->markerlist = FMarkers.get();
        v->Tag = 0;
        v->WinMan = FWinMan.get();
        // Registered after the managers are set, so messages sent to the windows meet a view that
        // is fully connected.
        FWinMan->AddWindow(v);
        v->SetWindowCaption(secondary ? QStringLiteral("Secondary Waveform View")
                                      : QStringLiteral("Main Waveform View"));
        if (secondary)
            v->SetLinkGroup(1);
        v->SetLinkGroupLocked(true);
        // The cast is not checked at run time, so BuildDockPanels must create both panels as
        // TDockSite.
        auto *host = static_cast<TDockSite *>(secondary ? WCDock2 : WCDock1);
        if (v->HostDockSite() != host)
            host->DockClient(v, -1, false);
        v->show();
    }
}

void TForm1::LoadPreferences()
{
    // The kel:: prefix is needed, because the member of the same name hides the free function.
    kel::LoadPreferences(PrefsFileName());
    if (FMarkers)
        FMarkers->UpdateColors();
    UpdateTimeSpanColors();
}

void TForm1::SavePreferences()
{
    const QString path = PrefsFileName();
    QString error;
    const bool saved = kel::SavePreferences(path, &error);
    PrefsWritten(path, saved, error);
}

// Reports a failed write once per series of failures. The first failure shows the message and sets
// the flag, a second one stays silent, a successful write clears the flag, and the next failure is
// shown again.
void TForm1::PrefsWritten(const QString &Path, bool Saved, const QString &Error)
{
    if (Saved || FPrefsFailureSaid) {
        // Stays true while writes keep failing and becomes false after a successful one.
        FPrefsFailureSaid = FPrefsFailureSaid && !Saved;
        return;
    }
    FPrefsFailureSaid = true;
    if (FAniman)
        FAniman->MessageDlg(QStringLiteral("Error writing to File: \r") + Path +
                                QStringLiteral("\r") + Error +
                                QStringLiteral("\r\rThe preferences were not saved."),
                            mtWarning, mbOK);
}

} // namespace kel
