#include "common/test_main.h"
#include "core/capturescale.h"
#include "core/channelmodes.h"
#include "core/numberformat.h"
#include "core/quantitytexts.h"
#include "core/radixformat.h"
#include "core/shellglobals.h"
#include "core/timetexts.h"
#include "measuresignal.h"
#include "platform/clock.h"
#include "signals/measureitems.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace kel;
using kel::test::MeasureSignal;

namespace {

class SignalMeasure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetChannelModes();
        ResetShellGlobals();
        ResetCaptureScale();
        SetNumberFormat(TNumberFormat{});
    }
    void TearDown() override
    {
        ResetShellGlobals();
        ResetCaptureScale();
        ResetNumberFormat();
    }
    FakeClock clock;
};

struct Result
{
    bool done = false;
    QString text;
    int64_t mark = NoValue;
};

Result measure(TSignal &S, uint8_t Source, uint8_t Id, int64_t T1, int64_t T2, int32_t Record = 0)
{
    Result r;
    r.text = QStringLiteral("unchanged");
    S.ComputeMeasurement(0, 0, T1, T2, S.BitMask, Source, Id, Record, r.done, r.text, r.mark);
    return r;
}

QString timeValue(int64_t t)
{
    QString s;
    FormatTimeValue(false, s, t);
    return s;
}
QString fullTime(int64_t t)
{
    QString s;
    FormatTimeValueFull(s, true, t);
    return s;
}
QString freq(bool scaled, double f)
{
    QString s;
    FormatFrequency(s, scaled, f);
    return s;
}
QString duty(double f)
{
    return FormatNumber(f * 100, 4, 2) + QLatin1Char('%');
}
int64_t roundHalfEven(double v)
{
    return int64_t(std::nearbyint(v));
}

// Random capture over three channels with strictly rising times. Channels 0 and 1 change only
// on even entries, so their changes are never adjacent; channel 2 changes on the odd ones.
void spacedCapture(std::mt19937_64 &rng, int n, std::vector<int64_t> &times,
                   std::vector<int64_t> &states)
{
    times.assign(size_t(n), 0);
    states.assign(size_t(n), 0);
    int64_t t = -int64_t(rng() % 500);
    for (int i = 0; i < n; ++i) {
        t += 1 + int64_t(rng() % (rng() % 8 == 0 ? 400 : 20));
        times[size_t(i)] = t;
        int64_t s = i > 0 ? states[size_t(i - 1)] : int64_t(rng() % 8);
        if (i % 2 == 0)
            s = (s & 4) | int64_t(rng() % 4);
        else
            s ^= 4;
        states[size_t(i)] = s;
    }
}

// Brute-force readings of a signal's changes: the complete runs of a span are those between
// two changes that both lie in it.
struct Reference
{
    std::vector<int64_t> t, s;
    int64_t mask = 1;

    int64_t value(size_t i) const
    {
        int64_t v = 0;
        for (int bit = 63; bit >= 0; --bit)
            if (mask >> bit & 1)
                v = (v << 1) | (s[i] >> bit & 1);
        return v;
    }
    std::vector<size_t> changes() const
    {
        std::vector<size_t> c;
        for (size_t i = 1; i < t.size(); ++i)
            if ((s[i] ^ s[i - 1]) & mask)
                c.push_back(i);
        return c;
    }
    int64_t count(int64_t from, int64_t to) const
    {
        int64_t n = 0;
        for (size_t i : changes())
            n += t[i] > from && t[i] <= to;
        return n;
    }
    struct Run
    {
        int64_t len, value, end, start;
    };
    std::vector<Run> runs(int64_t from, int64_t to) const
    {
        std::vector<Run> out;
        const std::vector<size_t> c = changes();
        for (size_t k = 0; k + 1 < c.size(); ++k)
            if (t[c[k]] >= from && t[c[k + 1]] <= to)
                out.push_back({t[c[k + 1]] - t[c[k]], value(c[k]), t[c[k + 1]], t[c[k]]});
        return out;
    }
};

