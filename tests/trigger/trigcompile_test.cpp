// Trigger programming of every generation: the configuration records of each fixture, the
// same fixtures through the generations' word compilers, and the simulated analysers' reading
// of those words.

#include "acquisition/kmaif.h"
#include "platform/sim/kmcsim.h"
#include "platform/sim/simtrigger.h"
#include "trigger/compile_fixture.h"

#include <functional>

using namespace kel;
using namespace kel::test;

namespace {

constexpr uint64_t Channels = 0x1FF; // the bus and the clock

QString hex(uint64_t V)
{
    return QString::number(V, 16);
}

// The configuration's trigger records in one line: channel masks, the matchers that differ
// from a reset ("-" for style 0 with both masks 0 and count 1), the product terms, the sum and
// the sequencer units that are on or hold steps.
std::string snapshot(const TKMCCFG &C)
{
    QStringList parts;
    parts << QStringLiteral("chan %1/%2").arg(hex(C.ChannelMaskA), hex(C.ChannelEnableMask));
    for (int n = 0; n < 8; ++n) {
        const TKMCMATCH &m = C.Match[n];
        if (m.Kind == 0 && m.Value == 0 && m.Mask == ~0ULL && m.CountA == 0)
            continue;
        if (m.Kind == 0 && m.Value == 0 && m.Mask == 0 && m.CountA == 1)
            parts << QStringLiteral("M%1 -").arg(n);
        else
            parts << QStringLiteral("M%1 k%2 v%3 m%4 c%5")
                         .arg(n)
                         .arg(m.Kind)
                         .arg(hex(m.Value), hex(m.Mask))
                         .arg(m.CountA);
    }
    QStringList prods;
    for (const TKMCPROD &p : C.Prod)
        prods << QStringLiteral("%1/%2").arg(hex(p.Selection)).arg(p.Flag);
    parts << QStringLiteral("P ") + prods.join(QLatin1Char(','));
    parts << QStringLiteral("sum %1").arg(hex(C.Sum.Inputs));
    for (int n = 0; n < 4; ++n) {
        const TKMCSEQ &q = C.Seq[n];
        if (q.Mode == 0 && q.CountSource <= 1 && q.Sums[0].Inputs == 0)
            continue;
        QStringList steps;
        for (int i = 0; i < q.CountSource && i < 4; ++i)
            steps << QStringLiteral("%1x%2").arg(hex(q.Sums[i].Inputs)).arg(q.Selectors[i]);
        parts << QStringLiteral("Q%1 mode%2 [%3]")
                     .arg(n)
                     .arg(q.Mode)
                     .arg(steps.join(QLatin1Char(',')));
    }
    return parts.join(QStringLiteral("; ")).toStdString();
}

// Matches 1 (bus = 0x42) and 2 (bus = 0x43) in terms 1 and 2; sequencer 1 waits for terms 1
// three times, then sequencer 2 for terms 2 once, then the trigger.
Tcfg twoStates()
{
    return Lines({"TC1MGM0Style=0",
                  "TC1MGM0mask1=66",
                  "TC1MGM0mask2=255",
                  "TC1MGM0SigCount=1",
                  "TC1MGM1Style=0",
                  "TC1MGM1mask1=67",
                  "TC1MGM1mask2=255",
                  "TC1MGM1SigCount=1",
                  "TC1MGM0PPNCons=1",
                  "TC1MGM0PPNC0=TC1TGT0PIPN",
                  "TC1MGM1PPNCons=1",
                  "TC1MGM1PPNC0=TC1TGT1PIPN",
                  "TC1TGT0POPNCons=1",
                  "TC1TGT0POPNC0=TC1SGSM0PI0PN",
                  "TC1TGT1POPNCons=1",
                  "TC1TGT1POPNC0=TC1SGSM1PI0PN",
                  "TC1SGSM0S0Cstr=3",
                  "TC1SGSM0POPNCons=1",
                  "TC1SGSM0POPNC0=TC1SGSM1PDIPN",
                  "TC1SGSM1POPNCons=1",
                  "TC1SGSM1POPNC0=TC1TOFTPIPN"});
}

struct Fixture
{
    const char *Name;
    Tcfg Section;
    std::function<int(TtrigKMCMaster &)> Program;
    int Result;
    const char *Records;
};

int advanced(TtrigKMCMaster &M)
{
    return M.ProgramAdvancedTrigger(Channels);
}

const char *const Undefined7 = "M1 -; M2 -; M3 -; M4 -; M5 -; M6 -; M7 -";

std::vector<Fixture> fixtures()
{
    const std::string undefined = Undefined7;
    auto join = [&](const char *Head, const char *Tail) {
        static std::vector<std::string> keep;
        keep.push_back(std::string(Head) + "; " + undefined + "; " + Tail);
        return keep.back().c_str();
    };
    return {
        {"always", Tcfg(), [](TtrigKMCMaster &M) { return M.ProgramAlwaysTrigger(Channels); }, 0,
         "chan 1ff/1ff; M0 -; P 1/0,0/0,0/0,0/0,0/0,0/0,0/0,0/0; sum 1"},
        {"never", Tcfg(), [](TtrigKMCMaster &M) { return M.ProgramNeverTrigger(Channels); }, 0,
         "chan 1ff/1ff; P 0/0,0/0,0/0,0/0,0/0,0/0,0/0,0/0; sum 0"},
        // Channels 0 and 8 high, channel 1 low.
        {"simple levels", Tcfg(),
         [](TtrigKMCMaster &M) { return M.ProgramSimpleTrigger(Channels, 0x103, 0x101, 0, 0x103); },
         0,
         "chan 1ff/1ff; M0 k0 v101 m103 c1; M1 k2 v0 m0 c1; P 1/1,0/0,0/0,0/0,0/0,0/0,0/0,0/0; "
         "sum 1"},
        // Channel 8 rises while channel 0 is high and channel 1 low; channel 2 on either edge.
        {"simple with edges", Tcfg(),
         [](TtrigKMCMaster &M) { return M.ProgramSimpleTrigger(Channels, 0x107, 0x101, 0x4, 0x3); },
         0,
         "chan 1ff/1ff; M0 k0 v1 m3 c1; M1 k2 v104 m4 c1; P 3/0,0/0,0/0,0/0,0/0,0/0,0/0,0/0; "
         "sum 1"},
        // Channels outside the mask take no part.
        {"simple outside the mask", Tcfg(),
         [](TtrigKMCMaster &M) { return M.ProgramSimpleTrigger(0xFF, 0x100, 0x100, 0, 0x100); }, 0,
         "chan ff/ff; M0 -; M1 k2 v0 m0 c1; P 1/1,0/0,0/0,0/0,0/0,0/0,0/0,0/0; sum 1"},
        {"advanced equality on the bus", directUnit({"Style=0", "mask1=66", "mask2=255"}), advanced,
         0, join("chan 1ff/1ff; M0 k0 v42 mff c1", "P 1/1,0/1,0/1,0/1,0/1,0/1,0/1,0/1; sum 1")},
        // Channel 0 high, channel 1 low: value bit 0, care bits 0 and 1.
        {"pattern", directUnit({"Style=8", "mask1=2", "mask2=1"}), advanced, 0,
         join("chan 1ff/1ff; M0 k0 v1 m3 c1", "P 1/1,0/1,0/1,0/1,0/1,0/1,0/1,0/1; sum 1")},
        {"edge", directUnit({"Style=2", "mask1=256", "mask2=0"}), advanced, 0,
         join("chan 1ff/1ff; M0 k2 v100 m0 c1", "P 1/0,0/1,0/1,0/1,0/1,0/1,0/1,0/1; sum 1")},
        {"two states", twoStates(), advanced, 0,
         "chan 1ff/1ff; M0 k0 v42 mff c1; M1 k0 v43 mff c1; M2 -; M3 -; M4 -; M5 -; M6 -; M7 -; "
         "P 1/1,2/1,0/1,0/1,0/1,0/1,0/1,0/1; sum 0; Q0 mode2 [1x3]; Q1 mode1 [2x1]"},
        // Nothing wired: the sum and every sequencer stay off.
        {"undefined units", Tcfg(), advanced, 0,
         "chan 1ff/1ff; M0 -; M1 -; M2 -; M3 -; M4 -; M5 -; M6 -; M7 -; "
         "P 0/1,0/1,0/1,0/1,0/1,0/1,0/1,0/1; sum 0"},
        // An erroneous definition fails and leaves the driver's configuration as it was.
        {"erroneous definition", directUnit({"Style=0", "mask1=66", "mask2=255", "dbit=1"}),
         advanced, 1, "chan ffffffffffffffff/0; P 0/0,0/0,0/0,0/0,0/0,0/0,0/0,0/0; sum 0"},
    };
}

} // namespace

