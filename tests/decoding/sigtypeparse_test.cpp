#include "core/capturebuilder.h"
#include "core/cfgclass.h"
#include "core/memutils.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "decoding/sigtypeparse.h"
#include "signals/sigfactory.h"
#include "signals/sighooks.h"
#include "signals/sigman.h"

#include <QMessageBox>
#include <gtest/gtest.h>

using namespace kel;

namespace {

// A decoder whose self-description the test chooses.
class TFakeDecoder : public Tbaseparser
{
public:
    QStringList options{QStringLiteral("Data,CHANDATSELECT,1,1,1,true,false,false,0"),
                        QStringLiteral("Level,combo,1,Low,High")};
    QStringList formats{QStringLiteral("DATA,,,{7:0}")};
    QStringList tables;
    // Records each transition makes (one field each; two at the same time make a clash).
    int32_t perTransition = 1;

    void GetDescription(QStringList &l) override { l << QStringLiteral("Fake decoder"); }
    void GetSampleOptions(QStringList &l, int32_t, int32_t, int32_t) override { l << options; }
    void GetFrameOptions(QStringList &, int32_t, int32_t, int32_t) override {}
    void GetLookupTables(QStringList &l) override { l << tables; }
    void GetFieldFormats(QStringList &l) override { l << formats; }
    bool StartParse() override { return true; }
    void SetRunParam(int32_t, int32_t, uint32_t) override {}
    void SetOption(int32_t, int32_t, uint32_t, int32_t, int32_t, int32_t) override {}
    int32_t ParseSamples(bool, int64_t &time, int64_t &channels, TParsedRecord *out,
                         int32_t) override
    {
        for (int32_t i = 0; i < perTransition; ++i)
            out[i] = TParsedRecord::Make(uint64_t(channels), 0, PREC_SAMPLE, time);
        return perTransition;
    }
    int32_t ParseFrames(const TParsedRecord &r, TParsedRecord *out, int32_t) override
    {
        out[0] = TParsedRecord::Make(r.Value(), 0, PREC_FIELD, r.time);
        return 1;
    }
};

class TFakeParsedSignal : public TParsedSignal
{
public:
    TFakeParsedSignal() : TParsedSignal(QStringLiteral("FAKE"), false) {}
    std::function<std::unique_ptr<Tbaseparser>()> make = [] {
        return std::make_unique<TFakeDecoder>();
    };

protected:
    std::unique_ptr<Tbaseparser> CreateDecoder() override { return make(); }
};

TCfgRecord Rec(const char *name, uint8_t kind, TValArray values)
{
    TCfgRecord r;
    r.name = QString::fromLatin1(name);
    r.kind = kind;
    r.values = std::move(values);
    r.minBits = 1;
    r.maxBits = 8;
    return r;
}

} // namespace

TEST(ParsedSignal, BindsABuiltInDecoderAndReleasesIt)
{
    TParsedSignal s(QStringLiteral("I2C"), false);
    EXPECT_TRUE(s.DecodedText);
    EXPECT_EQ(s.parsercfghigh, -1);
    ASSERT_TRUE(s.BindDecoder(false)) << s.LoadError.toStdString();
    EXPECT_TRUE(s.Enabled);
    EXPECT_FALSE(s.ParserCfgError);
    QStringList lines;
    s.GetOptionLines(lines);
    ASSERT_EQ(s.OptionCount(), int32_t(lines.size()));
    EXPECT_EQ(s.parsercfghigh, int32_t(lines.size()) - 1);
    EXPECT_EQ(s.Option(0).name, QStringLiteral("Clock(SCL)"));
    EXPECT_EQ(s.GetChanGroupCount(), 2);
    EXPECT_EQ(s.GetChanGroupMask(0), 1);
    EXPECT_EQ(s.GetChanGroupMask(1), 2);
    EXPECT_EQ(s.BitMask, 3);
    EXPECT_FALSE(s.FieldFormats.empty());
    EXPECT_EQ(s.FieldFormats.size(), s.SliceFormats.size());
    EXPECT_EQ(s.FieldFormats[2].dataSlices, std::vector<int32_t>{0});

    s.SetEnabled(false);
    EXPECT_FALSE(s.IsBound());
    EXPECT_FALSE(s.Enabled);
    EXPECT_EQ(s.OptionCount(), int32_t(lines.size())); // option values survive unbinding
}

