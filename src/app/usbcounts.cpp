/*
 * Keeps a count per hardware id in one shared array and rescans it after every arrival or removal
 * to renew OtherModelId.
 */
#include "app/usbcounts.h"

namespace kel {

std::array<int32_t, CountedIdCount> AttachedAnalyzerCounts{};
uint32_t OtherModelId = 0;

namespace {

// Id must already lie in the counted range, as a smaller one wraps the unsigned index.
int32_t &counter(uint32_t Id)
{
    return AttachedAnalyzerCounts[Id - HWID_FIRSTCOUNTED];
}

} // namespace

uint32_t FirstAttachedId()
{
    for (uint32_t id = HWID_FIRSTCOUNTED; id <= HWID_LASTCOUNTED; ++id)
        if (counter(id) != 0)
            return id;
    return 0;
}

void RecomputeOtherModelId(uint32_t Current)
{
    OtherModelId = 0;
    if (Current == 0)
        return;
    // A second device of the open model is passed over, however high its count.
    for (uint32_t id = HWID_FIRSTCOUNTED; id <= HWID_LASTCOUNTED; ++id)
        if (id != Current && counter(id) > 0) {
            OtherModelId = id;
            return;
        }
}

void AnalyzerArrived(uint32_t Id, uint32_t Current)
{
    if (IsCountedId(Id))
        ++counter(Id);
    RecomputeOtherModelId(Current);
}

void AnalyzerRemoved(uint32_t Id, uint32_t Current)
{
    if (IsCountedId(Id)) {
        int32_t &c = counter(Id);
        // An unmatched removal stays at 0, since FirstAttachedId would take -1 for an attached
        // device.
        c = c <= 1 ? 0 : c - 1;
    }
    RecomputeOtherModelId(Current);
}

void ResetAttachedAnalyzers()
{
    AttachedAnalyzerCounts.fill(0);
    OtherModelId = 0;
}

} // namespace kel
