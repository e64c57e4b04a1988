/*
 * Tests TMarkers against a signal manager holding one bus and one Boolean signal. The fixture
 * replaces the window hooks with recorders, so a test drives the markers, then compares their
 * fields, the entries in TTimeSpans and the exact order of messages in Sent and WaveViews. Link
 * groups and time references are globals, which SetUp fills and TearDown empties. Tests that count
 * messages clear Sent just before the call they check, because earlier steps may have sent some.
 */
#include "signals/marker.h"

#include "core/NotifyListClass.h"
#include "core/capturescale.h"
#include "core/cfgclass.h"
#include "core/timespans.h"
#include "exportfixture.h"
#include "sigfixture.h"

#include <gtest/gtest.h>
#include <limits>
#include <tuple>

using namespace kel;
using namespace kel::test;

namespace {

using TMsg = std::tuple<uint32_t, int32_t, int32_t>;

TMsg refresh()
{
    return {WM_KM_REFRESH, -1, -1};
}
// A change notice carries no link group (-1) and the marker index last; activation through a group
// puts the group number in the middle instead.
TMsg changed(int32_t Index)
{
    return {WM_KM_ACTIVEMARKER, -1, Index};
}

// Markers over a manager with a bus "Bus" (channels 0-3) and a Boolean "Clk", four link
// groups, the markers' time references and recorded window messages.
class MarkerTest : public SigManTest
{
protected:
    void SetUp() override
    {
        // The base class goes first: the add calls and the Man pointer below belong to it.
        SigManTest::SetUp();
        ResetCaptureScale();
        for (int g = 0; g < 4; ++g)
            LinkGroups.push_back(std::make_unique<TLinkMan>());
        // Each marker gets two references of kind 1, part 0 for its time and part 1 for its otime.
        // They start at 0, so a test sees whether a move wrote them.
        for (int32_t i = 0; i < TMarkers::MarkerCount; ++i)
            for (uint8_t part = 0; part < 2; ++part)
                TTimeSpans.push_back({1, i, part, -1, 0, {}, {}});
        // Kind 4 follows the active marker, whichever that is, so it starts with key -1.
        TTimeSpans.push_back({4, -1, 1, -1, 0, {}, {}});
        MarkerWindowHooks.SendToWindows = [this](uint32_t Msg, int32_t W, int32_t L) {
            Sent.emplace_back(Msg, W, L);
        };
        MarkerWindowHooks.SendToWaveViews = [this](const TMessage &M) {
            WaveViews.emplace_back(M.Msg, M.WParam, M.LParam);
        };
        add(QStringLiteral("Bus"), SIGTYPE_BUS, 0x0F);
        add(QStringLiteral("Clk"), SIGTYPE_BOOLEAN, 0x10);
        Markers = std::make_unique<TMarkers>();
        Markers->SetSigMan(Man.get());
        Tcfg empty;
        Markers->LoadFromCfg(empty, false, 1); // ends the start-up loading state
        View = Man->AddSignalList(&View);
        View->AddSignal(0);
        View->AddSignal(1);
        // Loading sends a refresh even for an empty config, so the record is emptied to let each
        // test start from nothing.
        Sent.clear();
    }
    void TearDown() override
    {
        // The markers leave the manager while it still exists; the base TearDown comes last.
        Markers->SetSigMan(nullptr);
        Markers.reset();
        // The hooks capture this fixture, so they must not outlive it.
        MarkerWindowHooks = {};
        LinkGroups.clear();
        TTimeSpans.clear();
        ResetCaptureScale();
        SigManTest::TearDown();
    }

    // Returns the time of the first matching reference. Kind 4 ignores Key, since its entry is for
    // the active marker. The result -99 means no entry matched and is a time the tests do not use.
    int64_t spanTime(uint8_t Kind, int32_t Key, uint8_t Part) const
    {
        for (const TTimeSpanItem &t : TTimeSpans)
            if (t.Kind == Kind && (Kind == 4 || t.Key == Key) && t.Part == Part)
                return t.Time;
        return -99;
    }
    TMarker &marker(int32_t I) { return *Markers->GetMarker(I); }
    // Marker I attached to the signal of View's row in link group 1.
    void attach(int32_t I, int32_t Row)
    {
        // AttachToSignal takes no marker index: it attaches the active marker of the given group,
        // so the index has to be set first.
        LinkGroups[1]->SetActiveMarkerIndex(I);
        Markers->AttachToSignal(View->GetSignal(Row), 1, false);
    }

