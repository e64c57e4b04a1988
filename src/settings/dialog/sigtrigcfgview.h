#pragma once

// The plain rules of the hardware triggers page: the names and texts it shows, the highlight
// classes of the formula lines and the scroll position of the formula list.

#include "trigger/triggerman.h"

#include <QString>
#include <vector>

namespace kel {

// "Direct to Trigger" (3) .. "Overview" (7); "Formula Error" otherwise.
QString FormulaModeName(int Mode);
// The explanation of trigger modes 0 to 2 (lines separated by "\r"); empty otherwise.
QString TriggerModeInfo(int Mode);

// Highlight class per formula line: 0 outside the block, 1 its first line(s), 2 inside, 3 its
// closing line. BlockEnd: the last line of class 1 or 3, -1 without one.
std::vector<int> FormulaHighlightClasses(const TFormulaLines &Lines, const TtrigBaseObj *Block,
                                         int &BlockEnd);

// The formula list's new top line. Top: the top before the rebuild; Fit: the lines that fit,
// minus 1; First: the block's first line (-1 without a block); BlockEnd: its end line;
// LineCount: lines of the list.
int FormulaScrollTop(int Top, int Fit, int First, int BlockEnd, int LineCount);

// The message texts of the pre-capture check.
extern const QString SignalDefinitionsText;
extern const QString TriggerInvalidText;
extern const QString NothingToCaptureText;
extern const QString WrongTriggerTypeText;

} // namespace kel
