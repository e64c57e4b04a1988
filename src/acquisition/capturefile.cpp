#include "acquisition/capturefile.h"

#include "core/cfgclass.h"

#include <algorithm>

namespace kel {

namespace {

using u128 = unsigned __int128;

u128 lowBits(uint64_t Value, int32_t Bits)
{
    return Bits >= 64 ? u128(Value) : u128(Value & ((uint64_t(1) << Bits) - 1));
}

} // namespace

TCapFileWriter::TCapFileWriter(QIODevice &Device, int32_t BlockSize)
    : FDevice(Device), FBuffer(size_t(std::max(BlockSize, 1)))
{}

void TCapFileWriter::PutByte(uint8_t Value)
{
    FBuffer[FUsed++] = Value;
    if (FUsed == FBuffer.size())
        Flush();
}

void TCapFileWriter::PutText(const QByteArray &Text)
{
    for (const char c : Text)
        PutByte(uint8_t(c));
    PutByte(0);
}

void TCapFileWriter::PutSection(const QString &Name, const Tcfg &Section)
{
    PutText(('[' + Name + ']').toUtf8());
    for (const QString &line : Section.Lines())
        if (!line.isEmpty())
            PutText(line.toUtf8());
}

void TCapFileWriter::PutRecord(int32_t TF, int32_t DF, uint64_t T, uint64_t S)
{
    const u128 v = lowBits(T, TF) | (lowBits(S, DF) << TF);
    const int32_t n = CapRecordBytes(TF, DF);
    for (int32_t i = 0; i < n; ++i)
        PutByte(uint8_t(v >> (8 * i)));
}

bool TCapFileWriter::Flush()
{
    if (FUsed > 0 && !FFailed)
        FFailed = FDevice.write(reinterpret_cast<const char *>(FBuffer.data()), qint64(FUsed)) !=
                  qint64(FUsed);
    FUsed = 0;
    return !FFailed;
}

TCapFileReader::TCapFileReader(QIODevice &Device, int32_t BlockSize)
    : FDevice(Device), FBuffer(size_t(std::max(BlockSize, 1)))
{}

uint8_t TCapFileReader::GetByte()
{
    if (FNext >= FFill) {
        FNext = FFill = 0;
        if (!FShort) {
            const qint64 got =
                FDevice.read(reinterpret_cast<char *>(FBuffer.data()), qint64(FBuffer.size()));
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

void TCapFileReader::GetRecord(int32_t TF, int32_t DF, uint64_t &T, uint64_t &S)
{
    u128 v = 0;
    const int32_t n = CapRecordBytes(TF, DF);
    for (int32_t i = 0; i < n; ++i)
        v |= u128(GetByte()) << (8 * i);
    T = uint64_t(lowBits(uint64_t(v), TF));
    S = uint64_t(lowBits(uint64_t(v >> TF), DF));
}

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
    for (++i; i < Lines.size() && !Lines[i].startsWith(u'['); ++i)
        if (!Lines[i].isEmpty())
            Section.AddLine(Lines[i]);
}

} // namespace kel
