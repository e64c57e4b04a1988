// Match units after signal changes and the upgrade of older configurations, on fixture units
// over a real signal manager and a settings-style row list (definitions with their child rows).

#include "core/cfgclass.h"
#include "core/channelmodes.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "settings/dialog/matchremap.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "trigger/matchunit.h"
#include "waveview/waveviewmodel.h"

#include <gtest/gtest.h>

namespace kel::test {
namespace {

// A decoded signal with two named channel groups, the decoder named by its type name.
class FakeDecoder : public TSignal
{
public:
    explicit FakeDecoder(const QString &Decoder) : TSignal(QStringLiteral("x"), false)
    {
        // The type name is all that tells one fake from another: GetSigTypeName reports it and
        // GetChanGroupName picks the second group's name by it.
        TypeName = Decoder;
    }
    uint8_t GetSigType() override { return SIGTYPE_DECODED; }
    void GetSigTypeName(QString &Text) override { Text = TypeName; }
    int32_t GetChanGroupCount() override
    {
        GetBitCount();
        return 2;
    }
    void GetChanGroupName(int32_t Group, QString &Text) override
    {
        // Only a STATE decoder calls its second group "Frame SYNC Channel"; any other decoder text
        // gives "Frame Sync". The format 4 upgrade test depends on the exact STATE spelling,
        // because that child row is the one its old list lacked.
        Text = Group == 0
                   ? QStringLiteral("Data")
                   : (TypeName == QLatin1String("STATE") ? QStringLiteral("Frame SYNC Channel")
                                                         : QStringLiteral("Frame Sync"));
    }
    int64_t GetChanGroupMask(int32_t Group) override
    {
        // A value ANDed with its two's complement keeps just its lowest set bit. Mask 0x6 gives
        // low = 0x2, so group 0 is 0x2 and group 1 is the remainder, 0x4. A mask with one bit
        // leaves group 1 empty.
        const uint64_t low = uint64_t(BitMask) & (~uint64_t(BitMask) + 1);
        return Group == 0 ? int64_t(low) : BitMask & ~int64_t(low);
    }
};

// The lines in a stable order, as one text so that a difference reads well.
std::string sorted(const Tcfg &Cfg)
{
    QStringList lines = Cfg.Lines();
    // Remapping and recomputing may write keys in another order than a test lists them, so both
    // sides are sorted before they are compared. Repeated lines are kept, so a key written twice
    // by mistake still shows up as a difference.
    lines.sort(Qt::CaseInsensitive);
    return lines.join(QLatin1Char(' ')).toStdString();
}

// Builds a configuration from literal "key=value" lines, used both for the input of a test and for
// the result it expects, so both go through the same AddLine.
Tcfg unit(const QStringList &Lines)
{
    Tcfg c;
    for (const QString &l : Lines)
        c.AddLine(l);
    return c;
}

// Each test describes its signals with add(), which also rebuilds the row list. Match units name
// signals by row in that list and not by signal number, so the tests have to call refresh() after
// any change made directly through Man.
class MatchRemapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The modes, globals, queue and signal kinds are shared by the whole process, so they are
        // reset before each test. The decoded kind has to be registered after ResetSignalKinds,
        // and before a test adds a decoded signal.
        ResetChannelModes();
        ResetShellGlobals();
        ResetRequestQueue();
        ResetSignalKinds();
        RegisterSignalKind(SIGTYPE_DECODED, {[](bool, const QString &Decoder) {
                                                 return std::make_unique<FakeDecoder>(Decoder);
                                             },
                                             {}});
        List = Man.AddSignalList(this);
        // Child rows are added explicitly by refresh() through ExpandChildRows, so the list is
        // told not to process them itself.
        List->ProcessChildRows = false;
    }
    void TearDown() override
    {
        // The list was registered under this fixture's address, so it is taken out of the manager
        // while the fixture still exists.
        Man.RemoveSignalList(this);
        ResetSignalKinds();
    }
    void add(const QString &Name, uint8_t Type, int64_t Mask, const QString &Decoder = {})
    {
        Man.AddNewSignal(Name, true, Decoder, Type, true, false, Mask);
        refresh();
    }
    // The rows as the settings dialog keeps them.
    void refresh()
    {
        // The list is rebuilt from nothing, and a parent is expanded before the next signal is
        // added, so child rows sit directly behind their parent. A one-bit signal followed by a
        // four-bit bus and another one-bit signal gives rows 0, 1 with children 2 to 5, and 6,
        // although the signal numbers are 0, 1 and 2.
        List->Clear();
        for (int32_t n = 0; n < Man.SignalCount(); ++n) {
            const int32_t row = List->AddSignal(n);
            TSignal *s = Man.GetSignal(n);
            s->ValidateDefinition();
            if (s->Expandable)
                ExpandChildRows(*List, row);
        }
    }
    QStringList rowNames()
    {
        QStringList names;
        // SignalRowNames gives full names such as "C:2", whereas the Name of a child row itself
        // holds only the part from the colon on.
        for (const NameIndexRecord &r : SignalRowNames(List))
            names << r.Name;
        return names;
    }
    TSigMan Man;
    // Handed out by Man in SetUp and given back in TearDown; the fixture does not delete it.
    TSignals *List = nullptr;
    // Holds the snapshots of old and new row names between calls, so the order of the calls within
    // a test matters.
    TMatchRemap Remap;
};

