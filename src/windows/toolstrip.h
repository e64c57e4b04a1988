#pragma once

#include "core/utils_drawing.h"

#include <QPoint>
#include <QSize>
#include <cstdint>
#include <vector>

namespace kel {

// Manual placement codes of the tool strip (Baralign): the side given is the side of the
// window's host the strip runs along, so 1 (top) puts the controls in the left area.
constexpr uint8_t BarAlignLeftControls = 1;
constexpr uint8_t BarAlignTopControls = 3;
constexpr uint8_t BarAlignAuto = 5;

// The side decision of PlaceToolbar: an alignment code (TAlign numbering: 1 top,
// 2 bottom, 3 left, 4 right, 5 client). Top or bottom means the controls go to the LEFT
// area, anything else to the TOP area. HostAlign is the host dock site's alignment
// (alNone for a floating window); Width and Height are those of the window's contents.
TAlign ChooseToolbarSide(bool Autobar, TAlign HostAlign, uint8_t Baralign, int Width, int Height);
// True when the side puts the controls into the left area.
inline bool ControlsAtLeft(TAlign Side)
{
    return Side == TAlign::alTop || Side == TAlign::alBottom;
}

// The flow of the visible tool-strip controls (in child order): along the strip, wrapping
// into a new row (top area) or column (left area) when the next control would pass
// max(Available, largest control); Extent is the strip's height (top) or width (left), 1
// when nothing is visible.
struct TToolFlow
{
    std::vector<QPoint> Positions;
    int Extent = 1;
};
TToolFlow FlowToolControls(const std::vector<QSize> &Sizes, int Available, bool Horizontal);

} // namespace kel
