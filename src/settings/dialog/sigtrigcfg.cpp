/*
 * Runs the project settings dialog: it builds the tabbed window, tracks whether changes are
 * waiting, programs the trigger into the capture driver and stores the trigger configurations in
 * the project. Edits reach it as signal list events, diagram callbacks and page callbacks, which
 * end in SetChangesPending. The Apply button, OK and closing then go through CheckBeforeCapture,
 * which calls ProgramTrigger and turns its code into messages and a page to show. FHold and FBusy
 * are shared switches that mute the pending state or its requests while a load or a check runs. A
 * signal manager has to be set with SetSigMan before signals, triggers or a project load have a
 * list to work on.
 */
#include "settings/dialog/sigtrigcfg.h"

#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "core/LAData.h"
#include "core/cfgclass.h"
#include "core/cfgnumber.h"
#include "core/channelmodes.h"
#include "core/dialogtypes.h"
#include "core/kmmessages.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "coreui/themewidgets.h"
#include "settings/options/acqoptions.h"
#include "settings/options/cfgoptionsbase.h"
#include "settings/dialog/matchremap.h"
#include "settings/dialog/sigdefspage.h"
#include "settings/dialog/sigtrigcfgview.h"
#include "signals/sigevents.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "trigger/matchunit.h"
#include "windows/ChanSelhdr.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSizeGrip>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>

namespace kel {

namespace {

// Tab captions drawn by the theme.
class TThemedTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    // The base class is not called, so nothing but the themed tabs is painted here. The current
    // tab is passed as selected so the theme can set it apart.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        TCanvas canvas(&p);
        for (int i = 0; i < count(); ++i)
            DrawThemedTab(this, &canvas, i, tabRect(i), i == currentIndex(), true);
    }
};

class TThemedTabs : public QTabWidget
{
public:
    explicit TThemedTabs(QWidget *Parent) : QTabWidget(Parent)
    {
        // Qt requires a custom tab bar to be installed before the first addTab, which is why this
        // stands in the constructor.
        setTabBar(new TThemedTabBar(this));
    }
};

} // namespace

TSTsetup::TSTsetup(TAniman *Animan, TParrot *Parrot, QWidget *Parent)
    // A dialog window: the window system keeps dialogs, not plain windows, above the window
    // they are transient for.
    : QWidget(Parent, Qt::Dialog | Qt::FramelessWindowHint), FAniman(Animan), FParrot(Parrot),
      FRemap(std::make_unique<TMatchRemap>())
{
    setObjectName(QStringLiteral("STsetup"));
    setWindowTitle(QStringLiteral("Project Settings"));
    // Shown beside the main form, it does not keep the program running when that closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    buildForm();
    // buildForm must have run by now, because these lines dereference trigobj1. The diagram calls
    // back into this form, so the handlers capture this and are only good for the life of the
    // form.
    trigobj1->Host = this;
    trigobj1->OnSelectionChanged = [this](TtrigBaseObj *O) { DiagramSelectionChanged(O); };
    trigobj1->OnHighlightChanged = [this](TtrigBaseObj *O, bool Show) {
        UpdateFormulaView(O, Show);
    };
    trigobj1->OnSchematicChanged = [this](TtrigBaseObj *O) { DiagramChanged(O); };
    trigobj1->OnTabClick = [this](int, int Mode) { FormulaModeRequested(Mode); };
}

// Takes the form out of the places that still point to it. The global trigger list is withdrawn
// only while it is this form's list, so another form's list is left in place.
TSTsetup::~TSTsetup()
{
    if (FSignals && TriggerSignalList() == FSignals)
        SetTriggerSignalList(nullptr);
    if (FSigMan && FSignals) {
        // The callback goes first, so that events raised by clearing the list cannot enter a form
        // that is being destroyed.
        FSignals->OnListEvent = nullptr;
        FSignals->Clear();
        // Another form may have registered itself with the manager since; its registration is
        // kept.
        if (FSigMan->Setup == this)
            FSigMan->Setup = nullptr;
        FSigMan->RemoveSignalList(this);
    }
}

