#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "decoding/parserdesc.h"
#include "decoding/sigtypeparse.h"
#include "parsedfixture.h"
#include "platform/keyboard.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kel;

using ParsedViewTest = test::ParsedStoreFixture;

TEST_F(ParsedViewTest, IndexesAndTimesAtBothLevels)
{
    ASSERT_EQ(s.Store.RecordCount, 7);
    ASSERT_EQ(s.Store.FrameCount, 2);
    EXPECT_EQ(s.GetIndexCount(1), 6);
    EXPECT_EQ(s.GetIndexCount(0), 2);
    struct Case
    {
        int32_t level;
        int64_t time;
        int32_t noClamp, clamp;
    };
    for (const Case &c :
         {Case{1, 1000, 6, 6}, Case{1, 1001, 7, 6}, Case{1, 99, -1, 0}, Case{1, 100, 0, 0},
          Case{1, 250, 1, 1}, Case{1, 999, 5, 5}, Case{0, 399, 0, 0}, Case{0, 400, 1, 1},
          Case{0, 401, 2, 1}, Case{0, 50, -1, 0}}) {
        EXPECT_EQ(s.GetIndexAtTime(c.level, false, c.time), c.noClamp) << c.level << " " << c.time;
        EXPECT_EQ(s.GetIndexAtTime(c.level, true, c.time), c.clamp) << c.level << " " << c.time;
    }
    EXPECT_EQ(s.GetIndexTime(3, 1, false), 400);
    EXPECT_EQ(s.GetIndexTime(1, 0, false), 400);
    EXPECT_EQ(s.GetIndexTime(-1, 1, false), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(s.GetIndexTime(-1, 1, true), 0);
    EXPECT_EQ(s.GetIndexTime(2, 0, false), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(s.GetIndexTime(2, 0, true), 1000);
    EXPECT_EQ(s.GetFirstEdgeTime(), 100);

    int32_t first = 0, last = 0;
    s.GetFrameRecords(0, first, false, last);
    EXPECT_EQ(std::pair(first, last), std::pair(0, 2));
    s.GetFrameRecords(1, first, true, last);
    EXPECT_EQ(std::pair(first, last), std::pair(3, 6));
    s.GetFrameRecords(2, first, false, last);
    EXPECT_EQ(std::pair(first, last), std::pair(-1, -1));

    s.Enabled = false;
    EXPECT_EQ(s.GetIndexAtTime(1, true, 250), -1);
}

TEST_F(ParsedViewTest, SteppingSkipsIdlesAndStopsAtTheEnds)
{
    struct Case
    {
        bool forward;
        int32_t level, from, count, to;
    };
    for (const Case &c :
         {Case{true, 1, 2, 0, 3}, Case{true, 1, 0, 1, 1}, Case{true, 1, 1, 1, 3},
          Case{true, 1, 4, 1, 7}, Case{true, 1, -1, 3, -1}, Case{false, 1, 10, 0, 4},
          Case{false, 1, 2, 0, 1}, Case{false, 1, 3, 1, 1}, Case{false, 1, 0, 1, -1},
          Case{false, 0, 5, 1, 0}, Case{false, 0, 1, 4, -1}, Case{true, 0, 1, 5, 2}}) {
        int32_t i = c.from;
        if (c.forward)
            s.StepForward(i, c.count, c.level);
        else
            s.StepBack(i, c.count, c.level);
        EXPECT_EQ(i, c.to) << c.forward << " level " << c.level << " from " << c.from;
    }
}

TEST_F(ParsedViewTest, EdgesFollowSnapToFramesAndShiftSwaps)
{
    // Fields: every record counts for FindEdge, idles included.
    EXPECT_EQ(s.FindEdge(0, 250), 200);
    EXPECT_EQ(s.FindEdge(0, 200), 100);
    EXPECT_EQ(s.FindEdge(1, 250), 300);
    EXPECT_EQ(s.FindEdge(2, 260), 300);
    EXPECT_EQ(s.FindEdge(2, 240), 200);
    EXPECT_EQ(s.JumpEdge(1, 250), 400); // the idle at 300 is not an item
    EXPECT_EQ(s.JumpEdge(0, 250), 100);

    SnapToFrames = true;
    EXPECT_EQ(s.FindEdge(1, 250), 400);
    EXPECT_EQ(s.FindEdge(0, 450), 400);
    SetKeyboardModifierSource([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
    EXPECT_EQ(s.FindEdge(1, 250), 300);
    SnapToFrames = false;
    EXPECT_EQ(s.FindEdge(1, 250), 400);

    // Without frames fields are used whatever SHIFT says.
    Fill({{PREC_FIELD, 0, 1, 100}, {PREC_FIELD, 0, 2, 200}, {PREC_END, 0, 0, 1000}});
    ASSERT_EQ(s.Store.FrameCount, 0);
    EXPECT_EQ(s.FindEdge(1, 150), 200);
}

TEST_F(ParsedViewTest, ValueTexts)
{
    struct Case
    {
        int32_t format;
        uint8_t radix;
        uint64_t value;
        const char *prefixed, *plain;
    };
    for (const Case &c :
         {Case{0, 0, 0, "0x0", "0"}, Case{0, 0, 0xAB, "0xAB", "AB"}, Case{0, 1, 0xAB, "171", "171"},
          Case{0, 2, 5, "b101", "101"}, Case{0, 3, 8, "@10", "10"}, Case{0, 4, 65, "A", "A"},
          Case{0, 4, 10, "#10", "#10"}, Case{1, 0, 1, "b1", "1"}, Case{2, 0, 1, "TSr", "TSr"},
          Case{2, 0, 2, "T", "T"}, Case{3, 0, 0x5A, "0x5.0xA", "5.A"}}) {
        s.FieldFormats[size_t(c.format)].radix = c.radix;
        QString text;
        const TParsedRecord r = TParsedRecord::Make(c.value, uint8_t(c.format), PRF_FIELD, 0);
        s.FormatFieldValue(r, c.format, text, true);
        EXPECT_EQ(text.toStdString(), c.prefixed) << c.format << " radix " << int(c.radix);
        s.FormatFieldValue(r, c.format, text, false);
        EXPECT_EQ(text.toStdString(), c.plain) << c.format << " radix " << int(c.radix);
    }
    // The signal's radix (5) is the display radix the caller passes.
    s.FieldFormats[0].radix = FIELDRADIX_SIGNAL;
    QString text;
    s.GetDecodedTextAt(1, 0, text, 250);
    EXPECT_EQ(text, "66");
    s.GetDecodedTextAt(0, 1, text, 250);
    EXPECT_EQ(text, "0x42");
    for (int64_t t : {99, 300, 650, 1001}) {
        s.GetDecodedTextAt(0, 0, text, t);
        EXPECT_TRUE(text.isEmpty()) << t;
    }
}

TEST_F(ParsedViewTest, DecodedRowDrawsBoxesIdlesAndBusyRuns)
{
    s.Color = clBlue;
    s.DefaultBgColor = clWhite;
    s.FieldFormats[0].bgColor = int32_t(clLime);
    s.FieldFormats[0].textColor = int32_t(clBlack);
    const auto draw = [&](int64_t span) {
        QImage img(400, 30, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        TWaveDrawParams params;
        params.TimeSpan = span;
        s.DrawWave(QRect(0, 0, 400, 30), p, params);
        return img;
    };
    const QColor lime(0, 255, 0), blue(0, 0, 255), white(255, 255, 255);
    // A field idle from 550 to 600 (followed by a frame idle, so it stays a field idle).
    Fill({{PREC_FRAMEIDLE, 0, 0, 100},
          {PREC_FIELD, 0, 0x41, 100},
          {PREC_FIELD, 0, 0x42, 200},
          {PREC_FIELDIDLE, 0, 0, 300},
          {PREC_FRAMESTART, 0, 0x43, 400},
          {PREC_FIELD, 0, 0x44, 500},
          {PREC_FIELDIDLE, 0, 0, 550},
          {PREC_FRAMEIDLE, 0, 0, 600},
          {PREC_END, 0, 0, 1000}});
    QImage img = draw(1000); // 2.5 ticks per pixel: x = t / 2.5
    // The frame start from 100 to 200 is filled in the format's colour, with its text.
    EXPECT_EQ(img.pixelColor(60, 5), lime);
    bool text = false;
    for (int x = 42; x < 78; ++x)
        text |= qGray(img.pixel(x, 15)) < 100;
    EXPECT_TRUE(text);
    // Its left end is pointed: the corner stays blank.
    EXPECT_EQ(img.pixelColor(41, 4), white);
    // The idle at 300 became a frame idle when the frame start at 400 followed: a middle line.
    EXPECT_EQ(img.pixelColor(140, 15), blue);
    EXPECT_EQ(img.pixelColor(140, 8), white);
    // The field idle from 550 to 600 is a hatched box (the store has frames).
    int hatch = 0;
    for (int x = 222; x < 238; ++x)
        hatch += img.pixelColor(x, 8) == blue ? 1 : 0;
    EXPECT_GT(hatch, 1);
    EXPECT_LT(hatch, 14);
    // The frame idle after 600 is a line on the middle line.
    EXPECT_EQ(img.pixelColor(300, 15), blue);
    EXPECT_EQ(img.pixelColor(300, 8), white);

    // Zoomed out, records closer than four pixels make one cross-hatched busy run.
    img = draw(100000);
    int busy = 0;
    for (int x = 0; x < 4; ++x)
        for (int y = 4; y < 26; ++y)
            busy += img.pixelColor(x, y) == blue ? 1 : 0;
    EXPECT_GT(busy, 4);
    EXPECT_EQ(img.pixelColor(200, 15), white); // beyond the data

    // A failed decode shows its text instead.
    s.ParseError = true;
    s.LoadError = "Unknown field type: 7 in field #3";
    img = draw(1000);
    EXPECT_NE(img.pixelColor(60, 5), lime);
}

TEST_F(ParsedViewTest, TypeIconMarksAFailedDecode)
{
    const auto icon = [&] {
        QImage img(40, 24, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        s.DrawTypeIcon(p, QRect(0, 0, 40, 24));
        return img;
    };
    s.ParseError = false;
    EXPECT_NE(icon().pixelColor(37, 12), QColor(255, 0, 0));
    s.ParseError = true;
    EXPECT_EQ(icon().pixelColor(37, 12), QColor(255, 0, 0));
}

TEST_F(ParsedViewTest, IndexesAroundACentreAtBothLevels)
{
    constexpr int64_t lo = std::numeric_limits<int64_t>::min();
    constexpr int64_t hi = std::numeric_limits<int64_t>::max();
    struct Case
    {
        int32_t level, shift, centreRow, count;
        int64_t centre;
        std::vector<int32_t> indexes;
        std::vector<int64_t> times;
    };
    const Case cases[] = {
        {1, 0, 2, 5, 250, {-1, 0, 1, 3, 4}, {lo, 100, 200, 400, 500}},
        // An idle at the centre moves on to the next field; a shift counts fields.
        {1, 0, 1, 3, 300, {1, 3, 4}, {200, 400, 500}},
        {1, 1, 1, 3, 250, {1, 3, 4}, {200, 400, 500}},
        {1, -1, 0, 2, 450, {1, 3}, {200, 400}},
        // Past the last field: the rows below read the end sentinel.
        {1, 0, 0, 3, 500, {4, 7, 7}, {500, hi, hi}},
        {0, 0, 1, 3, 450, {0, 1, 2}, {100, 400, hi}},
        {0, 5, 0, 1, 150, {1}, {400}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " centre " << c.centre);
        std::vector<int32_t> indexes;
        std::vector<int64_t> times;
        s.GetIndexesAround(c.shift, c.centreRow, indexes, times, c.count, c.level, c.centre);
        EXPECT_EQ(indexes, c.indexes);
        EXPECT_EQ(times, c.times);
    }
    std::vector<int32_t> indexes;
    std::vector<int64_t> times;
    s.Enabled = false;
    s.GetIndexesAround(0, 1, indexes, times, 2, 1, 250);
    EXPECT_EQ(indexes, (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(times, (std::vector<int64_t>{lo, lo}));
}

TEST_F(ParsedViewTest, FieldsInARangeSkipIdles)
{
    struct Case
    {
        int32_t first, last, count, movedFirst;
    };
    for (const Case &c : {Case{0, 2, 2, 0}, Case{2, 3, 1, 3}, Case{2, 2, 0, 2}, Case{-1, 3, 0, -1},
                          Case{3, 7, 0, 3}, Case{4, 3, 0, 4}}) {
        int32_t first = c.first;
        EXPECT_EQ(s.CountFieldsInRange(first, c.last), c.count) << c.first << ".." << c.last;
        EXPECT_EQ(first, c.movedFirst) << c.first << ".." << c.last;
    }
}
