#include "signals/exportrows.h"

#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/memutils.h"
#include "core/numberformat.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "signals/signaltypes.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

namespace kel {

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// The two hexadecimal digits and the eight binary digits of every byte value.
struct TDigitTables
{
    char Hex[256][2] = {};
    char Binary[256][8] = {};

    constexpr TDigitTables()
    {
        for (int v = 0; v < 256; ++v) {
            Hex[v][0] = "0123456789ABCDEF"[v >> 4];
            Hex[v][1] = "0123456789ABCDEF"[v & 0xF];
            for (int k = 0; k < 8; ++k)
                Binary[v][k] = (v >> (7 - k)) & 1 ? '1' : '0';
        }
    }
};
constexpr TDigitTables kDigits;

// For each bit length of a value below 2^27: what, added to the value, carries its number of
// decimal digits into the upper word (one more digit from the power of ten within the length).
struct TDigitCounts
{
    uint64_t Add[27] = {};

    constexpr TDigitCounts()
    {
        for (int bits = 0; bits < 27; ++bits) {
            int digits = 0;
            uint64_t power = 1;
            while (power <= (uint64_t(1) << bits)) {
                power *= 10;
                ++digits;
            }
            Add[bits] = (uint64_t(digits + 1) << 32) - power;
        }
    }
};
constexpr TDigitCounts kDigitCounts;

// The number of decimal digits of Value (below 10^8), apart from its conversion, so that the
// end of a row is known before its digits.
inline int decimalDigits(uint32_t Value)
{
    return int((Value + kDigitCounts.Add[31 - __builtin_clz(Value | 1)]) >> 32);
}

static_assert(std::endian::native == std::endian::little, "digits are assembled in memory order");

// The eight decimal digits of Value (below 10^8, zeros in front) as byte values 0-9, the most
// significant in the lowest byte. The halves, quarters and digits are split in parallel
// lanes of one word; each division is a multiplication and a shift, exact in its lane's range.
uint64_t eightDigits(uint32_t Value)
{
    uint64_t x = uint64_t(Value / 10000) | (uint64_t(Value % 10000) << 32);
    const uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007F;
    x = hundreds | ((x - hundreds * 100) << 16);
    const uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000F;
    return tens | ((x - tens * 10) << 8);
}

constexpr uint64_t kAsciiZeros = 0x3030303030303030;

// Writes 8 bytes at Out, of which the digits of Value (below 10^8) without leading zeros come
// first; returns their end.
inline char *shortDecimal(char *Out, uint32_t Value)
{
    const int digits = decimalDigits(Value);
    const uint64_t text = (eightDigits(Value) + kAsciiZeros) >> (8 * (8 - digits));
    std::memcpy(Out, &text, 8);
    return Out + digits;
}

// Writes 8 bytes at Out: the eight digits of Value (below 10^8), zeros in front.
char *eightDecimal(char *Out, uint32_t Value)
{
    const uint64_t text = eightDigits(Value) + kAsciiZeros;
    std::memcpy(Out, &text, 8);
    return Out + 8;
}

inline char *unsignedDecimal(char *Out, uint64_t Value)
{
    constexpr uint64_t e8 = 100000000;
    if (Value < e8)
        return shortDecimal(Out, uint32_t(Value));
    if (Value < e8 * e8) {
        Out = shortDecimal(Out, uint32_t(Value / e8));
        return eightDecimal(Out, uint32_t(Value % e8));
    }
    Out = shortDecimal(Out, uint32_t(Value / (e8 * e8)));
    Out = eightDecimal(Out, uint32_t(Value / e8 % e8));
    return eightDecimal(Out, uint32_t(Value % e8));
}

inline char *signedDecimal(char *Out, int64_t Value)
{
    if (Value < 0) {
        *Out++ = '-';
        return unsignedDecimal(Out, uint64_t(0) - uint64_t(Value));
    }
    return unsignedDecimal(Out, uint64_t(Value));
}

// The two digits of every value below 100.
struct TDigitPairs
{
    char Pair[100][2] = {};

    constexpr TDigitPairs()
    {
        for (int v = 0; v < 100; ++v) {
            Pair[v][0] = char('0' + v / 10);
            Pair[v][1] = char('0' + v % 10);
        }
    }
};
constexpr TDigitPairs kPairs;

// The decimal texts of values that mostly change in their lowest digits, as the times of
// rows do: the sign and the digits above the lowest four are kept from the value before
// while they stay the same, and only the lowest four are made for each value.
class TRisingDecimal
{
public:
    // As PutDecimal: writes at most DecimalBytes + 4 bytes at Out.
    [[gnu::always_inline]] char *Put(char *Out, int64_t Value)
    {
        const bool negative = Value < 0;
        const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(Value) : uint64_t(Value);
        const uint64_t high = magnitude / 10000;
        const uint32_t low = uint32_t(magnitude - high * 10000);
        const uint64_t key = high << 1 | uint64_t(negative);
        if (__builtin_expect(key != FKey, 0))
            keep(key, negative, high);
        std::memcpy(Out, FText, 16);
        Out += FLength;
        if (high == 0)
            return shortDecimal(Out, low);
        std::memcpy(Out, kPairs.Pair[low / 100], 2);
        std::memcpy(Out + 2, kPairs.Pair[low % 100], 2);
        return Out + 4;
    }

private:
    // Inlined with the object's address kept to itself, its length and key stay in registers
    // across the row's stores.
    void keep(uint64_t Key, bool Negative, uint64_t High)
    {
        FKey = Key;
        char *p = FText;
        if (Negative)
            *p++ = '-';
        if (High != 0)
            p = unsignedDecimal(p, High);
        FLength = int(p - FText);
    }