// Adds the pages in the order signals, triggers, analyser, acquisition, giving tab indexes 0 to 3.
// The stpage constants are compared with those indexes throughout, so a page inserted or moved
// here needs the constants changed with it.
void TSTsetup::buildForm()
{
    // Room for the whole schematic beside the configuration panel.
    resize(1180, 720);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    auto *title = new QWidget(this);
    title->setObjectName(QStringLiteral("PanTitle"));
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(4, 2, 4, 2);
    auto *labTitle = new QLabel(QStringLiteral("  Project Configuration Options"), title);
    labTitle->setObjectName(QStringLiteral("LabTitle"));
    titleRow->addWidget(labTitle, 1);
    Bclose = new QPushButton(QStringLiteral("X"), title);
    Bclose->setObjectName(QStringLiteral("Bclose"));
    Bclose->setToolTip(QStringLiteral("Close"));
    Bclose->setFixedSize(20, 18);
    titleRow->addWidget(Bclose);
    outer->addWidget(title);

    STpages = new TThemedTabs(this);
    STpages->setObjectName(QStringLiteral("STpages"));
    auto page = [this](const char *Name, const QString &Caption) {
        auto *w = new QWidget(STpages);
        w->setObjectName(QLatin1String(Name));
        STpages->addTab(w, Caption);
        return w;
    };
    // The page starts with a null signal manager; SetSigMan hands it the real one later.
    SigPage = new TSigDefsPage(nullptr, this, STpages);
    STpages->addTab(SigPage, QStringLiteral("&Signal Definitions"));
    SigPage->OnChangesPending = [this](bool Pending) { SetChangesPending(Pending); };
    QWidget *trig = buildTriggerPage();
    STpages->addTab(trig, QStringLiteral("&Hardware Triggers"));
    {
        QWidget *hw = page("TabHW", QStringLiteral("&Analyzer Options"));
        auto *hwLayout = new QVBoxLayout(hw);
        hwLayout->setContentsMargins(0, 0, 0, 0);
        cfgopframe11 = new Tcfgopframe1(FAniman, hw);
        cfgopframe11->OnAfterBufferApply = [this](TGroupStats *) { RefreshCaptureHeldFlag(); };
        hwLayout->addWidget(cfgopframe11);
    }
    FAcqPage = new TAcqOptionsPage(STpages);
    STpages->addTab(FAcqPage, QStringLiteral("Ac&quisition Options"));
    // Chosen before currentChanged is connected, so this first selection runs no page-change code
    // and asks no question.
    STpages->setCurrentIndex(stpage::Analyzer);
    outer->addWidget(STpages, 1);

    auto *bottom = new QHBoxLayout();
    bottom->setContentsMargins(6, 4, 6, 4);
    auto *pinout = new QPushButton(QStringLiteral("Cable Connector Pinout"), this);
    pinout->setObjectName(QStringLiteral("Bpinout"));
    pinout->setToolTip(QStringLiteral("Show Analyzer Channel Layout"));
    connect(pinout, &QPushButton::clicked, this, [this] {
        if (ShowPinout)
            ShowPinout();
    });
    bottom->addWidget(pinout);
    bottom->addStretch(1);
    Bapplynow = new QPushButton(QStringLiteral("Apply Changes Now"), this);
    Bapplynow->setObjectName(QStringLiteral("Bapplynow"));
    Bapplynow->setToolTip(QStringLiteral("Apply any changes and configure Analyzer"));
    Bapplynow->setEnabled(false);
    bottom->addWidget(Bapplynow);
    bok = new QPushButton(QStringLiteral("OK"), this);
    bok->setObjectName(QStringLiteral("bok"));
    bok->setToolTip(QStringLiteral("Close and apply any changes"));
    bottom->addWidget(bok);
    // The window has no frame of its own: it is resized by the grip in its corner.
    auto *grip = new QSizeGrip(this);
    grip->setObjectName(QStringLiteral("SizeGrip"));
    bottom->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);
    outer->addLayout(bottom);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(GetThemeColor(0)));
    pal.setColor(QPalette::WindowText, ToQColor(GetThemeColor(1)));
    setPalette(pal);
    setAutoFillBackground(true);

    connect(Bapplynow, &QPushButton::clicked, this, [this] { ApplyNow(); });
    // Both OK and X take this path, so X applies changes too rather than dropping them. close()
    // leads to closeEvent, which can still refuse and keep the dialog open.
    const auto closeClick = [this] {
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
        EndObjectEdit(nullptr);
        close();
    };
    connect(bok, &QPushButton::clicked, this, closeClick);
    connect(Bclose, &QPushButton::clicked, this, closeClick);
    // currentChanged reports only the new index, so the page being left has to be remembered here
    // and after each accepted switch.
    FShownPage = STpages->currentIndex();
    connect(STpages, &QTabWidget::currentChanged, this, [this](int Index) {
        if (FRefusingPage)
            return;
        // Leaving the analyser options with unapplied changes asks first; Cancel stays.
        if (FShownPage == stpage::Analyzer && Index != stpage::Analyzer &&
            ConfirmUnsavedOptions()) {
            // The tab widget has already switched when this handler runs, so refusing means
            // switching back, which fires the signal again. The flag makes that nested call return
            // at once. Going from tab 2 to 0 and cancelling ends on 2 with FShownPage still 2, and
            // no refresh is run for either page.
            FRefusingPage = true;
            STpages->setCurrentIndex(stpage::Analyzer);
            FRefusingPage = false;
            return;
        }
        FShownPage = Index;
        // Page switches made by a project load are not user actions and request no redraw.
        if (!ProjectLoading)
            PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
        if (Index == stpage::Signals)
            RefreshSignalGrid();
        if (Index == stpage::Acquisition)
            FAcqPage->RefreshAcquisitionPage();
        if (Index == stpage::Analyzer)
            RefreshAnalyzerOptions();
    });
}

