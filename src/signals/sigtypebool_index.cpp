#include "signals/sigtypebool.h"

#include "core/LAData.h"
#include "core/memutils.h"
#include "core/shellglobals.h"
#include "core/utils_bits.h"
#include "coreui/animateman.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <new>

namespace kel {

Q_LOGGING_CATEGORY(lcDisplayIndex, "kel.signals.index")

namespace {

constexpr int32_t kMaxGroupSpan = 254;      // capture entries one index entry may cover
constexpr int32_t kProgressBlockShift = 21; // progress every 2,097,152 capture entries
constexpr int64_t kFirstEntries = 65536;
constexpr int64_t kGrowEntries = 16384;
constexpr int64_t kBytesPerEntry = 8;

// Bytes the index may take: free memory less the reserve; a machine that tells nothing
// about its memory sets no limit.
int64_t memoryBudget()
{
    RefreshMemoryInfo();
    if (!MemoryInfo.HaveStatus)
        return std::numeric_limits<int64_t>::max() / 2;
    const TMemoryStatus &m = MemoryInfo.Status;
    const uint64_t avail = std::min(m.AvailPhys, m.AvailVirtual);
    return int64_t(std::min<uint64_t>(avail, uint64_t(1) << 62)) - DisplayIndexMemoryReserve;
}

// The tables with the growth rule: room is charged against the budget, and no room left
// is an out-of-memory condition.
class TIndexTables
{
public:
    TIndexTables(TSignal &Signal, int64_t Budget) : m_signal(Signal), m_budget(Budget)
    {
        grow(kFirstEntries);
    }

    void Append(int32_t Index, int32_t Run)
    {
        if (!m_signal.DisplayIndex.empty() && m_signal.DisplayIndex.back() == Index)
            return; // the final entry may repeat the last transition
        if (m_signal.DisplayIndex.size() == m_room)
            grow(kGrowEntries);
        m_signal.DisplayIndex.push_back(Index);
        m_signal.DisplayRuns.push_back(uint8_t(Run));
    }

private:
    void grow(int64_t Wanted)
    {
        const int64_t n = std::min(m_budget / kBytesPerEntry, Wanted);
        if (n <= 0)
            throw std::bad_alloc();
        m_budget -= n * kBytesPerEntry;
        m_room += size_t(n);
        m_signal.DisplayIndex.reserve(m_room);
        m_signal.DisplayRuns.reserve(m_room);
    }

    TSignal &m_signal;
    int64_t m_budget;
    size_t m_room = 0;
};

// Progress in the capture-status window when one is open, else in a bar window of its own
// opened at the first report.
class TIndexProgress
{
public:
    TIndexProgress(TSignal &Signal, int32_t Entries) : m_signal(Signal)
    {
        const int32_t blocks = Entries >> kProgressBlockShift;
        m_scale = blocks > 0 ? 100.0 / blocks : 100.0;
        if (TAniman *a = Animan(); a && CaptureStatusId) {
            QString name;
            Signal.GetFullName(name);
            a->SetValue(CaptureStatusId, svBarStart, 100, false);
            a->SetText(CaptureStatusId, stSaveCaption, QStringLiteral("Decompressing"), false);
            a->SetText(CaptureStatusId, stInfoLine, QStringLiteral("Updating: ") + name, false);
        }
    }
    ~TIndexProgress()
    {
        TAniman *a = Animan();
        if (!a)
            return;
        if (m_ownId)
            a->Close(m_ownId, 0);
        if (CaptureStatusId)
            a->SetValue(CaptureStatusId, svBarHide, 0, false);
    }
    TIndexProgress(const TIndexProgress &) = delete;
    TIndexProgress &operator=(const TIndexProgress &) = delete;

    void Report(int32_t Block)
    {
        TAniman *a = Animan();
        if (!a)
            return;
        const int32_t value = int32_t(std::nearbyint(Block * m_scale));
        if (CaptureStatusId) {
            a->SetValue(CaptureStatusId, svBarPosition, value, true);
            return;
        }
        if (!m_ownId) {
            QString name;
            m_signal.GetFullName(name);
            m_ownId = a->Open(skBar, 0, 100, 0, QString(), QString());
            // The platform label showed "&&" as one ampersand.
            a->SetText(m_ownId, stLine, name + QStringLiteral(": Decompressing & Decoding"), false);
        }
        a->SetValue(m_ownId, svPosition, value, true);
    }

private:
    TSignal &m_signal;
    double m_scale = 100.0;
    int32_t m_ownId = 0;
};

void finishTables(TSignal &S, const TLADataBuff &B)
{
    S.DisplayIndex.shrink_to_fit();
    S.DisplayRuns.shrink_to_fit();
    const int32_t n = int32_t(S.DisplayIndex.size());
    S.IndexSearchStep = int32_t(HighestBit(n));
    if (n > 0) {
        S.IndexFirstTime = B.GetTime(S.DisplayIndex.front());
        S.IndexLastTime = B.GetTime(S.DisplayIndex.back());
    }
}

// The walk over the signal's transitions: runs of transitions within kMaxGroupSpan capture
// entries of the group's base become one entry (their last transition) with the count of the
// others. The transitions that only join the open group are counted by a scan up to the group's
// limit and the next one is searched for, so the walk costs about one pass over the states.
class TIndexWalk
{
public:
    TIndexWalk(TIndexTables &Tables, const TLADataBuff &Buffer, int64_t Mask)
        : m_tables(Tables), m_buffer(Buffer), m_mask(Mask)
    {
        m_tables.Append(0, 0);
    }

