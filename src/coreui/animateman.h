#pragma once

// Notes on this unit:
//
// While a TAniman lives it is the folder-status service of core/folderstatus.h
// (SetFolderStatusService) and installs QApplication::beep as the default of core/beep.h; code in
// kel_core reaches the widgets only through these two hooks.
//
// TAniman is one instance owned by the main form; lower code reaches it through Animan() (null
// while none exists). The main form's 50 ms timer calls TAniman::Tick; the service has no timer of
// its own, so tests call Tick after advancing a FakeClock.
//
// Window kinds are Tkmanimate subclasses, one file pair each (kmspinani, kmbarani, kmbarcanani,
// kmmodalani, kmwaitani, kmcapani, kmploadani); the query forms are optquery and dualoptform. All
// are built in code with the designed pixel geometry; their progress bars are TkmProgressBox.
//
// Minimum display time: counted from when a window first became visible (a total display time); a
// window whose close comes before it was shown is freed at the next tick without appearing. A
// second Close only replaces the minimum.
//
// Pumping (SetText/SetValue with Pump, HandleMessage) processes pending events and never waits.
// The terminated flag is the TAniman::Terminated hook (the shell fills it).
//
// Freed windows are removed from the list at once and deleted with deleteLater. A window whose
// caller handler is running (the capture window's Stop button, which may run a dialog whose loop
// ticks the service) is kept until the handler has returned.
//
// Emulated modality: blocking windows disable every visible top-level widget that the service does
// not manage (DisabledWindows); the last blocking window to go enables them again and re-activates
// the window that was active when it opened. A hosted dialog that is a child of the main form is
// re-enabled after the main form is disabled (disabling a widget disables its child windows too).
//
// The modal host is never shown, so it is not centred: the hosted dialog keeps the position its
// caller gave it, and one left unplaced is centred on its parent by Qt.
//
// TAniman::ShowModal runs QDialog::exec, or TAniman::ModalRunner when set (tests answer the dialog
// there without a nested loop). A rejected dialog (Esc, close box) reports mrCancel (2), so
// callers that treat "not Cancel" as confirmation stay right. A message box closed by Esc or its
// close box answers mrCancel too, whatever its buttons: a box of OK and Ignore or of Abort and
// Ignore gives neither answer, and each caller reads 2 as its closing (Ignore for the pre-capture
// checks, going on for the application error and the communication error boxes, No for Yes/No).
// Message boxes are QMessageBoxes with the platform captions ("Warning", "Error", "Information",
// "Confirm") and buttons mapped to the modal results of core/dialogtypes.h. Sounds go through the
// TAniman::PlaySound hook.
//
// The platform activation notifications (0xB000/0xB001) and the cancel-mode message have no Qt
// counterpart and are left out; a mouse grab is released instead.
//
// Texts placed directly on the frame colour (status windows, query forms) use the frame-text
// colour; the window-text colour is kept for texts on the window background (the query form's
// bottom panel, the capture window's counters). Progress bars repaint whole (filled part, then the
// box's own colour), so a position that goes down never leaves an old fill behind.
//
// coreui/themebutton.h holds the paint box and themed buttons (TOurPaintBox, TthemeButton,
// Tthemeclosex) that the capture window needs; the window framework uses the same classes.

#include "core/dialogtypes.h"
#include "coreui/kmanimation.h"
#include "coreui/kmmodalani.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QWidget;

namespace kel {

// The window handles the service disabled and must enable again.
extern std::vector<QPointer<QWidget>> DisabledWindows;

// The status windows of the service, owned by it. Ids come from a running count of
// registrations: 1, 2, 3, ...; never reused; 0 means no window.
class Tkmanilist
{
public:
    Tkmanilist() = default;
    ~Tkmanilist();
    Tkmanilist(const Tkmanilist &) = delete;
    Tkmanilist &operator=(const Tkmanilist &) = delete;

    // Appends the window (the list owns it from now on), gives it the next id and returns it.
    int32_t Add(Tkmanimate *Window);
    Tkmanimate *FindById(int32_t Id) const;
    // A listed window (a modal host through its hosted form) that is not being destroyed;
    // with RequireShown the window must also be shown.
    bool IsManagedWindow(const QWidget *Window, bool RequireShown) const;
    // Frees the window (deferred, so a window may be freed from inside its own handlers)
    // and empties its slot; a window that is not listed is freed anyway.
    void FreeWindow(Tkmanimate *Window);
    void EmptySlot(int Index);
    void Compact();

