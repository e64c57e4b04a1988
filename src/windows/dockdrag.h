#pragma once

// Dragging windows to dock them: the drag controller follows one drag (from a dock frame's
// caption strip, or from a free area of a window, as the window's drag-to-dock), finds
// the target under the pointer (a dock site that accepts the window, the centre of
// another analysis window or of a tab window), shows the preview and performs the drop.
// Our code moves floating windows, so their snapping to other windows (Ctrl held: none)
// and the preview work on X11; under Wayland the compositor places windows.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace kel {

class TDockSite;
class TWinMan;

// The drag preview: the dragged window's picture while it floats, a red-framed rectangle
// over a dock target, and the snap lines. Takes no input.
class TmyDragGraphic : public QWidget
{
    Q_OBJECT

public:
    TmyDragGraphic();
    // Snap edges: 1 bottom, 2 top, 4 right, 8 left.
    int32_t SnapEdges = 0;
    bool CtrlHeld = false;
    bool OverTarget = false;
    int32_t Alpha = 255;
    QImage Picture; // the dragged window's client area
    void SetAlpha(int32_t Value);

protected:
    void paintEvent(QPaintEvent *Event) override;
};

class TDragDockController : public QObject
{
    Q_OBJECT

public:
    enum class TTargetKind
    {
        None,
        Site,
        Window,
        TabWindow
    };

    static TDragDockController &Instance();

    // The dock sites a drag may dock into, with their accept rule (default: the model's).
    std::vector<QPointer<TDockSite>> Sites;
    std::function<bool(TDockSite &Site, QWidget *Client)> SiteAccepts;
    TWinMan *WinMan = nullptr;
    // After every drop or float (the layout's REQ_VIEWCHANGED and raise).
    std::function<void(QWidget *Window, bool Floating)> OnDropped;

    void Begin(QWidget *Dragged, const QPoint &Global);
    void Move(const QPoint &Global, Qt::KeyboardModifiers Modifiers);
    void End(const QPoint &Global, Qt::KeyboardModifiers Modifiers);
    void Cancel();
    bool Active() const { return static_cast<bool>(FDragged); }

    TTargetKind TargetKind() const { return FKind; }
    QWidget *Target() const { return FTarget; }
    // The drop rectangle of the current target, or the floating bounds, in screen
    // coordinates.
    QRect DropRect() const { return FDropRect; }
    TmyDragGraphic *Preview() const { return FPreview; }

    // Starts drags from the free areas of analysis and tab windows (the program installs it
    // on the application).
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void findTarget(const QPoint &Global);
    void showPreview();

    QPointer<QWidget> FDragged;
    QPointer<TmyDragGraphic> FPreview;
    QPointer<QWidget> FTarget;
    TTargetKind FKind = TTargetKind::None;
    QRect FDropRect;
    QPoint FGrab;  // the press point relative to the dragged window's top-left
    QPoint FLocal; // the drop point in the target's coordinates
    bool FWasFloating = false;
    // A press that may become a drag.
    QPointer<QWidget> FPressWindow;
    QPoint FPressAt;
};

} // namespace kel
