/*
 * Tests the counting, lookup and storage that a search kind inherits from TSearch, using a fake
 * kind whose matches are a plain list of times. SetCount fills the list and calls Changed, which
 * validates the search and, if it is ready, counts the matches and sets the checkpoints. The
 * lookups work on that state, so tests that measure steps clear the call counter after SetCount.
 * The last tests cover the keys written to and read from a configuration.
 */
#include "search/searchbase.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kel;

namespace {

// A search kind over a fixed list of match times; counts its FindNext calls.
class FakeSearch : public TSearch
{
public:
    FakeSearch() : TSearch(nullptr) {}

    void SigManEvent(uint8_t, int32_t) override {}
    void ApplyStoredCfg() override {}
    int32_t GetSearchType() override { return 0; }
    QWidget *CreateEditor(TSearchMan *) override { return nullptr; }
    void ApplyTheme() override {}
    void FreeEditor() override {}
    void Validate() override
    {
        SetStatus(ReadyStatus);
        FStatusText = QStringLiteral("Ready");
    }
    // Direction 1 gives the first match strictly after Start, other values the last one strictly
    // before it. Start itself comes back when there is none, so a result equal to Start marks the
    // end: with matches 10, 20, 30, going forward from 20 gives 30, and from 30 gives 30 again.
    int64_t FindNext(uint8_t Direction, uint8_t, int64_t Start, uint8_t) override
    {
        ++Calls;
        if (Direction == 1) {
            auto it = std::upper_bound(Matches.begin(), Matches.end(), Start);
            return it == Matches.end() ? Start : *it;
        }
        auto it = std::lower_bound(Matches.begin(), Matches.end(), Start);
        return it == Matches.begin() ? Start : *(it - 1);
    }

    // Matches at 10, 20, 30 ... (10 x (i + 1)).
    void SetCount(int32_t N)
    {
        Matches.resize(size_t(N));
        for (int32_t i = 0; i < N; ++i)
            Matches[size_t(i)] = 10 * (int64_t(i) + 1);
        Changed();
    }

    std::vector<int64_t> Matches;
    // Status that the next Validate sets. The matches are counted with 0; the tests use 1, 2 and 3
    // for a search that is not ready.
    int32_t ReadyStatus = 0;
    int32_t Calls = 0;
};

} // namespace

TEST(SearchInterface, CountsAndCheckpointsAroundTheIntervalBoundaries)
{
    // Every 8191st match gets a checkpoint, beginning with the first: 8191 matches need one, the
    // match with index 8191 adds the second and the one with index 16382 the third.
    struct Case
    {
        int32_t N;
        size_t Checkpoints;
    } cases[] = {{0, 0}, {1, 1}, {8191, 1}, {8192, 2}, {16382, 2}, {16383, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.N);
        FakeSearch s;
        s.SetCount(c.N);
        EXPECT_EQ(s.MatchCount(), c.N);
        EXPECT_FALSE(s.Stale());
        ASSERT_EQ(s.Checkpoints().size(), c.Checkpoints);
        for (size_t j = 0; j < c.Checkpoints; ++j)
            EXPECT_EQ(s.Checkpoints()[j], 10 * (int64_t(j) * 8191 + 1));
        // Match time at the ends and around the boundary.
        for (int32_t k : {0, 8190, 8191, 8192, c.N - 1, c.N}) {
            SCOPED_TRACE(k);
            // With N at 0, c.N - 1 is -1, so a negative index is covered too.
            const int64_t expect = k >= 0 && k < c.N ? 10 * (int64_t(k) + 1) : NoTime;
            EXPECT_EQ(s.GetMatchTime(k), expect);
        }
    }
}

TEST(SearchInterface, CheckpointMatchTimeTakesNoSearchStep)
{
    FakeSearch s;
    s.SetCount(8192);
    s.Calls = 0;
    EXPECT_EQ(s.GetMatchTime(8191), 10 * 8192);
    EXPECT_EQ(s.Calls, 0);
    EXPECT_EQ(s.MatchTime(-1), NoTime);
}

TEST(SearchInterface, AMatchTimeAnywhereIsAFewStepsAway)
{
    FakeSearch s;
    s.SetCount(100000);
    // Index 50031 lies 885 matches past the checkpoint at 49146, so stepping on from a checkpoint
    // alone would exceed the bound of 31.
    for (int32_t k : {40, 50000 + 31, 99999}) {
        s.Calls = 0;
        EXPECT_EQ(s.GetMatchTime(k), 10 * (int64_t(k) + 1)) << k;
        EXPECT_LE(s.Calls, 31) << k;
    }
}

TEST(SearchInterface, CountFromAStartTimeIncludesAMatchThere)
{
    FakeSearch s;
    s.SetCount(5); // 10 .. 50
    // CountMatches does nothing unless the search is stale, and SetCount has already counted. From
    // 30 the matches 30, 40 and 50 count, although FindNext from 30 would go straight to 40.
    s.SetStale(true);
    EXPECT_TRUE(s.CountMatches(30));
    EXPECT_EQ(s.MatchCount(), 3);
    EXPECT_FALSE(s.CountMatches(30)); // not stale: nothing done
}

