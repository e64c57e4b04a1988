#pragma once

#include "core/canvas.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTabBar;
class QWidget;

namespace kel {

// A tab of TabControl; left and right tabs get a rotated caption. ShowPrefix: an "&" in the
// caption underlines the next character.
void DrawThemedTab(const QTabBar *TabControl, TCanvas *Canvas, int Index, const QRect &Rect,
                   bool Active, bool ShowPrefix = false);

void ApplyThemeToEdit(QLineEdit *Edit, bool Enabled);
void ApplyThemeToComboBox(QComboBox *Combo, bool Enabled);
void ApplyThemeToLabel(QLabel *Label, bool Enabled);
// Height of "XYZ" in the list's font + 4; 16 without a list.
int ListItemHeight(const QWidget *ListBox);
// Item height := height of "XYZ" + 2 and control height := item height + 4.
void FitComboItemHeight(QComboBox *Combo);
// The combo's items are drawn by the themed item painter (DrawThemedComboItem).
void SetThemedComboItems(QComboBox *Combo);

} // namespace kel
