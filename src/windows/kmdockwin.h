#pragma once

// Tbasekmform (a QWidget and a TNotifyReceiver) is the analysis-window base, Tkmtoolwin the tool
// window. InitWindow is virtual, so the creator calls FormCreate() after construction (a window
// that is shown first creates itself). Contents go into ClientArea(); tool-strip controls are added
// with AddToolControl and ordered by Tag.
//
// Seams of the layers that build on the base: TWindowManagerLink (implemented by the window
// manager), DockLink (float, host dock site, site alignment; filled by docking) and
// WindowEnvironment (application and window activation, snap targets, the font chooser), which
// tests fill because the offscreen platform has no activation. Link group LINKGROUP_ALL (-256)
// joins and leaves all four groups.
//
// Requests that name a window (Delete Window, the REQ_CALL of RefreshLayout after an undock) hold
// it through the queue's guarded pointers, so a request whose window is gone does nothing.
//
// The platform's position-changing snap has no Qt counterpart (Qt cannot alter a move the window
// manager proposes): the code that moves a floating window calls MovingSnap for each proposed
// position and EndMoveSize at the end; both post REQ_VIEWCHANGED. Moves and resizes made by the
// program post nothing, so showing or loading windows never marks the project modified.
//
// The shell values the windows read (AppClosing, CaptureWindowLive, SkipNextContextMenu,
// PollStepActive) are in core/shellglobals.h; the capture controller sets PollStepActive around its
// timer step.

#include "core/NotifyListClass.h"
#include "core/kmmessages.h"
#include "core/utils_drawing.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QToolButton;

namespace kel {

class Tcfg;
class TFocusMan;
class TMarkers;
class TParrot;
class TSigMan;
class TSignals;
class Tbasekmform;

// What the window base needs of the window manager that created the window (TWinMan
// derives from it). Not owned.
class TWindowManagerLink
{
public:
    virtual ~TWindowManagerLink() = default;
    // The window is closing: take it out of the registry.
    virtual void RemoveWindow(Tbasekmform *Window) = 0;
    // Print the window, or save its image (ToImage), through Window->RenderToBitmap.
    virtual void PrintWindow(Tbasekmform *Window, bool ToImage) = 0;
};

// What the window base needs of docking, filled by the docking helper. Empty members
// fall back to plain Qt: a window is docked when it is not a top-level window, its host
// dock site is its parent widget, the site's alignment is alNone, and floating does
// nothing.
struct TDockLink
{
    std::function<void(Tbasekmform *Window)> FloatForm;
    std::function<QWidget *(const Tbasekmform *Window)> HostDockSite;
    std::function<TAlign(const QWidget *Site)> SiteAlign;
};
extern TDockLink DockLink;

// Environment questions of the focus rules, injectable because the offscreen platform has
// no real activation. Empty members use Qt's answers.
struct TWindowEnvironment
{
    // The application is the active one.
    std::function<bool()> ApplicationActive;
    // The window counts as active: a floating window itself, a docked one through the
    // form it is docked in.
    std::function<bool(const Tbasekmform &Window)> WindowActive;
    // A floating window other windows snap to (analysis windows, tab windows, the main
    // form). Default: visible top-level analysis windows.
    std::function<bool(const QWidget &Form)> IsSnapTarget;
    // Chooses a font (fixed-pitch only when FixedOnly); false when cancelled. Default:
    // QFontDialog run through the status-window service.
    std::function<bool(QFont &Font, bool FixedOnly, QWidget *Parent)> ChooseFont;
};
extern TWindowEnvironment WindowEnvironment;

// A plain panel that calls back after each resize (the client panels of the windows).
class TResizePanel : public QWidget
{
public:
    TResizePanel(QWidget *Parent, std::function<void()> OnResize);

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    std::function<void()> m_onResize;
};

// The analysis window every window of the system derives from: a dockable form with a
// themed background, a tool strip that places itself at the top or at the left, a window
// menu, membership in one of four link groups, focus tracking, the window's own signal
// list, routing of the notification messages into HandleNotify, and persistence of its
// look under a key prefix.
//
// For subclasses: put the contents into ClientArea(); add tool-strip controls with
// AddToolControl (Tags 4 and up, ordered by Tag); override InitWindow (call the base first)
// to set the class title and defaults. Create windows with Tbasekmform::Create<T>(...),
// or call FormCreate right after construction (InitWindow is virtual and so cannot run in
// the constructor); the window manager then wires the managers. Messages arrive through
// DispatchNotify: the base routing table (kmmessageroute.h) decides which reach HandleNotify or
// ApplyColorScheme; everything else goes to OtherMessage.
// The window type of a floating analysis window: a tool window of its owner (the main
// form), so it stays above the owner and goes with it.
inline constexpr Qt::WindowType FloatingWindowType = Qt::Tool;

class Tbasekmform : public QWidget, public TNotifyReceiver
{
    Q_OBJECT

public:
    explicit Tbasekmform(QWidget *Parent = nullptr);
    ~Tbasekmform() override;

