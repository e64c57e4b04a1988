#pragma once

#include <QRect>

class QPainter;

namespace kel {

// Painting shared by the status windows, in the current theme.

// Fills R with the frame-text gradient bitmap stretched over it (the filled part of a bar).
void PaintStatusGradient(QPainter &Painter, const QRect &R);

// The two-colour outline of a frameless window over Box: right and bottom edges in the
// marker colour, left and top edges in the marker text colour.
void PaintStatusFrameLine(QPainter &Painter, const QRect &Box);

} // namespace kel