TEST(ParsedSignal, BindingFailuresLeaveTheSignalUnboundWithItsValues)
{
    struct Case
    {
        const char *what;
        std::function<std::unique_ptr<Tbaseparser>()> make;
        const char *error;
    };
    auto with = [](std::function<void(TFakeDecoder &)> change) {
        return [change]() -> std::unique_ptr<Tbaseparser> {
            auto d = std::make_unique<TFakeDecoder>();
            change(*d);
            return d;
        };
    };
    const Case cases[] = {
        {"nothing created", [] { return std::unique_ptr<Tbaseparser>(); },
         "Failed to load parser/plugin: FAKE"},
        {"no version", with([](TFakeDecoder &d) { d.optionFormatVersion = -1; }),
         "Could not determine Plugin (FAKE) framework requirement."},
        {"newer version", with([](TFakeDecoder &d) { d.optionFormatVersion = 3; }),
         "Plugin (FAKE) requires newer version of Kelmorat software."},
        {"no field format", with([](TFakeDecoder &d) { d.formats.clear(); }),
         "Plugin must specify at least 1 field format"},
        {"no option", with([](TFakeDecoder &d) { d.options.clear(); }),
         "Plugin must specify at least 1 CHANSELECT or CHANDATSELECT option"},
        {"no channel option",
         with([](TFakeDecoder &d) { d.options = {QStringLiteral("Level,combo,1,Low,High")}; }),
         "Plugin must specify at least 1 CHANSELECT or CHANDATSELECT option"},
        {"decoder raises",
         []() -> std::unique_ptr<Tbaseparser> { throw Exception(QStringLiteral("pipe broke")); },
         "pipe broke"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TFakeParsedSignal s;
        s.CfgRecords = {Rec("Data", OPT_CHANDATSELECT, {0, 0x30, 0, 0})};
        s.make = c.make;
        EXPECT_FALSE(s.BindDecoder(false));
        EXPECT_EQ(s.LoadError.toStdString(), c.error);
        EXPECT_FALSE(s.IsBound());
        EXPECT_FALSE(s.Enabled);
        EXPECT_TRUE(s.ParserCfgError);
        if (std::string(c.what) != "no channel option") {
            ASSERT_EQ(s.OptionCount(), 1);
            EXPECT_EQ(s.Option(0).values, (TValArray{0, 0x30, 0, 0}));
        }
    }
}

TEST(ParsedSignal, BadOptionLineKeepsTheSavedValues)
{
    TFakeParsedSignal s;
    s.CfgRecords = {Rec("Data", OPT_CHANDATSELECT, {0, 0x30, 0, 0})};
    s.make = [] {
        auto d = std::make_unique<TFakeDecoder>();
        d->options.append(QStringLiteral("Broken,nosuchkind,1"));
        return d;
    };
    EXPECT_FALSE(s.BindDecoder(false));
    EXPECT_FALSE(s.LoadError.isEmpty());
    ASSERT_EQ(s.OptionCount(), 1);
    EXPECT_EQ(s.Option(0).values, (TValArray{0, 0x30, 0, 0}));
}

TEST(ParsedSignal, BindingCarriesValuesOverByNameAndKind)
{
    TFakeParsedSignal s;
    s.CfgRecords = {Rec("Level", OPT_RADIO, {0}), // kind changed: dropped
                    Rec("Data", OPT_CHANDATSELECT, {1, 0x30, 0, 0}), Rec("Gone", OPT_COMBO, {3})};
    s.CfgRecords[1].selectedCount = 2;
    ASSERT_TRUE(s.BindDecoder(false)) << s.LoadError.toStdString();
    ASSERT_EQ(s.OptionCount(), 2);
    EXPECT_EQ(s.Option(0).values, (TValArray{1, 0x30, 0, 0}));
    EXPECT_EQ(s.Option(0).selectedCount, 2);
    EXPECT_EQ(s.Option(1).values, TValArray{1}); // the option line's default
    EXPECT_TRUE(s.PrevCfgRecords.empty());
    EXPECT_EQ(s.BitMask, 0x30);
    EXPECT_TRUE(s.IsChanGroupInverted(0));
    EXPECT_EQ(s.FindChanGroup(QStringLiteral("Level")), 1);
}

TEST(ParsedSignal, ChannelGroupsAndMasks)
{
    TParsedSignal s(QStringLiteral("X"), false);
    s.CfgRecords = {Rec("Clock:", OPT_CHANCLKSELECT, {0, 0x4, 0, 0, 1}),
                    Rec("Mode", OPT_COMBO, {0}),
                    Rec("Pre ignored", OPT_CHANDATSELECT, {2, 0x1, 0, 1}),
                    Rec("Plug ignored", OPT_CHANSELECT, {2, 0x100, 0}),
                    Rec("Plug", OPT_CHANSELECT, {1, 0, 0x1})};
    s.parsercfghigh = 2;
    s.RebuildChannelMask();
    EXPECT_EQ(s.PreParserMask, 0x5);
    EXPECT_EQ(s.PluginMask, int64_t(1) << 32);
    EXPECT_EQ(s.BitMask, 0x5 | (int64_t(1) << 32));
    EXPECT_EQ(s.GetBitCount(), 3);

    EXPECT_EQ(s.GetChanGroupCount(), 4);
    EXPECT_EQ(s.OptionOfGroup(1), 2);
    EXPECT_EQ(s.OptionOfGroup(4), TParsedSignal::NoOption);
    QString text;
    s.GetChanGroupName(0, text);
    EXPECT_EQ(text, QStringLiteral("Clock"));
    s.GetChanGroupName(9, text);
    EXPECT_EQ(text, QStringLiteral("INVALID"));
    EXPECT_EQ(s.GetChanGroupMask(9), 0);
    EXPECT_EQ(s.GetChanGroupMinBits(9), 1);
    EXPECT_TRUE(s.IsChanGroupIgnored(1));
    EXPECT_FALSE(s.IsChanGroupIgnored(0)); // a clock option has no flags
    EXPECT_TRUE(s.IsChanGroupClocked(1));
    EXPECT_TRUE(s.IsChanGroupInverted(3));
    EXPECT_EQ(s.FindChanGroup(QStringLiteral("Plug")), 4);

    s.UpdateStateClock();
    EXPECT_EQ(s.ClockGroup, 0);
    EXPECT_EQ(s.ClockEdgeKind, 1); // the edge value (0 rising), not the clock mode (1)
    EXPECT_EQ(s.ClockChannel, 3);
    for (uint32_t edge : {1u, 2u}) { // falling, both edges
        s.CfgRecords[0].values[3] = edge;
        s.UpdateStateClock();
        EXPECT_EQ(s.ClockEdgeKind, edge + 1);
    }
    s.CfgRecords[0].values[3] = 0;

    EXPECT_EQ(s.GetStoredChanGroupBitCount(0), 0);
    EXPECT_EQ(s.GetStoredChanGroupBitCount(0), 1);
    EXPECT_EQ(s.GetStoredChanGroupBitCount(7), -1);

    s.SetOptionValues(4, {0, 0x80, 0});
    EXPECT_EQ(s.BitMask, 0x85);
    s.SetChanGroupFlags(0, 3); // no flags on a clock option
    EXPECT_EQ(s.Option(0).values[0], 0u);

    // Without a device that can clock by state, state mode stays off and so does the clock mode.
    s.SetStateMode(true);
    EXPECT_FALSE(s.StateMode);
    EXPECT_EQ(s.Option(0).values[4], 0u);

    // The driver's capability comes through the signal hook; a model must be selected too.
    const bool selected = DeviceModelSelected;
    bool capable = true;
    SignalHooks.DriverHasStateMode = [&] { return capable; };
    for (const bool model : {false, true}) {
        DeviceModelSelected = model;
        s.SetStateMode(true);
        EXPECT_EQ(s.StateMode, model);
        EXPECT_EQ(s.Option(0).values[4], model ? 1u : 0u);
    }
    capable = false;
    s.SetStateMode(true);
    EXPECT_FALSE(s.StateMode);
    SignalHooks.DriverHasStateMode = nullptr;
    DeviceModelSelected = selected;
}

TEST(ParsedSignal, OptionParams)
{
    struct Case
    {
        const char *line;
        QStringList params;
    };
    const Case cases[] = {
        {"Baud, combo , 2, 9600 ,4800", {"9600", "4800"}},
        {"Rate,editcombo,100,1,Hz,kHz", {"Hz", "kHz"}},
        {"Rate,EditCombo,100,1", {}},
        {"Only,edit,5", {}},
    };
    for (const Case &c : cases) {
        TParamArray p;
        TParsedSignal::GetOptionParams(QString::fromLatin1(c.line), p);
        EXPECT_EQ(p, c.params) << c.line;
    }
}

TEST(ParsedSignalPersist, OptionRecordsRoundTripAndLoadingIsBounded)
{
    TParsedSignal a(QStringLiteral("X"), false);
    a.CfgRecords = {Rec("Data", OPT_CHANDATSELECT, {1, 0xFFFFFFFFu, 3, 1}),
                    Rec("Values", OPT_EDIT, {7, 8, 9})};
    a.parsercfghigh = 1;
    Tcfg cfg;
    a.SaveToCfg(cfg, QStringLiteral("s."));
    EXPECT_EQ(cfg.ReadStr(QStringLiteral("s.cfgs0V1"), {}), QStringLiteral("4294967295"));

    TParsedSignal b(QStringLiteral("X"), false);
    b.LoadFromCfg(cfg, QStringLiteral("s."), -1);
    ASSERT_EQ(b.OptionCount(), 2);
    EXPECT_EQ(b.Option(0).values, a.Option(0).values);
    EXPECT_EQ(b.Option(0).selectedCount, 34);
    EXPECT_EQ(b.Option(1).values, a.Option(1).values);
    EXPECT_EQ(b.parsercfghigh, 1);
    EXPECT_EQ(b.BitMask, int64_t(0x3FFFFFFFFull));

    // The count of values follows the kind; a gap in the names ends the list.
    Tcfg odd;
    odd.AddStr(QStringLiteral("cfgs0name"), QStringLiteral("Clock"));
    odd.AddInt64(QStringLiteral("cfgs0cftype"), OPT_CHANCLKSELECT);
    odd.AddInt64(QStringLiteral("cfgs0vcount"), 1);
    odd.AddStr(QStringLiteral("cfgs1name"), QStringLiteral("Untyped"));
    odd.AddInt64(QStringLiteral("cfgs1vcount"), 4000000000);
    odd.AddStr(QStringLiteral("cfgs3name"), QStringLiteral("Unreached"));
    b.ReadOptionRecords(odd, QString());
    ASSERT_EQ(b.OptionCount(), 2);
    EXPECT_EQ(b.Option(0).values.size(), 5u);
    EXPECT_EQ(b.Option(1).kind, 255);
    EXPECT_LE(b.Option(1).values.size(), 1024u);
    EXPECT_EQ(b.parsercfghigh, 1);

    Tcfg many;
    for (int n = 0; n < 1005; ++n)
        many.AddStr(QStringLiteral("cfgs%1name").arg(n), QStringLiteral("o"));
    b.ReadOptionRecords(many, QString());
    EXPECT_EQ(b.OptionCount(), 1000);
}

TEST(ParsedSignalPersist, VersionOneSyncOptionsAreUpgraded)
{
    Tcfg cfg;
    cfg.AddInt64(QStringLiteral("PARSERCFGFWV"), 1);
    const char *names[] = {"Clock",      "Data",     "Select",      "Frame Sync",
                           "Field Sync", "Clock On", "Select Level"};
    for (int n = 0; n < 7; ++n) {
        cfg.AddStr(QStringLiteral("cfgs%1name").arg(n), QString::fromLatin1(names[n]));
        cfg.AddInt64(QStringLiteral("cfgs%1cftype").arg(n), n < 5 ? OPT_CHANSELECT : OPT_COMBO);
        cfg.AddInt64(QStringLiteral("cfgs%1V0").arg(n), n == 5 ? 2 : n == 6 ? 1 : 0);
    }
    TParsedSignal s(QStringLiteral("SYNC"), false);
    s.LoadAndUpgrade(cfg, QString(), 8, 8, -1);
    ASSERT_EQ(s.OptionCount(), 7);
    EXPECT_EQ(s.Option(0).kind, OPT_CHANCLKSELECT);
    EXPECT_EQ(s.Option(0).values[3], 2u);
    EXPECT_EQ(s.Option(1).kind, OPT_CHANDATSELECT);
    EXPECT_EQ(s.Option(5).name, QStringLiteral("Select Level"));
    EXPECT_EQ(s.Option(5).values[0], 1u);
    EXPECT_EQ(s.ParserCfgFwv, 2);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("PARSERFWV"), 0), 2);
}

