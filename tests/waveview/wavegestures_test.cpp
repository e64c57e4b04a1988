/*
 * Sends synthetic mouse events to the waveform window's paint box and checks what a gesture leaves
 * in the markers, the time axis, the cursor and the window's mouse state. Times and grid rows
 * become pixels through the window's own axis and row layout, so a test can aim at a "clk" edge on
 * a known multiple of 100 ticks. A gesture runs as press, move, release, and the pressed buttons
 * are remembered between these calls. Auto-repeat is advanced by ticking the parrot by hand
 * instead of waiting. Hooks and flags shared by the whole program are set inside the tests that
 * need them.
 */
#include "wavewindowfixture.h"

#include "core/shellglobals.h"
#include "coreui/screencursors.h"
#include "waveview/waveareas.h"
#include "windows/parrot.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

namespace kel {
namespace {

// The window over -1000..1000 ticks (about 2 ticks per pixel); edges of "clk" every 100 ticks.
class WaveGestureTest : public test::WaveWindowFixture
{
protected:
    void SetUp() override
    {
        WaveWindowFixture::SetUp();
        win->Parrot = &parrot;
        // The later end of the range is passed first. The render follows both axis calls, so the
        // drawn view matches the axis from which px() takes its positions.
        win->Axis().ZoomToRange(1000, -1000);
        win->Axis().SetCenterTime(0);
        win->RenderView();
    }
    void TearDown() override
    {
        // The parrot is a member of this class and so is destroyed before the members of the base
        // class. The window must let go of the pointer while the parrot still exists.
        win->Parrot = nullptr;
        WaveWindowFixture::TearDown();
    }
    // Paint-box positions of a time and of the middle of a grid row (1 "clk", 2 "count").
    int px(int64_t Time) { return win->MouseXOfTime(Time); }
    int py(int GridRow)
    {
        // Row heights can differ, so the middle comes from the row's own height. Grid row 0 is the
        // strip with the marker flags, which puts "clk" at 1 although it is signal 0.
        return win->GridRect.top() + rowY(GridRow) + win->Rows[size_t(GridRow)].height / 2;
    }
    QPoint at(int64_t Time, int GridRow) { return QPoint(px(Time), py(GridRow)); }
    void press(Qt::MouseButton B, QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier)
    {
        held |= B;
        QTest::mousePress(win->CRTbox, B, M, P);
    }
    // A move with the buttons held since the last press and the given keys.
    void move(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier)
    {
        // A move reports no changed button, only the state of those held. Without the held set the
        // window would see a plain hover, which is what a move after the last release is meant to
        // be.
        QMouseEvent e(QEvent::MouseMove, QPointF(P), QPointF(win->CRTbox->mapToGlobal(P)),
                      Qt::NoButton, held, M);
        QApplication::sendEvent(win->CRTbox, &e);
    }
    void release(Qt::MouseButton B, QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier)
    {
        // The button leaves the set before the event goes out, matching Qt's rule that a release
        // no longer lists its own button as held.
        held &= ~Qt::MouseButtons(B);
        QTest::mouseRelease(win->CRTbox, B, M, P);
    }
    int64_t center() const { return win->Axis().CenterTime; }