TEST(TriggerCompile, ConfigurationRecordsOfEachFixture)
{
    for (const Fixture &f : fixtures()) {
        SCOPED_TRACE(f.Name);
        KmcSchematic s(f.Section);
        EXPECT_EQ(f.Program(*s.master), f.Result) << s.master->LastError.toStdString();
        EXPECT_EQ(snapshot(s.config()), f.Records);
    }
}

TEST(TriggerCompile, DurationCountsByModel)
{
    struct Case
    {
        uint32_t HardwareId;
        const char *Unit;
        int64_t Count;
    } cases[] = {
        {0x5A3C1001, "udur=1", 3}, // KMC40: 12 div 5 + 1
        {0x5A3C1002, "udur=1", 2}, // KMC10: 10 ns
        {0x5A3C1006, "udur=1", 2}, // KMC19
        {0x5A3C1007, "udur=1", 4}, // KMC50: 4 ns
        {0x5A3C1008, "udur=1", 4}, // KME09
        {0x5A3C1009, "udur=1", 4}, // KME18
        {0x5A3C1001, "udur=0", 1}, // no duration filter
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.HardwareId << " " << c.Unit);
        KmcSchematic s(directUnit({"Style=0", "mask2=255", "prd1=12", c.Unit}), c.HardwareId);
        ASSERT_EQ(s.master->ProgramAdvancedTrigger(Channels), 0);
        EXPECT_EQ(s.config().Match[0].CountA, c.Count);
    }

    // A duration set beyond the counter (as an editor on a slower mode could) is refused.
    KmcSchematic s(directUnit({"Style=0", "mask2=255"}), 0x5A3C1007);
    s.unit(0)->DurationUsed = true;
    s.unit(0)->Duration = 5000000; // 1,250,001 periods of 4 ns
    const auto before = s.config().Match[0].CountA;
    EXPECT_EQ(s.master->ProgramAdvancedTrigger(Channels), 1);
    EXPECT_EQ(s.master->LastError,
              QStringLiteral("Match 1: the duration is longer than the analyser can count."));
    EXPECT_EQ(s.config().Match[0].CountA, before) << "nothing of a failed compile is kept";

    // So is one restored from a project, above the counter or below zero.
    for (const char *stored : {"prd1=5000000", "prd1=-8"}) {
        SCOPED_TRACE(stored);
        KmcSchematic r(directUnit({"Style=0", "mask2=255", "udur=1", stored}), 0x5A3C1007);
        EXPECT_EQ(r.master->ProgramAdvancedTrigger(Channels), 1);
        EXPECT_TRUE(r.master->LastError.startsWith(QStringLiteral("Match 1: the duration")));
    }
}

