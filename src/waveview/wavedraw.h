#pragma once

#include "core/canvas.h"

#include <QPainter>
#include <algorithm>

namespace kel {

// A line in the canvas pen, the end point left out as TCanvas::LineTo does; horizontal and
// vertical thin solid lines are filled as one-pixel rectangles, which costs far less than
// plotting them point by point.
inline void WaveLine(TCanvas &C, int X1, int Y1, int X2, int Y2)
{
    if ((X1 != X2 && Y1 != Y2) || C.Pen.Style != Qt::SolidLine || C.Pen.Width > 1) {
        C.MoveTo(X1, Y1);
        C.LineTo(X2, Y2);
        return;
    }
    // Pixels from the start up to, not including, the end.
    const auto span = [](int A, int B) {
        return A <= B ? std::pair{A, B} : std::pair{B + 1, A + 1};
    };
    const auto [x1, x2] = X1 == X2 ? std::pair{X1, X1 + 1} : span(X1, X2);
    const auto [y1, y2] = Y1 == Y2 ? std::pair{Y1, Y1 + 1} : span(Y1, Y2);
    if (x2 > x1 && y2 > y1)
        C.Painter()->fillRect(RectLTRB(x1, y1, x2, y2), ToQColor(C.Pen.Color));
    C.MoveTo(X2, Y2);
}

} // namespace kel
