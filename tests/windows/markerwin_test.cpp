/*
 * Checks the window that lists time distances between pairs of markers. Pairs reach it from the
 * chooser, from direct calls or from a stored configuration, and the tests compare which ones are
 * taken, the times shown and the repaint requests queued. The fixture replaces the hooks to other
 * windows with recorders, so no waveform view is needed. Marker times are cached in the window:
 * after a marker is changed directly, a refresh has to run before PairTime shows it.
 */
#include "windowfixture.h"

#include "core/cfgclass.h"
#include "core/requestqueue.h"
#include "signals/marker.h"
#include "windows/WinManClass.h"
#include "windows/markerwin.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace kel::test {
namespace {

class MarkerWindow : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        MarkerWindowHooks = {};
        MarkerWindowHooks.SendToWindows = [this](uint32_t Msg, int32_t, int32_t) {
            sent.push_back(Msg);
        };
        markers.Loading = false;
        win.reset(Tbasekmform::Create<Tmarkertimewin>());
        win->markerlist = &markers;
        win->WinMan = &wm;
        win->resize(400, 300);
        win->show();
    }
    // The window goes first, while its hooks are still valid. The hooks are then emptied because
    // they hold lambdas that refer to this fixture or to a test's local variables, and they would
    // otherwise outlive both.
    void TearDown() override
    {
        win.reset();
        MarkerViewLink = {};
        MarkerWindowHooks = {};
        WindowFixture::TearDown();
    }
    // Writes the marker directly and tells no window, so a test has to trigger the refresh itself.
    void setMarker(int I, int64_t Time, bool Enabled)
    {
        TMarker *m = markers.GetMarker(I);
        m->time = Time;
        m->enabled = Enabled;
    }

    TMarkers markers;
    TWinMan wm;
    std::unique_ptr<Tmarkertimewin> win;
    std::vector<uint32_t> sent;
};

TEST_F(MarkerWindow, ChosenPairsAreDistinctMarkersListedOnceInEitherOrder)
{
    struct Step
    {
        int From, To;
        bool Taken;
    } steps[] = {
        {1, 2, true},   {2, 1, false}, {1, 2, false}, {3, 3, false},
        {-1, 2, false}, {7, 1, false}, {0, 3, true},  {3, 0, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(s.From).arg(s.To).toStdString());
        // The queue is emptied for each step, so that the count shows whether this very pair asked
        // for a repaint; a refused pair asks for none.
        ResetRequestQueue();
        EXPECT_EQ(win->AddPair(s.From, s.To), s.Taken);
        EXPECT_EQ(pending(REQ_VIEWCHANGED), s.Taken ? 1 : 0);
    }
    EXPECT_EQ(win->Pairs(), (std::vector<Tmarkertimewin::TPair>{{1, 2}, {0, 3}}));
    EXPECT_EQ(win->RowCount, 2);
    // A pair just added becomes the current row: {0, 3} is the second line, so row 1.
    EXPECT_EQ(win->CurrentRow, 1);
}

