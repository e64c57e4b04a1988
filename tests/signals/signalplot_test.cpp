#include "common/test_main.h"
#include "core/capturescale.h"
#include "core/channelmodes.h"
#include "core/numberformat.h"
#include "core/quantitytexts.h"
#include "core/radixtypes.h"
#include "core/shellglobals.h"
#include "core/themes.h"
#include "core/timetexts.h"
#include "measuresignal.h"
#include "platform/clock.h"
#include "signals/measureitems.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <limits>

using namespace kel;
using kel::test::MeasureSignal;

namespace {

constexpr int64_t kSpare = 1 << 8; // a channel outside the plotted bus

class SignalPlot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetChannelModes();
        ResetShellGlobals();
        ResetCaptureScale();
        ResetThemes();
        SetNumberFormat(TNumberFormat{});
        DeviceModelSelected = true;
    }
    void TearDown() override
    {
        ResetShellGlobals();
        ResetCaptureScale();
        ResetNumberFormat();
    }

    // An 8-channel bus shown as a plot.
    std::unique_ptr<MeasureSignal> plotSignal()
    {
        auto s = std::make_unique<MeasureSignal>(0xFF, true);
        s->ShowAsPlot = true;
        return s;
    }
    FakeClock clock;
};

QString plotMeasure(TSignal &S, int Series, uint8_t Id, int64_t From, int64_t To)
{
    bool done = false;
    QString text;
    int64_t mark = 0;
    S.ComputeMeasurement(0, 0, From, To, S.BitMask, uint8_t(MSRC_PLOT1 + Series), Id, 0, done, text,
                         mark);
    EXPECT_TRUE(done);
    return text;
}

QString fullTime(int64_t t)
{
    QString s;
    FormatTimeValueFull(s, true, t);
    return s;
}

QRgb rgb(TColor c)
{
    return ToQColor(c).rgb();
}

int countPixels(const QImage &image, QRgb colour, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

bool allWhite(const QImage &image)
{
    return countPixels(image, qRgb(255, 255, 255), image.rect()) == image.width() * image.height();
}

} // namespace

TEST_F(SignalPlot, SignFormatsConvertAtTheSmallerWidth)
{
    MeasureSignal s(0xFF, true);
    struct
    {
        uint8_t format;
        int32_t bits;
        int64_t zeroOffset, in, out;
    } cases[] = {
        {1, 8, 0, 0x80, -128},
        {1, 8, 0, 0x7F, 127},
        {2, 8, 0, 0x81, -1},
        {2, 8, 0, 0x7F, 127},
        {3, 8, 100, 150, 50},
        {0, 8, 0, 0xFF, 0xFF},
        {1, 12, 0, 0x80, -128},
        {1, 4, 0, 0x0F, -1},
        // A stored zero offset at the ends of the range saturates the difference.
        {3, 8, NoValue, 5, TimeAfterData},
        {3, 8, TimeAfterData, -5, NoValue},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.format) << " bits " << c.bits << " " << c.in);
        s.PlotSeries[1].signFormat = c.format;
        s.PlotSeries[1].bits = c.bits;
        s.PlotSeries[1].zeroOffset = c.zeroOffset;
        int64_t v = c.in;
        s.ApplyPlotSignFormat(v, 8, 1);
        EXPECT_EQ(v, c.out);
    }
    // Plot values are converted unless raw values are asked for.
    s.Load({0, 10}, {0x10, 0xF0});
    s.PlotSeries[1].signFormat = 1;
    s.PlotSeries[1].bits = 8;
    int64_t v = 0, t = 0;
    s.GetPlotValue(1, 0, false, v, t, 1);
    EXPECT_EQ(v, -16);
    EXPECT_EQ(t, 10);
    s.GetPlotValue(1, 0, true, v, t, 1);
    EXPECT_EQ(v, 0xF0);
}

