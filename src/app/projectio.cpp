#include "app/projectio.h"

#include "core/savefile.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

namespace kel {

TProjectOutput::TProjectOutput(QIODevice &Device, int32_t BlockBytes)
    : FDevice(Device), FWriteBehind(Device), FBuffer(size_t(std::max(BlockBytes, 1)))
{}

void TProjectOutput::WriteLine(const QString &Line)
{
    QByteArray bytes = Line.toUtf8();
    bytes.replace('\0', QByteArray());
    WriteBytes(reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
    const uint8_t nul = 0;
    WriteBytes(&nul, 1);
}

void TProjectOutput::WriteBytes(const uint8_t *Data, int64_t Count)
{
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
    FUsed = 0;
    if (!WriteFully(FDevice, reinterpret_cast<const char *>(FBuffer.data()), want))
        throw EProjectFileError(FDevice.errorString());
    FWriteBehind.Wrote(want);
}

TProjectInput::TProjectInput(QIODevice &Device, int32_t BlockBytes)
    : FDevice(Device), FBuffer(size_t(std::max(BlockBytes, 1)))
{}

bool TProjectInput::fill()
{
    if (FPos < FSize)
        return true;
    const qint64 n = FDevice.read(reinterpret_cast<char *>(FBuffer.data()), qint64(FBuffer.size()));
    FPos = 0;
    FSize = n > 0 ? size_t(n) : 0;
    return FSize > 0;
}

QByteArray TProjectInput::ReadLine()
{
    QByteArray line;
    while (fill()) {
        const uint8_t *start = FBuffer.data() + FPos;
        const auto *nul = static_cast<const uint8_t *>(std::memchr(start, 0, FSize - FPos));
        const size_t n = nul ? size_t(nul - start) : FSize - FPos;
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

bool TProjectInput::ReadBytes(uint8_t *Data, int64_t Count)
{
    while (Count > 0) {
        // Nothing held and a block or more wanted: straight from the file, without a copy.
        if (FPos == FSize && Count >= int64_t(FBuffer.size())) {
            const qint64 n = FDevice.read(reinterpret_cast<char *>(Data), Count);
            if (n <= 0)
                return false;
            Data += n;
            Count -= n;
            continue;
        }
        if (!fill())
            return false;
        const size_t n = std::min(size_t(Count), FSize - FPos);
        std::memcpy(Data, FBuffer.data() + FPos, n);
        FPos += n;
        Data += n;
        Count -= int64_t(n);
    }
    return true;
}

int64_t TProjectInput::BytesLeft() const
{
    const int64_t device =
        FDevice.isSequential() ? FDevice.bytesAvailable() : FDevice.size() - FDevice.pos();
    return int64_t(FSize - FPos) + std::max<int64_t>(device, 0);
}

} // namespace kel
