#include "core/radixparse.h"

#include "core/beep.h"
#include "core/radixformat.h"
#include "core/utils_bits.h"

#include <algorithm>

namespace kel {

namespace {

constexpr int kMaxDecimalDigits = 18;

bool isQuote(QChar c)
{
    return c == u'\'' || c == u'"';
}

bool isDecimal(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

bool isValueChar(QChar c)
{
    return hexDigit(c) >= 0 || c == u'x' || c == u'X';
}

bool isListSeparator(QChar c)
{
    static const QString separators = QStringLiteral(" &()+,-./:;[\\]{|}");
    return separators.contains(c);
}

// Character code of a typed character: its Latin-1 code, "?" for anything beyond.
uint8_t charCode(QChar c)
{
    return c.unicode() < 256 ? static_cast<uint8_t>(c.unicode()) : uint8_t('?');
}

bool startsWithHexPrefix(const QString &S)
{
    return S.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || S.startsWith(u'x') ||
           S.startsWith(u'X');
}

struct Quoted
{
    QString body;
    bool closed = false;
    qsizetype end = 0; // index after the closing quote (or the text's end)
};

Quoted readQuoted(const QString &S, qsizetype start)
{
    Quoted q;
    const QChar quote = S[start];
    const qsizetype close = S.indexOf(quote, start + 1);
    q.closed = close >= 0;
    q.body = S.mid(start + 1, q.closed ? close - start - 1 : -1);
    q.end = q.closed ? close + 1 : S.size();
    return q;
}

int64_t parseQuotedValue(QString &S, int64_t Mask)
{
    const QChar quote = S[0];
    Quoted q = readQuoted(S, 0);
    uint64_t value = 0;
    for (const QChar c : q.body) {
        value = value * 256 + charCode(c);
    }
    value &= static_cast<uint64_t>(Mask);
    if (!q.body.isEmpty()) {
        q.body.clear();
        uint64_t v = value;
        do {
            q.body.prepend(QChar(static_cast<char16_t>(v & 0xFF)));
            v >>= 8;
        } while (v != 0);
    }
    S = quote + q.body + (q.closed ? QString(quote) : QString());
    return static_cast<int64_t>(value);
}

// ParseIntText; Failed tells a decimal text that is no 32-bit integer.
int32_t parseInt(QString &S, bool &Failed)
{
    Failed = false;
    if (S.isEmpty()) {
        S = QStringLiteral("0");
        return 0;
    }
    if (startsWithHexPrefix(S)) {
        const QString rest = S.mid(S[0] == u'0' ? 2 : 1);
        uint32_t value = 0;
        S = QStringLiteral("0x");
        for (const QChar c : rest) {
            const int digit = hexDigit(c);
            value = value * 16 + static_cast<uint32_t>(std::max(digit, 0));
            S += digit >= 0 ? c.toUpper() : QChar(u'0');
        }
        return static_cast<int32_t>(value);
    }
    if (S[0] == u'b' || S[0] == u'B') {
        const QString rest = S.mid(1);
        uint32_t value = 0;
        S = QStringLiteral("b");
        for (const QChar c : rest) {
            value = value * 2 + (c == u'1' ? 1 : 0);
            S += c == u'1' ? QChar(u'1') : QChar(u'0');
        }
        return static_cast<int32_t>(value);
    }
    if (isQuote(S[0])) {
        const Quoted q = readQuoted(S, 0);
        uint32_t value = 0;
        for (const QChar c : q.body) {
            value = value * 256 + charCode(c);
        }
        S = S[0] + q.body + (q.closed ? QString(S[0]) : QString());
        return static_cast<int32_t>(value);
    }
    bool ok = false;
    const int32_t value = S.toInt(&ok, 10);
    Failed = !ok;
    S = QString::number(ok ? value : 0);
    return ok ? value : 0;
}

// The shared walk of the list parsers. Item parses one item (rewriting its text) and returns
// false when it failed; Quoted takes the code of each character of a quoted item.
template <typename ItemFn, typename CharFn>
void parseList(QString &S, ItemFn parseItem, CharFn addChar)
{
    QString out;
    qsizetype pos = 0;
    const qsizetype n = S.size();
    while (true) {
        const qsizetype runStart = pos;
        while (pos < n && isListSeparator(S[pos]) && S[pos] != u'.') {
            ++pos;
        }
        out += S.mid(runStart, std::min<qsizetype>(pos - runStart, 2));
        if (pos >= n) {
            break;
        }
        if (isQuote(S[pos])) {
            const Quoted q = readQuoted(S, pos);
            for (const QChar c : q.body) {
                addChar(charCode(c));
            }
            out += S[pos] + q.body + (q.closed ? QString(S[pos]) : QString());
            pos = q.end;
            continue;
        }
        const qsizetype itemStart = pos;
        while (pos < n && !(isListSeparator(S[pos]) && S[pos] != u'.')) {
            ++pos;
        }
        QString item = S.mid(itemStart, pos - itemStart);
        if (item.isEmpty()) {
            break;
        }
        if (!parseItem(item)) {
            Beep();
        }
        out += item;
    }
    S = out;
}

} // namespace

int64_t ParseValueText(QString &S, Tcformattype &Radix, int64_t Mask)
{
    if (S.isEmpty()) {
        return 0;
    }
    if (isQuote(S[0])) {
        Radix = cfStr;
        return parseQuotedValue(S, Mask);
    }
    QString text;
    for (const QChar c : S) {
        if (isValueChar(c)) {
            text += c;
        }
    }
    if (text.isEmpty()) {
        S.clear();
        return 0;
    }
    const uint64_t mask = static_cast<uint64_t>(Mask);
    if (startsWithHexPrefix(text)) {
        Radix = cfHex;
        if (text[0] != u'0') {
            text.prepend(u'0');
        }
        if (text.size() == 2) {
            S = QStringLiteral("0x") + kEllipsisChar;
            return 0;
        }
        uint64_t value = 0;
        for (const QChar c : text.mid(2)) {
            const int digit = hexDigit(c);
            if (digit >= 0) {
                value = (value << 4) + static_cast<uint64_t>(digit);
            }
        }
        value &= mask;
        S = QStringLiteral("0x") + QString::number(value, 16).toUpper();
        return static_cast<int64_t>(value);
    }
    if (text[0] == u'b' || text[0] == u'B') {
        Radix = cfBin;
        uint64_t value = 0;
        int32_t figures = 0;
        for (const QChar c : text) {
            if (c == u'0' || c == u'1') {
                value = (value << 1) | (c == u'1' ? 1 : 0);
                ++figures;
            }
        }
        value &= mask;
        QString digits;
        IntToBinText(std::min(figures, SignificantBits(Mask)), digits, static_cast<int64_t>(value));
        S = QLatin1Char('b') + digits;
        return static_cast<int64_t>(value);
    }
    Radix = cfDec;
    QString digits;
    for (const QChar c : text) {
        if (isDecimal(c) && digits.size() < kMaxDecimalDigits) {
            digits += c;
        }
    }
    S = digits;
    // At most 18 digits always fit in 64 bits.
    return digits.isEmpty() ? 0 : digits.toLongLong();
}

int32_t ParseIntText(QString &S)
{
    bool failed = false;
    return parseInt(S, failed);
}

void ParseValueList(QString &S, DynInt64RadArray &Values)
{
    Values.clear();
    parseList(
        S,
        [&Values](QString &item) {
            Tcformattype radix = cfDec;
            const int64_t value = ParseValueText(item, radix, 0x7FFFFFFFFFFFFFFF);
            Values.push_back({std::max<int64_t>(value, 0), radix});
            return true;
        },
        [&Values](uint8_t code) {
            Values.push_back({code, cfStr});
        });
}

void ParseIntList(QString &S, DynIntArray &Values)
{
    Values.clear();
    parseList(
        S,
        [&Values](QString &item) {
            bool failed = false;
            const int32_t value = parseInt(item, failed);
            Values.push_back(std::max(value, 0));
            return !failed;
        },
        [&Values](uint8_t code) { Values.push_back(code); });
}

} // namespace kel
