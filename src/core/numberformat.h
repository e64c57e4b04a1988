#pragma once

#include <QLocale>
#include <QString>

namespace kel {

// The locale pieces that number and date texts use. Read from the system locale on first use;
// tests and settings pin their own.
struct TNumberFormat
{
    QString ThousandSeparator = QStringLiteral(",");
    QString DecimalSeparator = QStringLiteral(".");
    QString ShortDateFormat = QStringLiteral("M/d/yyyy"); // QDate::toString pattern
    QString AmText = QStringLiteral("AM");
    QString PmText = QStringLiteral("PM");
};

TNumberFormat NumberFormatFromLocale(const QLocale &Locale);

const TNumberFormat &NumberFormat();
void SetNumberFormat(const TNumberFormat &Format);
// Back to the system locale (read again on next use).
void ResetNumberFormat();

// Fixed-point number text: Value rounded to Precision significant figures, exactly Digits
// decimals and thousands separators; an integer part of more than Precision figures is written
// in scientific notation with Precision significant figures ("1.5E20"). NAN, INF, -INF for
// values that are no number.
QString FormatNumber(double Value, int Precision, int Digits);

// General float text: up to Precision significant figures, no trailing zeros, scientific
// notation for exponents of Precision and above or below -5.
QString FormatGeneral(double Value, int Precision = 15);

// Drops trailing "0" characters and then a trailing "." from a text that holds "." and no
// exponent. Only where the decimal point is ".": other locales keep their decimals.
QString TrimTrailingZeros(const QString &Text);

// Reads a decimal number with the locale's decimal point and an optional exponent; blanks
// around it are allowed. False for anything else.
bool TextToFloat(const QString &Text, double &Value);

} // namespace kel