TEST(TriggerCompile, ProgrammingNeedsADriverAndReportsUnreadableCompareValues)
{
    // No driver, no master contents: 1 and the configuration untouched.
    KmcSchematic s;
    s.controller.SetDriver(nullptr);
    for (auto program : {+[](TtrigKMCMaster &M) { return M.ProgramAlwaysTrigger(1); },
                         +[](TtrigKMCMaster &M) { return M.ProgramNeverTrigger(1); },
                         +[](TtrigKMCMaster &M) { return M.ProgramSimpleTrigger(1, 1, 1, 0, 1); },
                         +[](TtrigKMCMaster &M) { return M.ProgramAdvancedTrigger(1); }})
        EXPECT_EQ(program(*s.master), 1);
    EXPECT_FALSE(s.master->LastError.isEmpty());
    TtrigMaster base;
    EXPECT_EQ(base.ProgramAlwaysTrigger(1), 1);
    EXPECT_EQ(CreateTriggerMaster(0x5A3C100A), nullptr);

    // A compare value that does not read is a definition error the check reports.
    ProjectSignals signalList;
    KmcSchematic bad(directUnit({"Style=0", "mask1=0", "mask2=255", "sig0U1str=0x4G"}));
    EXPECT_EQ(bad.master->ProgramAdvancedTrigger(Channels), 1);
    EXPECT_EQ(bad.master->LastError, QStringLiteral("Match 1: the match definition has errors."));
}