    std::vector<TMsg> Sent;
    std::vector<TMsg> WaveViews;
    std::unique_ptr<TMarkers> Markers;
    TSignals *View = nullptr;
};

} // namespace

TEST_F(MarkerTest, ResetGivesSevenMarkersWithTheTriggerMarkerOn)
{
    EXPECT_EQ(Markers->Count(), 7);
    // Indexes run from 0 to 6; one past the end and -1 both give null rather than a neighbouring
    // marker.
    EXPECT_EQ(Markers->GetMarker(7), nullptr);
    EXPECT_EQ(Markers->GetMarker(-1), nullptr);
    EXPECT_EQ(marker(0).name, QStringLiteral("T"));
    EXPECT_EQ(marker(6).name, QStringLiteral("M6"));
    EXPECT_EQ(marker(3).key, QChar(u'3'));
    EXPECT_TRUE(marker(0).enabled);
    EXPECT_FALSE(marker(1).enabled);
    EXPECT_EQ(marker(1).labelOffset, -6);
    EXPECT_EQ(marker(6).negLabelOffset, 1);
    EXPECT_EQ(marker(2).wfname, QStringLiteral("Not On a Signal"));
    EXPECT_EQ(marker(4).color, GetMarkerColor(4));
}

TEST_F(MarkerTest, SettingTimesKeepsTheHalvesAndTheTimeReferences)
{
    // An unsplit marker keeps otime and measures delta from it.
    Markers->PlaceMarker(2, true, false, 300);
    // Written directly, so otime differs from time before the move: delta becomes 500 - 100 = 400.
    marker(2).otime = 100;
    Markers->SetMarkerTime(2, false, 500);
    EXPECT_EQ(marker(2).time, 500);
    EXPECT_EQ(marker(2).otime, 100);
    EXPECT_EQ(marker(2).delta, 400);
    EXPECT_EQ(spanTime(1, 2, 0), 500);

    // A split, locked marker moved through its complement keeps delta.
    TMarker &m = marker(3);
    m.enabled = m.shadow = m.locked = m.shadowactive = true;
    m.time = 1000;
    m.otime = 900;
    m.delta = 100;
    // Setting the field directly sends nothing, and makes the kind 4 reference follow marker 3.
    Markers->Active = 3;
    Sent.clear();
    // With shadowactive set, the given time goes to otime, and the lock carries time along: 2000 +
    // 100 = 2100.
    Markers->SetMarkerTime(3, true, 2000);
    EXPECT_EQ(m.otime, 2000);
    EXPECT_EQ(m.time, 2100);
    EXPECT_EQ(m.delta, 100);
    EXPECT_EQ(spanTime(1, 3, 1), 2000);
    EXPECT_EQ(spanTime(1, 3, 0), 2100);
    // The active reference shows the selected half, here the complement at 2000, not the main time
    // of 2100.
    EXPECT_EQ(spanTime(4, 3, 1), 2000);
    EXPECT_EQ(Sent, (std::vector<TMsg>{changed(3), refresh()}));

    // Main half, locked: the complement follows.
    m.shadowactive = false;
    // The lock now works the other way: otime = 3000 - 100 = 2900.
    Markers->SetMarkerTime(3, false, 3000);
    EXPECT_EQ(m.otime, 2900);
    Markers->SetMarkerTime(7, true, 1); // ignored
    Markers->SetMarkerTime(-1, true, 1);
    // Two messages came from the move to 2000 and one from the move to 3000, which passed false
    // and so sent no refresh. The indexes 7 and -1 added none.
    EXPECT_EQ(Sent.size(), 3u);
}

