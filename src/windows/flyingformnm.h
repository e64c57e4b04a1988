#pragma once

// TFlyFormNM, the balloon pop-up base. The placement is PlaceFlyPopup (pure, edge-exclusive
// rectangles); outside the balloon the form is translucent instead of a colour key, and under
// Wayland the compositor may place it elsewhere. It remembers whether its show suspended polling
// (through FlyPollingHooks, filled by the main form) and resumes exactly then, whatever
// HardwareReady does meanwhile; a pop-up freed without closing resumes too.

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>

class QTimer;

namespace kel {

class TOurPaintBox;
class Tthemeclosex;

// An edge-exclusive rectangle (right and bottom lie outside), as the placement rules use it.
struct TFlyRect
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool Contains(int32_t X, int32_t Y) const
    {
        return X >= Left && X < Right && Y >= Top && Y < Bottom;
    }
    bool operator==(const TFlyRect &) const = default;
};

// Placement codes: the side of the target point the pop-up lies on.
enum TFlySide : int32_t
{
    flyBelowRight = 1,
    flyRight = 2,
    flyAboveRight = 4,
    flyAbove = 8,
    flyAboveLeft = 16,
    flyLeft = 32,
    flyBelowLeft = 64,
    flyBelow = 128
};

using TFlyOutline = std::array<QPoint, 7>;

// The result of placing a W x H pop-up beside a point.
struct TFlyPlacement
{
    TFlyRect Bounds;       // the rectangle of the last side tried
    int32_t Side = 0;      // that side
    bool Fitted = false;   // it fits; then it becomes the preferred side
    TFlyOutline Outline{}; // the balloon of that side (form coordinates)
};

// The work area limited for one placement code.
TFlyRect FlyCandidateRegion(const TFlyRect &WorkArea, int32_t Side, int32_t X, int32_t Y,
                            int32_t Gap);
// The balloon of a W x H form for a side; Tail is the tail position along the form's edge
// for the side placements.
TFlyOutline FlyBalloonOutline(int32_t Side, int32_t W, int32_t H, int32_t Margin, int32_t Tail);
// Tries the eight sides from Preferred on and returns the first that fits, else the last.
TFlyPlacement PlaceFlyPopup(const TFlyRect &WorkArea, int32_t X, int32_t Y, int32_t W, int32_t H,
                            int32_t Preferred, int32_t Gap, int32_t Margin);

// Suspends and resumes the capture controller's polling while a pop-up is shown; the main
// form fills it. Empty hooks do nothing.
struct TFlyPollingHooks
{
    std::function<void()> Suspend;
    std::function<void()> Resume;
};
extern TFlyPollingHooks FlyPollingHooks;

// The balloon pop-up base: a frameless tool window with a caption, a close button and a
// content panel, placed beside a screen point and pointing at it with a tail. Outside the
// balloon it is transparent. Closing frees it.
class TFlyFormNM : public QWidget
{
    Q_OBJECT

public:
    explicit TFlyFormNM(QWidget *Parent = nullptr);
    ~TFlyFormNM() override;

    // Virtual operations in slot order.
    virtual void ApplyColors();
    virtual void UpdateCaption();
    virtual void GetContentSize(int32_t &Width, int32_t &Height);
    virtual void PlaceAt(int32_t X, int32_t Y);
    virtual void doOnBeforePopup() {}

    // Sizes the form to its content and places it on Side of (X, Y) with Gap pixels between.
    void PopupAt(int32_t Side, int32_t X, int32_t Gap, int32_t Y);

    int32_t FrameMargin = 10;
    int32_t ContentPadding = 8;
    int32_t PointerGap = 4;
    int32_t PreferredSide = flyBelowRight;
    TFlyRect BodyRect;
    TFlyRect ContentRect;
    TFlyRect PlacedBounds;
    TFlyOutline BalloonOutline{};
    std::function<void(TFlyFormNM *Sender)> OnPopupClosed;

    TOurPaintBox *flybox = nullptr;
    Tthemeclosex *bclosex = nullptr;
    QWidget *ConPanel = nullptr;
    QTimer *Timer1 = nullptr;

    // Whether this pop-up suspended polling when it was shown (it resumes exactly then).
    bool SuspendedPolling() const { return FSuspended; }

    void Timer1Timer();
    void flyboxPaint(QPainter &Canvas);

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void layoutParts();
    void resumePolling();
    QPoint FDragFrom{INT_MIN, INT_MIN};
    bool FSuspended = false;
    bool FClosed = false;
    bool FDestroying = false;
};

} // namespace kel
