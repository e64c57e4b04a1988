#pragma once

// The fifth generation's downloads on the bulk out pipe: single command words and the batched
// bit-serial words of the logic image and the configuration.
//
// Notes on this unit:
//
// acquisition/kmewords.h: EFTDI, single command words and the 32 KB word buffer of the bit-serial
// downloads on pipe 0x02 (a logic bit is data, data with clock bit 31, data; a configuration bit
// four words with bit 1). Every failed write aborts pipe 0x02 and raises EFTDI; a message ending
// in ": " gets the status appended.

#include "platform/d3xx/ftd3xx.h"
#include "platform/exception.h"

#include <vector>

namespace kel {

// A failed bridge operation of the fifth-generation driver.
class EFTDI : public Exception
{
public:
    using Exception::Exception;
};

constexpr uint8_t KMEOutPipe = 0x02;

// Message, followed by the status when it ends in ": ".
QString FTDIMessage(const QString &Message, d3xx::FT_STATUS Status);

// Writes one 32-bit little-endian word alone; a failure aborts the out pipe and raises EFTDI.
void KMEWriteWord(d3xx::TFTD3XX &Lib, d3xx::FT_HANDLE Handle, uint32_t Word,
                  const QString &Message);

// Collects words in a 32 KB buffer and writes it whenever it is full.
class TKMEWordBuffer
{
public:
    static constexpr uint32_t Words = 8192;

    TKMEWordBuffer(d3xx::TFTD3XX &Lib, d3xx::FT_HANDLE Handle) : m_lib(Lib), m_handle(Handle) {}

    // FullMessage names a failed write of a full buffer.
    void Add(uint32_t Word, const QString &FullMessage);
    // Each bit most significant first as three words: data, data with the clock, data.
    void AddLogicByte(uint8_t Byte, const QString &FullMessage);
    // Each bit most significant first as four words with the configuration bit 1 set.
    void AddConfigWord(uint16_t Word, const QString &FullMessage);
    // Writes what was collected.
    void Flush(const QString &Message);
    uint32_t Position() const { return uint32_t(m_bytes.size()); }

private:
    void Write(const QString &Message);
    d3xx::TFTD3XX &m_lib;
    d3xx::FT_HANDLE m_handle;
    std::vector<uint8_t> m_bytes;
};

} // namespace kel
