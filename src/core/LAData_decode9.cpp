#include "core/LAData_decode.h"

namespace kel {

using namespace streamdecode;

// ---------------------------------------------------------------------------------------------
// 9 channels: one data byte per sample (bits 0-7), bit 8 in bit 0 of the group's opcode.

KEL_DECODE_INLINE bool TBackwardDecoder::Group9(uint8_t Op, int Samples)
{
    const int64_t high = int64_t(Op & 1) << 8;
    for (int i = 0; i < Samples; ++i) {
        uint8_t data = 0;
        if (i > 0)
            --T;
        if (!Next(data) || !Emit(high | data, T))
            return false;
    }
    T = (T & ~int64_t(1)) - 2 * int64_t(Ext);
    Ext = 0;
    return true;
}

KEL_DECODE_INLINE void TBackwardDecoder::Run9()
{
    for (; More(); --Pos) {
        const uint8_t op = Raw[Pos];
        bool going = true;
        if (op < 0x40) {
            Ext = Ext * 64 + op;
        } else if (op < 0x60) {
            Ext = Ext * 8 + ((op >> 2) & 7) + 1;
            if (op & 2)
                ++T;
            going = Group9(op, 1);
        } else if (op < 0x80) {
            Ext = Ext * 8 + ((op >> 2) & 7) + 1;
            going = Group9(op, 2);
        } else if (op < 0xC0) {
            Ext = 1;
            going = Group9(op, 6);
        } else if (op < 0xE0) {
            Ext = 1;
            going = Group9(op, 4);
        } else if (op < 0xF0) {
            Trigger = W - (op & 15);
        } else if (op == 0xF0) {
            going = Shift(Gap9);
        } else {
            Ext = 0;
        }
        if (!going)
            return;
    }
}

void TLADataBuff::Decode9ChStream(bool Preview, int32_t Skip)
{
    TBackwardDecoder decoder(*this, UnwrapStream(), Skip);
    decoder.Run9();
    TriggerIndex = decoder.TriggerIndex();
    PlaceStreamTrigger(decoder.LastWrite(), Preview);
}

} // namespace kel
