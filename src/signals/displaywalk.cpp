#include "signals/displaywalk.h"

#include "core/LAData.h"
#include "core/canvas.h"

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

// The waveform view's clamp of times, plus one.
constexpr int64_t kTimeClamp = 151200000000000001;

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? TimeAfterData : NoValue;
    return r;
}

// Two pixels of a view wider than the 64-bit range saturate.
int64_t twoPixels(double TimePerPixel)
{
    const double d = std::nearbyint(2 * TimePerPixel);
    if (!(d < 0x1p63))
        return TimeAfterData;
    return d < -0x1p63 ? NoValue : int64_t(d);
}

// Captures may span the whole 64-bit range, so time distances are taken in 128 bits.
bool closerThan(int64_t Later, int64_t Earlier, int64_t Distance)
{
    return __int128(Later) - Earlier < Distance;
}

} // namespace

TRowScale::TRowScale(const QRect &Row, const TWaveDrawParams &Params)
    : Left(Row.left()), Right(RectRight(Row)), Width(std::max(1, Right - Left)),
      XOffset(Params.XOffset), Start(Params.StartTime),
      End(saturatingAdd(Params.StartTime, Params.TimeSpan)),
      TimePerPixel(double(Params.TimeSpan) / Width), TwoPixels(twoPixels(TimePerPixel))
{}

int TRowScale::X(int64_t Time) const
{
    Time = std::clamp(Time, -kTimeClamp, kTimeClamp);
    double x = (double(Time) - double(Start)) / TimePerPixel;
    x = std::nearbyint(std::nearbyint(x * 100) / 100) + XOffset;
    if (x < 0)
        return Left;
    if (x > Width)
        return Right + 1;
    return Left + int(x);
}

TDisplayWalk::TDisplayWalk(TSignal &Signal, const TLADataBuff &Buffer, const TRowScale &Scale,
                           int64_t From)
    : m_signal(Signal), m_buffer(Buffer), m_scale(Scale)
{
    setEntry(Signal.FindIndexEntry(From));
}

int32_t TDisplayWalk::lastEntryUpTo(int32_t From, int64_t Limit) const
{
    // Galloping from From (at or before Limit): the cost grows with the log of the distance,
    // so short dense stretches cost as little as stepping and long ones are skipped.
    const std::vector<int32_t> &index = m_signal.DisplayIndex;
    const int32_t last = int32_t(index.size()) - 1;
    const auto timeOf = [&](int32_t Entry) { return m_buffer.GetTime(index[size_t(Entry)]); };
    int32_t low = From;
    int32_t step = 1;
    while (step <= last - low && timeOf(low + step) <= Limit) {
        low += step;
        step *= 2;
    }
    // The answer lies in low .. low + step - 1.
    int32_t high = std::min(low + step, last + 1);
    while (high - low > 1) {
        const int32_t mid = low + (high - low) / 2;
        if (timeOf(mid) <= Limit)
            low = mid;
        else
            high = mid;
    }
    return low;
}

void TDisplayWalk::setEntry(int32_t Entry)
{
    m_entry = Entry;
    Index = m_signal.DisplayIndex[size_t(Entry)];
    Time = m_buffer.GetTime(Index);
    State = m_buffer.GetState(Index);
}

TDisplayWalk::TStep TDisplayWalk::Next()
{
    const int64_t previous = Time;
    if (m_hidden > 0)
        return stepHidden(previous);
    const int32_t last = int32_t(m_signal.DisplayIndex.size()) - 1;
    if (Time >= m_scale.End || Time >= m_buffer.LastTime || m_entry >= last)
        return wsEnd;
    int32_t e = m_entry + 1;
    const int64_t t = m_buffer.GetTime(m_signal.DisplayIndex[size_t(e)]);
    if (closerThan(t, previous, m_scale.TwoPixels)) {
        // Every entry closer than two pixels after this one, up to the row's end, would be
        // reported dense one by one: land on the last of them. Both walks then meet the next
        // change from the same entry, so the drawing is the same.
        if (t < m_scale.End)
            e = lastEntryUpTo(e, std::min(saturatingAdd(t, m_scale.TwoPixels - 1), m_scale.End));
        setEntry(e);
        return wsDense;
    }
    if (m_signal.DisplayRuns[size_t(e)] == 0) {
        setEntry(e);
        return wsChange;
    }
    m_target = e;
    m_hidden = m_signal.DisplayRuns[size_t(e)] + 1;
    return stepHidden(previous);
}

TDisplayWalk::TStep TDisplayWalk::stepHidden(int64_t Previous)
{
    int32_t i = Index;
    int64_t t = 0, state = 0;
    const bool found = m_buffer.NextChange(i, t, state, m_signal.BitMask);
    const int32_t targetIndex = m_signal.DisplayIndex[size_t(m_target)];
    if (--m_hidden == 0 || !found || i >= targetIndex) {
        // The target entry is where the group ends, whatever the count said.
        m_hidden = 0;
        setEntry(m_target);
    } else {
        Index = i;
        Time = t;
        State = m_buffer.GetState(i);
    }
    return closerThan(Time, Previous, m_scale.TwoPixels) ? wsDense : wsChange;
}

} // namespace kel
