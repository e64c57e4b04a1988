#pragma once

#include "core/LAData.h"
#include "core/capturebuilder.h"
#include "signals/signaltypes.h"

#include <algorithm>

namespace kel::test {

// Builds the display index of a signal over the capture the way the Boolean and bus signals
// do: transitions closer than 255 entries to the last index entry are grouped into their
// last transition and the count of the others.
inline void BuildDisplayIndex(TSignal &S, const TLADataBuff &B)
{
    S.DisplayIndex.clear();
    S.DisplayRuns.clear();
    const auto append = [&](int32_t index, int32_t runs) {
        S.DisplayIndex.push_back(index);
        S.DisplayRuns.push_back(uint8_t(runs));
    };
    append(0, 0);
    int32_t pos = 0, previous = 0, run = 0, span = 0;
    int64_t t = 0, st = 0;
    while (B.NextChange(pos, t, st, S.BitMask)) {
        const int32_t distance = pos - previous;
        span += distance;
        if (span <= 254) {
            ++run;
        } else if (run > 0) {
            append(previous, run - 1);
            if (distance < 255) {
                run = 1;
                span = distance;
            } else {
                append(pos, 0);
                run = 0;
                span = 0;
            }
        } else {
            append(pos, 0);
            span = 0;
        }
        if (pos >= B.Count - 1)
            break;
        previous = pos;
    }
    append(pos, run);
    int32_t step = 1;
    while (step * 2 <= int32_t(S.DisplayIndex.size()))
        step *= 2;
    S.IndexSearchStep = step;
    S.IndexFirstTime = B.GetTime(S.DisplayIndex.front());
    S.IndexLastTime = B.GetTime(S.DisplayIndex.back());
}

// A signal over a test capture, with the display index and the capture index lookups the
// signal kinds provide.
class MeasureSignal : public TSignal
{
public:
    explicit MeasureSignal(int64_t Mask, bool HasPlots = false) : TSignal(QString(), HasPlots)
    {
        SetBitMask(Mask);
        LAData = &Capture.Data();
        SetEnabled(true);
        SetDataValid(true);
    }

    TLADataBuff &Load(const std::vector<int64_t> &Times, const std::vector<int64_t> &States)
    {
        TLADataBuff &b = Capture.Load(Times, States);
        BuildDisplayIndex(*this, b);
        ProcessCapture();
        return b;
    }

    int32_t FindIndexEntry(int64_t Time) override
    {
        const TLADataBuff &b = *Buffer();
        int32_t r = 0;
        for (int32_t k = 1; k < int32_t(DisplayIndex.size()); ++k)
            if (b.GetTime(DisplayIndex[size_t(k)]) <= Time)
                r = k;
        return r;
    }
    int32_t GetIndexAtTime(int32_t Level, bool Clamp, int64_t Time) override
    {
        return Buffer()->IndexOfTime(Time);
    }

    CaptureBuilder Capture;
};

} // namespace kel::test