// The text a Boolean measurement must read, from the brute-force runs.
// Finished tells whether the store's scans find something to measure in the span (they also
// finish on a span whose last change only meets the end of the capture, with no values).
QString expectedBool(const Reference &R, uint8_t id, int64_t from, int64_t to, bool finished,
                     int64_t &mark)
{
    mark = NoValue;
    const QString none = QStringLiteral(" - ");
    const int64_t n = R.count(from, to);
    if (n == 0)
        return none;
    if (id == MM_TRANSITIONCOUNT)
        return QString::number(n);
    if (id == MM_TRANSITIONFREQUENCY)
        return n < 2 ? none : freq(false, double(n) * TimeScale / double(to - from));
    const std::vector<Reference::Run> runs = R.runs(from, to);
    if (!finished)
        return id == MM_CYCLECOUNT || id == MM_CYCLEPERIOD || id == MM_CYCLEFREQUENCY
                   ? QStringLiteral("- ")
                   : none;
    if (runs.empty())
        return id == MM_DUTYHIGHLOW ? QStringLiteral("- / -") : none;
    const int64_t span = runs.back().end - runs.front().start;
    int64_t hs = 0, ls = 0, hr = 0, lr = 0;
    const Reference::Run *shortest = nullptr, *longest = nullptr, *sh = nullptr, *lh = nullptr,
                         *sl = nullptr, *ll = nullptr;
    const auto extremes = [](const Reference::Run &r, const Reference::Run *&s,
                             const Reference::Run *&l) {
        if (!s || r.len < s->len)
            s = &r;
        if (!l || r.len > l->len)
            l = &r;
    };
    for (const auto &r : runs) {
        extremes(r, shortest, longest);
        if (r.value == 1) {
            hs += r.len, ++hr;
            extremes(r, sh, lh);
        } else {
            ls += r.len, ++lr;
            extremes(r, sl, ll);
        }
    }
    const auto at = [&](const Reference::Run *r) {
        if (!r)
            return none;
        mark = r->end;
        return timeValue(r->len);
    };
    const double period = hs > 0 && ls > 0 ? double(hs) / hr + double(ls) / lr : 0;
    // Cycles pair every run with the one before it.
    int64_t longCycle = 0, longT = 0, shortCycle = INT64_MAX, shortT = 0;
    for (size_t k = 1; k < runs.size(); ++k) {
        const int64_t c = runs[k].len + runs[k - 1].len;
        if (c > longCycle)
            longCycle = c, longT = runs[k].end;
        if (c < shortCycle)
            shortCycle = c, shortT = runs[k].end;
    }
    const bool cycles = hr > 0 && lr > 0;
    switch (id) {
    case MM_DURATIONAVERAGE:
        return fullTime(roundHalfEven(double(span) / double(runs.size())));
    case MM_DURATIONHIGH:
        return fullTime(hr ? roundHalfEven(double(hs) / hr) : 0);
    case MM_DURATIONLOW:
        return fullTime(lr ? roundHalfEven(double(ls) / lr) : 0);
    case MM_DURATIONMIN:
        return at(shortest);
    case MM_DURATIONMAX:
        return at(longest);
    case MM_DURATIONHIGHMIN:
        return at(sh);
    case MM_DURATIONHIGHMAX:
        return at(lh);
    case MM_DURATIONLOWMIN:
        return at(sl);
    case MM_DURATIONLOWMAX:
        return at(ll);
    case MM_DUTYHIGH:
        return hs ? duty(double(hs) / span) : none;
    case MM_DUTYLOW:
        return ls ? duty(double(ls) / span) : none;
    case MM_DUTYHIGHLOW:
        return hs && ls ? duty(double(hs) / span) + QStringLiteral(" / ") + duty(double(ls) / span)
                        : QStringLiteral("- / -");
    case MM_CYCLECOUNT:
        return period ? FormatGeneral(double(hr + lr) / 2, 15) : none;
    case MM_CYCLEPERIOD: {
        QString s;
        FormatTimeValueFloat(s, true, period);
        return period ? s : none;
    }
    case MM_CYCLEFREQUENCY:
        return period ? freq(true, 1 / period) : none;
    case MM_CYCLEPERIODMIN:
    case MM_CYCLEFREQUENCYMAX:
        if (!cycles)
            return none;
        mark = shortT;
        return id == MM_CYCLEPERIODMIN ? fullTime(shortCycle) : freq(true, 1.0 / shortCycle);
    case MM_CYCLEPERIODMAX:
    case MM_CYCLEFREQUENCYMIN:
        if (!cycles)
            return none;
        mark = longT;
        return id == MM_CYCLEPERIODMAX ? fullTime(longCycle) : freq(true, 1.0 / longCycle);
    default:
        return QStringLiteral("?");
    }
}

