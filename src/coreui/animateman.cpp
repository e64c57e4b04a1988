#include "coreui/animateman.h"

#include "core/beep.h"
#include "core/folderstatus.h"
#include "core/shellglobals.h"
#include "core/utils_messages.h"
#include "coreui/formpos.h"
#include "coreui/kmbarani.h"
#include "coreui/kmbarcanani.h"
#include "coreui/kmcapani.h"
#include "coreui/kmploadani.h"
#include "coreui/kmspinani.h"
#include "coreui/kmwaitani.h"
#include "platform/clock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <exception>

namespace kel {

std::vector<QPointer<QWidget>> DisabledWindows;

namespace {

TAniman *&instance()
{
    static TAniman *current = nullptr;
    return current;
}

// The window a managed-window test compares: a modal host stands for its hosted form.
QWidget *managedTarget(Tkmanimate *W)
{
    if (W->Kind == skModalHost) {
        auto *host = static_cast<TkmModalWin *>(W);
        return host->HostedForm.data();
    }
    return W;
}

// The status-window service of the run, as the folder and file routines see it.
class TAnimanStatus : public TFolderStatusHook
{
public:
    int32_t Open(uint8_t Kind, int32_t DelayMs, int32_t Max, int32_t Options,
                 const QString &Message, const QString &Detail) override
    {
        TAniman *a = Animan();
        return a ? a->Open(Kind, DelayMs, Max, Options, Message, Detail) : 0;
    }
    bool SetText(int32_t Id, uint8_t Kind, const QString &Text, bool Pump) override
    {
        TAniman *a = Animan();
        return a && Id != 0 && a->SetText(Id, Kind, Text, Pump);
    }
    bool SetValue(int32_t Id, uint8_t Kind, int32_t Value, bool Pump) override
    {
        TAniman *a = Animan();
        return a && Id != 0 && a->SetValue(Id, Kind, Value, Pump);
    }
    int32_t Close(int32_t Id, int32_t MinShowMs) override
    {
        TAniman *a = Animan();
        return a ? a->Close(Id, MinShowMs) : 0;
    }
    int MessageDlg(const QString &Msg, int DlgType, uint32_t Buttons) override
    {
        TAniman *a = Animan();
        return a ? a->MessageDlg(Msg, static_cast<TMsgDlgType>(DlgType), Buttons) : mrCancel;
    }
};

TAnimanStatus s_folderStatus;

} // namespace

TAniman *Animan()
{
    return instance();
}

// ---- Tkmanilist -------------------------------------------------------------------------

Tkmanilist::~Tkmanilist() = default;

int32_t Tkmanilist::Add(Tkmanimate *Window)
{
    m_items.emplace_back(Window);
    ++m_registrations;
    Window->Id = m_registrations;
    return Window->Id;
}

Tkmanimate *Tkmanilist::FindById(int32_t Id) const
{
    if (Id == 0)
        return nullptr;
    for (const auto &w : m_items)
        if (w && w->Id == Id)
            return w.get();
    return nullptr;
}

bool Tkmanilist::IsManagedWindow(const QWidget *Window, bool RequireShown) const
{
    if (!Window)
        return false;
    for (const auto &w : m_items) {
        if (!w || w->Destroying)
            continue;
        const QWidget *target = managedTarget(w.get());
        if (target && target == Window)
            return RequireShown ? w->Shown : true;
    }
    return false;
}

void Tkmanilist::FreeWindow(Tkmanimate *Window)
{
    if (!Window)
        return;
    auto it = std::find_if(m_items.begin(), m_items.end(),
                           [Window](const auto &w) { return w.get() == Window; });
    // The slot lets go of the window; deleteLater frees it.
    if (it != m_items.end())
        (void)it->release();
    Window->Destroying = true;
    Window->hide();
    Window->deleteLater();
}

void Tkmanilist::EmptySlot(int Index)
{
    // A window being destroyed is already on its way out (deleteLater).
    std::unique_ptr<Tkmanimate> &slot = m_items[size_t(Index)];
    if (slot && slot->Destroying)
        (void)slot.release();
    else
        slot.reset();
}

void Tkmanilist::Compact()
{
    m_items.erase(std::remove(m_items.begin(), m_items.end(), nullptr), m_items.end());
    m_items.shrink_to_fit();
}

// ---- TAniman: status windows -----------------------------------------------------------

TAniman::TAniman()
{
    DisabledWindows.clear();
    instance() = this;
    SetFolderStatusService(&s_folderStatus);
    SetDefaultBeep([] {
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QApplication::beep();
    });
    if (qApp)
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &m_context,
                         [this](Qt::ApplicationState State) {
                             if (State == Qt::ApplicationActive)
                                 AppActivate();
                         });
}

