#include "signals/signalcapture.h"

#include "common/test_main.h"
#include "core/canvas.h"
#include "core/radixtypes.h"
#include "core/utils_bits.h"

#include <QImage>
#include <QPainter>
#include <random>

using namespace kel;
using namespace kel::test;

namespace {

class SignalValuesTest : public SignalCaptureTest
{
protected:
    // A random capture over four channels and a signal on channels 1 and 2.
    void LoadRandom(uint64_t Seed, int32_t N = 3000)
    {
        std::mt19937_64 rng(Seed);
        RandomCapture(rng, N, 4, C.Times, C.States);
        Load(C);
        Bind(S, Mask);
    }

    PlainCapture C;
    TSignal S{QString(), false};
    const int64_t Mask = 0b0110;
};

int64_t packed(int64_t State, bool Inverted)
{
    const int64_t s = Inverted ? ~State : State;
    return (s >> 1) & 3;
}

} // namespace

TEST_F(SignalValuesTest, ValuesEqualTheStateInForce)
{
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        LoadRandom(inverted ? 7 : 3);
        S.Inverted = inverted;
        std::mt19937_64 rng(11);
        const int64_t first = C.Times.front() - 50, span = C.Times.back() - first + 100;
        for (int k = 0; k < 400; ++k) {
            const int64_t t = first + int64_t(rng() % uint64_t(span));
            const int64_t v = packed(C.States[size_t(C.IndexAt(t))], inverted);
            ASSERT_EQ(S.GetValueAt(t), v) << t;
            QString text;
            S.GetValueTextAt(text, t);
            ASSERT_EQ(text, QString::number(v, 16).toUpper().rightJustified(2, QLatin1Char('0')));
            S.FormatValueAtTime(cfBin, true, text, t);
            ASSERT_EQ(text, QStringLiteral("b") + QString::number(v, 2));
        }
    }
}

TEST_F(SignalValuesTest, ValuesWithoutCaptureOrIgnored)
{
    QString text = QStringLiteral("old");
    S.GetValueTextAt(text, 0);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(S.GetValueAt(0), 0);
    S.SetIgnored(true);
    S.GetValueTextAt(text, 0);
    EXPECT_EQ(text, QStringLiteral("Ignored"));
    S.SampleToText(cfDec, text, 6);
    EXPECT_EQ(text, QStringLiteral("Ignored"));

    S.SetIgnored(false);
    LoadRandom(5);
    S.FormatValueAtTime(cfDec, false, text, 0);
    EXPECT_FALSE(text.isEmpty());
    S.SetEnabled(false);
    S.FormatValueAtTime(cfDec, false, text, 0);
    EXPECT_TRUE(text.isEmpty());
    std::vector<int64_t> values, times;
    EXPECT_TRUE(S.GetValuesAround(0, 3, values, times, 0, 0));
    EXPECT_FALSE(S.GetValuesAround(0, 0, values, times, 0, 0));
    S.SetIgnored(true);
    EXPECT_EQ(S.GetValueAt(0), 0);
    EXPECT_FALSE(S.GetValuesAround(0, 3, values, times, 0, 0));
}

TEST_F(SignalValuesTest, ValuesAroundAreThePackedDisplayPoints)
{
    LoadRandom(9);
    S.SetBitMask(0b1110);
    S.SetHexWidth(12);
    const int64_t centre = C.Times[1500];
    for (const int64_t step : {int64_t(0), int64_t(7)}) {
        std::vector<TTimeStatePair> points;
        Builder.Buffer().FillDisplayPoints(1, 9, points, 0b1110, centre, step);
        std::vector<int64_t> values, times;
        ASSERT_TRUE(S.GetValuesAround(1, 9, values, times, centre, step));
        for (size_t i = 0; i < 9; ++i) {
            EXPECT_EQ(times[i], points[i].Time);
            EXPECT_EQ(values[i], (points[i].State >> 1) & 7);
        }
    }
    QStringList lines;
    std::vector<int64_t> times;
    ASSERT_TRUE(S.GetValueTextsAround(0, 3, lines, times, centre));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].size(), 3);
    EXPECT_EQ(lines[1].toLongLong(nullptr, 16), S.GetValueAt(times[1]));
}

