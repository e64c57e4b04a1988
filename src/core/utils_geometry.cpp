#include "core/utils_geometry.h"

#include <cmath>
#include <cstdlib>

namespace kel {

namespace {

bool strictlyBetween(int64_t v, int64_t a, int64_t b)
{
    return a < b ? (v > a && v < b) : (v > b && v < a);
}

bool within(int64_t v, int64_t low, int64_t high)
{
    return v >= low && v <= high;
}

// One axis of the snap: Pos is the window's near edge, Size its extent, Low/High the form's
// edges. Returns the edge code (Near when Pos snapped, Far when Pos + Size did), 0 for none.
int32_t snapAxis(int32_t &Pos, int32_t Size, int64_t Low, int64_t High, int32_t Dist, int32_t Near,
                 int32_t Far)
{
    const int64_t pos = Pos;
    const int64_t end = pos + Size;
    if (within(pos, High - Dist, High)) {
        Pos = static_cast<int32_t>(High);
        return Near;
    }
    if (within(pos, Low, Low + Dist)) {
        Pos = static_cast<int32_t>(Low);
        return Near;
    }
    if (within(end, Low, Low + Dist)) {
        Pos = static_cast<int32_t>(Low - Size);
        return Far;
    }
    if (within(end, High - Dist, High)) {
        Pos = static_cast<int32_t>(High - Size);
        return Far;
    }
    return 0;
}

} // namespace

int32_t DistanceToSegment(QPoint P, QPoint A, QPoint B)
{
    if (A.x() == B.x()) {
        return strictlyBetween(P.y(), A.y(), B.y()) ? std::abs(P.x() - A.x()) : kNoDistance;
    }
    if (A.y() == B.y()) {
        return strictlyBetween(P.x(), A.x(), B.x()) ? std::abs(P.y() - A.y()) : kNoDistance;
    }
    // Short sides count as covered, so nearly straight segments stay easy to pick.
    const bool inX = std::abs(B.x() - A.x()) < 5 || strictlyBetween(P.x(), A.x(), B.x());
    const bool inY = std::abs(B.y() - A.y()) < 5 || strictlyBetween(P.y(), A.y(), B.y());
    if (!inX || !inY) {
        return kNoDistance;
    }
    const double s = double(B.y() - A.y()) / double(B.x() - A.x());
    const double d = std::abs(P.y() - s * P.x() - (A.y() - s * A.x())) / std::sqrt(s * s + 1);
    const double rounded = std::nearbyint(d);
    return rounded >= double(kNoDistance) ? kNoDistance : static_cast<int32_t>(rounded);
}

void InflateRectSides(const QRect &Src, int DLeft, int DTop, int DRight, int DBottom, QRect &Dst)
{
    Dst = Src.adjusted(-DLeft, -DTop, DRight, DBottom);
}

bool SnapToFormEdges(const QRect &Bounds, int32_t &X, int32_t &Y, int32_t Dist, int32_t Height,
                     int32_t Width, int32_t &Edges, int32_t &Changed)
{
    const int64_t left = Bounds.x();
    const int64_t top = Bounds.y();
    const int64_t right = left + Bounds.width();
    const int64_t bottom = top + Bounds.height();

    const int32_t vertical = snapAxis(Y, Height, top, bottom, Dist, 2, 1);
    if (vertical != 0) {
        Edges = (Edges & ~0x3) | vertical;
        Changed |= 1;
    }
    const int32_t horizontal = snapAxis(X, Width, left, right, Dist, 8, 4);
    if (horizontal != 0) {
        Edges = (Edges & ~0xC) | horizontal;
        Changed |= 2;
    }
    return vertical != 0 || horizontal != 0;
}

} // namespace kel
