#include "core/radixformat.h"
#include "core/radixparse.h"
#include "textfixture.h"

using namespace kel;

namespace {

class RadixTexts : public test::PinnedTexts
{};

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST_F(RadixTexts, ParseValueText)
{
    const struct
    {
        const char *text;
        int64_t mask;
        int64_t value;
        Tcformattype radix;
        const char *normal;
    } cases[] = {
        {"0x1ff", 0xFF, 255, cfHex, "0xFF"},
        {"x1f", -1, 31, cfHex, "0x1F"},
        {"0x", -1, 0, cfHex, "0x…"},
        {"X", -1, 0, cfHex, "0x…"},
        {" 0X a-b ", -1, 0xAB, cfHex, "0xAB"},
        {"0x0", -1, 0, cfHex, "0x0"},
        {"0xFFFFFFFFFFFFFFFFF", 0x7FFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF, cfHex,
         "0x7FFFFFFFFFFFFFFF"},
        {"b0101", 0xFF, 5, cfBin, "b0101"},
        {"b1111111111", 0xF, 15, cfBin, "b1111"},
        {"B1F", 0xFF, 1, cfBin, "b1"},
        {"b", 0xFF, 0, cfBin, "b…"},
        {"300", 0xFF, 300, cfDec, "300"},
        {"-5", 0xFF, 5, cfDec, "5"},
        {"12g3", 0xFF, 123, cfDec, "123"},
        {"1234567890123456789012", -1, 123456789012345678, cfDec, "123456789012345678"},
        {"'AB'", -1, 0x4142, cfStr, "'AB'"},
        {"'AB'", 0xFF, 0x42, cfStr, "'B'"},
        {"\"AB", -1, 0x4142, cfStr, "\"AB"},
        {"'A'xyz", -1, 0x41, cfStr, "'A'"},
        {"''", -1, 0, cfStr, "''"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QString s = q(c.text);
        Tcformattype radix = cfUnknown;
        EXPECT_EQ(ParseValueText(s, radix, c.mask), c.value);
        EXPECT_EQ(radix, c.radix);
        EXPECT_EQ(s, q(c.normal));
    }
    // A quoted value masked to nothing keeps one character.
    QString s = q("'A'");
    Tcformattype radix = cfDec;
    EXPECT_EQ(ParseValueText(s, radix, 0xFF00), 0);
    EXPECT_EQ(s, QStringLiteral("'") + QChar(0) + QStringLiteral("'"));
}

TEST_F(RadixTexts, ParseValueTextWithoutValue)
{
    for (const char *text : {"", "zz", "-", "abc"}) {
        SCOPED_TRACE(text);
        QString s = q(text);
        Tcformattype radix = cfOctal;
        EXPECT_EQ(ParseValueText(s, radix, -1), 0);
        EXPECT_TRUE(s.isEmpty());
    }
}

TEST_F(RadixTexts, ParseIntText)
{
    const struct
    {
        const char *text;
        int32_t value;
        const char *normal;
    } cases[] = {
        {"", 0, "0"},
        {"0xZ1", 1, "0x01"},
        {"0x", 0, "0x"},
        {"xab", 0xAB, "0xAB"},
        {"0xFFFFFFFF", -1, "0xFFFFFFFF"},
        {"b102", 4, "b100"},
        {"'AB'", 0x4142, "'AB'"},
        {"'AB", 0x4142, "'AB"},
        {"-17", -17, "-17"},
        {"12x", 0, "0"},
        {"99999999999", 0, "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QString s = q(c.text);
        EXPECT_EQ(ParseIntText(s), c.value);
        EXPECT_EQ(s, q(c.normal));
    }
}

TEST_F(RadixTexts, ParseValueList)
{
    QString s = q("1, 0x10 'AB'");
    DynInt64RadArray values{{99, cfHex}};
    ParseValueList(s, values);
    EXPECT_EQ(values, (DynInt64RadArray{{1, cfDec}, {16, cfHex}, {65, cfStr}, {66, cfStr}}));
    EXPECT_EQ(s, q("1, 0x10 'AB'"));

    // Separator runs keep two characters; "." starts an item; items are normalised.
    s = q("x1f ;;; b012 .5,,'C");
    ParseValueList(s, values);
    EXPECT_EQ(values, (DynInt64RadArray{{31, cfHex}, {1, cfBin}, {5, cfDec}, {67, cfStr}}));
    EXPECT_EQ(s, q("0x1F ;b01 5,,'C"));
    EXPECT_EQ(beeps, 0);

    s.clear();
    ParseValueList(s, values);
    EXPECT_TRUE(values.empty());
}

TEST_F(RadixTexts, ParseIntList)
{
    QString s = q("3-0x0A [b11] 0xFFFFFFFF 9999999999");
    DynIntArray values;
    ParseIntList(s, values);
    EXPECT_EQ(values, (DynIntArray{3, 10, 3, 0, 0}));
    EXPECT_EQ(s, q("3-0x0A [b11] 0xFFFFFFFF 0"));
    EXPECT_EQ(beeps, 1); // the decimal item that is no 32-bit number
}

TEST_F(RadixTexts, Int64ToRadixText)
{
    const struct
    {
        Tcformattype radix;
        bool prefixed;
        int64_t value;
        const char *expected;
    } cases[] = {
        {cfHex, true, 0xA, "0x0A"},
        {cfHex, false, 0x1ABC, "1ABC"},
        {cfHex, true, -1, "0xFFFFFFFFFFFFFFFF"},
        {cfDec, true, -42, "-42"},
        {cfUnknown, false, 7, "7"},
        {Tcformattype(9), false, 7, "7"},
        {cfBin, true, 0, "b0"},
        {cfBin, false, 5, "101"},
        {cfOctal, false, 15, "@17"},
        {cfStr, true, 0x4142, "'AB'"},
        {cfStr, false, 0x41000A, "A#0#10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        QString s = q("stale");
        Int64ToRadixText(c.radix, c.prefixed, s, c.value);
        EXPECT_EQ(s, q(c.expected));
    }
    QString s;
    Int64ToRadixText(cfBin, false, s, -1);
    EXPECT_EQ(s, QString(64, u'1'));
}

TEST_F(RadixTexts, IntToRadixText)
{
    const struct
    {
        int32_t value;
        Tcformattype radix;
        const char *expected;
    } cases[] = {
        {0, cfBin, "b0"},    {6, cfBin, "b110"},   {0xA, cfHex, "0x0A"}, {-1, cfHex, "0xFFFFFFFF"},
        {8, cfOctal, "@10"}, {0x41, cfStr, "'A'"}, {-3, cfDec, "-3"},    {12, cfUnknown, "12"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        QString s;
        IntToRadixText(c.value, c.radix, s);
        EXPECT_EQ(s, q(c.expected));
    }
}

TEST_F(RadixTexts, CharsAndBinaryTexts)
{
    QString s;
    ValueToCharsText(false, s, 0x41000A);
    EXPECT_EQ(s, q("A#0#10"));
    ValueToCharsText(true, s, 0);
    EXPECT_EQ(s, QString(QChar(0)));
    ValueToCharsText(false, s, 0x1141424344LL); // only the low 32 bits
    EXPECT_EQ(s, q("ABCD"));
    ValueToCharsText(false, s, 0x7E21207F);
    EXPECT_EQ(s, q("~!#32#127"));

    IntToBinText(6, s, 0x25);
    EXPECT_EQ(s, q("100101"));
    IntToBinText(3, s, 0x25);
    EXPECT_EQ(s, q("101"));
    IntToBinText(0, s, 1);
    EXPECT_EQ(s, q("…"));
    IntToGroupedBinText(9, s, 0xA5);
    EXPECT_EQ(s, q("1010:0101"));
    IntToGroupedBinText(7, s, 0x25);
    EXPECT_EQ(s, q("10:0101"));
    IntToGroupedBinText(5, s, 0x1F);
    EXPECT_EQ(s, q(":1111"));
    IntToGroupedBinText(-1, s, 1);
    EXPECT_EQ(s, q("…"));
}

TEST_F(RadixTexts, PatternTexts)
{
    QString s;
    EdgePatternText(6, s, 0x1, 0x20, 0x2);
    EXPECT_EQ(s, q("-x|xx±+"));
    EdgePatternText(4, s, 0, 0, 0);
    EXPECT_EQ(s, q("|xxxx"));
    EdgePatternText(0, s, 1, 1, 1);
    EXPECT_EQ(s, q("?"));
    EdgePatternText(2, s, 0x3, 0x3, 0x3); // rising wins over falling and either
    EXPECT_EQ(s, q("++"));
    LevelPatternText(5, s, 0x10, 0x1, 0x2);
    EXPECT_EQ(s, q("1|??x0"));
    ChangePatternText(3, s, 0x4, 0x1);
    EXPECT_EQ(s, q("•?x"));
    ChangePatternText(-2, s, 0, 0);
    EXPECT_EQ(s, q("?"));
}

TEST_F(RadixTexts, OctalAndSlider)
{
    QString s;
    FormatOctal(s, 8);
    EXPECT_EQ(s, q("@10"));
    FormatOctal(s, 0);
    EXPECT_EQ(s, q("@0"));
    FormatOctal(s, -1);
    EXPECT_EQ(s, q("@1777777777777777777777")); // 22 figures

    const struct
    {
        int32_t value;
        Tcformattype radix;
        const char *expected;
    } cases[] = {
        {255, cfHex, "0xFF"}, {5, cfHex, "0x5"},   {-1, cfHex, "0xFFFFFFFF"},
        {-7, cfDec, "-7"},    {9, cfOctal, "@11"}, {5, cfBin, ""},
        {5, cfStr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        s = q("stale");
        FormatSliderValue(c.value, c.radix, s);
        EXPECT_EQ(s, q(c.expected));
    }
    FormatSliderValue(-1, cfOctal, s);
    EXPECT_EQ(s.size(), 23);
}
