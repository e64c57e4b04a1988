#pragma once

// Shared looks of the option frames: caption labels, value boxes, bottom lines, trackbars and
// their theme colours.

#include <QRect>
#include <QString>

class QFrame;
class QLabel;
class QSlider;
class QWidget;

namespace kel {

// Arial 15 px bold caption at Rect.
QLabel *NewCaptionLabel(QWidget *Parent, const QRect &Rect, const QString &Text);
// Plain label (Arial 11 px; Bold when asked).
QLabel *NewTextLabel(QWidget *Parent, const QRect &Rect, const QString &Text, bool Bold = false);
// Centred flat value box, Arial 11 px bold.
QLabel *NewValueBox(QWidget *Parent, const QRect &Rect, const QString &Text);
// The raised 4-pixel line along the bottom of a frame of height Height and width Width.
QFrame *NewBottomLine(QWidget *Parent, int Width, int Height);
// Horizontal trackbar with a hand cursor and ticks on both sides (Ticks false: none).
QSlider *NewTrackbar(QWidget *Parent, const QRect &Rect, bool Ticks = true);

// Theme colours: labels in the window text colour, value boxes on the signal background.
void ThemeLabel(QLabel *Label);
void ThemeValueBox(QLabel *Box);
// Redraws a trackbar in the current colours; Editable false leaves it disabled.
void ThemeTrackbar(QSlider *Bar, bool Editable = true);

} // namespace kel
