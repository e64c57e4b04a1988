/*
 * Checks how the quick measurement under the mouse is kept up to date and how its overlay is laid
 * out. The first fixture passes hand-made mouse inputs to UpdateInstantMeasure, with signals that
 * return scripted edges and a view that only logs repaint requests. The measurement record and the
 * log carry over from one move to the next, so the order of moves matters, and take() must empty
 * the log before a step whose repaints are checked on their own. The second fixture fills the edge
 * times itself and checks the pixel geometry that LayoutInstantOverlay returns.
 */
#include "waveview/instantmeasure.h"

#include "core/canvas.h"
#include "core/capturebuilder.h"
#include "core/capturescale.h"
#include "core/shellglobals.h"
#include "signals/signaltypes.h"
#include "waveview/wavetimeaxis.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

// A signal over a small capture whose quick measurement reports scripted edges.
class MeasuredSignal : public TSignal
{
public:
    MeasuredSignal(TLAData &Data, const QString &SignalName)
        : TSignal(QStringLiteral("Boolean"), false)
    {
        Name = SignalName;
        LAData = &Data;
        SetBitMask(1);
        SetDataValid(true);
        SetEnabled(true);
    }
    // The return value tells the caller how many of the three edges count. With EdgeCount at 2 the
    // third time, 300, is still written, yet EdgeValid[2] stays false.
    int32_t QuickMeasureAt(int64_t &T1, QString &Text, int64_t &T3, int64_t &T2, int64_t Range,
                           int64_t Time) override
    {
        LastRange = Range;
        (void)Time;
        T1 = Edges[0], T2 = Edges[1], T3 = Edges[2];
        Text = QStringLiteral("12 ns");
        return EdgeCount;
    }
    int32_t EdgeCount = 2;
    int64_t Edges[3] = {100, 200, 300};
    int64_t LastRange = 0;
};

struct RepaintSpy : TInstantMeasureView
{
    // A whole-view repaint is logged as -1, which cannot be confused with a row number, so one
    // list keeps both kinds of request in order.
    void RepaintWholeView() override { log.push_back(-1); }
    void RedrawWaveCell(int32_t Row) override { log.push_back(Row); }
    std::vector<int32_t> take() { return std::exchange(log, {}); }
    std::vector<int32_t> log;
};

class InstantMeasureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetShellGlobals();
        ResetCaptureScale();
        builder.Load({-100, 0, 100, 200}, {0, 1, 0, 1});
        // The signals are constructed with the fixture, before Load runs, so their status is
        // refreshed once the capture is there.
        a.UpdateStatus();
        b.UpdateStatus();
    }
    void TearDown() override { ResetCaptureScale(); }
    void move(TSignal *S, int32_t Row, bool Shift = false, int64_t Time = 150)
    {
        TInstantMeasureInput in;
        in.Signal = S;
        in.Row = Row;
        in.Shift = Shift;
        in.Time = Time;
        in.CaptureValid = true;
        in.Span = 10000;
        in.SamplePeriod = 10;
        UpdateInstantMeasure(data, in, spy);
    }

    // Must stay declared before the signals: they take its data in their initialisers, and they
    // are destroyed before it.
    test::CaptureBuilder builder;
    MeasuredSignal a{builder.Data(), QStringLiteral("A")};
    MeasuredSignal b{builder.Data(), QStringLiteral("B")};
    TInstantMeasureData data;
    RepaintSpy spy;
};

TEST_F(InstantMeasureTest, MeasuresTheSignalUnderTheMouse)
{
    move(&a, 2);
    EXPECT_FALSE(data.NothingShown);
    EXPECT_EQ(data.Signal, &a);
    EXPECT_EQ(data.Row, 2);
    EXPECT_EQ(data.SignalName, QStringLiteral("A"));
    EXPECT_TRUE(data.EdgeValid[0] && data.EdgeValid[1]);
    EXPECT_FALSE(data.EdgeValid[2]);
    EXPECT_EQ(data.EdgeTime[1], 200);
    EXPECT_EQ(data.Text, QStringLiteral("12 ns"));
    EXPECT_EQ(data.MouseTime, 150);
    EXPECT_EQ(spy.take(), std::vector<int32_t>{2});
    EXPECT_EQ(a.LastRange, 50); // half a ruler tick: Round(10000 / 200)
}

TEST_F(InstantMeasureTest, ToleranceIsAtLeastHalfASampleInTicks)
{
    TimeScale = 2; // the sample period in ticks alone decides, not times the time scale
    // Span / 200 is 5 here and so is half the sample period. If the time scale of 2 entered the
    // sum, the result would be 10.
    EXPECT_EQ(InstantMeasureTolerance(1000, 10), 5);
    EXPECT_EQ(InstantMeasureTolerance(20000, 10), 100);
    EXPECT_EQ(InstantMeasureTolerance(1000, 5), 5);
}