    // The sign and at most 15 digits (values below 2^63 / 10^4), with room for the copies.
    char FText[DecimalBytes + 12] = {};
    int FLength = 0;
    uint64_t FKey = ~uint64_t(0);
};

int decimalLength(int64_t Value)
{
    char buf[DecimalBytes];
    return int(PutDecimal(buf, Value) - buf);
}

int64_t satAdd(int64_t A, int64_t B)
{
    int64_t r;
    return __builtin_add_overflow(A, B, &r) ? (B > 0 ? kMax : kMin) : r;
}

int64_t satSub(int64_t A, int64_t B)
{
    int64_t r;
    return __builtin_sub_overflow(A, B, &r) ? (B > 0 ? kMin : kMax) : r;
}

int64_t satMul(int64_t A, int64_t B)
{
    int64_t r;
    return __builtin_mul_overflow(A, B, &r) ? ((A < 0) != (B < 0) ? kMin : kMax) : r;
}

// (To - From) div Step without overflow, 0 when To is not after From.
int64_t stepsBetween(int64_t From, int64_t To, int64_t Step)
{
    if (To <= From)
        return 0;
    const __int128 n = (__int128(To) - __int128(From)) / Step;
    return n > kMax ? kMax : int64_t(n);
}

// Shows "Calculating Export Size" while the size pass walks the transitions: in the capture
// status window when one is open, else in a wait window of its own, closed on leaving.
class TSizeStatus
{
public:
    TSizeStatus()
    {
        TAniman *a = Animan();
        if (!a)
            return;
        if (CaptureStatusId != 0)
            a->SetText(CaptureStatusId, stInfoLine, text(), false);
        else
            m_waitId = a->Open(skWait, 500, 10, 0, text(), QString());
    }
    ~TSizeStatus()
    {
        if (m_waitId != 0 && Animan())
            Animan()->Close(m_waitId, 500);
    }
    TSizeStatus(const TSizeStatus &) = delete;
    TSizeStatus &operator=(const TSizeStatus &) = delete;

    // Lets the status window appear and move during a long walk.
    void Pump()
    {
        if (TAniman *a = Animan())
            a->SetText(m_waitId != 0 ? m_waitId : CaptureStatusId, stInfoLine, text(), true);
    }

private:
    static QString text() { return QStringLiteral("Calculating Export Size"); }
    int32_t m_waitId = 0;
};

// The changes after an entry in order, then the last entry again and again: what one
// StepNextChange after another gives, found a block of entries at a time.
class TChangeWalk
{
public:
    static constexpr int32_t BlockEntries = 1024;

    // Changes holds the indexes of a block of changes (BlockEntries); a walk kept in locals
    // with the buffer apart keeps its counts in registers across the stores of the rows.
    TChangeWalk(const TLADataBuff &Buffer, int64_t Mask, int32_t *Changes)
        : B(Buffer), Mask(Mask), Changes(Changes)
    {}

    void Start(int32_t Index)
    {
        From = Index;
        Found = At = 0;
    }

    [[gnu::always_inline]] void Next(int64_t &Time, int64_t &State)
    {
        while (At == Found) {
            const int32_t last = B.Count - 1;
            if (From >= last) {
                Time = B.Times()[last];
                State = B.States()[last] & Mask;
                return;
            }
            const int32_t to = int32_t(std::min<int64_t>(int64_t(From) + BlockEntries, last));
            Found = B.ChangeIndexes(From, to, Mask, Changes);
            At = 0;
            From = to;
        }
        const int32_t j = Changes[At++];
        Time = B.Times()[j];
        State = B.States()[j] & Mask;
    }

private:
    const TLADataBuff &B;
    const int64_t Mask;
    int32_t *const Changes;
    int32_t From = 0;
    int32_t Found = 0;
    int32_t At = 0;
};

// Line numbers from 0 on, stepped by one. The lowest eight digits are digit values in one
// word, the lowest digit in the lowest byte, so that a step is one addition whose carries run
// from digit to digit and the text is made in registers (a text stepped in memory byte by
// byte and read back whole stalls every row); the digits above them are kept as text.
class TLineNumber
{
public:
    // Writes DecimalBytes bytes at most at Out, the text first; returns its end.
    char *Put(char *Out) const
    {
        if (FHighLength == 0) {
            const int length = FLow == 0 ? 1 : (71 - __builtin_clzll(FLow)) / 8;
            const uint64_t text = __builtin_bswap64(FLow + kAsciiZeros) >> (8 * (8 - length));
            std::memcpy(Out, &text, 8);
            return Out + length;
        }
        std::memcpy(Out, FHigh, 12);
        Out += FHighLength;
        const uint64_t text = __builtin_bswap64(FLow + kAsciiZeros);
        std::memcpy(Out, &text, 8);
        return Out + 8;
    }
    int Length() const
    {
        char text[DecimalBytes];
        return int(Put(text) - text);
    }
    void Set(int64_t Value)
    {
        const uint64_t v = uint64_t(std::max<int64_t>(Value, 0));
        FHighValue = v / kLowSpan;
        FLow = __builtin_bswap64(eightDigits(uint32_t(v % kLowSpan)));
        keepHigh();
    }
    void Step()
    {
        // Every byte gets 246 more (the lowest one more still): a digit that passes 9 carries
        // into the next byte and keeps its value less ten, the others get 246 back off.
        uint64_t t = 0;
        const bool wrapped = __builtin_add_overflow(FLow, 0xF6F6F6F6F6F6F6F7, &t);
        FLow = t - ((t >> 7) & 0x0101010101010101) * 0xF6;
        if (wrapped) {
            ++FHighValue;
            keepHigh();
        }
    }

private:
    static constexpr uint64_t kLowSpan = 100000000;

    void keepHigh()
    {
        FHighLength = FHighValue == 0 ? 0 : int(unsignedDecimal(FHigh, FHighValue) - FHigh);
    }

    uint64_t FLow = 0;
    uint64_t FHighValue = 0;
    // At most 11 digits (values below 2^63 / 10^8), with room for the copies.
    char FHigh[24] = {};
    int FHighLength = 0;
};

// The value texts of states, those of recent states kept: a bus often shows a value again.
// Texts of up to TextBytes bytes are kept in a table of slots chosen by the state: its own
// slot where the mask's channels span at most kSlotBits bits, else one chosen by a hash.
class TValueTexts
{
public:
    static constexpr size_t TextBytes = 23;

    TValueTexts(TExportColumns &Columns, char Separator, bool Lead, int64_t Mask)
        : C(Columns), Separator(Separator), Lead(Lead),
          Kept(Columns.ValueBytes() <= TextBytes ? new TSlot[kSlots] : nullptr),
          Scratch(Kept ? nullptr : new char[Columns.ValueBytes()]),
          Shift(Mask == 0 ? 0 : std::countr_zero(uint64_t(Mask))),
          Direct((uint64_t(Mask) >> Shift) < kSlots)
    {}

