/*
 * Drives a waveform window over a small capture and checks what it paints, measures, zooms to and
 * saves. Pixels are read from the last rendered frame, so a test that changes the axis renders
 * again before it looks at colours. Mouse events go to the paint box, and the resulting
 * measurement is read from the window's model. Capture and driver state comes from globals that
 * the tests set directly.
 */
#include "waveview/kmwavegridwin.h"

#include "wavewindowfixture.h"

#include "core/NotifyListClass.h"
#include "core/canvas.h"
#include "core/cfgclass.h"

#include <QTest>

namespace kel {
namespace {

class WaveGridWindowTest : public test::WaveWindowFixture
{};

TEST_F(WaveGridWindowTest, ShowsTheRowsOfItsSignals)
{
    EXPECT_EQ(win->RowCount, 4); // the header and three signals
    EXPECT_EQ(win->Axis().WaveLeft, 266);
    EXPECT_EQ(win->Axis().WaveWidth, win->GridRect.width() - 266 - 3);
    EXPECT_EQ(win->Axis().CenterPixel, win->Axis().CenterGridX());
    // Two calls for three signal rows, because the third signal is disabled.
    EXPECT_EQ(win->Painter().DrawWaveCalls, 2);
    // The clk row: the data band below the gutter, the high level where the clock is high.
    const int top = rowY(1);
    EXPECT_EQ(at(wx(-2850), top + GutterHeight + 1), rgb(0x00402010));
    EXPECT_EQ(at(wx(-2850), top + GutterHeight + 3), rgb(0x0000FF00));
    EXPECT_EQ(at(wx(-4000) + 3, top + GutterHeight + 1), rgb(GetThemeColor(tciWindow)));
    // A second paint reuses the row bitmaps.
    win->RenderView();
    EXPECT_EQ(win->Painter().DrawWaveCalls, 2);
    // The picture is written only when the variable names a path; no expectation depends on it.
    const QString path = qEnvironmentVariable("KEL_WAVEVIEW_PNG");
    if (!path.isEmpty())
        win->grab().save(path);
}

TEST_F(WaveGridWindowTest, InstantMeasurementUnderTheMouse)
{
    win->Axis().ZoomToRange(-1000, 1000); // 100 ticks of the clock are about 50 pixels
    win->RenderView();
    const int y = rowY(1) + 25;
    // The paint box is the drawing area plus its one-pixel frame.
    QTest::mouseMove(win->CRTbox, QPoint(wx(-50) + win->GridRect.left(), y + win->GridRect.top()));
    // A reference into the model, so the later checks see each update without fetching it again.
    TInstantMeasureData &im = win->Model().Instant;
    ASSERT_EQ(im.Signal, man.GetSignal(0));
    EXPECT_TRUE(im.EdgeValid[0]);
    // The first edge lies at or before the mouse time of -50.
    EXPECT_LE(im.EdgeTime[0], -50);
    // EdgeX is read after this render so that it belongs to the frame whose pixel is tested.
    win->RenderView();
    // The dimension line in the gutter of the clk row.
    const int x1 = im.EdgeX[0];
    EXPECT_EQ(at(x1 + 2, rowY(1) + 8), rgb(GetThemeColor(tciSignalBG)));
    const QString path = qEnvironmentVariable("KEL_WAVEVIEW_MEASURE_PNG");
    if (!path.isEmpty())
        win->BackBuffer.save(path);
    // Onto the disabled row: the measurement goes.
    QTest::mouseMove(win->CRTbox, QPoint(wx(-50) + 1, rowY(3) + 20 + 1));
    EXPECT_TRUE(im.NothingShown);
}

TEST_F(WaveGridWindowTest, InstantMeasurementRunsOnlyWithItsSwitchACaptureAndAnIdleDriver)
{
    win->Axis().ZoomToRange(-1000, 1000);
    win->RenderView();
    const QPoint clk(wx(-50) + win->GridRect.left(), rowY(1) + 25 + win->GridRect.top());
    // Ten ticks from clk in the same row, about 5 pixels at this zoom, so the second move is a
    // real one with its own mouse time.
    const QPoint off(wx(-40) + win->GridRect.left(), rowY(1) + 25 + win->GridRect.top());
    // Each case that must not measure breaks a single condition of the first one, so the traced
    // name tells which check failed. For a streaming driver, state 4 still allows measuring and 5
    // blocks it.
    struct Case
    {
        const char *Name;
        bool Switch, Valid, Ready;
        int32_t Streaming;
        bool Measures;
    } cases[] = {
        {"all conditions", true, true, true, -1, true},
        {"switched off", false, true, true, -1, false},
        {"no valid capture", true, false, true, -1, false},
        {"no driver", true, true, false, -1, false},
        {"streaming driver halted", true, true, true, 4, true},
        {"streaming driver running", true, true, true, 5, false},
    };
    TInstantMeasureData &im = win->Model().Instant;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QTest::mouseMove(win->CRTbox, QPoint(clk.x(), rowY(0) + 5)); // the header clears it
        // Starts each case from an empty record; otherwise a measurement left by the case before
        // could pass for a new one.
        im = TInstantMeasureData();
        win->Model().InstantMeasure = c.Switch;
        CaptureDataValid = c.Valid;
        HardwareReady = c.Ready;
        StreamingHardwareState = c.Streaming;
        QTest::mouseMove(win->CRTbox, clk);
        QTest::mouseMove(win->CRTbox, off);
        // Both parts are needed: the right signal must be in the record and it must be shown.
        EXPECT_EQ(im.Signal == man.GetSignal(0) && !im.NothingShown, c.Measures);
        // The mouse time is kept either way.
        EXPECT_EQ(im.MouseTime, win->Axis().TimeAtMouseX(off.x()));
    }
}

TEST_F(WaveGridWindowTest, WheelZoomsAndTheLinkGroupFollowsTheCentre)
{
    const int64_t span = win->Axis().Span;
    win->WheelScroll(false);
    EXPECT_LT(win->Axis().Span, span);
    win->WheelScroll(true);
    EXPECT_EQ(win->Axis().Span, span);
    // While the capture window is live the wheel must leave the span alone.
    CaptureWindowLive = true;
    win->WheelScroll(false);
    EXPECT_EQ(win->Axis().Span, span);
    CaptureWindowLive = false;

    win->DoCommand(22); // one screen on
    // The centre starts at 0, so one screen on puts it at exactly one span.
    EXPECT_EQ(win->Axis().CenterTime, span);
    EXPECT_EQ(win->centertime(), span);
    EXPECT_EQ(LinkGroups[0]->CenterTime(), span);
    win->DoCommand(9); // back in the history
    EXPECT_EQ(win->Axis().CenterTime, 0);
}

TEST_F(WaveGridWindowTest, SavesTheWindowAndViewKeys)
{
    win->Axis().SetCenterTime(-777);
    Tcfg cfg;
    win->SaveToCfg(cfg, QStringLiteral("Win2"));
    // The centre time must be readable under both spellings of the key.
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("Win2centertime"), 0), -777);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("Win2CenterTime"), 0), -777);
    EXPECT_FALSE(cfg.ReadStr(QStringLiteral("Win2FontName"), QString()).isEmpty());
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("Win2wflistcount"), 0), 3);

    auto other = std::make_unique<Twavegridwin>();
    // The unique_ptr owns this window, so Qt must not delete it on close as well.
    other->setAttribute(Qt::WA_DeleteOnClose, false);
    other->setObjectName(QStringLiteral("wavegridwin_7"));
    other->FormCreate();
    other->Attach(&man, &markers, &builder.Data());
    // The key prefix selects the settings, not the object name: wavegridwin_7 takes over what was
    // saved as Win2. The window is created and attached to its signals and capture before it
    // loads.
    other->LoadFromCfg(cfg, QStringLiteral("Win2"));
    EXPECT_EQ(other->Axis().CenterTime, -777);
    // The header and the three signals of the saved list.
    EXPECT_EQ(other->RowCount, 4);
}

} // namespace
} // namespace kel
