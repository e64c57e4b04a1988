/*
 * Checks a search that looks for a bit pattern in captured logic states, from reading the pattern
 * text to listing the match times. Most tests load a capture as (time, state) entries, build a
 * search through the fixture's helper and compare the times it reports. A pattern text becomes a
 * value and a care mask, the rows are merged into one condition, and a match belongs to a run of
 * entries that meets it. Tests that write a search's fields directly call Changed() or SetStale()
 * before reading the match list, while the setters need no such call.
 */
#include "search/pattsrch.h"

#include "search/searchfixture.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

// A set care bit is compared, a clear one is ignored. Each hex digit shifts the mask by four bits
// and each binary digit by one, so "0x1x" gives value 0x10 with low mask bits 0xF0: the last digit
// is free, while the bits above the typed digits are still compared, as zero.
TEST(PatternText, ParseTable)
{
    struct Case
    {
        const char *Text;
        // Chooses bus or Boolean reading. A Boolean has a single bit to compare, so "5" there
        // means value 1 with care 1, and "x" means care 0.
        bool Bus;
        // False when the text can't be read in full. The outputs are filled in all the same: "b12"
        // fails at the 2 but leaves mask bits 10, so its last bit is free.
        bool Ok;
        int64_t Value, Care;
    } cases[] = {
        {"0x1", true, true, 0x1, int64_t(PatternCareAll << 4 | 0xF)},
        {"0x1x", true, true, 0x10, int64_t(PatternCareAll << 8 | 0xF0)},
        {"0x", true, true, 0, int64_t(PatternCareAll)},
        {"0XaF", true, true, 0xAF, int64_t(PatternCareAll << 8 | 0xFF)},
        {"b1x0", true, true, 0x4, int64_t(PatternCareAll << 3 | 0x5)},
        {"12", true, true, 12, int64_t(PatternCareAll)},
        {"-1", true, true, -1, int64_t(PatternCareAll)},
        {"B101", true, false, 0, 0},
        {"0x1g", true, false, 0x10, int64_t(PatternCareAll << 8 | 0xFF)},
        {"b12", true, false, 0x2, int64_t(PatternCareAll << 2 | 0x2)},
        {"x", false, true, 0, 0},
        {"Xanything", false, true, 0, 0},
        {"1", false, true, 1, 1},
        {"True", false, true, 1, 1},
        {"tRUE", false, true, 1, 1},
        {"5", false, true, 1, 1},
        {"0", false, true, 0, 1},
        {"false", false, true, 0, 1},
        {"yes", false, false, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        // No row expects -7, so a parse that left an output unwritten, even on failure, would be
        // caught.
        int64_t value = -7, care = -7;
        EXPECT_EQ(ParsePatternText(QString::fromLatin1(c.Text), c.Bus, value, care), c.Ok);
        EXPECT_EQ(value, c.Value);
        EXPECT_EQ(care, c.Care);
    }
}

namespace {

// The shared search fixture: an 8-bit bus "Bus" (channels 0-7) and a Boolean "Clk" (channel 8)
// over a capture that the test loads.
class PattSearchTest : public SearchFixture
{
protected:
    // Nothing is loaded up front, which lets a test see the search's status before there is data.
    void LoadCapture() override {}
    void TearDown() override
    {
        // The search was built on &Man, so it goes before the base fixture is torn down.
        Search.reset();
        SearchFixture::TearDown();
    }

    // Builds a search from (signal index, pattern text) rows, in row order. It replaces the one
    // held before, so a reference from an earlier call is dead after the next.
    TSearchPatt &search(std::initializer_list<std::pair<int32_t, const char *>> Rows)
    {
        Search = std::make_unique<TSearchPatt>(&Man);
        for (auto &r : Rows) {
            Search->AssignSignal(r.first);
            // AssignSignal has just appended the row's pattern entry, so back() is the entry of
            // this row.
            Search->patterns.back() = QString::fromLatin1(r.second);
        }
        // The texts were put straight into the list, without SetPatternText, so the search has to
        // be told.
        Search->Changed();
        return *Search;
    }

    std::vector<int64_t> forwardMatches(TSearchPatt &S)
    {
        std::vector<int64_t> out;
        for (int32_t k = 0; k < S.MatchCount(); ++k)
            out.push_back(S.GetMatchTime(k));
        return out;
    }

    std::unique_ptr<TSearchPatt> Search;
};

} // namespace

// A match is the start of a run, not every entry that fits. For "b1x0" both 0x04 at 300 and 0x06
// at 400 fit, but they form one run and only 300 is reported. Likewise the repeated 0x11 at 600
// adds nothing to the match at 500.
TEST_F(PattSearchTest, BusPatternsMatchExactlyTheGivenBits)
{
    Capture.Load({{-100, 0x01},
                  {0, 0x10},
                  {100, 0x01},
                  {200, 0x1F},
                  {300, 0x04},
                  {400, 0x06},
                  {500, 0x11},
                  {600, 0x11}});
    struct Case
    {
        const char *Pattern;
        std::vector<int64_t> Matches;
    } cases[] = {
        // The run in force at the capture start is no match searching forward.
        {"0x1", {100}},
        {"0x1x", {0, 200, 500}},
        {"b1x0", {300}},
        {"17", {500}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Pattern);
        TSearchPatt &s = search({{0, c.Pattern}});
        ASSERT_EQ(s.Status(), 0) << s.StatusText().toStdString();
        EXPECT_EQ(forwardMatches(s), c.Matches);
    }
}

// A text that can't be read does not stop the search: its partial value and mask are used. "yes"
// leaves value 0 with care 1, so with bus "5" only the entry 0x005 at 100 fits, where bit 8 is
// low.
TEST_F(PattSearchTest, UnreadablePatternsRunAndMatchAsRead)
{
    // Bus (channels 0-7) and Clk (channel 8).
    Capture.Load({{-100, 0x000}, {0, 0x105}, {100, 0x005}, {200, 0x107}, {300, 0x003}});
    struct Case
    {
        const char *Clk, *Bus; // nullptr: not a row
        std::vector<int64_t> Matches;
    } cases[] = {
        // An unreadable bus text matches any value.
        {"1", "B101", {0, 200}},
        {"1", "", {0, 200}},
        {"1", "12z", {0, 200}},
        // An unreadable Boolean text requires low.
        {"yes", "5", {100}},
        {"", nullptr, {100, 300}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Clk << " / " << (c.Bus ? c.Bus : "-"));
        TSearchPatt &s = c.Bus ? search({{1, c.Clk}, {0, c.Bus}}) : search({{1, c.Clk}});
        // The status stays 0 for these texts, so it can't be used to tell whether a pattern was
        // readable.
        EXPECT_EQ(s.Status(), 0);
        EXPECT_EQ(s.StatusText(), QStringLiteral("Ready"));
        EXPECT_EQ(forwardMatches(s), c.Matches);
    }
}

// Bus "5" and Clk "1" together ask for 0x105, which holds at 0 and 200. With Clk set to "x" the
// states from 0 up to 300 all fit, so the two matches become one run starting at 0.
TEST_F(PattSearchTest, TwoSignalsSearchTheMergedPattern)
{
    Capture.Load({{-100, 0x000}, {0, 0x105}, {100, 0x005}, {200, 0x105}, {300, 0x106}});
    TSearchPatt &s = search({{0, "5"}, {1, "1"}});
    EXPECT_EQ(forwardMatches(s), (std::vector<int64_t>{0, 200}));
    // Backward from a match to the one before it, then to none.
    EXPECT_EQ(s.FindNext(0, 0, 200, 0), 0);
    // FindNext hands back its start time when it finds nothing, so here the 0 means no earlier
    // match.
    EXPECT_EQ(s.FindNext(0, 1, 0, 0), 0);
    s.SetPatternText(1, QStringLiteral("x"));
    EXPECT_EQ(forwardMatches(s), (std::vector<int64_t>{0}));
}

// Both limits include the exact length. "At least" reports the moment the run has lasted long
// enough: 0 + 100 = 100 and 300 + 100 = 400. "At most" can only be decided when the run ends, so
// it reports the ends, 400 and 550, and drops the 150 ns run.
TEST_F(PattSearchTest, DurationsAtLeastAndAtMost)
{
    // Clk high for 150 ns at 0, 100 ns at 300, 50 ns at 500.
    Capture.Load({{-100, 0},
                  {0, 0x100},
                  {150, 0},
                  {300, 0x100},
                  {400, 0},
                  {500, 0x100},
                  {550, 0},
                  {700, 0}});
    TSearchPatt &s = search({{1, "1"}});
    s.Duration = 100;
    s.Changed();
    EXPECT_EQ(forwardMatches(s), (std::vector<int64_t>{100, 400}));
    s.SetDurationAtMost(true);
    EXPECT_EQ(forwardMatches(s), (std::vector<int64_t>{400, 550}));
    // Backward, at most: skips the 150 ns run to none.
    EXPECT_EQ(s.FindNext(0, 0, 390, 0), 390);
    s.SetDurationAtMost(false);
    EXPECT_EQ(s.FindNext(0, 0, 700, 0), 400);
    EXPECT_EQ(s.FindNext(0, 0, 400, 0), 100);
}

// Unit 0 is nanoseconds and unit 1 microseconds. Changing the unit reads the typed number again in
// the new unit instead of converting the duration, so 5 becomes 5000.
TEST_F(PattSearchTest, DurationTextUnitsAndTheAtMostMinimum)
{
    Capture.Load({{-100, 0}, {0, 0x100}});
    SamplePeriod = 4;
    TSearchPatt &s = search({{1, "1"}});
    s.SetDurationText(QStringLiteral("5"));
    EXPECT_EQ(s.Duration, 5);
    s.SetDurationUnit(1);
    EXPECT_EQ(s.Duration, 5000);
    s.SetDurationUnit(0);
    s.SetDurationAtMost(true);
    s.SetDurationText(QStringLiteral("1"));
    // With "at most", a duration below the sample period is raised to it, here from 1 to 4. An
    // empty text ends at the same minimum.
    EXPECT_EQ(s.Duration, 4);
    s.SetDurationText(QString());
    EXPECT_EQ(s.Duration, 4);
    s.SetDurationAtMost(false);
    s.SetDurationText(QStringLiteral("2.5"));
    s.SetDurationUnit(1);
    EXPECT_EQ(s.Duration, 2500); // the typed 2.5 now means microseconds
    s.Duration = 2500;
    // Once Duration is written directly, the text is worked out from it in the current unit: 2500
    // / 1000 = 2.5.
    EXPECT_EQ(s.DurationText(), QStringLiteral("2.5"));
}

// The order matters: the first two searches are checked before any capture is loaded, the third
// after it.
TEST_F(PattSearchTest, ValidationTextsPerSignalStatus)
{
    TSearchPatt &empty = search({});
    EXPECT_EQ(empty.Status(), 8);
    EXPECT_EQ(empty.StatusText(), QStringLiteral("No Signal Defined"));

    TSearchPatt &noData = search({{0, "1"}});
    EXPECT_EQ(noData.Status(), 1);
    EXPECT_EQ(noData.StatusText(), QStringLiteral("INVALID - Bus: No Data Available"));

    Capture.Load({{-100, 0}, {0, 0x100}});
    // Only Clk is disabled, so the text must name the row at fault and not simply the first one.
    Man.GetSignal(1)->SetEnabled(false);
    TSearchPatt &disabled = search({{0, "1"}, {1, "1"}});
    EXPECT_EQ(disabled.Status(), 6);
    EXPECT_TRUE(disabled.StatusText().startsWith(QStringLiteral("DISABLED - Clk:")))
        << disabled.StatusText().toStdString();
}

// Deleting signal 1 must drop row 1 with its pattern and renumber D9 from signal 2 to 1. If the
// two lists got out of step, D9 would end up with the "x" of the deleted Clk.
TEST_F(PattSearchTest, PatternStaysWithItsRowWhenASignalIsDeleted)
{
    Capture.Load({{-100, 0}, {0, 0x100}});
    Man.AddNewSignal(QStringLiteral("D9"), true, QString(), SIGTYPE_BOOLEAN, true, false, 0x200);
    TSearchPatt &s = search({{0, "0x1"}, {1, "x"}, {2, "0"}});
    // Passes the manager's events on to the search. It refers to s, so the list is removed again
    // before the search can go.
    auto relay = [&](uint8_t Code, int32_t Index) { s.SigManEvent(Code, Index); };
    TSignals *own = Man.AddSignalList(this);
    own->OnListEvent = relay;
    own->TakesStructuralEvents = true;
    Man.DeleteSignal(1);
    Man.RemoveSignalList(this);
    ASSERT_EQ(s.RowCount(), 2);
    EXPECT_EQ(s.patterns, (QStringList{QStringLiteral("0x1"), QStringLiteral("0")}));
    EXPECT_EQ(s.RowSignal(1)->Name, QStringLiteral("D9"));

    s.RemoveRow(0);
    // Row 1 moved up after the first removal, so index 0 empties the list.
    s.RemoveRow(0);
    EXPECT_EQ(s.Status(), 8);
    EXPECT_EQ(s.StatusText(), QStringLiteral("No Signal Defined"));
}

// Each key is the search's prefix plus a name: "S1WF0" holds the signal index of row 0 and "S1P1"
// the pattern of row 1.
TEST_F(PattSearchTest, PersistenceRoundTripAndDeferredWriteBack)
{
    Capture.Load({{-100, 0}, {0, 0x100}});
    TSearchPatt &s = search({{1, "1"}, {0, "0x1x"}});
    s.Name = QStringLiteral("Edges");
    s.Duration = 2500;
    s.DurationAtMost = true;
    s.DurationUnit = 1;
    Tcfg cfg;
    s.SaveToCfg(cfg, QStringLiteral("S1"));
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("S1wflistcount"), 0), 2);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("S1WF0"), -1), 1);
    EXPECT_EQ(cfg.ReadStr(QStringLiteral("S1P1"), QString()), QStringLiteral("0x1x"));
    // Another search's lines under a longer number are not taken.
    cfg.AddStr(QStringLiteral("S10name"), QStringLiteral("Other"));
    cfg.AddInt64(QStringLiteral("S10WF0"), 0);

    TSearchPatt loaded(&Man);
    // Loading only stores the lines, with the prefix cut off. The fields are not filled until
    // ApplyStoredCfg().
    loaded.LoadFromCfg(cfg, 0, QStringLiteral("S1"));
    EXPECT_TRUE(loaded.Deferred());
    // "S10name" also begins with "S1" and would be left as "0name" if the digit after the prefix
    // were not checked.
    EXPECT_EQ(loaded.StoredCfg().ReadStr(QStringLiteral("0name"), QString()), QString());
    Tcfg deferred;
    // Saving before the definition is applied writes the stored lines back, so a search that was
    // never applied is not lost.
    loaded.SaveToCfg(deferred, QStringLiteral("S1"));
    for (const QString &line : deferred.Lines())
        EXPECT_TRUE(line.startsWith(QStringLiteral("S1")) && !line.at(2).isDigit())
            << line.toStdString();
    EXPECT_EQ(deferred.ReadStr(QStringLiteral("S1P1"), QString()), QStringLiteral("0x1x"));

    loaded.ApplyStoredCfg();
    EXPECT_FALSE(loaded.Deferred());
    EXPECT_EQ(loaded.Name, QStringLiteral("Edges"));
    EXPECT_EQ(loaded.RowCount(), 2);
    EXPECT_EQ(loaded.patterns, (QStringList{QStringLiteral("1"), QStringLiteral("0x1x")}));
    EXPECT_EQ(loaded.Duration, 2500);
    EXPECT_TRUE(loaded.DurationAtMost);
    EXPECT_EQ(loaded.DurationUnit, 1);
}

