#include "decoding/parserdesc.h"

#include <gtest/gtest.h>

using namespace kel;

namespace {

struct MessageCase
{
    const char *line;
    const char *message; // expected text before "<n>: <line>", or nullptr for a good line
};

QString Expected(const char *message, int n, const char *line)
{
    return QString::fromLatin1(message) + QString::number(n) + QStringLiteral(": ") +
           QString::fromLatin1(line);
}

TLookupTables TablesWith0And1()
{
    TLookupTables t;
    QString msg;
    for (const char *l : {"0,0,S", "0,1,Sr", "1,0,W", "1,1,R"}) {
        EXPECT_TRUE(ParseLookupTableLine(0, QString::fromLatin1(l), t, msg)) << l;
    }
    return t;
}

} // namespace

TEST(BoolTextValue, WordsAnyCaseIntegersAndOthers)
{
    EXPECT_EQ(BoolTextValue(QStringLiteral("TRUE")), 1);
    EXPECT_EQ(BoolTextValue(QStringLiteral("Yes")), 1);
    EXPECT_EQ(BoolTextValue(QStringLiteral("false")), 0);
    EXPECT_EQ(BoolTextValue(QStringLiteral("NO")), 0);
    EXPECT_EQ(BoolTextValue(QStringLiteral("7")), 7);
    EXPECT_EQ(BoolTextValue(QStringLiteral("maybe")), -1);
    EXPECT_EQ(BoolTextValue(QString()), -1);
}

TEST(LookupTableLines, MessagesInCheckOrder)
{
    const MessageCase cases[] = {
        {"1,2", "Too few parameters in Lookup Table definition "},
        {"32,0,x", "Table Number exceeds limit (31) in Lookup Table definition "},
        {"-1,0,x", "Invalid Table Number (-1) in Lookup Table definition "},
        {"t,0,x", "Invalid Table Number (t) in Lookup Table definition "},
        {"0,-3,x", "Invalid Table index (-3) in Lookup Table definition "},
        {"0,abc,x", "Invalid Table index (abc) in Lookup Table definition "},
        {"0,4096,x", "Table index exceeds limit (4095) in Lookup Table definition "},
        {"0,4095,x", nullptr},
        {"31,0,x", nullptr},
    };
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.line);
        TLookupTables tables;
        QString msg;
        const bool ok = ParseLookupTableLine(4, QString::fromLatin1(c.line), tables, msg);
        EXPECT_EQ(ok, c.message == nullptr);
        if (c.message != nullptr) {
            EXPECT_EQ(msg, Expected(c.message, 4, c.line));
        }
    }
}

TEST(LookupTableLines, StoresEntriesDropsExtraFieldsAndRefusesDuplicates)
{
    TLookupTables tables;
    QString msg;
    ASSERT_TRUE(ParseLookupTableLines({QStringLiteral(" 5 , 7 , Write, Read"),
                                       QStringLiteral("2,1,"), QStringLiteral("2,1,Later")},
                                      tables, msg));
    ASSERT_EQ(tables.size(), 6u);
    EXPECT_EQ(tables[5].size(), 8);
    EXPECT_EQ(tables[5][7], QStringLiteral("Write"));
    EXPECT_EQ(tables[5][0], QString());
    EXPECT_EQ(tables[2][1], QStringLiteral("Later")); // an empty text is no entry
    EXPECT_FALSE(IsLookupTableDefined(tables, 0));
    EXPECT_TRUE(IsLookupTableDefined(tables, 5));

    EXPECT_FALSE(
        ParseLookupTableLines({QStringLiteral("0,0,a"), QStringLiteral("0,0,b")}, tables, msg));
    EXPECT_EQ(msg, QStringLiteral("Duplicate Entry in Lookup Table definition 1: 0,0,b"));
    EXPECT_TRUE(tables.empty()); // a failed line empties all tables
}

