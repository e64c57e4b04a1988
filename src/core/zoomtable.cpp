#include "core/zoomtable.h"

#include "core/capturescale.h"

#include <algorithm>

namespace kel {

namespace {

constexpr int64_t kMinuteNs = 60'000'000'000;
constexpr int64_t kHourNs = 60 * kMinuteNs;
constexpr int64_t kDayNs = 24 * kHourNs;
constexpr int64_t kWeekNs = 7 * kDayNs;

int64_t stepBase(int32_t Step)
{
    if (Step <= 32) {
        int64_t base = 1;
        for (int32_t i = 0; i < Step / 3; ++i) {
            base *= 10;
        }
        return base;
    }
    static constexpr int64_t kLong[] = {kMinuteNs, 10 * kMinuteNs, kHourNs,     10 * kHourNs,
                                        kDayNs,    kWeekNs,        10 * kWeekNs};
    return kLong[(Step - 33) / 3];
}

int64_t stepMultiplier(int32_t Step)
{
    static constexpr int64_t kMultipliers[] = {1, 2, 5};
    return kMultipliers[Step % 3];
}

} // namespace

int64_t ZoomIndexToTime(int32_t &ZoomIndex, int32_t Mode)
{
    for (;;) {
        const int32_t step = std::clamp(ZoomIndex, 0, kZoomSteps - 1);
        const int64_t base = stepBase(step);
        const int64_t multiplier = stepMultiplier(step);
        if (base >= SamplePeriod) {
            ZoomIndex = step;
            return base * multiplier;
        }
        if (multiplier == 1) {
            ZoomIndex = 1;
            return SamplePeriod;
        }
        ZoomIndex = step;
        if (Mode == -1) {
            return SamplePeriod;
        }
        NextZoomIndex(ZoomIndex);
        if (ZoomIndex == step) {
            return SamplePeriod; // the coarsest step is finer than a sample
        }
    }
}

void NextZoomIndex(int32_t &ZoomIndex)
{
    if (ZoomIndex < 0) {
        ZoomIndex = 0;
    } else if (ZoomIndex >= kZoomSteps - 1) {
        ZoomIndex = kZoomSteps - 1;
    } else if (ZoomIndex == 43) {
        ZoomIndex = 45;
    } else {
        ++ZoomIndex;
    }
}

void PrevZoomIndex(int32_t &ZoomIndex)
{
    if (ZoomIndex <= 0) {
        ZoomIndex = 0;
    } else if (ZoomIndex > kZoomSteps - 1) {
        ZoomIndex = kZoomSteps - 1;
    } else if (ZoomIndex == 45) {
        ZoomIndex = 43;
    } else {
        --ZoomIndex;
    }
}

} // namespace kel