void TSTsetup::SetHistory(TCapman *History)
{
    FAcqPage->SetHistory(History);
    FAcqPage->RefreshAcquisitionPage();
}

int TSTsetup::ActivePage() const
{
    return STpages->currentIndex();
}

// Replaces the signal manager, first giving up the list held at the old one. The form itself is
// the key under which the list is added and removed. Null is accepted and leaves the form without
// a list; RefreshSignals and SignalListEvent then return at once.
void TSTsetup::SetSigMan(TSigMan *SigMan)
{
    if (TriggerSignalList() == FSignals)
        SetTriggerSignalList(nullptr);
    if (FSigMan && FSignals) {
        FSignals->OnListEvent = nullptr;
        FSigMan->RemoveSignalList(this);
    }
    FSignals = nullptr;
    FSigMan = SigMan;
    if (!FSigMan)
        return;
    FSignals = FSigMan->AddSignalList(this);
    // Child rows are added by RefreshSignals through ExpandChildRows, not by the list itself.
    FSignals->ProcessChildRows = false;
    FSignals->TakesStructuralEvents = true;
    // Row events stay off until RefreshSignals has filled the list and switches them on.
    FSignals->TakesRowEvents = false;
    FSignals->OnListEvent = [this](uint8_t Code, int32_t Index) { SignalListEvent(Code, Index); };
    FSigMan->Setup = this;
    SigPage->SetSigMan(FSigMan);
    // Match units name their signals by row of this list.
    SetTriggerSignalList(FSignals);
}

void TSTsetup::SetCaptureController(TKMobj *Capture)
{
    FCapture = Capture;
    // The diagram keeps its own pointer to the controller, so both have to be set together.
    trigobj1->Capture = Capture;
}

// Records whether changes wait to be applied. While FHold is set the call has no effect at all.
// While FBusy is set a change of state is recorded, but no request is posted and the button is
// left alone. Otherwise only the step from false to true posts REQ_CONFIGCHANGED: two calls with
// true in a row post one request.
void TSTsetup::SetChangesPending(bool Pending)
{
    if (FHold)
        return;
    if (Pending != FChangesPending) {
        FChangesPending = Pending;
        if (FBusy)
            return;
        if (Pending)
            PostRequest(REQ_CONFIGCHANGED, nullptr, {}, 1);
    }
    Bapplynow->setEnabled(Pending);
}

// Only a rise from false to true is passed on as a pending change. Lowering the flag does not
// clear the pending state, which other edits may have set.
void TSTsetup::SetTriggerChanged(bool Changed)
{
    const bool rose = Changed && !FTriggerChanged;
    FTriggerChanged = Changed;
    if (rose)
        SetChangesPending(true);
}

