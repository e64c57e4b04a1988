#include "decoding/sigtypeparse.h"

#include "core/cfgclass.h"

namespace kel {

namespace {

// Appends the option keys of one converted record.
class TLegacyWriter
{
public:
    TLegacyWriter(Tcfg &Cfg, const QString &Prefix, int64_t ChannelMask)
        : m_cfg(Cfg), m_prefix(Prefix), m_channels(ChannelMask)
    {}

    int64_t Int(const char *Key, int64_t Default) const
    {
        return m_cfg.ReadInt64(m_prefix + QLatin1String(Key), Default);
    }
    uint32_t Bool(const char *Key) const { return Int(Key, 0) != 0 ? 1 : 0; }
    int64_t Mask(const char *Key) const { return Int(Key, 2) & m_channels; }

    void Record(const char *Name, uint8_t Kind)
    {
        ++m_n;
        m_cfg.AddStr(key("name"), QString::fromLatin1(Name));
        m_cfg.AddInt64(key("cftype"), Kind);
    }
    void Value(int32_t I, int64_t V)
    {
        m_cfg.AddInt64(key("V") + QString::number(I), int64_t(uint32_t(V)));
    }
    void MaskValues(int64_t M)
    {
        Value(1, int64_t(uint64_t(M) & 0xFFFFFFFFu));
        Value(2, int64_t(uint64_t(M) >> 32));
    }
    void Channel(const char *Name, uint8_t Kind, int64_t Flags, int64_t M)
    {
        Record(Name, Kind);
        Value(0, Flags);
        MaskValues(M);
    }
    void Single(const char *Name, uint8_t Kind, int64_t V)
    {
        Record(Name, Kind);
        Value(0, V);
    }

    // The clock edge of the old clocked kinds.
    int64_t Edge() const
    {
        const bool inverted = Bool("clkinvert") != 0;
        switch (Int("EdgeSel", 1)) {
        case 0:
            return inverted ? 0 : 1;
        case 1:
            return inverted ? 1 : 0;
        case 2:
            return 2;
        default:
            return 0;
        }
    }
    void Clock(const char *Name)
    {
        Record(Name, OPT_CHANCLKSELECT);
        MaskValues(Mask("clkmask"));
        Value(3, Edge());
        Value(4, 0);
    }

private:
    QString key(const char *Field) const
    {
        return m_prefix + QStringLiteral("cfgs") + QString::number(m_n) + QLatin1String(Field);
    }

    Tcfg &m_cfg;
    QString m_prefix;
    int64_t m_channels;
    int32_t m_n = -1;
};

struct TBaudMap
{
    uint32_t index;
    int64_t custom; // 0: the stored custom rate
};

TBaudMap OldBaud(uint32_t Old)
{
    static constexpr TBaudMap kMap[] = {
        {12, 0}, {12, 128000}, {2, 0},    {3, 0},    {4, 0},     {5, 0}, {12, 14400},
        {6, 0},  {12, 7200},   {7, 0},    {8, 0},    {12, 1800}, {9, 0}, {10, 0},
        {11, 0}, {12, 150},    {12, 134}, {12, 110}, {12, 75},
    };
    return Old < std::size(kMap) ? kMap[Old] : TBaudMap{12, 0};
}

uint32_t OldDataBits(int64_t Bits)
{
    switch (Bits) {
    case 4:
        return 4;
    case 5:
        return 3;
    case 6:
        return 2;
    case 7:
        return 1;
    default:
        return 0;
    }
}

} // namespace

void TParsedSignal::ConvertLegacyKeys(Tcfg &Cfg, const QString &Prefix, uint8_t StoredKind,
                                      int64_t ChannelMask)
{
    TLegacyWriter w(Cfg, Prefix, ChannelMask);
    ExSeparator = int32_t(w.Int("fieldsepndx", 0));
    ExTimeStamp = w.Int("incTime", 1) != 0;

    switch (StoredKind) {
    case 3: // I2C
        w.Channel("Clock(SCL)", OPT_CHANDATSELECT, w.Bool("clkinvert"), w.Mask("clkmask"));
        w.Channel("Data(SDA)", OPT_CHANDATSELECT, w.Bool("datinvert"), w.Mask("datmask"));
        w.Single("Glitch Filter", OPT_SLIDER, w.Int("Glitchval", 50));
        break;
    case 4: { // ASYNC
        w.Channel("Data", OPT_CHANDATSELECT, Inverted ? 1 : 0, BitMask);
        const TBaudMap baud = OldBaud(uint32_t(w.Int("Baud", 2)));
        w.Single("Baud Rate:", OPT_COMBO, baud.index);
        w.Single("Custom Baud (bits/sec):", OPT_EDIT,
                 baud.custom ? baud.custom : w.Int("userBaud", 115200));
        w.Single("Data Bits", OPT_COMBO, OldDataBits(w.Int("Nbits", 8)));
        w.Single("Parity/9bit Address flag", OPT_COMBO, w.Int("Parity", 0));
        w.Single("Glitch Filter (% of bit)", OPT_SLIDER, 10);
        w.Single("Sync (skip transitions)", OPT_SPINNER, w.Int("syncoff", 0));
        w.Record("MSb First:", OPT_CHECKBOX);
        w.Single("Frame Length (Characters)", OPT_EDIT, 0);
        break;
    }
    case 5: { // SYNC
        const int64_t en = w.Mask("enmask");
        w.Clock("Clock");
        w.Channel("Data", OPT_CHANDATSELECT, w.Bool("datinvert"), w.Mask("datmask"));
        w.Channel("Select", OPT_CHANDATSELECT, w.Int("EnEdgeSel", 2) == 2 ? 2 : 0, en);
        w.Channel("Frame Sync", OPT_CHANDATSELECT, 2, en);
        w.Channel("Field Sync", OPT_CHANDATSELECT, 2, en);
        w.Single("Select Level", OPT_COMBO, w.Int("EnEdgeSel", 1));
        w.Single("LSB first", OPT_CHECKBOX, w.Int("LittleEndian", 1));
        w.Single("Frame Length (fields)", OPT_EDIT, 1);
        w.Single("Field Length(s)", OPT_EDIT, w.Int("Nbits", 8));
        w.Record("Frame IDLE TIMEOUT (0 to ignore):", OPT_EDIT);
        w.Record("Field IDLE TIMEOUT (0 to ignore):", OPT_EDIT);
        w.Single("Skip Bits", OPT_SPINNER, w.Int("syncoff", 0));
        break;
    }
    case 6: { // STATE
        const int64_t en = w.Mask("enmask");
        w.Channel("Data Channels", OPT_CHANDATSELECT, w.Bool("datinvert"), w.Mask("datmask"));
        w.Clock("Clock Channel");
        w.Channel("Enable Channel", OPT_CHANDATSELECT, w.Int("EnEdgeSel", 2) == 2 ? 2 : 0, en);
        w.Channel("Frame SYNC Channel", OPT_CHANDATSELECT, 2, en);
        w.Single("Enable Level", OPT_COMBO, w.Int("EnEdgeSel", 1) == 0 ? 1 : 0);
        break;
    }
    default:
        return;
    }
    MarkOptionsCurrent(Cfg, Prefix);
}

} // namespace kel