    // The texts of State (at least TextBytes readable bytes at the pointer); their length in
    // Length.
    const char *Of(int64_t State, size_t &Length)
    {
        if (!Kept) {
            Length = size_t(C.PutValues(Scratch.get(), State, Separator, Lead) - Scratch.get());
            return Scratch.get();
        }
        const size_t at = Direct
                              ? size_t(uint64_t(State) >> Shift) & (kSlots - 1)
                              : size_t((uint64_t(State) * 0x9E3779B97F4A7C15) >> (64 - kSlotBits));
        TSlot &slot = Kept[at];
        if (!slot.Used || slot.State != State) {
            slot.Length = uint8_t(C.PutValues(slot.Text, State, Separator, Lead) - slot.Text);
            slot.State = State;
            slot.Used = true;
        }
        Length = slot.Length;
        return slot.Text;
    }

private:
    static constexpr int kSlotBits = 8;
    static constexpr size_t kSlots = size_t(1) << kSlotBits;
    struct TSlot
    {
        int64_t State = 0;
        bool Used = false;
        uint8_t Length = 0;
        char Text[TextBytes] = {};
    };

    TExportColumns &C;
    const char Separator;
    const bool Lead;
    const std::unique_ptr<TSlot[]> Kept;
    const std::unique_ptr<char[]> Scratch;
    const int Shift;
    const bool Direct;
};

// One pass over the rows of an export. A row is its line-number and time columns followed
// by the value texts of the current state, formatted once per state.
class TExportRun
{
public:
    TExportRun(TSignal &Signal, const TLADataBuff &Buffer, int64_t Mask,
               const TExportLayout &Layout, TExportColumns &Columns, int32_t Zoom, bool Exporting,
               bool &Abort)
        : S(Signal), B(Buffer), L(Layout), C(Columns), Zoom(std::max(Zoom, 1)),
          Exporting(Exporting), Abort(Abort), Lead(Layout.LineNumbers || Layout.TimeStamp),
          Out(Signal, Exporting), Walk(Buffer, Mask, Changes), Mask(Mask),
          Texts(Columns, Layout.Separator, Lead, Mask)
    {
        ZoomLength = int(Times.Put(ZoomText, this->Zoom) - ZoomText);
    }

    // A run of the pieces of Whole, its rows kept in blocks.
    TExportRun(const TExportRun &Whole, bool &Abort)
        : S(Whole.S), B(Whole.B), L(Whole.L), C(Whole.C), Zoom(Whole.Zoom), Exporting(true),
          Abort(Abort), Lead(Whole.Lead), Out(Whole.S), Walk(Whole.B, Whole.Mask, Changes),
          Mask(Whole.Mask), ZoomLength(Whole.ZoomLength),
          Texts(Whole.C, Whole.L.Separator, Whole.Lead, Whole.Mask), RowRoom(Whole.RowRoom),
          LineWidth(Whole.LineWidth), TimeWidth(Whole.TimeWidth), TimePad(Whole.TimePad)
    {
        std::copy_n(Whole.ZoomText, sizeof ZoomText, ZoomText);
    }

    void Execute(int64_t From, int64_t Stop, int64_t Limit)
    {
        setUp(From, Stop, Limit);
        buildHeader();
        if (!Exporting) {
            sizePass(Stop);
            return;
        }
        Out.EndRow(Cur, Abort);
        TPieceStart start{StartIndex, Cur, State, 0};
        const int32_t makers = Abort ? 0 : pieceMakers();
        if (!Abort && (makers == 0 || runPieces(start, Stop, makers)))
            runFrom(start, Stop);
        Out.Finish(Abort);
    }

private:
    // Where the rows of a piece start: the walk from entry Index on, the last row's time (the
    // step grid's point in step mode) and state, and the line number of the first row.
    struct TPieceStart
    {
        int32_t Index = 0;
        int64_t Time = 0;
        int64_t State = 0;
        int64_t Line = 0;
    };

    void runFrom(const TPieceStart &P, int64_t Stop)
    {
        Walk.Start(P.Index);
        LineNo.Set(P.Line);
        setState(P.State);
        if (!L.StepMode)
            PrevTime = P.Time;
        if (Out.InBlocks())
            L.StepMode ? blockRowsOf<true>(P.Index, Stop, P.Time)
                       : blockRowsOf<false>(P.Index, Stop, 0);
        else if (L.StepMode)
            stepRows(Stop, P.Time);
        else
            transitionRows(Stop);
    }

    // The rows of one piece, Rows of them, kept in Blocks.
    void runPiece(const TPieceStart &P, int64_t Rows, int64_t Stop,
                  std::vector<TExportBlock> &Blocks, TExportTextPool &Pool)
    {
        Out.CollectInto(&Blocks, &Pool);
        RowsLeft = Rows;
        PieceDone = false;
        runFrom(P, Stop);
        Out.Finish(Abort);
    }

    // The piece makers: one per usable processor, at most 8.
    static int32_t pieceThreads()
    {
        return ExportThreading.Threads > 0 ? ExportThreading.Threads
                                           : std::min(UsableProcessorCount(), 8);
    }

    // The makers of a large export in pieces, or 0 for rows made in turn.
    int32_t pieceMakers() const
    {
        if (!Out.ToSink() || ExportThreading.PieceRows <= 0 ||
            int64_t(B.Count) - 1 - StartIndex < ExportThreading.MinEntries)
            return 0;
        const int32_t threads = pieceThreads();
        return threads > 1 ? threads : 0;
    }

    // The pieces in the making: planned in order by one thread, made by the others, handed on
    // in order by the caller. At most Ahead pieces wait to be handed on, many rows ahead, so
    // that a maker held back by a busy machine does not stop the others for long; pieces of
    // 16 K rows keep the hand-offs (a lock and a wake-up each) few.
    struct TPieces
    {
        struct TPiece
        {
            TPieceStart Start;
            std::vector<TExportBlock> Blocks;
            bool Ready = false;
        };
        std::mutex Mutex;
        // Each waits on its own: the planner for room, the makers for pieces to make, the
        // caller for the first piece (one for all woke every thread at every piece).
        std::condition_variable Room, Work, Front;
        std::deque<TPiece> Queue; // the first not yet handed on at the front
        TExportTextPool OwnPool;
        TExportTextPool *Pool = &OwnPool;
        size_t Ahead = 0;
        size_t Made = 0; // pieces of the queue taken by a maker
        bool Planned = false;
        bool Stop = false;
        TPieceStart Rest; // where the rows after the planned pieces start
    };

    // Whether a change at N after the row before at Before makes one plain row: before Stop
    // and, in step mode, within one step after it, else not at its time.
    template <bool Step>
    static bool plainRow(int64_t N, int64_t Before, uint64_t Zoom, int64_t Stop)
    {
        const bool plain =
            Step ? (N > Before) & (uint64_t(N) - uint64_t(Before) <= Zoom) : N != Before;
        return plain & (N < Stop);
    }

