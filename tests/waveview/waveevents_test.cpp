#include "wavewindowfixture.h"

#include "core/channelmodes.h"
#include "core/kmmessages.h"
#include "core/shellglobals.h"
#include "core/timespans.h"
#include "signals/sigevents.h"

#include <vector>

namespace kel {
namespace {

// Messages the view sends to all windows.
struct TSentMessage
{
    uint32_t Msg;
    int32_t WParam, LParam;
};

class WaveEventsTest : public test::WaveWindowFixture
{
protected:
    void SetUp() override
    {
        WaveWindowFixture::SetUp();
        CaptureChannelModes.fill(kAnyChannelMode);
        MarkerWindowHooks.SendToWindows = [this](uint32_t Msg, int32_t W, int32_t L) {
            sent.push_back({Msg, W, L});
        };
    }
    void TearDown() override
    {
        MarkerWindowHooks.SendToWindows = nullptr;
        WaveWindowFixture::TearDown();
    }
    void deliver(uint32_t Msg, int32_t W, int32_t L)
    {
        TMessage m{Msg, W, L, 0};
        win->DispatchNotify(m);
    }
    // Every row cache drawn, the repaint counters at zero.
    void settle()
    {
        win->RenderView();
        win->FullRepaints = win->CellRepaints = 0;
    }
    bool dirty(int32_t Row) { return row(Row)->redraw; }

