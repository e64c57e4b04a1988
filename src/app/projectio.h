#pragma once

#include "core/savefile.h"
#include "platform/exception.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

class QIODevice;

namespace kel {

// A project file that cannot be written or read as it stands.
class EProjectFileError : public Exception
{
public:
    using Exception::Exception;
};

// Block size of the project file's output and input buffers.
constexpr int32_t ProjectBlockBytes = 0x20000;

// Buffered output of a project file: NUL-ended lines and raw record bytes. A full block is
// written at once; Flush writes the rest. Raises EProjectFileError when the device fails.
// WriteBehind starts the disk writes as the file grows, for a file to be synced.
class TProjectOutput
{
public:
    explicit TProjectOutput(QIODevice &Device, int32_t BlockBytes = ProjectBlockBytes,
                            bool WriteBehind = true);

    // The line as UTF-8 and one 0x00; NUL characters inside the text are dropped.
    void WriteLine(const QString &Line);
    void WriteBytes(const uint8_t *Data, int64_t Count);
    void Flush();

private:
    void writeBlock();

    QIODevice &FDevice;
    TWriteBehind FWriteBehind;
    std::vector<uint8_t> FBuffer;
    size_t FUsed = 0;
};

// Buffered input of a project file. Every read goes into the block buffer at the place of its
// file offset within a cache line: the kernel's copy into a destination 1 to 31 bytes past that
// place runs about ten times slower on some processors.
class TProjectInput
{
public:
    explicit TProjectInput(QIODevice &Device, int32_t BlockBytes = ProjectBlockBytes);

    // The bytes up to the next 0x00 or the end of the file (empty there). Raises
    // EProjectFileError for a line longer than MaxLineBytes (not a project file).
    QByteArray ReadLine();
    // The next whole units of Unit bytes (1 to MaxUnitBytes), at most Want bytes and at least
    // one unit: their bytes in the buffer, readable for TakeSlack bytes past the last one and
    // valid until the next read, and their number in Got. nullptr (Got 0) when the file ends
    // before a whole unit.
    const uint8_t *Take(int64_t Want, int32_t Unit, int64_t &Got);
    // Bytes not read yet.
    int64_t BytesLeft() const;
    bool AtEnd() const { return BytesLeft() == 0; }

    static constexpr int64_t MaxLineBytes = 64 * 1024 * 1024;
    static constexpr int32_t MaxUnitBytes = 64;
    static constexpr int32_t TakeSlack = 16;

private:
    // One read after the bytes held (fewer than MaxUnitBytes); false at the end of the file.
    bool fill();

    QIODevice &FDevice;
    size_t FBlock;
    std::vector<uint8_t> FStorage;
    uint8_t *FBuffer; // FStorage's first cache line
    size_t FPos = 0;
    size_t FSize = 0;
};

} // namespace kel
