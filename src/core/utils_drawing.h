#pragma once

#include "core/tcolor.h"

#include <QRect>
#include <cstdint>

class QPainter;

namespace kel {

// Where a splitter sits in its parent; top, bottom and client splitters are horizontal bars.
enum class TAlign : uint8_t
{
    alNone,
    alTop,
    alBottom,
    alLeft,
    alRight,
    alClient,
    alCustom
};

// Rectangles are taken with exclusive right and bottom edges (left + width, top + height).

// Fills Rect with Color and draws a 40-pixel grip box in GripColor across its middle with a
// dotted line along the bar.
void DrawSplitterGrip(QPainter &Canvas, TAlign Splitter, const QRect &Rect, TColor Color,
                      TColor GripColor);

// A closed 1-pixel line, dashed or dotted, through the corners of Rect moved one pixel
// inwards; the gaps show BrushColor.
void DrawDashedFrame(const QRect &Rect, TColor PenColor, TColor BrushColor, bool Dashed,
                     QPainter &Canvas);

// With Draw, a frame of Width pixels (0 counts as 1): TopLeftColor along the left and top
// edges, BottomRightColor along the right and bottom edges one pixel inside Rect. Inner is
// Rect shrunk by Width on the left and top and by Width + 1 on the right and bottom.
void DrawBevelFrame(int Width, const QRect &Rect, TColor TopLeftColor, QRect &Inner, bool Draw,
                    QPainter &Canvas, TColor BottomRightColor);

} // namespace kel
