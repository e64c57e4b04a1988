#pragma once

// The building blocks of a capture history file: NUL-terminated text lines, then one
// bit-packed record per transition (time distance from the first entry in TF bits, the
// masked channel states in DF bits above it, least significant byte first).
//
// Files are read and written in 128 KB blocks; a record (TF + DF up to 128 bits) is packed
// through a 128-bit value.

#include "core/savefile.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kel {

class Tcfg;

constexpr int32_t CapFileBlockSize = 131072;

// Bytes of one record: ceil((TF + DF) / 8).
inline int32_t CapRecordBytes(int32_t TF, int32_t DF)
{
    return (TF + DF + 7) / 8;
}

// Bytes past the last record that SplitCapRecords may read (their values are masked off).
constexpr size_t CapRecordSlack = 16;

// Splits Count records of CapRecordBytes(TF, DF) bytes at From into times (the low TF bits)
// and states (the DF bits above), one word load per record. From must be readable for
// CapRecordSlack bytes past the last record.
void SplitCapRecords(const uint8_t *From, int32_t TF, int32_t DF, size_t Count, int64_t *Times,
                     int64_t *States);

// Writes through a block buffer; every block goes out with one write. After a failed
// write nothing more is written and Failed() tells so.
class TCapFileWriter
{
public:
    explicit TCapFileWriter(QIODevice &Device, int32_t BlockSize = CapFileBlockSize);

    void PutByte(uint8_t Value);
    // The text's bytes, then a NUL.
    void PutText(const QByteArray &Text);
    // "[" + Name + "]", then each non-empty line of Section.
    void PutSection(const QString &Name, const Tcfg &Section);
    // T in TF bits (0..64), S in DF bits (0..64) above it.
    void PutRecord(int32_t TF, int32_t DF, uint64_t T, uint64_t S);
    // N records as PutRecord puts them: times Times[i] - First, states States[i].
    void PutRecords(int32_t TF, int32_t DF, int32_t N, const int64_t *Times, uint64_t First,
                    const uint64_t *States);
    // Writes the rest of the buffer; false when any write failed.
    bool Flush();
    bool Failed() const { return FFailed; }

private:
    QIODevice &FDevice;
    TWriteBehind FWriteBehind;
    std::vector<uint8_t> FBuffer; // the block and room for a record's whole-word store
    size_t FBlock = 0;
    size_t FUsed = 0;
    bool FFailed = false;
};

// Reads through a block buffer. At the end of the file or after a read error GetByte
// gives 0 and Short() becomes true.
class TCapFileReader
{
public:
    explicit TCapFileReader(QIODevice &Device, int32_t BlockSize = CapFileBlockSize);

    uint8_t GetByte();
    // Bytes up to a NUL (not included); false when no NUL came within MaxLength bytes.
    bool GetText(QByteArray &Text, int32_t MaxLength);
    void GetRecord(int32_t TF, int32_t DF, uint64_t &T, uint64_t &S);
    // Up to N records into Times and States as GetRecord gives them; returns how many whole
    // records were read (fewer only at the end of the file).
    int32_t GetRecords(int32_t TF, int32_t DF, int32_t N, int64_t *Times, int64_t *States);
    // Bytes taken so far.
    int64_t Position() const { return FTaken; }
    bool Short() const { return FShort; }

private:
    QIODevice &FDevice;
    std::vector<uint8_t> FBuffer; // the block and 16 bytes that records may be loaded over
    size_t FBlock = 0;
    size_t FFill = 0;
    size_t FNext = 0;
    int64_t FTaken = 0;
    bool FShort = false;
};

// The value of Name in "name=value" lines; Default when missing or " ".
QString GetCapValue(const QStringList &Lines, const QString &Name, const QString &Default);
// The lines after "[" + Name + "]" up to the next line starting with "[".
void GetCapSection(const QStringList &Lines, const QString &Name, Tcfg &Section);

} // namespace kel
