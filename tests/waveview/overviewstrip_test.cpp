/*
 * Checks the navigation strip on two levels. The plain tests give a TOverviewStrip a range and a
 * size, then read back its time-to-pixel mapping and hint text without a window. The window tests
 * use a whole view: paintStrip refreshes the tick slots and view window the strip keeps, and mouse
 * events sent to BirdBox must then move the axis centre or leave it alone. A changed marker or
 * zoom therefore needs a repaint before the next click.
 */
#include "wavewindowfixture.h"

#include "waveview/overviewstrip.h"

#include <QPainter>
#include <QTest>

namespace kel {
namespace {

TEST(OverviewStrip, MapsTheCaptureAndAViewBeyondItOntoTheWidth)
{
    struct Case
    {
        int64_t Center, Span, Time;
        int32_t Pixel;
    };
    // Data -3000..3000 on 601 pixels: 10 ticks per pixel while the view lies inside.
    const Case cases[] = {
        {0, 2000, -3000, 0},
        {0, 2000, 0, 300},
        {0, 2000, 3000, 600},
        {0, 2000, -9000, 1},
        {0, 2000, 9000, 600},
        {0, 2000, 15, 302},
        {0, 2000, 25, 302},
        // A view scrolled past the data end widens the overview to keep it visible.
        {5000, 2000, 6000, 600},
        {5000, 2000, 3000, 400},
    };
    // Half a pixel goes to the even neighbour: time 15 gives 3015 / 10 = 301.5 and 25 gives 302.5,
    // both pixel 302. Times outside the range are held at pixel 1 on the left and 600 on the
    // right. With centre 5000 the view ends at 6000, so 9000 ticks share 600 steps, 15 each, and
    // time 3000 lands on 6000 / 15 = 400.
    for (const Case &c : cases) {
        TOverviewStrip s;
        s.SetRange({true, -3000, 3000, c.Center, c.Span}, 601, 21);
        EXPECT_EQ(s.PixelOf(c.Time), c.Pixel) << c.Center << " " << c.Time;
    }
    TOverviewStrip s;
    s.SetRange({true, -3000, 3000, 0, 2000}, 601, 21);
    // TimeAt goes the other way at 10 ticks per pixel: pixel 451 gives 4510 - 3000 = 1510.
    EXPECT_EQ(s.TimeAt(300), 0);
    EXPECT_EQ(s.TimeAt(451), 1510);
}

TEST(OverviewStrip, HintsByDataAndPointer)
{
    TOverviewStrip s;
    s.SetRange({false, 0, 0, 0, 100}, 601, 21);
    EXPECT_EQ(s.Hint(5, 5), "(No Data to navigate)\r--------------------------------\r"
                            "Click:      Jump to point under Mouse in the Captured Data\r"
                            "CTRL+Click:      Jump to closest Marker under Mouse");
    s.SetRange({true, -3000, 3000, 0, 2000}, 601, 21);
    // Set by hand because nothing is painted here. It covers x 200 to 399 and y 5 to 14, so the
    // pointer at (300, 10) is inside and the drag line joins the hint.
    s.ViewWindow = QRect(200, 5, 200, 10);
    EXPECT_EQ(s.Hint(300, 10), "Click:      Jump to point under Mouse in the Captured Data\r"
                               "Click-n-Drag:      Scroll through Data from current location\r"
                               "CTRL+Click:      Jump to closest Marker under Mouse");
}

class OverviewWindowTest : public test::WaveWindowFixture
{
protected:
    void SetUp() override
    {
        WaveWindowFixture::SetUp();
        win->Axis().ZoomToRange(1000, -1000);
        win->Axis().SetCenterTime(0);
        paintStrip();
    }
    // Paints the strip as the widget would (the strip keeps its tick slots and window).
    QImage paintStrip()
    {
        QImage img(win->BirdBox->size(), QImage::Format_RGB32);
        QPainter p(&img);
        p.setFont(win->BirdBox->font());
        win->BirdBoxPaint(p);
        return img;
    }
    int stripX(int64_t Time) { return win->Overview.PixelOf(Time); }
    int64_t center() const { return win->Axis().CenterTime; }
};

TEST_F(OverviewWindowTest, ClicksJumpAndCtrlClickPicksTheNearestTick)
{
    ASSERT_EQ(win->BirdBox->height(), 21);
    markers.PlaceMarker(2, true, false, 1500);
    markers.ActivateMarker(2, 0, true); // split: the complement half at the same time
    // Only one half moves, so the two halves get separate ticks. The active half and the active
    // marker are then reset, so the checks below show that the click set them.
    markers.SetMarkerTime(2, false, -1500);
    markers.GetMarker(2)->shadowactive = false;
    markers.Active = -1;
    paintStrip();
    const int x = stripX(-1500);
    // Two pixels beside the tick still centres on exactly -1500, the marker's time and not the
    // time under the pointer.
    QTest::mouseClick(win->BirdBox, Qt::LeftButton, Qt::ControlModifier, QPoint(x + 2, 10));
    EXPECT_EQ(center(), -1500);
    EXPECT_EQ(markers.Active, 2);
    EXPECT_TRUE(markers.GetMarker(2)->shadowactive);
    // A plain click jumps to the point under the mouse.
    const int64_t target = win->Overview.TimeAt(x + 30);
    QTest::mouseClick(win->BirdBox, Qt::LeftButton, Qt::NoModifier, QPoint(x + 30, 10));
    EXPECT_EQ(center(), target);
    // Right and middle clicks never move the view.
    for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(win->BirdBox, b, Qt::NoModifier, QPoint(20, 10));
        EXPECT_EQ(center(), target);
    }
}

TEST_F(OverviewWindowTest, FarZoomShowsAPointerThatStillDrags)
{
    win->Axis().ZoomToRange(10, -10);
    win->Axis().SetCenterTime(0);
    paintStrip();
    EXPECT_EQ(win->Overview.ViewWindow.width(), 24);
    const QPoint p = win->Overview.ViewWindow.center();
    QTest::mousePress(win->BirdBox, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseMove(win->BirdBox, p + QPoint(50, 0));
    QTest::mouseRelease(win->BirdBox, Qt::LeftButton, Qt::NoModifier, p + QPoint(50, 0));
    // Dragging by 50 pixels moves the centre from 0 by 50 pixels' worth of ticks, with two pixels
    // of slack for rounding.
    EXPECT_NEAR(static_cast<double>(center()), 50 * win->Overview.TicksPerPixel,
                2 * win->Overview.TicksPerPixel);
}

TEST_F(OverviewWindowTest, WithoutDataShowsNoDataAndIgnoresClicks)
{
    CaptureDataValid = false;
    const QImage img = paintStrip();
    // The background is sampled near the right edge, away from the text; a different colour within
    // x 8 to 59 and y 4 to 16 counts as text.
    const QRgb bg = img.pixel(img.width() - 3, 10);
    bool text = false;
    for (int x = 8; x < 60 && !text; ++x)
        for (int y = 4; y < 17 && !text; ++y)
            text = img.pixel(x, y) != bg;
    EXPECT_TRUE(text);
    QTest::mouseClick(win->BirdBox, Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));
    EXPECT_EQ(center(), 0);
}

} // namespace
} // namespace kel
