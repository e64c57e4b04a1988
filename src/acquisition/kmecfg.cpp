#include "acquisition/kmecfg.h"

#include "acquisition/hwif.h"
#include "core/LAData.h"

#include <algorithm>

namespace kel {

namespace {

constexpr int32_t ReservedWords = 600;
constexpr uint32_t MemoryDepth = 0x7FFFF;

bool bit(uint64_t Mask, int N)
{
    return N < 64 && ((Mask >> N) & 1);
}

// Each value as six one-hot words, most significant nibble first, interleaved with the other.
void AddPair(Tfifo &Fifo, uint32_t First, uint32_t Second)
{
    for (int s = 20; s >= 0; s -= 4) {
        Fifo.Add(OneHotWord(First >> s));
        Fifo.Add(OneHotWord(Second >> s));
    }
}

// The trigger position for Depth at Prefill percent.
uint32_t PrefillOf(uint32_t Depth, uint8_t Prefill)
{
    if (Prefill == 0)
        return 1;
    if (Prefill >= 100)
        return Depth - 2;
    return uint32_t(uint64_t(Depth) * Prefill / 100);
}

} // namespace

uint16_t OneHotWord(uint32_t X)
{
    return uint16_t(1u << (X & 15));
}

uint32_t LowClearMask(int32_t N)
{
    return 0xFFFFFFFFu << std::clamp(N, 0, 31);
}

void TKMECFG::Compile()
{
    Fifo.Clear();
    Fifo.Reserve(ReservedWords);

    const TKMHW *driver = CurrentDriver ? CurrentDriver() : nullptr;
    uint32_t product = 0, serial = 0, capacity = 0;
    uint64_t number = 0;
    if (driver) {
        bool ok = false;
        const qlonglong value = driver->SerialNumber.trimmed().toLongLong(&ok, 10);
        serial = ok ? uint32_t(value) & 0xFFFF : 0;
        product = driver->DeviceId & 0xFFFF;
        number = driver->SerialValue;
        if (driver->LADataBuff)
            capacity = uint32_t(std::max(driver->LADataBuff->Capacity(), 0));
    }
    Fifo.Add(uint16_t(serial));
    Fifo.Add(uint16_t(product));
    Fifo.Add(0);
    Fifo.Add(0xCC00);
    Fifo.Add(uint16_t(number >> 32));
    Fifo.Add(uint16_t(number >> 16));
    Fifo.Add(uint16_t(number));

    CompileUnits();

    AddPair(Fifo, MemoryDepth, PrefillOf(MemoryDepth, Prefill));

    // A store smaller than one group of eight has no depth to offer (no wrap below zero).
    uint32_t depth = 0;
    if (Preview && capacity > 1000)
        depth = 125;
    else if (capacity >= 8)
        depth = (capacity - 8) >> 3;
    AddPair(Fifo, depth, Preview ? depth >> 1 : PrefillOf(depth, Prefill));

    switch (Channels) {
    case 18:
        for (int n = 8; n >= 0; --n) {
            Fifo.Add(bit(ChannelEnableMask, n + 9) ? 0xFF00 : 0);
            Fifo.Add(bit(ChannelEnableMask, n) ? 0xF0F0 : 0);
        }
        break;
    case 9:
    case 4:
        for (int n = Channels - 1; n >= 0; --n) {
            const bool on = bit(ChannelEnableMask, n);
            for (int pair = 0; pair < (Channels == 4 ? 2 : 1); ++pair) {
                Fifo.Add(!on ? 0 : FilterEnable ? 0xFF00 : 0xCCCC);
                Fifo.Add(!on ? 0 : FilterEnable ? 0xF0F0 : 0xAAAA);
            }
        }
        break;
    default:
        Fifo.Add(0);
        break;
    }

    FilterWidth = std::clamp(FilterWidth, 4, 32);
    const uint32_t filter = LowClearMask(FilterEnable ? FilterWidth - 1 : 3);
    for (int i = 0; i < Channels; ++i) {
        Fifo.Add(uint16_t(filter >> 16));
        Fifo.Add(uint16_t(filter));
    }
    Fifo.Add(0);
}

} // namespace kel
