#include "sigfixture.h"

#include "core/cfgclass.h"

using namespace kel;
using namespace kel::test;

namespace {

void addEntry(Tcfg &Cfg, int N, const QString &Name, int Type, int64_t Mask = 1,
              const QString &TypeName = QString())
{
    const QString p = QStringLiteral("WF%1").arg(N);
    if (!Name.isNull())
        Cfg.AddStr(p + "name", Name);
    Cfg.AddInt64(p + "sigtype", Type);
    if (!TypeName.isEmpty())
        Cfg.AddStr(p + "sigtypename", TypeName);
    Cfg.AddInt64(p + "bitmask", Mask);
}

QStringList names(const TSigMan &Man)
{
    QStringList list;
    for (int n = 0; n < Man.SignalCount(); ++n)
        list << Man.GetSignal(n)->Name;
    return list;
}

} // namespace

TEST_F(SigManTest, SaveAndLoadRoundTrip)
{
    add("Clock", SIGTYPE_BOOLEAN, 1);
    add("Data", SIGTYPE_BUS, 0b1110);
    add("Dec", SIGTYPE_DECODED, 0b110000);
    for (int i = 0; i < 9; ++i) // enough for numbers 10 and 11, which share WF1's prefix
        add(QStringLiteral("S%1").arg(i), SIGTYPE_BOOLEAN, int64_t(1) << (6 + i));
    Man->SetTriggerMode(TRIGMODE_SIMPLE);
    Man->SetSimpleTriggerChannels(SMPL_EITHER, false, 0b11);
    Tcfg cfg;
    Man->SaveToCfg(cfg);
    EXPECT_EQ(cfg.ReadStr("WF0name", QString()), QStringLiteral("Clock"));

    TSigMan loaded;
    Recorder r(loaded, true, true);
    loaded.LoadFromCfg(cfg);
    ASSERT_EQ(loaded.SignalCount(), Man->SignalCount());
    for (int n = 0; n < Man->SignalCount(); ++n) {
        SCOPED_TRACE(n);
        TSignal *a = Man->GetSignal(n);
        TSignal *b = loaded.GetSignal(n);
        EXPECT_EQ(b->Name, a->Name);
        EXPECT_EQ(b->GetSigType(), a->GetSigType());
        EXPECT_EQ(b->BitMask, a->BitMask);
        EXPECT_FALSE(b->Enabled); // until EnableLoadedSignals
        EXPECT_TRUE(b->StoredEnabled);
    }
    EXPECT_EQ(loaded.GetSignal(2)->TypeName, QStringLiteral("Dec"));
    EXPECT_EQ(loaded.TriggerMode, TRIGMODE_SIMPLE);
    EXPECT_EQ(loaded.GetSimpleTriggerState(1), SMPL_EITHER);
    EXPECT_EQ(r.Events, std::vector<TEvent>({{5, -1}, {4, -1}})); // only the emptied list

    // Loading again replaces the signals.
    loaded.LoadFromCfg(cfg);
    EXPECT_EQ(loaded.SignalCount(), Man->SignalCount());
}

TEST_F(SigManTest, LoadRepairsNamesMigratesTypesAndSkipsBadEntries)
{
    Tcfg cfg;
    cfg.AddInt64("TRGMODE", 9);
    addEntry(cfg, 0, "A", 0);
    addEntry(cfg, 1, "A", 0);
    addEntry(cfg, 2, "A/B", 1, 0b110);
    addEntry(cfg, 3, "Old", 4); // an old asynchronous decoder entry
    addEntry(cfg, 4, "", 0);    // an empty name no longer ends the load
    addEntry(cfg, 5, "Odd", 7); // no such kind: skipped
    addEntry(cfg, 6, "Last", 1, 0b11);
    addEntry(cfg, 8, "Unreached", 0); // after the first missing number

    Man->LoadFromCfg(cfg);
    EXPECT_EQ(Man->TriggerMode, TRIGMODE_ADVANCED);
    EXPECT_EQ(names(*Man), QStringList({"A", "A (1)", "A_B", "Old", "Signal", "Last"}));
    auto *old = dynamic_cast<FakeDecoded *>(Man->GetSignal(3));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->TypeName, QStringLiteral("ASYNC"));
    EXPECT_EQ(old->LoadedStoredType, 4);
    EXPECT_TRUE(SignalLoadMessages);
}

TEST_F(SigManTest, LoadMigratesEveryOldDecoderType)
{
    const char *expected[] = {"I2C", "ASYNC", "SYNC", "STATE"};
    Tcfg cfg;
    for (int t = 3; t <= 6; ++t)
        addEntry(cfg, t - 3, QStringLiteral("D%1").arg(t), t, 1, "ignored");
    Man->LoadFromCfg(cfg);
    ASSERT_EQ(Man->SignalCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Man->GetSignal(i)->TypeName, QLatin1String(expected[i]));
}