    // Runs InitWindow, orders the tool strip and applies the theme; once.
    void FormCreate();
    // Constructs a window and runs its FormCreate.
    template <class T, class... A> static T *Create(A &&...Args)
    {
        auto *w = new T(std::forward<A>(Args)...);
        w->FormCreate();
        return w;
    }

    // Virtual operations in slot order.
    virtual void InitWindow();
    virtual void SetSigMan(TSigMan *Manager);
    virtual void Setfocussed(bool Value);
    virtual void SetLinkHighlight(bool On);
    virtual void UpdateLinkGroupPanel();
    virtual void Setcentertime(int64_t Time);
    virtual void InvalidateView();
    virtual void RenderView();
    virtual void ApplyColorScheme();
    virtual void RefreshContents();
    virtual void RefreshLayout();
    virtual void DoCommand(int32_t Command) = 0;
    virtual void SignalsChanged(uint8_t Event, int32_t Row);
    virtual void HandleNotify(TMessage &Msg);
    virtual void RenderToBitmap(QImage &Bitmap);
    virtual void SaveToCfg(Tcfg &Cfg, const QString &Prefix);
    virtual void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix);
    virtual void PrintWindow(bool ToImage);
    virtual void SetWindowCaption(const QString &Text);
    void WheelScroll(bool Down) override;
    // A message the base does not route (the waveform view handles four of them).
    virtual void OtherMessage(TMessage &Msg);

    // TNotifyReceiver
    void DispatchNotify(TMessage &Msg) override;
    bool IsLinkable() const override { return linkable; }
    int32_t GetLinkGroup() const override { return FLinkGroup; }
    void TakeInputFocus() override;

    // Ignored while ProjectLoading; True also calls InvalidateView.
    void SetNeedRepaint(bool Value);
    // Group -1 (none), 0..3, or LINKGROUP_ALL.
    void SetLinkGroup(int32_t Group);
    int32_t LinkGroup() const { return FLinkGroup; }
    void SetLinkGroupLocked(bool Locked);
    bool LinkGroupLocked() const { return FLinkLocked; }
    void SetFocusMan(TFocusMan *Manager);
    TFocusMan *FocusMan() const { return FFocusMan; }
    TSigMan *SigMan() const { return FSigMan; }
    TSignals *SignalList() const { return FSignalList; }
    bool focussed() const { return FFocussed; }
    bool LinkHighlight() const { return FLinkHighlight; }
    int64_t centertime() const { return FCenterTime; }
    const QString &ClassTitle() const { return FClassTitle; }
    void LoadFontFromCfg(const Tcfg &Cfg, const QString &Prefix);
    // The design name of the window font ("Arial" rather than the installed stand-in).
    const QString &FontName() const { return FFontName; }
    void SetWindowFont(const QString &Name, int PointSize, bool Bold, bool Italic);

    // Docking state, through DockLink.
    bool IsDocked() const;
    QWidget *HostDockSite() const;
    // Called by the docking helper: after a drag ended (Floating: outside any site) and
    // after the window left a dock site.
    void FormEndDock(bool Floating);
    void FormUnDock();

    // Tool strip.
    void AddToolControl(QWidget *Control, int32_t Tag);
    void PlaceToolbar(QWidget *Host);
    void LayoutToolbarTop();
    void LayoutToolbarLeft();
    void RelayoutToolbar();
    // The side the last placement chose, and whether the controls went to the left area.
    TAlign ToolbarSide() const { return FToolbarSide; }
    bool ToolbarAtLeft() const;

    // Snaps a proposed top-left corner of this window to other floating windows within
    // 6 pixels; true when something snapped.
    bool SnapToWindows(int32_t &X, int32_t &Y, int32_t Width, int32_t Height);
    // For the code that moves a floating window (our own caption strip; Qt cannot alter a
    // move the window manager proposes): MovingSnap for each proposed top-left corner of a
    // pure move (posts REQ_VIEWCHANGED, snaps unless NoSnap; true when it snapped), and
    // EndMoveSize when the move or resize ends (posts REQ_VIEWCHANGED). Moves and resizes
    // made by the program post nothing, so showing or loading a window never marks the
    // project modified.
    bool MovingSnap(int32_t &X, int32_t &Y);
    void EndMoveSize();

