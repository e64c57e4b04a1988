#include "capturebuilder.h"
#include "core/LAData.h"

#include <gtest/gtest.h>

using namespace kel;
using kel::test::CaptureBuilder;

namespace {

// Brute-force readings of the query rules, entry by entry, over a copy of the capture.
struct Ref
{
    std::vector<int64_t> t, s;
    int64_t mask = 0;
    int32_t n() const { return int32_t(t.size()); }
    int64_t m(int32_t i) const { return s[size_t(i)] & mask; }
    int64_t time(int32_t i) const { return t[size_t(i)]; }

    explicit Ref(const TLADataBuff &b)
        : t(b.Times(), b.Times() + b.Count), s(b.States(), b.States() + b.Count)
    {}

    int32_t idx(int64_t T) const
    {
        if (T <= t[0]) // even when the first time repeats
            return 0;
        int32_t r = 0;
        for (int32_t i = 0; i < n(); ++i)
            if (t[size_t(i)] <= T)
                r = i;
        return r;
    }
    int32_t next(int32_t i) const // next change after i, -1 when none
    {
        for (int32_t j = i + 1; j < n(); ++j)
            if (m(j) != m(j - 1))
                return j;
        return -1;
    }
    int32_t runStart(int32_t i) const
    {
        while (i > 0 && m(i - 1) == m(i))
            --i;
        return i;
    }
    int32_t prevDiffer(int32_t i) const
    {
        for (int32_t j = i - 1; j >= 0; --j)
            if (m(j) != m(i))
                return j;
        return -1;
    }
    int32_t clampI(int64_t i) const { return int32_t(std::clamp<int64_t>(i, 0, n() - 1)); }
    int32_t nextOrLast(int32_t i) const { return next(i) >= 0 ? next(i) : n() - 1; }
    // SeekRunStart: index reached.
    int32_t seek(int32_t i, int64_t T, bool back) const
    {
        i = clampI(i);
        if (i > 0 && (back || T == time(i)))
            --i;
        return runStart(i);
    }
    int32_t runStartIndex(int64_t T) const
    {
        const int32_t r = runStart(idx(T));
        return r > 0 ? r : nextOrLast(0);
    }
    int32_t nextRunStartIndex(int64_t T) const { return nextOrLast(idx(T)); }
    int32_t prevEdge(int64_t T) const
    {
        int32_t i = idx(T);
        if (time(i) < T && i < n() - 1)
            ++i;
        return seek(i, 0, true);
    }
    int64_t nearestTime(int64_t T) const
    {
        const int32_t i = idx(T);
        const int64_t u = time(runStart(i)), v = time(nextOrLast(i));
        return v - T < T - u ? v : u;
    }
    int32_t nearestIndex(int64_t T) const
    {
        const int32_t i = idx(T);
        const int64_t v = time(nextOrLast(i));
        const int32_t r = seek(i, 0, true);
        const int64_t R = time(r);
        if (v == T && R == T)
            return i;
        return T - R <= v - T ? r : i;
    }
    int64_t prevSame(int64_t T) const
    {
        const int32_t i = idx(T);
        const int64_t S = m(i);
        int32_t j = (time(i) < T && i < n() - 1) ? i + 1 : i;
        for (;;) {
            j = seek(j, 0, true);
            if (m(j) == S)
                return time(j);
            if (time(j) == time(0))
                return T;
        }
    }
    int64_t nextSame(int64_t T) const
    {
        int32_t j = idx(T);
        const int64_t S = m(j);
        for (j = next(j); j >= 0; j = next(j))
            if (m(j) == S)
                return time(j);
        return T;
    }
    int32_t cycleAt(int64_t T, int64_t Range, int64_t &T1, int64_t &T2, int64_t &T3) const
    {
        T1 = T2 = T3 = NoValue;
        const int64_t R = T - Range;
        int32_t i = idx(R);
        if (time(i) < T && i < n() - 1)
            ++i;
        do {
            i = seek(i, 0, true);
            T1 = time(i);
        } while (T1 > R && i > 0);
        if (i == n() - 1)
            return 0;
        const int32_t i1 = i;
        i = nextOrLast(i);
        T2 = time(i);
        if (T2 == T1)
            return 0;
        if (i1 == 0)
            return 2;
        const int32_t k = next(i);
        T3 = time(k >= 0 ? k : i);
        return T3 == T2 ? 2 : 3;
    }
    // FindMaskedValue: index found, -1 when none.
    int32_t find(int dir, int64_t V, int64_t From) const
    {
        V &= mask;
        int32_t i = idx(From);
        if (dir == 1) {
            while (i < n() && m(i) == V)
                ++i;
            while (i < n() && m(i) != V)
                ++i;
            return i < n() ? i : -1;
        }
        if (i > 0)
            --i;
        while (i >= 0 && m(i) == V)
            --i;
        while (i >= 0 && m(i) != V)
            --i;
        while (i > 0 && m(i - 1) == V)
            --i;
        return i;
    }
    bool rangeIndexes(int64_t From, int64_t To, int32_t &S, int32_t &E) const
    {
        E = nextRunStartIndex(To);
        if (time(E) != To)
            E = runStartIndex(To);
        S = runStartIndex(From);
        if (time(S) < From)
            S = nextRunStartIndex(time(S));
        const int64_t N = time(nextRunStartIndex(time(S)));
        return !(time(E) >= time(S) && time(S) >= From && N != From && N <= To);
    }
};

} // namespace

