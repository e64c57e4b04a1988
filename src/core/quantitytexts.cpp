#include "core/quantitytexts.h"

#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/numberformat.h"

#include <QDate>
#include <cmath>

namespace kel {

void FormatFrequency(QString &S, bool Scaled, double F)
{
    const double a = Scaled ? F * TimeScale : F;
    struct Step
    {
        double below;
        double unit;
        const char *text;
    };
    // Past 1000 GHz the ladder goes on, so every frequency gets a text of its own.
    static constexpr Step kSteps[] = {
        {1e-6, 1e-9, " Hz"}, {1e-3, 1e-6, " KHz"}, {1, 1e-3, " MHz"},
        {1e3, 1, " GHz"},    {1e6, 1e3, " THz"},
    };
    for (const Step &step : kSteps) {
        if (a < step.below || std::isnan(a)) {
            S = FormatNumber(a / step.unit, 8, 3) + QLatin1String(step.text);
            return;
        }
    }
    S = FormatNumber(a / 1e6, 8, 3) + QLatin1String(" PHz");
}

void FormatEngNumber(int32_t &Thousands, QString &S, double X)
{
    double x = std::fabs(X);
    Thousands = 0;
    if (std::isnan(x)) {
        S = QStringLiteral("0");
        return;
    }
    while (x >= 1000 && Thousands < 3) {
        x /= 1000;
        ++Thousands;
    }
    S = TrimTrailingZeros(FormatGeneral(x, 15));
}

void FormatByteSize(QString &S, int64_t Bytes)
{
    if (Bytes <= 0) {
        S = QStringLiteral("0 Bytes");
        return;
    }
    static const char *const kUnits[] = {" KB", " MB", " GB", " TB", " PB", " EB", " ZB", " YB"};
    double v = double(Bytes);
    int divisions = 0;
    while (v >= 1024 && divisions < 8) {
        v /= 1024;
        ++divisions;
    }
    if (divisions == 0) {
        S = QString::number(Bytes) + QLatin1String(" Bytes");
        return;
    }
    S = FormatNumber(v, 12, divisions == 8 ? 6 : 2) + QLatin1String(kUnits[divisions - 1]);
}

void FormatCount(bool Brief, QString &S, int64_t N)
{
    static const char *const kBrief[] = {" K", " M", " B", " T", " Q", " QN"};
    static const char *const kLong[] = {" Thousand", " Million",     " Billion",
                                        " Trillion", " Quadrillion", " Quintillion"};
    double v = double(N);
    int divisions = 0;
    while (v >= 1000 && divisions < 6) {
        v /= 1000;
        ++divisions;
    }
    if (divisions == 0) {
        S = QString::number(N);
        return;
    }
    const QString number = FormatNumber(v, 18, divisions == 6 ? 6 : 3);
    S = Brief ? TrimTrailingZeros(number) + QLatin1String(kBrief[divisions - 1])
              : number + QLatin1String(kLong[divisions - 1]);
}

void FormatCountCompact(QString &S, float X)
{
    static const char *const kSuffixes[] = {"K", "M", "B", "T", "QD", "QT"};
    double v = X;
    int divisions = 0;
    while (v >= 1000 && divisions < 6) {
        v /= 1000;
        ++divisions;
    }
    if (divisions == 0) {
        S = FormatNumber(v, 8, 0);
        if (S == QLatin1String("0")) {
            S = QStringLiteral("1");
        }
        return;
    }
    S = FormatNumber(v, 8, 1) + QLatin1String(kSuffixes[divisions - 1]);
}

void FormatCaptureDate(QString &S, int64_t FetchDate)
{
    if (FetchDate == 0) {
        S = QStringLiteral("(Capture Date Unavailable)");
        return;
    }
    constexpr int64_t kMsPerDay = 86400000;
    int64_t days = FetchDate / kMsPerDay;
    int64_t ms = FetchDate % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    const TNumberFormat &format = NumberFormat();
    const QDate date = QDate(1899, 12, 30).addDays(days);
    const int hour = static_cast<int>(ms / 3600000);
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    const auto two = [](int64_t v) { return QString::number(v).rightJustified(2, u'0'); };
    S = date.toString(format.ShortDateFormat) + QLatin1String(", ") + two(hour12) +
        QLatin1Char(':') + two(ms / 60000 % 60) + QLatin1Char(':') + two(ms / 1000 % 60) +
        QLatin1String(" (") + QString::number(ms % 1000).rightJustified(3, u'0') +
        QLatin1String("ms) ") + (hour < 12 ? format.AmText : format.PmText);
}

void FormatCaptureDate(QString &S)
{
    FormatCaptureDate(S, CaptureFetchDate);
}

} // namespace kel
