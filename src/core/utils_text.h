#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>

namespace kel {

// Cuts Text at each Sep from the left into at most MaxParts trimmed parts. Once MaxParts
// parts have been cut off at separators the rest of the text is dropped; with fewer
// separators the trimmed rest is the last part. Returns the number of parts (Parts.size()).
int SplitText(const QString &Text, QChar Sep, int MaxParts, QStringList &Parts);

// Left padded with blanks to Width characters, then Right; a Left of Width or more
// characters is followed by one blank.
QString PadToColumn(int Width, const QString &Left, const QString &Right);

// The part after the last ":", or the whole text when it has none.
QString TextAfterLastColon(const QString &S);

// Key filter of number fields: backspace, "-", "." and digits pass; any other key becomes
// QChar(0) (swallowed) with a beep.
void FilterNumberKey(QChar &Key);

// Name, or the first name from Name that IsUnused accepts: a name ending in a blank and a
// number in parentheses counts up ("a (2)" -> "a (3)"); other names get " (n)" appended, n
// counting from 1. A number that is not a 32-bit value (or is -1) gives Name + "(n)".
QString MakeUniqueName(const QString &Name, const std::function<bool(const QString &)> &IsUnused);

} // namespace kel
