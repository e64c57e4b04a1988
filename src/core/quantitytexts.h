#pragma once

#include <QString>
#include <cstdint>

namespace kel {

// Number texts follow NumberFormat(); every routine replaces S with its result.

// Frequency F in cycles per nanosecond (GHz), times TimeScale when Scaled: Hz, KHz, MHz, GHz,
// THz and PHz with three decimals.
void FormatFrequency(QString &S, bool Scaled, double F);

// |X| divided by 1000 while it is 1000 or more, at most three times; Thousands gets the number
// of divisions. "0" for a value that is no number.
void FormatEngNumber(int32_t &Thousands, QString &S, double X);

// Size in binary steps: "1023 Bytes", "1.50 KB" .. "YB"; "0 Bytes" for 0 and below.
void FormatByteSize(QString &S, int64_t Bytes);

// Count with a thousands word: "1.5 K" (Brief) or "1.500 Thousand".
void FormatCount(bool Brief, QString &S, int64_t N);

// Count with a one- or two-letter suffix ("2.5K"); below one thousand never less than "1".
void FormatCountCompact(QString &S, float X);

// The capture's fetch date (milliseconds since 1899-12-30, 0 = unknown) in the locale's short
// date with a 12-hour time and milliseconds.
void FormatCaptureDate(QString &S, int64_t FetchDate);
// The same for the capture in the store (CaptureFetchDate).
void FormatCaptureDate(QString &S);

} // namespace kel
