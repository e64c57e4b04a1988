/*
 * Packs capture records into blocks of bytes and unpacks them again, and looks up values and
 * sections in lists of text lines. The writer gathers everything in one buffer and sends it out
 * when a block is full; between calls FUsed stays below FBlock, which the whole-word stores count
 * on. The caller must end with Flush, as no destructor writes the rest. The reader refills only in
 * GetByte, while GetRecords splits whole records straight from the buffer. Both sides must use the
 * same TF and DF, since the records do not carry them.
 */
#include "acquisition/capturefile.h"

#include "core/cfgclass.h"
#include "core/savefile.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kel {

namespace {

using u128 = unsigned __int128;

// 64 bits need their own case because shifting a 64-bit value by 64 is undefined. The result is
// 128 bits wide so that callers can shift it up by as much as 64 without losing bits.
u128 lowBits(uint64_t Value, int32_t Bits)
{
    return Bits >= 64 ? u128(Value) : u128(Value & ((uint64_t(1) << Bits) - 1));
}

template <typename TWord> TWord lowMask(int32_t Bits)
{
    return Bits >= int32_t(sizeof(TWord) * 8) ? ~TWord(0) : (TWord(1) << Bits) - 1;
}

// Count records of Bytes bytes each from From, loaded as one little-endian word each.
template <typename TWord>
void splitRecords(const uint8_t *From, int32_t Bytes, int32_t TF, int32_t DF, size_t Count,
                  int64_t *Times, int64_t *States)
{
    // The fields end inside the record: bits of the next one are never taken.
    const TWord time = lowMask<TWord>(TF);
    const TWord state = lowMask<TWord>(DF);
    // A time field of the whole word leaves no room for states.
    const int32_t shift = std::min<int32_t>(TF, int32_t(sizeof(TWord) * 8) - 1);
    const TWord above = TF >= int32_t(sizeof(TWord) * 8) ? TWord(0) : state;
    for (size_t i = 0; i < Count; ++i, From += Bytes) {
        TWord v;
        // Loads a whole word whatever Bytes is. With TF 20 and DF 16 a record has 5 bytes, so the
        // 8-byte load also takes in 3 bytes of what follows, and the masks drop them.
        std::memcpy(&v, From, sizeof v);
        Times[i] = int64_t(uint64_t(v & time));
        States[i] = int64_t(uint64_t((v >> shift) & above));
    }
}

} // namespace

void SplitCapRecords(const uint8_t *From, int32_t TF, int32_t DF, size_t Count, int64_t *Times,
                     int64_t *States)
{
    const int32_t bytes = CapRecordBytes(TF, DF);
    if constexpr (std::endian::native == std::endian::little) {
        // Up to 8 bytes, so up to 64 bits, fit the faster 64-bit word; longer records need the
        // 128-bit one.
        if (bytes <= 8)
            splitRecords<uint64_t>(From, bytes, TF, DF, Count, Times, States);
        else
            splitRecords<u128>(From, bytes, TF, DF, Count, Times, States);
    } else {
        // On other hosts a word load would reverse the bytes, so each record is put together byte
        // by byte, lowest first.
        for (size_t i = 0; i < Count; ++i) {
            u128 v = 0;
            for (int32_t b = 0; b < bytes; ++b)
                v |= u128(From[i * size_t(bytes) + size_t(b)]) << (8 * b);
            Times[i] = int64_t(uint64_t(lowBits(uint64_t(v), TF)));
            States[i] = int64_t(uint64_t(lowBits(uint64_t(v >> TF), DF)));
        }
    }
}

// A block size below 1 becomes 1. The slack is not part of FBlock, so it never delays a flush.
TCapFileWriter::TCapFileWriter(QIODevice &Device, int32_t BlockSize)
    : FDevice(Device), FWriteBehind(Device),
      FBuffer(size_t(std::max(BlockSize, 1)) + CapRecordSlack),
      FBlock(size_t(std::max(BlockSize, 1)))
{}

void TCapFileWriter::PutByte(uint8_t Value)
{
    FBuffer[FUsed++] = Value;
    if (FUsed >= FBlock)
        Flush();
}