TEST(CaptureQueries, FourEntryExample)
{
    CaptureBuilder cb;
    const int64_t A = 1, B = 2, C = 3, mask = 3;
    TLADataBuff &b = cb.Load({0, 10, 20, 30}, {A | 4, B, B | 4, C});
    struct
    {
        int64_t time, prev, next, nearest;
    } cases[] = {{25, 10, 30, 30}, {30, 10, 30, 30}, {10, 0, 30, 10},
                 {5, 0, 10, 0},    {24, 10, 30, 30}, {20, 10, 30, 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(b.PrevEdgeTime(mask, c.time), c.prev);
        EXPECT_EQ(b.NextEdgeTime(mask, c.time), c.next);
        EXPECT_EQ(b.NearestEdgeTime(mask, c.time), c.nearest);
    }
    EXPECT_EQ(b.CountEdges(0, 3, mask), 2);
    EXPECT_FALSE(b.IsEdgeAt(2, mask));
    EXPECT_TRUE(b.IsEdgeAt(0, mask));
    EXPECT_TRUE(b.IsEdgeAt(3, mask));
    EXPECT_FALSE(b.IsEdgeAt(4, mask));
    // Inside the initial run the run start is the first change, not entry 0.
    EXPECT_EQ(b.RunStartIndex(5, mask), 1);
    EXPECT_EQ(b.StateAt(12), B);
}

TEST(CaptureQueries, SingleEntryAndEmptyCaptures)
{
    CaptureBuilder cb;
    TLADataBuff &one = cb.Load({7}, {1});
    for (int64_t t : {NoValue, int64_t(0), int64_t(7), TimeAfterData})
        EXPECT_EQ(one.IndexOfTime(t), 0);
    EXPECT_EQ(one.StateAt(7), 0); // one entry is not a valid capture

    TLADataBuff &b = cb.Load({}, {});
    int32_t index = 5;
    int64_t t = 0, s = 0, t2 = 0, t3 = 0;
    EXPECT_EQ(b.IndexOfTime(3), 0);
    EXPECT_FALSE(b.NextChange(index, t, s, 1));
    EXPECT_TRUE(b.StepPrevChange(index, t, s, 1));
    EXPECT_TRUE(b.ScanNextChange(index, s, t, 1));
    EXPECT_TRUE(b.IterRuns(index, s, t, 1));
    EXPECT_EQ(b.CountEdges(0, 10, 1), 0);
    EXPECT_EQ(b.PrevEdgeTime(1, 5), NoValue);
    EXPECT_EQ(b.MeasureCycleAt(5, 1, 1, t, t2, t3), 0);
    EXPECT_FALSE(b.FindMaskedValue(1, 1, 1, 0));
    int32_t from = 0, to = 0;
    EXPECT_TRUE(b.MeasureRangeIndexes(1, 0, 10, from, to));
    std::vector<TTimeStatePair> points;
    b.FillDisplayPoints(0, 3, points, 1, 0, 0);
    EXPECT_EQ(points[1].Time, NoValue);
}

TEST(CaptureQueries, FindMaskedValuePassesTheRunItStartsIn)
{
    CaptureBuilder cb;
    // Masked values 5 5 1 5 1 1 at times 0..50.
    TLADataBuff &b = cb.Load({0, 10, 20, 30, 40, 50}, {5, 5, 1, 5, 1, 1});
    int64_t time = 0, duration = 0;
    int32_t index = 0;
    ASSERT_TRUE(b.FindMaskedValue(1, 7, 5, 5, &time, &duration, &index));
    EXPECT_EQ(time, 30);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(duration, 10);
    ASSERT_TRUE(b.FindMaskedValue(0, 7, 1, 50, &time, &duration));
    EXPECT_EQ(time, 20);
    EXPECT_FALSE(b.FindMaskedValue(1, 7, 5, 30));
    EXPECT_FALSE(b.FindMaskedValue(2, 7, 5, 0));
    EXPECT_TRUE(b.FindMaskedValue(1, 7, 1 | 8, 0)); // Value is masked first
}

TEST(CaptureQueries, SampledPointsBeforeTheDataHaveNoValue)
{
    CaptureBuilder cb;
    TLADataBuff &b = cb.Load({0, 10, 20, 30}, {1, 2, 3, 4});
    std::vector<TTimeStatePair> p;
    b.FillDisplayPoints(0, 5, p, 7, 5, 10);
    EXPECT_EQ(p[0].Time, NoValue);
    EXPECT_EQ(p[1].Time, NoValue);
    EXPECT_EQ(p[2].Time, 5);
    EXPECT_EQ(p[2].State, 1);
    EXPECT_EQ(p[4].Time, 25);
    EXPECT_EQ(p[4].State, 3);
    b.FillDisplayPoints(1, 5, p, 7, 28, 10); // shifted past the end, clamped to the last time
    EXPECT_EQ(p[2].Time, 30);
    EXPECT_EQ(p[3].Time, TimeAfterData);
    EXPECT_EQ(p[4].Time, TimeAfterData);
}

// Every query against the brute-force reading on many random captures and masks.
TEST(CaptureQueries, MatchBruteForceOnRandomCaptures)
{
    std::mt19937_64 rng(12345);
    CaptureBuilder cb;
    for (int round = 0; round < 300; ++round) {
        const int32_t n = round < 20 ? 1 + round : 1 + int32_t(rng() % 1500);
        std::vector<int64_t> times, states;
        kel::test::RandomCapture(rng, n, 4, times, states);
        const int32_t capacity = n + int32_t(rng() % 3000);
        TLADataBuff &b = cb.Load(times, states, capacity);
        Ref ref(b);
        const int64_t first = ref.time(0), last = ref.time(n - 1);
        for (int q = 0; q < 40; ++q) {
            ref.mask = int64_t(rng() % 16);
            const int64_t mask = ref.mask;
            const int64_t T = first - 30 + int64_t(rng() % uint64_t(last - first + 60));
            const int32_t I = int32_t(rng() % uint64_t(n + 4)) - 2;
            SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " mask " << mask
                                            << " T " << T << " I " << I);

            ASSERT_EQ(b.IndexOfTime(T), ref.idx(T));
            const int32_t ci = ref.clampI(I);
            int32_t index = I;
            int64_t t = 0, s = 0;
            ASSERT_EQ(b.NextChange(index, t, s, mask), ref.next(ci) >= 0);
            ASSERT_EQ(index, ref.nextOrLast(ci));
            ASSERT_EQ(t, ref.time(index));
            ASSERT_EQ(s, ref.m(index));
            index = I;
            ASSERT_EQ(b.StepPrevChange(index, t, s, mask), ref.prevDiffer(ci) < 0);
            ASSERT_EQ(index, std::max(ref.prevDiffer(ci), 0));
            index = I;
            const int32_t si = std::max(I, 0);
            const bool scanAtEnd = si >= n - 1 && si > 0;
            const int32_t scanNext = scanAtEnd ? -1 : ref.next(si);
            ASSERT_EQ(b.ScanNextChange(index, s, t, mask), scanNext < 0);
            ASSERT_EQ(index, scanAtEnd ? n - 1 : (scanNext >= 0 ? scanNext : si));
            ASSERT_EQ(t, ref.time(index));
            index = I;
            ASSERT_EQ(b.FindNextChangeIndex(index, t, mask),
                      ref.next(ci) < 0 || ref.next(ci) == n - 1);
            ASSERT_EQ(index, ref.next(ci) >= 0 ? ref.next(ci) : ci);
            index = I;
            ASSERT_EQ(b.SkipRun(index, t, mask), ref.nextOrLast(ci) == n - 1);
            ASSERT_EQ(index, ref.nextOrLast(ci));
            index = I;
            ASSERT_EQ(b.IterRuns(index, s, t, mask), I < 0 ? n == 1 : ref.nextOrLast(ci) == n - 1);
            ASSERT_EQ(index, I < 0 ? 0 : ref.nextOrLast(ci));
            for (bool back : {false, true}) {
                for (int64_t given : {T, ref.time(ci)}) {
                    index = I;
                    t = given;
                    b.SeekRunStart(index, t, s, back, mask);
                    ASSERT_EQ(index, ref.seek(ci, given, back));
                    ASSERT_EQ(t, ref.time(index));
                    ASSERT_EQ(s, ref.m(index));
                }
            }
            ASSERT_EQ(b.RunStartIndex(T, mask), ref.runStartIndex(T));
            ASSERT_EQ(b.NextRunStartIndex(T, mask), ref.nextRunStartIndex(T));
            ASSERT_EQ(b.IsEdgeAt(I, mask), I >= 0 && I < n && ref.runStart(I) == I);
            const int32_t J = int32_t(rng() % uint64_t(n + 4)) - 2;
            int32_t edges = 0;
            for (int32_t j = ci + 1; j <= ref.clampI(J); ++j)
                edges += ref.m(j) != ref.m(j - 1);
            ASSERT_EQ(b.CountEdges(I, J, mask), edges);
            ASSERT_EQ(b.PrevEdge(index, mask, T), ref.time(ref.prevEdge(T)));
            ASSERT_EQ(index, ref.prevEdge(T));
            ASSERT_EQ(b.NextEdgeTime(mask, T), ref.time(ref.nextRunStartIndex(T)));
            ASSERT_EQ(b.NearestEdgeTime(mask, T), ref.nearestTime(T));
            ASSERT_EQ(b.NearestEdgeIndex(mask, T), ref.nearestIndex(T));
            ASSERT_EQ(b.PrevSameStateTime(mask, T), ref.prevSame(T));
            ASSERT_EQ(b.NextSameStateTime(mask, T), ref.nextSame(T));
            int64_t a1, a2, a3, r1, r2, r3;
            const int64_t range = int64_t(rng() % 100);
            ASSERT_EQ(b.MeasureCycleAt(T, range, mask, a1, a2, a3),
                      ref.cycleAt(T, range, r1, r2, r3));
            ASSERT_EQ(a1, r1);
            ASSERT_EQ(a2, r2);
            ASSERT_EQ(a3, r3);

            const int64_t value = int64_t(rng() % 16);
            for (uint8_t dir : {uint8_t(0), uint8_t(1)}) {
                int64_t ft = 0, fd = 0;
                int32_t fi = 0;
                const int32_t want = n < 2 ? -1 : ref.find(dir, value, T);
                ASSERT_EQ(b.FindMaskedValue(dir, mask, value, T, &ft, &fd, &fi), want >= 0);
                if (want >= 0) {
                    ASSERT_EQ(fi, want);
                    ASSERT_EQ(ft, ref.time(want));
                    ASSERT_EQ(fd, ref.time(ref.nextOrLast(want)) - ft);
                }
            }

            int32_t rs = 0, re = 0, ws = 0, we = 0;
            const int64_t from = std::max(first, T), to = std::min(last, T + int64_t(rng() % 200));
            ASSERT_EQ(b.MeasureRangeIndexes(mask, from, to, rs, re),
                      ref.rangeIndexes(from, to, ws, we));
            ASSERT_EQ(rs, ws);
            ASSERT_EQ(re, we);
        }
    }
}