TEST_F(MarkerTest, ActivatingPlacesAndSplitsAtTheGroupCentre)
{
    LinkGroups[2]->SetCenterTime(nullptr, false, 700);
    // Marker 4 was off, so activating it also enables it and places it at the centre of group 2.
    Markers->ActivateMarker(4, 2, false);
    EXPECT_EQ(Markers->Active, 4);
    EXPECT_TRUE(marker(4).enabled);
    EXPECT_EQ(marker(4).time, 700);
    EXPECT_EQ(LinkGroups[2]->ActiveMarkerIndex(), 4);
    EXPECT_EQ(spanTime(4, 4, 1), 700);
    EXPECT_EQ(Sent.back(), refresh());
    EXPECT_EQ(Sent[Sent.size() - 2], TMsg(WM_KM_ACTIVEMARKER, 2, 4));

    LinkGroups[2]->SetCenterTime(nullptr, false, 400);
    // Splitting leaves the main half at 700 and puts the complement at the new centre, so delta is
    // 700 - 400 = 300.
    Markers->ActivateMarker(4, 2, true);
    EXPECT_TRUE(marker(4).shadow);
    EXPECT_TRUE(marker(4).shadowactive);
    EXPECT_EQ(marker(4).otime, 400);
    EXPECT_EQ(marker(4).delta, 300);
    EXPECT_EQ(spanTime(4, 4, 1), 400);

    // No marker, no group.
    Sent.clear();
    Markers->ActivateMarker(-1, -1, false);
    EXPECT_EQ(Markers->Active, -1);
    EXPECT_EQ(Sent, (std::vector<TMsg>{TMsg(WM_KM_ACTIVEMARKER, -1, -1), refresh()}));
    Markers->ActivateMarker(7, 2, false);
    // Index 7 is out of range and is ignored, so the count stays at the two messages from the call
    // with -1.
    EXPECT_EQ(Sent.size(), 2u);
}

TEST_F(MarkerTest, AttachingNamesTheRowAndItsTopSignal)
{
    View->ExpandRow(0, true, false, QStringLiteral(":D"));
    // The bus has four channels: its own row, four child rows and Clk make six.
    ASSERT_EQ(View->Count(), 6);
    TSignal *child = View->GetSignal(1);
    LinkGroups[1]->SetActiveMarkerIndex(2);
    Markers->AttachToSignal(child, 1, true);
    EXPECT_EQ(marker(2).wf, child);
    // wf is the row in the view, while apwf is the top signal in the manager that the row belongs
    // to.
    EXPECT_EQ(marker(2).apwf, Man->GetSignal(0));
    EXPECT_EQ(marker(2).wfname, QStringLiteral("Bus:D0"));
    EXPECT_EQ(marker(2).apwfname, QStringLiteral("Bus"));
    EXPECT_EQ(Markers->ActiveSignalName, QStringLiteral("Bus:D0"));
    EXPECT_EQ(Sent, (std::vector<TMsg>{TMsg(WM_KM_MARKERSIGNAL, 1, 2)}));
    EXPECT_EQ(WaveViews, (std::vector<TMsg>{TMsg(WM_KM_SHOWMARKERSIGNAL, 1, 2)}));

    // The trigger marker cannot be attached.
    Sent.clear();
    // A leftover name shows that the refused attach really clears the field.
    marker(0).wfname = QStringLiteral("x");
    LinkGroups[1]->SetActiveMarkerIndex(0);
    Markers->AttachToSignal(child, 1, true);
    EXPECT_TRUE(marker(0).wfname.isEmpty());
    EXPECT_TRUE(marker(0).apwfname.isEmpty());
    EXPECT_EQ(marker(0).wf, nullptr);
    EXPECT_EQ(Markers->ActiveSignalName, QStringLiteral("Not On a Signal"));
    EXPECT_EQ(Sent, (std::vector<TMsg>{changed(0)}));
    // Still the one message from the first attach: the trigger marker sends none to the wave
    // views.
    EXPECT_EQ(WaveViews.size(), 1u);
}

