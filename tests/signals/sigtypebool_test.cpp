#include "signals/sigtypebool.h"

#include "common/test_main.h"
#include "core/beep.h"
#include "core/canvas.h"
#include "core/memutils.h"
#include "signals/displaywalk.h"
#include "signals/signalcapture.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <random>
#include <tuple>

using namespace kel;
using namespace kel::test;

namespace {

class BoolSigTest : public SignalCaptureTest
{
protected:
    explicit BoolSigTest(uint64_t BlockBytes = 2000000) : SignalCaptureTest(BlockBytes) {}
    void TearDown() override
    {
        SetMemoryStatusSource({});
        SignalHooks = {};
        SignalCaptureTest::TearDown();
    }

    // A capture of Entries entries, one per tick, whose channel 0 changes at the given entries.
    void LoadChanges(int32_t Entries, const std::vector<int32_t> &Changes, int64_t Step = 1)
    {
        C.Times.clear();
        C.States.clear();
        int64_t state = 0;
        size_t next = 0;
        for (int32_t i = 0; i < Entries; ++i) {
            if (next < Changes.size() && Changes[next] == i) {
                state ^= 1;
                ++next;
            }
            C.Times.push_back(i * Step);
            C.States.push_back(state | (int64_t(i & 1) << 3)); // channel 3 changes every entry
        }
        Load(C);
        Bind(S, 1);
    }

    std::vector<std::pair<int32_t, int32_t>> Index() const
    {
        std::vector<std::pair<int32_t, int32_t>> r;
        for (size_t i = 0; i < S.DisplayIndex.size(); ++i)
            r.emplace_back(S.DisplayIndex[i], S.DisplayRuns[i]);
        return r;
    }

    struct IndexCase
    {
        const char *Name;
        int32_t Entries, MaxGap, Stop, Limit;
    };
    // The index of a capture whose changes lie at most MaxGap apart (a preview when Stop is 0
    // or more) against a walk from change to change.
    void ExpectReferenceIndex(const IndexCase &Case, std::mt19937_64 &Rng);

    PlainCapture C;
    TBoolSig S;
};

// Blocks for captures longer than one block of the build's progress.
class BoolSigLongTest : public BoolSigTest
{
protected:
    BoolSigLongTest() : BoolSigTest(40000000) {}
};

using Entries = std::vector<std::pair<int32_t, int32_t>>;

} // namespace

TEST_F(BoolSigTest, IndexGroupsTransitionsThatLieClose)
{
    LoadChanges(10000, {1000, 1010, 1020, 1030, 5000});
    S.ProcessCapture();
    EXPECT_EQ(Index(), (Entries{{0, 0}, {1000, 0}, {1030, 2}, {5000, 0}, {9999, 0}}));
    EXPECT_EQ(S.IndexSearchStep, 4);
    EXPECT_EQ(S.IndexFirstTime, C.Times[0]);
    EXPECT_EQ(S.IndexLastTime, C.Times[9999]);

    // A group still open at the end is counted on the final entry; a transition on the last
    // entry itself is not entered twice.
    LoadChanges(2000, {1900, 1950, 1999});
    S.ProcessCapture();
    EXPECT_EQ(Index(), (Entries{{0, 0}, {1900, 0}, {1999, 2}}));
    LoadChanges(2000, {1000, 1999});
    S.ProcessCapture();
    EXPECT_EQ(Index(), (Entries{{0, 0}, {1000, 0}, {1999, 0}}));

    LoadChanges(3000, {});
    S.ProcessCapture();
    EXPECT_EQ(Index(), (Entries{{0, 0}, {2999, 0}}));
}