    TParrot parrot;
    Qt::MouseButtons held;
};

TEST_F(WaveGestureTest, DraggedMarkerSnapsToTheNextEdgeInItsDirectionUnlessCtrl)
{
    struct Case
    {
        const char *Name;
        int64_t To;
        Qt::KeyboardModifiers Mods;
        // A negative value means that no edge is expected and the marker must stay at the time
        // under the release pixel.
        int64_t Lands;
    };
    const Case cases[] = {
        {"right, past the nearest edge", 240, Qt::NoModifier, 300},
        {"right, before the nearest edge", 180, Qt::NoModifier, 200},
        {"ctrl keeps the release point", 240, Qt::ControlModifier, -1},
    };
    for (const Case &c : cases) {
        markers.PlaceMarker(2, true, false, 0);
        const QPoint start = at(0, 1);
        press(Qt::LeftButton, start, c.Mods);
        // The pointer advances in steps of 20 ticks, about 10 pixels, so the drag has a clear
        // rightward direction. At 240 the nearest edge is 200, but the next one to the right is
        // 300; at 180 both rules give 200.
        for (int64_t t = 20; t <= c.To; t += 20)
            move(at(t, 1), c.Mods);
        const QPoint end = at(c.To, 1);
        // A pixel spans about 2 ticks, so the time under the release pixel need not be exactly
        // 240. It is read back from the axis to compare with what the window itself will compute.
        const int64_t released = win->Axis().TimeAtMouseX(end.x());
        release(Qt::LeftButton, end, c.Mods);
        EXPECT_EQ(markers.GetMarker(2)->time, c.Lands < 0 ? released : c.Lands) << c.Name;
        EXPECT_EQ(win->Model().DraggedMarker, -1) << c.Name;
        EXPECT_EQ(markers.GetMarker(2)->wf, list().GetSignal(0)) << c.Name;
    }
}

TEST_F(WaveGestureTest, MarkerDraggedFromItsFlagWaitsUntilThePointerLeavesIt)
{
    markers.PlaceMarker(3, true, false, -500);
    // Flags sit in slots 16 pixels wide from the left of the waveform column, so flag 3 has its
    // middle at 3 * 16 + 8 = 56. This position is unrelated to the marker's time of -500.
    const int flagX = win->GridRect.left() + win->Columns[WaveColumn].left + 3 * 16 + 8;
    const int flagY = win->GridRect.top() + rowY(0) + 6;
    press(Qt::LeftButton, QPoint(flagX, flagY));
    EXPECT_EQ(win->Mouse.GrabbedMarker, 3);
    move(QPoint(flagX + 20, flagY + 3)); // right and only 3 down: still on the flag
    EXPECT_EQ(win->Mouse.DraggedMarker, -1);
    EXPECT_EQ(markers.GetMarker(3)->time, -500);
    // The press was 6 pixels below the top of the flag row, so this point is 14 below it. Leaving
    // downwards turns the grabbed marker into a dragged one; the sideways move before it did not.
    move(QPoint(flagX + 20, flagY + 8));
    EXPECT_EQ(win->Mouse.DraggedMarker, 3);
    move(at(-120, 1));
    release(Qt::LeftButton, at(-120, 1));
    EXPECT_EQ(markers.GetMarker(3)->time, -100);
}

TEST_F(WaveGestureTest, RightDragDecidesItsDirectionAndNeverOpensTheMenu)
{
    struct Case
    {
        int Dx, Dy;
        bool Vertical;
        bool CenterMoves;
    };
    // Mostly downward movement picks the vertical scroll and 6 pixels sideways the horizontal one.
    // At (2, 3) neither is chosen yet, so the centre stays and the context menu is not suppressed.
    const Case cases[] = {{3, 10, true, false}, {6, 0, false, true}, {2, 3, false, false}};
    for (const Case &c : cases) {
        win->Axis().SetCenterTime(0);
        SkipNextContextMenu = false;
        const QPoint p = at(0, 2);
        press(Qt::RightButton, p);
        move(p + QPoint(c.Dx, c.Dy));
        EXPECT_EQ(win->Mouse.ScrollVertical, c.Vertical) << c.Dx << "," << c.Dy;
        EXPECT_EQ(SkipNextContextMenu, c.Vertical || c.CenterMoves) << c.Dx << "," << c.Dy;
        // The content follows the pointer: 6 pixels to the right at about 2 ticks each bring
        // earlier times in, so the centre goes to about -12.
        if (c.CenterMoves)
            EXPECT_EQ(center(), -RoundTime(c.Dx * win->Axis().TimePerPixel));
        else
            EXPECT_EQ(center(), 0);
        release(Qt::RightButton, p + QPoint(c.Dx, c.Dy));
    }
}

// The drag scroll shows the program's hand cursors on the grid while it decides and scrolls.
TEST_F(WaveGestureTest, RightDragShowsTheHandCursorsOfItsDirection)
{
    // All three hands report the same shape, Qt::BitmapCursor, so they can be told apart just by
    // comparing their pixels as images.
    const auto shown = [this] { return win->CRTbox->cursor().pixmap().toImage(); };
    const auto drawn = [](int32_t Cursor) { return ScreenCursor(Cursor).pixmap().toImage(); };
    const std::pair<QPoint, int32_t> cases[] = {
        {QPoint(2, 3), wcHandXY}, {QPoint(6, 0), wcHandX}, {QPoint(3, 10), wcHandY}};
    for (const auto &[delta, cursor] : cases) {
        SCOPED_TRACE(ScreenCursorName(cursor).toStdString());
        const QPoint p = at(0, 2);
        press(Qt::RightButton, p);
        move(p + delta);
        EXPECT_EQ(win->CRTbox->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(shown(), drawn(cursor));
        release(Qt::RightButton, p + delta);
    }
}

TEST_F(WaveGestureTest, ZoomBoxZoomsOnlyPastItsThreshold)
{
    // The span is the measure of zooming here. A drag of 4 pixels must leave it as it was, while
    // one of 100 pixels must shrink it and take the band away again on release.
    const int64_t span = win->Axis().Span;
    const QPoint p = at(-300, 2);
    press(Qt::LeftButton, p);
    move(p + QPoint(4, 0));
    release(Qt::LeftButton, p + QPoint(4, 0));
    EXPECT_EQ(win->Axis().Span, span);

    press(Qt::LeftButton, p);
    move(p + QPoint(40, 0));
    EXPECT_TRUE(win->Model().ZoomBandShown);
    EXPECT_EQ(win->Mouse.Cursor, wcZoom);
    move(p + QPoint(100, 0));
    release(Qt::LeftButton, p + QPoint(100, 0));
    EXPECT_LT(win->Axis().Span, span);
    EXPECT_FALSE(win->Model().ZoomBandShown);
}

TEST_F(WaveGestureTest, ClickNearAnEdgeCentresExactlyOnIt)
{
    // About two pixels right of the edge at 100. With a span near 2000 the snap distance is about
    // 40 ticks, so this point lies well inside it.
    const int64_t near = 100 + 2 * static_cast<int64_t>(win->Axis().TimePerPixel);
    // Edge within span / 50: the centre is the edge itself.
    win->Axis().SetCenterTime(0);
    press(Qt::LeftButton, at(near, 1));
    release(Qt::LeftButton, at(near, 1));
    EXPECT_EQ(center(), 100);
    // Ctrl: the clicked time itself.
    win->Axis().SetCenterTime(0);
    const QPoint p = at(near, 1);
    // Read before the click, because centring the view changes which time lies under the same
    // pixel.
    const int64_t clicked = win->Axis().TimeAtMouseX(p.x());
    press(Qt::LeftButton, p, Qt::ControlModifier);
    release(Qt::LeftButton, p, Qt::ControlModifier);
    EXPECT_EQ(center(), clicked);
}

TEST_F(WaveGestureTest, MiddleClickMeasuresUntilTheNextClickWhichDoesNothingElse)
{
    std::vector<int32_t> dyn;
    MarkerWindowHooks.SendToWindows = [&](uint32_t Msg, int32_t, int32_t L) {
        if (Msg == WM_KM_DYNMEASURE)
            dyn.push_back(L);
    };
    std::vector<std::pair<int64_t, int64_t>> ranges;
    // Collects the reported ranges, so a test can look at the latest one after each event. The
    // press alone must already have produced a range.
    win->OnQuickMeasure = [&](TSignal *, int64_t A, int64_t B) { ranges.push_back({A, B}); };
    const QPoint p = at(102, 1);
    press(Qt::MiddleButton, p);
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.back().first, 100); // snapped to the edge within span / 100
    release(Qt::MiddleButton, p);
    // No button is held any more, so the measurement follows a plain hover. The far end snaps as
    // well: 510 is within about 20 ticks of the edge at 500.
    move(at(510, 1));
    EXPECT_EQ(ranges.back().first, 100);
    EXPECT_EQ(ranges.back().second, 500);
    EXPECT_TRUE(win->Mouse.Tracking);
    // The measured signal keeps the measurement for the measurement windows.
    EXPECT_EQ(list().GetSignal(0)->QuickMeasureStart, 100);
    EXPECT_EQ(list().GetSignal(0)->QuickMeasureEnd, 500);
    // The next click ends it and does not centre the view.
    press(Qt::LeftButton, at(520, 1));
    release(Qt::LeftButton, at(520, 1));
    EXPECT_FALSE(win->Mouse.Measuring);
    EXPECT_FALSE(win->Model().Quick.Shown);
    ASSERT_FALSE(dyn.empty());
    EXPECT_EQ(dyn.front(), 2);
    EXPECT_EQ(dyn.back(), 1);
    // The hook is shared by the whole program and refers to a local vector, so it has to be
    // emptied before the test returns.
    MarkerWindowHooks = {};
    EXPECT_EQ(center(), 0);
}

TEST_F(WaveGestureTest, HoverHintsAndRightClicksOnFlags)
{
    const QPoint name(win->GridRect.left() + win->Columns[1].left + 90, py(1));
    int hotMessages = 0;
    MarkerWindowHooks.SendToWindows = [&](uint32_t Msg, int32_t, int32_t) {
        hotMessages += Msg == WM_KM_HOTSIGNALCHANGED;
    };
    move(name);
    // Still on the same row, so this second move must not send another message.
    move(name + QPoint(5, 0));
    EXPECT_EQ(man.HotSignal, list().GetSignal(0));
    EXPECT_EQ(hotMessages, 1); // once per change of row
    MarkerWindowHooks = {};
    EXPECT_EQ(win->CRTbox->toolTip(), QStringLiteral(" Click to Edit Signal Properties"));
    win->ShowHints = false;
    move(name + QPoint(0, win->Rows[1].height));
    EXPECT_EQ(win->CRTbox->toolTip(), QString());
    win->ShowHints = true;

    struct Case
    {
        int Flag;
        bool Skips;
    };
    for (const Case c : {Case{2, true}, Case{0, false}, Case{7, true}}) {
        SkipNextContextMenu = false;
        const QPoint flag(win->GridRect.left() + win->Columns[WaveColumn].left + c.Flag * 16 + 8,
                          win->GridRect.top() + rowY(0) + 6);
        press(Qt::RightButton, flag);
        EXPECT_EQ(SkipNextContextMenu, c.Skips) << c.Flag;
        release(Qt::RightButton, flag);
        // Closes whichever menu the press has opened, so no popup stays up into the next case.
        // Either pointer may be null.
        for (QMenu *m : {win->PopupMarkerflag, win->PopupClearflag})
            if (m)
                m->hide();
    }
}

TEST_F(WaveGestureTest, PlotHandleDragChangesGainAndOffset)
{
    TSignal *count = list().GetSignal(1);
    count->ShowAsPlot = true;
    win->RenderView();
    const QRect cell(win->GridRect.left() + win->Columns[WaveColumn].left,
                     win->GridRect.top() + rowY(2), win->Columns[WaveColumn].width,
                     win->Rows[2].height);
    TPlotSeriesRec rec;
    count->GetPlotSeries(0, rec);
    // The handle position is computed in grid coordinates, so the cell is shifted up by the grid's
    // top and the same amount is added back for the paint box.
    const int y = win->GridRect.top() + PlotHandleY(cell.translated(0, -win->GridRect.top()),
                                                    rec.verticalOffset, rec.signFormat != 0);
    const QPoint handle(cell.left() + 10, y);
    move(handle);
    EXPECT_EQ(win->Mouse.Cursor, wcSizeAll);
    press(Qt::LeftButton, handle);
    EXPECT_TRUE(win->Mouse.PlotDrag);
    move(handle + QPoint(-1, 0));
    // The record is filled again after each move, since the drag changes the signal's series and
    // the test needs its current values.
    count->GetPlotSeries(0, rec);
    EXPECT_NEAR(rec.gain, 1.09, 1e-9);
    move(handle + QPoint(-1, -10));
    count->GetPlotSeries(0, rec);
    EXPECT_GT(rec.verticalOffset, 0);
    release(Qt::LeftButton, handle + QPoint(-1, -10));
    EXPECT_FALSE(win->Mouse.PlotDrag);
    EXPECT_EQ(win->Axis().CenterTime, 0); // the release was the drag's, not a click
}

TEST_F(WaveGestureTest, MeasureBoxStepsOnceOnAClickAndRepeatsWhileHeld)
{
    TGridSig *clk = row(0);
    // MeasureRect is relative to the grid, hence the added left and top. The right button steps to
    // the next edge and the left one back, as the last click shows by going from 400 to 300.
    const QPoint box(win->GridRect.left() + clk->MeasureRect.center().x(),
                     win->GridRect.top() + clk->MeasureRect.center().y());
    // A short right click: exactly one edge on, and no window menu.
    SkipNextContextMenu = false;
    press(Qt::RightButton, box);
    release(Qt::RightButton, box);
    EXPECT_EQ(center(), 100);
    EXPECT_TRUE(SkipNextContextMenu);
    // Held: nothing for four ticks, then one edge per tick; the release adds none.
    press(Qt::RightButton, box);
    // Seven ticks less the four of the initial delay leave three steps, which take the centre from
    // 100 to 400.
    for (int i = 0; i < 7; ++i)
        parrot.Tick();
    release(Qt::RightButton, box);
    EXPECT_EQ(center(), 100 + 3 * 100);
    press(Qt::LeftButton, box);
    release(Qt::LeftButton, box);
    EXPECT_EQ(center(), 300);
}

TEST_F(WaveGestureTest, ValueCellAttachesTheActiveMarkerFirstAndSnapsAfter)
{
    markers.PlaceMarker(1, true, false, 150);
    markers.ActivateMarker(1, 0, false);
    TSignal *clk = list().GetSignal(0);
    // The marker must start out detached from "clk"; otherwise the first click would not show the
    // attaching step.
    ASSERT_NE(markers.GetMarker(1)->wf, clk);
    const QPoint cell(win->GridRect.left() + win->Columns[3].left + 20, py(1));
    press(Qt::LeftButton, cell);
    release(Qt::LeftButton, cell);
    EXPECT_EQ(markers.GetMarker(1)->wf, clk);
    EXPECT_EQ(markers.GetMarker(1)->time, 150); // attached, not snapped
    press(Qt::LeftButton, cell);
    release(Qt::LeftButton, cell);
    EXPECT_EQ(markers.GetMarker(1)->time, 100); // the previous edge
}

} // namespace
} // namespace kel