TEST(ParsedSignalPersist, OldAsyncSignalsConvertAndBind)
{
    struct Case
    {
        int64_t baud;
        uint32_t index;
        uint32_t custom;
    };
    const Case cases[] = {{7, 6, 115200}, {16, 12, 134}, {3, 3, 115200}, {40, 12, 115200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.baud);
        Tcfg cfg;
        cfg.AddStr(QStringLiteral("name"), QStringLiteral("Serial"));
        cfg.AddInt64(QStringLiteral("bitmask"), 4);
        cfg.AddInt64(QStringLiteral("Baud"), c.baud);
        cfg.AddInt64(QStringLiteral("Nbits"), 7);
        cfg.AddStr(QStringLiteral("incTime"), QStringLiteral("garbage"));
        TParsedSignal s(QStringLiteral("ASYNC"), false);
        s.LoadAndUpgrade(cfg, QString(), 4, 8, -1);
        ASSERT_EQ(s.OptionCount(), 9);
        EXPECT_EQ(s.Option(1).name, QStringLiteral("Baud Rate:"));
        EXPECT_EQ(s.Option(1).values[0], c.index);
        EXPECT_EQ(s.Option(2).values[0], c.custom);
        EXPECT_EQ(s.Option(3).values[0], 1u);
        EXPECT_EQ(s.ParserCfgFwv, 2);

        ASSERT_TRUE(s.BindDecoder(false)) << s.LoadError.toStdString();
        EXPECT_EQ(s.Option(1).values[0], c.index);
        EXPECT_EQ(s.Option(2).values[0], c.custom);
    }
}