    int Count() const { return static_cast<int>(m_items.size()); }
    Tkmanimate *Item(int Index) const { return m_items[size_t(Index)].get(); }
    int32_t Registrations() const { return m_registrations; }

private:
    std::vector<std::unique_ptr<Tkmanimate>> m_items;
    int32_t m_registrations = 0;
};

// The single service through which every subsystem shows progress and asks the user
// something. All of it runs on the GUI thread; the main form's 50 ms timer calls Tick.
class TAniman
{
public:
    TAniman();
    ~TAniman();
    TAniman(const TAniman &) = delete;
    TAniman &operator=(const TAniman &) = delete;

    // Status windows of a TStatusKind (skModalHost comes from ShowModal); any other kind
    // gives 0 and creates nothing.
    int32_t Open(uint8_t Kind, int32_t DelayMs, int32_t Max, int32_t Options,
                 const QString &Message, const QString &Detail);
    // Returns the id; for a blocking modal host with delay 0 the modal result; 0 for no window.
    int32_t Register(Tkmanimate *Window, uint8_t Kind, int32_t DelayMs, int32_t Max,
                     int32_t Options, const QString &Message, const QString &Detail);
    // Kind: a TStatusText or TStatusValue code (core/dialogtypes.h). The stop flag of the
    // window (True for an unknown id). With Pump the application
    // handles what is pending, without waiting for more.
    bool SetText(int32_t Id, uint8_t Kind, const QString &Text, bool Pump);
    bool SetValue(int32_t Id, uint8_t Kind, int32_t Value, bool Pump);
    // 0 running, 1 finished, 2 cancelled; 0x7FFFFFFF for an unknown id.
    int32_t CheckAbort(int32_t Id);
    bool SetButton(int32_t Id, uint8_t Button, const QString &Caption, TStatusButtonClick OnClick);
    // Non-zero when the id was found.
    int32_t Close(int32_t Id, int32_t MinShowMs, bool Unused = false);
    // The status of a short step: when the window of CaptureStatusId is open and is the load
    // status window (or, with AlsoCapture, the capture status window), its information line
    // shows InfoText and the result is 0; otherwise a non-blocking spinner with Text opens,
    // shown after DelayMs, and its id is the result (for Close).
    int32_t OpenStepStatus(const QString &Text, const QString &InfoText, int32_t DelayMs,
                           bool AlsoCapture);
    void Tick();
    // Processes the pending events and returns the application's terminated flag.
    bool HandleMessage();

    // Modal display; each returns the modal result (mrCancel when nothing could be shown).
    int ShowModal(QDialog &Form);
    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                   int HelpCtx = 0);
    void ShowMessage(const QString &Msg);
    int TitledMessageDlg(const QString &Msg, const QString &Caption, TMsgDlgType DlgType,
                         TMsgDlgButtons Buttons);
    // The query forms stand above Owner's window (the main form's without an owner).
    int Query(QWidget *Owner, const QString &Title, const QString &Message, bool &Checked,
              const QString &CheckCaption);
    int OptionQuery(QWidget *Owner, const QString &Title, const QString &Caption1,
                    const QString &Caption2, int32_t &Selected);

    // Window management.
    void AppActivate();
    void SuppressBringToFront(bool Suppress);
    bool BringToFrontSuppressed() const { return m_suppressed; }
    void BringToFront(bool FromActivate);
    void DisableWindow(QWidget *Window);
    void DisableOtherWindows();
    void EnableDisabledWindows();

    Tkmanilist &Windows() { return m_list; }

    // The application's main form: owner of modal hosts and of query forms without an owner, and
    // the form status windows are centred on.
    void SetMainForm(QWidget *Form) { m_mainForm = Form; }
    QWidget *MainForm() const { return m_mainForm; }

    // Hooks filled by the shell; tests answer dialogs through ModalRunner.
    TModalRunner ModalRunner;
    std::function<void(const QString &Alias)> PlaySound;
    std::function<bool()> Terminated;

private:
    void PlaceWindow(Tkmanimate *Window);
    int CountBlocking() const;
    // Hosts Dialog in a new modal host and runs it (the common part of every dialog).
    int RunHosted(QDialog &Dialog, const QString &Caption);

    Tkmanilist m_list;
    bool m_suppressed = false;
    int32_t m_suppressCount = 0;
    QPointer<QWidget> m_mainForm;
    QObject m_context;
};

// The service instance of the run (null while none exists).
TAniman *Animan();

} // namespace kel
