#include "decoding/sigtypeparse.h"

#include "core/cfgclass.h"
#include "core/cfgnumber.h"

namespace kel {

namespace {
QString OptKey(const QString &Prefix, int32_t N, const char *Field)
{
    return Prefix + QStringLiteral("cfgs") + QString::number(N) + QLatin1String(Field);
}

QString ValKey(const QString &Prefix, int32_t N, int32_t I)
{
    return OptKey(Prefix, N, "V") + QString::number(I);
}

// How many values a stored option of a kind holds.
int32_t StoredValueCount(uint8_t Kind, int64_t Stored)
{
    switch (Kind) {
    case OPT_COMBO:
    case OPT_RADIO:
    case OPT_CHECKBOX:
    case OPT_SLIDER:
    case OPT_SPINNER:
        return 1;
    case OPT_EDIT:
        return Stored > 0 ? int32_t(std::min<int64_t>(Stored, 1024)) : 1;
    case OPT_CHANSELECT:
    case OPT_EDITCOMBO:
        return 3;
    case OPT_TIMEEDIT:
        return 2;
    case OPT_CHANDATSELECT:
        return 4;
    case OPT_CHANCLKSELECT:
        return 5;
    default:
        // A damaged project must not make us allocate without bound.
        return int32_t(std::clamp<int64_t>(Stored, 0, 1024));
    }
}
} // namespace

void TParsedSignal::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    TSignal::SaveToCfg(Cfg, Prefix);
    for (int32_t n = 0; n < OptionCount(); ++n) {
        const TCfgRecord &r = CfgRecords[size_t(n)];
        Cfg.AddStr(OptKey(Prefix, n, "name"), r.name);
        Cfg.AddInt64(OptKey(Prefix, n, "cftype"), r.kind);
        Cfg.AddInt64(OptKey(Prefix, n, "minbits"), r.minBits);
        Cfg.AddInt64(OptKey(Prefix, n, "maxbits"), r.maxBits);
        Cfg.AddInt64(OptKey(Prefix, n, "vcount"), int64_t(r.values.size()));
        for (int32_t i = 0; i < int32_t(r.values.size()); ++i)
            Cfg.AddInt64(ValKey(Prefix, n, i), r.values[size_t(i)]);
    }
    Cfg.AddInt64(Prefix + QStringLiteral("parsercfghigh"), parsercfghigh);
}

void TParsedSignal::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix, int64_t ChannelMask)
{
    TSignal::LoadFromCfg(Cfg, Prefix, ChannelMask);
    ReadOptionRecords(Cfg, Prefix);
}

void TParsedSignal::ReadOptionRecords(const Tcfg &Cfg, const QString &Prefix)
{
    CfgRecords.clear();
    for (int32_t n = 0; n < MaxStoredOptions; ++n) {
        TCfgRecord r;
        r.name = Cfg.ReadStr(OptKey(Prefix, n, "name"), QString());
        if (r.name.isEmpty())
            break;
        r.kind = ReadCfgInt<uint8_t>(Cfg, OptKey(Prefix, n, "cftype"), 0xFF);
        r.minBits = ReadCfgInt<int32_t>(Cfg, OptKey(Prefix, n, "minbits"), 1);
        r.maxBits = ReadCfgInt<int32_t>(Cfg, OptKey(Prefix, n, "maxbits"), 1);
        const int32_t count =
            StoredValueCount(r.kind, Cfg.ReadInt64(OptKey(Prefix, n, "vcount"), 0));
        r.values.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            r.values[size_t(i)] = uint32_t(Cfg.ReadInt64(ValKey(Prefix, n, i), 0));
        r.selectedCount = SelectedCountOf(r);
        CfgRecords.push_back(std::move(r));
    }
    parsercfghigh =
        ReadCfgInt(Cfg, Prefix + QStringLiteral("parsercfghigh"), int32_t(CfgRecords.size()) - 1);
    RebuildChannelMask();
}

void TParsedSignal::LoadAndUpgrade(Tcfg &Cfg, const QString &Prefix, uint8_t StoredKind,
                                   uint8_t LoadedKind, int64_t ChannelMask)
{
    (void)LoadedKind;
    TSignal::LoadFromCfg(Cfg, Prefix, ChannelMask);
    if (StoredKind == 8) {
        if (ParserCfgFwv < 2)
            UpgradeOptionKinds(Cfg, Prefix);
    } else {
        ConvertLegacyKeys(Cfg, Prefix, StoredKind, ChannelMask);
    }
    ReadOptionRecords(Cfg, Prefix);
}

void TParsedSignal::MarkOptionsCurrent(Tcfg &Cfg, const QString &Prefix)
{
    ParserCfgFwv = 2;
    ParserFwv = 2;
    Cfg.SetInt64(Prefix + QStringLiteral("PARSERCFGFWV"), 2);
    Cfg.SetInt64(Prefix + QStringLiteral("PARSERFWV"), 2);
}

void TParsedSignal::UpgradeOptionKinds(Tcfg &Cfg, const QString &Prefix)
{
    auto kind = [&](int32_t n, int64_t k) { Cfg.SetInt64(OptKey(Prefix, n, "cftype"), k); };
    auto value = [&](int32_t n, int32_t i) { return Cfg.ReadInt64(ValKey(Prefix, n, i), 0); };
    auto setValue = [&](int32_t n, int32_t i, int64_t v) { Cfg.SetInt64(ValKey(Prefix, n, i), v); };
    // The clocked decoders moved their clock edge into the clock option and their enable
    // level one record up.
    auto clocked = [&](int32_t dataLast, const char *levelName) {
        const int32_t level = dataLast + 1;
        kind(0, OPT_CHANCLKSELECT);
        setValue(0, 3, value(level, 0));
        setValue(0, 4, 0);
        for (int32_t n = 1; n <= dataLast; ++n)
            kind(n, OPT_CHANDATSELECT);
        Cfg.SetStr(OptKey(Prefix, level, "name"), QString::fromLatin1(levelName));
        kind(level, OPT_COMBO);
        setValue(level, 0, value(level + 1, 0));
    };

    if (TypeName == QLatin1String("I2C")) {
        kind(0, OPT_CHANDATSELECT);
        kind(1, OPT_CHANDATSELECT);
    } else if (TypeName == QLatin1String("ASYNC")) {
        kind(0, OPT_CHANDATSELECT);
    } else if (TypeName == QLatin1String("SPI")) {
        kind(0, OPT_CHANCLKSELECT);
        for (int32_t n = 1; n <= 3; ++n)
            kind(n, OPT_CHANDATSELECT);
    } else if (TypeName == QLatin1String("SYNC")) {
        clocked(4, "Select Level");
    } else if (TypeName == QLatin1String("STATE")) {
        clocked(3, "Enable Level");
    } else {
        return;
    }
    MarkOptionsCurrent(Cfg, Prefix);
}

} // namespace kel
