#include "core/timespans.h"

namespace kel {

int32_t SetTimeSpanTime(uint8_t Kind, int32_t Key, uint8_t Part, int64_t Time)
{
    for (size_t i = 0; i < TTimeSpans.size(); ++i) {
        TTimeSpanItem &item = TTimeSpans[i];
        if (item.Kind == 4 ? item.Part == Part
                           : (item.Kind == Kind && item.Key == Key && item.Part == Part)) {
            item.Key = Key;
            item.Time = Time;
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

} // namespace kel