    // The first change of C that makes other than one plain row after the change before (the
    // row at Before before the first), else Found. One branch, seldom mispredicted: runs of
    // plain changes are long. (Checking 64 at a time branch-free measured no faster.)
    template <bool Step>
    int32_t firstOdd(const int32_t *C, int32_t Found, int64_t Before, int64_t Stop) const
    {
        const int64_t *times = B.Times();
        const uint64_t zoom = uint64_t(Zoom);
        int32_t k = 0;
        for (; k < Found; ++k) {
            const int64_t n = times[C[k]];
            if (!plainRow<Step>(n, Before, zoom, Stop))
                break;
            Before = n;
        }
        return k;
    }

    // Distance div Zoom: below 2^32 by a multiplication with ceil(2^64 / Zoom), exact as
    // distance * Zoom < 2^64.
    struct TStepCount
    {
        explicit TStepCount(int32_t Zoom)
            : Zoom(uint64_t(Zoom)), Inverse(Zoom > 1 ? ~uint64_t(0) / uint64_t(Zoom) + 1 : 0)
        {}
        uint64_t Of(uint64_t Distance) const
        {
            if (Zoom == 1)
                return Distance;
            if (Distance > UINT32_MAX)
                return Distance / Zoom;
            return uint64_t((unsigned __int128)Distance * Inverse >> 64);
        }
        const uint64_t Zoom;
        const uint64_t Inverse;
    };

    // Hands the piece from Open on to the makers and makes Next the open one; false when they
    // stopped.
    [[gnu::noinline]] static bool cutPiece(TPieces &P, TPieceStart &Open, const TPieceStart &Next)
    {
        std::unique_lock<std::mutex> lock(P.Mutex);
        P.Room.wait(lock, [&] { return P.Stop || P.Queue.size() < P.Ahead; });
        if (P.Stop)
            return false;
        P.Queue.push_back({Open, {}, false});
        lock.unlock();
        P.Work.notify_one();
        Open = Next;
        return true;
    }

    // Plans pieces of PieceRows rows from Open on while every row is a plain one (not at or
    // after Stop, not at the time of the row before); the rest starts where planning ended.
    // The changes of a block of entries that make one plain row each, up to the first that
    // does not, are counted at once, the cuts among them found by their count.
    void plan(TPieces &P, TPieceStart Open, int64_t Stop)
    {
        if (!(L.StepMode ? planRows<true>(P, Open, Stop) : planRows<false>(P, Open, Stop)))
            return;
        {
            std::lock_guard<std::mutex> lock(P.Mutex);
            P.Rest = Open;
            P.Planned = true;
        }
        P.Work.notify_all();
        P.Front.notify_one();
    }

    // Plans the pieces, Open left at the piece in the making; false when the makers stopped.
    template <bool Step> bool planRows(TPieces &P, TPieceStart &Open, int64_t Stop)
    {
        const uint64_t quota = uint64_t(ExportThreading.PieceRows);
        const int64_t *times = B.Times();
        const int64_t *states = B.States();
        const int32_t last = B.Count - 1;
        std::vector<int32_t> changes(kPlanBlock);
        const TStepCount perStep(Zoom);
        // Rows counted unsigned, as step rows may count near the top.
        uint64_t inPiece = 0;
        int64_t t = Open.Time;
        int64_t line = 0;
        int64_t state = Open.State;
        for (int32_t from = Open.Index; from < last;) {
            const int32_t to = int32_t(std::min<int64_t>(int64_t(from) + kPlanBlock, last));
            const int32_t *c = changes.data();
            const int32_t found = B.ChangeIndexes(from, to, Mask, changes.data());
            from = to;
            // A row each up to the first other change: row r of the run (from 1) completes a
            // piece where inPiece + r is the quota, and every quota rows after.
            const int32_t odd = firstOdd<Step>(c, found, t, Stop);
            if (odd > 0) {
                const uint64_t rows = uint64_t(odd);
                uint64_t r = quota - inPiece;
                if (r > rows) {
                    inPiece += rows;
                } else {
                    for (; r <= rows; r += quota) {
                        const int32_t j = c[r - 1];
                        if (!cutPiece(P, Open, {j, times[j], states[j] & Mask, line + int64_t(r)}))
                            return false;
                    }
                    inPiece = rows - (r - quota);
                }
                line += int64_t(rows);
                const int32_t j = c[odd - 1];
                t = times[j];
                if (Step)
                    state = states[j] & Mask;
            }
            // A transition row at the time of the row before or at Stop ends planning; step
            // rows take the rest of the block one by one.
            if (!Step && odd < found)
                return true;
            for (int32_t k = odd; k < found; ++k) {
                const int32_t j = c[k];
                const int64_t n = times[j];
                if (n > Stop || n <= t)
                    return true;
                // The step rows before the change, then its own row. n > t, so the distance
                // is exact in 64 unsigned bits.
                uint64_t steps = perStep.Of(uint64_t(n) - uint64_t(t) - 1);
                if (steps < quota - inPiece) { // no cut among them
                    line += int64_t(steps);
                    inPiece += steps;
                    steps = 0;
                }
                while (steps > 0) {
                    const uint64_t now = std::min(steps, quota - inPiece);
                    t = int64_t(uint64_t(t) + now * uint64_t(Zoom));
                    line += int64_t(now);
                    inPiece += now;
                    steps -= now;
                    if (inPiece == quota) {
                        inPiece = 0;
                        if (!cutPiece(P, Open, {j - 1, t, state, line}))
                            return false;
                    }
                }
                if (n >= Stop)
                    return true;
                t = n;
                state = states[j] & Mask;
                ++line;
                if (++inPiece == quota) {
                    inPiece = 0;
                    if (!cutPiece(P, Open, {j, n, state, line}))
                        return false;
                }
            }
        }
        return true;
    }

    // Makes the pieces taken in turn from the queue.
    static void make(TPieces &P, TExportRun &Run, int64_t Stop)
    {
        const int64_t quota = ExportThreading.PieceRows;
        for (;;) {
            std::unique_lock<std::mutex> lock(P.Mutex);
            P.Work.wait(lock, [&] { return P.Stop || P.Made < P.Queue.size() || P.Planned; });
            if (P.Stop || P.Made >= P.Queue.size())
                return;
            TPieces::TPiece &piece = P.Queue[P.Made++];
            lock.unlock();
            Run.runPiece(piece.Start, quota, Stop, piece.Blocks, *P.Pool);
            lock.lock();
            piece.Ready = true;
            const bool first = &piece == &P.Queue.front();
            lock.unlock();
            if (first)
                P.Front.notify_one();
        }
    }