// Record r of the plot map is capture entry r; the point queries read the entries' times.
TEST_F(SignalPlot, PlotPointsAreTheCaptureEntries)
{
    auto s = plotSignal();
    s->Load({0, 10, 20, 30, 40, 50}, {5, 5 | kSpare, 7, 7, 9, 9 | kSpare});
    s->BuildPlotMap();
    ASSERT_EQ(s->PlotSeries[0].compileState, 1);
    TplotMap &map = *s->PlotMap();
    ASSERT_EQ(map.BufferSize(), 6);
    for (int r = 0; r < 6; ++r) {
        EXPECT_TRUE(map.IsPoint(0, r));
        int64_t v = 0, t = 0;
        s->GetPlotValue(r, 0, false, v, t, 0);
        EXPECT_EQ(t, 10 * r);
    }
    EXPECT_EQ(s->FindPlotPointTime(2, 0, 25), 20);
    EXPECT_EQ(s->FindPlotPointTime(0, 0, 25), 20);
    EXPECT_EQ(s->FindPlotPointTime(0, 0, 20), 10);
    EXPECT_EQ(s->FindPlotPointTime(1, 0, 25), 30);
    EXPECT_EQ(s->FindPlotPointTime(1, 0, 50), 50);

    // "PS" takes every other entry, starting with the first.
    TPlotSeriesRec rec;
    s->GetPlotSeries(0, rec);
    rec.sequence = QStringLiteral("PS");
    s->SetPlotSeries(0, rec);
    EXPECT_TRUE(map.IsPoint(0, 2) && !map.IsPoint(0, 3) && map.IsPoint(0, 4));
    EXPECT_EQ(s->FindPlotPointTime(1, 0, 25), 40);
    // A disabled series is replaced by the first enabled one; with none the time stays.
    s->PlotSeries[2].enabled = true;
    EXPECT_EQ(s->FindPlotPointTime(1, 3, 25), 40);
    for (auto &series : s->PlotSeries)
        series.enabled = false;
    EXPECT_EQ(s->FindPlotPointTime(1, 3, 25), 25);
    s->PlotSeries[0].enabled = true;
    s->ShowAsPlot = false;
    EXPECT_EQ(s->FindPlotPointTime(1, 0, 25), 25);
}

TEST_F(SignalPlot, ValueTextsInterpolateBetweenPoints)
{
    auto s = plotSignal();
    s->Load({0, 100, 200}, {0, 10, 10 | kSpare});
    QString text;
    struct
    {
        bool interpolate;
        int64_t time;
        QString text;
    } cases[] = {{true, 50, "5"}, {false, 50, "0"}, {true, 100, "10"}, {true, 75, "8"}};
    for (const auto &c : cases) {
        s->PlotSeries[0].interpolate = c.interpolate;
        ASSERT_TRUE(s->PlotValueTextAtTime(0, cfDec, text, c.time)) << c.time;
        EXPECT_EQ(text, c.text) << c.time;
    }
    EXPECT_FALSE(s->PlotValueTextAtTime(0, cfDec, text, -5));
    EXPECT_FALSE(s->PlotValueTextAtTime(1, cfDec, text, 50)); // series 2 is disabled
    EXPECT_FALSE(s->PlotValueTextAtTime(4, cfDec, text, 50));
    s->GetPlotValueTextAt(cfHex, 7, text, false, 150);
    EXPECT_EQ(text, QStringLiteral("0A"));
    s->ShowAsPlot = false;
    s->GetPlotValueTextAt(cfHex, 0, text, false, 150);
    EXPECT_EQ(text, QStringLiteral("?"));
}

// A 200 x 60 row over 0..4000: 20 ticks per column, zero line at y 57, 8-bit values at
// 54/256 pixels per unit.
TEST_F(SignalPlot, DrawsStepsBaseLineAndSeriesMarker)
{
    auto s = plotSignal();
    s->Load({0, 1000, 2000, 4000}, {0, 128, 0, kSpare});
    TPlotSeriesRec &rec = s->PlotSeries[0];
    rec.color = 0x0000FF;
    const QRgb red = rgb(0x0000FF), white = qRgb(255, 255, 255);
    QImage image(200, 60, QImage::Format_RGB32);
    const TWaveDrawParams params{0, 4000, 0, 1};
    const auto draw = [&] {
        image.fill(white);
        QPainter p(&image);
        s->DrawPlots(QRect(0, 0, 200, 60), p, params);
    };
    rec.showBaseLine = false;
    draw();
    EXPECT_EQ(rec.basePosition, 57);
    EXPECT_EQ(image.pixel(75, 30), red);  // 128 between columns 50 and 100
    EXPECT_EQ(image.pixel(50, 45), red);  // the rising step
    EXPECT_EQ(image.pixel(150, 57), red); // held to the right edge
    EXPECT_EQ(image.pixel(199, 57), red);
    EXPECT_EQ(image.pixel(75, 57), white);
    EXPECT_EQ(image.pixel(10, 52), red); // marker triangle of series 1
    rec.showBaseLine = true;
    draw();
    const int dots = countPixels(image, red, QRect(60, 57, 30, 1));
    EXPECT_GT(dots, 5); // dotted
    EXPECT_LT(dots, 25);
    // The selected series' marker is filled with the window colour inside its frame.
    s->PlotSeries[0].enabled = false;
    s->PlotSeries[1].enabled = true;
    s->PlotSeries[1].color = 0x0000FF;
    draw();
    EXPECT_EQ(image.pixel(16, 52), rgb(GetThemeColor(0)));
    EXPECT_EQ(image.pixel(21, 52), red);

    // Sign formats other than unsigned lift the zero line to the middle of the band.
    s->PlotSeries[1].signFormat = 1;
    draw();
    EXPECT_EQ(s->PlotSeries[1].basePosition, 30);

    // A series without points draws neither its base line nor its marker.
    TPlotSeriesRec first;
    s->GetPlotSeries(0, first);
    first.sequence = QStringLiteral(".");
    s->SetPlotSeries(0, first);
    draw();
    EXPECT_TRUE(allWhite(image));
}

