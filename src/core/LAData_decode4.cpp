#include "core/LAData_decode.h"

namespace kel {

using namespace streamdecode;

// ---------------------------------------------------------------------------------------------
// 4 channels: four samples per clock; T counts samples and Ext clocks.

KEL_DECODE_INLINE bool TBackwardDecoder::Nibbles(int64_t High, int64_t Low)
{
    uint8_t data = 0;
    return Next(data) && Emit(data >> 4, High) && Emit(data & 15, Low);
}

KEL_DECODE_INLINE bool TBackwardDecoder::RawGroups()
{
    while (Groups > 0) {
        if (!Nibbles(T + 3, T + 2) || !Nibbles(T + 1, T))
            return false;
        if (--Groups > 0)
            T -= 4;
    }
    return true;
}

KEL_DECODE_INLINE void TBackwardDecoder::Run4()
{
    for (; More(); --Pos) {
        const uint8_t op = Raw[Pos];
        bool going = true;
        if (op < 0x40) {
            Ext = Ext * 64 + op;
        } else if (op < 0x80) {
            Groups = Groups * 32 + (op & 31);
            if (op & 0x20)
                going = Advance() && RawGroups();
        } else if (op < 0xC0) {
            going = Advance() && Emit(op & 15, T + ((op >> 4) & 3));
        } else if (op < 0xD0) {
            going = Advance() && Nibbles(T + ((op >> 2) & 3), T + (op & 3));
        } else if (op == 0xFC) {
            Ext = 0;
            Trigger = W + 1;
        } else if (op == 0xFD) {
            Groups = LongRawRun;
            Ext = 0;
            going = RawGroups();
        } else if (op == 0xFE) {
            going = Shift(Gap4);
            Groups = 0;
        } else {
            Ext = 0;
            Groups = 0;
        }
        if (!going)
            return;
    }
}

void TLADataBuff::Decode4ChStream(bool Preview, int32_t Skip)
{
    TBackwardDecoder decoder(*this, UnwrapStream(), Skip);
    decoder.Run4();
    TriggerIndex = decoder.TriggerIndex();
    PlaceStreamTrigger(decoder.LastWrite(), Preview);
}

} // namespace kel