    // The rows up to where planning ended, made in pieces side by side and handed on in
    // order; Start becomes where the rest begins. False when the sink stopped the export.
    bool runPieces(TPieceStart &Start, int64_t Stop, int32_t Makers)
    {
        const int32_t threads = Makers;
        TPieces pieces;
        // About 128 K rows a thread in waiting pieces, 2 to 32 of them.
        pieces.Ahead = size_t(threads) *
                       size_t(std::clamp<int64_t>(131072 / ExportThreading.PieceRows, 2, 32));
        if (TExportTextPool *pool = Out.Sink()->ExportTextPool())
            pieces.Pool = pool;
        std::vector<std::unique_ptr<bool>> flags;
        std::vector<std::unique_ptr<TExportRun>> runs;
        for (int32_t k = 0; k < threads; ++k) {
            flags.push_back(std::make_unique<bool>(false));
            runs.push_back(std::make_unique<TExportRun>(*this, *flags.back()));
        }
        std::vector<std::thread> workers;
        const auto stopAll = [&] {
            {
                std::lock_guard<std::mutex> lock(pieces.Mutex);
                pieces.Stop = true;
            }
            pieces.Room.notify_all();
            pieces.Work.notify_all();
            for (std::thread &w : workers)
                w.join();
        };
        workers.emplace_back([&, Start] { plan(pieces, Start, Stop); });
        for (int32_t k = 0; k < threads; ++k)
            workers.emplace_back([&, k] { make(pieces, *runs[size_t(k)], Stop); });
        for (;;) {
            std::unique_lock<std::mutex> lock(pieces.Mutex);
            pieces.Front.wait(lock, [&] {
                return (!pieces.Queue.empty() && pieces.Queue.front().Ready) ||
                       (pieces.Planned && pieces.Queue.empty());
            });
            if (pieces.Queue.empty())
                break;
            std::vector<TExportBlock> blocks = std::move(pieces.Queue.front().Blocks);
            pieces.Queue.pop_front();
            --pieces.Made;
            lock.unlock();
            pieces.Room.notify_one();
            for (TExportBlock &block : blocks) {
                if (!Abort)
                    Out.Deliver(block, Abort);
                if (block.Text.Capacity() > 0)
                    pieces.Pool->Give(std::move(block.Text));
            }
            if (Abort) {
                stopAll();
                return false;
            }
        }
        Start = pieces.Rest;
        stopAll();
        return true;
    }

    void setUp(int64_t From, int64_t Stop, int64_t Limit)
    {
        int32_t index = 0;
        if (L.StepMode) {
            Cur = From == kMin ? From : satSub(From, Zoom);
            index = B.IndexOfTime(Cur);
        } else {
            Cur = B.PrevEdge(index, Mask, From);
        }
        StartIndex = index;
        Walk.Start(index);
        setState(B.StateAt(Cur) & Mask);
        if (L.StepMode) {
            const int64_t end = S.ExampleMode ? Limit : Stop;
            // Widths count characters; a time text holds one decimal point, which may take
            // more than one byte.
            TimeWidth = L.DeltaTime ? ZoomLength - Times.PointExtraBytes()
                                    : std::max(decimalLength(Cur), decimalLength(end)) +
                                          (TimeScale > 1 ? 2 : 0);
            TimePad = TimeWidth + Times.PointExtraBytes();
            // Rows come every step and at every transition, so the line numbers are counted
            // over both and the column fits them all.
            const int64_t steps = stepsBetween(Cur, end, Zoom);
            const int64_t transitions =
                B.CountEdges(B.IndexOfTime(Cur), B.IndexOfTime(std::max(Cur, end)), Mask);
            LineWidth = decimalLength(satAdd(steps, transitions));
        }
        RowRoom = size_t(std::max<int>(DecimalBytes, LineWidth)) + 1 + 2 * PadSlack +
                  size_t(std::max<int>({int(TExportTimeFormat::MaxBytes), ZoomLength, TimePad})) +
                  std::max(C.ValueBytes(), TValueTexts::TextBytes) + 2;
    }

    // The value texts of a state, for every row that shows it.
    void setState(int64_t State)
    {
        this->State = State;
        Values = Texts.Of(State, ValuesLength);
    }

    void appendPadded(std::string_view Text, int Width)
    {
        TExportText &t = Out.Text();
        char *start = t.Room(std::max(Text.size(), size_t(std::max(Width, 0))) + PadSlack);
        char *p = std::copy(Text.begin(), Text.end(), start);
        t.Commit(PadTo(start, p, Width));
    }

    void buildHeader()
    {
        bool lead = false;
        if (L.LineNumbers) {
            appendPadded("Line#", LineWidth);
            lead = true;
        }
        if (L.TimeStamp) {
            if (lead)
                Out.Text().Append(L.Separator);
            appendPadded("Time", TimeWidth);
            lead = true;
        }
        C.AppendNames(Out.Text(), L.Separator, lead);
    }

    // A data row at time T with the current state. In step mode the columns are padded to
    // their widths and a delta time is the zoom step.
    void putRow(int64_t T)
    {
        TExportText &t = Out.Text();
        char *p = t.Room(RowRoom);
        if (L.LineNumbers) {
            p = PadTo(p, LineNo.Put(p), LineWidth);
            LineNo.Step();
        }
        if (L.TimeStamp) {
            if (L.LineNumbers)
                *p++ = L.Separator;
            char *start = p;
            if (L.StepMode && L.DeltaTime)
                p = std::copy_n(ZoomText, ZoomLength, p);
            else
                p = Times.Put(p, L.DeltaTime ? satSub(T, PrevTime) : T);
            p = PadTo(start, p, TimePad);
        }
        // Short value texts go in one fixed-size copy (the room and the texts hold it).
        if (ValuesLength <= TValueTexts::TextBytes)
            std::memcpy(p, Values, TValueTexts::TextBytes);
        else
            std::memcpy(p, Values, ValuesLength);
        t.Commit(p + ValuesLength);
        PrevTime = T;
    }

    // A piece ends after its last row.
    void emitRow(int64_t T)
    {
        Out.EndRow(T, Abort);
        PieceDone = --RowsLeft == 0;
    }

    // Rows at the transitions after the walk's start, the row before at PrevTime.
    void transitionRows(int64_t Stop)
    {
        for (;;) {
            int64_t n = 0, s = 0;
            Walk.Next(n, s);
            if (n == PrevTime)
                return;
            if (n > Stop) {
                putRow(Stop);
                emitRow(Stop);
                return;
            }
            setState(s);
            putRow(n);
            emitRow(n);
            if (Abort || PieceDone || n >= Stop)
                return;
        }
    }

