#pragma once

#include "core/canvas.h"

#include <QImage>
#include <QSize>
#include <cstdint>

namespace kel {

// Themed buttons, glyphs and boxes; they read the current theme (themes.h) and leave the
// canvas brush, pen and font as they set them, unless said otherwise.

// Red button with a white "X"; shaded to 54 % when pressed, 34 % otherwise.
void DrawCloseButton(TCanvas *Canvas, const QRect &Rect, bool Pressed);
// As an unpressed close button, with a small up triangle.
void DrawCollapseButton(TCanvas *Canvas, const QRect &Rect);
// Green button with a left or right pointer.
void DrawArrowButton(TCanvas *Canvas, const QRect &Rect, bool Left, bool Pressed);
// Green square at the left (checked: white check mark), then Text 8 pixels right of it.
void DrawCheckItem(TCanvas *Canvas, const QRect &Rect, const QString &Text, TColor TextColor,
                   bool Checked, bool Pressed);
void DrawSmallButtonFace(TCanvas *Canvas, const QRect &Rect, bool Enabled, bool Hot, bool Pressed);
void ShadeSmallButton(TCanvas *Canvas, const QRect &Rect, bool Enabled, bool Hot, bool Pressed);
// Trigger mode letter (modes 0 always, 1 never, 2 simple, 3 advanced) with a symbol over it.
void DrawTrigModeGlyph(TCanvas *Canvas, const QRect &Rect, int32_t Mode);
// Trigger condition: 0 "1", 1 "0", 5 "X", 2 rising, 3 falling, 4 either edge, 6 any change.
void DrawTrigConditionSymbol(TCanvas *Canvas, const QRect &Rect, int32_t Condition);
// Two-colour outline of a frameless window of BoxSize: up to Pt (exclusive) when AtPoint.
void DrawWindowFrameLine(TCanvas *Canvas, const QSize &BoxSize, const QPoint &Pt, bool AtPoint);
void DrawSystemBox(TCanvas *Canvas, const QRect &Rect, const QImage &Icon);
void DrawCaptionBox(TCanvas *Canvas, const QRect &Rect, const QString &Text, bool Selected);

} // namespace kel
