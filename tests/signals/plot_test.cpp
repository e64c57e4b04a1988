#include "signals/plot.h"

#include "common/test_main.h"

#include <gtest/gtest.h>

using namespace kel;

namespace {

// Compiles Text into series 0 and feeds Records candidate records; returns one character
// per record: 'x' for a point, '.' for none.
QString marks(const QString &text, int records, std::vector<int> frameStarts = {})
{
    TplotMap map;
    map.SetSequenceCount(1);
    EXPECT_TRUE(map.Compile(0, text, !frameStarts.empty(), 0, 0)) << map.ErrorText().toStdString();
    map.ResetPoints(records);
    for (int r = 0; r < records; ++r) {
        const bool frame =
            std::find(frameStarts.begin(), frameStarts.end(), r) != frameStarts.end();
        map.Step(0, frame, true);
    }
    QString out;
    for (int r = 0; r < records; ++r)
        out += map.IsPoint(0, r) ? u'x' : u'.';
    return out;
}

} // namespace

TEST(TplotMap, SequencesMarkTheSpecifiedRecords)
{
    const struct
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"", "xxxxxxxxxxxxxx"},        {"P", "xxxxxxxxxxxxxx"},
        {"PS", "x.x.x.x.x.x.x."},      {"S2P", "..x..x..x..x.."},
        {"(PS)3S", "x.x.x..x.x.x.."},  {"P*", "xxxxxxxxxxxxxx"},
        {"P5.", "xxxxx........."},     {"[P2 S]2 S3", "xx.xx....xx.xx"},
        {"{p s2}*", "x..x..x..x..x."}, {"(P(S)2)*", "x..x..x..x..x."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(marks(QString::fromLatin1(c.text), 14), QString::fromLatin1(c.expected));
    }
}

TEST(TplotMap, ResetAtFrameRestartsTheSequence)
{
    EXPECT_EQ(marks(QStringLiteral("P3."), 12, {0, 5, 7}), QStringLiteral("xxx..xxxxx.."));
}