    // Rows every zoom step from T on and at every transition.
    void stepRows(int64_t Stop, int64_t T)
    {
        int64_t t = T;
        for (;;) {
            int64_t n = 0, s = 0;
            Walk.Next(n, s);
            if (n > Stop) {
                n = Stop;
                s = State;
            }
            if (n <= t)
                return;
            while (t < satSub(n, Zoom)) {
                t += Zoom;
                putRow(t);
                emitRow(t);
                if (Abort || PieceDone)
                    return;
            }
            setState(s);
            putRow(n);
            t = n;
            emitRow(n);
            if (Abort || PieceDone || n >= Stop)
                return;
        }
    }

    // The rows of transitionRows (Step false) or stepRows (Step true, from the grid point T),
    // walked from entry Index and written straight into the block in the making. Every byte
    // stored may alias the members, so the walk, the row's pieces and the counts stay in locals
    // and go back to the members at the end.
    template <bool Step> void blockRowsOf(int32_t Index, int64_t Stop, int64_t T)
    {
        if (L.LineNumbers)
            L.TimeStamp ? blockRows<Step, true, true>(Index, Stop, T)
                        : blockRows<Step, true, false>(Index, Stop, T);
        else
            L.TimeStamp ? blockRows<Step, false, true>(Index, Stop, T)
                        : blockRows<Step, false, false>(Index, Stop, T);
    }

    template <bool Step, bool Lines, bool Stamp>
    void blockRows(int32_t Index, int64_t Stop, int64_t T)
    {
        constexpr bool lines = Lines, stamp = Stamp;
        const bool delta = L.DeltaTime;
        const char separator = L.Separator;
        const int lineWidth = LineWidth, timePad = TimePad;
        const int64_t zoom = Zoom;
        const TExportTimeFormat times = Times;
        const bool inTicks = times.InTicks();
        char zoomText[TExportTimeFormat::MaxBytes];
        std::copy_n(ZoomText, sizeof zoomText, zoomText);
        const int zoomLength = ZoomLength;
        const size_t rowBytes = RowRoom + 2;
        const int64_t mask = Mask;

        TLineNumber line = LineNo;
        TRisingDecimal rising;
        int64_t rowsLeft = RowsLeft;
        int64_t prev = Step ? T : PrevTime;
        int64_t state = State;
        const char *values = Values;
        size_t valuesLength = ValuesLength;

        TExportText &text = Out.Text();
        char *p = Out.RowsRoom(rowBytes);
        char *blockEnd = p - text.Size() + ExportBlockBytes;
        const char *lastRow = nullptr;
        int64_t rows = 0;
        // A row at time Time with the current state; false once the export or the piece ends.
        const auto row = [&](int64_t Time) __attribute__((always_inline))
        {
            const char *start = p;
            // Only step rows have column widths.
            if (lines) {
                char *column = p;
                p = line.Put(p);
                if constexpr (Step)
                    p = PadTo(column, p, lineWidth);
                line.Step();
            }
            if (stamp) {
                if (lines)
                    *p++ = separator;
                char *column = p;
                if (Step && delta)
                    p = std::copy_n(zoomText, zoomLength, p);
                else if (!inTicks)
                    p = times.Put(p, delta ? satSub(Time, prev) : Time);
                else if (delta)
                    p = signedDecimal(p, satSub(Time, prev));
                else
                    p = rising.Put(p, Time);
                if constexpr (Step)
                    p = PadTo(column, p, timePad);
            }
            if (valuesLength <= TValueTexts::TextBytes)
                std::memcpy(p, values, TValueTexts::TextBytes);
            else
                std::memcpy(p, values, valuesLength);
            p += valuesLength;
            p[0] = '\r';
            p[1] = '\n';
            p += 2;
            prev = Time;
            lastRow = start;
            ++rows;
            if (p >= blockEnd) {
                Out.EndRows(p, rows, lastRow, Abort);
                rows = 0;
                p = Out.RowsRoom(rowBytes);
                blockEnd = p - text.Size() + ExportBlockBytes;
                if (Abort)
                    return false;
            }
            return --rowsLeft != 0;
        };

        TChangeWalk walk(B, mask, Changes);
        walk.Start(Index);
        for (;;) {
            int64_t n = 0, s = 0;
            walk.Next(n, s);
            if constexpr (Step) {
                if (n > Stop) {
                    n = Stop;
                    s = state;
                }
                if (n <= prev)
                    break;
                const int64_t grid = satSub(n, zoom);
                bool more = true;
                while (more && prev < grid)
                    more = row(prev + zoom);
                if (!more)
                    break;
            } else {
                if (n == prev)
                    break;
                if (n > Stop) {
                    row(Stop);
                    break;
                }
            }
            if (s != state) {
                state = s;
                values = Texts.Of(s, valuesLength);
            }
            if (!row(n) || n >= Stop)
                break;
        }
        Out.EndRows(p, rows, lastRow, Abort);
        LineNo = line;
        RowsLeft = rowsLeft;
        PieceDone = rowsLeft == 0;
        PrevTime = prev;
        State = state;
        Values = values;
        ValuesLength = valuesLength;
    }

    void sizePass(int64_t Stop)
    {
        int64_t estimate = int64_t(Out.RowBytes());
        Out.DropRow();
        if (L.StepMode) {
            putRow(satAdd(Cur, Zoom));
            estimate += (int64_t(Out.RowBytes()) + 2) * stepsBetween(Cur, Stop, Zoom);
            Out.DropRow();
        } else {
            estimate += transitionBytes(Stop);
        }
        bool local = false;
        if (S.OnExportRow)
            S.OnExportRow(estimate, local);
        else
            Abort = true;
    }