// The fixtures through each generation's word compiler: the words of matcher 0, product term 0
// and the final sum (reviewed by hand against the word tables), and a checksum of the whole
// stream, so that a change on either side is caught.
TEST(TriggerCompile, WordListsOfEachGeneration)
{
    struct Model
    {
        uint32_t HardwareId;
        size_t Offset; // the trigger units after the header
        size_t Length;
    } models[] = {
        {0x5A3C1001, 0, 483}, {0x5A3C1002, 0, 465}, {0x5A3C1007, 7, 562}, {0x5A3C1009, 7, 0}};
    const std::vector<uint16_t> idle{0xFFFF, 0, 0xFFFF}; // a group without channels
    auto matcher = [&](std::vector<uint16_t> Head, std::vector<std::vector<uint16_t>> Groups) {
        std::vector<uint16_t> w = Head;
        for (size_t g = 0; g < 9 - Groups.size(); ++g)
            w.insert(w.end(), idle.begin(), idle.end());
        for (const auto &g : Groups)
            w.insert(w.end(), g.begin(), g.end());
        return w;
    };
    const std::vector<uint16_t> countOne{1, 1, 1, 1, 2};
    auto head = [&](uint16_t KindWord) {
        std::vector<uint16_t> h{0xCC00};
        h.insert(h.end(), countOne.begin(), countOne.end());
        h.insert(h.end(), countOne.begin(), countOne.end());
        h.push_back(KindWord);
        return h;
    };
    struct Golden
    {
        const char *Fixture;
        std::vector<uint16_t> Match0, Prod0, Sum;
        uint32_t Checksums[4]; // of the whole stream, by model
    } goldens[] = {
        // Care mask 0: every table takes every input.
        {"always",
         matcher(head(0xFFF8), {}),
         {0xA000, 0xFFFF, 0xAAAA},
         {0, 0xAAAA},
         {0x379ba782, 0x5178a2a9, 0x87effeb5, 0xcb095428}},
        // Bus = 0x42: channels 6 (1) and 7 (0): inputs with bit 3 clear and bit 1 set (0x00CC);
        // channels 4, 5 both 0 (0x0033); channels 2, 3 both 0; channels 0 (0) and 1 (1) (0x3300).
        {"advanced equality on the bus",
         matcher(head(0xFFF8), {{0x00CC, 0, 0x0033}, {0x0033, 0, 0x3300}}),
         {0x2000, 0xFFFF, 0xAAAA},
         {0, 0xAAAA},
         {0x768557f2, 0x2afaf435, 0x30fc1390, 0x9df987d8}},
        // Channel 8 rising: inputs 2, 6, 10, 14 (now 1, before 0) of the last table are removed.
        {"edge",
         matcher(head(0x0007), {{0xFFFF, 0, 0xBBBB}, idle, idle}),
         {0xA000, 0xFFFF, 0xAAAA},
         {0, 0xAAAA},
         {0x1771122b, 0x85fe3ea7, 0xbbeaf9c5, 0xf0fd9593}},
    };
    for (const Golden &g : goldens) {
        SCOPED_TRACE(g.Fixture);
        const auto all = fixtures();
        const auto f = std::find_if(all.begin(), all.end(), [&](const Fixture &x) {
            return std::string(x.Name) == g.Fixture;
        });
        ASSERT_NE(f, all.end());
        for (const Model &m : models) {
            SCOPED_TRACE(testing::Message() << std::hex << m.HardwareId);
            KmcSchematic s(f->Section, m.HardwareId);
            f->Program(*s.master);
            s.config().Compile();
            const std::vector<uint16_t> words = s.config().Fifo.Words();
            if (m.Length) {
                EXPECT_EQ(words.size(), m.Length);
            }
            ASSERT_GE(words.size(), m.Offset + SimTriggerWords);
            const auto at = [&](size_t From, size_t N) {
                return std::vector<uint16_t>(words.begin() + long(m.Offset + From),
                                             words.begin() + long(m.Offset + From + N));
            };
            EXPECT_EQ(at(7 * 39, 39), g.Match0);
            EXPECT_EQ(at(8 * 39 + 7 * 3, 3), g.Prod0);
            EXPECT_EQ(at(SimTriggerWords - 2, 2), g.Sum);
            EXPECT_EQ(s.config().Fifo.Checksum(), g.Checksums[&m - models]);
        }
    }
}

