#include "core/timetexts.h"

#include "core/beep.h"
#include "core/capturescale.h"
#include "core/numberformat.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

namespace kel {

namespace {

struct Fmt
{
    int precision;
    int digits;
};
using FmtTable = std::array<Fmt, 8>;
using UnitTexts = std::array<const char *, 8>;

constexpr UnitTexts kLongUnits{" ns", " us", " ms", " Sec.", " Mins", " Hrs", " Days", " Wks"};
constexpr UnitTexts kLetterUnits{" ns", " us", " ms", " S", " M", " H", " D", " W"};

constexpr FmtTable kBrief{{{15, 1}, {8, 2}, {8, 2}, {8, 2}, {8, 2}, {8, 2}, {8, 2}, {8, 2}}};
constexpr FmtTable kFull{
    {{15, 1}, {15, 3}, {15, 6}, {15, 9}, {15, 11}, {15, 13}, {15, 14}, {15, 15}}};
constexpr FmtTable kCompact{{{5, 3}, {9, 3}, {9, 3}, {9, 2}, {9, 2}, {9, 2}, {9, 2}, {9, 2}}};
constexpr FmtTable kNumber{
    {{3, 1}, {6, 4}, {9, 6}, {12, 9}, {15, 12}, {15, 14}, {15, 15}, {15, 16}}};

constexpr double kSecondsPerMinute = 60;
constexpr double kSecondsPerHour = 3600;
constexpr double kSecondsPerDay = 86400;
constexpr double kSecondsPerWeek = 604800;

// The automatic unit: v in nanoseconds becomes a number in its unit.
TTimeUnitIndex chooseUnit(double &v)
{
    TTimeUnitIndex unit = 0;
    while (std::fabs(v) >= 1000 && unit < 3) {
        v /= 1000;
        ++unit;
    }
    if (unit < 3) {
        return unit;
    }
    const double a = std::fabs(v);
    if (a >= kSecondsPerWeek) {
        v /= kSecondsPerWeek;
        return 7;
    }
    if (a >= kSecondsPerDay) {
        v /= kSecondsPerDay;
        return 6;
    }
    if (a >= kSecondsPerHour) {
        v /= kSecondsPerHour;
        return 5;
    }
    if (a >= kSecondsPerMinute) {
        v /= kSecondsPerMinute;
        return 4;
    }
    return 3;
}

QString autoText(double ns, const FmtTable &table, const UnitTexts &units)
{
    const TTimeUnitIndex unit = chooseUnit(ns);
    const Fmt f = table[unit];
    return TrimTrailingZeros(FormatNumber(ns, f.precision, f.digits)) + QLatin1String(units[unit]);
}

double ticksToNs(double Time)
{
    return TimeScale != 0 ? Time / TimeScale : Time;
}

} // namespace

void FormatTimeValue(bool Brief, QString &S, int64_t Time)
{
    S = autoText(ticksToNs(double(Time)), Brief ? kBrief : kFull, kLongUnits);
}

void FormatTimeValueFull(QString &S, bool Scaled, int64_t Time)
{
    S = autoText(Scaled ? ticksToNs(double(Time)) : double(Time), kFull, kLongUnits);
}

void FormatTimeValueCompact(QString &S, int64_t Time)
{
    S = autoText(ticksToNs(double(Time)), kCompact, kLongUnits);
}

void FormatTimeValueFloat(QString &S, bool Scaled, double Time)
{
    S = autoText(Scaled ? ticksToNs(Time) : Time, kFull, kLetterUnits);
}

void FormatTimeNumber(TTimeUnitIndex &TimeUnit, QString &S, double Time)
{
    double v = Time;
    TimeUnit = chooseUnit(v);
    const Fmt f = kNumber[TimeUnit];
    S = TrimTrailingZeros(FormatNumber(v, f.precision, f.digits));
}

void FormatTimeInUnit(TTimeUnitIndex TimeUnit, QString &S, int64_t Time)
{
    struct Unit
    {
        double nanoseconds;
        Fmt fmt;
    };
    static constexpr Unit kUnits[] = {
        {1, {15, 1}},
        {1e3, {15, 3}},
        {1e6, {15, 6}},
        {1e9, {15, 9}},
        {1e9 * kSecondsPerMinute, {15, 11}},
        {1e9 * kSecondsPerHour, {13, 14}},
        {1e9 * kSecondsPerDay, {14, 15}},
        {1e9 * kSecondsPerWeek, {15, 16}},
    };
    const Unit &unit = kUnits[TimeUnit >= 0 && TimeUnit <= 6 ? TimeUnit : 7];
    const double n = ticksToNs(double(Time)) / unit.nanoseconds;
    S = TrimTrailingZeros(FormatNumber(n, unit.fmt.precision, unit.fmt.digits));
}

void ParseTimeInUnit(TTimeUnitIndex TimeUnit, QString &S, int64_t &Time, bool Scaled)
{
    if (S.isEmpty()) {
        Time = 0;
        S = QStringLiteral("0");
        return;
    }
    if (S == QLatin1String("-")) {
        Time = 0;
        return;
    }
    const qsizetype minus = S.indexOf(u'-');
    if (minus > 0) {
        S.remove(minus, 1);
        Beep();
        return;
    }
    if (minus == 0 && S.indexOf(u'-', 1) > 0) {
        S = S.mid(1);
        S.remove(S.indexOf(u'-'), 1);
        Beep();
        return;
    }
    double v = 0;
    if (!TextToFloat(S, v)) {
        S = QStringLiteral("-");
        Beep();
        return;
    }
    static constexpr double kStep[8] = {1, 1000, 1000, 1000, 60, 60, 24, 7};
    for (TTimeUnitIndex step = 1; step <= std::min(TimeUnit, 7); ++step) {
        v *= kStep[step];
    }
    if (Scaled) {
        v *= TimeScale;
    }
    const double rounded = std::nearbyint(v);
    // A time beyond the 64-bit range is no time: treated like a text that is no number.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
        S = QStringLiteral("-");
        Beep();
        return;
    }
    Time = static_cast<int64_t>(rounded);
}

void FormatTimeSpan(QString &S, int64_t Time)
{
    struct Part
    {
        uint64_t ns;
        int precision;
        const char *unit;
    };
    // Weeks get enough figures for any 64-bit time, so no part falls into scientific notation.
    static constexpr Part kParts[] = {
        {604'800'000'000'000, 15, " Wks"},
        {86'400'000'000'000, 1, " Days"},
        {3'600'000'000'000, 2, " Hrs"},
        {60'000'000'000, 2, " Mins"},
        {1'000'000'000, 2, " Sec"},
        {1'000'000, 3, " ms"},
        {1'000, 3, " us"},
    };
    // Whole parts are taken in integer ticks, so no rounding error moves a part boundary.
    const uint64_t scale = TimeScale > 0 ? uint64_t(TimeScale) : 1;
    uint64_t rest = Time < 0 ? 0 - static_cast<uint64_t>(Time) : static_cast<uint64_t>(Time);
    QStringList parts;
    for (const Part &part : kParts) {
        const uint64_t size = part.ns * scale;
        if (rest >= size) {
            parts << FormatNumber(double(rest / size), part.precision, 0) +
                         QLatin1String(part.unit);
            rest %= size;
        }
    }
    if (rest > 0) {
        parts << FormatNumber(double(rest) / double(scale), 7, 1) + QLatin1String(" ns");
    }
    S = parts.isEmpty() ? QStringLiteral("0") : parts.join(QLatin1Char(','));
}

} // namespace kel