    // What the transition rows up to Stop take, line ends included: the first row's value
    // text stands for every row's.
    int64_t transitionBytes(int64_t Stop)
    {
        TSizeStatus status;
        const int32_t entries = B.Count;
        int64_t total = 0;
        int64_t valueLength = -1;
        int64_t state = State;
        PrevTime = Cur;
        for (uint32_t rows = 1;; ++rows) {
            int64_t n = 0, s = 0;
            Walk.Next(n, s);
            if (n == PrevTime)
                break;
            const bool last = n >= Stop;
            if (n > Stop) {
                n = Stop;
                s = state;
            }
            if (L.TimeStamp)
                total += Times.Length(L.DeltaTime ? satSub(n, PrevTime) : n) + 1;
            if (valueLength < 0) { // without the separator before them, counted apart
                setState(s);
                valueLength = int64_t(ValuesLength) - (Lead ? 1 : 0);
            }
            total += valueLength + 2;
            if (L.LineNumbers) {
                total += LineNo.Length() + 1;
                LineNo.Step();
            }
            PrevTime = n;
            state = s;
            if (last)
                break;
            if ((rows & 0xFFFFF) == 0) {
                status.Pump();
                // Events handled meanwhile may have replaced the capture: stop the walk.
                if (S.Buffer() != &B || B.Count != entries)
                    break;
            }
        }
        return total;
    }

    static constexpr int32_t kPlanBlock = 4096;

    TSignal &S;
    const TLADataBuff &B;
    const TExportLayout &L;
    TExportColumns &C;
    const int32_t Zoom;
    const bool Exporting;
    bool &Abort;
    // Something precedes the value columns, so they start with a separator.
    const bool Lead;
    TExportRowOutput Out;
    // The walk's block of change indexes, for Walk and the block rows' own walk.
    int32_t Changes[TChangeWalk::BlockEntries];
    TChangeWalk Walk;
    const int64_t Mask;
    const TExportTimeFormat Times;
    char ZoomText[TExportTimeFormat::MaxBytes];
    int ZoomLength = 0;
    TValueTexts Texts;
    const char *Values = nullptr;
    size_t ValuesLength = 0;
    size_t RowRoom = 0;

    int64_t Cur = 0;
    int32_t StartIndex = 0;
    int64_t State = 0;
    int64_t PrevTime = 0;
    // Rows left in a piece (below 0: no end), and whether its last is written.
    int64_t RowsLeft = -1;
    bool PieceDone = false;
    TLineNumber LineNo;
    int LineWidth = 0;
    int TimeWidth = 0;
    int TimePad = 0;
};

} // namespace

TExportThreading ExportThreading;

char ExportSeparatorChar(int32_t Kind)
{
    switch (Kind) {
    case 1:
        return '=';
    case 2:
        return '\t';
    default:
        return ',';
    }
}

void TExportText::grow(size_t N)
{
    const size_t capacity = std::max({FCapacity * 2, FSize + N, size_t(256)});
    std::unique_ptr<char[]> data(new char[capacity]);
    if (FSize > 0)
        std::memcpy(data.get(), FData.get(), FSize);
    FData = std::move(data);
    FCapacity = capacity;
}

void TExportText::Append(std::string_view Bytes)
{
    char *p = Room(Bytes.size());
    Commit(std::copy(Bytes.begin(), Bytes.end(), p));
}

void TExportText::AppendText(const QString &Text)
{
    // A UTF-16 unit takes at most three bytes of UTF-8.
    const qsizetype n = Text.size();
    char *p = Room(size_t(n) * 3);
    const auto *in = reinterpret_cast<const char16_t *>(Text.constData());
    qsizetype i = 0;
    for (; i < n && in[i] < 0x80; ++i)
        p[i] = char(in[i]);
    if (i < n) {
        const QByteArray rest = QStringView(Text).mid(i).toUtf8();
        Commit(std::copy(rest.begin(), rest.end(), p + i));
    } else {
        Commit(p + n);
    }
}

char *PutDecimal(char *Out, int64_t Value)
{
    return signedDecimal(Out, Value);
}

char *PutHexDigits(char *Out, uint64_t Value, int32_t Width)
{
    const int32_t digits = Value == 0 ? 1 : (67 - __builtin_clzll(Value)) / 4;
    if (Width > digits)
        Out = std::fill_n(Out, Width - digits, '0');
    char *const end = Out + digits;
    char *p = end;
    for (; p - Out >= 2; Value >>= 8) {
        p -= 2;
        std::memcpy(p, kDigits.Hex[Value & 0xFF], 2);
    }
    if (p != Out)
        *--p = kDigits.Hex[Value & 0xF][1];
    return end;
}

char *PutBinaryDigits(char *Out, uint64_t Value, int32_t Digits)
{
    if (Digits <= 0) {
        static constexpr char ellipsis[] = "\xE2\x80\xA6";
        return std::copy_n(ellipsis, 3, Out);
    }
    char *const end = Out + Digits;
    char *p = end;
    for (; p - Out >= 8; Value >>= 8) {
        p -= 8;
        std::memcpy(p, kDigits.Binary[Value & 0xFF], 8);
    }
    for (; p != Out; Value >>= 1)
        *--p = char('0' + (Value & 1));
    return end;
}

char *PutRadixValue(char *Out, int64_t Value, int32_t Radix, int32_t HexWidth, int32_t BinaryDigits)
{
    switch (Radix) {
    case 1:
        return PutDecimal(Out, Value);
    case 2:
        return PutBinaryDigits(Out, uint64_t(Value), BinaryDigits);
    default:
        return PutHexDigits(Out, uint64_t(Value), HexWidth);
    }
}

size_t RadixValueBytes(int32_t HexWidth, int32_t BinaryDigits)
{
    return size_t(std::max({int32_t(DecimalBytes), HexWidth, 16, BinaryDigits, 3}));
}

TExportTimeFormat::TExportTimeFormat() : FScale(TimeScale)
{
    const QString &point = NumberFormat().DecimalSeparator;
    if (!point.isEmpty()) {
        const QByteArray bytes = QString(point[0]).toUtf8();
        FPointBytes = uint8_t(std::min<qsizetype>(bytes.size(), sizeof FPoint));
        std::memcpy(FPoint, bytes.constData(), FPointBytes);
    }
}

char *TExportTimeFormat::putScaled(char *Out, int64_t Ticks) const
{
    // Tenths of ticks / scale, rounded half away from zero, in integer arithmetic; 64 bits
    // serve all but the times near the ends of the range.
    const uint64_t magnitude = Ticks < 0 ? uint64_t(0) - uint64_t(Ticks) : uint64_t(Ticks);
    const uint64_t scale = uint64_t(FScale);
    uint64_t whole = 0;
    int tenth = 0;
    if (magnitude <= (std::numeric_limits<uint64_t>::max() - scale) / 20) {
        const uint64_t tenths = (magnitude * 20 + scale) / (scale * 2);
        whole = tenths / 10;
        tenth = int(tenths % 10);
    } else {
        using U128 = unsigned __int128;
        const U128 tenths = (U128(magnitude) * 20 + scale) / (U128(scale) * 2);
        whole = uint64_t(tenths / 10);
        tenth = int(tenths % 10);
    }
    if (Ticks < 0 && (whole != 0 || tenth != 0))
        *Out++ = '-';
    Out = unsignedDecimal(Out, whole);
    Out = std::copy_n(FPoint, FPointBytes, Out);
    *Out++ = char('0' + tenth);
    return Out;
}