// The index a walk from change to change gives: the reference for the block-wise build.
Entries ReferenceIndex(const std::vector<int32_t> &Changes, int32_t Count, int32_t End)
{
    Entries r{{0, 0}};
    const auto append = [&r](int32_t Index, int32_t Run) {
        if (r.back().first != Index)
            r.emplace_back(Index, Run);
    };
    int32_t previous = 0, run = 0, position = Count - 1;
    int64_t span = 0;
    for (const int32_t index : Changes) {
        const int32_t distance = index - previous;
        span += distance;
        if (span <= 254) {
            ++run;
        } else if (run > 0) {
            append(previous, run - 1);
            run = distance <= 254 ? 1 : 0;
            span = distance <= 254 ? distance : 0;
            if (distance > 254)
                append(index, 0);
        } else {
            append(index, 0);
            span = 0;
        }
        previous = index;
        if (index >= End) {
            position = index;
            break;
        }
    }
    append(position, run);
    return r;
}

void BoolSigTest::ExpectReferenceIndex(const IndexCase &Case, std::mt19937_64 &Rng)
{
    SCOPED_TRACE(Case.Name);
    std::vector<int32_t> changes;
    for (int32_t i = 1 + int32_t(Rng() % Case.MaxGap); i < Case.Entries;
         i += 1 + int32_t(Rng() % Case.MaxGap))
        changes.push_back(i);
    LoadChanges(Case.Entries, changes);
    S.PreviewDecoding = Case.Stop >= 0;
    S.PreviewProcessedTo = Case.Stop;
    S.PreviewLimit = Case.Limit;
    S.ProcessCapture();
    const int32_t end = Case.Stop < 0 ? Case.Entries - 1
                                      : std::min(Case.Stop, Case.Limit ? 1000 : Case.Entries - 1);
    EXPECT_EQ(Index(), ReferenceIndex(changes, Case.Entries, end));
    S.PreviewDecoding = false;
    S.PreviewProcessedTo = -1;
    S.PreviewLimit = 0;
}

TEST_F(BoolSigTest, IndexMatchesAWalkFromChangeToChange)
{
    std::mt19937_64 rng(11);
    // Captures longer than one block of the build, with changes on every entry, close and far
    // apart, and previews that end at a processed entry or at their limit.
    for (const IndexCase &c :
         {IndexCase{"every entry", 10000, 1, -1, 0}, IndexCase{"close", 20000, 30, -1, 0},
          IndexCase{"far", 30000, 900, -1, 0}, IndexCase{"mixed", 13000, 300, -1, 0},
          IndexCase{"preview stop", 20000, 20, 9000, 0},
          IndexCase{"preview stop on no change", 20000, 5000, 4096, 0},
          IndexCase{"preview limit", 20000, 7, 15000, 1}})
        ExpectReferenceIndex(c, rng);
}

TEST_F(BoolSigLongTest, IndexMatchesAWalkAcrossProgressBlocks)
{
    std::mt19937_64 rng(12);
    // The walk goes on where the progress stopped it, with a group open or not, and a preview
    // ends in a later progress block.
    for (const IndexCase &c :
         {IndexCase{"close", 4300000, 40, -1, 0}, IndexCase{"far", 2200000, 600, -1, 0},
          IndexCase{"preview stop", 2200000, 300, 2100003, 0}})
        ExpectReferenceIndex(c, rng);
}

TEST_F(BoolSigTest, IndexKeepsItsRulesOnRandomCaptures)
{
    std::mt19937_64 rng(4);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<int32_t> changes;
        for (int32_t i = 1 + int32_t(rng() % 50); i < 20000;
             i += 1 + int32_t(rng() % (round % 2 ? 40 : 700)))
            changes.push_back(i);
        LoadChanges(20000, changes);
        S.ProcessCapture();
        const std::vector<int32_t> &index = S.DisplayIndex;
        ASSERT_GE(index.size(), 2u);
        EXPECT_EQ(index.front(), 0);
        EXPECT_EQ(index.back(), 19999);
        const std::vector<int32_t> edges = C.Changes(1);
        std::vector<bool> isEdge(20000, false);
        for (const int32_t e : edges)
            isEdge[size_t(e)] = true;
        int32_t covered = 0;
        for (size_t k = 1; k < index.size(); ++k) {
            ASSERT_LT(index[k - 1], index[k]);
            int32_t hidden = 0;
            for (int32_t i = index[k - 1] + 1; i < index[k]; ++i)
                hidden += isEdge[size_t(i)];
            const bool final = k + 1 == index.size();
            if (!final) {
                ASSERT_TRUE(isEdge[size_t(index[k])]) << index[k];
                ASSERT_EQ(S.DisplayRuns[k], hidden) << index[k];
            } else {
                ASSERT_EQ(S.DisplayRuns[k], hidden + int(isEdge[size_t(index[k])]));
            }
            // A group with hidden transitions never spans more than 254 entries.
            if (hidden > 0 && !final) {
                ASSERT_LE(index[k] - index[k - 1], 254);
            }
            covered += hidden + int(isEdge[size_t(index[k])]);
        }
        EXPECT_EQ(covered, int32_t(edges.size()));
    }
}

