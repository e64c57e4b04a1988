/*
 * Checks the trees of simple searches that the manager builds, one root for each signal with nodes
 * for its channel groups and bits below it, and the pop-ups that set their options. Nodes are
 * found by a path of names joined with colons. The roots have to stay in step with the signal
 * list, so the tests rename, add and delete signals and compare the two. Pop-ups free themselves
 * later through the event queue, which the tests have to run by hand.
 */
#include "search/simplesearch.h"

#include "core/cfgclass.h"
#include "core/kmmessages.h"
#include "search/searchfixture.h"
#include "signals/sigevents.h"
#include "signals/sigfactory.h"
#include "signals/sigtypebus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

// A bus of three channel groups: channels 0-3 (a bus), 4 (Boolean), 5-7 (a bus).
class GroupedBus : public TBusSig
{
public:
    GroupedBus()
    {
        Name = QStringLiteral("Data");
        BitMask = 0xFF;
    }
    int32_t GetChanGroupCount() override { return 3; }
    bool IsChanGroupBus(int32_t G) override { return G != 1; }
    // The three masks do not overlap and together make up the BitMask of 0xFF.
    int64_t GetChanGroupMask(int32_t G) override { return G == 0 ? 0x0F : G == 1 ? 0x10 : 0xE0; }
    void GetChanGroupName(int32_t G, QString &Text) override
    {
        Text = QStringList{"Lo", "Flag", "Hi"}[G];
    }
};

using SimpleSearchTest = SearchFixture;

} // namespace

TEST_F(SimpleSearchTest, BusOfGroupsBuildsItsTreeAndPathsFindNodes)
{
    GroupedBus bus;
    Searches->AddSimpleSearchRoot(&bus);
    TSSdata *root = Searches->FindSimpleSearch(nullptr, QStringLiteral("Data"));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->Children.size(), 3u);
    const uint8_t kinds[] = {SIGTYPE_BUS, SIGTYPE_BOOLEAN, SIGTYPE_BUS};
    const size_t counts[] = {4, 0, 3};
    for (size_t g = 0; g < 3; ++g) {
        EXPECT_EQ(root->Children[g]->Kind, kinds[g]) << g;
        EXPECT_EQ(root->Children[g]->Children.size(), counts[g]) << g;
    }
    const TSSdata &lo = *root->Children[0];
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(lo.Children[size_t(b)]->Name, QString::number(b));
        // Each bit node holds a single bit of its group's mask, counted from the lowest. In "Lo"
        // bit 2 has mask 0x4, while the first bit of "Hi" is channel 5 and so has 0x20.
        EXPECT_EQ(lo.Children[size_t(b)]->Mask, int64_t(1) << b);
        EXPECT_TRUE(lo.Children[size_t(b)]->BitNode);
    }
    EXPECT_EQ(root->Children[2]->Children[0]->Mask, 0x20);

    TSSdata *bit = Searches->FindSimpleSearch(nullptr, QStringLiteral("Data:Lo:2"));
    ASSERT_NE(bit, nullptr);
    EXPECT_EQ(bit->Mask, 0x4);
    // Each path fails at a different point: a bit past the group's end, an unknown group, an
    // unknown root, a child of the Boolean group, which has none, and a child of a single bit.
    for (const char *missing : {"Data:Lo:4", "Data:Mid", "Other", "Data:Flag:0", "Data:Lo:1:0"})
        EXPECT_EQ(Searches->FindSimpleSearch(nullptr, QString::fromLatin1(missing)), nullptr)
            << missing;
}

TEST_F(SimpleSearchTest, RebuildFollowsRenamesAndInsertionsAndTellsTheViews)
{
    Searches->RebuildSimpleSearches();
    ASSERT_EQ(Searches->SimpleSearchRootCount(), 2);
    EXPECT_EQ(Searches->SimpleSearchRoot(0)->Name, QStringLiteral("Bus"));
    EXPECT_EQ(Searches->SimpleSearchRoot(0)->Children.size(), 8u);
    Windows.Got.clear();

    Man.GetSignal(1)->Name = QStringLiteral("Clock");
    // Writing Name tells nobody, so the event has to be sent by hand. It alone brings the roots up
    // to date, without a rebuild.
    Man.SignalChanged(1, SIGEV_RENAMED);
    EXPECT_NE(Searches->FindSimpleSearch(nullptr, QStringLiteral("Clock")), nullptr);
    EXPECT_EQ(Searches->FindSimpleSearch(nullptr, QStringLiteral("Clk")), nullptr);
    EXPECT_FALSE(only(Windows, {WM_KM_SEARCHLINKS}).empty());

    Man.AddNewSignal(QStringLiteral("Strobe"), true, QString(), SIGTYPE_BOOLEAN, true, false,
                     0x200);
    Searches->RebuildSimpleSearches();
    ASSERT_EQ(Searches->SimpleSearchRootCount(), Man.SignalCount());
    for (int32_t i = 0; i < Man.SignalCount(); ++i)
        EXPECT_EQ(Searches->SimpleSearchRoot(i)->Name, Man.GetSignal(i)->Name) << i;
}

