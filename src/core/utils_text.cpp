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

QString MakeUniqueName(const QString &Name, const std::function<bool(const QString &)> &IsUnused)
{
    int32_t counter = 0;
    QString candidate = Name;
    while (!IsUnused(candidate)) {
        const qsizetype open = candidate.lastIndexOf(u'(');
        const qsizetype blank = candidate.lastIndexOf(u' ');
        if (candidate.endsWith(u')') && open > 0 && blank == open - 1) {
            bool ok = false;
            // A 32-bit number; a longer one counts as no number, so k + 1 cannot overflow.
            const int32_t k =
                QStringView(candidate).mid(open + 1, candidate.size() - open - 2).toInt(&ok);
            if (ok && k != -1) {
                candidate = candidate.left(open) + u'(' + QString::number(int64_t(k) + 1) + u')';
            } else {
                ++counter;
                candidate = Name + u'(' + QString::number(counter) + u')';
            }
        } else {
            ++counter;
            candidate = Name + QStringLiteral(" (") + QString::number(counter) + u')';
        }
    }
    return candidate;
}

} // namespace kel