constexpr uint8_t kBoolIds[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                13, 14, 15, 29, 30, 31, 32, 33, 34, 35};

} // namespace

TEST_F(SignalMeasure, SpanMeasurementsNeedNoCapture)
{
    MeasureSignal s(1);
    struct
    {
        uint8_t id;
        QString text;
        int64_t mark;
    } cases[] = {
        {MM_TIMEPERIOD, timeValue(1500), NoValue},
        {MM_PERIODFREQUENCY, freq(true, 1.0 / 1500), NoValue},
        {MM_PERIODBEGIN, QStringLiteral("@ ") + timeValue(-500), -500},
        {MM_PERIODEND, QStringLiteral("@ ") + timeValue(1000), 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.id));
        for (auto [a, b] : {std::pair<int64_t, int64_t>{-500, 1000}, {1000, -500}}) {
            const Result r = measure(s, MSRC_BOOLEAN, c.id, a, b);
            EXPECT_TRUE(r.done);
            EXPECT_EQ(r.text, c.text);
            EXPECT_EQ(r.mark, c.mark);
        }
    }
    EXPECT_EQ(measure(s, MSRC_BOOLEAN, MM_PERIODFREQUENCY, 7, 7).text, freq(true, 0));
    // Times at the ends of the range: the span saturates.
    EXPECT_EQ(measure(s, MSRC_BOOLEAN, MM_TIMEPERIOD, NoValue + 1, TimeAfterData - 1).text,
              timeValue(TimeAfterData));
    // Without a span nothing happens; without a capture a signal measurement has no result.
    for (auto [a, b] : {std::pair<int64_t, int64_t>{NoValue, 5}, {5, TimeAfterData}}) {
        const Result r = measure(s, MSRC_BOOLEAN, MM_TIMEPERIOD, a, b);
        EXPECT_FALSE(r.done);
        EXPECT_EQ(r.text, QStringLiteral("unchanged"));
    }
    const Result r = measure(s, MSRC_BOOLEAN, MM_TRANSITIONCOUNT, 0, 10);
    EXPECT_FALSE(r.done);
    EXPECT_EQ(r.text, QStringLiteral("?"));
    EXPECT_EQ(MeasureItemName(MM_CYCLEMIN2MAX), QStringLiteral("Cycle Min 2 Max"));
    EXPECT_EQ(MeasureItemName(MM_PERIODEND), QStringLiteral("Period End"));
    EXPECT_EQ(MeasureItemSources(MM_VALUEMAXMIN), 1 << MSRC_BUS);
}

