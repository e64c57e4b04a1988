#include "core/utils_text.h"

#include "core/beep.h"

namespace kel {

int SplitText(const QString &Text, QChar Sep, int MaxParts, QStringList &Parts)
{
    Parts.clear();
    if (MaxParts <= 0) {
        return 0;
    }
    qsizetype start = 0;
    while (Parts.size() < MaxParts) {
        const qsizetype at = Text.indexOf(Sep, start);
        if (at < 0) {
            Parts.append(Text.mid(start).trimmed());
            break;
        }
        Parts.append(Text.mid(start, at - start).trimmed());
        start = at + 1;
    }
    return static_cast<int>(Parts.size());
}

QString PadToColumn(int Width, const QString &Left, const QString &Right)
{
    if (Left.size() >= Width) {
        return Left + QLatin1Char(' ') + Right;
    }
    return Left.leftJustified(Width, QLatin1Char(' ')) + Right;
}

QString TextAfterLastColon(const QString &S)
{
    return S.mid(S.lastIndexOf(QLatin1Char(':')) + 1);
}

void FilterNumberKey(QChar &Key)
{
    const char16_t c = Key.unicode();
    if (c == 8 || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9')) {
        return;
    }
    Key = QChar(0);
    Beep();
}

} // namespace kel
