#pragma once

// Notes on this unit:
//
// - The bar shows a stored capture as displayed when the history is not vetoed and the displayed
//   position is a stored one; with nothing stored it always shows the count and the hint about
//   the run buttons.
// - The hover text of a bookmarked position names the id stored at that position.
// - Everything the bar does goes through the main window's deferred requests.

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

class QLabel;

namespace kel {

class TCapman;
class TthemeButton;

// The capture-history bar: the displayed capture's id and position, a button that deletes the
// displayed capture or saves a discarded one, and a thin bar with a place for every stored
// capture, ticks for the bookmarks and a pointer for the displayed one; dragging on the bar
// picks a capture by position.
class Tbbuffbar : public QWidget
{
public:
    explicit Tbbuffbar(QWidget *Parent = nullptr);

    void UpdateBar();
    void UpdateColors();
    void SetBarEnabled(bool On);
    void HoverAt(int32_t X, int32_t Y);
    void Redraw();

    TCapman *Manager = nullptr;

    QLabel *LabCapViewCount = nullptr;
    TthemeButton *Bdeletethiscap = nullptr;
    QWidget *PaintBox1 = nullptr;

    // State, readable for tests.
    bool BarEnabled() const { return FBarEnabled; }
    bool HasState() const { return FHasState; }
    double Scale() const { return FScale; }
    int32_t HalfTick() const { return FHalfTick; }
    int32_t CurrentX() const { return FCurrentX; }
    int64_t HoverPosition() const { return FHoverPos; }
    const QString &HoverText() const { return FHoverText; }
    bool Dragging() const { return FDragging; }
    const QImage &Bitmap() const { return FBitmap; }

    void PaintBox1MouseDown(Qt::MouseButton Button, int32_t X, int32_t Y);
    void PaintBox1MouseMove(int32_t X, int32_t Y);
    void PaintBox1MouseUp(Qt::MouseButton Button, int32_t X, int32_t Y);
    void LabCapViewCountClick();
    void BdeletethiscapClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    struct TTick
    {
        int64_t Position;
        int64_t X;
    };
    void computeScale();
    bool tickAt(int64_t Position) const;

    bool FBarEnabled = true;
    bool FHasState = false;
    bool FCurrentHasTick = false;
    double FScale = 1.0;
    int32_t FHalfTick = 0;
    int32_t FCurrentX = 0;
    int32_t FMouseX = 0;
    int32_t FMouseY = 0;
    bool FDragging = false;
    int64_t FHoverPos = 0;
    QString FHoverText;
    int32_t FHoverTextX = 0;
    int32_t FHoverTextY = 0;
    std::vector<TTick> FTicks;
    QImage FBitmap;
};

} // namespace kel