TEST_F(MarkerTest, MarkersFollowRenamesInvalidSignalsAndDeletes)
{
    View->ExpandRow(0, true, false, QStringLiteral(":D"));
    attach(2, 1); // Bus:D0
    attach(3, 0); // Bus
    attach(4, 5); // Clk

    // Other signals change: the child row still exists, so marker 2 stays on it.
    Man->Broadcast(SIGEV_SIGNALCHANGED, 1);
    Man->Broadcast(SIGEV_ADDED, 1);
    EXPECT_EQ(marker(2).wf, View->GetSignal(1));

    // Changing Name alone tells nobody; the markers take the new name, also for child rows, when
    // the broadcast arrives.
    Man->GetSignal(0)->Name = QStringLiteral("Data");
    Man->Broadcast(SIGEV_RENAMED, 0);
    EXPECT_EQ(marker(2).wfname, QStringLiteral("Data:D0"));
    EXPECT_EQ(marker(2).apwfname, QStringLiteral("Data"));
    EXPECT_EQ(marker(3).wfname, QStringLiteral("Data"));
    EXPECT_EQ(marker(4).wfname, QStringLiteral("Clk"));

    // Invalid: only wf goes.
    Man->Broadcast(SIGEV_SIGNALINVALID, 0);
    EXPECT_EQ(marker(3).wf, nullptr);
    EXPECT_EQ(marker(3).apwf, Man->GetSignal(0));
    // A marker on a child row loses its row too when the bus above it becomes invalid.
    EXPECT_EQ(marker(2).wf, nullptr);
    EXPECT_EQ(marker(4).wf, Man->GetSignal(1));

    // Deleting the top signal of a marker on a child row clears both, names stay.
    attach(2, 1);
    Sent.clear();
    Man->DeleteSignal(0);
    EXPECT_EQ(marker(2).wf, nullptr);
    EXPECT_EQ(marker(2).apwf, nullptr);
    EXPECT_EQ(marker(2).wfname, QStringLiteral("Data:D0"));
    EXPECT_EQ(marker(2).apwfname, QStringLiteral("Data"));
    EXPECT_EQ(marker(3).apwf, nullptr);
    // Clk moves from number 1 to 0 after the delete, yet its marker stays on the same signal.
    EXPECT_EQ(marker(4).wf, Man->GetSignal(0));
    EXPECT_TRUE(Sent.empty());
}

TEST_F(MarkerTest, AFreedChildRowDetachesItsMarkers)
{
    View->ExpandRow(0, true, false, QStringLiteral(":D"));
    attach(5, 2);
    // Collapsing frees the child rows, so a marker still pointing at one would dangle. The top
    // signal lives on, and apwf with it.
    View->CollapseRow(0);
    EXPECT_EQ(marker(5).wf, nullptr);
    EXPECT_EQ(marker(5).apwf, Man->GetSignal(0));
}

TEST_F(MarkerTest, ClearingJoiningAndToggling)
{
    Markers->PlaceMarker(1, true, false, 50);
    Markers->ActivateMarker(1, 0, false);
    Sent.clear();
    Markers->ClearMarker(7, true); // marker 1
    EXPECT_FALSE(marker(1).enabled);
    EXPECT_EQ(marker(1).time, 0);
    EXPECT_EQ(Markers->Active, -1);
    EXPECT_EQ(Sent, (std::vector<TMsg>{changed(1), refresh()}));
    Sent.clear();
    Markers->ClearMarker(-1, true); // no marker: ignored
    Markers->ClearMarker(14, true);
    EXPECT_TRUE(Sent.empty());

    // A disabled active marker is joined and dropped; the trigger marker never is.
    TMarker &m = marker(5);
    m.enabled = m.shadow = m.shadowactive = true;
    m.time = 10;
    m.otime = 4;
    Markers->Active = 5;
    // Disabled only after it became active, so NotifyMarkersChanged has to find the mismatch: it
    // joins the halves (otime takes the 10 of time) and drops the active marker.
    m.enabled = false;
    Markers->NotifyMarkersChanged();
    EXPECT_EQ(Markers->Active, -1);
    EXPECT_FALSE(m.shadow);
    EXPECT_EQ(m.otime, 10);
    marker(0).enabled = false;
    Markers->Active = 0;
    Markers->NotifyMarkersChanged();
    EXPECT_EQ(Markers->Active, 0);

    Markers->ToggleLockWithComplement(2);
    EXPECT_FALSE(marker(2).locked); // not split
    marker(2).shadow = true;
    Markers->ToggleLockWithComplement(2);
    EXPECT_TRUE(marker(2).locked);
    // Removing the complement also removes the lock, which has no meaning for an unsplit marker.
    Markers->ClearComplement(2);
    EXPECT_FALSE(marker(2).shadow);
    EXPECT_FALSE(marker(2).locked);
    Markers->ToggleScrollOnSnap(2);
    EXPECT_TRUE(marker(2).sticky);
}

