#pragma once

// The record reader of the third-generation uploads: a byte window over the upload pipe
// from which fixed-size big-endian records are taken; and the merge step of the wide modes.

#include "core/LAData.h"
#include "platform/usb/usbif.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace kel {

class TKmcRecordReader
{
public:
    // Records of RecordBytes bytes, of which the low Bits bits are kept.
    TKmcRecordReader(TUSBIF &Usb, uint8_t Pipe, uint32_t Window, uint32_t RecordBytes, int Bits)
        : m_usb(Usb), m_pipe(Pipe), m_window(Window), m_recordBytes(RecordBytes),
          m_mask(Bits >= 64 ? ~0ULL : (1ULL << Bits) - 1), m_buffer(Window)
    {}

    // False at the end of data.
    bool Next(uint64_t &Record)
    {
        if (m_end - m_pos < m_recordBytes && !refill())
            return false;
        uint64_t v = 0;
        for (uint32_t i = 0; i < m_recordBytes; ++i)
            v = v << 8 | m_buffer[m_pos + i];
        m_pos += m_recordBytes;
        Record = v & m_mask;
        return true;
    }

private:
    bool refill()
    {
        const uint32_t kept = m_end - m_pos;
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, kept);
        m_pos = 0;
        m_end = kept;
        uint32_t got = m_usb.ReadPipe(m_pipe, m_window - kept, true, m_buffer.data() + kept);
        if (got == 0)
            got = m_usb.ReadPipe(m_pipe, m_window - kept, true, m_buffer.data() + kept);
        m_end += got;
        return m_end >= m_recordBytes;
    }

    TUSBIF &m_usb;
    uint8_t m_pipe;
    uint32_t m_window;
    uint32_t m_recordBytes;
    uint64_t m_mask;
    std::vector<uint8_t> m_buffer;
    uint32_t m_pos = 0;
    uint32_t m_end = 0;
};

// The merge step of the wide-mode upload walks: the low half of the last record is held
// until the next record shows whether it is written at its own time or continues the level.
struct TKmcPendingHalf
{
    bool Have = false;
    uint64_t State = 0;
    int64_t Time = 0;  // walk time of the record
    bool Flag = false; // the record carried the trigger

    void Hold(int64_t T, uint64_t S, bool F = false)
    {
        Time = T;
        State = S;
        Have = true;
        Flag = F;
    }
    // Appends the held half at Time * Scale.
    void Write(TLADataBuff &Store, int64_t Scale) const
    {
        Store.Append(Time * Scale, static_cast<int64_t>(State));
    }
    // The end of a walk: a half still held is written.
    void Finish(TLADataBuff &Store, int64_t Scale) const
    {
        if (Have)
            Write(Store, Scale);
    }
};

} // namespace kel
