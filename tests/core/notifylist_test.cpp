#include "core/NotifyListClass.h"

#include "core/cfgclass.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace kel;

namespace {

struct Delivery
{
    uint32_t Msg;
    int64_t Param;
};

class FakeWindow : public TNotifyReceiver
{
public:
    explicit FakeWindow(int32_t Group = -1, bool Linkable = true, bool Wave = false)
        : group(Group), linkable(Linkable), wave(Wave)
    {}
    void DispatchNotify(TMessage &M) override
    {
        got.push_back({M.Msg, MessageParam64(M)});
        if (onMessage) {
            onMessage(M);
        }
    }
    bool IsLinkable() const override { return linkable; }
    int32_t GetLinkGroup() const override { return group; }
    bool IsWaveformView() const override { return wave; }
    void TakeInputFocus() override { ++focusTaken; }
    void WheelScroll(bool Down) override { wheel.push_back(Down); }

    int32_t group;
    bool linkable;
    bool wave;
    int focusTaken = 0;
    std::vector<bool> wheel;
    std::vector<Delivery> got;
    std::function<void(TMessage &)> onMessage;
};

int CountOf(const FakeWindow &W, uint32_t Msg)
{
    int n = 0;
    for (const auto &d : W.got) {
        n += d.Msg == Msg;
    }
    return n;
}

class LinkGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLinkMan::SetCaptureValidSource([this] { return captureValid; });
    }
    void TearDown() override { TLinkMan::SetCaptureValidSource({}); }
    bool captureValid = true;
};

} // namespace

TEST(NotifyListTest, SenderFilterAndSplitParameter)
{
    TNotifyLst list; // members only, skip sender
    FakeWindow a, b, c, outsider;
    list.Add(&a);
    list.Add(&a);
    EXPECT_EQ(list.Count(), 1);

    list.Notify(&a, WM_KM_FOCUSCHANGED, 1); // fewer than two members: nothing
    EXPECT_TRUE(a.got.empty());

    list.Add(&b);
    list.Add(&c);
    const int64_t p = 0x0000000500000007LL;
    list.Notify(&a, WM_KM_CENTERTIME, p);
    EXPECT_TRUE(a.got.empty());
    ASSERT_EQ(b.got.size(), 1u);
    EXPECT_EQ(b.got[0].Param, p);
    EXPECT_EQ(c.got.size(), 1u);

    list.Notify(&outsider, WM_KM_CENTERTIME, 1); // not a member: nothing
    list.Notify(nullptr, WM_KM_CENTERTIME, 1);
    EXPECT_EQ(b.got.size(), 1u);

    list.Broadcast(WM_KM_CENTERTIME, -2); // no filter, everyone
    EXPECT_EQ(a.got.size(), 1u);
    EXPECT_EQ(a.got[0].Param, -2);

    list.SendTo(nullptr, &c, WM_KM_ACTIVEMARKER, 3);
    list.SendTo(nullptr, &outsider, WM_KM_ACTIVEMARKER, 3);
    EXPECT_EQ(CountOf(c, WM_KM_ACTIVEMARKER), 1);
    EXPECT_TRUE(outsider.got.empty());
}

