#pragma once

#include "decoding/parserman.h"
#include "platform/exception.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace kel {

// Flags that replace the type byte of a stored record.
constexpr uint8_t PRF_ENDMARK = 0; // with code 255
constexpr uint8_t PRF_FIELDIDLE = 1;
constexpr uint8_t PRF_FRAMEIDLE = 2;
constexpr uint8_t PRF_FIELD = 4;
constexpr uint8_t PRF_FRAMESTART = 8;
// The flags byte of the last record of a run that raised.
constexpr uint8_t PRF_FAILED = 255;

constexpr int32_t PSTORE_CHUNK_RECORDS = 262144;
constexpr int32_t PSTORE_MAX_CHUNKS = 512;
constexpr int64_t PSTORE_RECORD_CHUNK_BYTES = int64_t(PSTORE_CHUNK_RECORDS) * 16;
constexpr int64_t PSTORE_FRAME_CHUNK_BYTES = int64_t(PSTORE_CHUNK_RECORDS) * 4;

// Raised when the memory budget of a decode run is spent.
class EParseOutOfMemory : public Exception
{
public:
    EParseOutOfMemory() : Exception(QStringLiteral("Out of memory")) {}
};

// True for the records that hold a field or start a frame.
inline bool IsDataRecord(const TParsedRecord &R)
{
    return (R.Type() & 0xCC) != 0;
}

// The decoded records of a parsed signal in fixed chunks (nothing already stored is ever
// copied again) with an index of the records that start frames.
class TParsedStore
{
public:
    void Clear();
    // Enters one decoder output record; false ends the run (with Error set unless the preview
    // record limit was passed). Raises EParseOutOfMemory when the budget is spent.
    bool Store(const TParsedRecord &Record, QString &Error);
    // Frees the chunk space past the last record and computes the search steps.
    void Trim();
    // Marks the last record of a run that raised.
    void MarkLastFailed();

    const TParsedRecord &Record(int32_t N) const
    {
        return m_records[size_t(N / PSTORE_CHUNK_RECORDS)][size_t(N % PSTORE_CHUNK_RECORDS)];
    }
    int32_t FrameRecord(int32_t K) const
    {
        return m_frames[size_t(K / PSTORE_CHUNK_RECORDS)][size_t(K % PSTORE_CHUNK_RECORDS)];
    }
    int32_t RecordChunkCount() const { return int32_t(m_records.size()); }
    int32_t ChunkSize(int32_t C) const { return int32_t(m_records.at(size_t(C)).size()); }

    int32_t RecordCount = 0;
    int32_t FrameCount = 0;
    int32_t RecordStep = 0;
    int32_t FrameStep = 0;
    int64_t Budget = 0;
    int32_t FormatCount = 0;
    // Preview runs end once more records than this are stored; below 0: no limit.
    int64_t RecordLimit = -1;

private:
    TParsedRecord &Last();
    void Append(const TParsedRecord &Record);
    void AddFrame(int32_t RecordNo);

    std::vector<std::vector<TParsedRecord>> m_records;
    std::vector<std::vector<int32_t>> m_frames;
};

} // namespace kel