TEST_F(MarkerTest, SavingAndLoadingRoundTrips)
{
    View->ExpandRow(0, true, false, QStringLiteral(":D"));
    attach(2, 5); // Clk
    attach(3, 1); // a child row: stored without a signal number
    Markers->PlaceMarker(3, true, false, 1234);
    Markers->ActivateMarker(3, 1, true);
    // Marker 6 is split but not active, so its shadowactive must be saved as false; only the
    // active marker keeps that flag.
    marker(6).shadow = true;
    marker(6).shadowactive = true;
    Tcfg cfg;
    Markers->SaveToCfg(cfg);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("count"), 0), 7);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("active"), 0), 3);
    EXPECT_TRUE(cfg.ReadBool(QStringLiteral("M3shadowactive"), false));
    // The default is the opposite of the expected value, so a key that was never written fails the
    // check.
    EXPECT_FALSE(cfg.ReadBool(QStringLiteral("M6shadowactive"), true));
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("M3wf"), 0), -1);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("M3apwf"), -5), 0);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("M2wf"), 0), 1);
    // The time of the trigger marker is not saved, hence the loop below starts at marker 1.
    EXPECT_EQ(cfg.ReadStr(QStringLiteral("M0time"), QStringLiteral("none")),
              QStringLiteral("none"));

    TMarkers loaded;
    loaded.SetSigMan(Man.get());
    loaded.LoadFromCfg(cfg, false, 1);
    EXPECT_FALSE(loaded.Loading);
    EXPECT_EQ(loaded.Active, 3);
    EXPECT_EQ(loaded.ActiveSignalName, Markers->ActiveSignalName);
    for (int32_t i = 1; i < 7; ++i) {
        SCOPED_TRACE(i);
        const TMarker &a = marker(i);
        const TMarker &b = *loaded.GetMarker(i);
        EXPECT_EQ(b.time, a.time);
        EXPECT_EQ(b.otime, a.otime);
        EXPECT_EQ(b.delta, a.delta);
        EXPECT_EQ(b.enabled, a.enabled);
        EXPECT_EQ(b.shadow, a.shadow);
        EXPECT_EQ(b.shadowactive, i == 3 && a.shadowactive);
        EXPECT_EQ(b.wfname, a.wfname);
        EXPECT_EQ(b.apwf, a.apwf);
        // The child row had no number to save, so marker 3 comes back with its names and top
        // signal but without a row.
        EXPECT_EQ(b.wf, i == 3 ? nullptr : a.wf);
    }
    // Man outlives this local object, so it has to be detached before it is destroyed.
    loaded.SetSigMan(nullptr);
}

TEST_F(MarkerTest, LoadingChecksIndexesAndRescalesTimes)
{
    Tcfg cfg;
    cfg.AddInt64(QStringLiteral("count"), 7);
    // Index 9 is past the last marker, and signal 40 below is past the two that exist; both load
    // as none instead of being used.
    cfg.AddInt64(QStringLiteral("active"), 9);
    cfg.AddInt64(QStringLiteral("M1time"), 101);
    cfg.AddInt64(QStringLiteral("M1wf"), 40);
    cfg.AddInt64(QStringLiteral("M1apwf"), 1);
    // Set before loading, since rescaling goes from the saved scale 1 to the current one: 101 x 2
    // = 202. The missing otime follows time.
    TimeScale = 2;
    Sent.clear();
    Markers->LoadFromCfg(cfg, true, 1);
    EXPECT_EQ(Markers->Active, -1);
    EXPECT_EQ(marker(1).time, 202);
    EXPECT_EQ(marker(1).otime, 202);
    EXPECT_TRUE(marker(1).enabled);
    EXPECT_EQ(marker(1).wf, nullptr);
    EXPECT_EQ(marker(1).apwf, Man->GetSignal(1));
    // A marker read without a saved name gets a small "on", unlike the "Not On a Signal" that a
    // reset gives.
    EXPECT_EQ(marker(1).wfname, QStringLiteral("Not on a Signal"));
    EXPECT_EQ(marker(2).time, 0);
    // Only the reset's refresh: nothing else is told while loading.
    EXPECT_EQ(Sent, (std::vector<TMsg>{refresh()}));

    Tcfg negative;
    negative.AddInt64(QStringLiteral("active"), -7);
    Markers->LoadFromCfg(negative, false, 1);
    EXPECT_EQ(Markers->Active, -1);
}

