#include "platform/d3xx/ftd3xx.h"

#include <array>

namespace kel {

void GetStringDescriptorText(TFTD3XX &Lib, FT_HANDLE Handle, uint8_t Index, QString &Text)
{
    Text.clear();
    std::array<uint8_t, 516> block{};
    uint32_t transferred = 0;
    if (FTFailed(Lib.FT_GetStringDescriptor(Handle, Index, block.data(), uint32_t(block.size()),
                                            transferred)))
        return;
    // The first byte is the descriptor's length; UTF-16 characters follow from byte 2 and the
    // word at length / 2 ends the text. A length of at most 255 stays inside the block.
    const uint32_t end = block[0] / 2;
    for (uint32_t w = 1; w < end; ++w) {
        const char16_t c = char16_t(block[2 * w] | (block[2 * w + 1] << 8));
        if (c == 0)
            break;
        Text.append(QChar(c));
    }
}

} // namespace kel
