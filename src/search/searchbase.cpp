/*
 * Keeps the match list that the search kinds share, obtaining the matches through the kind's
 * FindNext or ListMatches. CountMatches walks them once and stores a sparse set of their times;
 * MatchTime and MatchIndexAt later start from a stored time and step to the one wanted. Changed
 * marks the list stale, validates and counts again, while GetMatchTime, GetMatchTimes and
 * MatchIndexAt count first when they find it stale. The free functions word a signal's status and
 * sort out the configuration lines that belong to a search.
 */
#include "search/searchbase.h"

#include "signals/sigman.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"

#include <QCoreApplication>
#include <algorithm>
#include <iterator>

namespace kel {

QString SignalStatusText(int32_t Code, const QString &Name, const QString &Text)
{
    switch (Code) {
    case 1:
        return QStringLiteral("INVALID - ") + Name + QStringLiteral(": No Data Available");
    case 2:
    case 4:
        return QStringLiteral("INVALID - ") + Name + QStringLiteral(":") + Text;
    case 3:
    case 5:
        return QStringLiteral("UNAVAILABLE - ") + Name + QStringLiteral(":") + Text;
    case 6:
    case 7:
        return QStringLiteral("DISABLED - ") + Name + QStringLiteral(":") + Text;
    default:
        return {};
    }
}

void ExtractOwnKeys(const Tcfg &Source, const QString &Prefix, Tcfg &Target)
{
    // Cleared before Source is read, so the two must be different objects.
    Target.Clear();
    for (const QString &line : Source.Lines()) {
        if (!line.startsWith(Prefix))
            continue;
        const QString rest = line.mid(Prefix.size());
        // With prefix "S1", "S10name=A" leaves "0name=A" and is skipped, while "S1name=A" is
        // stored as "name=A".
        if (!rest.isEmpty() && rest.at(0).isDigit())
            continue;
        Target.AddLine(rest);
    }
}

void WriteBackStored(const Tcfg &Stored, const QString &Prefix, Tcfg &Target)
{
    static const char *const written[] = {"name", "FromCenter", "MarkerNum", "SearchType",
                                          "oldsearchtype"};
    Tcfg rest;
    for (const QString &line : Stored.Lines()) {
        // The key is the text before the first equals sign, compared without regard to case, so
        // "markernum = 3" is left out as well.
        const QString key = line.section(u'=', 0, 0).trimmed();
        const bool own = std::any_of(std::begin(written), std::end(written), [&](const char *k) {
            return key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
        });
        if (!own)
            rest.AddLine(line);
    }
    rest.MergePrefixed(Prefix, Target);
}

// TSearchBase

TSearchBase::TSearchBase(TSigMan *SigMan) : sigman(SigMan), FCheckpointInterval(CheckpointInterval)
{}

void TSearchBase::SetStatus(int32_t Code)
{
    FStatus = Code;
}

void TSearchBase::AssignSignal(int32_t Index)
{
    (void)Index;
    SetStatus(SEARCHSTAT_DEFINITIONERROR);
    FStatusText = QStringLiteral("No Signal Defined");
    FBoundSignal = nullptr;
}

// TSearch

TSearch::TSearch(TSigMan *SigMan) : TSearchBase(SigMan)
{
    if (sigman) {
        // The list is registered under this search, which is also the key for removing it in the
        // destructor. Without a signal manager FSignalList stays null, so its users test it first.
        FSignalList = sigman->AddSignalList(this);
        FSignalList->OnListEvent = nullptr;
        FSignalList->TakesStructuralEvents = false;
        FSignalList->TakesRowEvents = false;
    }
    SetStatus(SEARCHSTAT_DEFINITIONERROR);
    FStatusText = QStringLiteral("No Signal Assigned");
}

TSearch::~TSearch()
{
    if (sigman && FSignalList) {
        // The callback goes first so that emptying the list cannot call into a search being
        // destroyed. The signal manager is used here, so it has to outlive the search.
        FSignalList->OnListEvent = nullptr;
        FSignalList->Clear();
        sigman->RemoveSignalList(this);
    }
}

void TSearch::DataChanged()
{
    Changed();
}

void TSearch::CopyTo(TSearch &Target)
{
    Target.FromCenter = FromCenter;
    Target.FBoundSignal = FBoundSignal;
    Target.SetMarkerNum(FMarkerNum);
}

void TSearch::SetMarkerNum(int32_t N)
{
    if (N != FMarkerNum)
        FMarkerNum = N;
}

void TSearch::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    if (FMarkerNum <= 0)
        SetMarkerNum(1);
    Cfg.AddStr(Prefix + QStringLiteral("name"), Name);
    Cfg.AddBool(Prefix + QStringLiteral("FromCenter"), FromCenter);
    Cfg.AddInt64(Prefix + QStringLiteral("MarkerNum"), FMarkerNum);
}