TEST(FieldFormatLines, MessagesInCheckOrder)
{
    const MessageCase cases[] = {
        {"Data,,{}", "Fewer than 4 parameters in FORMAT DESCRIPTION "},
        {"Data,notacolour,,{}", "BGColor parameter invalid in FORMAT DESCRIPTION "},
        {"Data,1000000,,{}", "BGColor parameter invalid in FORMAT DESCRIPTION "},
        {"Data,,mauve,{}", "FontColor parameter invalid in FORMAT DESCRIPTION "},
        {"D,,,{x%7:0}", "Table number is NOT A NUMBER in FORMAT DESCRIPTION "},
        {"D,,,{3}", "Table number 3 undefined in FORMAT DESCRIPTION "},
        {"D,,,{2%1:0}", "Table number 2 undefined in FORMAT DESCRIPTION "},
        {"D,,,{2%1:z}", "Bit slice Lowbit NOT A NUMBER in FORMAT DESCRIPTION "},
        {"D,,,{x%1:-1}", "Bit slice Lowbit < 0 in FORMAT DESCRIPTION  "},
        {"D,,,{:48}", "Bit slice Lowbit > 47 in FORMAT DESCRIPTION  "},
        {"D,,,{h:0}", "Bit slice Highbit NOT A NUMBER in FORMAT DESCRIPTION "},
        {"D,,,{-2:0}", "Bit slice Highbit < 0 in FORMAT DESCRIPTION  "},
        {"D,,,{48:0}", "Bit slice Highbit > 47 in FORMAT DESCRIPTION  "},
        {"D,,,{3:4}", "Bit slice Highbit < Lowbit in FORMAT DESCRIPTION "},
        {"D,,,{1%20:0}",
         "Slice bit count exceeds lookup table index limit (14bits) in FORMAT DESCRIPTION  "},
        {"D,,,{40:0}", "Slice bit count exceeds DATA slice limit (32bits) in FORMAT DESCRIPTION  "},
        {"D,,,ok {7:0} then {40:0}",
         "Slice bit count exceeds DATA slice limit (32bits) in FORMAT DESCRIPTION  "},
        {"D,,,{1%13:0}", nullptr},
        {"D,,,{-1%7:0}", nullptr},
    };
    const TLookupTables tables = TablesWith0And1();
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.line);
        TFieldInfoRecord f;
        TSliceFormats s;
        QString msg;
        const bool ok = ParseFieldFormat(2, QString::fromLatin1(c.line), tables, f, s, msg);
        EXPECT_EQ(ok, c.message == nullptr);
        if (c.message != nullptr) {
            EXPECT_EQ(msg, Expected(c.message, 2, c.line));
        }
    }
}

TEST(FieldFormatLines, ColoursAndDefaults)
{
    TFieldInfoRecord f;
    TSliceFormats s;
    QString msg;
    ASSERT_TRUE(ParseFieldFormat(3, QStringLiteral("Data,,,{}"), {}, f, s, msg));
    EXPECT_EQ(f.name, QStringLiteral("Data"));
    EXPECT_EQ(f.bgColor, -1);
    EXPECT_EQ(f.textColor, -1);
    EXPECT_EQ(f.radix, FIELDRADIX_SIGNAL);
    EXPECT_EQ(f.formatIndex, 3);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].width, 32);
    EXPECT_EQ(s[0].mask, 0xFFFFFFFFll);
    EXPECT_EQ(s[0].lookupTable, -1);

    ASSERT_TRUE(ParseFieldFormat(0, QStringLiteral("Ack,C0C0C0,Green,A"), {}, f, s, msg));
    EXPECT_EQ(f.bgColor, 0xC0C0C0);
    EXPECT_EQ(f.textColor, 0x008000);
}

TEST(FieldFormatLines, TemplatesBecomeSlices)
{
    struct Slice
    {
        const char *prefix;
        int low, width, table;
    };
    struct Case
    {
        const char *tmpl;
        std::vector<Slice> slices;
    };
    const Case cases[] = {
        {"{7:1}", {{"", 1, 7, -1}}},
        {"{0%0:0}", {{"", 0, 1, 0}}},
        {"{7:0} ({1%0:0})", {{"", 0, 8, -1}, {" (", 0, 1, 1}, {")", 0, 0, -1}}},
        {"{47:24} : {23:0}", {{"", 24, 24, -1}, {" : ", 0, 24, -1}}},
        {"HSMaster:{2:0}", {{"HSMaster:", 0, 3, -1}}},
        {"{:40}", {{"", 40, 8, -1}}},
        {"{1}", {{"", 0, 14, 1}}},
        {"{0%3}", {{"", 0, 4, 0}}},
        {"P", {{"P", 0, 0, -1}}},
        {"a}b", {{"a}b", 0, 0, -1}}},
        {"", {}},
        {"x{7:0}y{3", {{"x", 0, 8, -1}, {"", 0, 0, -1}}},
    };
    const TLookupTables tables = TablesWith0And1();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tmpl);
        TFieldInfoRecord f;
        TSliceFormats s;
        QString msg;
        ASSERT_TRUE(ParseFieldFormat(0, QStringLiteral("F,,,") + QString::fromLatin1(c.tmpl),
                                     tables, f, s, msg))
            << msg.toStdString();
        ASSERT_EQ(s.size(), c.slices.size());
        for (size_t i = 0; i < s.size(); ++i) {
            EXPECT_EQ(s[i].prefix, QString::fromLatin1(c.slices[i].prefix)) << i;
            EXPECT_EQ(s[i].shift, c.slices[i].low) << i;
            EXPECT_EQ(s[i].width, c.slices[i].width) << i;
            EXPECT_EQ(s[i].lookupTable, c.slices[i].table) << i;
            const int64_t mask = c.slices[i].width == 0
                                     ? 0
                                     : ((int64_t(1) << c.slices[i].width) - 1) << c.slices[i].low;
            EXPECT_EQ(s[i].mask, mask) << i;
        }
    }
}

