#pragma once

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kel {

class TSignal;
class TExportTextPool;

// Options of an export that shape its rows.
struct TExportLayout
{
    bool LineNumbers = false;
    bool TimeStamp = false;
    bool DeltaTime = false;
    // One row per zoom step and at each transition, in fixed-width columns, instead of
    // one row per transition.
    bool StepMode = false;
    char Separator = ',';
};

// The separator of a separator kind: 1 equal sign, 2 tab, any other value comma.
char ExportSeparatorChar(int32_t Kind);

// The bytes of export rows (UTF-8), grown as needed. Fixed-size pieces are written through
// Room and Commit; texts are appended.
class TExportText
{
public:
    TExportText() = default;
    TExportText(TExportText &&Other) noexcept
        : FData(std::move(Other.FData)), FSize(std::exchange(Other.FSize, 0)),
          FCapacity(std::exchange(Other.FCapacity, 0))
    {}
    TExportText &operator=(TExportText &&Other) noexcept
    {
        FData = std::move(Other.FData);
        FSize = std::exchange(Other.FSize, 0);
        FCapacity = std::exchange(Other.FCapacity, 0);
        return *this;
    }

    // Room for N more bytes at the end; write at most N there and Commit the new end.
    char *Room(size_t N)
    {
        if (FCapacity - FSize < N)
            grow(N);
        return FData.get() + FSize;
    }
    void Commit(char *End) { FSize = size_t(End - FData.get()); }
    // Room for N bytes beyond the end without growing again.
    void Reserve(size_t N)
    {
        if (FCapacity - FSize < N)
            grow(N);
    }

    void Append(char C)
    {
        char *p = Room(1);
        *p = C;
        Commit(p + 1);
    }
    void Append(std::string_view Bytes);
    // The UTF-8 bytes of Text.
    void AppendText(const QString &Text);

    size_t Size() const { return FSize; }
    const char *Data() const { return FData.get(); }
    std::string_view View(size_t From = 0) const { return {FData.get() + From, FSize - From}; }
    void Truncate(size_t Size) { FSize = Size; }
    size_t Capacity() const { return FCapacity; }

private:
    void grow(size_t N);

    std::unique_ptr<char[]> FData;
    size_t FSize = 0;
    size_t FCapacity = 0;
};

// Number pieces of export rows, written at Out; each returns the end of its text. Out needs
// room for the most each may write (they may write junk beyond the text, within that room).
constexpr size_t DecimalBytes = 20; // any 64-bit decimal with its sign
char *PutDecimal(char *Out, int64_t Value);
// Upper-case hexadecimal, padded with zeros to Width digits: max(Width, 16) bytes at most.
char *PutHexDigits(char *Out, uint64_t Value, int32_t Width);
// Exactly Digits binary digits, most significant first; an ellipsis for Digits <= 0 (three
// bytes). At most max(Digits, 3) bytes.
char *PutBinaryDigits(char *Out, uint64_t Value, int32_t Digits);
// A value in an export radix: 1 decimal, 2 binary (BinaryDigits digits), any other
// hexadecimal (padded to HexWidth digits).
char *PutRadixValue(char *Out, int64_t Value, int32_t Radix, int32_t HexWidth,
                    int32_t BinaryDigits);
// The most bytes PutRadixValue writes with these widths.
size_t RadixValueBytes(int32_t HexWidth, int32_t BinaryDigits);
// Pads the text from Start to Out with blanks to Width bytes, in stores of PadSlack bytes:
// the room must reach PadSlack - 1 bytes past Width.
constexpr size_t PadSlack = 8;
inline char *PadTo(char *Start, char *Out, int Width)
{
    const ptrdiff_t missing = ptrdiff_t(Width) - (Out - Start);
    for (ptrdiff_t k = 0; k < missing; k += ptrdiff_t(PadSlack))
        std::memcpy(Out + k, "        ", PadSlack);
    return missing > 0 ? Out + missing : Out;
}

// The time texts of an export: ticks as a decimal integer while TimeScale is below 2, else
// ticks / TimeScale with one decimal, rounded half away from zero. Takes the scale and the
// decimal separator when made.
class TExportTimeFormat
{
public:
    TExportTimeFormat();
    static constexpr size_t MaxBytes = DecimalBytes + 6;
    char *Put(char *Out, int64_t Ticks) const
    {
        return FScale < 2 ? PutDecimal(Out, Ticks) : putScaled(Out, Ticks);
    }
    int Length(int64_t Ticks) const;
    // Whether the texts are whole ticks (PutDecimal).
    bool InTicks() const { return FScale < 2; }
    // The bytes a time text takes beyond its characters (a decimal point outside ASCII).
    int PointExtraBytes() const { return FScale < 2 ? 0 : FPointBytes - 1; }

private:
    char *putScaled(char *Out, int64_t Ticks) const;

    int64_t FScale = 1;
    char FPoint[4] = {'.'};
    uint8_t FPointBytes = 1;
};

// The value columns of an export: what follows the line-number and time columns.
class TExportColumns
{
public:
    virtual ~TExportColumns() = default;
    // Appends the column names of the header; Lead puts the separator before the first.
    virtual void AppendNames(TExportText &Row, char Separator, bool Lead) = 0;
    // The most bytes PutValues writes.
    virtual size_t ValueBytes() const = 0;
    // Writes the value texts of a (masked) channel state at Out, likewise; returns the end.
    virtual char *PutValues(char *Out, int64_t State, char Separator, bool Lead) = 0;
};

// Size of the blocks an export sink is given (a block ends with its first row that reaches it).
constexpr size_t ExportBlockBytes = 131072;

// Takes the rows of an export as bytes, in blocks of whole rows that each end in CR LF.
class TExportSink
{
public:
    virtual ~TExportSink() = default;
    // Rows rows in Block; setting Abort ends the export. Returns the bytes of the rows taken:
    // all of Block, unless the export stopped before the row that follows them.
    virtual size_t TakeExportRows(std::string_view Block, int64_t Rows, bool &Abort) = 0;
    // The same for a block made ahead: a sink that takes the block whole may keep its text
    // (leaving Text empty) and give it back to the sink's pool once done with it.
    virtual size_t TakeExportBlock(TExportText &Text, int64_t Rows, bool &Abort)
    {
        return TakeExportRows(Text.View(), Rows, Abort);
    }
    // Where the texts of blocks made ahead come from and go back to: one that outlives the
    // texts the sink keeps (none: the export's own).
    virtual TExportTextPool *ExportTextPool() { return nullptr; }
};

// A block of whole rows made ahead, kept until it is handed on in turn.
struct TExportBlock
{
    TExportText Text;
    int64_t Rows = 0;
    size_t LastRowStart = 0;
};

// Texts of blocks given back once handed on, to be used again for the next blocks: fresh
// memory for every block costs page faults that the threads making blocks wait for together.
class TExportTextPool
{
public:
    // An empty text with room for a block.
    TExportText Take();
    void Give(TExportText &&Text);

private:
    std::mutex FMutex;
    std::vector<TExportText> FTexts;
};

// Large exports make their rows in pieces on several threads, handed on in order: Threads
// threads (0: one per usable processor, at most 8; 1: in turn on the caller's thread), pieces of
// PieceRows rows, for exports over at least MinEntries entries.
struct TExportThreading
{
    int32_t Threads = 0;
    int64_t PieceRows = 16384;
    int32_t MinEntries = 65536;
};
extern TExportThreading ExportThreading;

// Where the rows of one pass go. Exported rows go in blocks to Signal.ExportSink when one is
// set; otherwise (and for the example pass) each row goes on its own to the signal's row
// callback, its text in Signal.ExportRow. Rows are built in Text() from RowStart() on.
class TExportRowOutput
{
public:
    TExportRowOutput(TSignal &Signal, bool Exporting);
    // Rows kept in blocks (see CollectInto) instead of handed on.
    explicit TExportRowOutput(TSignal &Signal);
    TExportRowOutput(const TExportRowOutput &) = delete;
    TExportRowOutput &operator=(const TExportRowOutput &) = delete;

    TExportText &Text() { return FText; }
    size_t RowStart() const { return FRowStart; }
    size_t RowBytes() const { return FText.Size() - FRowStart; }
    // Forgets the row being built.
    void DropRow() { FText.Truncate(FRowStart); }
    // Hands on the row being built, at time Time for the callbacks.
    void EndRow(int64_t Time, bool &Abort)
    {
        if (!FInBlocks) {
            handOn(Time, Abort);
            return;
        }
        char *p = FText.Room(2);
        p[0] = '\r';
        p[1] = '\n';
        FText.Commit(p + 2);
        FLastRowStart = FRowStart;
        FRowStart = FText.Size();
        ++FRows;
        if (FRowStart >= ExportBlockBytes)
            flush(Abort);
    }
    // Hands on the rows not yet taken, and leaves in Signal.ExportRow the last row, or the row
    // the sink stopped at. Kept rows go into a last block.
    void Finish(bool &Abort);
    // Rows written straight into Text() (instead of EndRow): room from RowStart() on for rows
    // up to the block size and one more of at most RowBytes bytes.
    char *RowsRoom(size_t RowBytes)
    {
        return FText.Room(ExportBlockBytes - std::min(FText.Size(), ExportBlockBytes) + RowBytes);
    }
    // Takes the Rows rows written there up to End, each ending in CR LF, the last one starting
    // at LastRow; hands them on once the block size is reached, as EndRow does.
    void EndRows(char *End, int64_t Rows, const char *LastRow, bool &Abort)
    {
        FText.Commit(End);
        if (Rows == 0)
            return;
        FLastRowStart = size_t(LastRow - FText.Data());
        FRowStart = FText.Size();
        FRows += Rows;
        if (FRowStart >= ExportBlockBytes)
            flush(Abort);
    }
    // Whether rows are kept in blocks (for a sink or collected), not handed on one by one.
    bool InBlocks() const { return FInBlocks; }
    // Whether the rows go to a sink in blocks.
    bool ToSink() const { return FSink != nullptr; }
    TExportSink *Sink() const { return FSink; }
    // Where the blocks of kept rows go from now on, their texts taken from Pool.
    void CollectInto(std::vector<TExportBlock> *Blocks, TExportTextPool *Pool)
    {
        FCollect = Blocks;
        FPool = Pool;
        if (FText.Capacity() == 0)
            FText = Pool->Take();
    }
    // Hands on a block made ahead, after the rows still held here.
    // The sink may keep the block's text (Block.Text left empty).
    void Deliver(TExportBlock &Block, bool &Abort);

private:
    void handOn(int64_t Time, bool &Abort);
    void flush(bool &Abort);
    void take(std::string_view Block, int64_t Rows, size_t LastRowStart, bool &Abort);
    // Hands Block to the sink, which may keep its text.
    void handOver(TExportBlock &Block, bool &Abort);

    TSignal &S;
    TExportSink *const FSink;
    const bool FExporting;
    const bool FInBlocks;
    std::vector<TExportBlock> *FCollect = nullptr;
    TExportTextPool *FPool = nullptr;
    TExportText FText;
    size_t FRowStart = 0;
    size_t FLastRowStart = 0;
    int64_t FRows = 0;
    // The last row handed to the sink, or the one it stopped at, without its line end.
    std::string FLastRow;
    bool FTaken = false;
};

// Builds the rows of one export pass of Signal over the transitions of Mask and hands them
// on (TExportRowOutput, see TSignal::ExportData). The caller has checked that the signal can
// export. Exporting false is the size pass, which reports its estimate through OnExportRow.
void WriteExportRows(TSignal &Signal, int64_t Mask, const TExportLayout &Layout,
                     TExportColumns &Columns, int32_t Zoom, bool Exporting, int64_t From,
                     int64_t Stop, int64_t Limit, bool &Abort);

// Builds the single row "!-" + Text + " -!", hands it to OnExportRow with time 0 (when set)
// and sets Abort.
void WriteExportMessage(TSignal &Signal, const QString &Text, bool &Abort);

// The example pass: the first LineCount rows from From (at most to To), shown through
// OnShowExample. Runs Signal.ExportData with the example flag set.
void RunExportExample(TSignal &Signal, int64_t Mask, bool StepMode, bool &Abort, int32_t Zoom,
                      int64_t LineCount, int64_t To, int64_t From);

} // namespace kel