// A stored duration out of range: a forward search never returns a time before its start,
// nor wraps a duration too long for any capture into a match.
TEST_F(PattSearchTest, StoredDurationsOutOfRangeFindNoTimeBeforeTheStart)
{
    struct TScale
    {
        // Restores the global scale in a destructor, so it also happens when an ASSERT leaves the
        // test early.
        ~TScale() { TimeScale = 1; }
    } scale;
    // Two ticks per nanosecond: a stored 100 becomes 200 ticks, and 2^62 would become 2^63, one
    // more than int64_t can hold.
    TimeScale = 2;
    Capture.Load({{-200, 0}, {0, 0x100}, {300, 0}, {600, 0x100}, {800, 0}, {1400, 0}});
    struct TCase
    {
        const char *Stored;
        // A result of -100 is the start time itself, meaning no match.
        int64_t Found; // from -100, forward
    };
    const TCase cases[] = {
        {"4611686018427387904", -100}, // 2^62 ns: longer than any run
        {"9223372036854775807", -100},
        {"-50", 0},   // taken as 0: the first run's start
        {"100", 200}, // 200 ticks into the 300-tick run at 0
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Stored);
        Tcfg cfg;
        for (const char *line : {"S0wflistcount=1", "S0WF0=1", "S0P0=1"})
            cfg.AddLine(QString::fromLatin1(line));
        cfg.AddLine(QStringLiteral("S0Duration=") + QLatin1String(c.Stored));
        TSearchPatt s(&Man);
        s.LoadFromCfg(cfg, 0, QStringLiteral("S0"));
        s.ApplyStoredCfg();
        ASSERT_EQ(s.RowCount(), 1);
        EXPECT_GE(s.Duration, 0);
        EXPECT_EQ(s.FindNext(1, 0, -100, 0), c.Found);
    }
}