TEST_F(SimpleSearchTest, ADeletedSignalTakesItsRootAlongAndTheLaterRootsMoveUp)
{
    Searches->RebuildSimpleSearches();
    // The pointer is kept to show that the root itself moves from index 1 to 0. A newly built root
    // would have the right name but would have lost its settings.
    TSSdata *clk = Searches->SimpleSearchRoot(1);
    ASSERT_NE(clk, nullptr);
    Man.DeleteSignal(0);
    ASSERT_EQ(Man.SignalCount(), 1);
    ASSERT_EQ(Searches->SimpleSearchRootCount(), 1) << "no root is left bound to the deleted bus";
    EXPECT_EQ(Searches->SimpleSearchRoot(0), clk) << "the line's root with its settings";
    EXPECT_EQ(clk->Signal, Man.GetSignal(0));
    EXPECT_EQ(Searches->FindSimpleSearch(nullptr, QStringLiteral("Bus")), nullptr);
}

TEST_F(SimpleSearchTest, DecodedNodeSettingsTakeDefaultsWithoutSSKeys)
{
    GroupedBus bus;
    auto node = Searches->CreateSimpleSearchNode(SIGTYPE_DECODED, &bus, 0xFF, false, "P", nullptr);
    auto &parsed = dynamic_cast<TSSPARSEDdata &>(*node);
    parsed.LoadFromCfg(Tcfg(), QStringLiteral("SS0"));
    EXPECT_TRUE(parsed.Loaded);
    EXPECT_EQ(parsed.FieldFormat, -1);
    EXPECT_EQ(parsed.Operators, std::vector<int32_t>{0});
    EXPECT_EQ(parsed.Values, std::vector<int32_t>{0});
    EXPECT_EQ(parsed.ValueRadixes, std::vector<int32_t>{1});

    // The count keys give the length of the lists and missing entries are filled with defaults.
    // MAC is 2 and only M1 is given, so Operators becomes 0 and 5. A negative VAC of -4 still
    // leaves one value, so the lists do not become empty.
    Tcfg cfg;
    cfg.AddInt64("SS0fldndx", 3);
    cfg.AddInt64("SS0MAC", 2);
    cfg.AddInt64("SS0M1", 5);
    cfg.AddInt64("SS0VAC", -4);
    parsed.LoadFromCfg(cfg, QStringLiteral("SS0"));
    EXPECT_EQ(parsed.FieldFormat, 3);
    EXPECT_EQ(parsed.Operators, (std::vector<int32_t>{0, 5}));
    EXPECT_EQ(parsed.Values.size(), 1u);
    EXPECT_EQ(Searches->CreateSimpleSearchNode(SIGTYPE_MERGED, &bus, 1, false, "M", nullptr),
              nullptr);
}

TEST_F(SimpleSearchTest, OnePopupAtATimeAndNoneForMergedSignals)
{
    GroupedBus bus;
    QPointer<TFlyFormNM> first = Searches->OpenSimpleSearchOptions(Man.GetSignal(1));
    ASSERT_TRUE(first);
    EXPECT_NE(dynamic_cast<TFlySSbool *>(first.data()), nullptr);
    EXPECT_EQ(first->windowTitle(), Man.GetSignal(1)->Name); // captioned with the signal
    QPointer<TFlyFormNM> second = Searches->OpenSimpleSearchOptions(&bus);
    ASSERT_TRUE(second);
    EXPECT_NE(dynamic_cast<TFlySSbus *>(second.data()), nullptr);
    EXPECT_EQ(second->windowTitle(), bus.Name);
    // A closed pop-up is destroyed by a deferred delete, which waits for the event loop. No loop
    // runs here, so the events are sent by hand; the QPointer turns null once the object is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the earlier pop-up closed and freed itself";

    std::unique_ptr<TSignal> m = Man.NewSignal(SIGTYPE_MERGED, QString());
    ASSERT_TRUE(m);
    // A merged signal gets no pop-up, yet the request still closes the one that is open.
    EXPECT_EQ(Searches->OpenSimpleSearchOptions(m.get()), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second) << "opening another closes the open one";
}