TEST(SearchInterface, MatchIndexAtATime)
{
    FakeSearch s;
    s.SetCount(9000);
    // The index is that of the last match at or before the time, or -1 ahead of the first: 81925
    // falls between 81920 and 81930 and gives 8191.
    struct Case
    {
        int64_t Time;
        int32_t Index;
    } cases[] = {{5, -1},       {10, 0},       {15, 0},       {20, 1},        {81910, 8190},
                 {81920, 8191}, {81925, 8191}, {90000, 8999}, {1000000, 8999}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Time);
        EXPECT_EQ(s.MatchIndexAt(c.Time), c.Index);
    }
    FakeSearch none;
    none.SetCount(0);
    EXPECT_EQ(none.MatchIndexAt(100), -1);
    none.ReadyStatus = 1;
    none.SetCount(3);
    EXPECT_EQ(none.MatchIndexAt(100), -1);
}

TEST(SearchInterface, MatchTimesFillWithNoTimePastTheLastMatch)
{
    FakeSearch s;
    s.SetCount(4);
    std::vector<int64_t> times;
    // The list gets one entry more than the last argument: 3 from index 2 covers indexes 2 to 5,
    // of which 4 and 5 have no match.
    ASSERT_TRUE(s.GetMatchTimes(2, times, 3));
    EXPECT_EQ(times, (std::vector<int64_t>{30, 40, NoTime, NoTime}));
    EXPECT_FALSE(s.GetMatchTimes(0, times, -1));
}

TEST(SearchInterface, CompareMatchCountOperators)
{
    FakeSearch s;
    s.SetCount(5);
    // The count of 5 stands on the left: operator 0 holds for 5 > 4 and 1 for 5 < 6, and both fail
    // on equality, while 2, 3 and 4 hold on it.
    struct Case
    {
        int32_t Op, N;
        bool Result;
    } cases[] = {{0, 4, true},  {0, 5, false}, {1, 6, true},  {1, 5, false},
                 {2, 5, true},  {3, 5, true},  {3, 6, false}, {4, 5, true},
                 {4, 4, false}, {5, 5, false}, {5, 4, true},  {6, 5, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Op);
        int32_t count = -1;
        EXPECT_EQ(s.CompareMatchCount(c.Op, c.N, count), c.Result);
        EXPECT_EQ(count, 5);
    }
    s.ReadyStatus = 3;
    s.Validate();
    int32_t count = -1;
    // A search that is not ready fails even where comparing 0 with 0 would hold, and count is
    // still set.
    EXPECT_FALSE(s.CompareMatchCount(2, 0, count));
    EXPECT_EQ(count, 0);
}

TEST(SearchInterface, UpdateCounterDefersTheRecountAndOnChanged)
{
    FakeSearch s;
    int calls = 0;
    s.OnChanged = [&](TSearchBase *) { ++calls; };
    s.SetCount(3);
    EXPECT_EQ(calls, 1);
    s.BeginUpdate();
    s.Changed();
    EXPECT_TRUE(s.Stale());
    EXPECT_EQ(s.MatchCount(), 0);
    EXPECT_EQ(calls, 1);
    // EndUpdate only lowers the counter. The recount and the OnChanged call wait for the next
    // Changed, so calls reaches 2 only there.
    s.EndUpdate();
    s.EndUpdate(); // never below 0
    EXPECT_EQ(s.UpdateCount(), 0);
    s.Changed();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(s.MatchCount(), 3);
}

TEST(SearchInterface, NotReadyCountsNothingAndStaysStale)
{
    FakeSearch s;
    s.ReadyStatus = 2;
    s.SetCount(3);
    EXPECT_EQ(s.MatchCount(), 0);
    EXPECT_TRUE(s.Checkpoints().empty());
    EXPECT_TRUE(s.Stale());
}

TEST(SearchPersistence, BaseKeysDefaultsAndMarkerClamp)
{
    FakeSearch s;
    s.Name = QStringLiteral("Bus hits");
    s.FromCenter = false;
    // Marker numbers start at 1, so 0 is saved as 1, and the -4 further down is loaded as 1.
    s.SetMarkerNum(0);
    Tcfg cfg;
    s.SaveToCfg(cfg, QStringLiteral("S3"));
    EXPECT_EQ(cfg.Lines(),
              (QStringList{QStringLiteral("S3name=Bus hits"), QStringLiteral("S3FromCenter=0"),
                           QStringLiteral("S3MarkerNum=1")}));

    FakeSearch loaded;
    loaded.LoadFromCfg(cfg, 0, QStringLiteral("S3"));
    EXPECT_EQ(loaded.Name, QStringLiteral("Bus hits"));
    EXPECT_FALSE(loaded.FromCenter);
    EXPECT_EQ(loaded.MarkerNum(), 1);
    EXPECT_TRUE(loaded.Deferred());

    Tcfg empty;
    empty.AddInt64(QStringLiteral("S3MarkerNum"), -4);
    FakeSearch defaults;
    defaults.LoadFromCfg(empty, 0, QStringLiteral("S3"));
    EXPECT_TRUE(defaults.FromCenter);
    EXPECT_EQ(defaults.MarkerNum(), 1);
    EXPECT_TRUE(defaults.Name.isEmpty());
}

TEST(SearchPersistence, OwnKeysStopAtADigitAfterThePrefix)
{
    Tcfg cfg;
    for (const char *line :
         {"S1name=one", "S10name=ten", "S1WF0=3", "S123P0=x", "S1P0=0x1", "S2name=two"})
        cfg.AddLine(QString::fromLatin1(line));
    Tcfg own;
    // S10 and S123 also begin with S1, but the digit after the prefix makes them keys of other
    // searches. The keys that are kept lose the prefix and stay in order.
    ExtractOwnKeys(cfg, QStringLiteral("S1"), own);
    EXPECT_EQ(own.Lines(), (QStringList{QStringLiteral("name=one"), QStringLiteral("WF0=3"),
                                        QStringLiteral("P0=0x1")}));
}