TEST_F(SignalValuesTest, FirstEdgeAndSkippedEdges)
{
    LoadRandom(13);
    S.DisplayIndex = {0};
    const std::vector<int32_t> changes = C.Changes(Mask);
    ASSERT_GT(changes.size(), 10u);
    EXPECT_EQ(S.GetFirstEdgeTime(), C.Times[size_t(changes[0])]);

    int64_t end = 0;
    int64_t first = S.GetFirstEdgeTime();
    S.SkipEdges(1, 6, end, first);
    EXPECT_EQ(end, C.Times[size_t(changes[6])]);
    S.SkipEdges(1, 0, end, first);
    EXPECT_EQ(end, C.Times.front());

    // Steps past the last transition end at the last entry.
    first = C.Times[size_t(changes.back())];
    S.SkipEdges(1, 5, end, first);
    EXPECT_EQ(end, C.Times.back());

    // Without a display index the signal has no data.
    S.DisplayIndex.clear();
    EXPECT_EQ(S.GetFirstEdgeTime(), C.Times.front());
}

TEST_F(SignalValuesTest, SignalThatNeverChangesHasItsFirstEdgeAtTheStart)
{
    C.Times = {-5, 0, 10, 20};
    C.States = {1, 1, 9, 1};
    Load(C);
    Bind(S, 0b0110);
    S.DisplayIndex = {0};
    EXPECT_EQ(S.GetFirstEdgeTime(), -5);
}