TEST_F(SignalPlot, LongPolylinesKeepEveryColumn)
{
    auto s = plotSignal();
    std::vector<int64_t> times, states;
    for (int i = 0; i < 3000; ++i) {
        times.push_back(i * 10);
        states.push_back(i % 2 ? 255 : 0);
    }
    s->Load(times, states);
    s->PlotSeries[0].color = 0x0000FF;
    s->PlotSeries[0].showBaseLine = false;
    QImage image(1500, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    s->DrawPlots(QRect(0, 0, 1500, 60), p, TWaveDrawParams{0, 15000, 5000, 0});
    p.end();
    const QRgb red = rgb(0x0000FF);
    // Every column swings across the band, up to the right edge.
    for (int x : {100, 701, 1400, 1498}) {
        EXPECT_GT(countPixels(image, red, QRect(x, 3, 2, 10)), 0) << x;
        EXPECT_GT(countPixels(image, red, QRect(x, 47, 2, 10)), 0) << x;
    }
}

TEST_F(SignalPlot, ValueTagsMarkThePointOrTheBandEdge)
{
    auto s = plotSignal();
    s->Load({0, 1000, 2000, 4000}, {0, 128, 0, kSpare});
    s->PlotSeries[0].color = 0x0000FF;
    const QRgb red = rgb(0x0000FF), white = qRgb(255, 255, 255);
    QImage image(200, 60, QImage::Format_RGB32);
    const auto tag = [&](int64_t time) {
        image.fill(white);
        QPainter p(&image);
        s->DrawPlotValueTag(QRect(0, 0, 200, 60), p, true, 0, cfHex, 0, time, 4000, 0);
    };
    tag(1500);
    EXPECT_EQ(image.pixel(72, 30), red); // square around the value at column 75
    EXPECT_EQ(image.pixel(74, 29), white);
    EXPECT_GT(countPixels(image, red, QRect(75, 3, 1, 20)), 5); // dotted line over the band
    EXPECT_NE(image.pixel(60, 30), white); // label box to the left of the point
    EXPECT_EQ(image.pixel(90, 30), white);
    // Four times the gain puts the value above the band: a triangle at the band top.
    s->PlotSeries[0].gain = 4;
    tag(1500);
    EXPECT_EQ(image.pixel(75, 7), red);
    EXPECT_EQ(image.pixel(72, 30) == red, false);
    // A stored gain that is no number puts the value on the zero line: the label sits on
    // the band bottom.
    s->PlotSeries[0].gain = std::numeric_limits<double>::quiet_NaN();
    tag(1500);
    EXPECT_NE(image.pixel(60, 50), white);
    EXPECT_EQ(image.pixel(60, 30), white);
    // Near the left edge the label goes to the right of the point.
    s->PlotSeries[0].gain = 1;
    tag(1000);
    EXPECT_NE(image.pixel(70, 30), white);
    EXPECT_EQ(image.pixel(35, 30), white);
    // Before the first point there is no tag.
    image.fill(white);
    {
        QPainter p(&image);
        s->DrawPlotValueTag(QRect(0, 0, 200, 60), p, true, 0, cfHex, 0, -50, 4000, -100);
    }
    EXPECT_TRUE(allWhite(image));
}

// A sampled square wave: 30 ticks at 200, 70 ticks at 0, a sample every 10 ticks.
TEST_F(SignalPlot, LevelAndCycleAnalysisOfASquareWave)
{
    auto s = plotSignal();
    std::vector<int64_t> times, states;
    for (int i = 0; i <= 200; ++i) {
        times.push_back(i * 10);
        states.push_back(((i % 10) >= 1 && (i % 10) <= 3 ? 200 : 0) | (i % 2 ? kSpare : 0));
    }
    s->Load(times, states);
    const int64_t end = 2000;
    struct
    {
        uint8_t id;
        QString text;
        int64_t ticks = -1; // a duration: the text is that of these ticks
    } cases[] = {
        {MM_CYCLEHIGH, "S1: 200"},    {MM_CYCLELOW, "S1: 0"},       {MM_AMPLITUDE, "S1: 200"},
        {MM_CYCLEMIN2MAX, "S1: 200"}, {MM_VALUEHIGHEST, "S1: 200"}, {MM_VALUELOWEST, "S1: 0"},
        {MM_VALUEAVERAGE, "S1: 0"},   {MM_CYCLEOVER, "S1: 0.00 %"}, {MM_DUTYHIGH, "S1: 30.00 %"},
        {MM_DUTYLOW, "S1: 70.00 %"},  {MM_CYCLEPERIOD, {}, 100},    {MM_CYCLEPERIODMAX, {}, 100},
        {MM_DURATIONHIGH, {}, 30},    {MM_DURATIONLOWMAX, {}, 70},
    };
    for (int scale : {1, 2}) {
        TimeScale = scale;
        s->ClearData();
        for (const auto &c : cases)
            EXPECT_EQ(plotMeasure(*s, 0, c.id, 0, end),
                      c.ticks < 0 ? c.text : "S1: " + fullTime(c.ticks))
                << int(c.id) << " scale " << scale;
        QString f;
        FormatFrequency(f, true, 1.0 / 100);
        EXPECT_EQ(plotMeasure(*s, 0, MM_CYCLEFREQUENCY, end, 0), "S1: " + f);
    }
    // Durations read in nanoseconds: at two ticks per nanosecond a 100-tick period is 50 ns.
    EXPECT_EQ(fullTime(100), QStringLiteral("50 ns"));
    EXPECT_EQ(plotMeasure(*s, 1, MM_AMPLITUDE, 0, end), QStringLiteral("S2: 200"));
    EXPECT_EQ(plotMeasure(*s, 0, MM_CYCLECOUNT, 0, end), QStringLiteral("S1: 19"));
    // Plot ids of other kinds, and plot sources of a signal not shown as a plot, give nothing.
    bool done = false;
    QString text;
    s->FormatPlotMeasure(0, 0, 0, 0, MM_TRANSITIONCOUNT, 0, end, end, text, done);
    EXPECT_FALSE(done);
    s->ShowAsPlot = false;
    int64_t mark = 0;
    s->ComputeMeasurement(0, 0, 0, end, 0xFF, MSRC_PLOT1, MM_AMPLITUDE, 0, done, text, mark);
    EXPECT_EQ(text, QStringLiteral("?"));
}

TEST_F(SignalPlot, NoResultWithoutCyclesOrPoints)
{
    auto s = plotSignal();
    s->Load({0, 10, 20, 30}, {5, 5 | kSpare, 5, 5 | kSpare});
    EXPECT_EQ(plotMeasure(*s, 0, MM_AMPLITUDE, 0, 30), QStringLiteral("S1: 0"));
    EXPECT_EQ(plotMeasure(*s, 0, MM_CYCLEUNDER, 0, 30), QStringLiteral("S1: 0.00 %"));
    EXPECT_EQ(plotMeasure(*s, 0, MM_CYCLECOUNT, 0, 30), QStringLiteral("S1:  - "));
    // One crossing of the mid level makes no cycle.
    s->Load({0, 10, 20, 30}, {0, 0 | kSpare, 200, 200 | kSpare});
    EXPECT_EQ(plotMeasure(*s, 0, MM_AMPLITUDE, 0, 30), QStringLiteral("S1: 200"));
    EXPECT_EQ(plotMeasure(*s, 0, MM_CYCLECOUNT, 0, 30), QStringLiteral("S1:  - "));
    // A sequence that marks no point leaves nothing to analyse.
    TPlotSeriesRec rec;
    s->GetPlotSeries(0, rec);
    rec.sequence = QStringLiteral(".");
    s->SetPlotSeries(0, rec);
    s->ClearData();
    EXPECT_EQ(plotMeasure(*s, 1, MM_AMPLITUDE, 0, 30), QStringLiteral("S2:  - "));
    // While a capture is processed, or without a selected hardware mode, nothing is
    // analysed and a cached result is not shown either.
    rec.sequence.clear();
    s->SetPlotSeries(0, rec);
    s->ClearData();
    for (bool *flag : {&CaptureProcessing, &DeviceModelSelected}) {
        const bool ready = *flag;
        EXPECT_EQ(plotMeasure(*s, 0, MM_AMPLITUDE, 0, 30), QStringLiteral("S1: 200"));
        *flag = !ready;
        EXPECT_EQ(plotMeasure(*s, 0, MM_AMPLITUDE, 0, 30), QStringLiteral("S1:  - "));
        EXPECT_EQ(plotMeasure(*s, 0, MM_CYCLEHIGH, 0, 30), QStringLiteral("S1:  - "));
        *flag = ready;
    }
    EXPECT_TRUE(s->ClearStatistics(4));
    EXPECT_FALSE(s->ClearStatistics(3));
}
