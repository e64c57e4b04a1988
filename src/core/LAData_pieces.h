#pragma once

// A stream decoded in pieces side by side (TStreamSplit in LAData.h).
//
// The first pass only counts, each piece from its guessed start: a byte that may lie inside a
// record, so its decoding is garbage until it falls in step with the stream.
//  1. Each piece notes the opcode boundaries (no run digits or group count pending) that its
//     decoding meets in its first MeetBytes, with its relative time and slot there.
//  2. Each piece decodes on past its end until it stands on a boundary the next piece noted,
//     where the next sample starts a new entry in both decodings and no trigger lies ahead in
//     either: from there on both decode alike, the next piece with its time and slot moved.
//     When it finds none there, it decodes through that piece to the one after.
// The joins, taken from the newest byte on, give each piece its absolute start state. The
// second pass decodes each piece with the writing decoder from that state to the next join, so
// every piece writes what the single decoder writes there. A piece whose entries would reach the
// stream's bytes, the oldest time or the slots' end, or that has no entry of its own, is left
// with everything after it to the single decoder, which starts from that piece's state.

#include "core/LAData_decode.h"
#include "core/memutils.h"

#include <cassert>
#include <chrono>
#include <functional>
#include <vector>

namespace kel {

struct TStreamDecoded
{
    int32_t LastWrite = 0;
    int32_t Trigger = 0;
};

namespace streamdecode {

// Work(0) .. Work(Count - 1), on as many threads as StreamSplit and the cores allow.
void ForEachPiece(int32_t Count, const std::function<void(int32_t)> &Work);
// The newest byte of each piece, newest first; empty when the stream stays whole. Cores
// bounds the pieces of the program's own split (0: the usable processors).
std::vector<int64_t> PieceStarts(int64_t Bytes, int32_t Cores = 0);

// The program's own split (StreamSplit.Pieces 0) is taken only where it pays: the pieces do
// about twice the single decoder's work, so it needs at least three processors free of other
// work (SplitCores: how many, 0 when the stream stays whole); and after a split that took longer
// than its pieces' writing would have on one thread, the next SplitRestAfterLoss expansions
// decode whole before the split is tried again (NoteSplit).
constexpr int32_t SplitRestAfterLoss = 8;
int32_t SplitCores();
void NoteSplit(int64_t WallNs, int64_t OneThreadNs);
using kel::FreeProcessors;
// The calling thread's processor time in nanoseconds.
int64_t ThreadCpuNs();

// The counting pass's relative slots start here and its times may go down to CountOldest: a
// piece is at most 2^26 bytes, each of at most two entries and 2^34 samples.
constexpr int32_t CountTop = std::numeric_limits<int32_t>::max() - 2;
constexpr int64_t CountOldest = -(int64_t(1) << 62);

// A decoder's state at an opcode boundary.
struct TAt
{
    int64_t Pos = 0;
    int64_t T = 0;
    int64_t Newest = 0;
    int64_t Last = NoState;
    int64_t TriggerPos = -1;
    int32_t W = 0;
    int32_t Trigger = 0;
    int32_t Skip = 0;
};

template <bool Write> TAt StateOf(const TBackwardDecoder<Write> &D)
{
    return {D.Pos, D.T, D.Newest, D.Last, D.TriggerPos, D.W, D.Trigger, D.Skip};
}

template <bool Write> void SetState(TBackwardDecoder<Write> &D, const TAt &At)
{
    D.Pos = At.Pos;
    D.T = At.T;
    D.Newest = At.Newest;
    D.Last = At.Last;
    D.TriggerPos = At.TriggerPos;
    D.W = At.W;
    D.Trigger = At.Trigger;
    D.Skip = At.Skip;
    D.Ext = 0;
    D.Groups = 0;
}

// A boundary that a piece's own decoding met in its first bytes.
struct TMeet
{
    int64_t T = 0;
    int32_t W = 0;
    bool Quiet = false; // no trigger at or below the free slot
    int8_t Starts = -1; // the next sample started an entry (1) or not (0); -1: none came
};

struct TPiece
{
    int64_t Start = 0;           // its newest byte
    int64_t Floor = 0;           // boundaries in (Floor, Start] are noted
    std::vector<int32_t> MeetAt; // the boundary at Start - Pos, -1 where none
    std::vector<TMeet> Meets;
    int32_t Next = -1;     // the piece it joined; -1: it decoded to the stream's end
    int32_t NextMeet = -1; // where
    TAt End;               // its relative state there
};

// One decoding step: the opcode at Pos with its data.
template <bool Write, class TRun> void Step(TBackwardDecoder<Write> &D, const TRun &Run)
{
    const int64_t stop = D.Stop;
    D.Stop = D.Pos - 1;
    Run(D, false);
    D.Stop = stop;
}

template <bool Write> bool Done(const TBackwardDecoder<Write> &D)
{
    return D.Ended || D.Pos < 0;
}

template <class TRun> void NoteMeets(TPiece &P, TBackwardDecoder<false> &D, const TRun &Run)
{
    size_t waiting = 0; // the first boundary still waiting for its next sample
    while (!Done(D) && (D.Pos > P.Floor || waiting < P.Meets.size())) {
        if (D.Pos > P.Floor && D.Clean()) {
            P.MeetAt[size_t(P.Start - D.Pos)] = int32_t(P.Meets.size());
            P.Meets.push_back({D.T, D.W, D.Trigger > D.W, -1});
            D.Watch = true;
        }
        Step(D, Run);
        if (!D.Watch)
            for (; waiting < P.Meets.size(); ++waiting)
                P.Meets[waiting].Starts = D.WatchNew;
    }
}

template <class TRun>
void Join(std::vector<TPiece> &Pieces, int32_t J, TBackwardDecoder<false> &D, bool Fast,
          const TRun &Run)
{
    TPiece &p = Pieces[size_t(J)];
    p.Next = -1;
    for (size_t k = size_t(J) + 1; k < Pieces.size(); ++k) {
        const TPiece &n = Pieces[k];
        if (D.Pos > n.Start) {
            D.Stop = n.Start;
            Run(D, Fast);
            D.Stop = -1;
        }
        int32_t pending = -1;
        TAt at;
        while (!Done(D) && (D.Pos > n.Floor || pending >= 0)) {
            if (pending < 0 && D.Pos > n.Floor && D.Clean() && D.Trigger > D.W && D.W != D.Top) {
                const int32_t m = n.MeetAt[size_t(n.Start - D.Pos)];
                if (m >= 0 && n.Meets[size_t(m)].Quiet && n.Meets[size_t(m)].Starts == 1) {
                    pending = m;
                    at = StateOf(D);
                    D.Watch = true;
                }
            }
            Step(D, Run);
            if (pending >= 0 && !D.Watch) {
                if (D.WatchNew) {
                    p.Next = int32_t(k);
                    p.NextMeet = pending;
                    p.End = at;
                    return;
                }
                pending = -1;
            }
        }
        if (Done(D))
            break;
    }
    if (!Done(D)) {
        D.Stop = -1;
        Run(D, Fast);
    }
    p.End = StateOf(D);
}

// One piece of the second pass: from From to the byte Stop (-1: the stream's end), to reach To.
struct TPass
{
    TAt From;
    int64_t Stop = -1;
    TAt To;
};

// Newest may differ: a fast path may leave a bound in its place that drops the same samples.
inline bool Reached(const TAt &Got, const TAt &Want, bool Final)
{
    return Got.W == Want.W && Got.T == Want.T && Got.Trigger == Want.Trigger &&
           (Final || (Got.Pos == Want.Pos && Got.Last == Want.Last && Got.Skip == Want.Skip));
}

// The passes from the joins, newest first; Tail receives where the single decoder goes on
// (Pos -1 when the passes reach the stream's end).
inline std::vector<TPass> PlanPasses(const std::vector<TPiece> &Pieces, const TAt &First,
                                     int64_t Bytes, int64_t Oldest, TAt &Tail)
{
    std::vector<TPass> passes;
    TAt s = First;
    size_t j = 0;
    int32_t meet = -1;
    for (;;) {
        const TPiece &p = Pieces[j];
        const int64_t tb = j == 0 ? 0 : p.Meets[size_t(meet)].T;
        const int64_t wb = j == 0 ? CountTop : p.Meets[size_t(meet)].W;
        const bool final = p.Next < 0;
        const bool own = p.End.W < wb; // an entry of its own
        TAt e = p.End;
        e.T = s.T + (p.End.T - tb);
        const int64_t w = s.W + (p.End.W - wb);
        e.W = int32_t(w);
        e.Newest = own ? s.T + (p.End.Newest - tb) : s.Newest;
        // Past the first piece no sample is left to skip (a join needs its sample written).
        if (j > 0)
            e.Skip = s.Skip;
        if (!own)
            e.Last = s.Last;
        if (p.End.TriggerPos >= 0 && p.End.TriggerPos <= s.Pos) {
            e.Trigger = int32_t(s.W + (p.End.Trigger - wb));
        } else {
            e.Trigger = s.Trigger;
            e.TriggerPos = s.TriggerPos;
        }
        if (w * 8 < Bytes || e.T < Oldest || !(own || final))
            break;
        passes.push_back({s, final ? -1 : p.End.Pos, e});
        if (final) {
            Tail.Pos = -1;
            return passes;
        }
        s = e;
        meet = p.NextMeet;
        j = size_t(p.Next);
    }
    Tail = s;
    return passes;
}

// Decodes the stream's Bytes at the start of the times array into the entries, as
// TBackwardDecoder<true>(Buff, Bytes, Skip) with Run does.
template <class TRun>
TStreamDecoded DecodeStream(TLADataBuff &Buff, int64_t Bytes, int32_t Skip, const TRun &Run)
{
    const bool fast = StreamFastPaths;
    TBackwardDecoder<true> single(Buff, Bytes, Skip);
    const bool own = StreamSplit.Pieces <= 0;
    const int32_t cores = own ? SplitCores() : 0;
    const std::vector<int64_t> starts =
        own && cores == 0 ? std::vector<int64_t>() : PieceStarts(Bytes, cores);
    const auto began = std::chrono::steady_clock::now();
    StreamPiecesWritten = 0;
    if (starts.empty()) {
        Run(single, fast);
        return {single.LastWrite(), single.TriggerIndex()};
    }

    const size_t count = starts.size();
    std::vector<TPiece> pieces(count);
    std::vector<TBackwardDecoder<false>> counters;
    counters.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        TPiece &p = pieces[i];
        p.Start = starts[i];
        const int64_t below = i + 1 < count ? starts[i + 1] : -1;
        p.Floor = p.Start - std::min(StreamSplit.MeetBytes, p.Start - below);
        p.MeetAt.assign(size_t(p.Start - p.Floor), -1);
        p.Meets.reserve(size_t(p.Start - p.Floor) + 1);
        counters.emplace_back(single.Raw, nullptr, nullptr, CountTop + 1, p.Start + 1,
                              i == 0 ? Skip : 0);
        TBackwardDecoder<false> &d = counters.back();
        d.Oldest = CountOldest;
        if (i > 0) {
            d.Top = std::numeric_limits<int32_t>::max();
            d.Trigger = std::numeric_limits<int32_t>::max();
        }
    }
    // Each decoder is copied to a local while it runs, where nothing else can alias it.
    ForEachPiece(int32_t(count), [&](int32_t i) {
        if (i == 0)
            return;
        TBackwardDecoder<false> d = counters[size_t(i)];
        NoteMeets(pieces[size_t(i)], d, Run);
        counters[size_t(i)] = d;
    });
    ForEachPiece(int32_t(count), [&](int32_t i) {
        TBackwardDecoder<false> d = counters[size_t(i)];
        Join(pieces, i, d, fast, Run);
    });