// The text must hold no NUL itself, or GetText would end it there and take the rest for another
// text.
void TCapFileWriter::PutText(const QByteArray &Text)
{
    for (const char c : Text)
        PutByte(uint8_t(c));
    PutByte(0);
}

// A line of Section that starts with "[" would end the section early when GetCapSection reads it
// back.
void TCapFileWriter::PutSection(const QString &Name, const Tcfg &Section)
{
    PutText(('[' + Name + ']').toUtf8());
    for (const QString &line : Section.Lines())
        if (!line.isEmpty())
            PutText(line.toUtf8());
}

void TCapFileWriter::PutRecord(int32_t TF, int32_t DF, uint64_t T, uint64_t S)
{
    // The whole record with one store into the slack past the used bytes (the buffer ends
    // CapRecordSlack bytes beyond the block, and fewer than a block are ever held); only its
    // bytes count as used.
    uint8_t *to = FBuffer.data() + FUsed;
    // With TF 20, DF 12, T 5 and S 3 the value is 5 | 3 << 20 = 0x300005. All 8 bytes are stored
    // but FUsed grows by 4, so the next record overwrites the surplus.
    if (TF + DF <= 64) {
        const uint64_t v = uint64_t(lowBits(T, TF) | (lowBits(S, DF) << TF));
        std::memcpy(to, &v, sizeof v);
    } else {
        const u128 v = lowBits(T, TF) | (lowBits(S, DF) << TF);
        std::memcpy(to, &v, sizeof v);
    }
    FUsed += size_t(CapRecordBytes(TF, DF));
    if (FUsed >= FBlock)
        Flush();
}

void TCapFileWriter::PutRecords(int32_t TF, int32_t DF, int32_t N, const int64_t *Times,
                                uint64_t First, const uint64_t *States)
{
    const size_t bytes = size_t(CapRecordBytes(TF, DF));
    // Records wider than 64 bits do not fit the single-word loop below, and a size of 0 would make
    // it divide by zero.
    if (TF + DF > 64 || bytes == 0) {
        for (int32_t i = 0; i < N; ++i)
            PutRecord(TF, DF, uint64_t(Times[i]) - First, States[i]);
        return;
    }
    const uint64_t time = lowMask<uint64_t>(TF);
    const uint64_t state = lowMask<uint64_t>(DF);
    // A time field of the whole word leaves no room for states (state is 0 then).
    const int32_t shift = std::min(TF, 63);
    // With 131070 of 131072 bytes used and 5-byte records, fit is (2 + 4) / 5 = 1, and the block
    // goes out with 131075 bytes. As FUsed is below FBlock here, fit is at least 1 and the loop
    // always advances.
    for (int32_t i = 0; i < N;) {
        // The records up to the one that fills the block, each with one word store into the
        // slack past the used bytes, as PutRecord stores them.
        const int32_t fit =
            int32_t(std::min<size_t>(size_t(N - i), (FBlock - FUsed + bytes - 1) / bytes));
        uint8_t *to = FBuffer.data() + FUsed;
        for (int32_t k = 0; k < fit; ++k, to += bytes) {
            const uint64_t v =
                ((uint64_t(Times[i + k]) - First) & time) | ((States[i + k] & state) << shift);
            std::memcpy(to, &v, sizeof v);
        }
        FUsed += size_t(fit) * bytes;
        i += fit;
        if (FUsed >= FBlock)
            Flush();
    }
}

// The buffer is emptied even after a failure. Its bytes are lost then, but later puts still have
// room and cannot run past the end.
bool TCapFileWriter::Flush()
{
    if (FUsed > 0 && !FFailed) {
        FFailed =
            !WriteFully(FDevice, reinterpret_cast<const char *>(FBuffer.data()), qint64(FUsed));
        if (!FFailed)
            FWriteBehind.Wrote(int64_t(FUsed));
    }
    FUsed = 0;
    return !FFailed;
}