// Brings the dialog up on a page; a negative index keeps the current one.
void TSTsetup::ShowPage(int Index)
{
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    const int page = Index < 0 ? STpages->currentIndex() : Index;
    // Must be worked out before the switch. Setting the index it already has makes the tab widget
    // emit nothing, so the handler that normally refreshes the page does not run and the refresh
    // is done at the end of this method.
    const bool same = page == STpages->currentIndex();
    STpages->setCurrentIndex(page);
    if (isVisible()) {
        raise();
    } else {
        attachOwner();
        show();
        // Only the first showing places the window; later ones leave it where the user moved it.
        if (!FPlaced) {
            FPlaced = true;
            KeepFormOnScreen(this, true);
        }
    }
    activateWindow();
    if (same && page == stpage::Signals)
        RefreshSignalGrid();
    if (same && page == stpage::Acquisition)
        FAcqPage->RefreshAcquisitionPage();
    if (same && page == stpage::Analyzer)
        RefreshAnalyzerOptions();
}

// Makes the owner's top-level window the transient parent, so the window system can stack the
// dialog above it. Without an owner, or when the owner's window is the dialog itself, nothing is
// set.
void TSTsetup::attachOwner()
{
    QWidget *owner = FOwner ? FOwner->window() : nullptr;
    if (!owner || owner == this)
        return;
    // windowHandle() is null until a native window exists; asking both widgets for winId() creates
    // them.
    winId();
    owner->winId();
    if (windowHandle() && windowHandle()->transientParent() != owner->windowHandle())
        windowHandle()->setTransientParent(owner->windowHandle());
}

// True means stay: the callers refuse the page switch or the close. Without an options frame there
// is nothing to ask and the result is false.
bool TSTsetup::ConfirmUnsavedOptions()
{
    return cfgopframe11 && cfgopframe11->ConfirmUnsavedChanges();
}

void TSTsetup::AttachHardwareOptions()
{
    // The driver is set before BuildGroups, so the groups are built with the new driver in place.
    // A missing capture controller gives a null driver.
    cfgopframe11->SetDriver(FCapture ? FCapture->Driver() : nullptr);
    cfgopframe11->BuildGroups();
    cfgopframe11->OnApplied = [this](Tcfgopframe1 *) { AnalyzerOptionsApplied(); };
}

void TSTsetup::ClearAnalyzerOptions()
{
    // The groups go before the driver they were built for is taken away.
    cfgopframe11->ClearGroups();
    cfgopframe11->SetDriver(nullptr);
}

// Reselects the driver's last used group, or looks up group 0 without a driver. Hidden dialogs,
// other pages and an empty group list are skipped, so the form takes over the live channel levels
// only when the analyser page can show them. closeEvent gives them up again.
void TSTsetup::RefreshAnalyzerOptions()
{
    if (!isVisible() || STpages->currentIndex() != stpage::Analyzer ||
        cfgopframe11->Groups().empty())
        return;
    const TKMHW *driver = cfgopframe11->Driver();
    cfgopframe11->SelectGroup(cfgopframe11->IndexOfGroup(driver ? driver->LastGroupId : 0));
    cfgopframe11->update();
    LiveLevelsReceiver = this;
}

// Channel level messages go to the page on show; with the trigger or acquisition page in front
// they are dropped.
void TSTsetup::DispatchNotify(TMessage &Msg)
{
    if (Msg.Msg != WM_KM_CHANNELLEVELS)
        return;
    if (STpages->currentIndex() == stpage::Signals)
        SigPage->ChanSelHdr11->DispatchNotify(Msg);
    else if (STpages->currentIndex() == stpage::Analyzer)
        cfgopframe11->RefreshLevels();
}

void TSTsetup::RunStateChanged()
{
    if (STpages->currentIndex() == stpage::Analyzer)
        cfgopframe11->ReloadBufferOptions();
}

// Without a driver or a capture buffer the flag keeps its last value.
void TSTsetup::RefreshCaptureHeldFlag()
{
    const TKMHW *driver = FCapture ? FCapture->Driver() : nullptr;
    if (driver && driver->LADataBuff)
        CaptureDataValid = driver->LADataBuff->Valid;
}

void TSTsetup::AnalyzerOptionsApplied()
{
    SetTriggerChanged(true);
    ApplyNow();
}

// Without an animation manager no dialog can be shown and an answer is assumed: Ignore where it is
// offered, otherwise OK. CheckBeforeCapture then carries on as if the user had ignored the
// message.
int TSTsetup::messageBox(const QString &Text, bool WithIgnore)
{
    if (!FAniman)
        return WithIgnore ? mrIgnore : mrOk;
    return FAniman->MessageDlg(Text, mtInformation, WithIgnore ? mbOK | mbIgnore : mbOK);
}

