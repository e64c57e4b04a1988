/*
 * Checks the conversion between times and pixels and everything that moves the view: zooming,
 * scrolling, resizing, placing the centre and stepping through the view history. The fixture lays
 * out an area 1003 pixels wide with a spy as listener, so a test can read the axis fields and also
 * count the notifications a call caused. Sample period and project loading are globals that the
 * axis reads, so the fixture resets the globals before each test. Most calls recompute the layout
 * themselves, but changes to the columns or the area width take effect only after RecalcTimeAxis.
 */
#include "waveview/wavetimeaxis.h"

#include "core/capturescale.h"
#include "core/shellglobals.h"
#include "core/zoomtable.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

// Records the axis callbacks: the centre times in order, the recalculations that asked for a
// notification, and the number of cache invalidations.
struct SpyListener : TWaveAxisListener
{
    void AxisCenterTimeChanged(int64_t Time) override { centreNotes.push_back(Time); }
    void AxisRecalculated(bool Notify) override { modified += Notify ? 1 : 0; }
    void AxisRowCachesInvalid() override { ++cachesInvalid; }
    std::vector<int64_t> centreNotes;
    int modified = 0;
    int cachesInvalid = 0;
};

class WaveTimeAxisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetCaptureScale();
        ResetShellGlobals();
        SamplePeriod = 1;
        axis.SetListener(&spy);
        axis.Columns = DefaultWaveColumns(1003);
        axis.AreaWidth = 1003; // waveform column 1003 - 266 - 3 = 734 pixels
        axis.SetZoomIndex(10);
        axis.RecalcTimeAxis(false);
        // The centre pixel is taken from the layout made by the first recalculation, and the
        // second one then computes the view around that pixel.
        axis.CenterPixel = axis.CenterGridX();
        axis.RecalcTimeAxis(false);
    }
    void TearDown() override { ResetCaptureScale(); }

    SpyListener spy;
    TWaveTimeAxis axis;
};

// The target is a tenth of the range, and the first division at least that long is chosen. A range
// of 71 gives 7, so 10 ns at index 3 is taken. A range of 70 goes straight to index 0, and the
// centre of 0 to 71 is rounded up to 36.
TEST_F(WaveTimeAxisTest, ZoomToRangePicksTheFirstIndexWhoseDivisionHoldsATenth)
{
    struct Case
    {
        int64_t t1, t2;
        int32_t zoom;
        int64_t centre;
    } cases[] = {
        {0, 70, 0, 35},
        {0, 71, 3, 36},      // target 7: 1, 2, 5, 10 ns per division
        {71, 0, 3, 36},      // swapped ends behave alike
        {-1000, 1000, 7, 0}, // target 200: 200 ns per division
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.t1 << ".." << c.t2);
        const int before = spy.cachesInvalid;
        axis.ZoomToRange(c.t1, c.t2);
        EXPECT_EQ(axis.ZoomIndex, c.zoom);
        EXPECT_EQ(axis.CenterTime, c.centre);
        EXPECT_EQ(axis.CenterPixel, axis.CenterGridX());
        // Zoom and centre both change, yet the row caches are invalidated just once per call.
        EXPECT_EQ(spy.cachesInvalid, before + 1);
    }
}

// The distance between these ends does not fit into 64 bits, so they have to be clamped before the
// range is computed.
TEST_F(WaveTimeAxisTest, ZoomToRangeClampsFarEnds)
{
    axis.ZoomToRange(INT64_MIN, INT64_MAX);
    EXPECT_EQ(axis.CenterTime, 0);
    EXPECT_EQ(axis.ZoomIndex, kZoomSteps - 1);
}

TEST_F(WaveTimeAxisTest, CentreTimeIsClampedAndNotifiedOnce)
{
    axis.SetCenterTime(ViewTimeLimit + 5);
    EXPECT_EQ(axis.CenterTime, ViewTimeLimit);
    ASSERT_EQ(spy.centreNotes.size(), 1u);
    EXPECT_EQ(spy.centreNotes[0], ViewTimeLimit);
    // Both calls end at the time already set, the second one after clamping, so the listener hears
    // nothing new.
    axis.SetCenterTime(ViewTimeLimit);
    axis.SetCenterTime(ViewTimeLimit + 99);
    EXPECT_EQ(spy.centreNotes.size(), 1u);
    axis.SetCenterTime(INT64_MIN);
    EXPECT_EQ(axis.CenterTime, -ViewTimeLimit);
}

