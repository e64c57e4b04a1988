#pragma once

// Notes on this unit:
//
// TTimeSpans (core/timespans.h) is the shell-filled table of named times; SetTimeSpanTime updates
// it.

#include "core/tcolor.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace kel {

// One named time of the range pickers (trigger, centre, markers, data and view limits).
struct TTimeSpanItem
{
    uint8_t Kind =
        0; // 1 marker time (Key = marker number, Part = main or complement), 4 active marker
    int32_t Key = 0;
    uint8_t Part = 0;
    int64_t Time = 0; // nanoseconds
    TColor Color = 0;
    QString ShortName;
    QString LongName;
    // Whether the time is defined now (a disabled marker's is not).
    bool Available = true;
    // Text and outline colours beside the fill colour Color.
    TColor TextColor = 0;
    TColor OutlineColor = 0;
};

// The program-wide table, filled by the application shell.
inline std::vector<TTimeSpanItem> TTimeSpans;

// Stores Time into the first entry that matches: an active-marker entry (kind 4) by Part alone,
// taking Key; any other entry by Kind, Key and Part. The entry's index, -1 when none matched.
int32_t SetTimeSpanTime(uint8_t Kind, int32_t Key, uint8_t Part, int64_t Time);

} // namespace kel