// A unit whose three entries name A, B and D, each with sets of its own.
const QStringList kThree = {
    "Style=8",      "SigCount=3",    "sig0wndx=0",   "sig0U1mask=1",      "sig0U2mask=1",
    "sig1wndx=1",   "sig1U1mask=0",  "sig1U2mask=1", "sig2wndx=7",        "sig2U1mask=0",
    "sig2U2mask=0", "sig2inU1str=7", "PPNCons=1",    "PPNC0=TC1TGT0PIPN",
};

TEST_F(MatchRemapTest, SignalChangesKeepEveryEntryOnItsSignal)
{
    add("A", SIGTYPE_BOOLEAN, 0x1);
    add("B", SIGTYPE_BOOLEAN, 0x2);
    add("C", SIGTYPE_BUS, 0xF0);
    add("D", SIGTYPE_BOOLEAN, 0x4);
    ASSERT_EQ(rowNames(), QStringList({"A", "B", "C", "C:0", "C:1", "C:2", "C:3", "D"}));

    // One change to the signals with the unit before and after it. Before uses the row numbers
    // that hold before Change runs, After those that hold once it has run, and Dropped tells
    // whether an entry lost its signal.
    struct Step
    {
        const char *What;
        std::function<void()> Change;
        QStringList Before, After;
        bool Dropped;
    };
    // The steps build on each other: each starts from the signals the previous one left. In the
    // first, deleting B moves D from row 7 to row 6, so the third entry becomes sig1 with
    // sig1wndx=6 and brings its own masks and inU1str along. In the last, A at row 6 disappears
    // and the entry for C:1 at row 2 moves down to sig0 with its mask 3.
    const std::vector<Step> steps = {
        {"delete entry 1 of 3: the later entry keeps its own sets",
         [&] {
             Man.DeleteSignal(1);
             refresh();
         },
         kThree,
         {"Style=8", "SigCount=2", "sig0wndx=0", "sig0U1mask=1", "sig0U2mask=1", "sig1wndx=6",
          "sig1U1mask=0", "sig1U2mask=0", "sig1inU1str=7", "PPNCons=1", "PPNC0=TC1TGT0PIPN"},
         true},
        {"move: every entry stays, only the rows change",
         [&] {
             Man.MoveSignal(0, 2); // A after D: C(0) C:0..C:3 D(5) A(6)
             refresh();
         },
         {"Style=2", "SigCount=2", "sig0wndx=0", "sig0U1mask=1", "sig1wndx=6", "sig1U1mask=0"},
         {"Style=2", "SigCount=2", "sig0wndx=6", "sig0U1mask=1", "sig1wndx=5", "sig1U1mask=0"},
         false},
        {"delete the last-numbered signal",
         [&] {
             Man.DeleteSignal(Man.SignalCount() - 1); // A
             refresh();
         },
         {"Style=3", "SigCount=2", "sig0wndx=6", "sig0U1mask=1", "sig1wndx=2", "sig1U1mask=3"},
         {"Style=3", "SigCount=1", "sig0wndx=2", "sig0U1mask=3"},
         true},
    };
    for (const Step &s : steps) {
        // The old names must be taken before Change runs and the new ones after it, since
        // RemapUnit finds an entry's new row by comparing the two snapshots.
        ASSERT_TRUE(Remap.SaveSignalNames(List)) << s.What;
        Tcfg u = unit(s.Before);
        s.Change();
        ASSERT_TRUE(Remap.SaveNewSignalNames(List)) << s.What;
        bool dropped = false;
        EXPECT_TRUE(Remap.RemapUnit(u, dropped)) << s.What;
        EXPECT_EQ(dropped, s.Dropped) << s.What;
        EXPECT_EQ(sorted(u), sorted(unit(s.After))) << s.What;
        // A second remap over the same snapshots changes nothing more.
        Remap.SaveSignalNames(List);
        // The old snapshot was just retaken from the current list, so old and new rows agree.
        // Without that the moved numbers would be translated again: after the first step D's row 6
        // would be read as the old C:3 and sent to row 5.
        dropped = false;
        EXPECT_FALSE(Remap.RemapUnit(u, dropped)) << s.What;
    }
}