// Display points: sampling reads the state at each step; edges walk run starts and changes.
TEST(CaptureQueries, DisplayPointsMatchBruteForce)
{
    std::mt19937_64 rng(777);
    CaptureBuilder cb;
    for (int round = 0; round < 200; ++round) {
        const int32_t n = 1 + int32_t(rng() % 400);
        std::vector<int64_t> times, states;
        kel::test::RandomCapture(rng, n, 3, times, states);
        TLADataBuff &b = cb.Load(times, states);
        Ref ref(b);
        ref.mask = 1 + int64_t(rng() % 7);
        const int64_t first = ref.time(0), last = ref.time(n - 1);
        const int32_t count = 1 + int32_t(rng() % 12);
        const int32_t shift = int32_t(rng() % 9) - 4;
        const int64_t step = int64_t(rng() % 3) == 0 ? 0 : int64_t(1 + rng() % 30);
        const int64_t center = first - 20 + int64_t(rng() % uint64_t(last - first + 40));
        SCOPED_TRACE(testing::Message() << "round " << round << " count " << count << " shift "
                                        << shift << " step " << step << " center " << center);
        std::vector<TTimeStatePair> got;
        b.FillDisplayPoints(shift, count, got, ref.mask, center, step);

        std::vector<TTimeStatePair> want(static_cast<size_t>(count));
        const int64_t c = std::clamp(center, first, last);
        const int32_t sh = (shift > 0 && c == last) || (shift < 0 && c == first) ? 0 : shift;
        const int32_t mid = (count + 1) / 2 - 1;
        if (step > 0) {
            const int64_t base = std::clamp(c + sh * step, first, last);
            bool after = false;
            for (int32_t k = 0; k < count; ++k) {
                const int64_t t = base + (k - mid) * step;
                after = after || t > last;
                want[size_t(k)] = after       ? TTimeStatePair{TimeAfterData, 0}
                                  : t < first ? TTimeStatePair{NoValue, 0}
                                              : TTimeStatePair{t, ref.s[size_t(ref.idx(t))]};
            }
        } else {
            int32_t j = ref.idx(c);
            int64_t t = c;
            for (int32_t k = 0; k < -sh; ++k) {
                j = std::max(ref.prevDiffer(j), 0);
                t = ref.time(j);
            }
            for (int32_t k = 0; k < sh; ++k) {
                j = ref.nextOrLast(j);
                t = ref.time(j);
            }
            want[size_t(mid)] = {t, ref.m(j)};
            int32_t back = j;
            int64_t backTime = t;
            for (int32_t k = mid - 1; k >= 0; --k) {
                if (back == 0) {
                    want[size_t(k)] = {NoValue, 0};
                    continue;
                }
                back = ref.seek(back, backTime, false);
                backTime = ref.time(back);
                want[size_t(k)] = {backTime, ref.m(back)};
            }
            int32_t ahead = j;
            for (int32_t k = mid + 1; k < count; ++k) {
                if (ahead == n - 1) {
                    want[size_t(k)] = {TimeAfterData, 0};
                    continue;
                }
                ahead = ref.nextOrLast(ahead);
                want[size_t(k)] = {ref.time(ahead), ref.m(ahead)};
            }
        }
        for (int32_t k = 0; k < count; ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(got[size_t(k)].Time, want[size_t(k)].Time);
            ASSERT_EQ(got[size_t(k)].State, want[size_t(k)].State);
        }
    }
}