TEST_F(BoolSigTest, WalkMeetsEveryChangeFromTheEntryBeforeIt)
{
    // Changes of channel 0 at least 255 entries apart get an index entry each, at random
    // times: bursts far closer than two pixels between lone edges and long gaps.
    std::mt19937_64 rng(12);
    int64_t t = 0, state = 0;
    int32_t nextChange = 0;
    for (int32_t i = 0; i < 240000; ++i) {
        if (i == nextChange) {
            state ^= 1;
            nextChange += 255 + int32_t(rng() % 40);
            const uint64_t r = rng() % 10;
            t += r < 6 ? 0 : r < 9 ? int64_t(rng() % 3000) : 100000;
        }
        C.Times.push_back(t + i);
        C.States.push_back(state | (int64_t(i & 1) << 3));
    }
    const TLADataBuff &b = Load(C);
    Bind(S, 1);
    S.ProcessCapture();
    ASSERT_GT(S.DisplayIndex.size(), 500u);
    ASSERT_TRUE(
        std::all_of(S.DisplayRuns.begin(), S.DisplayRuns.end(), [](uint8_t R) { return R == 0; }));

    // What a walk reports, each dense stretch by its last entry: (capture entry, dense).
    using TSteps = std::vector<std::pair<int32_t, bool>>;
    const auto collapse = [](TSteps &Steps, int32_t Index, bool Dense) {
        if (Dense && !Steps.empty() && Steps.back().second)
            Steps.back().first = Index;
        else
            Steps.emplace_back(Index, Dense);
    };
    const int64_t span = b.LastTime - b.FirstTime;
    for (const auto &[start, width, divisor] : {std::tuple{b.FirstTime, 1000, 1},
                                                {b.FirstTime, 1000, 7},
                                                {b.FirstTime + span / 3, 1000, 50},
                                                {b.FirstTime + span / 2, 333, 30},
                                                {b.FirstTime, 5, 1}}) {
        SCOPED_TRACE(testing::Message() << start << ", " << width << ", " << divisor);
        TWaveDrawParams params;
        params.StartTime = start;
        params.TimeSpan = span / divisor;
        const TRowScale scale(QRect(0, 0, width, 40), params);
        const int64_t from = std::max(scale.Start, b.FirstTime);
        TDisplayWalk walk(S, b, scale, from);
        TSteps got;
        for (;;) {
            const TDisplayWalk::TStep step = walk.Next();
            if (step == TDisplayWalk::wsEnd)
                break;
            collapse(got, walk.Index, step == TDisplayWalk::wsDense);
            if (walk.Time > scale.End)
                break;
        }
        // Entry by entry through the index.
        TSteps want;
        size_t e = size_t(S.FindIndexEntry(from));
        int64_t previous = b.GetTime(S.DisplayIndex[e]);
        while (previous < scale.End && previous < b.LastTime && e + 1 < S.DisplayIndex.size()) {
            const int64_t time = b.GetTime(S.DisplayIndex[++e]);
            collapse(want, S.DisplayIndex[e], time - previous < scale.TwoPixels);
            previous = time;
            if (time > scale.End)
                break;
        }
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(got, want);
    }
}