// Programs the trigger of the current mode over the enabled channels. Its own results are 1 when
// there is no driver, signal, diagram or known mode, and 2 when no channel is enabled; other
// results come from the diagram, with 0 taken as success.
int32_t TSTsetup::ProgramTrigger()
{
    TKMHW *driver = FCapture ? FCapture->Driver() : nullptr;
    if (!driver || !FSigMan || FSigMan->SignalCount() == 0)
        return 1;
    uint64_t mask = 0;
    // Channels are merged by OR, so a channel shared by two signals counts once. Enabled signals
    // with masks 0x03 and 0x12 give 0x13; a disabled signal adds nothing.
    for (int32_t n = 0; n < FSigMan->SignalCount(); ++n)
        if (const TSignal *s = FSigMan->GetSignal(n); s && s->Enabled)
            mask |= static_cast<uint64_t>(s->BitMask);
    if (mask == 0)
        return 2;
    if (!trigobj1)
        return 1;
    switch (FSigMan->TriggerMode) {
    case 0:
        return trigobj1->ProgramAlwaysTrigger(mask);
    case 1:
        return trigobj1->ProgramNeverTrigger(mask);
    case 2:
        // The simple trigger is described by four words held in the signal manager, whereas the
        // other modes need only the channel mask here.
        return trigobj1->ProgramSimpleTrigger(
            mask, static_cast<uint64_t>(FSigMan->smplIG), static_cast<uint64_t>(FSigMan->smplHL),
            static_cast<uint64_t>(FSigMan->smplEE), static_cast<uint64_t>(FSigMan->smplTM));
    case 3:
        return trigobj1->ProgramAdvancedTrigger(mask);
    default:
        return 1;
    }
}

// Programs the trigger and tells the caller whether to go on: 0 means yes, anything else means
// stop. It returns -1 while a project loads, or when there are no signals and the user does not
// ignore that. With ShowMessages false the raw result comes back without any question.
int32_t TSTsetup::CheckBeforeCapture(bool ShowMessages)
{
    if (ProjectLoading)
        return -1;
    // The pending changes of the check post nothing; the button shows the outcome.
    struct TBusy
    {
        TSTsetup &form;
        ~TBusy()
        {
            // Runs on each way out below, after the return value is settled. SetChangesPending
            // leaves the button alone when the state changes under FBusy, so it is brought into
            // line here.
            form.FBusy = false;
            form.Bapplynow->setEnabled(form.FChangesPending);
        }
    } busy{*this};
    FBusy = true;
    // Handled before ProgramTrigger, which would report an empty signal list as 1, the same code
    // as an invalid trigger.
    if (FSigMan && FSigMan->SignalCount() == 0) {
        if (!ShowMessages)
            return -1;
        if (messageBox(SignalDefinitionsText, true) == mrOk) {
            ShowPage(stpage::Signals);
            return -1;
        }
        return 0;
    }
    const int32_t r = ProgramTrigger();
    if (r == 0) {
        if (FChangesPending)
            SetChangesPending(false);
        // Also without pending changes: the programming may have replaced another project's
        // trigger in a driver that sent its configuration already. An unchanged configuration
        // is recognised by the device's checksum and not sent again.
        if (TKMHW *driver = FCapture ? FCapture->Driver() : nullptr)
            driver->ConfigDirty = 1;
    }
    // A failed attempt leaves the changes pending, so Apply stays available for another try.
    SetChangesPending(r != 0);
    if (!ShowMessages || r == 0)
        return r;
    switch (r) {
    case 1:
    case 2:
        // OK opens the page where the problem can be mended and returns the code, which stops the
        // caller. Ignore returns 0, so the caller goes on although the trigger was not programmed.
        // For code 1 that page is the triggers, for code 2 the signals.
        if (messageBox(r == 1 ? TriggerInvalidText : NothingToCaptureText, true) == mrOk) {
            ShowPage(r == 1 ? stpage::Triggers : stpage::Signals);
            return r;
        }
        return 0;
    case 3:
        // This case offers no Ignore and so always stops the caller.
        messageBox(WrongTriggerTypeText, false);
        ShowPage(stpage::Triggers);
        return 3;
    default:
        return r;
    }
}

void TSTsetup::ApplyNow()
{
    if (CheckBeforeCapture(true) != 0)
        return;
    // Set before the call below, and only after the check has passed, so a refused check saves
    // nothing.
    ForceSave = true;
    ConfirmSaveTriggerConfig();
    if (QWidget *page = STpages->currentWidget())
        page->setFocus();
}