TEST_F(WaveTimeAxisTest, ScrollStopsAtTheLimit)
{
    axis.SetCenterTime(ViewTimeLimit);
    spy.centreNotes.clear();
    axis.ScrollDivisions(1);
    // A scroll that cannot move the centre sends no notification.
    EXPECT_TRUE(spy.centreNotes.empty());
    axis.SetCenterTime(ViewTimeLimit - 1);
    axis.ScrollDivisions(1);
    EXPECT_EQ(axis.CenterTime, ViewTimeLimit);
    axis.SetCenterTime(0);
    axis.ScrollDivisions(10); // one screen
    EXPECT_EQ(axis.CenterTime, axis.Span);
    axis.ScrollDivisions(-3);
    // The product is formed before the division: with a Span of 25, three divisions are 75 / 10 =
    // 7, not 3 * 2 = 6.
    EXPECT_EQ(axis.CenterTime, axis.Span - 3 * axis.Span / 10);
}

// Whatever the zoom index asks for, the span does not fall below ten sample periods. At a period
// of 10, index 0 therefore shows 100. An index below zero must keep to the same floor.
TEST_F(WaveTimeAxisTest, FinestZoomKeepsTenSamplePeriodsPerScreen)
{
    for (int32_t period : {1, 4, 10, 25, 1000}) {
        SCOPED_TRACE(period);
        SamplePeriod = period;
        axis.SetZoomIndex(0);
        EXPECT_GE(axis.Span, 10 * period);
        axis.SetZoomIndex(-4);
        EXPECT_GE(axis.Span, 10 * period);
    }
    SamplePeriod = 10;
    axis.SetZoomIndex(0);
    EXPECT_EQ(axis.Span, 100);
}