TEST_F(BoolSigTest, NoIndexForASignalThatIsNotReadyOrWithoutMemory)
{
    LoadChanges(5000, {100, 200});
    S.ProcessCapture();
    ASSERT_FALSE(S.DisplayIndex.empty());

    // The index of the last capture is never kept.
    S.SetEnabled(false);
    S.ProcessCapture();
    EXPECT_TRUE(S.DisplayIndex.empty());
    EXPECT_EQ(S.FindIndexEntry(150), 0);

    S.SetEnabled(true);
    S.ProcessCapture();
    ASSERT_FALSE(S.DisplayIndex.empty());
    uint64_t avail = DisplayIndexMemoryReserve - 1;
    SetMemoryStatusSource([&](TMemoryStatus &m) {
        m.TotalPhys = m.TotalVirtual = uint64_t(1) << 34;
        m.AvailPhys = avail;
        m.AvailVirtual = uint64_t(1) << 40; // the address space does not limit on 64-bit
        return true;
    });
    S.ProcessCapture();
    EXPECT_TRUE(S.DisplayIndex.empty());
    avail = DisplayIndexMemoryReserve + 24; // three entries
    S.ProcessCapture();
    EXPECT_TRUE(S.DisplayIndex.empty());

    // Room for a few entries only: the index ends early but what was built is kept.
    LoadChanges(5000, {100, 1000, 2000, 3000});
    SetMemoryStatusSource([&](TMemoryStatus &m) {
        m.AvailPhys = m.AvailVirtual = DisplayIndexMemoryReserve + 8 * 3 + 7;
        return true;
    });
    S.ProcessCapture();
    EXPECT_TRUE(S.DisplayIndex.empty()); // 3 entries are not enough to start
    SetMemoryStatusSource([&](TMemoryStatus &m) {
        m.AvailPhys = m.AvailVirtual = DisplayIndexMemoryReserve + 8 * 4;
        return true;
    });
    S.ProcessCapture();
    EXPECT_EQ(Index(), (Entries{{0, 0}, {100, 0}, {1000, 0}, {2000, 0}}));
    EXPECT_EQ(S.IndexLastTime, C.Times[2000]);

    S.ClearData();
    EXPECT_TRUE(S.DisplayIndex.empty());
}

TEST_F(BoolSigTest, ShiftReversesTheSnapMode)
{
    LoadChanges(1000, {100, 130, 400, 420});
    S.ProcessCapture();
    // At the rising edge at 400: the edges are 130 and 420; one period back is the rising
    // edge at 100, and no rise follows, so the time itself is kept going on.
    const int64_t t = C.Times[400];
    struct Case
    {
        bool Cycle, Shift;
        int64_t Prev, Next;
    } cases[] = {
        {false, false, 130, 420},
        {false, true, 100, 400},
        {true, false, 100, 400},
        {true, true, 130, 420},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Cycle << c.Shift);
        SnapToBooleanCycle = c.Cycle;
        SetKeyboardModifierSource(
            [&] { return c.Shift ? Qt::KeyboardModifiers(Qt::ShiftModifier) : Qt::NoModifier; });
        EXPECT_EQ(S.FindEdge(0, t), C.Times[size_t(c.Prev)]);
        EXPECT_EQ(S.FindEdge(1, t), C.Times[size_t(c.Next)]);
        EXPECT_EQ(S.FindEdge(2, t), C.Times[400]);
        EXPECT_EQ(S.FindEdge(5, t), t);
    }
}

TEST_F(BoolSigTest, TypeBitsAndQuickMeasureList)
{
    EXPECT_EQ(S.TypeName, QStringLiteral("Boolean"));
    EXPECT_EQ(S.ExportFormat, 2);
    S.SetBitMask(0b100);
    EXPECT_EQ(S.GetBitCount(), 1);
    EXPECT_EQ(S.HexWidth, 1);
    EXPECT_FALSE(S.Expandable);
    EXPECT_EQ(S.GetSigType(), 0);
    ASSERT_EQ(S.GetQuickMeasureCount(), 9);
    std::vector<int32_t> ids;
    for (int32_t i = -1; i <= 9; ++i)
        ids.push_back(S.GetQuickMeasureId(i));
    EXPECT_EQ(ids, (std::vector<int32_t>{-1, 2, 4, 7, 10, 13, 14, 29, 30, 33, -1}));
    QString text;
    S.GetQuickMeasureText(0, 13, text, 0, 100);
    EXPECT_EQ(text, QStringLiteral("Duty High: - ")); // no valid capture
}