TAniman::~TAniman()
{
    if (instance() == this) {
        instance() = nullptr;
        SetFolderStatusService(nullptr);
    }
}

int32_t TAniman::Open(uint8_t Kind, int32_t DelayMs, int32_t Max, int32_t Options,
                      const QString &Message, const QString &Detail)
{
    Tkmanimate *w = nullptr;
    switch (Kind) {
    case skSpinner:
        w = new TkmSpinanimate();
        break;
    case skBar:
        w = new TkmBaranimate();
        break;
    case skBarCancel:
        w = new TkmBarCananimate();
        break;
    case skWait:
        w = new TkmWaitanimate();
        break;
    case skCaptureStatus:
        w = new TkmCaptureAnimate();
        break;
    case skLoadStatus:
        w = new TkmLoadAnimate();
        break;
    default:
        return 0;
    }
    return Register(w, Kind, DelayMs, Max, Options, Message, Detail);
}

void TAniman::PlaceWindow(Tkmanimate *Window)
{
    if (Window->Kind == skCaptureStatus && CaptureWindowPos.x() >= 0 && CaptureWindowPos.y() >= 0) {
        Window->move(CaptureWindowPos);
        return;
    }
    QWidget *owner = Window->OwnerForm ? Window->OwnerForm.data() : m_mainForm.data();
    QRect area;
    if (owner) {
        area = owner->frameGeometry();
    } else if (QWidget *active = QApplication::activeWindow()) {
        GetFormMonitorRect(active, area);
    } else {
        const auto monitors = Monitors();
        if (!monitors.empty())
            area = monitors.front().WorkArea;
    }
    const QPoint centred(area.x() + (area.width() - Window->width()) / 2,
                         area.y() + (area.height() - Window->height()) / 2);
    QPoint fitted;
    FitFormPosToWorkArea(centred, Window, fitted);
    Window->move(fitted);
}

int32_t TAniman::Register(Tkmanimate *Window, uint8_t Kind, int32_t DelayMs, int32_t Max,
                          int32_t Options, const QString &Message, const QString &Detail)
{
    if (!Window)
        return 0;
    Window->Kind = Kind;
    Window->DelayMs = DelayMs;
    Window->Max = Max;
    Window->Options = Options;
    Window->Message = Message;
    Window->Detail = Detail;
    Window->OpenTick = TickCount32();
    Window->CloseTick = Window->OpenTick;
    Window->MinShowMs = 0;
    // A modal host is never shown: the hosted dialog keeps its own placement.
    if (Kind != skModalHost)
        PlaceWindow(Window);
    Window->Prepare();
    Window->PreviousActiveWindow = QApplication::activeWindow();
    const int32_t id = m_list.Add(Window);
    if (!Window->Blocking)
        return id;
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    Window->PreviousActiveWindow = QApplication::activeWindow();
    DisableOtherWindows();
    if (DelayMs != 0)
        return id;
    if (Kind == skModalHost)
        return Window->RunModal();
    Window->ShowWindow();
    return id;
}

bool TAniman::SetText(int32_t Id, uint8_t Kind, const QString &Text, bool Pump)
{
    Tkmanimate *w = m_list.FindById(Id);
    if (!w)
        return true;
    bool stop = w->SetText(Kind, Text);
    if (Pump) {
        const bool terminated = HandleMessage();
        if (!stop)
            stop = terminated;
    }
    return stop;
}

bool TAniman::SetValue(int32_t Id, uint8_t Kind, int32_t Value, bool Pump)
{
    Tkmanimate *w = m_list.FindById(Id);
    if (!w)
        return true;
    bool stop = w->SetValue(Kind, Value);
    if (Pump) {
        const bool terminated = HandleMessage();
        if (!stop)
            stop = terminated;
    }
    return stop;
}

int32_t TAniman::CheckAbort(int32_t Id)
{
    Tkmanimate *w = m_list.FindById(Id);
    return w ? w->CheckAbort() : 0x7FFFFFFF;
}

bool TAniman::SetButton(int32_t Id, uint8_t Button, const QString &Caption,
                        TStatusButtonClick OnClick)
{
    Tkmanimate *w = m_list.FindById(Id);
    if (!w)
        return false;
    if (Button == 1 && w->Button1Available) {
        w->Button1Click = std::move(OnClick);
        w->Button1Caption = Caption;
    } else if (Button == 2 && w->Button2Available) {
        w->Button2Click = std::move(OnClick);
        w->Button2Caption = Caption;
    } else {
        return false;
    }
    w->Animate();
    return true;
}

