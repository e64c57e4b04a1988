#pragma once

#include "core/canvas.h"

#include <QStringList>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabBar;
class QWidget;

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
// A tab of TabControl; left and right tabs get a rotated caption.
void DrawThemedTab(const QTabBar *TabControl, TCanvas *Canvas, int Index, const QRect &Rect,
                   bool Active);
// Text turned a quarter: reading upwards (bottom to top) or downwards, drawn with the
// canvas's brush, pen and font through RotateSourceBitmap and RotateTargetBitmap.
void DrawRotatedCaption(TCanvas *Canvas, const QRect &Rect, const QString &Text, bool Centered,
                        bool Upward);

void ApplyThemeToEdit(QLineEdit *Edit, bool Enabled);
void ApplyThemeToComboBox(QComboBox *Combo, bool Enabled);
void ApplyThemeToLabel(QLabel *Label, bool Enabled);
// Height of "XYZ" in the list's font + 4; 16 without a list.
int ListItemHeight(const QWidget *ListBox);
// Item height := height of "XYZ" + 2 and control height := item height + 4.
void FitComboItemHeight(QComboBox *Combo);

} // namespace kel