    // The changes among the entries From + 1 .. To, in order. The entry of the first change at
    // or past End when the walk ended there, else -1.
    int32_t Span(int32_t From, int32_t To, int32_t End)
    {
        for (int32_t at = From; at < To;) {
            // The changes before End up to the group's limit join it.
            const int32_t join =
                int32_t(std::min<int64_t>({m_base + kMaxGroupSpan, To, int64_t(End) - 1}));
            if (join > at) {
                const int32_t n = m_buffer.CountEdges(at, join, m_mask);
                if (n > 0) {
                    m_run += n;
                    m_previous = m_buffer.RunStartAt(join, m_mask);
                }
                at = join;
                if (at == To)
                    break;
            }
            const int32_t next = m_buffer.NextChangeUpTo(at, To, m_mask);
            if (next < 0)
                break;
            change(next);
            if (next >= End) {
                Finish(next);
                return next;
            }
            at = next;
        }
        return -1;
    }
    // The final entry, at the walk's last position, with the group still open.
    void Finish(int32_t Position) { m_tables.Append(Position, m_run); }

private:
    void change(int32_t Index)
    {
        if (Index <= m_base + kMaxGroupSpan) {
            ++m_run;
        } else if (m_run > 0) {
            m_tables.Append(m_previous, m_run - 1);
            if (Index - m_previous <= kMaxGroupSpan) {
                m_run = 1;
                m_base = m_previous;
            } else {
                m_tables.Append(Index, 0);
                m_run = 0;
                m_base = Index;
            }
        } else {
            m_tables.Append(Index, 0);
            m_base = Index;
        }
        m_previous = Index;
    }

    TIndexTables &m_tables;
    const TLADataBuff &m_buffer;
    const int64_t m_mask;
    int32_t m_previous = 0, m_run = 0;
    int64_t m_base = 0;
};

void walkTransitions(TSignal &S, const TLADataBuff &B, TIndexTables &Tables,
                     TIndexProgress &Progress)
{
    const int32_t count = B.Count;
    int32_t stop = -1;
    int32_t last = count - 1;
    if (S.PreviewDecoding) {
        stop = S.PreviewProcessedTo;
        if (S.PreviewLimit > 0)
            last = std::min(last, 1000);
    }
    // A preview ends at its first change at or past stop, or at last.
    const int32_t end = stop >= 0 ? std::min(stop, last) : last;
    TIndexWalk walk(Tables, B, S.BitMask);
    // A progress block at a time.
    int32_t progressBlock = 0;
    // A preview's processing limit is where its index ends, so that the editor knows the
    // capture is still to be processed.
    const auto reached = [&](int32_t Index) {
        if (S.PreviewDecoding)
            S.ProcessingLimit = Index;
    };
    for (int32_t from = 0; from < count - 1;) {
        const int32_t to = int32_t(std::min<int64_t>(
            (int64_t(from >> kProgressBlockShift) + 1) << kProgressBlockShift, count - 1));
        if (const int32_t stopped = walk.Span(from, to, end); stopped >= 0) {
            reached(stopped);
            return;
        }
        if ((to >> kProgressBlockShift) != progressBlock) {
            progressBlock = to >> kProgressBlockShift;
            Progress.Report(progressBlock);
        }
        from = to;
    }
    walk.Finish(count - 1);
    reached(count - 1);
}

} // namespace

void ClearDisplayIndex(TSignal &Signal)
{
    Signal.DisplayIndex.clear();
    Signal.DisplayIndex.shrink_to_fit();
    Signal.DisplayRuns.clear();
    Signal.DisplayRuns.shrink_to_fit();
    Signal.IndexSearchStep = 0;
    Signal.IndexFirstTime = 0;
    Signal.IndexLastTime = 0;
}

void BuildDisplayIndex(TSignal &Signal)
{
    ClearDisplayIndex(Signal);
    const TLADataBuff *buffer = Signal.Buffer();
    if (!CaptureDataValid || Signal.StatusCode() != SIGSTAT_READY || !buffer || !buffer->Valid ||
        buffer->Count <= 0)
        return;
    const int64_t budget = memoryBudget();
    if (budget < 0 || budget / kBytesPerEntry <= 3) {
        qCWarning(lcDisplayIndex) << "too little free memory for the display index";
        return;
    }
    Signal.IndexBuilding = true;
    const struct TBuilt
    {
        TSignal &S;
        ~TBuilt() { S.IndexBuilding = false; }
    } built{Signal};
    TIndexProgress progress(Signal, buffer->Count);
    try {
        TIndexTables tables(Signal, budget);
        walkTransitions(Signal, *buffer, tables, progress);
    } catch (const std::exception &e) {
        qCWarning(lcDisplayIndex) << "display index ends early:" << e.what();
    }
    finishTables(Signal, *buffer);
}

} // namespace kel