TCapFileReader::TCapFileReader(QIODevice &Device, int32_t BlockSize)
    : FDevice(Device), FBuffer(size_t(std::max(BlockSize, 1)) + CapRecordSlack),
      FBlock(size_t(std::max(BlockSize, 1)))
{}

uint8_t TCapFileReader::GetByte()
{
    // Refills only when every buffered byte is taken. A read that gives nothing, at the end or on
    // an error, sets FShort for good, and the device is not read again.
    if (FNext >= FFill) {
        FNext = FFill = 0;
        if (!FShort) {
            const qint64 got =
                FDevice.read(reinterpret_cast<char *>(FBuffer.data()), qint64(FBlock));
            if (got > 0)
                FFill = size_t(got);
        }
        if (FFill == 0) {
            FShort = true;
            return 0;
        }
    }
    ++FTaken;
    return FBuffer[FNext++];
}

// The NUL may follow exactly MaxLength bytes, hence the <= in the loop. On false the bytes read so
// far are in Text and stay taken from the file.
bool TCapFileReader::GetText(QByteArray &Text, int32_t MaxLength)
{
    Text.clear();
    for (int32_t i = 0; i <= MaxLength; ++i) {
        const uint8_t b = GetByte();
        if (FShort)
            return false;
        if (b == 0)
            return true;
        Text.append(char(b));
    }
    return false;
}

// If the file ends inside the record, the missing bytes count as 0, so the caller must check
// Short() before using T and S.
void TCapFileReader::GetRecord(int32_t TF, int32_t DF, uint64_t &T, uint64_t &S)
{
    u128 v = 0;
    const int32_t n = CapRecordBytes(TF, DF);
    for (int32_t i = 0; i < n; ++i)
        v |= u128(GetByte()) << (8 * i);
    T = uint64_t(lowBits(uint64_t(v), TF));
    S = uint64_t(lowBits(uint64_t(v >> TF), DF));
}

int32_t TCapFileReader::GetRecords(int32_t TF, int32_t DF, int32_t N, int64_t *Times,
                                   int64_t *States)
{
    const int32_t bytes = CapRecordBytes(TF, DF);
    int32_t done = 0;
    while (done < N && !FShort) {
        // A record of 0 bytes takes nothing from the file, so all the remaining ones count as
        // whole and come out as zeros.
        const size_t whole = bytes > 0 ? (FFill - FNext) / size_t(bytes) : size_t(N - done);
        if (whole == 0) {
            // A record across the block end, or the block used up: byte by byte, refilling.
            uint64_t t = 0;
            uint64_t s = 0;
            GetRecord(TF, DF, t, s);
            // A record cut off by the end of the file is not counted, though Position() includes
            // the bytes taken from it.
            if (FShort)
                break;
            Times[done] = int64_t(t);
            States[done] = int64_t(s);
            ++done;
            continue;
        }
        const size_t n = std::min(whole, size_t(N - done));
        SplitCapRecords(FBuffer.data() + FNext, TF, DF, n, Times + done, States + done);
        FNext += n * size_t(bytes);
        FTaken += int64_t(n * size_t(bytes));
        done += int32_t(n);
    }
    return done;
}

// The first line with the name decides, even if its value is empty and gives Default. Only the
// first "=" splits, so "a=b=c" gives "b=c" for "a".
QString GetCapValue(const QStringList &Lines, const QString &Name, const QString &Default)
{
    for (const QString &line : Lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        const QString value = line.mid(eq + 1);
        return (value.isEmpty() || value == QLatin1String(" ")) ? Default : value;
    }
    return Default;
}

void GetCapSection(const QStringList &Lines, const QString &Name, Tcfg &Section)
{
    const QString head = '[' + Name + ']';
    qsizetype i = 0;
    while (i < Lines.size() && Lines[i].compare(head, Qt::CaseInsensitive) != 0)
        ++i;
    // The first step skips the heading itself. Without a heading, i is already at the end and
    // nothing is added.
    for (++i; i < Lines.size() && !Lines[i].startsWith(u'['); ++i)
        if (!Lines[i].isEmpty())
            Section.AddLine(Lines[i]);
}

} // namespace kel