void TSearch::LoadFromCfg(const Tcfg &Cfg, int32_t StoredType, const QString &Prefix)
{
    (void)StoredType;
    Name = Cfg.ReadStr(Prefix + QStringLiteral("name"), QString());
    FromCenter = Cfg.ReadFlag(Prefix + QStringLiteral("FromCenter"), true);
    const int64_t marker = Cfg.ReadInt64(Prefix + QStringLiteral("MarkerNum"), 1);
    // A number below 1 or beyond 32 bits becomes 1 instead of being cut; 3000000000, for one,
    // would otherwise turn negative in the cast.
    SetMarkerNum(marker <= 0 || marker > INT32_MAX ? 1 : int32_t(marker));
    Validate();
    FDeferred = true;
}

bool TSearch::CountMatches(int64_t Start)
{
    if (!FStale)
        return false;
    FCheckpoints.clear();
    FFine.clear();
    FCounted = 0;
    FNextRecorded = 0;
    Validate();
    // FStale stays true for a search that is not ready, so a later call validates it again.
    if (FStatus != SEARCHSTAT_READY) {
        FMatchCount = 0;
        return true;
    }
    // FindNext looks strictly beyond its start, so one tick less lets a match at Start itself
    // count: Start 100 searches from 99. NoTime is the smallest int64 value, and subtracting from
    // it would overflow.
    int64_t position = Start == NoTime ? NoTime : Start - 1;
    if (!ListMatches(position))
        for (;;) {
            // FCounted is 0 only for the first call, which therefore prepares; the later ones
            // reuse that work.
            const int64_t t = FindNext(1, FCounted > 0 ? 1 : 0, position, 0);
            if (t == position)
                break;
            RecordMatches(1, [t](int32_t) { return t; });
            position = t;
        }
    FMatchCount = FCounted;
    FStale = false;
    return true;
}

int64_t TSearch::MatchTime(int32_t K)
{
    if (FCheckpoints.empty() || K < 0)
        return NoTime;
    if (!FFine.empty()) {
        // From the nearest stored time at or before K: a fine one or a checkpoint.
        const int32_t d = std::min(K / FineInterval, int32_t(FFine.size()) - 1);
        int64_t e = int64_t(d) * FineInterval;
        int64_t t = FFine[size_t(d)];
        // K 100 starts at fine entry 3, which is match 96, and takes 4 steps. K 8191 would start
        // at match 8160, but checkpoint 1 is match 8191 itself, so no step is needed.
        const int32_t c = std::min(K / FCheckpointInterval, int32_t(FCheckpoints.size()) - 1);
        if (int64_t(c) * FCheckpointInterval > e) {
            e = int64_t(c) * FCheckpointInterval;
            t = FCheckpoints[size_t(c)];
        }
        for (; e < K; ++e) {
            const int64_t next = FindNext(1, 0, t, 1);
            if (next == t)
                break;
            t = next;
        }
        return t;
    }
    // RecordMatches puts match 0 in both lists, so this path serves a kind that fills the
    // checkpoints alone.
    const int32_t step = FCheckpointInterval;
    int32_t d = K >= step ? K / step : 0;
    int64_t e = 0;
    if (d > 0) {
        d = std::min(d, int32_t(FCheckpoints.size()) - 1);
        e = int64_t(d) * step;
        if (e > K) {
            --d;
            e -= step;
        }
    }
    int64_t t = FCheckpoints[size_t(d)];
    while (e < K) {
        const int64_t next = FindNext(1, 0, t, 1);
        if (next == t)
            break;
        t = next;
        ++e;
    }
    return t;
}

