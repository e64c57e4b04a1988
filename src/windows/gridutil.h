#pragma once

#include "core/tcolor.h"

#include <QRect>
#include <QString>
#include <cstdint>
#include <qnamespace.h>
#include <span>

class QImage;
class QPainter;

namespace kel {

// The rectangle of the given size centred in Source.
QRect CenterRect(const QRect &Source, int32_t Width, int32_t Height);
// A graphic at the 22 x 22 rectangle centred in Rect, with a focus frame around it.
void DrawCellGlyph(QPainter &Canvas, const QRect &Rect, const QImage &Graphic, bool Focused);
// A framed text cell: left-aligned, vertically centred, clipped to the inner rectangle.
// Unless KeepStyle, drawn in the theme's window text on the signal background.
void DrawTextCell(QPainter &Canvas, const QRect &Rect, const QString &Text, bool KeepStyle);
// One channel cell. State bit 0: the channel is selected; bit 1: read-only (or the row's
// signal is ignored, disabled or not valid). Separator: a line at the cell's left edge.
void DrawChanSelCell(QPainter &Canvas, int32_t State, int32_t Index, int32_t FocusIndex,
                     const QRect &Rect, TColor BackColor, bool Focused, bool Separator);

// A navigation key of a grid window and the window command it runs: plain, with Shift held
// and with Ctrl held (-1: the plain one).
struct TKeyCommand
{
    int Key;
    int32_t Plain;
    int32_t Shift = -1;
    int32_t Ctrl = -1;
};
// The command of Key in Map with the keys Held (Ctrl before Shift); -1 when Key is not in Map.
int32_t KeyCommandOf(std::span<const TKeyCommand> Map, int Key, Qt::KeyboardModifiers Held);

} // namespace kel