// The transition count sums the display index; it must equal counting the changes one by one
// for every span, also where groups of close transitions and long gaps meet.
TEST_F(SignalMeasure, TransitionCountEqualsBruteForce)
{
    std::mt19937_64 rng(77);
    for (int round = 0; round < 40; ++round) {
        const int n = 2 + int(rng() % (round < 10 ? 40 : 6000));
        std::vector<int64_t> times, states;
        kel::test::RandomCapture(rng, n, 3, times, states);
        // Stretches without changes of the signal, longer than a display index group.
        for (int i = 0; i < n; ++i)
            if ((i / 300) % 3 == 1)
                states[size_t(i)] =
                    (states[size_t(i)] & 6) | (i > 0 ? states[size_t(i - 1)] & 1 : 0);
        const int64_t mask = round % 3 == 2 ? 3 : 1;
        MeasureSignal s(mask);
        TLADataBuff &b = s.Load(times, states);
        const int64_t first = b.FirstTime, last = b.LastTime;
        for (int q = 0; q < 30; ++q) {
            int64_t from = first + int64_t(rng() % uint64_t(last - first + 1));
            int64_t to = first + int64_t(rng() % uint64_t(last - first + 1));
            if (q == 0)
                from = first - 10, to = last + 10;
            if (q == 1 && s.DisplayIndex.size() > 2)
                from = b.GetTime(s.DisplayIndex[1]), to = b.GetTime(s.DisplayIndex.back());
            if (from > to)
                std::swap(from, to);
            SCOPED_TRACE(testing::Message() << "round " << round << " " << from << ".." << to);
            ASSERT_TRUE(s.ComputeTransitionCount(q % 5, from, to));
            const int64_t cf = std::clamp(from, first, last);
            const int64_t ct = std::clamp(to, first, last);
            // Equal times: the count runs between the last entries at or before each end.
            const int32_t u = b.IndexOfTime(ct), t0 = b.IndexOfTime(cf);
            int64_t want = 0;
            for (int32_t i = t0 + 1; i <= u; ++i)
                want += ((states[size_t(i)] ^ states[size_t(i - 1)]) & mask) != 0;
            const TTransitionCountGroup &g = s.Measures[size_t(q % 5)].Transitions;
            ASSERT_EQ(g.Count, want);
            if (want) {
                EXPECT_DOUBLE_EQ(g.Frequency, double(want) / double(ct - cf));
            }
        }
    }
}

TEST_F(SignalMeasure, DisplayIndexOfTheGroupingExample)
{
    std::vector<int64_t> times, states;
    for (int i = 0; i < 6000; ++i) {
        times.push_back(i * 10);
        states.push_back((i >= 1000) + (i >= 1010) + (i >= 1020) + (i >= 1030) + (i >= 5000));
    }
    for (auto &s : states)
        s &= 1;
    MeasureSignal s(1);
    s.Load(times, states);
    ASSERT_EQ(s.DisplayIndex.size(), 5u); // 0, 1000, 1030 (hiding two), 5000, the last entry
    EXPECT_EQ(measure(s, MSRC_BOOLEAN, MM_TRANSITIONCOUNT, 10005, 59990).text, QStringLiteral("4"));
    EXPECT_EQ(measure(s, MSRC_BOOLEAN, MM_TRANSITIONCOUNT, 0, 59990).text, QStringLiteral("5"));
    EXPECT_EQ(measure(s, MSRC_BOOLEAN, MM_TRANSITIONCOUNT, 10000, 10200).text, QStringLiteral("2"));
    // A last transition on the last entry, far from the one before, is the final entry itself.
    states.back() ^= 1;
    s.Load(times, states);
    EXPECT_EQ(measure(s, MSRC_BOOLEAN, MM_TRANSITIONCOUNT, 0, 59990).text, QStringLiteral("6"));
    EXPECT_EQ(measure(s, MSRC_BOOLEAN, MM_TRANSITIONCOUNT, 50005, 59990).text, QStringLiteral("1"));
    // Transitions in the last group, the last entry among them.
    states[5997] ^= 1;
    s.Load(times, states);
    EXPECT_EQ(measure(s, MSRC_BOOLEAN, MM_TRANSITIONCOUNT, 0, 59990).text, QStringLiteral("8"));
}