// PixelOfTime counts from the left edge of the waveform column and returns sentinels for times
// outside the view, so WaveLeft is added where a result is compared with CenterPixel.
// ClampedPixelOfTime takes and returns positions in the whole area, and puts times outside the
// view a given margin beyond the edge.
TEST_F(WaveTimeAxisTest, PixelsOfTimesAndTheirSentinels)
{
    axis.SetCenterTime(0);
    const int32_t left = axis.WaveLeft;
    EXPECT_EQ(axis.WaveWidth, 734);
    EXPECT_EQ(axis.PixelOfTime(axis.ViewStart - 1), PixelLeftOfView);
    EXPECT_EQ(axis.PixelOfTime(axis.ViewStart + axis.Span + 1), PixelRightOfView);
    EXPECT_NEAR(axis.PixelOfTime(axis.ViewStart), 0, 1);
    EXPECT_EQ(axis.PixelOfTime(0), axis.CenterPixel - left);
    EXPECT_EQ(axis.ClampedPixelOfTime(left, axis.WaveRight, 10, axis.ViewStart - 1), left - 10);
    EXPECT_EQ(axis.ClampedPixelOfTime(left, axis.WaveRight, 10, INT64_MAX), axis.WaveRight + 10);
    int32_t x = 7;
    // Beyond TimeLimit the call fails and leaves x as it was. A time that is merely off the screen
    // still gets a pixel, here a negative one.
    EXPECT_FALSE(axis.TryPixelOfTime(x, TimeLimit + 1));
    EXPECT_EQ(x, 7);
    EXPECT_TRUE(axis.TryPixelOfTime(x, axis.ViewStart - axis.Span));
    EXPECT_LT(x, 0);
    // Times from pixels round trip within a pixel and clamp at the limit.
    for (int32_t px : {left, left + 1, axis.CenterPixel, axis.WaveRight - 1}) {
        const int64_t t = axis.TimeAtPixel(px);
        EXPECT_NEAR(axis.PixelOfTime(t) + left, px, 1);
    }
    // At the largest centre time and the coarsest zoom, a far-off mouse position must stop at
    // TimeLimit.
    axis.SetCenterTime(ViewTimeLimit);
    axis.SetZoomIndex(kZoomSteps - 1);
    axis.RecalcTimeAxis(false);
    EXPECT_EQ(axis.TimeAtMouseX(2'000'000'000), TimeLimit);
}

// Entries 0 and 5 both hold the centre line. Entries 1 to 4 run from there to the left, 6 to 9 to
// the right, and 10 is the right edge.
TEST_F(WaveTimeAxisTest, DivisionLinesAndSnapping)
{
    const auto &g = axis.GridLines;
    EXPECT_EQ(g[0], g[5]);
    EXPECT_EQ(g[0], axis.WaveLeft + axis.WaveWidth / 2);
    EXPECT_EQ(g[10], axis.WaveRight);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_LT(g[size_t(k)], g[size_t(k - 1)]);
        EXPECT_GT(g[size_t(5 + k)], g[size_t(4 + k)]);
    }
    int32_t x = g[7] + 8; // within Round(734 / 100) + 1 = 8
    EXPECT_TRUE(axis.SnapToGridLine(x));
    EXPECT_EQ(x, g[7]);
    x = g[7] + 20;
    EXPECT_FALSE(axis.SnapToGridLine(x));
}

// The waveform column wants 150 pixels. The name and value columns start with 200 together and
// give up the missing 19, ending at 110 + 71 = 181.
TEST_F(WaveTimeAxisTest, ColumnFittingGivesPixelsFromTheWidestSizableColumn)
{
    axis.Columns = DefaultWaveColumns(400);
    axis.AreaWidth = 400; // 400 - 266 - 3 = 131: 19 pixels short
    axis.RecalcTimeAxis(false);
    EXPECT_EQ(axis.Columns[5].Width, 150);
    // The two sizable columns take turns, since the last giver is passed over.
    EXPECT_EQ(axis.Columns[1].Width, 110);
    EXPECT_EQ(axis.Columns[3].Width, 71);

    // Only a few pixels above the minimum sum, name and value at their minimum: no
    // candidate, so the waveform column stays short.
    axis.Columns = DefaultWaveColumns(338);
    axis.Columns[1].Width = 60;
    axis.Columns[3].Width = 60;
    axis.AreaWidth = 338;
    axis.RecalcTimeAxis(false);
    // This gives 149, one pixel short of the wanted 150.
    EXPECT_EQ(axis.Columns[5].Width, 338 - 186 - 3);
    EXPECT_EQ(axis.Columns[1].Width, 60);
}

// The centre time is kept while its pixel moves with the new width. Width 0 must leave the last
// layout in place.
TEST_F(WaveTimeAxisTest, ResizeKeepsTheCentreTime)
{
    axis.SetCenterTime(12345);
    axis.AreaResized(1400);
    EXPECT_EQ(axis.CenterTime, 12345);
    EXPECT_EQ(axis.WaveWidth, 1400 - 266 - 3);
    EXPECT_EQ(axis.PixelOfTime(12345) + axis.WaveLeft, axis.CenterPixel);
    axis.AreaResized(0); // an empty area ends before recomputing
    EXPECT_EQ(axis.WaveWidth, 1400 - 266 - 3);
}

// A time outside the view puts the centre pixel on the nearer edge of the waveform column.
TEST_F(WaveTimeAxisTest, PlaceCenterAtMovesTheCentrePixel)
{
    axis.PlaceCenterAt(false, axis.ViewStart - 5);
    EXPECT_EQ(axis.CenterPixel, axis.WaveLeft);
    axis.PlaceCenterAt(false, axis.ViewStart + axis.Span * 2);
    EXPECT_EQ(axis.CenterPixel, axis.WaveRight);
}

// Three steps back from 5000 show 2000. The zoom then drops the three newer entries and adds its
// own, so the count is 5 - 3 + 1 = 3, and a step forward finds nothing to show.
TEST_F(WaveTimeAxisTest, HistoryBackThenZoomDropsNewerEntries)
{
    for (int i = 1; i <= 5; ++i)
        axis.SetCenterTime(i * 1000);
    const TViewHistory &h = axis.History;
    EXPECT_EQ(h.Count, 5);
    for (int i = 0; i < 3; ++i)
        axis.StepViewHistory(false);
    EXPECT_EQ(axis.CenterTime, 2000);
    EXPECT_EQ(h.BackCount, 3);
    axis.ZoomIn();
    EXPECT_EQ(h.BackCount, 0);
    EXPECT_EQ(h.Count, 3);
    EXPECT_EQ(h.View, h.Write);
    const int64_t centre = axis.CenterTime;
    const int32_t zoom = axis.ZoomIndex;
    axis.StepViewHistory(true);
    EXPECT_EQ(axis.CenterTime, centre);
    EXPECT_EQ(axis.ZoomIndex, zoom);
}

TEST_F(WaveTimeAxisTest, HistoryBackStopsAtTheOldestEntry)
{
    for (int i = 1; i <= 3; ++i)
        axis.SetCenterTime(i * 1000);
    for (int i = 0; i < 10; ++i)
        axis.StepViewHistory(false);
    // Three recorded changes allow three steps back, the last of them to the starting view at time
    // 0; the other seven steps do nothing.
    EXPECT_EQ(axis.History.BackCount, 3);
    EXPECT_EQ(axis.CenterTime, 0);
    // Steps shown from the history record nothing.
    EXPECT_EQ(axis.History.Count, 3);
    axis.StepViewHistory(true);
    EXPECT_EQ(axis.CenterTime, 1000);
}

TEST_F(WaveTimeAxisTest, HistoryCountIsBoundedByTheRing)
{
    for (int i = 1; i <= 600; ++i)
        axis.SetCenterTime(i);
    // After 600 changes the count stays at 255, and Write points at the newest entry.
    EXPECT_EQ(axis.History.Count, 255);
    EXPECT_EQ(axis.History.Entries[size_t(axis.History.Write)].CenterTime, 600);
    // While a project is loading, a centre change is not recorded, so the newest entry is still
    // 600.
    ProjectLoading = true;
    axis.SetCenterTime(-1);
    ProjectLoading = false;
    EXPECT_EQ(axis.History.Entries[size_t(axis.History.Write)].CenterTime, 600);
}

} // namespace
} // namespace kel