int32_t TAniman::OpenStepStatus(const QString &Text, const QString &InfoText, int32_t DelayMs,
                                bool AlsoCapture)
{
    if (CaptureStatusId != 0) {
        if (const Tkmanimate *w = m_list.FindById(CaptureStatusId);
            w && (w->Kind == skLoadStatus || (AlsoCapture && w->Kind == skCaptureStatus))) {
            SetText(CaptureStatusId, stInfoLine, InfoText, false);
            return 0;
        }
    }
    return Open(skSpinner, DelayMs, 0, 1, Text, QString());
}

int32_t TAniman::Close(int32_t Id, int32_t MinShowMs, bool)
{
    Tkmanimate *w = m_list.FindById(Id);
    if (!w)
        return 0;
    w->CloseTick = TickCount32();
    w->MinShowMs = MinShowMs;
    w->CloseRequested = true;
    return Id;
}

bool TAniman::HandleMessage()
{
    // Never waits for an event: a long loop that pumps at every update must not stall.
    ProcessPendingMessages();
    return Terminated ? Terminated() : false;
}

int TAniman::CountBlocking() const
{
    int n = 0;
    for (int i = 0; i < m_list.Count(); ++i) {
        const Tkmanimate *w = m_list.Item(i);
        if (w && !w->Destroying && w->Blocking)
            ++n;
    }
    return n;
}

void TAniman::Tick()
{
    try {
        m_list.Compact();
        bool emptied = false;
        const int count = m_list.Count();
        for (int i = 0; i < count && i < m_list.Count(); ++i) {
            Tkmanimate *w = m_list.Item(i);
            if (!w)
                continue;
            if (w->Destroying) {
                m_list.EmptySlot(i);
                emptied = true;
                continue;
            }
            if (!w->DisplayStep() || w->HandlerDepth > 0)
                continue;
            if (w->Blocking && CountBlocking() == 1) {
                EnableDisabledWindows();
                // The window that was active when the status window opened gets the focus back.
                QWidget *previous = w->PreviousActiveWindow.data();
                if (previous && previous != w && previous->isVisible())
                    previous->activateWindow();
            }
            try {
                m_list.FreeWindow(w);
            } catch (const std::exception &) {
                m_list.Compact();
            }
            emptied = true;
        }
        if (emptied)
            m_list.Compact();
    } catch (const std::exception &) {
        m_list.Compact();
    }
    BringToFront(false);
}

// ---- TAniman: window management --------------------------------------------------------

void TAniman::AppActivate()
{
    BringToFront(true);
}

void TAniman::SuppressBringToFront(bool Suppress)
{
    if (Suppress) {
        if (m_suppressCount < 0)
            m_suppressCount = 0;
        ++m_suppressCount;
        m_suppressed = true;
    } else {
        --m_suppressCount;
        if (m_suppressCount <= 0) {
            m_suppressCount = 0;
            m_suppressed = false;
        }
    }
}

void TAniman::BringToFront(bool FromActivate)
{
    if (m_suppressed)
        return;
    for (int i = m_list.Count() - 1; i >= 0; --i) {
        Tkmanimate *w = m_list.Item(i);
        if (!w || w->Destroying || !w->Shown)
            continue;
        if (w->Kind == skModalHost) {
            QDialog *form = static_cast<TkmModalWin *>(w)->HostedForm.data();
            if (FromActivate && form) {
                form->raise();
                form->activateWindow();
            }
        } else {
            w->raise();
        }
        return;
    }
}

void TAniman::DisableWindow(QWidget *Window)
{
    if (!Window)
        return;
    Window->setEnabled(false);
    DisabledWindows.emplace_back(Window);
}

void TAniman::DisableOtherWindows()
{
    // Disabling a window disables its child windows too; managed windows (a hosted dialog
    // that has the main form as parent) are enabled again afterwards.
    std::vector<QWidget *> managedEnabled;
    for (int i = 0; i < m_list.Count(); ++i) {
        Tkmanimate *w = m_list.Item(i);
        if (!w || w->Destroying)
            continue;
        QWidget *target = managedTarget(w);
        if (target && target->isEnabled())
            managedEnabled.push_back(target);
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isEnabled() || m_list.IsManagedWindow(w, false))
            continue;
        DisabledWindows.emplace_back(w);
        w->setEnabled(false);
    }
    for (QWidget *w : managedEnabled)
        if (!w->isEnabled())
            w->setEnabled(true);
}

void TAniman::EnableDisabledWindows()
{
    for (const QPointer<QWidget> &w : DisabledWindows)
        if (w)
            w->setEnabled(true);
    DisabledWindows.clear();
}

} // namespace kel