// Every Boolean measurement reads the text of the brute-force value; a scan cut by its time
// budget ends with the same text as one that was not.
TEST_F(SignalMeasure, BooleanMeasurementsEqualBruteForce)
{
    std::mt19937_64 rng(5);
    for (int round = 0; round < 24; ++round) {
        TimeScale = round % 4 == 3 ? 2 : 1;
        const int n = 2 + int(rng() % (round < 8 ? 30 : 3000));
        std::vector<int64_t> times, states;
        spacedCapture(rng, n, times, states);
        MeasureSignal s(1);
        TLADataBuff &b = s.Load(times, states);
        const Reference ref{
            {b.Times(), b.Times() + b.Count}, {b.States(), b.States() + b.Count}, 1};
        for (int q = 0; q < 6; ++q) {
            int64_t from = b.FirstTime + int64_t(rng() % uint64_t(b.LastTime - b.FirstTime + 1));
            int64_t to = b.FirstTime + int64_t(rng() % uint64_t(b.LastTime - b.FirstTime + 1));
            if (q == 0)
                from = b.FirstTime, to = b.LastTime;
            const int64_t lo = std::min(from, to), hi = std::max(from, to);
            SCOPED_TRACE(testing::Message() << "round " << round << " " << lo << ".." << hi);
            int32_t S = 0, E = 0;
            const bool finished = !b.MeasureRangeIndexes(1, lo, hi, S, E);
            for (uint8_t id : kBoolIds) {
                SCOPED_TRACE(int(id));
                int64_t mark = NoValue;
                const QString want = expectedBool(ref, id, lo, hi, finished, mark);
                const Result r = measure(s, MSRC_BOOLEAN, id, from, to, q % 5);
                ASSERT_TRUE(r.done);
                ASSERT_EQ(r.text, want);
                ASSERT_EQ(r.mark, mark);
            }
        }
    }
}

TEST_F(SignalMeasure, BusMeasurementsEqualBruteForce)
{
    std::mt19937_64 rng(9);
    for (int round = 0; round < 16; ++round) {
        const int n = 2 + int(rng() % 2000);
        std::vector<int64_t> times, states;
        spacedCapture(rng, n, times, states);
        MeasureSignal s(3);
        s.CurrentRadix = uint8_t(round % 2 ? cfDec : cfHex);
        TLADataBuff &b = s.Load(times, states);
        const Reference ref{
            {b.Times(), b.Times() + b.Count}, {b.States(), b.States() + b.Count}, 3};
        const auto radix = [&](int64_t v) {
            QString t;
            Int64ToRadixText(Tcformattype(s.CurrentRadix), true, t, v);
            return t;
        };
        for (int q = 0; q < 6; ++q) {
            int64_t from = b.FirstTime + int64_t(rng() % uint64_t(b.LastTime - b.FirstTime + 1));
            int64_t to = b.FirstTime + int64_t(rng() % uint64_t(b.LastTime - b.FirstTime + 1));
            if (from > to)
                std::swap(from, to);
            SCOPED_TRACE(testing::Message() << "round " << round << " " << from << ".." << to);
            const int64_t count = ref.count(from, to);
            const auto runs = ref.runs(from, to);
            const auto check = [&](uint8_t id, const QString &want, int64_t mark = NoValue) {
                const Result r = measure(s, MSRC_BUS, id, from, to, 1);
                EXPECT_TRUE(r.done);
                EXPECT_EQ(r.text, count == 0 ? QStringLiteral(" - ") : want) << int(id);
                if (count) {
                    EXPECT_EQ(r.mark, mark) << int(id);
                }
            };
            check(MM_TRANSITIONCOUNT, QString::number(count));
            check(MM_TRANSITIONFREQUENCY,
                  freq(false, to > from ? double(count) / double(to - from) : 0));
            int32_t S = 0, E = 0;
            if (b.MeasureRangeIndexes(3, from, to, S, E)) {
                for (uint8_t id : {MM_DURATIONAVERAGE, MM_VALUEAVERAGE, MM_VALUEMAXMIN})
                    check(id, QStringLiteral(" - "));
                continue;
            }
            // A lone change that only meets the end of the capture holds no run of the span.
            if (runs.empty())
                continue;
            // The first of equal extremes counts.
            const auto byValue = [](auto &a, auto &b) { return a.value < b.value; };
            const auto byLength = [](auto &a, auto &b) { return a.len < b.len; };
            const auto mn = std::min_element(runs.begin(), runs.end(), byValue);
            const auto mx = std::max_element(runs.begin(), runs.end(), byValue);
            const auto sr = std::min_element(runs.begin(), runs.end(), byLength);
            const auto lr = std::max_element(runs.begin(), runs.end(), byLength);
            int64_t sum = 0;
            for (const auto &r : runs)
                sum += r.value;
            check(MM_DURATIONAVERAGE,
                  fullTime(roundHalfEven(double(runs.back().end - runs.front().start) /
                                         double(runs.size()))));
            check(MM_DURATIONMIN, timeValue(sr->len), sr->end);
            check(MM_DURATIONMAX, timeValue(lr->len), lr->end);
            check(MM_VALUEAVERAGE, radix(roundHalfEven(double(sum) / double(runs.size()))));
            check(MM_VALUELOWEST, radix(mn->value), mn->start);
            check(MM_VALUEHIGHEST, radix(mx->value), mx->start);
            check(MM_VALUEMAXMIN, radix(mx->value) + QStringLiteral(" / ") + radix(mn->value));
        }
    }
}