    TAt tail;
    const std::vector<TPass> passes =
        PlanPasses(pieces, StateOf(single), Bytes, single.Oldest, tail);
    std::vector<TAt> ends(passes.size());
    std::vector<int64_t> writing(passes.size());
    ForEachPiece(int32_t(passes.size()), [&](int32_t i) {
        const int64_t cpu = ThreadCpuNs();
        TBackwardDecoder<true> w = single;
        const TPass &pass = passes[size_t(i)];
        SetState(w, pass.From);
        w.Stop = pass.Stop;
        w.Floor = pass.To.W + 1;
        Run(w, fast);
        ends[size_t(i)] = StateOf(w);
        writing[size_t(i)] = ThreadCpuNs() - cpu;
    });
    if (own) {
        // The writing passes do the single decoder's work over the same bytes.
        int64_t one = 0;
        for (const int64_t ns : writing)
            one += ns;
        NoteSplit(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - began)
                      .count(),
                  one);
    }
    bool reached = true;
    for (size_t i = 0; i < passes.size(); ++i)
        reached = reached && Reached(ends[i], passes[i].To, passes[i].Stop < 0);
    assert(reached);
    if (!reached) {
        // The passes wrote above the stream's bytes only: the single decoder, still at the
        // stream's start, decodes it all over.
        StreamPiecesWritten = -1;
    } else {
        StreamPiecesWritten = int32_t(passes.size());
        if (tail.Pos < 0)
            return {ends.back().W, ends.back().Trigger};
        SetState(single, tail);
    }
    Run(single, fast);
    return {single.LastWrite(), single.TriggerIndex()};
}

} // namespace streamdecode

using streamdecode::DecodeStream;

} // namespace kel
