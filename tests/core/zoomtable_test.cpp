#include "core/capturescale.h"
#include "core/timespans.h"
#include "core/zoomtable.h"

#include <gtest/gtest.h>

using namespace kel;

namespace {

class ZoomTable : public testing::Test
{
protected:
    ZoomTable() { ResetCaptureScale(); }
    ~ZoomTable() override
    {
        ResetCaptureScale();
        TTimeSpans.clear();
    }
};

constexpr int64_t kHourNs = 3'600'000'000'000;
constexpr int64_t kWeekNs = 168 * kHourNs;

} // namespace

TEST_F(ZoomTable, StepsAndClamping)
{
    const struct
    {
        int32_t index, mode;
        int32_t period;
        int64_t time;
        int32_t after;
    } cases[] = {
        {3, 0, 10, 10, 3},
        {5, 0, 10, 50, 5},
        {32, 0, 10, 50'000'000'000, 32},
        {33, 0, 10, 60'000'000'000, 33},
        {44, 0, 10, 50 * kHourNs, 44},
        {45, 0, 10, 24 * kHourNs, 45},
        {53, 0, 10, 50 * kWeekNs, 53},
        {60, 0, 10, 50 * kWeekNs, 53},
        {-3, 0, 10, 10, 1}, // below the sample period: one sample, index 1
        {0, 0, 10, 10, 1},
        {1, -1, 10, 10, 1}, // zooming in keeps a 2 or 5 step
        {2, -1, 10, 10, 2},
        {1, 0, 10, 10, 3}, // otherwise coarser until a step is long enough
        {2, 1, 10, 10, 3},
        {0, 0, 4, 4, 1},
        {1, -1, 4, 4, 1},
        {2, 0, 4, 10, 3},
        {0, 0, 1, 1, 0},
        {1, 0, 1, 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " mode " << c.mode << " period " << c.period);
        SamplePeriod = c.period;
        int32_t index = c.index;
        EXPECT_EQ(ZoomIndexToTime(index, c.mode), c.time);
        EXPECT_EQ(index, c.after);
    }
}

TEST_F(ZoomTable, StepRulesSkipStep44)
{
    const struct
    {
        int32_t from, next, prev;
    } cases[] = {
        {-5, 0, 0},   {0, 1, 0},    {1, 2, 0},    {43, 45, 42}, {44, 45, 43},
        {45, 46, 43}, {52, 53, 51}, {53, 53, 52}, {70, 53, 53},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        int32_t i = c.from;
        NextZoomIndex(i);
        EXPECT_EQ(i, c.next);
        i = c.from;
        PrevZoomIndex(i);
        EXPECT_EQ(i, c.prev);
    }
}

TEST_F(ZoomTable, TimeSpanUpdate)
{
    EXPECT_EQ(SetTimeSpanTime(1, 0, 0, 5), -1);
    TTimeSpans = {
        {0, 0, 0, 0, 0, QStringLiteral("Custom"), {}},
        {1, 2, 0, 0, 0, QStringLiteral("M2"), {}},
        {1, 2, 1, 0, 0, QStringLiteral("M2c"), {}},
        {4, 0, 1, 0, 0, QStringLiteral("Active"), {}},
        {1, 3, 1, 0, 0, QStringLiteral("M3c"), {}},
    };
    EXPECT_EQ(SetTimeSpanTime(1, 2, 1, 100), 2);
    EXPECT_EQ(TTimeSpans[2].Time, 100);
    EXPECT_EQ(TTimeSpans[3].Time, 0);
    // The active-marker entry is matched by its part alone and takes the key.
    EXPECT_EQ(SetTimeSpanTime(4, 5, 1, 200), 3);
    EXPECT_EQ(TTimeSpans[3].Key, 5);
    EXPECT_EQ(TTimeSpans[3].Time, 200);
    EXPECT_EQ(SetTimeSpanTime(1, 3, 1, 300), 3);
    EXPECT_EQ(TTimeSpans[4].Time, 0);
    EXPECT_EQ(SetTimeSpanTime(1, 9, 0, 1), -1);
}
