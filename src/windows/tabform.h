#pragma once

// The tab window: a floating or docked host that shows analysis windows as the pages of
// one page control. It is made when one window is dropped onto the centre of another
// (DockOntoWindow) and takes the pages of a tab window dropped onto it
// (DockOntoTabWindow). The window manager numbers, saves and restores it; its pages must
// be restored before it.
//
// The page control is a QTabWidget with a themed tab bar of its own layout: with "Mutiple"
// the tabs wrap into several rows (columns at the sides) when one does not hold them, the
// row of the current tab next to the page, and "Single" keeps one row with scroll buttons.
// The button styles draw raised or flat buttons without a frame round the page.
//
// A tab window made by a drop leaves its restoring state once it is made (unless a project is
// loading), so its layout changes mark the project modified. Tab windows are freed by the main form
// before the managers, like analysis windows.

#include "core/NotifyListClass.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>

class QAction;
class QMenu;
class QTabWidget;

namespace kel {

class Tcfg;
class TWinMan;
class Tbasekmform;

class TTabForm : public QWidget, public TNotifyReceiver
{
    Q_OBJECT

public:
    explicit TTabForm(QWidget *Parent = nullptr);
    ~TTabForm() override;

    // Pages. AddPage makes a window the last page; TakePage lets one leave (it becomes a
    // parentless widget) with the undock rules: a close is posted when one page would
    // remain. Neither touches a window that is not a page.
    void AddPage(QWidget *Window);
    bool TakePage(QWidget *Window);
    QList<QWidget *> Pages() const;
    int32_t PageCount() const;

    void SetTabPosition(int32_t Position); // 0 top, 1 bottom, 2 left, 3 right
    void SetMultiLine(bool Multiple);
    void SetRaggedRight(bool Normal);
    void SetTabStyle(int32_t Style); // 0 tabs, 1 buttons, 2 flat buttons
    int32_t TabPosition() const { return FTabPos; }
    int32_t TabStyle() const { return FTabStyle; }
    bool MultiLine() const { return FMulti; }
    bool RaggedRight() const { return FRagged; }
    // The tabs' places in the tab bar and the number of rows (columns for side tabs) they
    // take; the tab at a point of the bar, or -1.
    QList<QRect> TabRects(int32_t *Lines = nullptr) const;
    int32_t TabAt(const QPoint &BarPoint) const;
    void UpdateCaption();
    void ApplyColorScheme();
    // WM_KM_THEMECHANGED re-applies the colours and redraws the tabs; other messages are
    // not for tab windows.
    void DispatchNotify(TMessage &Msg) override;
    void SaveLayout(Tcfg &Cfg, const QString &Prefix) const;
    void LoadLayout(const Tcfg &Cfg, const QString &Prefix);
    void PopTabMenu1Popup();
    QAction *MenuItem(const QString &Name) const;
    // The docked tab window floats ("Undock").
    void Undock1Click();
    // Creation or the first docking is complete: layout changes count from now on (unless
    // a project is loading).
    void FinishCreation();
    bool IsDocked() const;

    // Set while pages move between tab windows or a tab window closes all its pages.
    static bool MovingTabs;
    void BeginMoveTabs();
    void EndMoveTabs();

    TWinMan *WinMan = nullptr;
    bool Restoring = true;
    bool NoSnap = false;
    int32_t Tag = 0;
    QTabWidget *PageControl1 = nullptr;
    QMenu *PopTabMenu1 = nullptr;

protected:
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void viewChanged() const;
    void applyTabLayout();
    void postClose();

    QPointer<QWidget> FDragSource; // a page, or this window, pressed in the tab bar
    QPoint FDragFrom;
    int32_t FTabPos = 0;
    int32_t FTabStyle = 0;
    bool FMulti = true;
    bool FRagged = true;
};

// A window dropped at Point (target coordinates) onto an analysis window: in the centre
// zone the two become the pages of a new tab window (or of the dropped tab window).
// Returns the tab window, null when nothing docked.
TTabForm *DockOntoWindow(QWidget *Dropped, Tbasekmform &Target, const QPoint &Point,
                         TWinMan &Manager);
// A window dropped onto a tab window: an analysis window becomes a page; a tab window
// hands over all its pages and closes.
bool DockOntoTabWindow(QWidget *Dropped, TTabForm &Tab, const QPoint &Point);

// The window manager's description of the class: number, caption "Tab Window : n" and
// the manager set up on creation, the layout saved and loaded with the window lists.
struct TWindowClass;
TWindowClass TabWindowClass();

// The tab window a window is a page of, or null.
TTabForm *TabWindowOf(const QWidget *Window);

} // namespace kel