TEST_F(BoolSigTest, EditorEnablesTheSignalAndReportsCancel)
{
    bool changed = false;
    EXPECT_FALSE(S.EditProperties(nullptr, changed, 0, 0)); // no editor
    EXPECT_TRUE(S.Enabled);
    int result = 1;
    SignalHooks.EditProperties = [&](TSignal &, QWidget *, bool &Changed, int, int) {
        if (result < 0)
            throw Exception(QStringLiteral("broken"));
        Changed = true;
        return result == 1;
    };
    EXPECT_TRUE(S.EditProperties(nullptr, changed, 5, 6));
    EXPECT_TRUE(changed);
    result = 0;
    EXPECT_FALSE(S.EditProperties(nullptr, changed, 5, 6));
    int beeps = 0;
    SetBeepHandler([&] { ++beeps; });
    result = -1;
    EXPECT_FALSE(S.EditProperties(nullptr, changed, 5, 6));
    EXPECT_EQ(beeps, 1);
    SetBeepHandler({});
}

// Drawing

namespace {

constexpr QRgb kBack = 0xFFFFFFFF;

class BoolDrawTest : public BoolSigTest
{
protected:
    void SetUp() override
    {
        BoolSigTest::SetUp();
        S.Color = 0x0000FF;   // red
        S.BgColor = 0xFFFFFF; // white
    }
    // Draws the row 0..Width x 0..40 into a fresh image.
    QImage Draw(int64_t Start, int64_t Span, int Width = 1000)
    {
        QImage image(Width + 20, 40, QImage::Format_RGB32);
        image.fill(kBack);
        QPainter p(&image);
        TWaveDrawParams params;
        params.StartTime = Start;
        params.TimeSpan = Span;
        S.DrawWave(QRect(10, 0, Width, 40), p, params);
        return image;
    }
    static bool Red(const QImage &I, int X, int Y) { return I.pixel(X, Y) == 0xFFFF0000; }
};

} // namespace

TEST_F(BoolDrawTest, EdgesSitAtTheirTimesBetweenTheLevels)
{
    // One tick per pixel: a transition at time t is drawn at x = 10 + t - start.
    LoadChanges(3000, {300, 500, 2000});
    S.ProcessCapture();
    const QImage image = Draw(100, 1000);
    const int high = 3, low = 37;
    EXPECT_TRUE(Red(image, 50, low));
    EXPECT_FALSE(Red(image, 50, high));
    for (const int x : {210, 410}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(Red(image, x, 20));
        EXPECT_FALSE(Red(image, x - 3, 20));
        EXPECT_FALSE(Red(image, x + 3, 20));
    }
    EXPECT_TRUE(Red(image, 300, high));
    EXPECT_TRUE(Red(image, 800, low));
    EXPECT_FALSE(Red(image, 1015, low)); // nothing right of the row

    // The inverted signal swaps the levels.
    S.Inverted = true;
    const QImage inverted = Draw(100, 1000);
    EXPECT_TRUE(Red(inverted, 50, high));
    EXPECT_TRUE(Red(inverted, 300, low));
}

TEST_F(BoolDrawTest, TransitionsCloserThanTwoPixelsFormOneBlock)
{
    // Ten ticks per pixel: the burst 1000..1300 every 3 ticks is one block of 30 pixels.
    std::vector<int32_t> changes{500};
    for (int32_t i = 1000; i <= 1300; i += 3)
        changes.push_back(i);
    changes.push_back(5000);
    LoadChanges(8000, changes);
    S.ProcessCapture();
    const QImage image = Draw(0, 10000);
    for (int x = 111; x <= 139; ++x)
        ASSERT_TRUE(Red(image, x, 20)) << x;
    EXPECT_FALSE(Red(image, 105, 20));
    EXPECT_FALSE(Red(image, 145, 20));
    EXPECT_TRUE(Red(image, 60, 20)); // the single edge at 500
    EXPECT_TRUE(Red(image, 510, 20));
}