TEST_F(MarkerWindow, StoredPairsOutsideTheMarkersAreRefused)
{
    // From fills the low 32 bits and To the high 32, so (1, 2) is 1 + 2 x 4294967296 = 8589934593.
    // The step through uint32_t keeps a From of -1 from spreading its sign bits into To.
    auto pack = [](int64_t From, int64_t To) {
        return int64_t(uint64_t(uint32_t(From)) | (uint64_t(uint32_t(To)) << 32));
    };
    EXPECT_EQ(Tmarkertimewin::PackPair(1, 2), 8589934593LL);
    struct Case
    {
        const char *Name;
        int64_t Value;
        bool Taken;
    } cases[] = {
        {"M2 to M1 beside M1 to M2", pack(2, 1), true},
        {"the same order again", pack(1, 2), false},
        {"trigger to M3", pack(0, 3), true},
        {"zero", 0, false},
        {"negative", -5, false},
        {"from past the markers", pack(9, 1), false},
        {"to past the markers", pack(1, 7), false},
        {"a low half of -1", pack(-1, 2), false},
        {"the same marker twice", pack(4, 4), false},
    };
    Tcfg cfg;
    // The count covers the nine cases plus the pair at index 0. Refused entries are skipped and do
    // not end the load.
    cfg.AddInt64(QStringLiteral("W0spancount"), int64_t(std::size(cases)) + 1);
    cfg.AddInt64(QStringLiteral("W0bmspan0"), pack(1, 2));
    for (size_t i = 0; i < std::size(cases); ++i)
        cfg.AddInt64(QStringLiteral("W0bmspan%1").arg(i + 1), cases[i].Value);
    std::unique_ptr<Tmarkertimewin> loaded(Tbasekmform::Create<Tmarkertimewin>());
    ResetRequestQueue();
    loaded->LoadFromCfg(cfg, QStringLiteral("W0"));
    // Loading a configuration queues no repaint, unlike adding a pair by hand.
    EXPECT_EQ(pending(REQ_VIEWCHANGED), 0);
    EXPECT_EQ(loaded->Pairs(), (std::vector<Tmarkertimewin::TPair>{{1, 2}, {2, 1}, {0, 3}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<Tmarkertimewin> one(Tbasekmform::Create<Tmarkertimewin>());
        one->AddLoadedPair(pack(1, 2));
        EXPECT_EQ(one->AddLoadedPair(c.Value), c.Taken);
    }
    // Round trip.
    Tcfg out;
    loaded->SaveToCfg(out, QStringLiteral("W1"));
    // Saving numbers the kept pairs anew without gaps: three remain of the ten read.
    EXPECT_EQ(out.ReadInt64("W1spancount", 0), 3);
    EXPECT_EQ(out.ReadInt64("W1bmspan1", 0), pack(2, 1));
}

TEST_F(MarkerWindow, LineTimesAndDeletion)
{
    setMarker(1, 100, true);
    setMarker(3, -500, true);
    win->RefreshMarkerTimes();
    win->AddPair(0, 3);
    win->AddPair(3, 1);
    win->AddPair(1, 0);
    // A pair that starts at the trigger shows the other marker's signed time, here -500. Between
    // two markers the distance counts without a sign: from -500 to 100 is 600, and after the move
    // to 400 it is 900.
    EXPECT_EQ(win->PairTime(0), -500); // M3 from the trigger, negative
    EXPECT_EQ(win->PairTime(1), 600);  // the distance, positive
    EXPECT_EQ(win->PairTime(2), 100);
    // A marker moved elsewhere reaches the lines with the refresh.
    setMarker(1, 400, true);
    TMessage refresh{WM_KM_REFRESH, 0, 0, 0};
    win->DispatchNotify(refresh);
    EXPECT_EQ(win->PairTime(1), 900);

    EXPECT_EQ(win->CurrentRow, 2);
    win->CRTbox->setFocus();
    QTest::keyClick(win->CRTbox, Qt::Key_Delete);
    EXPECT_EQ(win->Pairs().size(), 2u);
    // Deleting the last line moves the current row up from 2 to 1, so it still names a line and a
    // further Delete has a target.
    EXPECT_EQ(win->CurrentRow, 1);
    EXPECT_TRUE(win->Bdelete->isEnabled());
    ResetRequestQueue();
    win->DeleteAllPairs();
    EXPECT_EQ(win->RowCount, 0);
    EXPECT_FALSE(win->Bdelete->isEnabled());
    EXPECT_EQ(pending(REQ_VIEWCHANGED), 1);
}

TEST_F(MarkerWindow, ShowingAPairEnablesMissingMarkersAtTheViewCentreAndZooms)
{
    setMarker(1, 100, true);
    win->RefreshMarkerTimes();
    win->AddPair(1, 4);
    std::vector<std::pair<int64_t, int64_t>> zooms;
    // No waveform view in the group: Space and double click do nothing.
    MarkerViewLink.ViewCenter = [](int32_t, int64_t &) { return false; };
    MarkerViewLink.ZoomToRange = [&](int32_t, int64_t A, int64_t B) { zooms.emplace_back(A, B); };
    win->CRTbox->setFocus();
    QTest::keyClick(win->CRTbox, Qt::Key_Space);
    win->GridDblClick(win->CRTbox);
    EXPECT_TRUE(zooms.empty());
    EXPECT_FALSE(markers.GetMarker(4)->enabled);

    // Starts at a value unlike a normal group number, so the later comparison shows that the
    // window passed on its own group.
    int32_t asked = -9;
    MarkerViewLink.ViewCenter = [&](int32_t Group, int64_t &Center) {
        asked = Group;
        Center = 7000;
        return true;
    };
    sent.clear();
    QTest::keyClick(win->CRTbox, Qt::Key_Space);
    EXPECT_EQ(asked, win->LinkGroup());
    EXPECT_TRUE(markers.GetMarker(4)->enabled);
    EXPECT_EQ(markers.GetMarker(4)->time, 7000);
    // Placed through the marker list, which told the windows.
    EXPECT_NE(std::find(sent.begin(), sent.end(), WM_KM_REFRESH), sent.end());
    ASSERT_EQ(zooms.size(), 1u);
    // Marker 1 was already enabled and keeps its time of 100; only marker 4 is placed at the
    // centre. The distance is then 7000 - 100 = 6900.
    EXPECT_EQ(zooms[0], std::make_pair(int64_t(100), int64_t(7000)));
    EXPECT_EQ(win->PairTime(0), 6900);
}

TEST_F(MarkerWindow, ChooserAddsEachPickedPairAndStaysOpen)
{
    int runs = 0;
    // This hook receives the chooser, so the test can work its lists without a user. A failed
    // ASSERT inside leaves just the lambda, which is why runs is checked outside as well.
    win->RunChooser = [&](Taddmrkrtime &C) {
        ++runs;
        ASSERT_EQ(C.SpanListFrom->count(), 7);
        EXPECT_EQ(C.SpanListFrom->item(3)->text(), QStringLiteral("M3"));
        C.SpanListFrom->setCurrentRow(1);
        C.SpanListTo->setCurrentRow(3);
        C.PickPair();
        // Both selections are cleared after a pick, so the next pair has to be chosen in full and
        // the old one cannot be added again by accident.
        EXPECT_EQ(C.FirstSelection(), -1);
        EXPECT_EQ(C.SecondSelection(), -1);
        C.SpanListFrom->setCurrentRow(2);
        C.SpanListTo->setCurrentRow(2); // the same marker: no pair
        C.PickPair();
        C.SpanListFrom->setCurrentRow(0);
        C.SpanListTo->setCurrentRow(5);
        C.PickPair();
    };
    win->ChooseMarkerPair();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(win->Pairs(), (std::vector<Tmarkertimewin::TPair>{{1, 3}, {0, 5}}));
}

// OK adds a pair still selected (as chosen with the keys) and closes; with no complete
// pair it only closes.
TEST_F(MarkerWindow, ChooserOkAddsTheSelectedPairAndCloses)
{
    const struct
    {
        // A row of -1 leaves the second list with no selection, so that case must close the dialog
        // without adding a pair.
        int from, to;
        std::vector<Tmarkertimewin::TPair> pairs;
    } cases[] = {{2, 4, {{2, 4}}}, {2, -1, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.to);
        win->DeleteAllPairs();
        // -1 differs from QDialog::Accepted, so the check also fails if the hook never ran.
        int result = -1;
        win->RunChooser = [&](Taddmrkrtime &C) {
            ASSERT_NE(C.Bok, nullptr);
            EXPECT_EQ(C.Bok->text(), QStringLiteral("OK"));
            C.SpanListFrom->setCurrentRow(c.from);
            C.SpanListTo->setCurrentRow(c.to);
            C.Bok->click();
            result = C.result();
        };
        win->ChooseMarkerPair();
        EXPECT_EQ(result, int(QDialog::Accepted));
        EXPECT_EQ(win->Pairs(), c.pairs);
    }
}

TEST_F(MarkerWindow, WheelStepsRowsExceptWhileTheCaptureWindowIsOpen)
{
    win->AddPair(1, 2);
    win->AddPair(1, 3);
    win->SetCurrentRow(0);
    CaptureWindowLive = true;
    win->WheelScroll(true);
    EXPECT_EQ(win->CurrentRow, 0);
    CaptureWindowLive = false;
    win->WheelScroll(true);
    EXPECT_EQ(win->CurrentRow, 1);
    // Row 1 is the last of the two pairs; a further wheel step stays there and does not wrap round
    // to row 0.
    win->WheelScroll(true);
    EXPECT_EQ(win->CurrentRow, 1);
}

} // namespace
} // namespace kel::test