// True lets the dialog close. The open edit is ended first so that its value takes part in the
// check. The question about unsaved options comes only after the check has passed, and either one
// can keep the dialog open.
bool TSTsetup::CloseQuery()
{
    EndObjectEdit(nullptr);
    if (CheckBeforeCapture(true) != 0 || ConfirmUnsavedOptions())
        return false;
    ForceSave = true;
    return ConfirmSaveTriggerConfig();
}

void TSTsetup::closeEvent(QCloseEvent *Event)
{
    if (CloseQuery()) {
        // Live levels stop only on an accepted close; a refused one leaves the page receiving
        // them.
        LiveLevelsReceiver = nullptr;
        Event->accept();
    } else
        Event->ignore();
}

void TSTsetup::keyPressEvent(QKeyEvent *Event)
{
    const int key = Event->key();
    // On the trigger page Escape and Delete belong to the diagram, so Escape does not close the
    // dialog there. On the other pages it acts as a click on the X button.
    if (STpages->currentIndex() == stpage::Triggers &&
        (key == Qt::Key_Delete || key == Qt::Key_Escape)) {
        TriggerPageKey(key);
        return;
    }
    if (key == Qt::Key_Escape) {
        Bclose->click();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TSTsetup::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton)
        FDragOrigin = Event->globalPosition().toPoint();
    QWidget::mousePressEvent(Event);
}

void TSTsetup::mouseMoveEvent(QMouseEvent *Event)
{
    // With no window frame, the dialog is moved by dragging its own surface. The origin (-1, -1)
    // stands for no drag.
    if ((Event->buttons() & Qt::LeftButton) && FDragOrigin != QPoint(-1, -1)) {
        const QPoint now = Event->globalPosition().toPoint();
        move(pos() + now - FDragOrigin);
        // The origin follows the pointer, so each move adds only the latest step. Pressed at (500,
        // 300) and moved to (510, 305), the window shifts by (10, 5); keeping the old origin would
        // add that step again on the next move.
        FDragOrigin = now;
    }
    QWidget::mouseMoveEvent(Event);
}

void TSTsetup::mouseReleaseEvent(QMouseEvent *Event)
{
    if (FDragOrigin != QPoint(-1, -1))
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    FDragOrigin = QPoint(-1, -1);
    QWidget::mouseReleaseEvent(Event);
}

// Signals.

void TSTsetup::SignalListEvent(uint8_t Code, int32_t Index)
{
    if (!FSigMan)
        return;
    const int32_t count = FSigMan->SignalCount();
    // A SIGEV_DELETED event is taken to arrive while the leaving signal is still counted, so a
    // count of 1 then means that the grid becomes empty.
    FGridVisible = count > 0 && !(Code == SIGEV_DELETED && count == 1);
    switch (Code) {
    case SIGEV_SIGNALEDITED:
        return;
    // Dealt with ahead of the index test below, so it takes effect with a negative index too.
    case SIGEV_ROWSCLEARED:
        SetChangesPending(true);
        return;
    default:
        break;
    }
    if (Index < 0)
        return;
    switch (Code) {
    case SIGEV_SIGNALREFRESH:
    case SIGEV_ADDED:
        SetChangesPending(true);
        RefreshSignals(false);
        break;
    case SIGEV_DELETING:
        // Names are saved before the rows change and RemapTriggerSignals runs after the change,
        // for deletes and moves alike. The order matters because a deleted signal's name can no
        // longer be read afterwards.
        SaveSignalNames();
        SetChangesPending(true);
        break;
    case SIGEV_MOVING:
        SaveSignalNames();
        break;
    case SIGEV_AFTERDELETE:
        if (!FHold)
            RemapTriggerSignals();
        SetChangesPending(true);
        break;
    case SIGEV_MOVED:
        if (!FHold)
            RemapTriggerSignals();
        break;
    case SIGEV_SIGNALCHANGED:
    case SIGEV_ALLCHANGED:
        // The rows are rebuilt first, since match units refer to signals by their row in this
        // list.
        RefreshSignals(false);
        RecomputeAllMatchUnits();
        break;
    case SIGEV_TRIGGERMODE:
        ShowTriggerMode();
        break;
    default:
        break;
    }
}

