#pragma once

#include <QString>
#include <cstdint>

namespace kel {

// Time unit index: 0 ns, 1 us, 2 ms, 3 seconds, 4 minutes, 5 hours, 6 days, 7 weeks.
using TTimeUnitIndex = int32_t;

// Times are in ticks (TimeScale per nanosecond); number texts follow NumberFormat().
// Every routine replaces S with its result.

// Time with the automatic unit and long unit names; Brief keeps two decimals.
void FormatTimeValue(bool Brief, QString &S, int64_t Time);
// Full precision; divides by TimeScale only when Scaled.
void FormatTimeValueFull(QString &S, bool Scaled, int64_t Time);
// Short precision.
void FormatTimeValueCompact(QString &S, int64_t Time);
// One-letter unit names for seconds and above; divides by TimeScale only when Scaled.
void FormatTimeValueFloat(QString &S, bool Scaled, double Time);
// The number in the automatic unit without unit text (Time in nanoseconds); TimeUnit gets it.
void FormatTimeNumber(TTimeUnitIndex &TimeUnit, QString &S, double Time);
// The number in a given unit (outside 0..6: weeks), without unit text.
void FormatTimeInUnit(TTimeUnitIndex TimeUnit, QString &S, int64_t Time);

// Reads what the user typed into a time field of the given unit. Time becomes nanoseconds
// (ticks when Scaled); a stray "-" or a text that is no number (or no 64-bit time) is mended
// in S with a beep and leaves Time unchanged.
void ParseTimeInUnit(TTimeUnitIndex TimeUnit, QString &S, int64_t &Time, bool Scaled);

// A duration spelled out by parts, e.g. "1 Days,2 Hrs"; "0" for none.
void FormatTimeSpan(QString &S, int64_t Time);

} // namespace kel
