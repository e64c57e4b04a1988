#pragma once

// The window manager: the registry of every open analysis window and of the other forms
// that take part in window-wide notifications. It creates windows by class and numbers
// them per class, saves and restores the windows of one class, sends notification
// messages to all windows or to the windows of one class, closes everything when a
// project is replaced, prints a window through the print preview, and paints the
// floating windows onto a screen picture.
//
// A hidden window is saved with the place it was last shown or put at; a saved window without
// a size had no placement and opens where its class puts a new one.
//
// Window classes are registered with a TWindowClass (factory, class test, kind, own persistence) by
// the subsystem that defines them, so the manager creates and restores windows of classes above its
// own library; entries are guarded pointers, so a window freed by any path drops out. A class name
// registered twice (a test's stand-in, a replacement) means the class registered last, for creating
// and for the class lookups of the menus alike. The main form owns the manager and wires the
// managers every window is given.

#include "core/kmmessages.h"
#include "windows/kmdockwin.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

namespace kel {

class Tcfg;
class TWinMan;

// What the manager knows of one window class. The subsystem that defines the class
// registers it; the manager creates, sets up and persists its windows through it.
struct TWindowClass
{
    enum class TKind
    {
        Analysis, // a Tbasekmform: the common set-up and its own SaveToCfg / LoadFromCfg
        Tab,      // a tab window: Tag, caption and manager in Setup; its layout in Save / Load
        Export,   // an export dialog: the same, placed without its size
    };
    QString Name;
    TKind Kind = TKind::Analysis;
    // A new form of the class owned by Owner (the main form).
    std::function<QWidget *(QWidget *Owner)> Create;
    // The class itself or a descendant.
    std::function<bool(const QWidget &Form)> IsKindOf;
    // The class itself (window lists group windows by their exact class).
    std::function<bool(const QWidget &Form)> IsExactly;
    // Extra set-up of an analysis window before the common one (the search manager of
    // search windows), or the whole set-up of the other kinds.
    std::function<void(QWidget &Form, TWinMan &Manager, int32_t Number)> Setup;
    // Persistence of the forms that are not analysis windows.
    std::function<void(QWidget &Form, Tcfg &Cfg, const QString &Prefix)> Save;
    std::function<void(QWidget &Form, const Tcfg &Cfg, const QString &Prefix)> Load;

    template <class T> static TWindowClass Of(const QString &Name, TKind Kind = TKind::Analysis)
    {
        TWindowClass c;
        c.Name = Name;
        c.Kind = Kind;
        c.Create = [](QWidget *Owner) -> QWidget * { return new T(Owner); };
        c.IsKindOf = [](const QWidget &Form) { return dynamic_cast<const T *>(&Form) != nullptr; };
        c.IsExactly = [](const QWidget &Form) { return typeid(Form) == typeid(T); };
        return c;
    }
};

// Draws what is printed (a window, or the main form's view) into a bitmap.
using TRenderToBitmap = std::function<void(QImage &Bitmap)>;

// The print preview as the manager runs it: shows what Render draws on the printer page (0)
// or the image page (1) with the kept settings, owned by Owner, and returns the modal result;
// on OK it writes its settings into Settings.
using TPrintPreviewRunner =
    std::function<int(const TRenderToBitmap &Render, QWidget *Owner, int32_t Page, Tcfg &Settings)>;

class TWinMan : public TWindowManagerLink
{
public:
    explicit TWinMan(QWidget *MainForm = nullptr);
    ~TWinMan() override;
    TWinMan(const TWinMan &) = delete;
    TWinMan &operator=(const TWinMan &) = delete;

    // Registry of the classes the manager creates.
    void RegisterWindowClass(const std::type_info &Class, TWindowClass Description);
    template <class T> void RegisterWindowClass(TWindowClass Description)
    {
        RegisterWindowClass(typeid(T), std::move(Description));
    }
    const TWindowClass *FindWindowClass(const std::type_info &Class) const;
    // The class last registered under the name ("TTableForm1"), or null.
    const TWindowClass *FindWindowClassByName(const QString &Name) const;
    // A new window of the registered class of the name (see CreateWindow).
    QWidget *CreateWindowByName(const QString &Name);
    // The class type registered under the name, or null.
    const std::type_info *WindowClassTypeByName(const QString &Name) const;