// Rebuilds the form's signal list from the manager. Quiet leaves out the match units, the formula
// and the shading.
void TSTsetup::RefreshSignals(bool Quiet)
{
    if (!FSignals || !FSigMan)
        return;
    // Row events are held off while the list is emptied and refilled, and are switched on again as
    // the last step.
    FSignals->TakesRowEvents = false;
    FSignals->Clear();
    FGridVisible = FSigMan->SignalCount() > 0;
    for (int32_t n = 0; n < FSigMan->SignalCount(); ++n) {
        const int32_t row = FSignals->AddSignal(n);
        if (TSignal *s = FSigMan->GetSignal(n)) {
            // The definition is validated before Expandable is read. Child rows are attached at
            // the row AddSignal returned, not at n, and a negative row is skipped.
            s->ValidateDefinition();
            if (s->Expandable && row >= 0)
                ExpandChildRows(*FSignals, row);
        }
    }
    if (!Quiet) {
        RebuildMatchUnits();
        SetFormulaMode(FFormulaMode);
        if (STpages->currentIndex() == stpage::Analyzer)
            cfgopframe11->RefreshShading();
    }
    FSignals->TakesRowEvents = true;
}

// Persistence.

void TSTsetup::SaveToCfg(Tcfg &Section)
{
    // Before a configuration list exists nothing is written, not even the page.
    if (!FConfigs)
        return;
    Section.AddInt64(QStringLiteral("Page"), STpages->currentIndex());
    Section.AddBool(QStringLiteral("nohint"), FHintsOff);
    Section.AddInt64(QStringLiteral("DINDX"), FCurrentConfig);
    Section.AddInt64(QStringLiteral("DTLndx"), 0);
    // The diagram on screen is copied into its configuration before the list is written; otherwise
    // its latest edits would be missing. An index outside the list skips the copy.
    if (FCurrentConfig >= 0 && FCurrentConfig < FConfigs->Count() && trigobj1)
        SaveDiagramToConfig(*FConfigs->GetItem(FCurrentConfig));
    FConfigs->SaveToCfg(QString(), QStringLiteral("ATC"), &Section);
}

// Reads the trigger configurations and the page from a project. The signals must already be in the
// manager, because the list is refreshed first and the upgrade works on it. FBusy keeps pending
// changes from posting requests meanwhile.
void TSTsetup::LoadFromCfg(const Tcfg &Section, bool HardwareChanged, uint32_t HardwareId,
                           uint32_t FileHardwareId)
{
    FBusy = true;
    RefreshSignals(false);
    FTriggerChanged = false;
    ForceSave = false;
    FMatchUnitCount = 0;
    if (!FConfigs)
        FConfigs = std::make_unique<TcfgObjList>(true);
    else
        FConfigs->Clear();
    FConfigs->LoadFromCfg(QString(), QStringLiteral("ATC"), Section);
    // Runs backwards because deleting shifts the later items down: removing item 2 of 5 moves 3
    // and 4, which have been visited already. An entry without a caption reads as "Invalid" and is
    // dropped.
    for (int i = FConfigs->Count() - 1; i >= 0; --i) {
        const QString caption =
            FConfigs->GetItem(i)->ReadStr(QStringLiteral("Caption"), QStringLiteral("Invalid"));
        if (caption == QLatin1String("Invalid"))
            FConfigs->Delete(i);
    }
    FHold = true;
    // The upgrade gets callbacks to restore the selection and read the match unit count, so it can
    // call on the form while it works. The selection is restored once more below, from the
    // configurations as the upgrade left them.
    FRemap->UpgradeOnLoad(
        FConfigs.get(), FSignals, ProjectFileFormat, HardwareChanged, HardwareId, FileHardwareId,
        PodCount * ProbesPerPod, [&] { RestoreSelection(Section); },
        [this] { return FMatchUnitCount; });
    RestoreSelection(Section);
    ShowTriggerMode();
    if (UpdatePinout)
        UpdatePinout();
    RefreshSignalGrid();
    // Cleared again, since restoring the selection may have marked the trigger as changed.
    FTriggerChanged = false;
    FBusy = false;
    const int page = ReadCfgInt(Section, QStringLiteral("Page"), 0);
    // A stored page outside the existing tabs leaves the current one showing.
    if (page >= 0 && page < STpages->count())
        STpages->setCurrentIndex(page);
}

} // namespace kel