TEST_F(MatchRemapTest, RenamingABusKeepsTheUnitsOnItsBitRows)
{
    add("X", SIGTYPE_BOOLEAN, 0x1);
    add("DATA", SIGTYPE_BUS, 0xF0);
    ASSERT_TRUE(Remap.SaveSignalNames(List));
    Man.GetSignal(1)->Name = QStringLiteral("BUS");
    refresh();
    // Rows are matched by name, and a bit row's name contains its bus's name. The rename is
    // therefore applied between the two snapshots, so that old row 4 is found again under the new
    // bus name.
    Remap.RenameSignal(List, 1, QStringLiteral("BUS"));
    Remap.SaveNewSignalNames(List);
    EXPECT_EQ(Remap.LookupNewSignalIndex(1), 1);
    EXPECT_EQ(Remap.LookupNewSignalIndex(4), 4) << "DATA:2 is now BUS:2";
    Tcfg u = unit({"Style=8", "SigCount=2", "sig0wndx=4", "sig1wndx=1"});
    bool dropped = false;
    // No row number changes, so the unit counts as unchanged and needs no rewrite.
    EXPECT_FALSE(Remap.RemapUnit(u, dropped));
    EXPECT_FALSE(dropped);
    // Without the rename correction the bit row would be lost.
    TMatchRemap plain;
    // The old name is put back first so that the second remapper takes the same starting snapshot,
    // this time without RenameSignal.
    Man.GetSignal(1)->Name = QStringLiteral("DATA");
    refresh();
    plain.SaveSignalNames(List);
    Man.GetSignal(1)->Name = QStringLiteral("BUS");
    refresh();
    plain.SaveNewSignalNames(List);
    EXPECT_EQ(plain.LookupNewSignalIndex(4), -1);
    // Rows outside the snapshot, negative or too large, give -1 just as a vanished name does.
    EXPECT_EQ(plain.LookupNewSignalIndex(-1), -1);
    EXPECT_EQ(plain.LookupNewSignalIndex(99), -1);
}

