/*
 * Checks how the time ruler chooses its ticks, words its labels and draws marker tags.
 * RulerTickScheme turns span and sample period into a tick count, RulerTicks places those ticks on
 * the axis, and RulerLabels keeps the labels that fit. The first tests feed these steps plain
 * numbers; the fixture tests run them on a view's axis and on a rendered image.
 */
#include "wavefixture.h"

#include "core/canvas.h"
#include "waveview/timeruler.h"

namespace kel {
namespace {

TEST(TimeRulerScheme, OneTickPerSampleOnlyForAnEvenCount)
{
    const struct
    {
        int64_t span, period;
        int32_t scale;
        bool perSample;
        int32_t count, major;
    } cases[] = {
        {200, 10, 1, true, 20, 2},      // 10 ns samples at 20 ns per division
        {20, 4, 1, false, 100, 10},     // 5 samples per screen: odd, 100 ticks
        {10000, 10, 1, false, 100, 10}, // many samples per division
        {400, 20, 2, true, 20, 2},      // the time scale divides both
        {100, 10, 1, true, 10, 1},      // the finest view: ten samples
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.span << " / " << c.period);
        // 200 / 10 gives 20 samples, an even count, so each gets a tick; 20 / 4 gives 5, so the
        // screen is cut into 100 ticks instead. In each case MajorEvery is a tenth of Count, which
        // leaves ten divisions per screen.
        const TRulerScheme s = RulerTickScheme(c.span, c.period, c.scale);
        EXPECT_EQ(s.PerSample, c.perSample);
        EXPECT_EQ(s.Count, c.count);
        EXPECT_EQ(s.MajorEvery, c.major);
        // Spacing has to hold fractions: the second case gives 20 / 100 = 0.2.
        EXPECT_DOUBLE_EQ(double(s.Spacing), double(c.span) / c.count);
    }
}

TEST(TimeRulerTexts, LabelsAndTheBox)
{
    EXPECT_TRUE(RulerLabel(200).startsWith(QLatin1Char('+')));
    EXPECT_TRUE(RulerLabel(-200).startsWith(QLatin1Char('-')));
    EXPECT_TRUE(RulerDivisionText(1'000'000).endsWith(QStringLiteral("/Div")));
    // The range from -1'000'000 to 3'000'000 is 4'000'000 long, four times the span of 1'000'000.
    EXPECT_EQ(RulerScreensText(-1'000'000, 3'000'000, 1'000'000), QStringLiteral("(4 Screens)"));
}

// Labels never overlap: in a narrow view those nearer the centre stay and the others go.
TEST(TimeRulerTexts, LabelsKeepClearOfEachOther)
{
    const auto width = [](const QString &T) { return int32_t(T.size()) * 6; };
    const struct
    {
        int32_t spacing; // pixels between labelled ticks
        bool all;        // all eight labels, four on each side, are shown
    } cases[] = {{200, true}, {80, true}, {40, false}, {20, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spacing);
        std::vector<TRulerTick> ticks;
        // The centre tick goes in twice, both times without a label. At spacing 200 the outermost
        // left tick is at 500 - 800 = -300 and its label is still expected, so a position left of
        // 0 is no reason to drop one.
        for (int side : {-1, 1})
            for (int i = 0; i <= 4; ++i)
                ticks.push_back({500 + side * i * c.spacing, RulerMajorTick,
                                 side * i * int64_t(2000), i > 0});
        const std::vector<TRulerLabel> labels = RulerLabels(ticks, width, 100, 12);
        EXPECT_EQ(labels.size() == 8, c.all) << labels.size();
        for (size_t a = 0; a < labels.size(); ++a)
            for (size_t b = a + 1; b < labels.size(); ++b)
                EXPECT_FALSE(labels[a].Box.intersects(labels[b].Box))
                    << labels[a].Text.toStdString() << " " << labels[b].Text.toStdString();
        ASSERT_FALSE(labels.empty());
        // -2000 and 2000 are equally near the centre; the left one comes first in the result.
        EXPECT_EQ(labels.front().Text, RulerLabel(-2000)); // the nearest to the centre stays
    }
}

class TimeRulerTest : public test::WaveViewFixture
{};

TEST_F(TimeRulerTest, TicksOfAHundredPerScreen)
{
    const TRulerScheme s = RulerTickScheme(model.Axis.Span, SamplePeriod, TimeScale);
    ASSERT_FALSE(s.PerSample);
    const std::vector<TRulerTick> ticks = RulerTicks(model.Axis, s);
    int majors = 0, labels = 0, mediums = 0;
    for (const TRulerTick &t : ticks) {
        majors += t.Length == RulerMajorTick;
        mediums += t.Length == RulerMediumTick;
        labels += t.Label;
        if (t.Offset == 0) {
            EXPECT_EQ(t.Length, RulerMajorTick); // the centre tick has no label
            EXPECT_FALSE(t.Label);
        }
        if (t.Length != RulerMajorTick)
            continue;
        EXPECT_EQ(t.X, x(model.Axis.CenterTime + t.Offset));
    }
    // Every tenth of 100 ticks is major, which makes 11 with both screen edges. Without the edges
    // 9 remain, and without the unlabelled centre 8 labels.
    EXPECT_EQ(majors, 9); // the ones strictly inside the column
    EXPECT_EQ(labels, 8);
    EXPECT_EQ(mediums, 20);
}

TEST_F(TimeRulerTest, MarkerTagAtTheViewStartIsDrawn)
{
    TMarker *m = markers.GetMarker(3);
    m->enabled = true;
    m->color = 0x000000FF;
    m->complementColor = 0x00FFFFFF;
    // Each call moves the marker, renders again and counts the pixels of its colour in the first
    // 12 columns of the waveform header, from row 20 down.
    const auto tagged = [&](int64_t Time) {
        m->time = Time;
        const QImage image = render();
        int red = 0;
        for (int py = 20; py < WaveHeaderHeight; ++py)
            for (int px = model.Axis.WaveLeft; px < model.Axis.WaveLeft + 12; ++px)
                red += image.pixel(px, py) == rgb(0x000000FF) ? 1 : 0;
        return red;
    };
    EXPECT_GT(tagged(model.Axis.ViewStart), 0);
    // One tick of time before the view start leaves no pixel of the colour, so the tag is dropped
    // whole and not cut at the column edge.
    EXPECT_EQ(tagged(model.Axis.ViewStart - 1), 0);
}

} // namespace
} // namespace kel
