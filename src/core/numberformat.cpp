#include "core/numberformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace kel {

namespace {

std::optional<TNumberFormat> &currentFormat()
{
    static std::optional<TNumberFormat> format;
    return format;
}

// Decimal digits and exponent of |Value| rounded to Precision significant figures:
// |Value| = 0.d1d2d3... x 10^(Exponent + 1).
struct Decimal
{
    std::string digits;
    int exponent = 0;
};

Decimal toDecimal(double Value, int Precision)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", Precision - 1, std::fabs(Value));
    Decimal d;
    const char *p = buf;
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') {
            d.digits += *p;
        }
    }
    d.exponent = std::atoi(p + 1);
    return d;
}

QString specialText(double Value)
{
    if (std::isnan(Value)) {
        return QStringLiteral("NAN");
    }
    return Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString scientific(double Value, Decimal d)
{
    while (d.digits.size() > 1 && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    QString text = Value < 0 ? QStringLiteral("-") : QString();
    text += QLatin1Char(d.digits[0]);
    if (d.digits.size() > 1) {
        text += NumberFormat().DecimalSeparator + QString::fromLatin1(d.digits.substr(1));
    }
    return text + QLatin1Char('E') + QString::number(d.exponent);
}

QString groupThousands(const std::string &Integer)
{
    const QString separator = NumberFormat().ThousandSeparator;
    QString text;
    const int n = static_cast<int>(Integer.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) {
            text += separator;
        }
        text += QLatin1Char(Integer[i]);
    }
    return text;
}

} // namespace

TNumberFormat NumberFormatFromLocale(const QLocale &Locale)
{
    TNumberFormat f;
    f.ThousandSeparator = Locale.groupSeparator();
    f.DecimalSeparator = Locale.decimalPoint();
    f.ShortDateFormat = Locale.dateFormat(QLocale::ShortFormat);
    f.AmText = Locale.amText();
    f.PmText = Locale.pmText();
    return f;
}

const TNumberFormat &NumberFormat()
{
    auto &format = currentFormat();
    if (!format) {
        format = NumberFormatFromLocale(QLocale::system());
    }
    return *format;
}

void SetNumberFormat(const TNumberFormat &Format)
{
    currentFormat() = Format;
}

void ResetNumberFormat()
{
    currentFormat().reset();
}

QString FormatNumber(double Value, int Precision, int Digits)
{
    if (!std::isfinite(Value)) {
        return specialText(Value);
    }
    Precision = std::clamp(Precision, 1, 18);
    Digits = std::clamp(Digits, 0, 18);
    const Decimal rounded = toDecimal(Value, Precision);
    if (Value != 0 && rounded.exponent + 1 > Precision) {
        return scientific(Value, rounded);
    }

    // Digits of |Value| with the decimal point after `integerDigits` of them.
    std::string all;
    int integerDigits = 0;
    if (Value == 0 || rounded.exponent + 1 + Digits < Precision) {
        // The decimals, not the precision, limit the figures: one rounding at Digits.
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", Digits, std::fabs(Value));
        const std::string fixed = buf;
        const auto point = fixed.find('.');
        all = fixed.substr(0, point);
        integerDigits = static_cast<int>(all.size());
        if (point != std::string::npos) {
            all += fixed.substr(point + 1);
        }
        if (integerDigits > Precision) {
            return scientific(Value, toDecimal(Value, Precision));
        }
    } else if (rounded.exponent >= 0) {
        all = rounded.digits;
        integerDigits = rounded.exponent + 1;
        all.resize(integerDigits + Digits, '0');
    } else {
        all = std::string(static_cast<size_t>(-rounded.exponent), '0') + rounded.digits;
        integerDigits = 1;
        all.resize(integerDigits + Digits, '0');
    }

    const bool allZero = std::all_of(all.begin(), all.end(), [](char c) { return c == '0'; });
    QString text = (Value < 0 && !allZero) ? QStringLiteral("-") : QString();
    text += groupThousands(all.substr(0, integerDigits));
    if (Digits > 0) {
        text += NumberFormat().DecimalSeparator + QString::fromLatin1(all.substr(integerDigits));
    }
    return text;
}

QString FormatGeneral(double Value, int Precision)
{
    if (!std::isfinite(Value)) {
        return specialText(Value);
    }
    if (Value == 0) {
        return QStringLiteral("0");
    }
    Precision = std::clamp(Precision, 1, 18);
    Decimal d = toDecimal(Value, Precision);
    if (d.exponent >= Precision || d.exponent < -5) {
        return scientific(Value, d);
    }
    std::string integer;
    std::string fraction;
    if (d.exponent >= 0) {
        d.digits.resize(std::max<size_t>(d.digits.size(), d.exponent + 1), '0');
        integer = d.digits.substr(0, d.exponent + 1);
        fraction = d.digits.substr(d.exponent + 1);
    } else {
        integer = "0";
        fraction = std::string(static_cast<size_t>(-d.exponent - 1), '0') + d.digits;
    }
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    QString text = Value < 0 ? QStringLiteral("-") : QString();
    text += QString::fromLatin1(integer);
    if (!fraction.empty()) {
        text += NumberFormat().DecimalSeparator + QString::fromLatin1(fraction);
    }
    return text;
}

QString TrimTrailingZeros(const QString &Text)
{
    // Only where "." is the decimal point: elsewhere it may be the thousands separator.
    if (NumberFormat().DecimalSeparator != QLatin1String(".") || !Text.contains(QLatin1Char('.')) ||
        Text.contains(QLatin1Char('E'))) {
        return Text;
    }
    QString text = Text;
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

bool TextToFloat(const QString &Text, double &Value)
{
    const QString decimal = NumberFormat().DecimalSeparator;
    const QString text = Text.trimmed();
    qsizetype i = 0;
    std::string plain;
    auto sign = [&] {
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
            if (text[i] == u'-') {
                plain += '-';
            }
            ++i;
        }
    };
    auto digits = [&] {
        const qsizetype from = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            plain += static_cast<char>(text[i++].unicode());
        }
        return i - from;
    };
    sign();
    qsizetype mantissa = digits();
    if (!decimal.isEmpty() && text.mid(i, decimal.size()) == decimal) {
        plain += '.';
        i += decimal.size();
        mantissa += digits();
    }
    if (mantissa == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        plain += 'e';
        ++i;
        sign();
        if (digits() == 0) {
            return false;
        }
    }
    if (i != text.size()) {
        return false;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (ec != std::errc() || end != plain.data() + plain.size()) {
        return false;
    }
    Value = v;
    return true;
}

} // namespace kel