TEST_F(MatchRemapTest, RecomputeChecksEachStyleAgainstTheSignals)
{
    add("A", SIGTYPE_BOOLEAN, 0x1);
    add("C", SIGTYPE_BUS, 0xF0); // rows 1, C:0..C:3 at 2..5
    add("S", SIGTYPE_BOOLEAN, 0x100);
    TSignal *state = Man.GetSignal(2);
    // S gets a clock of its own, so its domain differs from that of A and C. The mixed-domain
    // cases below rest on this.
    state->StateMode = true;
    state->ClockEdgeKind = 1;
    state->ClockChannel = 10;
    struct Case
    {
        const char *What;
        QStringList In, Out;
        // The expected return value of RecomputeMatchUnit, true when the unit has to be saved even
        // though the user changed nothing.
        bool ForceSave;
    };
    // Entry masks count from the signal's lowest channel, while mask1 and mask2 are in capture
    // channels. On C (0xF0) the text b101 is 5, which shifts to mask1=80, and bits beyond the bus
    // are cut, so 0x13 becomes 3 and then 48. For an edge, U1 goes to mask1, U2 to mask2 and U3 to
    // both: (1|8)<<4 = 144 and (2|8)<<4 = 160. With mixed domains Dfilter follows the first entry,
    // and dbit is set only if the unit is wired.
    const Case cases[] = {
        {"compare text that does not read",
         {"Style=0", "SigCount=1", "sig0wndx=1", "sig0U1str=xyz"},
         {"Style=0", "SigCount=1", "sig0wndx=1", "sig0U1str=0x00", "sig0U1mask=0", "sig0U2mask=15",
          "mask1=0", "mask2=240", "dbit=0", "dstate=0", "Dfilter=65535", "EDomain=0"},
         false},
        {"compare text normalised",
         {"Style=5", "SigCount=1", "sig0wndx=1", "sig0U1str=b101"},
         {"Style=5", "SigCount=1", "sig0wndx=1", "sig0U1str=b101", "sig0U1mask=5", "sig0U2mask=15",
          "mask1=80", "mask2=240", "dbit=0", "dstate=0", "Dfilter=65535", "EDomain=0"},
         false},
        {"pattern without U2 of a 4-channel bus",
         {"Style=8", "SigCount=1", "sig0wndx=1", "sig0U1mask=0x13"},
         {"Style=8", "SigCount=1", "sig0wndx=1", "sig0U1mask=3", "sig0U2mask=15", "mask1=48",
          "mask2=240", "dbit=0", "dstate=0", "Dfilter=65535", "EDomain=0"},
         false},
        {"stable gives the same channels twice",
         {"Style=3", "SigCount=2", "sig0wndx=0", "sig0U1mask=1", "sig1wndx=4", "sig1U1mask=1"},
         {"Style=3", "SigCount=2", "sig0wndx=0", "sig0U1mask=1", "sig1wndx=4", "sig1U1mask=1",
          "mask1=65", "mask2=65", "dbit=0", "dstate=0", "Dfilter=65535", "EDomain=0"},
         false},
        {"edge",
         {"Style=2", "SigCount=1", "sig0wndx=1", "sig0U1mask=1", "sig0U2mask=2", "sig0U3mask=0x18"},
         {"Style=2", "SigCount=1", "sig0wndx=1", "sig0U1mask=1", "sig0U2mask=2", "sig0U3mask=8",
          "mask1=144", "mask2=160", "dbit=0", "dstate=0", "Dfilter=65535", "EDomain=0"},
         false},
        {"undefined loses its entries and wiring",
         {"Style=12", "SigCount=1", "sig0wndx=1", "sig0U1mask=1", "dstate=1", "PPNCons=1",
          "PPNC0=TC1TGT0PIPN", "incomplete=1"},
         {"Style=12", "SigCount=1", "mask1=0", "mask2=0", "dbit=0", "dstate=0", "Dfilter=65535",
          "EDomain=0", "incomplete=0"},
         false},
        {"mixed domains, wired",
         {"Style=3", "SigCount=2", "sig0wndx=0", "sig0U1mask=1", "sig1wndx=6", "sig1U1mask=1",
          "PPNCons=1"},
         {"Style=3", "SigCount=2", "sig0wndx=0", "sig0U1mask=1", "sig1wndx=6", "sig1U1mask=1",
          "PPNCons=1", "mask1=257", "mask2=257", "dbit=1", "dstate=0", "Dfilter=65535",
          "EDomain=1"},
         true},
        {"mixed domains, unwired: no error bit",
         {"Style=3", "SigCount=2", "sig0wndx=6", "sig0U1mask=1", "sig1wndx=0", "sig1U1mask=1"},
         {"Style=3", "SigCount=2", "sig0wndx=6", "sig0U1mask=1", "sig1wndx=0", "sig1U1mask=1",
          "mask1=257", "mask2=257", "dbit=0", "dstate=0", "Dfilter=state", "EDomain=1"},
         true},
        {"no signal, wired",
         {"Style=8", "SigCount=0", "PPNCons=2"},
         {"Style=8", "SigCount=0", "PPNCons=2", "mask1=0", "mask2=0", "dbit=1", "dstate=0",
          "Dfilter=0", "EDomain=0"},
         true},
        {"upgraded unit reads its saved sets and becomes complete",
         {"Style=8", "SigCount=1", "sig0wndx=0", "sig0U1mask=0", "sig0inU1mask=1", "sig0inU2mask=1",
          "incomplete=1", "sig0wndx=0"},
         {"Style=8", "SigCount=1", "sig0wndx=0", "sig0wndx=0", "sig0U1mask=1", "sig0U2mask=1",
          "sig0inU1mask=1", "sig0inU2mask=1", "incomplete=0", "mask1=1", "mask2=1", "dbit=0",
          "dstate=0", "Dfilter=65535", "EDomain=0"},
         false},
        {"stored values that do not read take their defaults",
         {"Style=zz", "SigCount=1", "sig0wndx=1"},
         {"Style=zz", "SigCount=1", "mask1=0", "mask2=0", "dbit=0", "dstate=0", "Dfilter=65535",
          "EDomain=0"},
         false},
    };
    for (const Case &c : cases) {
        Tcfg u = unit(c.In);
        EXPECT_EQ(RecomputeMatchUnit(u, List), c.ForceSave) << c.What;
        QStringList out = c.Out;
        // The domain word of S is computed at run time, so the table holds the placeholder
        // "state", which is replaced here before comparing.
        out.replaceInStrings("Dfilter=state",
                             QStringLiteral("Dfilter=%1").arg(SignalDomainWord(state)));
        EXPECT_EQ(sorted(u), sorted(unit(out))) << c.What;
    }
    EXPECT_NE(SignalDomainWord(state), DomainTiming) << "a state-clocked signal";
    // A disabled signal marks the unit and forces a save.
    Man.GetSignal(0)->SetEnabled(false);
    // The defaults passed to ReadBool below are the opposite of the expected values, so a key that
    // was not written fails the test too.
    Tcfg u = unit({"Style=3", "SigCount=1", "sig0wndx=0", "sig0U1mask=1"});
    EXPECT_TRUE(RecomputeMatchUnit(u, List));
    EXPECT_TRUE(u.ReadBool("dstate", false));
    EXPECT_FALSE(u.ReadBool("dbit", true));
}

