#include "acquisition/CapDB.h"

#include "core/utils_messages.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace kel {

namespace {

constexpr size_t RunGrowth = 100;

// The capture id of a file name that is Prefix followed by a decimal number of 32 bits;
// -1 for any other name (the discard file, the track file).
int64_t idOfName(const QString &Name, const QString &Prefix)
{
    if (!Name.startsWith(Prefix) || Name.size() == Prefix.size())
        return -1;
    const QStringView digits = QStringView(Name).mid(Prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return -1;
    bool ok = false;
    const qlonglong v = digits.toLongLong(&ok);
    if (!ok || v > std::numeric_limits<int32_t>::max())
        return -1;
    return v;
}

} // namespace

void TCapDB::Reset()
{
    FRuns.clear();
    RunCount = 0;
    StoredCount = 0;
    FirstId = LastId = -1;
}

void TCapDB::OpenGap(size_t Index, TRun Run)
{
    if (FRuns.size() == FRuns.capacity())
        FRuns.reserve(FRuns.size() + RunGrowth);
    FRuns.insert(FRuns.begin() + std::ptrdiff_t(Index), Run);
    RunCount = int32_t(FRuns.size());
}

void TCapDB::CloseGap(size_t Index)
{
    FRuns.erase(FRuns.begin() + std::ptrdiff_t(Index));
    RunCount = int32_t(FRuns.size());
}

int64_t TCapDB::RunAtOrBelow(int64_t Id) const
{
    const auto it = std::upper_bound(FRuns.begin(), FRuns.end(), Id,
                                     [](int64_t V, const TRun &R) { return V < R.Start; });
    return int64_t(it - FRuns.begin()) - 1;
}

int64_t TCapDB::Scan(const QString &ScanPattern)
{
    Pattern = ScanPattern;
    Reset();
    FRuns.reserve(RunGrowth);
    ProcessPendingMessages();

    const QFileInfo pattern(ScanPattern + QStringLiteral("*"));
    const QString prefix = pattern.fileName().chopped(1);
    const QDir dir = pattern.dir();
    int64_t total = 0;
    std::vector<int64_t> ids;
    if (!prefix.isEmpty() && dir.exists()) {
        // No name filter: a prefix may hold characters that filters treat as wildcards.
        const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
        for (const QFileInfo &f : files) {
            const int64_t id = idOfName(f.fileName(), prefix);
            if (id < 0)
                continue;
            ids.push_back(id);
            total += f.size();
            if (id % 5000 == 0)
                ProcessPendingMessages();
        }
    }
    // In ascending order every insert extends the last run or starts the next one, so the
    // scan stays linear in the number of files whatever order the folder lists them in.
    std::sort(ids.begin(), ids.end());
    for (const int64_t id : ids)
        Insert(id);
    FRuns.shrink_to_fit();
    if (FRuns.empty()) {
        Reset();
        return total;
    }
    FirstId = FRuns.front().Start;
    LastId = FRuns.back().Start + FRuns.back().Length - 1;
    StoredCount = 0;
    for (const TRun &r : FRuns)
        StoredCount += r.Length;
    return total;
}

void TCapDB::Insert(int64_t Id)
{
    const int64_t at = RunAtOrBelow(Id);
    if (at < 0) {
        // Below every run (or empty): a run of its own at the front, never merged.
        OpenGap(0, {Id, 1});
    } else {
        TRun &run = FRuns[size_t(at)];
        const int64_t end = run.Start + run.Length;
        if (Id < end)
            return;
        if (Id == end) {
            ++run.Length;
            const size_t next = size_t(at) + 1;
            if (next < FRuns.size() && FRuns[next].Start == run.Start + run.Length) {
                run.Length += FRuns[next].Length;
                CloseGap(next);
            }
        } else {
            OpenGap(size_t(at) + 1, {Id, 1});
        }
    }
    ++StoredCount;
    FirstId = FRuns.front().Start;
    LastId = FRuns.back().Start + FRuns.back().Length - 1;
}

int64_t TCapDB::IdToIndex(uint8_t Mode, bool Clamp, int64_t Id) const
{
    if (FRuns.empty())
        return -1;
    if (Id < FirstId || Id > LastId) {
        if (!Clamp)
            return -1;
        Id = std::clamp(Id, FirstId, LastId);
    }
    const int64_t at = RunAtOrBelow(Id);
    if (at < 0)
        return -1;
    int64_t before = 0;
    for (int64_t i = 0; i < at; ++i)
        before += FRuns[size_t(i)].Length;
    const TRun &run = FRuns[size_t(at)];
    const int64_t end = run.Start + run.Length;
    if (Id < end)
        return before + (Id - run.Start) + 1;
    const int64_t previous = before + run.Length;
    switch (Mode) {
    case 0:
        return previous;
    case 1:
        return previous + 1;
    case 2: {
        const size_t next = size_t(at) + 1;
        if (next >= FRuns.size())
            return previous;
        return (FRuns[next].Start - Id) >= (Id - end) ? previous : previous + 1;
    }
    default:
        return -1;
    }
}

int64_t TCapDB::IndexToId(int64_t Position) const
{
    if (Position < 1 || Position > StoredCount)
        return -1;
    int64_t before = 0;
    for (const TRun &r : FRuns) {
        if (Position <= before + r.Length)
            return r.Start + (Position - before) - 1;
        before += r.Length;
    }
    return -1;
}

void TCapDB::DropOldest()
{
    if (FRuns.empty())
        return;
    TRun &first = FRuns.front();
    ++first.Start;
    if (--first.Length <= 0)
        CloseGap(0);
    --StoredCount;
    if (FRuns.empty()) {
        Reset();
        return;
    }
    FirstId = FRuns.front().Start;
}

void TCapDB::Append(int64_t Id)
{
    if (Id < 0)
        Id = StoredCount == 0 ? 1 : LastId + 1;
    if (StoredCount > 0 && Id <= LastId)
        return;
    if (StoredCount > 0 && Id == LastId + 1)
        ++FRuns.back().Length;
    else
        OpenGap(FRuns.size(), {Id, 1});
    if (StoredCount == 0)
        FirstId = Id;
    LastId = Id;
    ++StoredCount;
}

} // namespace kel