TEST_F(MarkerTest, ExtremeProjectValuesNeitherOverflowNorReadMarkers)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    Tcfg cfg;
    cfg.AddInt64(QStringLiteral("count"), 7);
    cfg.AddInt64(QStringLiteral("M1time"), kMax);
    cfg.AddInt64(QStringLiteral("M1otime"), kMin);
    cfg.AddInt64(QStringLiteral("M2time"), 10);
    cfg.AddInt64(QStringLiteral("M2delta"), kMax);
    cfg.AddBool(QStringLiteral("M2shadow"), true);
    cfg.AddBool(QStringLiteral("M2locked"), true);
    Markers->LoadFromCfg(cfg, false, 1);
    // kMax - kMin does not fit in 64 bits, so delta stops at kMax.
    Markers->SetMarkerTime(1, false, kMax); // delta beyond the 64-bit range
    EXPECT_EQ(marker(1).delta, kMax);
    // -10 - kMax lies nine below kMin, so otime stops at kMin.
    Markers->SetMarkerTime(2, false, -10); // the complement follows a locked main half
    EXPECT_EQ(marker(2).otime, kMin);
    marker(2).shadowactive = true;
    // Now the complement is set to 10, and adding the delta passes the top of the range, so time
    // stops at kMax.
    Markers->SetMarkerTime(2, false, 10);
    EXPECT_EQ(marker(2).time, kMax);

    // A count far below zero reads no marker.
    Tcfg low;
    // With kMin even a bound such as count - 1 would overflow, so the count has to be checked
    // before any arithmetic.
    low.AddInt64(QStringLiteral("count"), kMin);
    low.AddInt64(QStringLiteral("M1time"), 5);
    Markers->LoadFromCfg(low, false, 1);
    EXPECT_EQ(marker(1).time, 0);
    EXPECT_FALSE(marker(1).enabled);

    // Flags that are not numbers take their defaults.
    Tcfg words;
    words.AddInt64(QStringLiteral("count"), 3);
    words.AddStr(QStringLiteral("M1enabled"), QStringLiteral("x"));
    words.AddStr(QStringLiteral("M1locked"), QStringLiteral("yes"));
    // Text in a flag must not throw out of the load. Even "yes" is not read as true: locked takes
    // its default, false.
    ASSERT_NO_THROW(Markers->LoadFromCfg(words, false, 1));
    EXPECT_TRUE(marker(1).enabled);
    EXPECT_FALSE(marker(1).locked);
}

TEST_F(MarkerTest, NothingButTheRefreshIsToldBeforeTheFirstLoad)
{
    TMarkers fresh;
    // Loading is true from construction until the first LoadFromCfg, and holds back the change
    // notice but not the refresh.
    EXPECT_TRUE(fresh.Loading);
    Sent.clear();
    fresh.SetMarkerTime(1, true, 5);
    EXPECT_EQ(Sent, (std::vector<TMsg>{refresh()}));
}

TEST_F(MarkerTest, SnappingMovesTheMarkerToAnEdgeOfItsSignal)
{
    ExportCapture capture;
    // Clk is channel 4 (0x10), so it has edges at 0 and 40; the entry at 100 repeats the state and
    // is no edge.
    capture.Load({{-10, 0}, {0, 0x10}, {40, 0}, {100, 0}});
    Man->GetSignal(1)->LAData = &capture.Data();
    attach(2, 1); // Clk
    Markers->PlaceMarker(2, true, false, 5);
    // Another marker is active with its complement selected, to show that snapping takes over the
    // active marker and clears that selection.
    Markers->Active = 4;
    marker(4).shadowactive = true;
    Sent.clear();
    // Direction 1 goes to the next edge, from 5 to 40; direction 0 further down goes back from 40
    // to 0.
    Markers->SnapToEdge(2, 1);
    EXPECT_EQ(marker(2).time, 40);
    EXPECT_EQ(Markers->Active, 2);
    EXPECT_FALSE(marker(4).shadowactive);
    EXPECT_EQ(Sent, (std::vector<TMsg>{changed(2), refresh()}));

    // A sticky marker leaves the refresh to the view that scrolls to it.
    Markers->ToggleScrollOnSnap(2);
    Sent.clear();
    Markers->SnapToEdge(2, 0);
    EXPECT_EQ(marker(2).time, 0);
    EXPECT_EQ(Sent, (std::vector<TMsg>{changed(2)}));

    // Without a signal, or for a signal not shown as a plot, nothing moves.
    Sent.clear();
    Markers->SnapToEdge(3, 1);
    Markers->SnapToPlotPoint(2, 1, 0);
    EXPECT_TRUE(Sent.empty());
}