TEST_F(MatchRemapTest, ChildRowsFollowTheirParent)
{
    add("C", SIGTYPE_BUS, 0x30);
    // Mask 0x30 covers channels 4 and 5, and only channel 4 gets a mode. The rows exist already,
    // so they are rebuilt to pick it up; C:1 then has no valid data but stays enabled.
    CaptureChannelModes[4] = 1;
    refresh();
    ASSERT_EQ(rowNames(), QStringList({"C", "C:0", "C:1"}));
    EXPECT_TRUE(List->GetSignal(1)->DataValid);
    EXPECT_FALSE(List->GetSignal(2)->DataValid) << "channel 5 has no capture mode";
    EXPECT_TRUE(List->GetSignal(2)->Enabled);
}

// A match unit names a bit by its row: the k-th child row is group k, in the order the
// waveform view lists the bus, and takes that group's clock domain.
TEST_F(MatchRemapTest, BitRowsComeInTheWaveformViewsOrder)
{
    add("A", SIGTYPE_BOOLEAN, 0x1);
    add("C", SIGTYPE_BUS, 0xF0);
    TSignal *bus = Man.GetSignal(1);
    bus->RebuildChannelTable();
    ASSERT_EQ(rowNames(), QStringList({"A", "C", "C:0", "C:1", "C:2", "C:3"}));
    TWaveViewModel view;
    // The view gets a list of its own from the same manager, so its row order can be compared with
    // the settings-style list built by refresh().
    view.Attach(&Man, Man.AddSignalList(&view));
    view.AddAllSignals();
    view.ExpandSignalRow(1);
    for (int32_t k = 0; k < bus->GetChanGroupCount(); ++k) {
        SCOPED_TRACE(k);
        // A is row 0 and C row 1, so group k of the bus is row 2 + k in both lists.
        const TSignal *row = List->GetSignal(2 + k);
        EXPECT_EQ(row->BitMask, bus->GetChanGroupMask(k));
        EXPECT_EQ(row->InheritedMode, bus->GetChanGroupMode(k));
        ASSERT_NE(view.Signals()->GetSignal(2 + k), nullptr);
        EXPECT_EQ(view.Signals()->GetSignal(2 + k)->BitMask, row->BitMask) << "the view's row";
    }
    // The view is local while Man belongs to the fixture, so its list is removed before the view
    // goes out of scope.
    Man.RemoveSignalList(&view);
}