// Signal 9 does not exist, so its row is dropped together with its pattern "1". The other two move
// up to rows 0 and 1 and keep their own texts.
TEST_F(PattSearchTest, StoredSignalThatNoLongerExistsIsSkipped)
{
    Capture.Load({{-100, 0}, {0, 0x100}});
    Tcfg cfg;
    for (const char *line :
         {"S0wflistcount=3", "S0WF0=9", "S0P0=1", "S0WF1=1", "S0P1=0", "S0WF2=0", "S0P2=0x3"})
        cfg.AddLine(QString::fromLatin1(line));
    TSearchPatt s(&Man);
    s.LoadFromCfg(cfg, 0, QStringLiteral("S0"));
    s.ApplyStoredCfg();
    ASSERT_EQ(s.RowCount(), 2);
    EXPECT_EQ(s.RowSignal(0)->Name, QStringLiteral("Clk"));
    EXPECT_EQ(s.patterns, (QStringList{QStringLiteral("0"), QStringLiteral("0x3")}));
}

TEST_F(PattSearchTest, MatchListEqualsTheFindNextWalk)
{
    // The match list (count, checkpoints, every match time) against FindNext run match by
    // match, over 20,000 entries 10 ticks apart: Bus on channels 0-7, Clk on channel 8.
    constexpr int32_t N = 20000;
    struct Case
    {
        const char *Name;
        // A plain function pointer, so the lambdas can't capture anything. They can still use N
        // because it is constexpr.
        int64_t (*State)(int32_t I);
        const char *Bus, *Clk; // Clk nullptr: Bus alone
        // In ticks. In the two 20-tick cases with repeating runs, the runs last 0, 10, 20 and 30
        // ticks in turn, which puts lengths below, on and above the limit.
        int64_t Duration;
        bool AtMost;
    } cases[] = {
        {"every other entry", [](int32_t i) -> int64_t { return i & 1 ? 5 : 0; }, "5", nullptr, 0,
         false},
        {"runs of three", [](int32_t i) -> int64_t { return i / 3 % 2 ? 5 : 1; }, "5", nullptr, 0,
         false},
        {"in the pattern from the start",
         [](int32_t i) -> int64_t { return i < 100 || i % 8 == 0 ? 5 : 0; }, "5", nullptr, 0,
         false},
        {"only the last entry", [](int32_t i) -> int64_t { return i == N - 1 ? 5 : 0; }, "5",
         nullptr, 0, false},
        {"never", [](int32_t) -> int64_t { return 0; }, "5", nullptr, 0, false},
        {"always", [](int32_t) -> int64_t { return 5; }, "5", nullptr, 0, false},
        {"two signals",
         [](int32_t i) -> int64_t { return i % 4 == 0   ? 0x105
                                           : i % 4 == 2 ? 0x005
                                                        : 0x100; }, "5",
         "1", 0, false},
        {"don't-care digits and a don't-care signal",
         [](int32_t i) -> int64_t { return i % 1000 == 7 ? 0x37 : i & 0x30; }, "0x3x", "x", 0,
         false},
        {"at least 20", [](int32_t i) -> int64_t { return i % 5 < i / 5 % 4 ? 5 : 0; }, "5",
         nullptr, 20, false},
        {"at most 20", [](int32_t i) -> int64_t { return i % 5 < i / 5 % 4 ? 5 : 0; }, "5", nullptr,
         20, true},
        {"at least 20, to the end", [](int32_t i) -> int64_t { return i > N - 4 ? 5 : 0; }, "5",
         nullptr, 20, false},
        {"at most, longer than any run", [](int32_t i) -> int64_t { return i / 7 % 2 ? 5 : 0; },
         "5", nullptr, int64_t(1) << 40, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::pair<int64_t, int64_t>> entries;
        for (int32_t i = 0; i < N; ++i)
            entries.emplace_back(int64_t(i) * 10 - 1000, c.State(i));
        Capture.Load(entries);
        TSearchPatt &s = c.Clk ? search({{0, c.Bus}, {1, c.Clk}}) : search({{0, c.Bus}});
        s.Duration = c.Duration;
        s.DurationAtMost = c.AtMost;
        // The starts are no time at all, the first entry, entry 777 (6770), and 53, which lies
        // between the entries at 50 and 60.
        for (const int64_t start : {NoTime, int64_t(-1000), int64_t(7770 - 1000), int64_t(53)}) {
            SCOPED_TRACE(start);
            std::vector<int64_t> walked;
            // Starting one tick early lets a match exactly at the start count. NoTime is passed as
            // it is, since subtracting 1 would make it an ordinary time.
            for (int64_t t = start == NoTime ? NoTime : start - 1;;) {
                const int64_t next = s.FindNext(1, walked.empty() ? 0 : 1, t, 0);
                if (next == t)
                    break;
                walked.push_back(t = next);
            }
            // Forces a new count, since the list may still belong to the previous start.
            s.SetStale(true);
            ASSERT_TRUE(s.CountMatches(start));
            ASSERT_EQ(s.MatchCount(), int32_t(walked.size()));
            std::vector<int64_t> checkpoints;
            // A checkpoint is the time of every CheckpointStep()-th match, beginning with the
            // first.
            for (size_t k = 0; k < walked.size(); k += size_t(s.CheckpointStep()))
                checkpoints.push_back(walked[k]);
            EXPECT_EQ(s.Checkpoints(), checkpoints);
            // Reads matches at uneven gaps (0, 1, 3, 7, 10, 11, ...), so they fall at varied
            // distances from the checkpoints without checking each one.
            for (int32_t k = 0; k < s.MatchCount(); k += 1 + k % 5)
                ASSERT_EQ(s.MatchTime(k), walked[size_t(k)]) << k;
        }
    }
}