    std::vector<TSentMessage> sent;
};

TEST_F(WaveEventsTest, SignalEventsChangeTheRowsOfTheirSignal)
{
    const struct
    {
        uint8_t code;
        int32_t index;
        bool drawn, cell, full;
    } cases[] = {
        {SIGEV_SIGNALCHANGED, 0, true, true, true},     {SIGEV_SIGNALINVALID, 0, true, true, true},
        {SIGEV_SIGNALEDITED, 0, true, true, false},     {SIGEV_COLORCHANGED, 0, true, true, true},
        {SIGEV_SIGNALCHANGED, -1, false, false, false}, // no signal
        {SIGEV_MOVING, 0, false, false, false},         {SIGEV_DELETING, 0, false, false, false},
        {SIGEV_ROWREMOVED, 0, false, false, false},
    };
    for (const auto &c : cases) {
        settle();
        const int64_t draws = win->Painter().DrawWaveCalls;
        win->SignalsChanged(c.code, c.index);
        EXPECT_EQ(win->CellRepaints > 0, c.cell) << int(c.code);
        EXPECT_EQ(win->FullRepaints > 0, c.full) << int(c.code);
        win->RenderView();
        EXPECT_EQ(win->Painter().DrawWaveCalls > draws, c.drawn) << int(c.code);
    }
    // While a project is opened the list events still arrive but the messages do nothing.
    settle();
    ProjectLoading = true;
    deliver(WM_KM_SIGNALEVENT, SIGEV_SIGNALCHANGED, 0);
    ProjectLoading = false;
    EXPECT_EQ(win->CellRepaints, 0);
    deliver(WM_KM_SIGNALEVENT, SIGEV_SIGNALCHANGED, 0);
    EXPECT_EQ(win->CellRepaints, 1);
}

TEST_F(WaveEventsTest, StructuralEventsFollowTheSignalList)
{
    // A new signal appears as the last row, an expandable one with its child settings.
    man.AddNewSignal(QStringLiteral("pair"), true, QString(), SIGTYPE_BUS, true, false, 0x3);
    ASSERT_EQ(list().Count(), 4);
    EXPECT_EQ(list().GetSignal(3)->Name, QStringLiteral("pair"));
    EXPECT_EQ(win->RowCount, 5);
    const TGridSig *pair = row(3);
    ASSERT_EQ(pair->ChildSettings.size(), 2u);
    for (const SigExpandArray &e : pair->ChildSettings) {
        EXPECT_TRUE(e.Name.startsWith(QLatin1Char(':')));
        EXPECT_EQ(e.DmodeStr, QStringLiteral("Default"));
        EXPECT_EQ(e.RowHeight, win->Model().DefaultRowHeight);
    }
    // Expanding through the list's events gives every child row its entry and grid row.
    win->Model().ToggleExpand(1);
    EXPECT_EQ(list().Count(), 8);
    EXPECT_EQ(win->RowCount, 9);
    for (int32_t r = 2; r < 6; ++r)
        ASSERT_TRUE(row(r)) << r;
    // A colour change reaches the child rows.
    man.GetSignal(1)->Color = 0x00123456;
    win->SignalsChanged(SIGEV_COLORCHANGED, 1);
    EXPECT_EQ(list().GetSignal(2)->Color, 0x00123456u);
    // Collapsing and deleting shrink the grid; clearing leaves the header.
    win->Model().ToggleExpand(1);
    EXPECT_EQ(win->RowCount, 5);
    man.DeleteSignal(3);
    EXPECT_EQ(list().Count(), 3);
    EXPECT_EQ(win->RowCount, 4);
    list().Clear();
    EXPECT_EQ(win->RowCount, 1);
}

TEST_F(WaveEventsTest, AllChangedAndNewCaptureRecheckTheChildRows)
{
    win->Model().ToggleExpand(1);
    TSignal *bus = man.GetSignal(1);
    TSignal *child = list().GetSignal(2);
    ASSERT_TRUE(child->IsChildRow);
    // Re-validation: the child rows follow their parent's enabled state.
    bus->Enabled = false;
    win->SignalsChanged(SIGEV_ALLCHANGED, 0);
    EXPECT_FALSE(child->Enabled);
    bus->Enabled = true;
    win->SignalsChanged(SIGEV_ALLCHANGED, -1);
    EXPECT_TRUE(child->Enabled);
    EXPECT_TRUE(child->DataValid);

    // A new capture draws every row afresh at once; afterwards the caches count as drawn.
    settle();
    const int64_t draws = win->Painter().DrawWaveCalls;
    deliver(WM_KM_NEWCAPTURE, 0, 0);
    EXPECT_GT(win->Painter().DrawWaveCalls, draws);
    EXPECT_EQ(list().GetSignal(0)->StatusCode(), SIGSTAT_READY);
    EXPECT_FALSE(row(0)->redraw);
    EXPECT_FALSE(row(1)->redraw);
}

TEST_F(WaveEventsTest, MessagesToTheView)
{
    // The view's own centre time leaves the row caches alone; another one moves the view.
    settle();
    TMessage same = MakeMessage(WM_KM_CENTERTIME, win->Axis().CenterTime);
    win->DispatchNotify(same);
    EXPECT_FALSE(dirty(0));
    TMessage other = MakeMessage(WM_KM_CENTERTIME, 1234);
    win->DispatchNotify(other);
    EXPECT_EQ(win->Axis().CenterTime, 1234);

    // Row heights: a height below the minimum stays at the minimum.
    deliver(WM_KM_SETROWHEIGHT, 0, 5);
    EXPECT_EQ(DRowH, win->Model().GetMinRowHeight(true));
    deliver(WM_KM_SETROWHEIGHT, 0, 60);
    EXPECT_EQ(win->Model().DefaultRowHeight, 60);
    EXPECT_EQ(row(0)->rowheight, 60);
    deliver(WM_KM_ROWHEIGHTSTEP, 1, 0);
    EXPECT_EQ(row(2)->rowheight, 76);
    for (int i = 0; i < 6; ++i)
        deliver(WM_KM_ROWHEIGHTSTEP, 0, 0);
    EXPECT_EQ(row(2)->rowheight, win->Model().GetMinRowHeight(false));

    // Active marker: set by the own link group only; -1 drops a marker that was cleared.
    deliver(WM_KM_SHOWMARKERSIGNAL, 2, 3);
    EXPECT_EQ(win->Model().ActiveMarkerIndex, 0);
    deliver(WM_KM_SHOWMARKERSIGNAL, win->LinkGroup(), 3);
    EXPECT_EQ(win->Model().ActiveMarkerIndex, 3);
    markers.PlaceMarker(3, true, false, 100);
    deliver(WM_KM_ACTIVEMARKER, -1, 0);
    EXPECT_EQ(win->Model().ActiveMarkerIndex, 3); // still enabled
    markers.ClearMarker(3, false);
    deliver(WM_KM_ACTIVEMARKER, -1, 0);
    EXPECT_EQ(win->Model().ActiveMarkerIndex, -1);
    deliver(WM_KM_ACTIVEMARKER, win->LinkGroup(), 2);
    EXPECT_EQ(win->Model().ActiveMarkerIndex, 2);
}

TEST_F(WaveEventsTest, TheFocusedViewPublishesItsSpanAndMouseTime)
{
    TTimeSpans.clear();
    for (const auto &[kind, key, part] :
         {std::tuple{2, -1, 0}, {2, -1, 1}, {1, 0, 1}, {4, -1, 0}}) {
        TTimeSpanItem item;
        item.Kind = uint8_t(kind);
        item.Key = key;
        item.Part = uint8_t(part);
        TTimeSpans.push_back(item);
    }
    TFocusMan focus;
    win->SetFocusMan(&focus);
    win->Axis().ZoomIn(); // not the focused view: nothing published
    EXPECT_TRUE(sent.empty());
    focus.SetFocused(win.get());
    ASSERT_EQ(focus.LastWaveView(), win.get());
    sent.clear();
    win->Axis().ZoomOut();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().Msg, uint32_t(WM_KM_VIEWSPANCHANGED));
    EXPECT_EQ(sent.back().WParam, win->LinkGroup());
    EXPECT_EQ(FocusedViewSpan, win->Axis().Span);
    EXPECT_EQ(FocusedViewStart, win->Axis().ViewStart);
    EXPECT_EQ(TTimeSpans[0].Time, win->Axis().ViewStart);
    EXPECT_EQ(TTimeSpans[1].Time, win->Axis().ViewStart + win->Axis().Span);
    win->SetMouseTime(777);
    EXPECT_EQ(TTimeSpans[3].Time, 777);
    EXPECT_EQ(sent.back().Msg, uint32_t(WM_KM_MOUSETIMECHANGED));
    EXPECT_EQ(sent.back().LParam, 3);
    win->SetFocusMan(nullptr);
    TTimeSpans.clear();
}

} // namespace
} // namespace kel