TEST_F(SignalMeasure, NoResultTexts)
{
    // Channel 0 rises at 100 and falls at 300; channel 1 (the bus's second bit) never changes.
    const std::vector<int64_t> times{0, 100, 200, 300, 400};
    const std::vector<int64_t> states{0, 1, 1, 0, 0};
    MeasureSignal boolean(1), bus(3);
    boolean.Load(times, states);
    bus.Load(times, states);
    // No transition in the span: every edge measurement reads " - ".
    for (uint8_t id : kBoolIds)
        EXPECT_EQ(measure(boolean, MSRC_BOOLEAN, id, 120, 280).text, QStringLiteral(" - "))
            << int(id);
    // Exactly one transition: a Boolean signal has no transition frequency, a bus has one.
    EXPECT_EQ(measure(boolean, MSRC_BOOLEAN, MM_TRANSITIONFREQUENCY, 50, 250).text,
              QStringLiteral(" - "));
    EXPECT_EQ(measure(bus, MSRC_BUS, MM_TRANSITIONFREQUENCY, 50, 250).text, freq(false, 1.0 / 200));
    // Ids of other kinds have no Boolean or bus result.
    EXPECT_EQ(measure(boolean, MSRC_BOOLEAN, MM_AMPLITUDE, 0, 400).text, QStringLiteral("?"));
    EXPECT_EQ(measure(bus, MSRC_BUS, MM_DUTYHIGH, 0, 400).text, QStringLiteral("?"));
    EXPECT_EQ(measure(boolean, MSRC_DECODED, MM_FRAMECOUNT, 0, 400).text, QStringLiteral("?"));
    // One high run and no low run inside the span.
    EXPECT_EQ(measure(boolean, MSRC_BOOLEAN, MM_DUTYHIGHLOW, 50, 350).text,
              QStringLiteral("- / -"));
    EXPECT_EQ(measure(boolean, MSRC_BOOLEAN, MM_DUTYLOW, 50, 350).text, QStringLiteral(" - "));
    EXPECT_EQ(measure(boolean, MSRC_BOOLEAN, MM_CYCLECOUNT, 50, 350).text, QStringLiteral(" - "));
    // While a capture is processed nothing is measured.
    CaptureProcessing = true;
    EXPECT_EQ(measure(boolean, MSRC_BOOLEAN, MM_TRANSITIONCOUNT, 0, 400).text,
              QStringLiteral(" - "));
    CaptureProcessing = false;
    EXPECT_EQ(measure(boolean, MSRC_BOOLEAN, MM_TRANSITIONCOUNT, 0, 400).text, QStringLiteral("2"));
}

