#include "acquisition/kmewords.h"

namespace kel {

using namespace d3xx;

namespace {
constexpr uint32_t Clock = 0x80000000, Data = 0x40000000, ConfigBit = 0x2;

void Fail(TFTD3XX &Lib, FT_HANDLE Handle, const QString &Message, FT_STATUS Status)
{
    Lib.FT_AbortPipe(Handle, KMEOutPipe);
    throw EFTDI(FTDIMessage(Message, Status));
}
} // namespace

QString FTDIMessage(const QString &Message, FT_STATUS Status)
{
    return Message.endsWith(QLatin1String(": ")) ? Message + QString::number(Status) : Message;
}

void KMEWriteWord(TFTD3XX &Lib, FT_HANDLE Handle, uint32_t Word, const QString &Message)
{
    const uint8_t bytes[4] = {uint8_t(Word), uint8_t(Word >> 8), uint8_t(Word >> 16),
                              uint8_t(Word >> 24)};
    uint32_t written = 0;
    const FT_STATUS status = Lib.FT_WritePipe(Handle, KMEOutPipe, bytes, 4, written);
    if (FTFailed(status))
        Fail(Lib, Handle, Message, status);
}

void TKMEWordBuffer::Add(uint32_t Word, const QString &FullMessage)
{
    for (int s = 0; s < 32; s += 8)
        m_bytes.push_back(uint8_t(Word >> s));
    if (m_bytes.size() == Words * 4)
        Write(FullMessage);
}

void TKMEWordBuffer::AddLogicByte(uint8_t Byte, const QString &FullMessage)
{
    for (int b = 7; b >= 0; --b) {
        const uint32_t d = (Byte >> b) & 1 ? Data : 0;
        Add(d, FullMessage);
        Add(d | Clock, FullMessage);
        Add(d, FullMessage);
    }
}

void TKMEWordBuffer::AddConfigWord(uint16_t Word, const QString &FullMessage)
{
    for (int b = 15; b >= 0; --b) {
        const uint32_t d = ((Word >> b) & 1 ? Data : 0) | ConfigBit;
        Add(d, FullMessage);
        Add(d | Clock, FullMessage);
        Add(d | Clock, FullMessage);
        Add(d, FullMessage);
    }
}

void TKMEWordBuffer::Flush(const QString &Message)
{
    if (!m_bytes.empty())
        Write(Message);
}

void TKMEWordBuffer::Write(const QString &Message)
{
    uint32_t written = 0;
    const FT_STATUS status =
        m_lib.FT_WritePipe(m_handle, KMEOutPipe, m_bytes.data(), uint32_t(m_bytes.size()), written);
    m_bytes.clear();
    if (FTFailed(status))
        Fail(m_lib, m_handle, Message, status);
}

} // namespace kel