TEST(OptionLines, MessagesInCheckOrder)
{
    const MessageCase cases[] = {
        {"Lonely", "Too few parameters in OPTION "},
        {"X,Wobble,1", "Unknown option type (wobble) in OPTION "},
        {"X,combo,0,a", "ComboBox type options require >= 5 parameters in OPTION "},
        {"X,combo,3,a,b,c", "DEFAULT Combo Index parameter is OUT OF RANGE in OPTION "},
        {"X,combo,z,a,b", "DEFAULT Combo Index parameter is OUT OF RANGE in OPTION "},
        {"X,radio,0,a", "Radio type options require >= 5 parameters in OPTION "},
        {"X,radio,-1,a,b", "Default Radio Index parameter OUT OF RANGE in OPTION "},
        {"X,checkbox,true,extra", "CheckBox type options require 3 parameters in OPTION "},
        {"X,checkbox", "CheckBox type options require 3 parameters in OPTION "},
        {"X,checkbox,perhaps", "Checked parameter must be (TRUE,FALSE,YES,NO,1 or 0) in OPTION "},
        {"X,timeedit,0,1", "TimeEdit type options require 3 parameters in OPTION "},
        {"X,editcombo,5,0,ns", "EditComboBox type options require >= 6 parameters in OPTION "},
        {"X,editcombo,5,2,ns,us", "DEFAULT Combo Index parameter is OUT OF RANGE in OPTION "},
        {"X,slider,1,0,10", "Slider type options require 6 parameters in OPTION "},
        {"X,slider,1,10,10,1", "MAX must be greater than MIN in OPTION "},
        {"X,slider,1,0,10,11", "INCREMENT parameter is OUT OF RANGE in OPTION "},
        {"X,slider,1,0,10,q", "INCREMENT parameter is OUT OF RANGE in OPTION "},
        {"X,slider,1,0,10,1,oct", "DisplayRadix parameter is OUT OF RANGE in OPTION "},
        {"X,slider,11,0,10,1,hex", "DEFAULT parameter is OUT OF RANGE in OPTION "},
        {"X,spinner,1,0,10", "Spinner type options require 6 parameters in OPTION "},
        {"X,spinner,1,5,2,1", "MIN/MAX parameters have an INVALID RANGE in OPTION "},
        {"X,spinner,1,0,8,9", "INCREMENT parameter is OUT OF RANGE in OPTION "},
        {"X,spinner,1,0,8,1,x", "DisplayRadix parameter is OUT OF RANGE in OPTION "},
        {"X,spinner,-1,0,8,1", "DEFAULT parameter is OUT OF RANGE in OPTION "},
        {"X,chanselect,1,1,1,true", "Channel Select type options require 7 parameters in OPTION "},
        {"X,chanselect,1,1,1,x,false",
         "SHOWINVERT parameter must be (TRUE,FALSE,YES,NO,1 or 0) in OPTION "},
        {"X,chanselect,1,1,1,true,x",
         "SHOWIGNORE parameter must be (TRUE,FALSE,YES,NO,1 or 0) in OPTION "},
        {"X,chandatselect,1,1,1,true,false,true",
         "Clock Select type options require 9 parameters in OPTION "},
        {"X,chandatselect,1,1,1,x,false,true,0",
         "SHOWINVERT parameter must be (TRUE,FALSE,YES,NO,1 or 0) in OPTION "},
        {"X,chandatselect,1,1,1,true,x,true,0",
         "SHOWIGNORE parameter must be (TRUE,FALSE,YES,NO,1 or 0) in OPTION "},
        {"X,chandatselect,1,1,1,true,false,x,0",
         "SHOWCLKSYNC parameter must be (TRUE,FALSE,YES,NO,1 or 0) in OPTION "},
        {"X,chandatselect,1,1,1,true,false,true,x",
         "CLKSYNC parameter must be (TRUE,FALSE,YES,NO,1 or 0) in OPTION "},
        {"X,chanclkselect,1,1,1,false,false,true,1",
         "Clock Select type options require 10 parameters in OPTION "},
        {"X,chanclkselect,1,1,1,x,x,x,1,0",
         "SHOW ClockEdge parameter must be (TRUE,FALSE,YES,NO,1 or 0) in OPTION "},
        {"X,chanclkselect,1,1,1,x,x,true,z,0", "Clock Mode parameter must be (?) in OPTION "},
        {"X,chanclkselect,1,1,1,x,x,true,1,z", "Tsu parameter must be (?) in OPTION "},
        {"X,chanselect,1,49,1,true,false", "MIN parameter OUT OF RANGE in OPTION "},
        {"X,chanselect,1,z,1,true,false", "MIN parameter OUT OF RANGE in OPTION "},
        {"X,chanselect,1,1,49,true,false", "MAX parameter OUT OF RANGE in OPTION "},
        {"X,chanselect,1,1,-1,true,false", "MAX parameter OUT OF RANGE in OPTION "},
        {"X,chanselect,1,3,2,true,false", "MIN > MAX in OPTION "},
        {"X,chanselect,281474976710656,1,1,true,false",
         "DEFAULT parameter OUT OF RANGE in OPTION "},
        {"X,chanselect,-2,1,1,true,false", "DEFAULT parameter OUT OF RANGE in OPTION "},
        {"X,chanselect,abc,1,1,true,false", "DEFAULT parameter OUT OF RANGE in OPTION "},
        {"X,chanselect,281474976710655,0,48,true,false", nullptr},
        {"X,slider,1,0,10,1,", nullptr},
        {"X,edit", nullptr},
    };
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.line);
        TCfgRecord r;
        r.name = QStringLiteral("stale");
        QString msg;
        const bool ok = ParseOptionLine(9, QString::fromLatin1(c.line), 36, r, msg);
        EXPECT_EQ(ok, c.message == nullptr);
        if (c.message != nullptr) {
            EXPECT_EQ(msg, Expected(c.message, 9, c.line));
            EXPECT_TRUE(r.name.isEmpty());
            EXPECT_TRUE(r.values.empty());
        }
    }
}