TEST(TplotMap, CompileErrorsGiveExactMessagesAndMarkNothing)
{
    const struct
    {
        const char *text;
        const char *message;
    } cases[] = {
        {"(P", "Open Group.  Expecting: ')' or 'P' or 'S' or '[' or '{' or '(' or Repeat-Count"},
        {"PX", "Error at position 2: Illegal Character: X"},
        {"P)", "Error at position 2: Found: ')', Expecting: 'P' or 'S' or '[' or '{' or '(' or "
               "Repeat-Count or '*' or '.' or END"},
        {"(((((((((P", "Error at position 9: Greater than 8 nested groups"},
        {"P2048", "Error at position 5: Group Repeat Count > 2047"},
        {"(((((((( P2", "Error at position 11: Greater than 8 nested groups"},
        {"(P]", "Error at position 3: Found: ']', Expecting: ')' or 'P' or 'S' or '[' or '{' or "
                "'(' or Repeat-Count"},
        {"P*S", "Error at position 3: Found: 'S', Expecting: END"},
        {"P0", "Error at position 2: Group Repeat Count < 1"},
        {"P3 4", "Error at position 4: Found: '4', Expecting: 'P' or 'S' or '[' or '{' or '(' or "
                 "'.' or END"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TplotMap map;
        map.SetSequenceCount(1);
        EXPECT_FALSE(map.Compile(0, QString::fromLatin1(c.text), false, 0, 0));
        EXPECT_EQ(map.ErrorText(), QString::fromLatin1(c.message));
        map.ResetPoints(4);
        for (int r = 0; r < 4; ++r)
            map.Step(0, false, true);
        EXPECT_FALSE(map.IsPoint(0, 0) || map.IsPoint(0, 1) || map.IsPoint(0, 3));
    }
}

TEST(TplotMap, BlanksAndCommasDoNotChangeTheCode)
{
    TplotMap map;
    map.SetSequenceCount(2);
    ASSERT_TRUE(map.Compile(0, QStringLiteral("(P S) *"), false, 0, 0));
    ASSERT_TRUE(map.Compile(1, QStringLiteral("(P,S)*"), false, 0, 0));
    std::vector<uint16_t> first = map.Sequence(0).codes;
    std::vector<uint16_t> second = map.Sequence(1).codes;
    // Point tokens carry their series bit; compare without it.
    for (auto *codes : {&first, &second})
        for (uint16_t &c : *codes)
            if (c < 0x4000)
                c &= 0xF0FF;
    EXPECT_EQ(first, second);
}

TEST(TplotMap, SequenceLongerThanItsIndexesCanAddressIsRefused)
{
    TplotMap map;
    map.SetSequenceCount(1);
    EXPECT_TRUE(map.Compile(0, QString(255, u'P'), false, 0, 0));
    EXPECT_EQ(map.Sequence(0).codes.size(), 256u);
    EXPECT_FALSE(map.Compile(0, QString(256, u'P'), false, 0, 0));
    EXPECT_EQ(map.ErrorText(), QStringLiteral("More than 256 codes"));
    EXPECT_FALSE(map.Compile(0, QString(300, u'P'), false, 0, 0));
    EXPECT_EQ(map.ErrorText(), QStringLiteral("Error at position 257: More than 256 codes"));
}

TEST(TplotMap, SeriesKeepTheirOwnRepeatCounters)
{
    // Both series use a level-1 count on the same records; a shared counter would let one
    // sequence's load cut the other's repetition short.
    TplotMap map;
    map.SetSequenceCount(2);
    ASSERT_TRUE(map.Compile(0, QStringLiteral("(P)3S"), false, 0, 0));
    ASSERT_TRUE(map.Compile(1, QStringLiteral("S(P)2"), false, 0, 0));
    map.ResetPoints(8);
    for (int r = 0; r < 8; ++r)
        map.Step(0, false, true);
    QString a, b;
    for (int r = 0; r < 8; ++r) {
        a += map.IsPoint(0, r) ? u'x' : u'.';
        b += map.IsPoint(1, r) ? u'x' : u'.';
    }
    EXPECT_EQ(a, QStringLiteral("xxx.xxx."));
    EXPECT_EQ(b, QStringLiteral(".xx.xx.x"));
}

TEST(TplotMap, RecordKindsAndNonCandidates)
{
    TplotMap map;
    map.SetSequenceCount(1);
    ASSERT_TRUE(map.Compile(0, QStringLiteral("PS"), false, 2, 7));
    map.ResetPoints(5);
    map.Step(2, false, true);  // point
    map.Step(1, false, true);  // other kind: not fed
    map.Step(2, false, false); // not a candidate: only counted
    map.Step(2, false, true);  // skip
    map.Step(2, false, true);  // point
    EXPECT_EQ(map.RecordCounter(), 5);
    int index = 2;
    uint8_t value = 0;
    EXPECT_TRUE(map.FindPoint(0, index, value));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(map.NextPoint(index, value));
    EXPECT_EQ(index, 4);
    EXPECT_FALSE(map.NextPoint(index, value));
    EXPECT_EQ(index, 4);

    int from = 0, to = 4;
    EXPECT_EQ(map.CountPoints(0, from, value, to), 2);
    from = 0, to = 4;
    EXPECT_EQ(map.CountPoints(1, from, value, to), 0);
    index = 9;
    EXPECT_FALSE(map.FindPoint(0, index, value));
}

TEST(TplotMap, FindPointLooksAfterTheIndexWhenNothingIsBefore)
{
    TplotMap map;
    map.SetSequenceCount(1);
    ASSERT_TRUE(map.Compile(0, QStringLiteral("S2P"), false, 0, 0));
    map.ResetPoints(6);
    for (int r = 0; r < 6; ++r)
        map.Step(0, false, true);
    int index = 1;
    uint8_t value = 0;
    EXPECT_TRUE(map.FindPoint(0, index, value));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(map.NextPoint(index, value));
    EXPECT_EQ(index, 2);
    map.SetNeedsRebuild(true);
    EXPECT_EQ(map.BufferSize(), 0);
}