TEST(ParsedSignalPersist, OldStateSignalConverts)
{
    Tcfg cfg;
    cfg.AddInt64(QStringLiteral("datmask"), 0xF0);
    cfg.AddInt64(QStringLiteral("clkmask"), 0x1);
    cfg.AddInt64(QStringLiteral("EdgeSel"), 0);
    cfg.AddInt64(QStringLiteral("clkinvert"), 1);
    cfg.AddInt64(QStringLiteral("EnEdgeSel"), 0);
    TParsedSignal s(QStringLiteral("STATE"), false);
    s.LoadAndUpgrade(cfg, QString(), 6, 8, 0x7F);
    ASSERT_EQ(s.OptionCount(), 5);
    EXPECT_EQ(s.Option(0).values, (TValArray{0, 0x70, 0, 0}));
    EXPECT_EQ(s.Option(1).kind, OPT_CHANCLKSELECT);
    EXPECT_EQ(s.Option(1).values, (TValArray{0, 1, 0, 0, 0}));
    EXPECT_EQ(s.Option(2).values[0], 0u);
    EXPECT_EQ(s.Option(2).values[1], 2u); // "enmask" missing: default 2
    EXPECT_EQ(s.Option(4).values[0], 1u);
}

TEST(ParsedSignal, ProjectRoundTripKeepsDecodedSignals)
{
    // Saved through the signal manager, a decoded signal must come back decoded with its
    // decoder and options, not as a Boolean signal of the same name.
    RegisterParsedSignalKind();
    TSigMan man;
    man.AddNewSignal(QStringLiteral("Bus"), true, QStringLiteral("I2C"), SIGTYPE_DECODED, true,
                     false, 0b110);
    auto *saved = dynamic_cast<TParsedSignal *>(man.GetSignal(0));
    ASSERT_TRUE(saved);
    Tcfg cfg;
    man.SaveToCfg(cfg);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("WF0sigtype"), -1), SIGTYPE_DECODED);

    TSigMan loaded;
    loaded.LoadFromCfg(cfg);
    ASSERT_EQ(loaded.SignalCount(), 1);
    auto *back = dynamic_cast<TParsedSignal *>(loaded.GetSignal(0));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->TypeName, QStringLiteral("I2C"));
    ASSERT_EQ(back->OptionCount(), saved->OptionCount());
    for (int32_t i = 0; i < saved->OptionCount(); ++i)
        EXPECT_EQ(back->Option(i).values, saved->Option(i).values) << i;
    ResetSignalKinds();
}