TEST_F(InstantMeasureTest, RepaintsOnlyWhatChanged)
{
    move(&a, 1);
    spy.take();
    // Onto B without Shift: A's cell is redrawn to hide it, then B's row only.
    move(&b, 4);
    EXPECT_EQ(spy.take(), (std::vector<int32_t>{1, 4}));
    // The same signal and row again: the row is still redrawn, but there is no old cell to hide.
    move(&b, 4);
    EXPECT_EQ(spy.take(), std::vector<int32_t>{4});
    // With Shift every move repaints the whole view; releasing it repaints once more.
    move(&a, 1, true);
    move(&a, 1, true);
    EXPECT_EQ(spy.take(), (std::vector<int32_t>{-1, -1}));
    move(&a, 1, false);
    EXPECT_EQ(spy.take(), std::vector<int32_t>{-1});
}

TEST_F(InstantMeasureTest, ANotReadySignalOrNoCaptureClearsTheMeasurement)
{
    move(&a, 1);
    // The pin is set on the signal, and the next move carries it into the record.
    a.InstantPinned = true;
    move(&a, 1);
    ASSERT_TRUE(data.Pinned);
    a.SetEnabled(false);
    spy.take();
    move(&a, 1, false, 170);
    EXPECT_TRUE(data.NothingShown);
    EXPECT_EQ(data.Row, -1);
    EXPECT_EQ(data.Text, QStringLiteral("?"));
    EXPECT_FALSE(a.InstantPinned); // the pin is released at the mouse time
    EXPECT_EQ(a.InstantPinTime, 170);
    EXPECT_EQ(spy.take(), std::vector<int32_t>{1});

    a.SetEnabled(true);
    move(&a, 1);
    TInstantMeasureInput none;
    // This input sets nothing but the time. It clears the measurement but its mouse time is taken,
    // which is why 5 is still there after the busy update with 99.
    none.Time = 5;
    UpdateInstantMeasure(data, none, spy);
    EXPECT_TRUE(data.NothingShown);
    // Busy: not even the mouse time is taken.
    none.Busy = true;
    none.Time = 99;
    UpdateInstantMeasure(data, none, spy);
    EXPECT_EQ(data.MouseTime, 5);
}

TEST_F(InstantMeasureTest, NoEdgesClearsAShownMeasurement)
{
    move(&a, 1);
    // The signal goes on writing its edge times and "12 ns", so the zero count alone must clear
    // the record.
    a.EdgeCount = 0;
    move(&a, 1);
    EXPECT_FALSE(data.EdgeValid[0]);
    EXPECT_EQ(data.Text, QStringLiteral("?"));
}

class InstantOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetCaptureScale();
        SamplePeriod = 1;
        axis.Columns = DefaultWaveColumns(1269);
        axis.AreaWidth = 1269; // 1000-pixel waveform column, one tick per pixel
        // Ten ticks fall on each pixel, so edges 1000 ticks apart are laid out 100 pixels apart.
        axis.SetZoomIndex(9);  // 1 us per division: span 10,000
        axis.RecalcTimeAxis(false);
        // The centre is taken from the axis as first calculated, and the second calculation then
        // applies it.
        axis.CenterPixel = axis.CenterGridX();
        axis.RecalcTimeAxis(false);
        d.EdgeValid[0] = d.EdgeValid[1] = true;
    }
    void TearDown() override { ResetCaptureScale(); }
    TInstantOverlay layout(int64_t T1, int64_t T2, int32_t TextWidth = 30)
    {
        d.EdgeTime[0] = T1;
        d.EdgeTime[1] = T2;
        return LayoutInstantOverlay(d, axis, QRect(axis.WaveLeft, 50, axis.WaveWidth, 40),
                                    TextWidth, 12);
    }
    TWaveTimeAxis axis;
    TInstantMeasureData d;
};

TEST_F(InstantOverlayTest, TextBetweenFarEndsBesideCloseOnes)
{
    TInstantOverlay o = layout(0, 1000); // 100 pixels apart
    EXPECT_TRUE(o.TextInside);
    EXPECT_TRUE(o.DrawLine);
    EXPECT_FALSE(o.ArrowsInward);
    EXPECT_EQ(o.X2 - o.X1, 100);
    EXPECT_EQ(o.Backdrop, RectLTRB(o.X1 - 12, 50, o.X2 + 12, 66));

    o = layout(0, 50); // 5 pixels apart: no line, inward heads, text beside
    EXPECT_FALSE(o.TextInside);
    EXPECT_FALSE(o.DrawLine);
    EXPECT_TRUE(o.ArrowsInward);
    EXPECT_FALSE(o.TextRight);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1: the text ends exactly
    // where the left edge begins.
    EXPECT_EQ(o.TextRect.right() + 1, o.X1);
    EXPECT_EQ(o.Backdrop.left(), o.X1 - 12 - 30);

    o = layout(0, 300, 60); // 30 pixels apart, text too wide: one line, text outside
    EXPECT_TRUE(o.DrawLine);
    EXPECT_FALSE(o.TextInside);

    // The view starts near -5000, so the first edge is about one pixel in, and the 12 + 30 pixels
    // needed on the left are not available.
    o = layout(-4990, -4900); // near the left edge: text and backdrop go right
    EXPECT_TRUE(o.TextRight);
    EXPECT_EQ(o.TextRect.left(), o.X2);

    // One invalid edge of the pair is enough to hide the overlay.
    d.EdgeValid[0] = false;
    EXPECT_FALSE(layout(0, 10).Visible);
}

} // namespace
} // namespace kel
