#pragma once

// What the benchmark programs share: a capture store filled from a formula, and one large
// fixture alive at a time.

#include "core/LAData.h"

#include <cstdint>
#include <memory>

namespace kel::bench {

// Fills B with Entries entries, entry i at Start + i x Step ticks with the state State(i)
// (called in order), and finishes the capture with its trigger at entry Trigger.
template <class F>
void FillCapture(TLADataBuff &B, int32_t Entries, int64_t Step, int32_t Trigger, F &&State,
                 int64_t Start = 0)
{
    B.SetCapacity(Entries);
    B.Clear();
    for (int32_t i = 0; i < Entries; ++i)
        B.Append(Start + int64_t(i) * Step, State(i));
    B.FinishCapture(Trigger, Entries);
}

// The fixture of a capture of Entries entries (a T with a TLAData `data`), made anew only when
// the count changes; the old one goes first, since the 100-million capture takes 1.6 GB.
template <class T> T &OneAlive(std::unique_ptr<T> &Current, int32_t Entries)
{
    if (!Current || Current->data.Buffer()->Count != Entries) {
        Current.reset();
        Current = std::make_unique<T>(Entries);
    }
    return *Current;
}

} // namespace kel::bench
