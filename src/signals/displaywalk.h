#pragma once

#include "signals/signaltypes.h"

#include <QRect>
#include <cstdint>

namespace kel {

class TLADataBuff;

// Horizontal scale of a waveform row: where a time lies in it. Right is exclusive.
struct TRowScale
{
    TRowScale(const QRect &Row, const TWaveDrawParams &Params);

    // Times beyond the view's clamp are clamped first; x left of the row gives Left, x right
    // of it Right + 1, so far-away times never wrap.
    int X(int64_t Time) const;

    int Left, Right, Width, XOffset;
    int64_t Start, End;
    double TimePerPixel;
    int64_t TwoPixels; // the distance below which transitions are drawn as one dense block
};

// Walks a signal's transitions from a time on through its display index, so that drawing a
// row costs time in proportion to its width: index entries closer than two pixels are
// reported as dense, a stretch of them skipped by galloping search; the transitions an entry
// hides are stepped through one by one only when the entry stands apart.
class TDisplayWalk
{
public:
    enum TStep
    {
        wsChange, // a transition at least two pixels after the previous one
        wsDense,  // a transition less than two pixels after the previous one
        wsEnd,    // nothing further: the position stays
    };

    TDisplayWalk(TSignal &Signal, const TLADataBuff &Buffer, const TRowScale &Scale, int64_t From);

    TStep Next();

    // The position: capture entry, its time and its full state.
    int32_t Index = 0;
    int64_t Time = 0;
    int64_t State = 0;

private:
    void setEntry(int32_t Entry);
    // The last index entry from From on whose time is at or before Limit.
    int32_t lastEntryUpTo(int32_t From, int64_t Limit) const;
    TStep stepHidden(int64_t Previous);

    TSignal &m_signal;
    const TLADataBuff &m_buffer;
    const TRowScale &m_scale;
    int32_t m_entry = 0;
    int32_t m_target = 0; // entry whose hidden transitions are being stepped
    int32_t m_hidden = 0; // steps left until the target entry
};

} // namespace kel