// Configurations of an older project, read with the rows of today's list.
TEST_F(MatchRemapTest, OlderProjectsAreRemappedByName)
{
    add("A", SIGTYPE_BOOLEAN, 0x1);
    add("ST", SIGTYPE_DECODED, 0x6, QStringLiteral("STATE")); // ST, ST:Data, ST:Frame SYNC Channel
    add("B", SIGTYPE_BOOLEAN, 0x8);
    ASSERT_EQ(rowNames(), QStringList({"A", "ST", "ST:Data", "ST:Frame SYNC Channel", "B"}));

    // Format 4: the old list had no ":Frame SYNC Channel" row, so B was row 3.
    TcfgObjList configs(true);
    // The list keeps the pointer, so the upgrade changes this same object and the checks below can
    // read the results through config.
    auto *config = new Tcfg;
    *config = unit({"Caption=One", "TC1MGM0Style=8", "TC1MGM0SigCount=3", "TC1MGM0sig0wndx=0",
                    "TC1MGM0sig1wndx=3", "TC1MGM0sig1U1mask=1", "TC1MGM0sig2wndx=2",
                    "TC1MGM0mask1=9", "TC1MGM1Style=2", "TC1SGFG1PTPOPNCons=1"});
    configs.Add(config);
    int restored = 0;
    Remap.UpgradeOnLoad(
        &configs, List, 4, false, 0x5A3C1003, 0x5A3C1003, 36, [&] { ++restored; },
        [] { return 2; });
    EXPECT_EQ(restored, 1);
    Tcfg u0;
    u0.ExtractPrefixed("TC1MGM0", *config, false);
    // The default -2 is neither a row nor the -1 of a lost signal, so a missing key cannot pass
    // for a result.
    EXPECT_EQ(u0.ReadInt64("sig0wndx", -2), 0);
    EXPECT_EQ(u0.ReadInt64("sig1wndx", -2), 4) << "B moved past the inserted child row";
    // The old sets are moved to keys with "in" in front and the unit is marked incomplete.
    // RecomputeMatchUnit later reads them back and clears the mark, as its upgraded-unit case
    // shows.
    EXPECT_EQ(u0.ReadInt64("sig1inU1mask", -2), 1);
    EXPECT_EQ(u0.ReadInt64("sig2wndx", -2), 2) << "ST:Data";
    EXPECT_TRUE(u0.ReadBool("incomplete", false));
    EXPECT_EQ(u0.ReadInt64("inmask1", -2), 9);
    EXPECT_EQ(config->ReadStr("TC1MGM1Style", ""), "12") << "a unit without entries is undefined";
    EXPECT_EQ(config->ReadStr("TC1FG1PTPOPNCons", ""), "1");
    EXPECT_EQ(config->ReadStr("TC1SGFG1PTPOPNCons", "none"), "none");

    // Format 6: only the pass-through's name changes.
    TcfgObjList current(true);
    auto *c6 = new Tcfg;
    const QStringList six = {"TC1MGM0Style=8", "TC1MGM0SigCount=1", "TC1MGM0sig0wndx=3",
                             "TC1SGFG1PTPOPNCons=1"};
    *c6 = unit(six);
    current.Add(c6);
    // Both callbacks are empty here, so a format 6 load has to do without them.
    Remap.UpgradeOnLoad(&current, List, 6, false, 0x5A3C1003, 0x5A3C1003, 36, {}, {});
    QStringList expected = six;
    expected.last() = "TC1FG1PTPOPNCons=1";
    // The lines are compared unsorted: the renamed key has to keep its place and all other lines
    // stay untouched.
    EXPECT_EQ(c6->Lines(), expected);
}