TEST_F(BoolDrawTest, FullZoomOutOverAHugeBurstStaysInsideTheRow)
{
    std::vector<int32_t> changes;
    for (int32_t i = 10; i < 200000; i += 2)
        changes.push_back(i);
    LoadChanges(200000, changes);
    S.ProcessCapture();
    // Wide enough for whole groups per pixel, and so narrow that the walk skips through the
    // index.
    for (const int width : {500, 4}) {
        SCOPED_TRACE(width);
        const QImage image = Draw(0, 200000, width);
        for (int x = 11; x < 9 + width; ++x)
            ASSERT_TRUE(Red(image, x, 20)) << x;
        EXPECT_FALSE(Red(image, 5, 20));
        EXPECT_FALSE(Red(image, 15 + width, 20));
    }
}

TEST_F(BoolDrawTest, TimesFarOutsideTheCaptureNeverWrap)
{
    LoadChanges(3000, {300, 500});
    S.ProcessCapture();
    const TRowScale scale(QRect(10, 0, 1000, 40), TWaveDrawParams{0, 1000, 0, 0, 0});
    EXPECT_EQ(scale.X(TimeAfterData), 1011);
    EXPECT_EQ(scale.X(NoValue), 10);
    EXPECT_EQ(scale.X(500), 510);

    // A view far before and far after the capture draws nothing of the signal.
    for (const int64_t start : {int64_t(-4000000000000000000), int64_t(4000000000000000000)}) {
        const QImage image = Draw(start, 1000000000000000000);
        for (int x = 11; x < 1010; ++x)
            for (const int y : {3, 20, 37})
                ASSERT_FALSE(Red(image, x, y)) << x << " " << y;
    }
    // A huge view around it shows the edges at the middle.
    const QImage wide = Draw(-500000000000000000, 1000000000000000000);
    EXPECT_TRUE(Red(wide, 510, 20));
}

TEST_F(BoolDrawTest, NoDataWithoutIndexAndPreviewFillsItsBand)
{
    LoadChanges(3000, {300, 500});
    S.SetEnabled(false);
    S.ProcessCapture();
    QImage image = Draw(0, 1000);
    EXPECT_EQ(image.pixel(16, 20), ToQColor(GetThemeColor(4)).rgb());

    S.SetEnabled(true);
    S.ProcessCapture();
    QImage preview(400, 60, QImage::Format_RGB32);
    preview.fill(0xFF000000);
    TWaveDrawParams params{0, 3000, 0, 0, 0};
    S.BgColor = 0x00FF00; // green band
    S.DrawPreview(preview, params, QRect(20, 0, 360, 60));
    // The band starts a third down, 6 pixels in, and reaches 2 pixels beyond the sides.
    EXPECT_EQ(preview.pixel(200, 10), 0xFF000000);
    EXPECT_EQ(preview.pixel(19, 30), 0xFF00FF00);
    EXPECT_EQ(preview.pixel(200, 54), 0xFF000000);
    EXPECT_TRUE(Red(preview, 54, 40)); // the edge at 300 of 3000 over 364 pixels from 18
}

TEST_F(BoolDrawTest, ACaptureSpanningTheWholeTimeRangeDrawsWithoutOverflow)
{
    // The only transition lies 1.8e19 ticks after the first entry.
    C.Times = {-9000000000000000000, 0, 9000000000000000000};
    C.States = {0, 0, 1};
    Load(C);
    Bind(S, 1);
    S.ProcessCapture();
    ASSERT_EQ(S.DisplayIndex.size(), 2u);
    const QImage image = Draw(-4000000000000000000, 8000000000000000000);
    EXPECT_TRUE(Red(image, 510, 37));
    EXPECT_FALSE(Red(image, 510, 3));

    // Two pixels of a view wider than the time range saturate.
    const TRowScale scale(QRect(0, 0, 1, 40), TWaveDrawParams{0, TimeAfterData, 0, 0, 0});
    EXPECT_EQ(scale.TwoPixels, TimeAfterData);
}