    // Menu handlers (names as in the window menu).
    void PopupMenu2Popup();
    void PopupGroupMenuPopup();
    void LinkGroupClick(int32_t Group); // LinkGroup1Click .. LinkGroup4Click, NoLinkGroupClick
    void PanLinkGroupClick();
    void ChangeFont1Click();
    void SelectAnyFont1Click();
    void ResetFont1Click();
    void ShowHints1Click();
    void Undock1Click();
    void DeleteWindow1Click();
    void AutoToolbar1Click();
    void oolbarTop1Click();
    void oolbarLeft1Click();
    void HideToolbar1Click();
    void toolbarcontrolimageClick();
    void BmenuMouseDown(Qt::MouseButton Button);
    void BmenuMouseUp(Qt::MouseButton Button);
    // Shows the window menu at a point of the window (global coordinates).
    void ShowWindowMenu(const QPoint &GlobalPos);

    // Published state.
    bool NeedRepaint = false;
    std::function<void(bool PreviousFocus)> dofocusedwin;
    std::function<void(int32_t Group)> dolinkgroup;
    std::function<void(QWidget *Sender, int &Key, Qt::KeyboardModifiers Shift)> OnNavigateKeyDown;
    std::function<void(QWidget *Sender, int &Key, Qt::KeyboardModifiers Shift)> OnNavigateKeyUp;
    // Called after the window font changed; when set the window menu shows the font commands.
    std::function<void()> onFontChange;
    TMarkers *markerlist = nullptr;
    TParrot *Parrot = nullptr;
    TWindowManagerLink *WinMan = nullptr;
    bool Autobar = true;
    bool BarHide = false;
    uint8_t Baralign = 5;
    bool linkable = false;
    bool NoSnap = false;
    bool ShowHints = true;
    // The window number, given by the window manager.
    int32_t Tag = 0;

    // Widgets of the form.
    QWidget *dockingcontents = nullptr;
    QWidget *tooldocktop = nullptr;
    QWidget *tooldockleft = nullptr;
    QWidget *kmtoolbar = nullptr;
    QWidget *toolbarcontrolimage = nullptr;
    QToolButton *Bmenu = nullptr;
    QLabel *PanLinkGroup = nullptr;
    QLabel *ImageSelGroup = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QMenu *PopupGroupMenu = nullptr;
    // The area inside the tool strip and spacers where a subclass puts its contents.
    QWidget *ClientArea() const { return FClientArea; }
    // Window-menu items, by their names.
    QAction *FindMenuItem(const QString &Name) const;

    // Status pictures for subclasses (22 x 22) and small glyphs (10 x 10).
    enum class TStatusIcon
    {
        info,
        error,
        warn,
        ParseError,
        invalid,
        Ignore,
        nodata,
        ParseCFGError
    };
    static QImage StatusIcon(TStatusIcon Icon);
    enum class TSmallPicture
    {
        menuopen,  // a section that is open (triangle down)
        menuclose, // a section that can be closed (triangle up)
        collapsed  // a hidden section (triangle right)
    };
    static QPixmap SmallPicture(TSmallPicture Picture);

protected:
    bool event(QEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    bool Creating() const { return FCreating; }
    // Stores the centre time without telling the link group or repainting (a window that
    // follows its group).
    void StoreCenterTime(int64_t Time) { FCenterTime = Time; }
    bool Destroying() const { return FDestroying; }
    // Window destruction or program shutdown: the steps that touch partners are skipped.
    bool BeingDestroyed() const;

    QString FClassTitle;

private:
    void buildForm();
    void buildMenus();
    void orderToolbar();
    void layoutContents();
    void dockingcontentsResize();
    void applyBackground();
    void applyPlacementCommand();
    void fontCommand(bool FixedOnly);
    void leaveLinkGroup();
    void joinLinkGroup();

    TSigMan *FSigMan = nullptr;
    TSignals *FSignalList = nullptr;
    TFocusMan *FFocusMan = nullptr;
    int32_t FLinkGroup = -1;
    bool FLinkLocked = false;
    bool FFocussed = false;
    bool FLinkHighlight = false;
    int64_t FCenterTime = 0;
    bool FCreating = true;
    bool FCreated = false;
    bool FDestroying = false;
    bool FTopRelayout = false;
    bool FLeftRelayout = false;
    bool FLayingOut = false;
    TAlign FToolbarSide = TAlign::alLeft;
    QString FFontName = QStringLiteral("Arial");
    QWidget *FClientArea = nullptr;
    QWidget *FSpacers[4] = {};
    std::vector<std::pair<QWidget *, int32_t>> FToolControls;
};

// The thin analysis window of the tool windows (the table window's base): focused while
// its form is active.
class Tkmtoolwin : public Tbasekmform
{
    Q_OBJECT

public:
    using Tbasekmform::Tbasekmform;
    void InitWindow() override;
    void FormActivate();
    void FormDeactivate();

protected:
    void changeEvent(QEvent *Event) override;
};

} // namespace kel
