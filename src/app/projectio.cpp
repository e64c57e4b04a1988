/*
 * Buffers bytes between a device and the project code in both directions. Output gathers lines and
 * records in one block and passes it on whenever it is full, with Flush for the rest. Input keeps
 * its unread bytes between FPos and FSize and refills when they run out, so text lines and capture
 * records can be taken in turn from one stream.
 */
#include "app/projectio.h"

#include "core/savefile.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

namespace kel {

TProjectOutput::TProjectOutput(QIODevice &Device, int32_t BlockBytes, bool WriteBehind)
    : FDevice(Device), FWriteBehind(Device, WriteBehind ? TWriteBehind::DefaultStep : INT64_MAX),
      FBuffer(size_t(std::max(BlockBytes, 1)))
{}

void TProjectOutput::WriteLine(const QString &Line)
{
    QByteArray bytes = Line.toUtf8();
    // NUL ends a line, so one inside the text would split it in two on reading.
    bytes.replace('\0', QByteArray());
    WriteBytes(reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
    const uint8_t nul = 0;
    WriteBytes(&nul, 1);
}

void TProjectOutput::WriteBytes(const uint8_t *Data, int64_t Count)
{
    // With an 8-byte block holding 6, 5 more bytes go in as 2, a block write, then 3. A full block
    // leaves at once, so there is room whenever the loop starts.
    while (Count > 0) {
        const size_t n = std::min(size_t(Count), FBuffer.size() - FUsed);
        std::memcpy(FBuffer.data() + FUsed, Data, n);
        FUsed += n;
        Data += n;
        Count -= int64_t(n);
        if (FUsed == FBuffer.size())
            writeBlock();
    }
}

void TProjectOutput::Flush()
{
    if (FUsed > 0)
        writeBlock();
}

void TProjectOutput::writeBlock()
{
    const qint64 want = qint64(FUsed);
    // Cleared before the write, so after a throw a later Flush does not send the same block again.
    FUsed = 0;
    if (!WriteFully(FDevice, reinterpret_cast<const char *>(FBuffer.data()), want))
        throw EProjectFileError(FDevice.errorString());
    FWriteBehind.Wrote(want);
}

namespace {

constexpr size_t CacheLine = 64;

} // namespace

// The buffer: room for the bytes kept before a read, then up to a cache line to place the read,
// the block and the slack.
TProjectInput::TProjectInput(QIODevice &Device, int32_t BlockBytes)
    : FDevice(Device), FBlock(size_t(std::max(BlockBytes, 1))),
      FStorage(CacheLine + MaxUnitBytes + CacheLine + FBlock + TakeSlack)
{
    const auto at = reinterpret_cast<uintptr_t>(FStorage.data());
    // The outer modulo keeps an aligned address in place: remainder 16 adds 48, remainder 0 adds 0
    // and not 64.
    FBuffer = FStorage.data() + (CacheLine - at % CacheLine) % CacheLine;
    FPos = FSize = MaxUnitBytes;
}

// Moves the unread tail directly in front of the new bytes, so a record cut by a block edge
// becomes contiguous. The tail must not exceed MaxUnitBytes; ReadLine calls with none, Take with
// less than one unit. End of data and a read error both return false and keep the tail.
bool TProjectInput::fill()
{
    const size_t keep = FSize - FPos;
    const qint64 offset = FDevice.isSequential() ? 0 : FDevice.pos();
    const size_t to = size_t(MaxUnitBytes) + size_t(offset) % CacheLine;
    std::memmove(FBuffer + to - keep, FBuffer + FPos, keep);
    const qint64 n = FDevice.read(reinterpret_cast<char *>(FBuffer + to), qint64(FBlock));
    FPos = to - keep;
    FSize = to + (n > 0 ? size_t(n) : 0);
    return n > 0;
}

QByteArray TProjectInput::ReadLine()
{
    QByteArray line;
    while (FPos < FSize || fill()) {
        const uint8_t *start = FBuffer + FPos;
        const auto *nul = static_cast<const uint8_t *>(std::memchr(start, 0, FSize - FPos));
        const size_t n = nul ? size_t(nul - start) : FSize - FPos;
        // Checked before appending, so a file without NULs cannot grow the line past the limit.
        if (int64_t(line.size()) + int64_t(n) > MaxLineBytes)
            throw EProjectFileError(QStringLiteral("Line too long: not a project file"));
        line.append(reinterpret_cast<const char *>(start), qsizetype(n));
        FPos += n;
        if (nul) {
            ++FPos;
            break;
        }
    }
    return line;
}

// Hands out whole units straight from the buffer, often fewer than wanted, so callers loop on Got.
// With Unit 6, Want 600 and 50 bytes held, Got is 48 and 2 bytes stay for the next call. The
// pointer holds only until the next read from this input.
const uint8_t *TProjectInput::Take(int64_t Want, int32_t Unit, int64_t &Got)
{
    Got = 0;
    const auto unit = size_t(std::clamp(Unit, 1, MaxUnitBytes));
    while (FSize - FPos < unit)
        if (!fill())
            return nullptr;
    const size_t held = FSize - FPos;
    const size_t n = std::max(std::min(size_t(std::max<int64_t>(Want, 0)), held) / unit, size_t(1));
    const uint8_t *at = FBuffer + FPos;
    FPos += n * unit;
    Got = int64_t(n * unit);
    return at;
}

int64_t TProjectInput::BytesLeft() const
{
    const int64_t device =
        FDevice.isSequential() ? FDevice.bytesAvailable() : FDevice.size() - FDevice.pos();
    return int64_t(FSize - FPos) + std::max<int64_t>(device, 0);
}

} // namespace kel
