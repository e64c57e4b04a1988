#include "decoding/sigtypeparse_store.h"

#include "core/shellglobals.h"

#include <bit>

namespace kel {

namespace {
constexpr uint64_t kTypeMask = uint64_t(0xFF) << 56;

void SetFlags(TParsedRecord &R, uint8_t Flags)
{
    R.head = (R.head & ~kTypeMask) | (uint64_t(Flags) << 56);
}

QString FieldNo(int32_t Count)
{
    return QStringLiteral(" in field #") + QString::number(Count);
}

uint8_t FlagsOfType(uint8_t Type)
{
    switch (Type) {
    case PREC_FIELD:
        return PRF_FIELD;
    case PREC_FIELDIDLE:
        return PRF_FIELDIDLE;
    case PREC_FRAMESTART:
        return PRF_FRAMESTART;
    case PREC_FRAMEIDLE:
        return PRF_FRAMEIDLE;
    default:
        return 0;
    }
}

// Adds a chunk when the chunks hold no room for entry Count.
template <typename T>
void Grow(std::vector<std::vector<T>> &Chunks, int32_t Count, int64_t Cost, int64_t &Budget)
{
    if (int64_t(Chunks.size()) * PSTORE_CHUNK_RECORDS > Count)
        return;
    if (Budget < Cost || int32_t(Chunks.size()) >= PSTORE_MAX_CHUNKS)
        throw EParseOutOfMemory();
    Budget -= Cost;
    Chunks.emplace_back().reserve(PSTORE_CHUNK_RECORDS);
}

template <typename T> void TrimChunks(std::vector<std::vector<T>> &Chunks, int32_t Count)
{
    const size_t keep = size_t(Count / PSTORE_CHUNK_RECORDS) + 1;
    if (Chunks.size() > keep)
        Chunks.resize(keep);
    if (Chunks.size() == keep) {
        Chunks.back().resize(size_t(Count % PSTORE_CHUNK_RECORDS));
        Chunks.back().shrink_to_fit();
    }
}
} // namespace

void TParsedStore::Clear()
{
    m_records.clear();
    m_frames.clear();
    RecordCount = FrameCount = RecordStep = FrameStep = 0;
}

TParsedRecord &TParsedStore::Last()
{
    const int32_t n = RecordCount - 1;
    return m_records[size_t(n / PSTORE_CHUNK_RECORDS)][size_t(n % PSTORE_CHUNK_RECORDS)];
}

void TParsedStore::AddFrame(int32_t RecordNo)
{
    Grow(m_frames, FrameCount, PSTORE_FRAME_CHUNK_BYTES, Budget);
    m_frames.back().push_back(RecordNo);
    ++FrameCount;
}

void TParsedStore::Append(const TParsedRecord &Record)
{
    Grow(m_records, RecordCount, PSTORE_RECORD_CHUNK_BYTES, Budget);
    if (Record.Type() == PRF_FRAMESTART)
        AddFrame(RecordCount);
    m_records.back().push_back(Record);
    ++RecordCount;
}

bool TParsedStore::Store(const TParsedRecord &Record, QString &Error)
{
    const uint8_t type = Record.Type();
    if (type == PREC_CONTROL) {
        switch (Record.Code()) {
        case 0:
            StopCaptureRequested = true;
            break;
        case 1:
            DiscardCaptureRequested = true;
            break;
        case 2:
            KeepCaptureRequested = true;
            break;
        default:
            break;
        }
        return true;
    }
    TParsedRecord r = Record;
    if (type == PREC_END) {
        if (RecordCount == 0 || r.time < Last().time)
            return true;
        r.Set(r.Value(), PREC_NOFORMAT, PRF_ENDMARK, r.time);
    } else {
        const uint8_t flags = FlagsOfType(type);
        if (flags == 0) {
            Error = QStringLiteral("Unknown field type: ") + QString::number(type) +
                    FieldNo(RecordCount);
            return false;
        }
        if (r.Code() >= FormatCount) {
            Error = QStringLiteral("Invalid field format number: ") + QString::number(r.Code()) +
                    FieldNo(RecordCount);
            return false;
        }
        SetFlags(r, flags);
        const bool idle = (flags & (PRF_FIELDIDLE | PRF_FRAMEIDLE)) != 0;
        if (RecordCount > 0) {
            TParsedRecord &last = Last();
            const uint8_t f = last.Type();
            const QString times = QString::number(r.time) + QStringLiteral(") ");
            if (r.time < last.time) {
                Error = QStringLiteral("Current time (") + times +
                        QStringLiteral("< previous time (") + QString::number(last.time) +
                        QStringLiteral(")") + FieldNo(RecordCount);
                return false;
            }
            if (r.time == last.time) {
                if (idle) {
                    SetFlags(last, f | flags);
                    return true;
                }
                if (f & (PRF_FIELD | PRF_FRAMESTART)) {
                    Error = QStringLiteral("Current time (") + times +
                            QStringLiteral("= previous time (") + QString::number(last.time) +
                            QStringLiteral(")") + FieldNo(RecordCount);
                    return false;
                }
                const uint8_t now = (f & PRF_FRAMEIDLE) ? PRF_FRAMESTART : flags;
                last.Set(r.Value(), r.Code(), now, last.time);
                if (now == PRF_FRAMESTART)
                    AddFrame(RecordCount - 1);
                return true;
            }
            if ((f & PRF_FRAMEIDLE) && idle)
                return true;
            if ((f & 3) == PRF_FIELDIDLE) {
                if (flags == PRF_FIELDIDLE)
                    return true;
                if (flags == PRF_FRAMESTART)
                    SetFlags(last, f | PRF_FRAMEIDLE);
            }
        }
    }
    Append(r);
    return RecordLimit < 0 || RecordCount <= RecordLimit;
}

void TParsedStore::MarkLastFailed()
{
    if (RecordCount > 0)
        SetFlags(Last(), PRF_FAILED);
}

void TParsedStore::Trim()
{
    TrimChunks(m_records, RecordCount);
    TrimChunks(m_frames, FrameCount);
    RecordStep = int32_t(std::bit_floor(uint32_t(RecordCount)));
    FrameStep = int32_t(std::bit_floor(uint32_t(FrameCount)));
}

} // namespace kel
