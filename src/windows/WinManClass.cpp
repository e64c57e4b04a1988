/*
 * Creates, numbers, finds, messages, prints, saves and closes the program's windows. A class is
 * first registered with a description holding its factory and hooks; CreateWindow then builds a
 * window from it and lists it in FWindows. That list holds guarded pointers that turn null when a
 * window is destroyed, so an entry can be empty at any time. Lookups by class, numbering,
 * broadcasts and the settings code all walk this list. Calls into windows and hooks can change it,
 * which is why closing and dispatching take special care over entries.
 */
#include "windows/WinManClass.h"

#include "core/NotifyListClass.h"
#include "core/cfgclass.h"
#include "core/requestqueue.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "signals/sigman.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QScreen>

namespace kel {

namespace {

// The message is taken by value, so one window's changes to it do not reach the next. Widgets that
// are no TNotifyReceiver are passed over.
void dispatchTo(QWidget *Form, TMessage Msg)
{
    if (auto *r = dynamic_cast<TNotifyReceiver *>(Form))
        r->DispatchNotify(Msg);
}

} // namespace

TWinMan::TWinMan(QWidget *MainForm) : FMainForm(MainForm), FPrintSettings(std::make_unique<Tcfg>())
{}

TWinMan::~TWinMan() = default;

void TWinMan::RegisterWindowClass(const std::type_info &Class, TWindowClass Description)
{
    // Must come before the next line, which moves Description and its name away. A second class
    // registered under the same name takes the name over, while the first can still be found by
    // its type.
    FClassTypes[Description.Name] = &Class;
    FClasses[std::type_index(Class)] = std::move(Description);
}

const TWindowClass *TWinMan::FindWindowClass(const std::type_info &Class) const
{
    const auto it = FClasses.find(std::type_index(Class));
    return it == FClasses.end() ? nullptr : &it->second;
}

const TWindowClass *TWinMan::FindWindowClassByName(const QString &Name) const
{
    // The class registered last under the name, as CreateWindowByName makes it.
    const auto it = FClassTypes.find(Name);
    return it == FClassTypes.end() ? nullptr : FindWindowClass(*it->second);
}

QWidget *TWinMan::CreateWindowByName(const QString &Name)
{
    const auto it = FClassTypes.find(Name);
    return it == FClassTypes.end() ? nullptr : CreateWindow(*it->second);
}

const std::type_info *TWinMan::WindowClassTypeByName(const QString &Name) const
{
    const auto it = FClassTypes.find(Name);
    return it == FClassTypes.end() ? nullptr : it->second;
}

// A class with an IsKindOf hook decides for itself, derived types included if it likes. Without
// one only the exact dynamic type matches.
bool TWinMan::ofClass(const QWidget &Form, const std::type_info &Class) const
{
    if (const TWindowClass *c = FindWindowClass(Class); c && c->IsKindOf)
        return c->IsKindOf(Form);
    return typeid(Form) == Class;
}

// Built-in views outlast the others: RemoveForm, CloseAllWindows and SaveWindows all pass over
// them. A set IsBuiltInView hook decides alone, and the two names count only without it.
bool TWinMan::builtIn(const QWidget &Form) const
{
    if (IsBuiltInView)
        return IsBuiltInView(Form);
    const QString n = Form.objectName();
    return n == QStringLiteral("wavegridwin") || n == QStringLiteral("wavegridwin_1");
}

QWidget *TWinMan::CreateWindow(const std::type_info &Class)
{
    const TWindowClass *c = FindWindowClass(Class);
    if (!c || !c->Create)
        return nullptr;
    // Taken before the window exists, so it does not count itself; the first of a class gets 0.
    const int32_t number = NextWindowNumber(Class);
    QWidget *form = c->Create(FMainForm);
    if (!form)
        return nullptr;
    // Floating until a dock site takes it; named after its class, "_n" added when taken.
    form->setWindowFlags((form->windowFlags() & ~Qt::WindowType_Mask) | FloatingWindowType);
    if (form->objectName().isEmpty()) {
        // A class named TList gives List, then List_1 and List_2, each tested against the listed
        // windows and the NameInUse hook.
        const QString base = c->Name.startsWith(u'T') ? c->Name.mid(1) : c->Name;
        QString name = base;
        for (int i = 1; FindWindowByName(name) || (NameInUse && NameInUse(name)); ++i)
            name = base + QStringLiteral("_") + QString::number(i);
        form->setObjectName(name);
    }
    if (auto *w = dynamic_cast<Tbasekmform *>(form);
        w && c->Kind == TWindowClass::TKind::Analysis) {
        // The order matters: Setup runs on a created form but before the shared objects and the
        // Tag are assigned, so it gets the number as an argument and cannot rely on those fields.
        // Whatever it stores in them is overwritten below.
        w->FormCreate();
        if (c->Setup)
            c->Setup(*form, *this, number);
        w->SetSigMan(SigMan);
        w->Parrot = Parrot;
        w->SetFocusMan(FocusMan);
        w->markerlist = Markers;
        w->Tag = number;
        w->WinMan = this;
        const QString title = w->ClassTitle();
        w->SetWindowCaption(number == 0 ? title
                                        : title + QStringLiteral(": ") + QString::number(number));
    } else if (c->Setup) {
        // No Tag is set on this path. NextWindowNumber reads it back, so a class that wants rising
        // numbers has to store the number in its own hooks.
        c->Setup(*form, *this, number);
    }
    // At the pointer, inside the work area of its screen.
    const QPoint at = CursorPos ? CursorPos() : QCursor::pos();
    QPoint fitted;
    FitFormPosToWorkArea(QPoint(at.x() - 5, at.y() - 5), form, fitted);
    form->move(fitted);
    FWindows.emplace_back(form);
    return form;
}

void TWinMan::OpenDecodeList(int32_t SignalIndex)
{
    // The hook goes before the signal manager. With neither the count is 0 and every index is
    // refused.
    const int32_t count = SignalCount ? SignalCount() : (SigMan ? SigMan->SignalCount() : 0);
    if (!DecodeListClass || SignalIndex < 0 || SignalIndex >= count)
        return;
    QWidget *form = CreateWindow(*DecodeListClass);
    if (!form)
        return;
    // Done before show, so the window first appears with its signal already chosen.
    if (SetDecodeSignal)
        SetDecodeSignal(*form, SignalIndex);
    form->show();
}

void TWinMan::AddWindow(QWidget *Form)
{
    // A window listed twice would receive each broadcast twice.
    if (Form && !IsRegistered(Form))
        FWindows.emplace_back(Form);
}

void TWinMan::RemoveWindow(Tbasekmform *Window)
{
    RemoveForm(Window);
}

void TWinMan::RemoveForm(QWidget *Form)
{
    if (!Form || builtIn(*Form))
        return;
    for (auto it = FWindows.begin(); it != FWindows.end(); ++it) {
        if (it->data() != Form)
            continue;
        // While CloseAllWindows walks the list by index, the entry is only emptied, since erasing
        // would shift the others under it. The empty entries are erased at the end of that walk.
        // The form itself is not deleted here.
        if (FClosingAll)
            *it = nullptr;
        else
            FWindows.erase(it);
        return;
    }
}

bool TWinMan::IsRegistered(const QWidget *Form) const
{
    // Entries of destroyed windows are null too, so a null argument would otherwise match one of
    // them.
    if (!Form)
        return false;
    for (const QPointer<QWidget> &w : FWindows)
        if (w.data() == Form)
            return true;
    return false;
}

void TWinMan::CloseAllWindows()
{
    FClosingAll = true;
    // Its destructor ends the closing state and erases the empty entries on every way out,
    // exceptions included.
    struct Done
    {
        TWinMan *M;
        ~Done()
        {
            M->FClosingAll = false;
            std::erase_if(M->FWindows, [](const QPointer<QWidget> &W) { return W.isNull(); });
            M->FWindows.shrink_to_fit();
        }
    } done{this};
    for (size_t i = FWindows.size(); i-- > 0;) {
        if (i >= FWindows.size())
            continue; // a window's closing removed entries behind it
        // Guarded, because the float hook below may destroy the window; deleting the then null
        // pointer does nothing.
        QPointer<QWidget> form = FWindows[i];
        if (!form || builtIn(*form) || (IsSlideNote && IsSlideNote(*form)))
            continue;
        // A window of a Tab class is only taken off the list, whereas the others are deleted as
        // well.
        const TWindowClass *tab = nullptr;
        for (const auto &[type, c] : FClasses)
            if (c.Kind == TWindowClass::TKind::Tab && c.IsKindOf && c.IsKindOf(*form))
                tab = &c;
        if (auto *w = dynamic_cast<Tbasekmform *>(form.data()); w && w->IsDocked()) {
            // Floated at its bounds first, so that its dock site lets it go.
            if (DockLink.FloatForm)
                DockLink.FloatForm(w);
        }
        if (!tab) {
            // Emptied before the delete, so that lookups made while the window is being destroyed
            // no longer find it.
            FWindows[i] = nullptr;
            delete form.data();
        } else {
            FWindows[i] = nullptr;
        }
    }
}

// One above the highest number in use, not the first gap: windows 0 and 2 give 3, and once 2 is
// closed the next is 1. Without any window of the class the result is 0.
int32_t TWinMan::NextWindowNumber(const std::type_info &Class) const
{
    int32_t highest = -1;
    for (const QPointer<QWidget> &w : FWindows) {
        if (!w || !ofClass(*w, Class))
            continue;
        int32_t tag = 0;
        if (const auto *b = dynamic_cast<const Tbasekmform *>(w.data()))
            tag = b->Tag;
        else
            tag = w->property("Tag").toInt();
        highest = std::max(highest, tag);
    }
    return highest + 1;
}

QWidget *TWinMan::FindWindowOfClass(const std::type_info &Class) const
{
    int32_t index = -1;
    return FindNextWindowOfClass(index, Class);
}

// Start with Index -1 and pass it back unchanged to step through the class in list order. When
// nothing more is found Index keeps its value. Adding windows at the end is harmless to a walk,
// but removing earlier ones shifts the positions.
QWidget *TWinMan::FindNextWindowOfClass(int32_t &Index, const std::type_info &Class) const
{
    for (int32_t i = std::max(Index + 1, 0); i < Count(); ++i) {
        QWidget *w = FWindows[static_cast<size_t>(i)];
        if (w && ofClass(*w, Class)) {
            Index = i;
            return w;
        }
    }
    return nullptr;
}

QWidget *TWinMan::FindWindowByName(const QString &Name) const
{
    const QString name = Name.left(255);
    for (const QPointer<QWidget> &w : FWindows)
        if (w && w->objectName() == name)
            return w;
    return nullptr;
}

void TWinMan::dispatchWhere(const TMessage &Msg, const std::function<bool(const QWidget &)> &Take)
{
    // A snapshot: a window may close or open others while it handles the message.
    const std::vector<QPointer<QWidget>> snapshot = FWindows;
    // The copies are guarded pointers, so a window destroyed by an earlier handler is skipped. One
    // opened during the round does not get this message.
    for (const QPointer<QWidget> &w : snapshot)
        if (w && Take(*w))
            dispatchTo(w, Msg);
}

void TWinMan::SendToWindows(uint32_t Msg, int32_t WParam, int32_t LParam,
                            const std::type_info *Class)
{
    TMessage m{Msg, WParam, LParam, 0};
    if (Class) {
        DispatchToClass(*Class, m);
        return;
    }
    dispatchWhere(m, [](const QWidget &) { return true; });
}

void TWinMan::DispatchToClass(const std::type_info &Class, const TMessage &Msg)
{
    dispatchWhere(Msg, [&](const QWidget &F) { return ofClass(F, Class); });
}

void TWinMan::RefreshWindowsOfClass(const std::type_info &Class)
{
    DispatchToClass(Class, TMessage{WM_KM_REFRESH, 0, 0, 0});
}

void TWinMan::BroadcastColorScheme()
{
    SendToWindows(WM_KM_THEMECHANGED, 0, 0);
    if (MainFormDispatch) {
        TMessage m{WM_KM_THEMECHANGED, 0, 0, 0};
        MainFormDispatch(m);
    }
}

void TWinMan::PrintWindow(Tbasekmform *Window, bool ToImage)
{
    if (!Window)
        return;
    // The window may be destroyed while the preview is still open; rendering then leaves the
    // bitmap as it is.
    QPointer<Tbasekmform> w(Window);
    PrintRendered(
        [w](QImage &Bitmap) {
            if (w)
                w->RenderToBitmap(Bitmap);
        },
        Window->window(), ToImage);
}

void TWinMan::PrintRendered(const TRenderToBitmap &Render, QWidget *Owner, bool ToImage)
{
    // The preview may run events that ask for another print, and a second request is refused until
    // the first has ended.
    if (!Render || FPrinting)
        return;
    FPrinting = true;
    PostRequest(REQ_HOLD);
    if (SuspendPolling)
        SuspendPolling();
    // Releases the hold and resumes polling however the function is left, also when there is no
    // preview hook.
    struct Done
    {
        TWinMan *M;
        ~Done()
        {
            M->FPrinting = false;
            PostRequest(REQ_ENDHOLD);
            if (M->ResumePolling)
                M->ResumePolling();
        }
    } done{this};
    if (!RunPrintPreview)
        return;
    // The preview works on a copy. Only a result of 1 writes it back, so cancelling keeps the
    // earlier settings.
    Tcfg settings = *FPrintSettings;
    int result = 0;
    try {
        result = RunPrintPreview(Render, Owner, ToImage ? 1 : 0, settings);
    } catch (const std::exception &) {
        result = 0; // a failed preview counts as cancelled
    }
    if (result == 1)
        *FPrintSettings = settings;
}

// Builds one picture in which everything keeps its screen position relative to box. With MainRect
// at (100, 50) sized 800 x 600 and a window at (20, 80), box starts at (20, 50); a 1920 x 1080
// screen at the origin then widens it to the whole screen. The bitmap is drawn at (100, 50) and
// the window at (20, 80).
void TWinMan::PaintFloatingWindows(QImage &Bitmap, const QRect &MainRect)
{
    QRect box = MainRect;
    std::vector<std::pair<QRect, QImage>> shots;
    for (const QPointer<QWidget> &w : FWindows) {
        auto *b = dynamic_cast<Tbasekmform *>(w.data());
        // Docked windows are not top-level and are left out.
        if (!b || !b->isWindow() || !b->isVisible())
            continue;
        const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
        box = box.united(r);
        shots.emplace_back(r, b->grab().toImage());
    }
    for (QScreen *s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        if (g.contains(box.topLeft()) || g.contains(box.bottomRight()))
            box = box.united(g);
    }
    QImage out(box.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    // The screen picture covers MainRect's screen coordinates from the bitmap's origin.
    p.drawImage(MainRect.topLeft() - box.topLeft(), Bitmap);
    // Drawn in list order, so where windows overlap the later one in the list is on top, whatever
    // their order on screen.
    for (const auto &[r, img] : shots)
        p.drawImage(r.topLeft() - box.topLeft(), img);
    p.end();
    Bitmap = out;
}

void TWinMan::SaveWindows(Tcfg &Cfg, const std::type_info &Class)
{
    const TWindowClass *c = FindWindowClass(Class);
    // Counts saved windows only, so the entries run Win0, Win1 and on without gaps even when some
    // are skipped. LoadWindows depends on this.
    int32_t n = 0;
    for (const QPointer<QWidget> &w : FWindows) {
        if (!w || !ofClass(*w, Class) || builtIn(*w))
            continue;
        const QString p = QStringLiteral("Win") + QString::number(n);
        TFormPosRec pos;
        // A hidden window keeps the place it was shown or put at; one never placed has none.
        if (!w->isVisible() &&
            (w->testAttribute(Qt::WA_Moved) || w->testAttribute(Qt::WA_WState_ExplicitShowHide))) {
            pos.Left = w->geometry().x();
            pos.Top = w->geometry().y();
            pos.Width = pos.UndockWidth = w->width();
            pos.Height = pos.UndockHeight = w->height();
        }
        GetFormPos(w, pos, false);
        SaveFormPos(Cfg, p, pos);
        auto *b = dynamic_cast<Tbasekmform *>(w.data());
        Cfg.AddBool(p + QStringLiteral("wasdocked"), b ? b->IsDocked() : !w->isWindow());
        Cfg.AddBool(p + QStringLiteral("Visible"), w->isVisible());
        Cfg.AddStr(p + QStringLiteral("caption"), w->windowTitle());
        Cfg.AddStr(p + QStringLiteral("Name"), w->objectName());
        // Analysis windows write their own contents through SaveToCfg; the other kinds do so
        // through the Save hook of their class, if it has one.
        if (c && c->Kind != TWindowClass::TKind::Analysis) {
            if (c->Save)
                c->Save(*w, Cfg, p);
        } else if (b) {
            b->SaveToCfg(Cfg, p);
        }
        ++n;
    }
    Cfg.AddInt64(QStringLiteral("count"), n);
}

void TWinMan::LoadWindows(const Tcfg &Cfg, const std::type_info &Class)
{
    const TWindowClass *c = FindWindowClass(Class);
    if (!c)
        return;
    const int64_t count = std::clamp<int64_t>(Cfg.ReadInt64(QStringLiteral("count"), 0), 0, 1000);
    // A count beyond the entries the section holds opens no window.
    const std::set<int64_t> entries = Cfg.NumberedEntries(QStringLiteral("Win"));
    // Stops at the first missing number: a count of 5 with entries 0, 1 and 3 opens two windows.
    for (int64_t n = 0; n < count; ++n) {
        const QString p = QStringLiteral("Win") + QString::number(n);
        if (!entries.contains(n))
            break;
        QPointer<QWidget> form = CreateWindow(Class);
        if (!form)
            return;
        const bool analysis = c->Kind == TWindowClass::TKind::Analysis;
        if (!analysis)
            form->setWindowTitle(Cfg.ReadStr(p + QStringLiteral("caption"), QStringLiteral("?")));
        const QString name = Cfg.ReadStr(p + QStringLiteral("Name"), QString());
        // Without the hook the object tree of the main form is searched, and finding the window
        // itself does not count as taken. If the saved name is in use, the window keeps the one
        // CreateWindow gave it.
        const bool taken = NameInUse
                               ? NameInUse(name)
                               : (FMainForm && FMainForm->findChild<QObject *>(name) != nullptr &&
                                  FMainForm->findChild<QObject *>(name) != form.data());
        if (!name.isEmpty() && !taken && FindWindowByName(name) == nullptr)
            form->setObjectName(name);
        // Visible first: a shown window has its frame, so its outer size is applied right.
        form->setVisible(Cfg.ReadFlag(p + QStringLiteral("Visible"), false));
        TFormPosRec pos;
        LoadFormPos(Cfg, p, pos, true);
        // No size: the window was saved without a placement (hidden and never placed).
        if (pos.Width <= 0 || pos.Height <= 0)
            pos.Valid = false;
        ApplyFormPos(form, pos, false, c->Kind != TWindowClass::TKind::Export);
        // Contents are loaded after name, visibility and position, so a Load hook finds the window
        // already in place.
        if (!analysis) {
            if (c->Load)
                c->Load(*form, Cfg, p);
        } else if (auto *b = dynamic_cast<Tbasekmform *>(form.data())) {
            b->LoadFromCfg(Cfg, p);
        }
        // Loading may have destroyed the window; the remaining entries are still restored.
        if (!form)
            continue;
        if (auto *b = dynamic_cast<Tbasekmform *>(form.data()); b && b->isVisible() && !b->BarHide)
            b->RelayoutToolbar();
        if (TAniman *a = Animan())
            a->DisableWindow(form);
    }
}

} // namespace kel