TEST_F(SignalValuesTest, FindEdgeFollowsTheShiftKey)
{
    int64_t t = 123;
    EXPECT_EQ(S.FindEdge(0, t), t); // no capture
    LoadRandom(17);
    const TLADataBuff &b = Builder.Buffer();
    std::mt19937_64 rng(3);
    for (int k = 0; k < 50; ++k) {
        t = C.Times.front() + int64_t(rng() % uint64_t(C.Times.back() - C.Times.front()));
        SetKeyboardModifierSource({});
        EXPECT_EQ(S.FindEdge(0, t), b.PrevEdgeTime(Mask, t));
        EXPECT_EQ(S.FindEdge(1, t), b.NextEdgeTime(Mask, t));
        EXPECT_EQ(S.FindEdge(2, t), b.NearestEdgeTime(Mask, t));
        EXPECT_EQ(S.FindEdge(3, t), t);
        SetKeyboardModifierSource([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
        EXPECT_EQ(S.FindEdge(0, t), b.PrevSameStateTime(Mask, t));
        EXPECT_EQ(S.FindEdge(1, t), b.NextSameStateTime(Mask, t));
        EXPECT_EQ(S.FindEdge(2, t), b.NearestEdgeTime(Mask, t));
    }
}

TEST_F(SignalValuesTest, PatternSearchUsesTheMatchPattern)
{
    C.Times = {0, 10, 20, 30, 40, 50};
    C.States = {0, 2, 0, 6, 2, 0};
    Load(C);
    Bind(S, Mask);
    S.SetPattern(3, 1); // channel 1 high, channel 2 low
    int64_t found = 0, duration = 0;
    int32_t index = 0;
    ASSERT_TRUE(S.FindPattern(1, found, duration, index, 0));
    EXPECT_EQ(found, 10);
    EXPECT_EQ(duration, 10);
    EXPECT_EQ(index, 1);
    ASSERT_TRUE(S.FindPattern(1, found, duration, index, 10));
    EXPECT_EQ(found, 40);
    ASSERT_TRUE(S.FindPattern(0, found, duration, index, 40));
    EXPECT_EQ(found, 10);
}

TEST_F(SignalValuesTest, IndexTimesAndSteps)
{
    C.Times = {0, 10, 20, 30, 40, 50, 60, 70};
    C.States = {0, 0, 2, 2, 2, 0, 0, 2};
    Load(C);
    Bind(S, Mask);
    EXPECT_EQ(S.GetIndexCount(0), 8);
    EXPECT_EQ(S.GetIndexTime(-1, 0, true), 0);
    EXPECT_EQ(S.GetIndexTime(-1, 0, false), NoValue);
    EXPECT_EQ(S.GetIndexTime(8, 0, true), 70);
    EXPECT_EQ(S.GetIndexTime(8, 0, false), TimeAfterData);
    EXPECT_EQ(S.GetIndexTime(3, 0, false), 30);
    EXPECT_EQ(S.GetIndexAtTime(0, false, 35), 3);
    EXPECT_EQ(S.GetIndexAtTime(0, false, -100), 0);
    EXPECT_EQ(S.GetIndexAtTime(0, false, 1000), 7);

    struct Case
    {
        bool Back;
        int32_t From, Count, To;
    } cases[] = {
        {true, 5, 10, 0}, // before the start
        {true, -1, 1, 0}, // index below 0
        {true, 7, 2, 5},  // the transition nearest to entry 5
        {true, 5, 0, 5},  {false, 2, 3, 5},
        {false, 2, 1, 5}, // nearest to entry 3 is entry 2 itself: on to the next change
        {false, 6, 5, 8}, // past the end: the entry count
        {false, 8, 0, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Back << " " << c.From << " " << c.Count);
        int32_t i = c.From;
        if (c.Back)
            S.StepBack(i, c.Count, 0);
        else
            S.StepForward(i, c.Count, 0);
        EXPECT_EQ(i, c.To);
    }
}

TEST_F(SignalValuesTest, IndexesAroundEqualTheTransitionsAround)
{
    LoadRandom(21, 2000);
    const std::vector<int32_t> changes = C.Changes(Mask);
    std::mt19937_64 rng(5);
    const int32_t rows = 7, centreRow = 3;
    for (int k = 0; k < 200; ++k) {
        const int64_t centre = C.Times[size_t(rng() % C.Times.size())] + int64_t(rng() % 3);
        std::vector<int32_t> indexes;
        std::vector<int64_t> times;
        S.GetIndexesAround(0, centreRow, indexes, times, rows, 0, centre);
        const int32_t v = C.IndexAt(std::min(centre, C.Times.back()));
        ASSERT_EQ(indexes[centreRow], v);
        ASSERT_EQ(times[centreRow], C.Times[size_t(v)]);
        // Before: the transitions before v, then entry 0, then nothing.
        std::vector<int32_t> before;
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            if (*it < v)
                before.push_back(*it);
        if (v > 0)
            before.push_back(0);
        for (int32_t r = centreRow - 1, n = 0; r >= 0; --r, ++n) {
            SCOPED_TRACE(r);
            if (size_t(n) < before.size())
                ASSERT_EQ(times[size_t(r)], C.Times[size_t(before[size_t(n)])]);
            else
                ASSERT_EQ(times[size_t(r)], NoValue);
        }
        // After: the transitions after v, then the last entry, then the end of the data.
        std::vector<int32_t> after;
        for (const int32_t c : changes)
            if (c > v)
                after.push_back(c);
        if (v != C.Count() - 1 && (after.empty() || after.back() != C.Count() - 1))
            after.push_back(C.Count() - 1);
        for (int32_t r = centreRow + 1, n = 0; r < rows; ++r, ++n) {
            SCOPED_TRACE(r);
            if (size_t(n) < after.size())
                ASSERT_EQ(indexes[size_t(r)], after[size_t(n)]);
            else
                ASSERT_EQ(times[size_t(r)], TimeAfterData);
        }
    }
}

TEST_F(SignalValuesTest, IndexesAroundAtTheEndsAndWhenDisabled)
{
    C.Times = {0, 10, 20, 30, 40};
    C.States = {0, 2, 0, 2, 0};
    Load(C);
    Bind(S, Mask);
    std::vector<int32_t> indexes;
    std::vector<int64_t> times;
    S.GetIndexesAround(0, 2, indexes, times, 5, 0, -100);
    EXPECT_EQ(times, (std::vector<int64_t>{NoValue, NoValue, 0, 10, 20}));
    S.GetIndexesAround(0, 2, indexes, times, 5, 0, 1000);
    EXPECT_EQ(times, (std::vector<int64_t>{20, 30, 40, TimeAfterData, TimeAfterData}));
    // A shift moves the centre by transitions, but not past the ends.
    S.GetIndexesAround(1, 2, indexes, times, 5, 0, 10);
    EXPECT_EQ(indexes[2], 2);
    S.GetIndexesAround(1, 2, indexes, times, 5, 0, 1000);
    EXPECT_EQ(indexes[2], 4);

    S.SetEnabled(false);
    S.GetIndexesAround(0, 2, indexes, times, 5, 0, 20);
    EXPECT_EQ(indexes, std::vector<int32_t>(5, -1));
    EXPECT_EQ(times, std::vector<int64_t>(5, NoValue));
}

TEST_F(SignalValuesTest, FindIndexEntryIsTheLastEntryNotAfterTheTime)
{
    LoadRandom(23, 5000);
    std::mt19937_64 rng(8);
    for (const int32_t n : {1, 2, 3, 17, 64, 65, 400}) {
        SCOPED_TRACE(n);
        std::vector<int32_t> index{0};
        while (int32_t(index.size()) < n)
            index.push_back(index.back() + 1 + int32_t(rng() % 12));
        S.DisplayIndex = index;
        S.IndexSearchStep = int32_t(HighestBit(n));
        S.IndexFirstTime = C.Times[size_t(index.front())];
        S.IndexLastTime = C.Times[size_t(index.back())];
        for (int k = 0; k < 300; ++k) {
            const int64_t t = C.Times.front() - 5 +
                              int64_t(rng() % uint64_t(S.IndexLastTime - C.Times.front() + 20));
            int32_t expected = 0;
            for (int32_t e = 0; e < n; ++e)
                if (C.Times[size_t(index[size_t(e)])] <= t)
                    expected = e;
            if (t >= S.IndexLastTime)
                expected = n - 1;
            ASSERT_EQ(S.FindIndexEntry(t), expected) << t;
        }
        EXPECT_EQ(S.FindIndexEntry(S.IndexFirstTime), 0);
        EXPECT_EQ(S.FindIndexEntry(S.IndexLastTime), n - 1);
    }
    S.DisplayIndex.clear();
    EXPECT_EQ(S.FindIndexEntry(C.Times[100]), 0);
}

TEST_F(SignalValuesTest, PreviewRangeSpansSixTransitions)
{
    C.Times.clear();
    C.States.clear();
    for (int i = 0; i < 40; ++i) {
        C.Times.push_back(i * 10);
        C.States.push_back((i / 3) % 2 ? 2 : 0);
    }
    Load(C);
    Bind(S, Mask);
    S.DisplayIndex = {0};
    int64_t first = 0, end = 0;
    int32_t last = 0;
    bool now = false;
    S.GetPreviewRange(first, end, now, last);
    EXPECT_EQ(first, 30);
    EXPECT_EQ(end, 210);
    EXPECT_EQ(last, 39);
    EXPECT_EQ(S.ProcessingLimit, 39);
    EXPECT_EQ(S.PreviewProcessedTo, 39);
    now = true;
    S.GetPreviewRange(first, end, now, last);
    EXPECT_EQ(end, 210);
    EXPECT_EQ(S.PreviewProcessedTo, -1);
    EXPECT_FALSE(S.ProcessingNow);

    TSignal none(QString(), false);
    now = false;
    none.GetPreviewRange(first, end, now, last);
    EXPECT_TRUE(now);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(none.PreviewProcessedTo, -1);
}

class LargeCaptureTest : public SignalCaptureTest
{
protected:
    LargeCaptureTest() : SignalCaptureTest(16000000) {}
};

TEST_F(LargeCaptureTest, PreviewExtendsByAMillionEntriesUpToTheLast)
{
    PlainCapture c;
    for (int i = 0; i < 1500000; ++i) {
        c.Times.push_back(i);
        c.States.push_back(i & 1);
    }
    Load(c);
    TSignal s(QString(), false);
    Bind(s, 1);
    EXPECT_FALSE(s.ExtendPreviewRange(true, 10));
    EXPECT_EQ(s.PreviewProcessedTo, -1);
    s.PreviewDecoding = true;
    EXPECT_TRUE(s.ExtendPreviewRange(true, 100));
    EXPECT_EQ(s.PreviewLimit, 1000100);
    EXPECT_EQ(s.ProcessingLimit, 1000100);
    EXPECT_TRUE(s.ExtendPreviewRange(false, 1400000));
    EXPECT_EQ(s.PreviewLimit, 1499999);
    EXPECT_EQ(s.PreviewProcessedTo, 1000100);
}

TEST_F(SignalValuesTest, RowMessageBoxSitsAtTheLeftInTheThemeColours)
{
    QImage image(300, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setFont(MakeFont(QStringLiteral("Arial"), 8));
        S.DrawNoDataMessage(QRect(10, 0, 280, 40), p);
    }
    const QFontMetrics fm(MakeFont(QStringLiteral("Arial"), 8), &image);
    const int h = fm.height();
    const int w = fm.horizontalAdvance(QStringLiteral("No Data to Display"));
    const int y = int(std::nearbyint(20 - h / 2.0));
    const QColor frame = ToQColor(GetThemeColor(1));
    const QColor fill = ToQColor(GetThemeColor(4));
    // Frame on the top edge, fill inside, nothing right of the box.
    EXPECT_EQ(image.pixelColor(10 + 4 + w / 2, y - 1), frame);
    EXPECT_EQ(image.pixelColor(10 + 6, y + h / 2), fill);
    EXPECT_EQ(image.pixelColor(10 + w + 11, y + h / 2), frame);
    EXPECT_EQ(image.pixelColor(10 + w + 14, y + h / 2), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(10 + 2, y + h / 2), QColor(Qt::white));
}