TEST(TriggerCompile, FirstGenerationMasks)
{
    const char *wiredTerm[] = {"TC1TGT0POPNCons=1", "TC1TGT0POPNC0=TC1TOFTPIPN"};
    const char *patternUnit[] = {"TC1MGM0mask1=2", "TC1MGM0mask2=1048577", "TC1MGM0PPNCons=1",
                                 "TC1MGM0PPNC0=TC1TGT0PIPN"};
    const char *edgeUnit[] = {"TC1MGM1mask1=256", "TC1MGM1mask2=4", "TC1MGM1PPNCons=1",
                              "TC1MGM1PPNC0=TC1TGT0PIPN"};
    struct Case
    {
        const char *Name;
        bool Pattern, Edge;
        uint32_t WordA, WordB, Value2, Mask2;
        uint8_t NoCondition;
    } cases[] = {
        // Channel 20 lies outside the 18 channels: only channels 0 and 1 take part.
        {"pattern only", true, false, 0x1, 0x3FFFC, 0, 0, 1},
        {"edge only", false, true, 0, 0x3FFFF, 0x100, 0x4, 0},
        {"both", true, true, 0x1, 0x3FFFC, 0x100, 0x4, 0},
        {"none", false, false, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Tcfg section;
        if (c.Pattern || c.Edge)
            for (const char *line : wiredTerm)
                section.AddLine(QString::fromLatin1(line));
        if (c.Pattern)
            for (const char *line : patternUnit)
                section.AddLine(QString::fromLatin1(line));
        if (c.Edge)
            for (const char *line : edgeUnit)
                section.AddLine(QString::fromLatin1(line));
        FrameSpy frame;
        frame.family = 1;
        TKMobj controller(false);
        controller.SetDriver(CreateHardwareDriver(0x5A3C1000, 1));
        auto master = CreateTriggerMaster(0x5A3C1000);
        master->Frame = &frame;
        master->Capture = &controller;
        master->AttachAndRestore(nullptr, master->Name, nullptr, section);
        ASSERT_EQ(master->ProgramAdvancedTrigger(Channels), 0);
        const auto &kma = dynamic_cast<const TKMA &>(*controller.Driver());
        EXPECT_EQ(kma.WordA, c.WordA);
        EXPECT_EQ(kma.WordB, c.WordB);
        EXPECT_EQ(kma.Value2, c.Value2);
        EXPECT_EQ(kma.Mask2, c.Mask2);
        EXPECT_EQ(kma.NoCondition, c.NoCondition);
        EXPECT_EQ(kma.TriggerChannelMask, Channels);
        // The simple, never and always triggers are not offered on this generation.
        EXPECT_EQ(master->ProgramAlwaysTrigger(Channels), 1);
    }

    // The term is wired to the trigger output exactly while it has an input.
    FrameSpy frame;
    frame.family = 1;
    TtrigKMAMaster master;
    master.Frame = &frame;
    master.AttachAndRestore(nullptr, master.Name, nullptr, Tcfg());
    TtrigBaseObj *termIn = master.FindInTree(QStringLiteral("TC1TGT0PIPN"));
    TtrigBaseObj *termOut = master.FindInTree(QStringLiteral("TC1TGT0POPN"));
    auto *pattern = dynamic_cast<TtrigMatchMaster *>(master.FirstMatchUnit);
    ASSERT_TRUE(termIn->CanConnect(pattern->OutputPin, false));
    EXPECT_EQ(termOut->Connections(),
              std::vector<TtrigBaseObj *>{master.FindInTree(QStringLiteral("TC1TOFTPIPN"))});
    ASSERT_FALSE(termIn->CanConnect(pattern->OutputPin, false)) << "a second click unwires";
    EXPECT_EQ(termOut->ConnectionCount(), 0);
    EXPECT_EQ(master.ProgramAdvancedTrigger(Channels), 1) << "no driver";
}

// The simulated analysers read the compiled words: the first sample from the middle of a
// third-generation capture on which the trigger fires.
TEST(TriggerCompile, SimulatedAnalysersFireWhereTheWordsSay)
{
    const int64_t from = SimKmcWindow / 2;
    auto firstRise = [&](int Channel) {
        for (int64_t n = from;; ++n)
            if ((SimKmcStimulus(n) >> Channel & 1) && !(SimKmcStimulus(n - 1) >> Channel & 1))
                return n;
    };
    struct Case
    {
        const char *Fixture;
        int64_t Sample;
    } cases[] = {
        {"always", from},
        {"never", -1},
        {"undefined units", -1},
        {"advanced equality on the bus", (1024 + 0x42) * 16},
        {"pattern", from + 16},             // the counter's first value 1 mod 4
        {"edge", firstRise(8)},             // the serial line rises
        {"two states", (1024 + 0x43) * 16}, // 0x42 three times, then 0x43
        {"erroneous definition", -1}, // nothing programmed
    };
    const auto all = fixtures();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Fixture);
        const auto f = std::find_if(all.begin(), all.end(), [&](const Fixture &x) {
            return std::string(x.Name) == c.Fixture;
        });
        ASSERT_NE(f, all.end());
        KmcSchematic s(f->Section);
        f->Program(*s.master);
        s.config().Compile();
        EXPECT_EQ(SimFirstTrigger(s.config().Fifo.Words(), 0, from, SimKmcWindow, SimKmcStimulus),
                  c.Sample);
    }

    // A duration of 20 ns on the KMC40 holds the match for five samples.
    KmcSchematic s(directUnit({"Style=0", "mask1=66", "mask2=255", "udur=1", "prd1=20"}));
    ASSERT_EQ(s.master->ProgramAdvancedTrigger(Channels), 0);
    s.config().Compile();
    EXPECT_EQ(SimFirstTrigger(s.config().Fifo.Words(), 0, from, SimKmcWindow, SimKmcStimulus),
              (1024 + 0x42) * 16 + 4);
    EXPECT_EQ(SimFirstTrigger({1, 2, 3}, 0, from, SimKmcWindow, SimKmcStimulus), -1)
        << "too few words";
}
