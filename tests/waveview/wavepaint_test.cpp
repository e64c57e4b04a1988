#include "wavefixture.h"

#include "core/canvas.h"

namespace kel {
namespace {

using test::WaveViewFixture;

class WavePaintTest : public WaveViewFixture
{};

TEST_F(WavePaintTest, RowsAreDrawnOnlyWhenTheirCacheIsDirty)
{
    ASSERT_EQ(model.Signals()->Count(), 3);
    render();
    EXPECT_EQ(painter.DrawWaveCalls, 2); // the disabled row draws no waveform
    render();
    EXPECT_EQ(painter.DrawWaveCalls, 2);
    model.InvalidateRowCaches();
    render();
    EXPECT_EQ(painter.DrawWaveCalls, 4);
    model.Axis.ScrollDivisions(1); // another view start
    render();
    EXPECT_EQ(painter.DrawWaveCalls, 6);
    model.KeepRowCachesDirty = true; // dirty rows stay dirty
    render();
    EXPECT_EQ(painter.DrawWaveCalls, 6);
    model.InvalidateRowCaches();
    render();
    render();
    EXPECT_EQ(painter.DrawWaveCalls, 10);
}

TEST_F(WavePaintTest, ARowWhoseIndexIsBeingBuiltWaitsForIt)
{
    render();
    TSignal *count = man.GetSignal(1);
    count->IndexBuilding = true; // a paint pumped by the build's progress
    model.InvalidateRowCaches();
    render();
    EXPECT_EQ(painter.DrawWaveCalls, 3) << "only the clock row is drawn";
    render();
    EXPECT_EQ(painter.DrawWaveCalls, 3);
    count->IndexBuilding = false; // the build is done: its row is drawn at the next paint
    render();
    EXPECT_EQ(painter.DrawWaveCalls, 4);
}

TEST_F(WavePaintTest, DataBandGridAndCentreLine)
{
    const QImage image = render();
    const int y = rowTop(0) + GutterHeight + 1; // the band starts below the gutter
    EXPECT_EQ(image.pixel(x(-1550), rowTop(0) + 5), rgb(GetThemeColor(tciWindow)));
    EXPECT_EQ(image.pixel(x(-4000) + 3, y), rgb(GetThemeColor(tciWindow))); // before the data
    EXPECT_EQ(image.pixel(x(-1550), y), rgb(0x00402010));                   // in the data band
    EXPECT_EQ(image.pixel(x(4050), y), rgb(GetThemeColor(tciWindow)));      // after it
    EXPECT_EQ(image.pixel(x(-3000) - 1, y), rgb(GetThemeColor(tciWindow))); // its left edge
    EXPECT_EQ(image.pixel(x(-3000) + 1, y), rgb(0x00402010));
    // Division lines every 100 pixels from the centre, and the 3-pixel centre band.
    EXPECT_EQ(image.pixel(x(-2000), y), rgb(GetThemeColor(tciGrid)));
    EXPECT_EQ(image.pixel(model.Axis.CenterPixel - 1, y), rgb(GetThemeColor(tciGrid)));
    EXPECT_EQ(image.pixel(model.Axis.CenterPixel + 1, y), rgb(GetThemeColor(tciGrid)));
    EXPECT_EQ(model.Axis.CenterPixel, x(0));
}

TEST_F(WavePaintTest, BooleanRowShowsBothLevels)
{
    const QImage image = render();
    const int bandTop = rowTop(0) + GutterHeight;
    const int high = bandTop + 3, low = rowTop(1) - 3;
    const QRgb green = rgb(0x0000FF00);
    // Channel 0 is high from -2900 to -2800 and low from -2800 to -2700.
    EXPECT_EQ(image.pixel(x(-2850), high), green);
    EXPECT_EQ(image.pixel(x(-2750), low), green);
    EXPECT_NE(image.pixel(x(-2750), high), green);
    // Nothing of the waveform outside the capture.
    EXPECT_NE(image.pixel(x(-4000) + 3, high), green);
}

TEST_F(WavePaintTest, ANotReadyRowShowsItsStatusOnEveryPaint)
{
    const QImage image = render();
    int written = 0;
    const QRgb window = rgb(GetThemeColor(tciWindow));
    for (int px = model.Axis.WaveLeft + 4; px < model.Axis.WaveLeft + 150; ++px)
        for (int py = rowTop(2) + 2; py < rowTop(3) - 2; ++py)
            written += image.pixel(px, py) != window ? 1 : 0;
    EXPECT_GT(written, 50); // the status message box and its text
    EXPECT_EQ(render(), image);
}

TEST_F(WavePaintTest, MarkerLinesAndInstantMeasurement)
{
    TMarker *m = markers.GetMarker(2);
    m->enabled = true;
    m->time = 1550;
    m->color = 0x000000FF;
    model.Instant.NothingShown = false;
    model.Instant.Signal = model.Signals()->GetSignal(0);
    model.Instant.EdgeValid[0] = model.Instant.EdgeValid[1] = true;
    model.Instant.EdgeTime[0] = -2000;
    model.Instant.EdgeTime[1] = -1000;
    model.Instant.Text = QStringLiteral("1 us");
    const QImage image = render();
    int red = 0;
    for (int py = rowTop(0); py < rowTop(3); ++py)
        red += image.pixel(x(1550), py) == rgb(0x000000FF) ? 1 : 0;
    EXPECT_GT(red, 20); // a dashed line through every row
    // The dimension line of the measurement in the gutter of the measured row only.
    const QRgb ink = rgb(GetThemeColor(tciSignalBG));
    EXPECT_EQ(image.pixel(x(-1900), rowTop(0) + 8), ink);
    EXPECT_NE(image.pixel(x(-1900), rowTop(1) + 8), ink);
    EXPECT_EQ(model.Instant.EdgeX[0], x(-2000));
}

TEST_F(WavePaintTest, ValueColumnFollowsItsSource)
{
    // At the centre (time 0, entry 30) the counter holds 15; at time -2950 (entry 0) it is 0.
    const QRect cell(model.Axis.Columns[0].Width + model.Axis.Columns[1].Width +
                         model.Axis.Columns[2].Width,
                     rowTop(1), model.Axis.Columns[3].Width, model.DefaultRowHeight);
    model.ColumnValueSource = 0;
    const QImage centre = render().copy(cell);
    model.ColumnValueSource = 3; // the trigger, also time 0: the same value
    EXPECT_EQ(render().copy(cell), centre);
    model.ColumnValueSource = 2;
    model.Instant.MouseTime = -2950;
    EXPECT_NE(render().copy(cell), centre);
    model.ColumnValueSource = 1; // the active marker is the trigger: no time, "?"
    model.ActiveMarkerIndex = 0;
    EXPECT_NE(render().copy(cell), centre);
}

TEST_F(WavePaintTest, OffscreenViewLooksRight)
{
    markers.GetMarker(1)->enabled = true;
    markers.GetMarker(1)->time = -1000;
    markers.GetMarker(1)->otime = 1200;
    markers.GetMarker(1)->shadow = true;
    markers.GetMarker(1)->wf = model.Signals()->GetSignal(1);
    const QImage image = render();
    const QString path = qEnvironmentVariable("KEL_WAVEVIEW_PNG");
    if (!path.isEmpty())
        image.save(path);
    // The ruler's header is darkened; the time per division box is there.
    EXPECT_NE(image.pixel(x(0) + 30, 40), rgb(GetThemeColor(tciWindow)));
}

} // namespace
} // namespace kel