int TExportTimeFormat::Length(int64_t Ticks) const
{
    char buf[MaxBytes];
    return int(Put(buf, Ticks) - buf);
}

TExportRowOutput::TExportRowOutput(TSignal &Signal, bool Exporting)
    : S(Signal), FSink(Exporting && !Signal.ExampleMode ? Signal.ExportSink : nullptr),
      FExporting(Exporting), FInBlocks(FSink != nullptr)
{}

TExportText TExportTextPool::Take()
{
    std::unique_lock<std::mutex> lock(FMutex);
    if (FTexts.empty()) {
        lock.unlock();
        TExportText text;
        text.Reserve(ExportBlockBytes + 4096);
        return text;
    }
    TExportText text = std::move(FTexts.back());
    FTexts.pop_back();
    return text;
}

void TExportTextPool::Give(TExportText &&Text)
{
    Text.Truncate(0);
    std::lock_guard<std::mutex> lock(FMutex);
    FTexts.push_back(std::move(Text));
}

TExportRowOutput::TExportRowOutput(TSignal &Signal)
    : S(Signal), FSink(nullptr), FExporting(true), FInBlocks(true)
{}

void TExportRowOutput::handOn(int64_t Time, bool &Abort)
{
    S.ExportRow = QString::fromUtf8(FText.Data() + FRowStart, qsizetype(RowBytes()));
    FText.Truncate(FRowStart);
    if (S.ExampleMode) {
        if (S.OnShowExample)
            S.OnShowExample(Time, Abort);
        else
            Abort = true;
    } else if (FExporting) {
        if (S.OnExportRow)
            S.OnExportRow(Time, Abort);
        else
            Abort = true;
    }
}

void TExportRowOutput::take(std::string_view Block, int64_t Rows, size_t LastRowStart, bool &Abort)
{
    const size_t taken = FSink->TakeExportRows(Block, Rows, Abort);
    const size_t stop = taken < Block.size() ? taken : LastRowStart;
    FLastRow = Block.substr(stop, Block.find("\r\n", stop) - stop);
    FTaken = true;
}

void TExportRowOutput::flush(bool &Abort)
{
    if (FCollect) {
        FCollect->push_back({std::move(FText), FRows, FLastRowStart});
        FText = FPool->Take();
    } else if (TExportTextPool *pool = FSink->ExportTextPool()) {
        // The sink may keep the text whole; the next rows go into one from its pool.
        TExportBlock block{std::move(FText), FRows, FLastRowStart};
        handOver(block, Abort);
        FText = block.Text.Capacity() > 0 ? std::move(block.Text) : pool->Take();
        FText.Truncate(0);
    } else {
        take(FText.View(), FRows, FLastRowStart, Abort);
        FText.Truncate(0);
    }
    FRowStart = FLastRowStart = 0;
    FRows = 0;
}

void TExportRowOutput::handOver(TExportBlock &Block, bool &Abort)
{
    // The last row is kept before the sink may take the text.
    const std::string_view view = Block.Text.View();
    const size_t last = Block.LastRowStart;
    FLastRow.assign(view.substr(last, view.find("\r\n", last) - last));
    FTaken = true;
    const size_t size = view.size();
    const size_t taken = FSink->TakeExportBlock(Block.Text, Block.Rows, Abort);
    if (taken < size) {
        const std::string_view rest = Block.Text.View();
        FLastRow.assign(rest.substr(taken, rest.find("\r\n", taken) - taken));
    }
}

void TExportRowOutput::Deliver(TExportBlock &Block, bool &Abort)
{
    if (FRows == 0) {
        handOver(Block, Abort);
        return;
    }
    const size_t base = FText.Size();
    FText.Append(Block.Text.View());
    FLastRowStart = base + Block.LastRowStart;
    FRows += Block.Rows;
    FRowStart = FText.Size();
    flush(Abort);
}

void TExportRowOutput::Finish(bool &Abort)
{
    if (!FInBlocks)
        return;
    if (FRows > 0)
        flush(Abort);
    if (FTaken)
        S.ExportRow = QString::fromUtf8(FLastRow.data(), qsizetype(FLastRow.size()));
}

void WriteExportRows(TSignal &Signal, int64_t Mask, const TExportLayout &Layout,
                     TExportColumns &Columns, int32_t Zoom, bool Exporting, int64_t From,
                     int64_t Stop, int64_t Limit, bool &Abort)
{
    const TLADataBuff *buffer = Signal.Buffer();
    if (!buffer || buffer->Count <= 0 || (Exporting && Abort))
        return;
    TExportRun run(Signal, *buffer, Mask, Layout, Columns, Zoom, Exporting, Abort);
    run.Execute(From, Stop, Limit);
}

void WriteExportMessage(TSignal &Signal, const QString &Text, bool &Abort)
{
    Signal.ExportRow.resize(0);
    Signal.ExportRow.append(QStringLiteral("!-"));
    Signal.ExportRow.append(Text);
    Signal.ExportRow.append(QStringLiteral(" -!"));
    if (Signal.OnExportRow) {
        int64_t t = 0;
        Signal.OnExportRow(t, Abort);
    }
    Abort = true;
}

void RunExportExample(TSignal &Signal, int64_t Mask, bool StepMode, bool &Abort, int32_t Zoom,
                      int64_t LineCount, int64_t To, int64_t From)
{
    struct TExampleFlag
    {
        bool &Flag;
        explicit TExampleFlag(bool &F) : Flag(F) { Flag = true; }
        ~TExampleFlag() { Flag = false; }
    } flag(Signal.ExampleMode);

    Zoom = std::max(Zoom, 1);
    int64_t end = From;
    if (StepMode) {
        end = satAdd(From, satMul(std::max<int64_t>(LineCount - 1, 0), Zoom));
    } else if (const TLADataBuff *b = Signal.Buffer()) {
        end = b->PrevEdgeTime(Mask, From);
        for (int64_t k = 0; k < LineCount; ++k) {
            const int64_t next = b->NextEdgeTime(Mask, end);
            if (next == end)
                break;
            end = next;
        }
        Zoom = 1;
    }
    if (end > To)
        end = To;
    Signal.ExportData(Zoom, true, From, end, To, Abort);
}

} // namespace kel