TEST(ParsedSignal, FactoryMakesParsedSignals)
{
    RegisterParsedSignalKind();
    const TSignalKind *kind = FindSignalKind(SIGTYPE_DECODED);
    ASSERT_TRUE(kind && kind->Create);
    std::unique_ptr<TSignal> s = kind->Create(true, QStringLiteral("I2C"));
    auto *p = dynamic_cast<TParsedSignal *>(s.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->TypeName, QStringLiteral("I2C"));
    Tcfg entry;
    entry.AddInt64(QStringLiteral("Glitchval"), 20);
    kind->Load(*s, entry, 3, 8, -1);
    ASSERT_EQ(p->OptionCount(), 3);
    EXPECT_EQ(p->Option(2).values, TValArray{20});
    ResetSignalKinds();
}

namespace {

struct DecodeFixture : testing::Test
{
    void SetUp() override
    {
        SetMemory(1ull << 40);
        std::vector<int64_t> times, states;
        for (int64_t i = 0; i < 2000; ++i) {
            times.push_back(i * 10);
            states.push_back(i & 1);
        }
        capture.Load(times, states);
        signal.LAData = &capture.Data();
    }
    void TearDown() override { SetMemoryStatusSource({}); }
    static void SetMemory(uint64_t avail)
    {
        SetMemoryStatusSource([avail](TMemoryStatus &s) {
            s.TotalVirtual = avail;
            s.AvailVirtual = avail;
            return true;
        });
    }
    void Bind(int32_t perTransition = 1)
    {
        signal.make = [perTransition] {
            auto d = std::make_unique<TFakeDecoder>();
            d->perTransition = perTransition;
            return d;
        };
        ASSERT_TRUE(signal.BindDecoder(false)) << signal.LoadError.toStdString();
    }

