#pragma once

#include <QPoint>
#include <QRect>
#include <cstdint>

namespace kel {

// No distance: the point is beside the segment's extent.
inline constexpr int32_t kNoDistance = 2147483647;

// Pixel distance of P from the segment A-B for picking lines with the mouse; kNoDistance
// when P lies outside the segment's span (see the rules in the implementation).
int32_t DistanceToSegment(QPoint P, QPoint A, QPoint B);

// Dst := Src with Left - DLeft, Top - DTop, Right + DRight, Bottom + DBottom.
void InflateRectSides(const QRect &Src, int DLeft, int DTop, int DRight, int DBottom, QRect &Dst);

// Snaps the top-left corner (X, Y) of a dragged Width x Height window to the edges of Bounds
// (the form's outer rectangle, right and bottom exclusive) when within Dist pixels.
// Bits 0..1 of Edges tell the vertical snap (2: Y on an edge, 1: the bottom on an edge),
// bits 2..3 the horizontal one (8: X on an edge, 4: the right side on an edge); the half of
// an axis that did not snap is kept. Changed gets 1 for a vertical and 2 for a horizontal
// snap or-ed in. True when either axis snapped.
bool SnapToFormEdges(const QRect &Bounds, int32_t &X, int32_t &Y, int32_t Dist, int32_t Height,
                     int32_t Width, int32_t &Edges, int32_t &Changed);

} // namespace kel
