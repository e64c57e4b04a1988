#include "acquisition/kmccfg.h"

#include "acquisition/hwif.h"
#include "core/cfgclass.h"
#include "core/cfgnumber.h"

#include <algorithm>

namespace kel {

namespace {

constexpr int32_t ReservedWords = 600;

bool bit(uint64_t Mask, int N)
{
    return N < 64 && ((Mask >> N) & 1);
}

} // namespace

TKMCCFG::TKMCCFG(uint8_t ModeNo) : Mode(ModeNo)
{
    // Not virtual here: a variant's constructor applies its own defaults.
    TKMCCFG::Defaults();
}

void TKMCCFG::Defaults()
{
    Reset(1, 100, 50, 0, 165, 165, 0, ~0ULL, 0);
}

void TKMCCFG::Reset(uint8_t EarlyTrig, uint8_t BufferPercent, uint8_t PrefillPercent,
                    uint32_t Further, int32_t Dac1Value, int32_t Dac2Value, int32_t, uint64_t MaskA,
                    uint64_t EnableMask)
{
    for (TKMCMATCH &m : Match)
        m.Reset();
    for (TKMCPROD &p : Prod)
        p.Reset();
    for (TKMCSEQ &s : Seq)
        s.Clear();
    Sum.Reset();
    Gate.Reset();
    EarlyTrigger = EarlyTrig;
    BufferSize = BufferPercent;
    Prefill = PrefillPercent;
    FurtherValue = Further;
    Dac1 = Dac1Value;
    Dac2 = Dac2Value;
    ChannelMaskA = MaskA;
    ChannelEnableMask = EnableMask;
}

void TKMCCFG::SetMatch(int32_t Unit, int32_t Kind, uint64_t Value, uint64_t Mask, uint64_t Count,
                       uint64_t)
{
    if (Unit < 0 || Unit > 7)
        return;
    TKMCMATCH &m = Match[Unit];
    m.Mode = 1;
    m.Kind = Kind;
    m.Value = Value;
    m.Mask = Kind == 3 ? Value : Mask;
    m.CountA = m.CountB = static_cast<int32_t>(static_cast<uint32_t>(Count));
}

void TKMCCFG::SetProduct(int32_t Term, uint16_t Selection, uint8_t Flag)
{
    if (Term < 0 || Term > 7)
        return;
    Prod[Term].Selection = Selection;
    Prod[Term].Flag = Flag;
}

void TKMCCFG::SetSumInputs(uint16_t Flags)
{
    Sum.Inputs = Flags;
}

void TKMCCFG::LoadFromCfg(const Tcfg &Cfg)
{
    Defaults();
    BufferSize = ReadCfgInt<uint8_t>(Cfg, QStringLiteral("bsize"), BufferSize);
    Prefill = ReadCfgInt<uint8_t>(Cfg, QStringLiteral("prefill"), Prefill);
    ChannelEnableMask = static_cast<uint64_t>(
        Cfg.ReadInt64(QStringLiteral("chenmask"), static_cast<int64_t>(ChannelEnableMask)));
    EarlyTrigger = ReadCfgInt<uint8_t>(Cfg, QStringLiteral("etrig"), EarlyTrigger);
    Dac1 = ReadCfgInt<int32_t>(Cfg, QStringLiteral("dac1"), Dac1);
    Dac2 = ReadCfgInt<int32_t>(Cfg, QStringLiteral("dac2"), Dac2);
    FilterEnable = ReadCfgInt<uint8_t>(Cfg, QStringLiteral("fltren"), FilterEnable);
    FilterWidth = ReadCfgInt<int32_t>(Cfg, QStringLiteral("fltrw"), FilterWidth);
}

void TKMCCFG::SaveToCfg(Tcfg &Cfg) const
{
    Cfg.AddInt64(QStringLiteral("bsize"), BufferSize);
    Cfg.AddInt64(QStringLiteral("prefill"), Prefill);
    Cfg.AddInt64(QStringLiteral("chenmask"), static_cast<int64_t>(ChannelEnableMask));
    Cfg.AddInt64(QStringLiteral("etrig"), EarlyTrigger);
    Cfg.AddInt64(QStringLiteral("dac1"), Dac1);
    Cfg.AddInt64(QStringLiteral("dac2"), Dac2);
    Cfg.AddInt64(QStringLiteral("fltren"), FilterEnable);
    Cfg.AddInt64(QStringLiteral("fltrw"), FilterWidth);
}

void TKMCCFG::CompileUnits()
{
    for (int i = 7; i >= 0; --i)
        Match[i].Compile(Fifo);
    for (int i = 7; i >= 0; --i)
        Prod[i].Compile(Fifo);
    for (int i = 3; i >= 0; --i)
        Seq[i].Compile(Fifo);
    Gate.Compile(Fifo);
    Sum.Compile(Fifo);
}

void TKMCCFG::CompileBuffer(uint32_t PreviewBuffer)
{
    BufferSize = std::clamp<uint8_t>(BufferSize, 1, 100);
    const uint32_t b = Preview ? PreviewBuffer : (BufferSize * 65535u / 100) & ~1u;
    Fifo.AddNibbles(b, 4);
    uint32_t p;
    if (Preview)
        p = b / 2;
    else if (Prefill == 0)
        p = 1;
    else if (Prefill < 100)
        p = b * Prefill / 100;
    else
        p = b - 2;
    Fifo.AddNibbles(p, 4);
}

void TKMCCFG::CompileMaskA()
{
    for (int n = 17; n >= 0; --n) {
        if (Wide)
            Fifo.Add(bit(ChannelMaskA, n) ? 0x3FFC : 0);
        else
            Fifo.Add((bit(ChannelMaskA, n + 18) ? 0x0FF0 : 0) |
                     (bit(ChannelMaskA, n) ? 0x6666 : 0));
    }
}

void TKMCCFG::Compile()
{
    Fifo.Clear();
    Fifo.Reserve(ReservedWords);
    CompileUnits();
    CompileBuffer(254);
    CompileMaskA();
    uint64_t enable = ChannelEnableMask;
    if (Wide) {
        const int half = std::min(Channels / 2, 63);
        enable = (enable & ((1ULL << half) - 1)) | enable << half;
    }
    for (int c = Channels - 1; c >= 0; --c)
        Fifo.Add(bit(enable, c) ? 0xAAAA : 0);
}

TKMC4CFG::TKMC4CFG(uint8_t ModeNo) : TKMCCFG(ModeNo)
{
    TKMC4CFG::Defaults();
}

void TKMC4CFG::Defaults()
{
    TKMCCFG::Defaults();
    Dac1 = Dac2 = 200;
}

void TKMC5CFG::Compile()
{
    Fifo.Clear();
    Fifo.Reserve(ReservedWords);

    const TKMHW *driver = CurrentDriver ? CurrentDriver() : nullptr;
    uint32_t product = 0, serial = 0;
    uint64_t number = 0;
    if (driver) {
        product = driver->DeviceId & 0xFFFF;
        bool ok = false;
        const int32_t value = driver->SerialNumber.toInt(&ok, 10);
        serial = ok ? static_cast<uint32_t>(value) & 0xFFFF : 0;
        number = driver->SerialValue;
    }
    Fifo.Add(0);
    Fifo.Add(static_cast<uint16_t>(product));
    Fifo.Add(static_cast<uint16_t>(serial));
    Fifo.Add(0xCC00);
    Fifo.Add(static_cast<uint16_t>(number >> 32));
    Fifo.Add(static_cast<uint16_t>(number >> 16));
    Fifo.Add(static_cast<uint16_t>(number));

    CompileUnits();
    CompileBuffer(126);
    CompileMaskA();
    for (int n = 17; n >= 0; --n) {
        if (!Wide) {
            Fifo.Add(bit(ChannelEnableMask, n + 18) ? 0xFF00 : 0);
            Fifo.Add(bit(ChannelEnableMask, n) ? 0xF0F0 : 0);
        } else if (bit(ChannelEnableMask, n)) {
            Fifo.Add(FilterEnable ? 0xF0F0 : 0xCCCC);
            Fifo.Add(FilterEnable ? 0xF0F0 : 0xAAAA);
        } else {
            Fifo.Add(0);
            Fifo.Add(0);
        }
    }

    FilterWidth = std::clamp(FilterWidth, 4, 32);
    const int w = FilterEnable ? FilterWidth - 1 : 3;
    const uint32_t filter = 0xFFFFFFFFu << std::min(w, 31);
    for (int i = 0; i < 36; ++i) {
        Fifo.Add(static_cast<uint16_t>(filter >> 16));
        Fifo.Add(static_cast<uint16_t>(filter));
    }
}

} // namespace kel
