#pragma once

#include "core/canvas.h"

#include <QStringList>
#include <cstdint>

namespace kel {

// Owner-drawn combo item (State: TOwnerDrawState); nothing for Index below 0. Leaves the
// canvas with a solid window-background brush and black pen and font.
void DrawThemedComboItem(TCanvas *Canvas, const QStringList &Items, int Index, const QRect &Rect,
                         uint32_t State, bool Enabled);
// Grid cell background and lines (State: TGridDrawState); the caller draws the text with the
// font colour it leaves set.
void DrawThemedGridCell(TCanvas *Canvas, uint32_t State, int Row, int CurrentRow, const QRect &Rect,
                        bool GreyBottomLine, bool GreyRightLine, bool GridFocused);
// Fixed (not themed) colours of the theme and marker-set choice lists.
void DrawSelectListItem(TCanvas *Canvas, uint32_t State, int Index, int CurrentIndex,
                        const QRect &Rect, bool Checked, bool Enabled);
// Text turned a quarter: reading upwards (bottom to top) or downwards, drawn with the
// canvas's brush, pen and font through RotateSourceBitmap and RotateTargetBitmap.
void DrawRotatedCaption(TCanvas *Canvas, const QRect &Rect, const QString &Text, bool Centered,
                        bool Upward);

} // namespace kel
