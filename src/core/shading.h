#pragma once

#include "core/canvas.h"

#include <cstdint>

namespace kel {

// Pixel shading of a canvas rectangle through WorkBitmap (see themes.h). Percent is limited to
// 1..99. Each does nothing without a canvas, without the work bitmap, or on a device whose
// pixels cannot be read; DimRect first creates the theme bitmaps when they do not exist.

// Every colour byte times Percent/100, rounded.
void DimRect(TCanvas *Canvas, const QRect &Rect, int32_t Percent);
// Row 0 unchanged, fading over FadeRows rows (at least 1) down to Percent below them.
void ShadeRectGradient(TCanvas *Canvas, const QRect &Rect, int32_t Percent, int32_t FadeRows);
// Bright at the left edge, Percent in the middle, rising again over EdgeWidth columns on the right.
void ShadeRectEdges(TCanvas *Canvas, const QRect &Rect, int32_t Percent, int32_t EdgeWidth);

// The satin look of themed boxes: the lower two thirds of Rect shaded from 100 % to 65 %;
// only in gradient mode (GradientMode 0).
void DrawSatinFinish(TCanvas *Canvas, const QRect &Rect);

} // namespace kel