// A store filled to the end of a page-aligned block: a read past the last entry would fault.
TEST(CaptureQueries, FullCapacityReadsStayInsideTheBlock)
{
    const uint64_t block = 489 * 4096;
    TLAData data(block);
    TLADataBuff &b = *data.CreateBuffer(DeviceIdKMCFirst);
    const int32_t n = b.SetCapacity(int64_t(1) << 40);
    ASSERT_EQ(uint64_t(n) * 8, block);
    b.Clear();
    for (int32_t i = 0; i < n + 10; ++i)
        b.Append(i, i / 100);
    b.FinishCapture(0, n);
    ASSERT_TRUE(b.Valid);
    const int64_t last = b.GetTime(n - 1);
    int32_t index = n - 1;
    int64_t t = 0, s = 0;
    EXPECT_EQ(b.IndexOfTime(TimeAfterData), n - 1);
    EXPECT_FALSE(b.NextChange(index, t, s, -1));
    EXPECT_TRUE(b.ScanNextChange(index, s, t, -1));
    EXPECT_EQ(b.CountEdges(0, n - 1, -1), (n - 1) / 100);
    EXPECT_FALSE(b.FindMaskedValue(1, -1, -5, 0));
    EXPECT_EQ(b.NextEdgeTime(-1, last), last);
    EXPECT_EQ(b.NextSameStateTime(-1, last), last);
    std::vector<TTimeStatePair> points;
    b.FillDisplayPoints(3, 9, points, -1, last, 0);
    EXPECT_EQ(points[8].Time, TimeAfterData);
    b.FillDisplayPoints(0, 9, points, -1, last, 7);
    EXPECT_EQ(points[4].Time, last);
    EXPECT_EQ(b.GetStateAtCursor(), NoValue);
}