int64_t TSearch::GetMatchTime(int32_t K)
{
    if (FStale)
        CountMatches(NoTime);
    if (FMatchCount > 0 && K >= 0 && K < FMatchCount)
        return MatchTime(K);
    return NoTime;
}

bool TSearch::GetMatchTimes(int32_t First, std::vector<int64_t> &Times, int32_t High)
{
    if (FStale)
        CountMatches(NoTime);
    if (FMatchCount == 0 || High < 0)
        return false;
    // A First past the end is cut to the match count, one beyond the last index, and MatchTime
    // then stops at the last match: with 5 matches, First 9 gives match 4. A negative First gives
    // NoTime, and Times is left as it was.
    int64_t t = MatchTime(std::min(First, FMatchCount));
    if (t == NoTime)
        return false;
    Times.assign(size_t(High) + 1, NoTime);
    Times[0] = t;
    for (int32_t i = 1; i <= High; ++i) {
        const int64_t next = FindNext(1, 1, t, 0);
        if (next == t)
            break;
        Times[size_t(i)] = t = next;
    }
    return true;
}

int32_t TSearch::MatchIndexAt(int64_t Time)
{
    if (FStatus != SEARCHSTAT_READY)
        return -1;
    if (FStale)
        CountMatches(NoTime);
    // Finds the last checkpoint at or before Time and steps on from there. For matches at 10, 20
    // and 30 and Time 25 the walk starts at 10, accepts 20, refuses 30 and returns 1. A Time
    // before the first match gives -1.
    int32_t j = -1;
    for (size_t i = 0; i < FCheckpoints.size() && FCheckpoints[i] <= Time; ++i)
        j = int32_t(i);
    if (j < 0)
        return -1;
    int32_t index = j * FCheckpointInterval;
    int64_t t = FCheckpoints[size_t(j)];
    if (t == Time)
        return index;
    for (;;) {
        const int64_t next = FindNext(1, 0, t, 0);
        if (next == t || next > Time)
            break;
        ++index;
        t = next;
    }
    return index;
}

bool TSearch::CompareMatchCount(int32_t Op, int32_t N, int32_t &Count)
{
    FStale = true;
    FMatchCount = 0;
    if (FStatus != SEARCHSTAT_READY) {
        Count = 0;
        return false;
    }
    CountMatches(NoTime);
    Count = FMatchCount;
    switch (Op) {
    case 0:
        return Count > N;
    case 1:
        return Count < N;
    case 2:
        return Count == N;
    case 3:
        return Count >= N;
    case 4:
        return Count <= N;
    case 5:
        return Count != N;
    default:
        return false;
    }
}

QString TSearch::DescriptionLine(const QString &Text)
{
    return QStringLiteral(" ") + QChar(0x2022) + QStringLiteral(" ") + Text + QStringLiteral("   ");
}

void TSearch::GetDescription(QString &Text)
{
    if (FBoundSignal)
        Text = DescriptionLine(QStringLiteral("Signal to Search: ") + FBoundSignal->Name) +
               QLatin1Char('\r') + DescriptionLine(QStringLiteral("Status: ") + FStatusText);
    else
        Text = DescriptionLine(QStringLiteral("Status: No Signal Assigned"));
}

void TSearch::UpdateSignals()
{
    if (FBoundSignal) {
        FBoundSignal->ProcessCapture();
        return;
    }
    if (!FSignalList)
        return;
    for (int32_t r = 0; r < FSignalList->Count(); ++r)
        if (TSignal *s = FSignalList->GetSignal(r))
            s->ProcessCapture();
}

void TSearch::Changed()
{
    FStale = true;
    FMatchCount = 0;
    // Between BeginUpdate and EndUpdate a change only marks the list stale. EndUpdate does not
    // catch up, so the caller follows with Changed or leaves the count to the next query.
    if (FUpdateCount > 0)
        return;
    Validate();
    CountMatches(NoTime);
    if (OnChanged)
        OnChanged(this);
}

// A kind has to override this and set SEARCHSTAT_READY once its definition is usable; with this
// version the count stays 0.
void TSearch::Validate()
{
    SetStatus(SEARCHSTAT_DEFINITIONERROR);
    FStatusText = QStringLiteral("No Signal Defined");
}

void TSearch::NotifyEdited()
{
    if (OnEdited)
        OnEdited(this);
}

} // namespace kel
