#pragma once

// Notes on this unit:
//
// core/numberformat.h: the locale pieces of every number and date text (TNumberFormat: thousands
// separator, decimal point, short date pattern, AM/PM) are read from the system locale once, on
// first use; SetNumberFormat pins them (tests pin "," and "."). FormatNumber(v, P, D) is the
// fixed-point number format of the texts (P significant figures, D decimals, thousands separators,
// scientific past P integer figures); digit rounding is the correctly rounded decimal of the
// double (exact halves to even).
//
// Trailing-zero trimming runs only where the decimal point is ".", so a locale whose thousands
// separator is "." never loses digits ("1.000,0" stays).
//
// Round is std::nearbyint (halves to even). ParseTimeInUnit treats a typed time beyond the 64-bit
// range like a text that is no number; FormatTimeSpan takes its parts in integer ticks, and weeks
// get 15 figures so long spans never fall into scientific notation.
//
// FormatFrequency continues the unit ladder past 1000 GHz (" THz", then " PHz") instead of leaving
// the old text in place.
//
// Special characters of the Windows code page are their Unicode equivalents (… U+2026, • U+2022, ±
// U+00B1); a character value is its Latin-1 code ("?" beyond).
//
// GatherBits/ScatterBits use BMI2 pext/pdep when the processor reports them at run time, else a
// loop over the set mask bits (bits_detail, compared in bench/bench_bits.cpp). GetMaskEndBits ends
// for a mask with bits only above 35 (high end bit 35, as for an empty mask).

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
