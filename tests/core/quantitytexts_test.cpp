#include "core/LAData.h"
#include "core/quantitytexts.h"
#include "textfixture.h"

#include <QDate>
#include <cmath>

using namespace kel;

namespace {

class QuantityTexts : public test::PinnedTexts
{};

} // namespace

TEST_F(QuantityTexts, Frequency)
{
    const struct
    {
        double ghz;
        const char *expected;
    } cases[] = {
        {5e-7, "500.000 Hz"},   {2.5e-5, "25.000 KHz"}, {0.0125, "12.500 MHz"}, {2.5, "2.500 GHz"},
        {999.5, "999.500 GHz"}, {1500, "1.500 THz"},    {2e6, "2.000 PHz"},     {0, "0.000 Hz"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ghz);
        QString s = QStringLiteral("old text");
        FormatFrequency(s, false, c.ghz);
        EXPECT_EQ(s, QString::fromLatin1(c.expected));
    }
    TimeScale = 2;
    QString s;
    FormatFrequency(s, true, 0.5);
    EXPECT_EQ(s, QStringLiteral("1.000 GHz"));
    FormatFrequency(s, false, 0.5);
    EXPECT_EQ(s, QStringLiteral("500.000 MHz"));
}

TEST_F(QuantityTexts, EngineeringNumber)
{
    const struct
    {
        double x;
        int32_t thousands;
        const char *expected;
    } cases[] = {
        {1234.5, 1, "1.2345"}, {-2e6, 2, "2"},  {5e12, 3, "5000"},
        {0.5, 0, "0.5"},       {999, 0, "999"}, {std::nan(""), 0, "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        int32_t thousands = -1;
        QString s;
        FormatEngNumber(thousands, s, c.x);
        EXPECT_EQ(thousands, c.thousands);
        EXPECT_EQ(s, QString::fromLatin1(c.expected));
    }
}

TEST_F(QuantityTexts, ByteSize)
{
    const struct
    {
        int64_t bytes;
        const char *expected;
    } cases[] = {
        {1536, "1.50 KB"},
        {0, "0 Bytes"},
        {-5, "0 Bytes"},
        {1023, "1023 Bytes"},
        {5LL << 30, "5.00 GB"},
        {INT64_MAX, "8.00 EB"},
        {1023LL * 1024 * 1024 + 1000 * 1024, "1,023.98 MB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        QString s;
        FormatByteSize(s, c.bytes);
        EXPECT_EQ(s, QString::fromLatin1(c.expected));
    }
}

TEST_F(QuantityTexts, Counts)
{
    const struct
    {
        int64_t n;
        const char *brief, *full;
    } cases[] = {
        {1500, "1.5 K", "1.500 Thousand"},
        {999, "999", "999"},
        {2500000, "2.5 M", "2.500 Million"},
        {3000000000LL, "3 B", "3.000 Billion"},
        {1000000000000000000LL, "1 QN", "1.000000 Quintillion"},
        {-5000, "-5000", "-5000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        QString s;
        FormatCount(true, s, c.n);
        EXPECT_EQ(s, QString::fromLatin1(c.brief));
        FormatCount(false, s, c.n);
        EXPECT_EQ(s, QString::fromLatin1(c.full));
    }

    const struct
    {
        float x;
        const char *expected;
    } compact[] = {
        {0.2f, "1"},      {0, "1"},         {2500, "2.5K"},   {999, "999"},
        {12345, "12.3K"}, {1.5e6f, "1.5M"}, {2e18f, "2.0QT"}, {7.6f, "8"},
    };
    for (const auto &c : compact) {
        SCOPED_TRACE(c.x);
        QString s;
        FormatCountCompact(s, c.x);
        EXPECT_EQ(s, QString::fromLatin1(c.expected));
    }
}

TEST_F(QuantityTexts, CaptureDate)
{
    QString s;
    FormatCaptureDate(s, 0);
    EXPECT_EQ(s, QStringLiteral("(Capture Date Unavailable)"));

    const int64_t day = QDate(1899, 12, 30).daysTo(QDate(2026, 12, 21));
    const int64_t ms = ((13 * 60 + 5) * 60 + 3) * 1000 + 42;
    FormatCaptureDate(s, day * 86400000 + ms);
    EXPECT_EQ(s, QStringLiteral("12/21/2026, 01:05:03 (042ms) PM"));
    FormatCaptureDate(s, day * 86400000);
    EXPECT_EQ(s, QStringLiteral("12/21/2026, 12:00:00 (000ms) AM"));

    CaptureFetchDate = day * 86400000 + ms;
    FormatCaptureDate(s);
    EXPECT_EQ(s, QStringLiteral("12/21/2026, 01:05:03 (042ms) PM"));
    ResetCaptureValues();

    SetNumberFormat(german());
    FormatCaptureDate(s, day * 86400000 + 9 * 3600000);
    EXPECT_EQ(s, QStringLiteral("21.12.2026, 09:00:00 (000ms) AM"));
}
