#include "core/radixformat.h"

#include "core/utils_bits.h"

#include <algorithm>

namespace kel {

namespace {

QString hexText(uint64_t Value, int MinDigits)
{
    return QString::number(Value, 16).toUpper().rightJustified(MinDigits, QLatin1Char('0'));
}

QString binaryDigits(int64_t Value, int32_t Digits)
{
    QString text(Digits, QLatin1Char('0'));
    const uint64_t v = static_cast<uint64_t>(Value);
    for (int32_t i = 0; i < Digits && i < 64; ++i) {
        if ((v >> i) & 1) {
            text[Digits - 1 - i] = QLatin1Char('1');
        }
    }
    return text;
}

// One character per bit, "|" after each four bits, bit 0 on the right.
template <typename CharFor> QString patternText(int32_t Width, CharFor charFor)
{
    if (Width <= 0) {
        return QStringLiteral("?");
    }
    QString text;
    text.reserve(Width + Width / 4);
    for (int32_t bit = 0; bit < Width; ++bit) {
        const uint64_t one = bit < 64 ? uint64_t{1} << bit : 0;
        text.prepend(charFor(one));
        if (bit % 4 == 3) {
            text.prepend(QLatin1Char('|'));
        }
    }
    return text;
}

bool has(int64_t Bits, uint64_t One)
{
    return (static_cast<uint64_t>(Bits) & One) != 0;
}

} // namespace

void Int64ToRadixText(Tcformattype Radix, bool Prefixed, QString &S, int64_t Value)
{
    switch (Radix) {
    case cfHex:
        S = (Prefixed ? QStringLiteral("0x") : QString()) + hexText(uint64_t(Value), 2);
        return;
    case cfBin:
        S = (Prefixed ? QStringLiteral("b") : QString()) +
            binaryDigits(Value, std::max(SignificantBits(Value), 1));
        return;
    case cfOctal:
        FormatOctal(S, Value);
        return;
    case cfStr:
        if (Prefixed) {
            QString chars;
            ValueToCharsText(true, chars, Value);
            S = QLatin1Char('\'') + chars + QLatin1Char('\'');
        } else {
            ValueToCharsText(false, S, Value);
        }
        return;
    default:
        S = QString::number(Value);
        return;
    }
}

void IntToRadixText(int32_t Value, Tcformattype Radix, QString &S)
{
    const uint32_t bits = static_cast<uint32_t>(Value);
    switch (Radix) {
    case cfHex:
        S = QStringLiteral("0x") + hexText(bits, 2);
        return;
    case cfBin:
        S = QStringLiteral("b") + binaryDigits(bits, std::max(SignificantBits(bits), 1));
        return;
    case cfOctal:
    case cfStr:
        Int64ToRadixText(Radix, true, S, Value);
        return;
    default:
        S = QString::number(Value);
        return;
    }
}

void ValueToCharsText(bool Raw, QString &S, int64_t Value)
{
    uint32_t v = static_cast<uint32_t>(Value);
    S.clear();
    do {
        const uint8_t byte = v & 0xFF;
        if (Raw || (byte >= 33 && byte <= 126)) {
            S.prepend(QChar(byte));
        } else {
            S.prepend(QLatin1Char('#') + QString::number(byte));
        }
        v >>= 8;
    } while (v != 0);
}

void IntToBinText(int32_t Digits, QString &S, int64_t Value)
{
    S = Digits <= 0 ? QString(kEllipsisChar) : binaryDigits(Value, Digits);
}

void IntToGroupedBinText(int32_t Digits, QString &S, int64_t Value)
{
    if (Digits <= 0) {
        S = QString(kEllipsisChar);
        return;
    }
    S = QString(Digits, QLatin1Char('0'));
    const uint64_t v = static_cast<uint64_t>(Value);
    int bit = 0;
    for (int32_t place = 1; place <= Digits; ++place) {
        QChar &c = S[Digits - place];
        if (place % 5 == 0) {
            c = QLatin1Char(':');
        } else {
            c = (bit < 64 && ((v >> bit) & 1)) ? QLatin1Char('1') : QLatin1Char('0');
            ++bit;
        }
    }
}

void EdgePatternText(int32_t Width, QString &S, int64_t Rising, int64_t Falling, int64_t EitherEdge)
{
    S = patternText(Width, [&](uint64_t one) {
        if (has(Rising, one)) {
            return QChar(u'+');
        }
        if (has(Falling, one)) {
            return QChar(u'-');
        }
        return has(EitherEdge, one) ? kPlusMinusChar : QChar(u'x');
    });
}

void LevelPatternText(int32_t Width, QString &S, int64_t One, int64_t Zero, int64_t DontCare)
{
    S = patternText(Width, [&](uint64_t one) {
        if (has(One, one)) {
            return QChar(u'1');
        }
        if (has(Zero, one)) {
            return QChar(u'0');
        }
        return has(DontCare, one) ? QChar(u'x') : QChar(u'?');
    });
}

void ChangePatternText(int32_t Width, QString &S, int64_t Stable, int64_t DontCare)
{
    S = patternText(Width, [&](uint64_t one) {
        if (has(Stable, one)) {
            return kBulletChar;
        }
        return has(DontCare, one) ? QChar(u'x') : QChar(u'?');
    });
}

void FormatOctal(QString &S, int64_t Value)
{
    S = QLatin1Char('@') + QString::number(static_cast<uint64_t>(Value), 8);
}

void FormatSliderValue(int32_t Value, Tcformattype Radix, QString &S)
{
    switch (Radix) {
    case cfHex:
        S = QStringLiteral("0x") + hexText(static_cast<uint32_t>(Value), 1);
        return;
    case cfDec:
        S = QString::number(Value);
        return;
    case cfOctal:
        FormatOctal(S, Value);
        return;
    default:
        S.clear();
        return;
    }
}

} // namespace kel
