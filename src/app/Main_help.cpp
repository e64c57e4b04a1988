// The main form's help windows and environment dialog: the getting-started slides (at most
// once per run by themselves, again from the Help menu), the about box and the environment
// settings.

#include "app/Main.h"

#include "acquisition/hwif_controller.h"
#include "app/aboutbox.h"
#include "app/envsettings.h"
#include "app/kmprefs.h"
#include "app/slides.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "waveview/kmwavegridwin.h"
#include "windows/WinManClass.h"

#include <QAction>

namespace kel {

void TForm1::RegisterHelpCommands()
{
    MenuCommands[QStringLiteral("Environment1")] = [this](QAction *) { Environment1Click(); };
    MenuCommands[QStringLiteral("About1")] = [this](QAction *) { About1Click(); };
    MenuCommands[QStringLiteral("GettingStarted1")] = [this](QAction *) { GettingStarted1Click(); };
    // Without a window manager the menu commands still work; only the class registration is
    // skipped.
    if (!FWinMan)
        return;
    // The window lists find the slide window by its class; it is never created by the manager.
    TWindowClass c = TWindowClass::Of<Tsplashnote>(QStringLiteral("Tsplashnote"));
    c.Create = nullptr;
    FWinMan->RegisterWindowClass<Tsplashnote>(std::move(c));
    FWinMan->IsSlideNote = [](const QWidget &Form) {
        return dynamic_cast<const Tsplashnote *>(&Form) != nullptr;
    };
}

// The callbacks are set before the dialog runs modally. It lives on the stack, so FormClose is
// called here, after ShowModal has returned.
void TForm1::Environment1Click()
{
    TENVform env(this);
    env.SendToWaveViews = [this](uint32_t Msg, int32_t WParam, int32_t LParam) {
        if (FWinMan)
            FWinMan->SendToWindows(Msg, WParam, LParam, &typeid(Twavegridwin));
    };
    env.RelayoutDockSites = [this] { ResetDockBounds(); };
    env.SlideStartChanged = [this](bool Show) {
        // The slide window may be open behind the dialog, so its own check box has to follow the
        // new setting.
        if (SlidesWindow) {
            SlidesWindow->ShowAtStart = Show;
            SlidesWindow->update();
        }
    };
    if (FAniman)
        FAniman->ShowModal(env);
    env.FormClose();
}

void TForm1::About1Click()
{
    Tfhelp about(this);
    // Looked up at each call and null while no driver is ready. It is set before ShowDeviceInfo is
    // called.
    about.Driver = [this]() -> const TKMHW * {
        return HardwareReady && FKMobj ? FKMobj->Driver() : nullptr;
    };
    about.ShowDeviceInfo();
    if (FAniman)
        FAniman->ShowModal(about);
}

void TForm1::GettingStarted1Click()
{
    // Lifts the once-per-run guard in ShowSlides; a window that is already open is still only
    // raised.
    SlidesShown = false;
    ShowSlides();
}

// An open window is brought to the front, a second showing in the same run is refused, and
// otherwise a new window is made and started at the saved slide.
void TForm1::ShowSlides()
{
    if (SlidesWindow) {
        SlidesWindow->raise();
        SlidesWindow->activateWindow();
        SlidesWindow->setFocus();
        return;
    }
    if (SlidesShown)
        return;
    // Created without a parent, so nothing else in Qt deletes it; SlidesClosed does.
    auto *w = new Tsplashnote(nullptr);
    SlidesWindow = w;
    SlidesShown = true;
    w->OnClosed = TRequestProc::Bind(this, &TForm1::SlidesClosed);
    w->ShowAtStart = Prefs.SlideStart;
    w->OnStartOptionChanged = [this] { SlidesStartOptionChanged(); };
    w->OnUnregister = [this](QWidget *Window) {
        // While the form is being destroyed the manager is left alone.
        if (FWinMan && !FDestroying)
            FWinMan->RemoveForm(Window);
    };
    w->CheckCaption = QStringLiteral("Show when application starts");
    w->Tag = 0;
    if (FWinMan)
        FWinMan->AddWindow(w);
    w->Start(Prefs.SlideIndex);
}

void TForm1::ShowSlidesAtStart()
{
    if (Prefs.SlideStart)
        ShowSlides();
}

void TForm1::SlidesClosed()
{
    Tsplashnote *w = SlidesWindow.data();
    // A call that arrives while the window is still open, or during shutdown, does nothing.
    if (!w || !w->Closed || FDestroying)
        return;
    // Both values are read from the window before it is deleted.
    Prefs.SlideStart = w->ShowAtStart;
    Prefs.SlideIndex = w->CurrentIndex;
    if (FWinMan)
        FWinMan->RemoveForm(w);
    // Cleared so that the next ShowSlides builds a new window.
    SlidesWindow = nullptr;
    delete w; // called from the request queue, never from inside the window's own handlers
}

// Stores the check box as soon as it changes, without waiting for the window to close.
void TForm1::SlidesStartOptionChanged()
{
    if (SlidesWindow)
        Prefs.SlideStart = SlidesWindow->ShowAtStart;
}

} // namespace kel
