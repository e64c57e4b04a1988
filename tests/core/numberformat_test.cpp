#include "core/numberformat.h"
#include "textfixture.h"

#include <QLocale>
#include <cmath>
#include <limits>

using namespace kel;

namespace {
class NumberFormatTest : public test::PinnedTexts
{};
} // namespace

TEST_F(NumberFormatTest, FixedWithPrecisionAndDecimals)
{
    const struct
    {
        double value;
        int precision, digits;
        const char *expected;
    } cases[] = {
        {1234567.891, 8, 2, "1,234,567.90"}, // 8 figures, then padded to 2 decimals
        {1234567.891, 15, 2, "1,234,567.89"},
        {0, 15, 1, "0.0"},
        {12.5, 8, 3, "12.500"},
        {-1.5, 15, 1, "-1.5"},
        {-0.0001, 15, 2, "0.00"}, // no "-0.00"
        {0.125, 15, 2, "0.12"},   // an exact half goes to even
        {0.375, 15, 2, "0.38"},
        {2.675, 15, 2, "2.67"}, // the double is just below 2.675
        {999.96, 15, 1, "1,000.0"},
        {0.000123456, 3, 10, "0.0001230000"},
        {123, 2, 0, "1.2E2"}, // integer part wider than the precision
        {1.5e20, 15, 2, "1.5E20"},
        {-1e20, 15, 2, "-1E20"},
        {999.6, 3, 0, "1E3"},
        {1e-7, 15, 9, "0.000000100"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.precision << "," << c.digits);
        EXPECT_EQ(FormatNumber(c.value, c.precision, c.digits), QString::fromLatin1(c.expected));
    }
    EXPECT_EQ(FormatNumber(std::nan(""), 15, 1), QStringLiteral("NAN"));
    EXPECT_EQ(FormatNumber(-std::numeric_limits<double>::infinity(), 15, 1),
              QStringLiteral("-INF"));
}

TEST_F(NumberFormatTest, GeneralAndTrimming)
{
    EXPECT_EQ(FormatGeneral(0), QStringLiteral("0"));
    EXPECT_EQ(FormatGeneral(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(FormatGeneral(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(FormatGeneral(0.00001), QStringLiteral("0.00001"));
    EXPECT_EQ(FormatGeneral(0.000001), QStringLiteral("1E-6"));
    EXPECT_EQ(FormatGeneral(1e15), QStringLiteral("1E15"));
    EXPECT_EQ(FormatGeneral(-2.5), QStringLiteral("-2.5"));

    EXPECT_EQ(TrimTrailingZeros(QStringLiteral("12.500")), QStringLiteral("12.5"));
    EXPECT_EQ(TrimTrailingZeros(QStringLiteral("3.000")), QStringLiteral("3"));
    EXPECT_EQ(TrimTrailingZeros(QStringLiteral("1,000")), QStringLiteral("1,000"));
    EXPECT_EQ(TrimTrailingZeros(QStringLiteral("2.5E20")), QStringLiteral("2.5E20"));
}

TEST_F(NumberFormatTest, OtherLocaleKeepsItsDecimals)
{
    SetNumberFormat(german());
    EXPECT_EQ(FormatNumber(1234.5, 15, 3), QStringLiteral("1.234,500"));
    // "." is a thousands separator here: trimming would turn 1,000.0 into 1.
    EXPECT_EQ(TrimTrailingZeros(QStringLiteral("1.000,0")), QStringLiteral("1.000,0"));
    double v = 0;
    EXPECT_TRUE(TextToFloat(QStringLiteral("2,5"), v));
    EXPECT_EQ(v, 2.5);
    EXPECT_FALSE(TextToFloat(QStringLiteral("2.5"), v));
}

TEST_F(NumberFormatTest, FromLocale)
{
    const TNumberFormat f = NumberFormatFromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(f.DecimalSeparator, QStringLiteral(","));
    EXPECT_EQ(f.ThousandSeparator, QStringLiteral("."));
}

TEST_F(NumberFormatTest, TextToFloat)
{
    const struct
    {
        const char *text;
        bool ok;
        double value;
    } cases[] = {
        {"2.5", true, 2.5}, {" 3 ", true, 3},  {"1e3", true, 1000}, {"-1.5E-1", true, -0.15},
        {".5", true, 0.5},  {"5.", true, 5},   {"+7", true, 7},     {"abc", false, 0},
        {"", false, 0},     {"-", false, 0},   {"1,5", false, 0},   {"1e", false, 0},
        {"+-1", false, 0},  {"1 2", false, 0}, {"inf", false, 0},   {"1e999", false, 0},
        {"0x10", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        double v = -99;
        EXPECT_EQ(TextToFloat(QString::fromLatin1(c.text), v), c.ok);
        EXPECT_DOUBLE_EQ(v, c.ok ? c.value : -99);
    }
}