    test::CaptureBuilder capture;
    TFakeParsedSignal signal;
};

} // namespace

TEST_F(DecodeFixture, FieldsFillTheStoreAndTheFirstStartsAFrame)
{
    Bind();
    ASSERT_TRUE(signal.Decode()) << signal.LoadError.toStdString();
    const TParsedStore &st = signal.Store;
    ASSERT_EQ(st.RecordCount, 2001); // one field per transition plus the end marker
    EXPECT_EQ(st.Record(0).Type(), PRF_FRAMESTART);
    EXPECT_EQ(st.Record(1).Type(), PRF_FIELD);
    EXPECT_EQ(st.Record(1).time, 10);
    EXPECT_EQ(st.Record(2000).Code(), PREC_NOFORMAT);
    EXPECT_EQ(st.FrameCount, 1);
    EXPECT_EQ(st.RecordStep, 1024);
    EXPECT_FALSE(signal.ParseError);

    signal.PreviewDecoding = true;
    signal.ProcessingNow = true;
    ASSERT_TRUE(signal.Decode());
    EXPECT_EQ(signal.Store.RecordCount, 1001);
    EXPECT_EQ(signal.PreviewLimit, 1000);
}

TEST_F(DecodeFixture, AClashEmptiesTheStoreAndFlagsTheSignal)
{
    Bind(2);
    EXPECT_FALSE(signal.Decode());
    EXPECT_EQ(signal.LoadError.toStdString(), "Current time (0) = previous time (0) in field #1");
    EXPECT_EQ(signal.Store.RecordCount, 0);
    EXPECT_TRUE(signal.ParseError);
}

