#pragma once

// Shared looks of the option frames: caption labels, value boxes, bottom lines, trackbars and
// their theme colours.

#include <QRect>
#include <QSlider>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace kel {

// A trackbar with a selection band: the groove between the selection's start and end is painted
// in the highlight colour and each end gets a small triangle beside the ticks, above and below
// the thumb. Without a selection it paints as a plain slider.
class TSelTrackbar : public QSlider
{
public:
    explicit TSelTrackbar(QWidget *Parent = nullptr);

    // The band from Start to End (either order, kept within the range when painted).
    void SetSelection(int Start, int End);
    void ClearSelection();
    bool HasSelection() const { return FHasSelection; }
    int SelStart() const { return FSelStart; }
    int SelEnd() const { return FSelEnd; }
    // The x of Value's centre in widget coordinates.
    int ValueX(int Value) const;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    bool FHasSelection = false;
    int FSelStart = 0;
    int FSelEnd = 0;
};

// Arial 15 px bold caption at Rect.
QLabel *NewCaptionLabel(QWidget *Parent, const QRect &Rect, const QString &Text);
// Plain label (Arial 11 px; Bold when asked).
QLabel *NewTextLabel(QWidget *Parent, const QRect &Rect, const QString &Text, bool Bold = false);
// Centred flat value box, Arial 11 px bold.
QLabel *NewValueBox(QWidget *Parent, const QRect &Rect, const QString &Text);
// The raised 4-pixel line along the bottom of a frame of height Height and width Width.
QFrame *NewBottomLine(QWidget *Parent, int Width, int Height);
// Horizontal trackbar with a hand cursor and ticks on both sides (Ticks false: none).
TSelTrackbar *NewTrackbar(QWidget *Parent, const QRect &Rect, bool Ticks = true);

// Theme colours: labels in the window text colour, value boxes on the signal background.
void ThemeLabel(QLabel *Label);
void ThemeValueBox(QLabel *Box);
// Redraws a trackbar in the current colours; Editable false leaves it disabled.
void ThemeTrackbar(QSlider *Bar, bool Editable = true);

} // namespace kel
