#pragma once

// Runs never overlap and stay sorted; an id just below a run starts a run of its own.

#include <QString>
#include <cstdint>
#include <vector>

namespace kel {

// The in-memory index of the capture history: the sorted set of capture ids present in
// the history folder, kept as runs of consecutive ids so that positions (1-based, oldest
// first) and ids convert in time proportional to the number of gaps.
class TCapDB
{
public:
    struct TRun
    {
        int64_t Start = 0;
        int32_t Length = 1;
    };

    // Rebuilds the index from the files named Pattern + a decimal id (folder and file
    // prefix); returns the total bytes of the files counted.
    int64_t Scan(const QString &Pattern);
    // Position of Id, or -1. Mode for an id in a gap: 0 the previous stored id, 1 the next,
    // 2 the nearer one; any other mode -1. With Clamp an id outside the index is taken
    // as the first or last id.
    int64_t IdToIndex(uint8_t Mode, bool Clamp, int64_t Id) const;
    int64_t IndexToId(int64_t Position) const;
    void DropOldest();
    // Adds an id above the last one; a negative id means the last id + 1 (1 when empty).
    void Append(int64_t Id);
    // Adds an id anywhere.
    void Insert(int64_t Id);
    void Reset();

    const std::vector<TRun> &Runs() const { return FRuns; }

    int32_t StoredCount = 0;
    int64_t FirstId = -1;
    int64_t LastId = -1;
    int32_t RunCount = 0;
    QString Pattern;

private:
    void OpenGap(size_t Index, TRun Run);
    void CloseGap(size_t Index);
    // The last run whose start is not above Id; -1 when Id is below every run.
    int64_t RunAtOrBelow(int64_t Id) const;

    std::vector<TRun> FRuns;
};

} // namespace kel