TEST_F(DecodeFixture, MemoryBudget)
{
    Bind();
    SetMemory(154ull << 20);
    // Running out of memory fails the run like any other error: nothing is kept.
    EXPECT_FALSE(signal.Decode());
    EXPECT_EQ(signal.LoadError, QStringLiteral("Out of memory"));
    EXPECT_EQ(signal.Store.RecordCount, 0);
    EXPECT_TRUE(signal.ParseError);

    SetMemory(155ull << 20); // a budget of exactly the minimum: one record and one frame chunk
    EXPECT_TRUE(signal.Decode());
    EXPECT_TRUE(signal.LoadError.isEmpty());
    EXPECT_EQ(signal.Store.RecordCount, 2001);
}

TEST_F(DecodeFixture, NoCaptureGivesAnEmptyStore)
{
    Bind();
    signal.LAData = nullptr;
    EXPECT_TRUE(signal.Decode());
    EXPECT_EQ(signal.Store.RecordCount, 0);
}

TEST(ParsedSignal, EnablingAndEditingBindOnDemand)
{
    const bool saved = SignalLoadMessages;
    SignalLoadMessages = false;
    TFakeParsedSignal s;
    s.make = [] { return std::unique_ptr<Tbaseparser>(); };
    s.SetEnabled(true);
    EXPECT_FALSE(s.IsBound());
    EXPECT_FALSE(s.Enabled);
    {
        // Editing one that cannot be bound says why and keeps it, unbound.
        TAniman animan;
        QStringList boxes;
        animan.ModalRunner = [&](QDialog &Dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(&Dialog))
                boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
            return int(mrOk);
        };
        bool changed = false;
        EXPECT_TRUE(s.EditProperties(nullptr, changed, 0, 0));
        EXPECT_FALSE(s.IsBound());
        EXPECT_FALSE(s.Enabled);
        ASSERT_FALSE(s.LoadError.isEmpty());
        EXPECT_EQ(boxes,
                  QStringList{QStringLiteral("Signal Initialization Error: ") + s.LoadError});
    }

    s.make = [] { return std::make_unique<TFakeDecoder>(); };
    int calls = 0;
    SetParsedSignalEditor([&](TParsedSignal &sig, QWidget *, bool &changed, int32_t, int32_t) {
        ++calls;
        EXPECT_TRUE(sig.IsBound());
        changed = true;
        return true;
    });
    bool changed = false;
    EXPECT_TRUE(s.EditProperties(nullptr, changed, 0, 0));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(changed);
    SetParsedSignalEditor({});

    s.SetEnabled(false);
    EXPECT_FALSE(s.IsBound());
    s.SetEnabled(true);
    EXPECT_TRUE(s.IsBound());
    EXPECT_TRUE(s.Enabled);
    SignalLoadMessages = saved;
}