TEST_F(MatchRemapTest, OtherHardwareMapsAMissingBitToTheHighestOneAndCurrentFormatsToo)
{
    add("DATA", SIGTYPE_BUS, 0x3FF); // 10 bits: DATA:0 .. DATA:9
    add("B", SIGTYPE_BOOLEAN, 0x400);
    // The main form prepares the map on the project as loaded.
    Remap.BuildSignalIndexMap(List, false);
    TcfgObjList configs(true);
    auto *config = new Tcfg;
    *config = unit({"TC1MGM0Style=8", "TC1MGM0SigCount=2", "TC1MGM0sig0wndx=10",
                    "TC1MGM0sig1wndx=11", "TC1MGM0sig1U1str=5"});
    configs.Add(config);
    // With ten bits, DATA is row 0, its bits rows 1 to 10 and B row 11. The map must record these
    // names before the bus shrinks, as the later list can no longer tell what row 10 was.
    Remap.UpgradeMatchUnits(&configs, 1);
    ASSERT_EQ(Remap.OldIndexMap()->ReadStr("10", ""), "DATA:9");
    ASSERT_EQ(Remap.OldIndexMap()->ReadStr("11", ""), "B");
    // Reopened with eight bits: DATA:9 goes to DATA:7.
    Man.GetSignal(0)->SetBitMask(0xFF);
    refresh();
    ASSERT_EQ(List->GetSignal(8)->Name, ":7");
    // The format is current, so the indexes move only because the hardware differs. With eight
    // bits B is row 9, and DATA:9 no longer exists, so its entry falls back to the highest bit
    // left, DATA:7 at row 8.
    Remap.UpgradeOnLoad(&configs, List, 6, true, 0x5A3C1004, 0x5A3C1003, 8, {}, {});
    Tcfg u;
    u.ExtractPrefixed("TC1MGM0", *config, false);
    EXPECT_EQ(u.ReadInt64("sig0wndx", -2), 8) << "DATA:7";
    EXPECT_EQ(u.ReadInt64("sig1wndx", -2), 9) << "B";
    EXPECT_EQ(u.ReadStr("sig1inU1str", ""), "5");
    EXPECT_EQ(Remap.OldIndexMap(), nullptr) << "the prepared map serves one load";
    // A later load for other hardware without a prepared map leaves the indexes alone.
    const QStringList before = config->Lines();
    // The first load used up the map, so nothing says which names the stored rows stood for, and
    // they have to stay as they are.
    Remap.UpgradeOnLoad(&configs, List, 6, true, 0x5A3C1003, 0x5A3C1004, 8, {}, {});
    EXPECT_EQ(config->Lines(), before);
}

TEST_F(MatchRemapTest, ConversionToTheFirstGenerationRenumbersTheWiredUnits)
{
    // Unit 0 edge and unit 3 pattern reach the output through term 0; unit 2 is an unwired
    // pattern unit.
    Tcfg c =
        unit({"TC1MGM0Style=2", "TC1MGM0PPNCons=1", "TC1MGM0PPNC0=TC1TGT0PIPN", "TC1MGM2Style=8",
              "TC1MGM2mask1=5", "TC1MGM3Style=8", "TC1MGM3PPNCons=1", "TC1MGM3PPNC0=TC1TGT0PIPN",
              "TC1MGM3mask1=7", "TC1TGT0POPNCons=1", "TC1TGT0POPNC0=TC1SGFG1PTPIPN"});
    ConvertToFirstGeneration(c);
    // The term now drives the output directly; the pass-through between them is left out.
    EXPECT_EQ(c.ReadStr("TC1TGT0POPNC0", ""), "TC1TOFTPIPN");
    EXPECT_EQ(c.ReadStr("TC1MGM0Style", ""), "8");
    // Units 2 and 3 are both pattern units, so the style alone would not show which one became
    // unit 0. The mask does: 7 came from unit 3, 5 belongs to unit 2.
    EXPECT_EQ(c.ReadStr("TC1MGM0mask1", ""), "7") << "the pattern unit is now unit 0";
    EXPECT_EQ(c.ReadStr("TC1MGM1Style", ""), "2") << "the edge unit is now unit 1";
    EXPECT_EQ(c.ReadStr("TC1MGM2mask1", ""), "5") << "other units stay";
    EXPECT_EQ(c.ReadStr("TC1MGM9Style", "none"), "none");
    // Unit 3 has moved to number 0, so no keys may remain under its old number.
    EXPECT_EQ(c.ReadStr("TC1MGM3Style", "none"), "none");

    // The way back puts the pass-through in again: the term feeds its input, and a new connection
    // runs from its output to the target the term had before.
    Tcfg back = unit({"TC1TGT0POPNCons=1", "TC1TGT0POPNC0=TC1TOFTPIPN"});
    ConvertFromFirstGeneration(back);
    EXPECT_EQ(back.ReadStr("TC1TGT0POPNC0", ""), "TC1SGFG1PTPIPN");
    EXPECT_EQ(back.ReadStr("TC1SGFG1PTPOPNC0", ""), "TC1TOFTPIPN");
}

} // namespace
} // namespace kel::test