    // A new, registered, not yet shown window of the class; null for a class the manager
    // does not know.
    QWidget *CreateWindow(const std::type_info &Class);
    template <class T> T *CreateWindow() { return dynamic_cast<T *>(CreateWindow(typeid(T))); }
    // Opens the decoded-list window of a signal (0 <= index < signal count).
    void OpenDecodeList(int32_t SignalIndex);

    void AddWindow(QWidget *Form);
    void RemoveWindow(Tbasekmform *Window) override;
    void RemoveForm(QWidget *Form);
    void CloseAllWindows();

    void SaveWindows(Tcfg &Cfg, const std::type_info &Class);
    void LoadWindows(const Tcfg &Cfg, const std::type_info &Class);

    // Highest Tag among the registered windows of the class (descendants included) + 1.
    int32_t NextWindowNumber(const std::type_info &Class) const;
    QWidget *FindWindowOfClass(const std::type_info &Class) const;
    // The first window of the class after list position Index; Index becomes its position.
    QWidget *FindNextWindowOfClass(int32_t &Index, const std::type_info &Class) const;
    QWidget *FindWindowByName(const QString &Name) const;
    bool IsRegistered(const QWidget *Form) const;

    // Direct dispatch to every registered window, or to those of one class.
    void SendToWindows(uint32_t Msg, int32_t WParam, int32_t LParam,
                       const std::type_info *Class = nullptr);
    void DispatchToClass(const std::type_info &Class, const TMessage &Msg);
    // The same for any class, registered or not (descendants included).
    template <class T> void DispatchToClass(const TMessage &Msg)
    {
        dispatchWhere(Msg, [](const QWidget &F) { return dynamic_cast<const T *>(&F) != nullptr; });
    }
    void RefreshWindowsOfClass(const std::type_info &Class);
    void BroadcastColorScheme();

    void PrintWindow(Tbasekmform *Window, bool ToImage) override;
    // The same for what Render draws (the main form's view), the preview owned by Owner.
    void PrintRendered(const TRenderToBitmap &Render, QWidget *Owner, bool ToImage);
    void PaintFloatingWindows(QImage &Bitmap, const QRect &MainRect);

    // The registered forms in registration order (entries are null while closing all).
    const std::vector<QPointer<QWidget>> &Windows() const { return FWindows; }
    int32_t Count() const { return static_cast<int32_t>(FWindows.size()); }
    bool ClosingAll() const { return FClosingAll; }
    Tcfg &PrintSettings() { return *FPrintSettings; }

    // The managers every window is given.
    TSigMan *SigMan = nullptr;
    TParrot *Parrot = nullptr;
    TFocusMan *FocusMan = nullptr;
    TMarkers *Markers = nullptr;
    // Filled by the shell and the subsystems above.
    std::function<void(TMessage &Msg)> MainFormDispatch; // the main form's handler
    // Forms that stay through CloseAllWindows and RemoveWindow (the two built-in waveform
    // views; the help-slide note only stays through CloseAllWindows). Default: the names
    // "wavegridwin" and "wavegridwin_1".
    std::function<bool(const QWidget &Form)> IsBuiltInView;
    std::function<bool(const QWidget &Form)> IsSlideNote;
    std::function<int32_t()> SignalCount;                              // the signal manager's
    std::function<void(QWidget &Form, int32_t Index)> SetDecodeSignal; // decoded-list windows
    const std::type_info *DecodeListClass = nullptr;
    TPrintPreviewRunner RunPrintPreview;
    std::function<void()> SuspendPolling; // around the print preview
    std::function<void()> ResumePolling;
    // Names already used by components of the application or the main form.
    std::function<bool(const QString &Name)> NameInUse;
    // The mouse position where new windows appear.
    std::function<QPoint()> CursorPos;

private:
    void dispatchWhere(const TMessage &Msg, const std::function<bool(const QWidget &)> &Take);
    bool builtIn(const QWidget &Form) const;
    bool ofClass(const QWidget &Form, const std::type_info &Class) const;

    QWidget *FMainForm;
    std::vector<QPointer<QWidget>> FWindows;
    std::map<std::type_index, TWindowClass> FClasses;
    std::map<QString, const std::type_info *> FClassTypes;
    std::unique_ptr<Tcfg> FPrintSettings;
    bool FClosingAll = false;
    bool FPrinting = false;
};

} // namespace kel
