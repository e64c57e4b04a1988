#include "core/LAData_decode.h"

namespace kel {

using namespace streamdecode;

// ---------------------------------------------------------------------------------------------
// 18 channels: two data bytes per sample (bits 8-15, then 0-7), bits 16-17 in the opcode.

KEL_DECODE_INLINE bool TBackwardDecoder::Sample18(uint32_t High2)
{
    uint8_t high = 0;
    uint8_t low = 0;
    if (!Next(high) || !Next(low))
        return false;
    return Emit(int64_t(High2) << 16 | int64_t(high) << 8 | low, T);
}

KEL_DECODE_INLINE void TBackwardDecoder::Run18()
{
    for (; More(); --Pos) {
        const uint8_t op = Raw[Pos];
        if (op < 0x40) {
            Ext = Ext * 64 + op;
        } else if (op < 0x80) {
            Ext = Ext * 16 + ((op >> 2) & 15) + 1;
            if (!Sample18(op & 3))
                return;
            T -= Ext;
            Ext = 0;
        } else if (op < 0xC0) {
            for (const int shift : {0, 4, 2}) {
                if (!Sample18((op >> shift) & 3))
                    return;
                --T;
            }
            Ext = 0;
        } else if (op < 0xE0) {
            for (const int shift : {0, 2}) {
                if (!Sample18((op >> shift) & 3))
                    return;
                --T;
            }
            Ext = 0;
        } else if (op >= 0xE1 && op <= 0xE3) {
            Trigger = W - (op - 0xE1);
        } else if (op == 0xF0) {
            if (!Shift(Gap18))
                return;
        } else {
            Ext = 0;
        }
    }
}

void TLADataBuff::Decode18ChStream(bool Preview, int32_t Skip)
{
    TBackwardDecoder decoder(*this, UnwrapStream(), Skip);
    decoder.Run18();
    TriggerIndex = decoder.TriggerIndex();
    PlaceStreamTrigger(decoder.LastWrite(), Preview);
}

} // namespace kel