TEST(OptionLines, KindsAndValueArrays)
{
    struct Case
    {
        const char *line;
        uint8_t kind;
        TValArray values;
    };
    const Case cases[] = {
        {"Baud,combo,2,a,b,c", OPT_COMBO, {2}},
        {"Mode,RADIO,1,a,b", OPT_RADIO, {1}},
        {"Show,checkbox,YES", OPT_CHECKBOX, {1}},
        {"Len,edit,8,x,16", OPT_EDIT, {8, 0, 16}},
        {"Len,edit", OPT_EDIT, {}},
        {"T,timeedit,5000000000", OPT_TIMEEDIT, {705032704, 1}},
        {"T,timeedit,soon", OPT_TIMEEDIT, {0, 0}},
        {"F,editcombo,0x1F,1,Hz,kHz", OPT_EDITCOMBO, {31, 0, 1}},
        {"F,editcombo,b101,0,Hz,kHz", OPT_EDITCOMBO, {5, 0, 0}},
        {"F,editcombo,5000000000,0,Hz,kHz", OPT_EDITCOMBO, {705032704, 1, 0}},
        {"G,slider,50,10,50,10,dec", OPT_SLIDER, {50}},
        {"S,spinner,0,0,16,1", OPT_SPINNER, {0}},
        {"Data,chanselect,2,1,1,true,false", OPT_CHANSELECT, {0, 2, 0}},
        {"Data,CHANDATSELECT,4,1,1,false,true,true,TRUE", OPT_CHANDATSELECT, {2, 4, 0, 1}},
        {"Clk,CHANCLKSELECT,1,1,1,false,false,true,1,0", OPT_CHANCLKSELECT, {0, 1, 0, 0, 1}},
        {"All,chanselect,,1,,true,false", OPT_CHANSELECT, {0, 0xFFFFFFFF, 0xFFFFFFFF}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        TCfgRecord r;
        QString msg;
        ASSERT_TRUE(ParseOptionLine(0, QString::fromLatin1(c.line), 36, r, msg))
            << msg.toStdString();
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.values, c.values);
        EXPECT_EQ(r.name, QString::fromLatin1(c.line).section(QLatin1Char(','), 0, 0));
    }
}

TEST(OptionLines, ChannelLimitsAndSelectedCount)
{
    TCfgRecord r;
    QString msg;
    ASSERT_TRUE(ParseOptionLine(0, QStringLiteral("D,chanselect,6,2,,true,false"), 36, r, msg));
    EXPECT_EQ(r.minBits, 2);
    EXPECT_EQ(r.maxBits, 36); // empty max means 48, lowered to the mode's channels
    EXPECT_EQ(r.selectedCount, 2);
    ASSERT_TRUE(ParseOptionLine(0, QStringLiteral("D,chanselect,6,2,,true,false"), 64, r, msg));
    EXPECT_EQ(r.maxBits, 48);
}