TEST(NotifyListTest, MessageRecordSplitsHighAndLowHalves)
{
    const TMessage m = MakeMessage(WM_KM_CENTERTIME, -151'200'000'000'000'001LL);
    EXPECT_EQ(static_cast<uint32_t>(m.WParam), 0xFDE6D466u);
    EXPECT_EQ(MessageParam64(m), -151'200'000'000'000'001LL);
    EXPECT_EQ(MakeMessage(1, 0xFFFFFFFFLL).WParam, 0);
    EXPECT_EQ(MakeMessage(1, 0xFFFFFFFFLL).LParam, -1);
}

TEST(NotifyListTest, WindowsThatCloseDuringDeliveryOrDieLeaveTheList)
{
    TNotifyLst list;
    auto a = std::make_unique<FakeWindow>();
    auto b = std::make_unique<FakeWindow>();
    FakeWindow c;
    list.Add(a.get());
    list.Add(b.get());
    list.Add(&c);
    a->onMessage = [&](TMessage &) { b.reset(); };
    list.Broadcast(WM_KM_FOCUSCHANGED, 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(c.got.size(), 1u);

    {
        TNotifyLst other;
        other.Add(&c);
    } // a destroyed list forgets its members
    a.reset();
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(LinkGroupTest, CentreTimeIsClampedStoredAndPassedOnOnlyWhenItChanges)
{
    TLinkMan g;
    FakeWindow a, b;
    g.Add(&a);
    g.Add(&b);
    struct Case
    {
        int64_t sent;
        bool valid;
        int64_t stored;
        int deliveredToB;
    } cases[] = {
        {200'000'000'000'000'000LL, true, TLinkMan::CenterTimeLimit, 1},
        {200'000'000'000'000'000LL, true, TLinkMan::CenterTimeLimit, 0},
        {-200'000'000'000'000'000LL, true, -TLinkMan::CenterTimeLimit, 1},
        {42, true, 42, 1},
        {42, false, 0, 1}, // no valid capture: 0
        {17, false, 0, 0}, // already 0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        captureValid = c.valid;
        b.got.clear();
        a.got.clear();
        g.Notify(&a, WM_KM_CENTERTIME, c.sent);
        EXPECT_EQ(g.CenterTime(), c.stored);
        ASSERT_EQ(static_cast<int>(b.got.size()), c.deliveredToB);
        if (c.deliveredToB) {
            EXPECT_EQ(b.got[0].Param, c.stored);
        }
        EXPECT_TRUE(a.got.empty()); // the sender is skipped
    }
}

TEST_F(LinkGroupTest, AnyWindowMayMoveTheGroupAndOtherMessagesAreDropped)
{
    TLinkMan g;
    FakeWindow member, outsider;
    g.Add(&member);
    g.Notify(&member, WM_KM_CENTERTIME, 5); // single member: stored, reaches nobody
    EXPECT_EQ(g.CenterTime(), 5);
    EXPECT_TRUE(member.got.empty());

    g.Notify(&outsider, WM_KM_CENTERTIME, 6);
    EXPECT_EQ(CountOf(member, WM_KM_CENTERTIME), 1);

    g.Notify(&outsider, WM_KM_ACTIVEMARKER, 0); // equals the initial index 0
    g.Notify(&outsider, WM_KM_ACTIVEMARKER, 3);
    g.Notify(&outsider, WM_KM_ACTIVEMARKER, 3);
    g.Notify(&outsider, WM_KM_FOCUSCHANGED, 3);
    EXPECT_EQ(g.ActiveMarkerIndex(), 3);
    EXPECT_EQ(CountOf(member, WM_KM_ACTIVEMARKER), 1);
    EXPECT_EQ(CountOf(member, WM_KM_FOCUSCHANGED), 0);

    g.SetCenterTime(&outsider, true, 6); // unfiltered: no change test
    g.SetCenterTime(&outsider, false, 9);
    EXPECT_EQ(CountOf(member, WM_KM_CENTERTIME), 2);
    EXPECT_EQ(g.CenterTime(), 9);
}

TEST_F(LinkGroupTest, PartnerGroupsDeliverOnceToEachMemberWithoutBounce)
{
    TLinkMan g1, g2;
    FakeWindow a1, b1, a2, b2;
    g1.Add(&a1);
    g1.Add(&b1);
    g2.Add(&a2);
    g2.Add(&b2);
    g1.SetPartner(&g2);
    g2.SetPartner(&g1);

    // Each receiver echoes the centre time back into its own group, as a window would.
    for (auto [w, g] : {std::pair{&a1, &g1}, {&b1, &g1}, {&a2, &g2}, {&b2, &g2}}) {
        w->onMessage = [w = w, g = g](TMessage &M) {
            if (M.Msg == WM_KM_CENTERTIME) {
                g->Notify(w, WM_KM_CENTERTIME, MessageParam64(M));
            }
        };
    }
    g1.Notify(&a1, WM_KM_CENTERTIME, 1000);
    EXPECT_EQ(CountOf(a1, WM_KM_CENTERTIME), 0); // the sender
    EXPECT_EQ(CountOf(b1, WM_KM_CENTERTIME), 1);
    EXPECT_EQ(CountOf(a2, WM_KM_CENTERTIME), 1);
    EXPECT_EQ(CountOf(b2, WM_KM_CENTERTIME), 1);
    EXPECT_EQ(g1.CenterTime(), 1000);
    EXPECT_EQ(g2.CenterTime(), 1000);

    g2.Notify(&a2, WM_KM_ACTIVEMARKER, 4);
    EXPECT_EQ(CountOf(a1, WM_KM_ACTIVEMARKER), 1);
    EXPECT_EQ(CountOf(b1, WM_KM_ACTIVEMARKER), 1);
    EXPECT_EQ(CountOf(a2, WM_KM_ACTIVEMARKER), 0);
    EXPECT_EQ(CountOf(b2, WM_KM_ACTIVEMARKER), 1);

    g1.SetPartner(nullptr);
    g2.SetPartner(nullptr);
    g1.Notify(&a1, WM_KM_CENTERTIME, 2000);
    EXPECT_EQ(CountOf(a2, WM_KM_CENTERTIME), 1);
}

TEST_F(LinkGroupTest, DestroyedPartnerIsForgotten)
{
    TLinkMan g1;
    FakeWindow a, b;
    g1.Add(&a);
    g1.Add(&b);
    {
        TLinkMan g2;
        g1.SetPartner(&g2);
    }
    EXPECT_EQ(g1.Partner(), nullptr);
    g1.Notify(&a, WM_KM_CENTERTIME, 7);
    EXPECT_EQ(CountOf(b, WM_KM_CENTERTIME), 1);
}

TEST_F(LinkGroupTest, SavesAndLoadsCentreTimeAndActiveMarker)
{
    TLinkMan g;
    g.SetCenterTime(nullptr, false, -123456789012345LL);
    g.Notify(nullptr, WM_KM_ACTIVEMARKER, 7);
    Tcfg cfg;
    g.SaveToCfg(cfg, "LM2");
    EXPECT_EQ(cfg.Lines(), (QStringList{"LM2CT=-123456789012345", "LM2AMI=7"}));

    TLinkMan loaded;
    loaded.LoadFromCfg(cfg, "LM2");
    EXPECT_EQ(loaded.CenterTime(), -123456789012345LL);
    EXPECT_EQ(loaded.ActiveMarkerIndex(), 7);

    Tcfg bad;
    bad.AddStr("CT", "not a number");
    loaded.LoadFromCfg(bad, ""); // keeps the current values
    EXPECT_EQ(loaded.CenterTime(), -123456789012345LL);
    EXPECT_EQ(loaded.ActiveMarkerIndex(), 7);
}

TEST(FocusManTest, FocusTracksPreviousGroupAndWaveView)
{
    TFocusMan fm;
    FakeWindow wave(1, true, true), table(2, true), status(-1, false);
    fm.Add(&wave);
    fm.SetFocused(&wave); // single member: nothing sent
    EXPECT_TRUE(wave.got.empty());
    EXPECT_EQ(wave.focusTaken, 1);
    EXPECT_EQ(fm.LastWaveView(), &wave);
    EXPECT_EQ(fm.FocusedLinkGroup(), 1);

    fm.Add(&table);
    fm.Add(&status);
    fm.SetFocused(&table);
    EXPECT_EQ(fm.PreviousWindow(), &wave);
    EXPECT_EQ(fm.PreviousLinkGroup(), 1);
    EXPECT_EQ(fm.FocusedLinkGroup(), 2);
    EXPECT_EQ(CountOf(wave, WM_KM_FOCUSCHANGED), 1);
    EXPECT_EQ(CountOf(status, WM_KM_FOCUSCHANGED), 1);
    EXPECT_EQ(CountOf(table, WM_KM_FOCUSCHANGED), 0);

    fm.SetFocused(&status); // not linkable: keeps the previous group
    EXPECT_EQ(fm.PreviousWindow(), &table);
    EXPECT_EQ(fm.FocusedLinkGroup(), 2);
    EXPECT_EQ(fm.LastWaveView(), &wave);

    fm.MouseWheel(true);
    fm.MouseWheel(false);
    EXPECT_EQ(status.wheel, (std::vector<bool>{true, false}));

    fm.SetFocused(nullptr); // reaches nobody
    EXPECT_EQ(fm.FocusedWindow(), nullptr);
    EXPECT_EQ(fm.PreviousWindow(), nullptr);
    EXPECT_EQ(fm.FocusedLinkGroup(), -1);
    EXPECT_EQ(CountOf(wave, WM_KM_FOCUSCHANGED), 2);
    fm.MouseWheel(true);
    EXPECT_EQ(status.wheel.size(), 2u);
}

TEST(FocusManTest, RemovingWindowsRefocusesAndFallsBackToTheMainView)
{
    FakeWindow mainView(0, true, true);
    TFocusMan::SetMainWaveViewSource([&] { return &mainView; });
    TFocusMan fm;
    auto second = std::make_unique<FakeWindow>(1, true, true);
    FakeWindow table(2, true);
    fm.Add(&mainView);
    fm.Add(second.get());
    fm.Add(&table);
    fm.SetFocused(second.get());
    fm.SetFocused(&table);
    ASSERT_EQ(fm.PreviousWindow(), second.get());
    const size_t before = mainView.got.size();

    second.reset(); // the window's destruction leaves the tracker
    EXPECT_EQ(fm.LastWaveView(), &mainView);
    EXPECT_EQ(fm.PreviousWindow(), nullptr);
    EXPECT_EQ(fm.FocusedWindow(), &table);

    fm.Remove(&table); // focused: the first remaining member takes it, silently
    EXPECT_EQ(fm.FocusedWindow(), &mainView);
    EXPECT_EQ(mainView.got.size(), before);
    EXPECT_EQ(fm.Count(), 1);
    TFocusMan::SetMainWaveViewSource({});
}