// A repeated span reads the cached result; a new span, or a new capture, measures again.
TEST_F(SignalMeasure, ResultsAreCachedPerSpanAndCapture)
{
    MeasureSignal s(1);
    TLADataBuff &b = s.Load({0, 100, 200, 300, 400, 500}, {0, 1, 0, 1, 0, 1});
    EXPECT_EQ(measure(s, MSRC_BOOLEAN, MM_DURATIONHIGH, 0, 500).text, fullTime(100));
    // Altering the data behind the store's back shows what is measured again.
    b.Times()[2] = 150;
    EXPECT_EQ(measure(s, MSRC_BOOLEAN, MM_DURATIONHIGH, 500, 0).text, fullTime(100));
    EXPECT_EQ(measure(s, MSRC_BOOLEAN, MM_DURATIONHIGH, 0, 499).text, fullTime(75));
    s.ProcessCapture();
    EXPECT_EQ(measure(s, MSRC_BOOLEAN, MM_DURATIONHIGH, 0, 500).text, fullTime(75));
}

TEST_F(SignalMeasure, ScansResumeAfterTheirTimeBudget)
{
    std::vector<int64_t> times, states;
    for (int i = 0; i < 200000; ++i) {
        times.push_back(i * 10);
        states.push_back(i % 2);
    }
    MeasureSignal s(1);
    s.Load(times, states);
    // Every reading of the clock is 200 ms later, so each call runs out of its budget.
    int64_t now = 0;
    SetClockSource([&] { return now += 200; });
    int calls = 0;
    Result r;
    do {
        r = measure(s, MSRC_BOOLEAN, MM_DURATIONHIGH, 0, 1999990, 3);
        ++calls;
    } while (r.text == QStringLiteral(" - ") && calls < 100000);
    EXPECT_GT(calls, 2);
    EXPECT_EQ(r.text, fullTime(10));
    // A different span starts the scan afresh rather than resuming the old one.
    r = measure(s, MSRC_BOOLEAN, MM_DURATIONHIGH, 0, 1000000, 3);
    EXPECT_EQ(r.text, QStringLiteral(" - "));
    EXPECT_TRUE(s.Measures[3].Resume);
    EXPECT_EQ(s.Measures[3].Pulses.To, 1000000);
    SetClockSource({});
    FakeClock frozen;
    EXPECT_EQ(measure(s, MSRC_BOOLEAN, MM_DURATIONHIGH, 0, 1000000, 3).text, fullTime(10));
    EXPECT_FALSE(s.Measures[3].Resume);
}

TEST_F(SignalMeasure, QuickMeasurementAtAClick)
{
    MeasureSignal s(1);
    int64_t t1 = 0, t2 = 0, t3 = 0;
    QString text = QStringLiteral("kept");
    EXPECT_EQ(s.QuickMeasureAt(t1, text, t3, t2, 5, 100), 0);
    // High from 100 to 130, low to 200, high again.
    s.Load({0, 100, 130, 200, 400}, {0, 1, 0, 1, 1});
    EXPECT_EQ(s.QuickMeasureAt(t1, text, t3, t2, 5, 128), 2);
    EXPECT_EQ(text, FormatNumber(30, 3, 2) + QStringLiteral(" % ( ") + fullTime(100) +
                        QStringLiteral(" / ") + freq(true, 1.0 / 100) + QStringLiteral(" )"));
    EXPECT_EQ(t1, 100);
    EXPECT_EQ(t2, 200);
    EXPECT_EQ(s.QuickMeasureAt(t1, text, t3, t2, 5, 110), 2);
    EXPECT_EQ(text, fullTime(30));
    EXPECT_EQ(t2, 130);
}
