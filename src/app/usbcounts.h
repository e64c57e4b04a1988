#pragma once

// The count of attached analysers per hardware id.
//
// The main form recomputes OtherModelId from these counters on every arrival and removal (the first
// attached id other than the open model's).

#include <array>
#include <cstdint>

namespace kel {

constexpr uint32_t HWID_KMA = 0x5A3C1000;
constexpr uint32_t HWID_FIRSTCOUNTED = 0x5A3C1001; // KMC40
constexpr uint32_t HWID_KMC20 = 0x5A3C1003;
constexpr uint32_t HWID_KME09 = 0x5A3C1008;
constexpr uint32_t HWID_LASTCOUNTED = 0x5A3C1009; // KME18
constexpr int32_t CountedIdCount = 9;

inline bool IsCountedId(uint32_t Id)
{
    return Id >= HWID_FIRSTCOUNTED && Id <= HWID_LASTCOUNTED;
}
inline bool IsFifthGeneration(uint32_t Id)
{
    return Id == HWID_KME09 || Id == HWID_LASTCOUNTED;
}

// Attached devices per hardware id 0x5A3C1001 .. 0x5A3C1009 (index id - 0x5A3C1001).
extern std::array<int32_t, CountedIdCount> AttachedAnalyzerCounts;
// Id of an attached analyser of another model than the open one (0 none).
extern uint32_t OtherModelId;

// The first id, from 0x5A3C1001 up, with a device attached; 0 when none.
uint32_t FirstAttachedId();
// OtherModelId from the counters: the first attached id that differs from the open
// model's id Current; 0 without an open model.
void RecomputeOtherModelId(uint32_t Current);
// One device of Id arrived or went; Current is the open model's id (0 none). Ids outside
// the counted range change no counter.
void AnalyzerArrived(uint32_t Id, uint32_t Current);
void AnalyzerRemoved(uint32_t Id, uint32_t Current);
void ResetAttachedAnalyzers();

} // namespace kel
