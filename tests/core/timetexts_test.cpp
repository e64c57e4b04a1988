#include "core/timetexts.h"
#include "textfixture.h"

using namespace kel;

namespace {

class TimeTexts : public test::PinnedTexts
{};

constexpr int64_t kUs = 1000;
constexpr int64_t kMs = 1000 * kUs;
constexpr int64_t kSec = 1000 * kMs;
constexpr int64_t kMin = 60 * kSec;
constexpr int64_t kHour = 60 * kMin;
constexpr int64_t kDay = 24 * kHour;
constexpr int64_t kWeek = 7 * kDay;

} // namespace

TEST_F(TimeTexts, AutomaticUnitInEveryUnit)
{
    const struct
    {
        int64_t time;
        const char *brief, *full, *compact;
    } cases[] = {
        {0, "0 ns", "0 ns", "0 ns"},
        {500, "500 ns", "500 ns", "500 ns"},
        {-1500, "-1.5 us", "-1.5 us", "-1.5 us"},
        {1234567, "1.23 ms", "1.234567 ms", "1.235 ms"},
        {59 * kSec + 500 * kMs, "59.5 Sec.", "59.5 Sec.", "59.5 Sec."},
        {60 * kSec, "1 Mins", "1 Mins", "1 Mins"},
        {90 * kMin, "1.5 Hrs", "1.5 Hrs", "1.5 Hrs"},
        {2 * kDay, "2 Days", "2 Days", "2 Days"},
        {1000 * kWeek, "1,000 Wks", "1,000 Wks", "1,000 Wks"},
        {kWeek + kDay, "1.14 Wks", "1.14285714285714 Wks", "1.14 Wks"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.time);
        QString s;
        FormatTimeValue(true, s, c.time);
        EXPECT_EQ(s, QString::fromLatin1(c.brief));
        FormatTimeValue(false, s, c.time);
        EXPECT_EQ(s, QString::fromLatin1(c.full));
        FormatTimeValueFull(s, true, c.time);
        EXPECT_EQ(s, QString::fromLatin1(c.full));
        FormatTimeValueCompact(s, c.time);
        EXPECT_EQ(s, QString::fromLatin1(c.compact));
    }
}

TEST_F(TimeTexts, ScaleAndLetterUnits)
{
    TimeScale = 2;
    QString s;
    FormatTimeValue(true, s, 25);
    EXPECT_EQ(s, QStringLiteral("12.5 ns"));
    FormatTimeValueFull(s, false, 25); // ticks taken as nanoseconds
    EXPECT_EQ(s, QStringLiteral("25 ns"));
    FormatTimeValueFloat(s, true, 5e9);
    EXPECT_EQ(s, QStringLiteral("2.5 S"));
    FormatTimeValueFloat(s, false, 3.0 * kHour);
    EXPECT_EQ(s, QStringLiteral("3 H"));
    FormatTimeValueFloat(s, false, 2.0 * kWeek);
    EXPECT_EQ(s, QStringLiteral("2 W"));
}

TEST_F(TimeTexts, NumberWithoutUnit)
{
    TTimeUnitIndex unit = -1;
    QString s;
    FormatTimeNumber(unit, s, 1234.5);
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(s, QStringLiteral("1.2345"));
    FormatTimeNumber(unit, s, 2.5 * kDay);
    EXPECT_EQ(unit, 6);
    EXPECT_EQ(s, QStringLiteral("2.5"));

    const struct
    {
        TTimeUnitIndex unit;
        int64_t time;
        const char *expected;
    } cases[] = {
        {0, 2500, "2,500"},     {1, 2500, "2.5"},
        {2, 2500, "0.0025"},    {3, 3 * kSec / 2, "1.5"},
        {4, 90 * kSec, "1.5"},  {5, 30 * kMin, "0.5"},
        {6, 36 * kHour, "1.5"}, {7, 3 * kDay + 12 * kHour, "0.5"},
        {12, kWeek, "1"},       {-1, kWeek, "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.time);
        FormatTimeInUnit(c.unit, s, c.time);
        EXPECT_EQ(s, QString::fromLatin1(c.expected));
    }
    TimeScale = 2;
    FormatTimeInUnit(0, s, 5);
    EXPECT_EQ(s, QStringLiteral("2.5"));
}

TEST_F(TimeTexts, ParseTypedTime)
{
    const struct
    {
        TTimeUnitIndex unit;
        const char *text;
        const char *after;
        int64_t time; // -7 = unchanged
        bool beep;
    } cases[] = {
        {1, "2.5", "2.5", 2500, false},   {1, "5-", "5", -7, true},    {1, "-5-3", "53", -7, true},
        {1, "abc", "-", -7, true},        {1, "", "0", 0, false},      {1, "-", "-", 0, false},
        {2, "-2", "-2", -2 * kMs, false}, {4, "1", "1", kMin, false},  {5, "1", "1", kHour, false},
        {6, "1", "1", kDay, false},       {7, "1", "1", kWeek, false}, {9, "1", "1", kWeek, false},
        {0, "2.5", "2.5", 2, false},                                  // halves to even
        {0, "3.5", "3.5", 4, false},      {0, "1e30", "-", -7, true}, // beyond any 64-bit time
        {0, "1,5", "-", -7, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " '" << c.text << "'");
        QString s = QString::fromLatin1(c.text);
        int64_t time = -7;
        beeps = 0;
        ParseTimeInUnit(c.unit, s, time, false);
        EXPECT_EQ(s, QString::fromLatin1(c.after));
        EXPECT_EQ(time, c.time);
        EXPECT_EQ(beeps, c.beep ? 1 : 0);
    }
    TimeScale = 2;
    QString s = QStringLiteral("1.5");
    int64_t time = 0;
    ParseTimeInUnit(1, s, time, true);
    EXPECT_EQ(time, 3000);
}

TEST_F(TimeTexts, SpanByParts)
{
    const struct
    {
        int64_t time;
        const char *expected;
    } cases[] = {
        {0, "0"},
        {1500, "1 us,500.0 ns"},
        {-1500, "1 us,500.0 ns"},
        {5, "5.0 ns"},
        {kDay + 2 * kHour, "1 Days,2 Hrs"},
        {kWeek + kDay + kHour + kMin + kSec + kMs + kUs + 1,
         "1 Wks,1 Days,1 Hrs,1 Mins,1 Sec,1 ms,1 us,1.0 ns"},
        {123 * kWeek + 3 * kDay, "123 Wks,3 Days"}, // no scientific notation for weeks
        {1000 * kWeek, "1,000 Wks"},
        {INT64_MIN, "15,250 Wks,1 Days,23 Hrs,47 Mins,16 Sec,854 ms,775 us,808.0 ns"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.time);
        QString s;
        FormatTimeSpan(s, c.time);
        EXPECT_EQ(s, QString::fromLatin1(c.expected));
    }
    TimeScale = 2;
    QString s;
    FormatTimeSpan(s, 3001);
    EXPECT_EQ(s, QStringLiteral("1 us,500.5 ns"));
}
