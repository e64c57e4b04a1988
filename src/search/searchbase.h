#pragma once

// TSearchBase/TSearch is the interface of every search kind; the match list (count, checkpoints
// every 8191 matches, match time and index) is built on the kind's FindNext alone. Search keys live
// under "S" + number; a search takes from the project only the lines whose key after its prefix
// does not begin with a digit (ExtractOwnKeys), so search 1 never takes or writes back the lines of
// searches 10-19 or 100-199; older project files read the same way.

#include "core/cfgclass.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class QWidget;

namespace kel {

class TParrot;
class TSearchMan;
class TSigMan;
class TSignal;
class TSignals;

// The time value "none" of every search result.
constexpr int64_t NoTime = std::numeric_limits<int64_t>::min();
// Matches between two stored checkpoints of a match list.
constexpr int32_t CheckpointInterval = 8191;

// Search status codes: the signal status codes of the signal that decides the state.
constexpr int32_t SEARCHSTAT_READY = 0;
constexpr int32_t SEARCHSTAT_DEFINITIONERROR = 8;

// The status text of a search whose deciding signal is not usable (signal status codes 1
// to 7; Name and Text are the signal's name and status text); empty for any other code.
QString SignalStatusText(int32_t Code, const QString &Name, const QString &Text);

// Lines of Source named Prefix + a key that does not begin with a digit, the prefix cut
// off. A digit after the prefix belongs to another item's number ("S1" never takes the
// lines of "S10" or "S123").
void ExtractOwnKeys(const Tcfg &Source, const QString &Prefix, Tcfg &Target);

// Appends the lines of a deferred definition to Target under Prefix, leaving out the keys
// that the search and its manager write themselves ("name", "FromCenter", "MarkerNum",
// "SearchType", "oldsearchtype"), so a definition saved again and again never grows.
void WriteBackStored(const Tcfg &Stored, const QString &Prefix, Tcfg &Target);

// What every search shares: its status and the signal manager it searches.
class TSearchBase
{
public:
    explicit TSearchBase(TSigMan *SigMan);
    virtual ~TSearchBase() = default;
    TSearchBase(const TSearchBase &) = delete;
    TSearchBase &operator=(const TSearchBase &) = delete;

    virtual void SetStatus(int32_t Code);
    virtual void AssignSignal(int32_t Index);

    int32_t Status() const { return FStatus; }
    const QString &StatusText() const { return FStatusText; }
    TSignal *BoundSignal() const { return FBoundSignal; }
    int32_t CheckpointStep() const { return FCheckpointInterval; }

    // Called after every change and recount.
    std::function<void(TSearchBase *Sender)> OnChanged;
    TSigMan *sigman;

protected:
    int32_t FStatus = SEARCHSTAT_DEFINITIONERROR;
    QString FStatusText;
    TSignal *FBoundSignal = nullptr;
    int32_t FCheckpointInterval;
};

// A named, stored search definition with its match list over the current capture. Each
// kind implements FindNext; counting, match times and match indexes are built on it with
// a checkpoint every CheckpointInterval matches.
class TSearch : public TSearchBase
{
public:
    explicit TSearch(TSigMan *SigMan);
    ~TSearch() override;

    virtual void SigManEvent(uint8_t Code, int32_t Index) = 0;
    virtual void DataChanged();
    virtual void CopyTo(TSearch &Target);
    virtual void SetMarkerNum(int32_t N);
    virtual void SaveToCfg(Tcfg &Cfg, const QString &Prefix);
    virtual void LoadFromCfg(const Tcfg &Cfg, int32_t StoredType, const QString &Prefix);
    virtual void ApplyStoredCfg() = 0;
    virtual int32_t GetSearchType() = 0;
    virtual QWidget *CreateEditor(TSearchMan *Manager) = 0;
    virtual void EditorShow() {}
    virtual void ApplyTheme() = 0;
    virtual void FreeEditor() = 0;
    // Direction 1 forward, 0 backward. The next match strictly beyond Start in that
    // direction, or Start itself when there is none. Prepared 1 reuses what a call with
    // Prepared 0 built.
    virtual int64_t FindNext(uint8_t Direction, uint8_t Prepared, int64_t Start,
                             uint8_t FirstTermFree) = 0;
    virtual bool CountMatches(int64_t Start);
    virtual void GetDescription(QString &Text);
    virtual void UpdateSignals();
    virtual void Changed();
    virtual void Validate();

    // Match list
    int64_t GetMatchTime(int32_t K);
    bool GetMatchTimes(int32_t First, std::vector<int64_t> &Times, int32_t High);
    int64_t MatchTime(int32_t K);
    int32_t MatchIndexAt(int64_t Time);
    bool CompareMatchCount(int32_t Op, int32_t N, int32_t &Count);

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate()
    {
        if (FUpdateCount > 0)
            --FUpdateCount;
    }
    void NotifyEdited();

    // One description line: blank, bullet, blank, text, three blanks.
    static QString DescriptionLine(const QString &Text);

    int32_t MarkerNum() const { return FMarkerNum; }
    int32_t MatchCount() const { return FMatchCount; }
    int32_t UpdateCount() const { return FUpdateCount; }
    bool Stale() const { return FStale; }
    void SetStale(bool Flag) { FStale = Flag; }
    void ResetMatchCount() { FMatchCount = 0; }
    bool Deferred() const { return FDeferred; }
    const std::vector<int64_t> &Checkpoints() const { return FCheckpoints; }
    TSignals *SignalList() const { return FSignalList; }
    const Tcfg &StoredCfg() const { return FStoredCfg; }

    std::function<void(TSearch *Sender)> OnEdited;
    TSearchMan *manager = nullptr;
    QString Name;
    bool FromCenter = true;
    TParrot *Parrot = nullptr;

protected:
    int32_t FUpdateCount = 0;
    int32_t FMarkerNum = 1;
    TSignals *FSignalList = nullptr;
    bool FStale = true;
    bool FDeferred = false;
    int32_t FMatchCount = 0;
    Tcfg FStoredCfg;
    std::vector<int64_t> FCheckpoints;
    // Every FineInterval-th match time, taken in the same count: a match time anywhere is a
    // few steps from one (the checkpoints alone leave up to 8190 steps).
    static constexpr int32_t FineInterval = 32;
    std::vector<int64_t> FFine;

    // A kind that lists its forward matches beyond Position without FindNext (the same
    // matches, in order) records them with RecordMatches and returns true; false leaves the
    // count to the FindNext loop.
    virtual bool ListMatches(int64_t Position)
    {
        (void)Position;
        return false;
    }
    // True when one of the next N matches has its time stored.
    bool RecordsAmong(int32_t N) const { return FNextRecorded < int64_t(FCounted) + N; }
    // Records the next N matches of the count in progress; TimeOf(k) is the time of the k-th
    // of them, asked only for the ones whose time is stored.
    template <class F> void RecordMatches(int32_t N, const F &TimeOf)
    {
        const int64_t first = FCounted;
        const int64_t end = first + N;
        while (FNextRecorded < end) {
            const int64_t k = FNextRecorded;
            const int64_t t = TimeOf(int32_t(k - first));
            if (k % FineInterval == 0)
                FFine.push_back(t);
            if (k % FCheckpointInterval == 0)
                FCheckpoints.push_back(t);
            FNextRecorded = std::min((k / FineInterval + 1) * FineInterval,
                                     (k / FCheckpointInterval + 1) * FCheckpointInterval);
        }
        FCounted = int32_t(end);
    }

private:
    int32_t FCounted = 0;
    int64_t FNextRecorded = 0;
};

} // namespace kel
