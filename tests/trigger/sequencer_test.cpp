/*
 * Checks how sequencer states are wired, saved, compiled, printed as a formula and highlighted.
 * The wiring tests start from a SeqSchematic, whose constructor already joins match units to three
 * terms blocks, and then add step and state wires through step() and chain(), which return false
 * when a pin refuses. Object names count from 0 while messages and formula text count from 1, so
 * TC1SGSM0 is Sequencer 1. A compile fills a TKMCCFG, and unitOf() reduces one of its Seq entries
 * to the values that are compared.
 */
#include "trigger/compile_fixture.h"

using namespace kel;
using namespace kel::test;

namespace {

// Match 1 (equal) feeds terms 1 and 3, match 2 (edge) terms 2.
struct SeqSchematic : KmcSchematic
{
    // Wiring failures here are EXPECTs, because a constructor cannot return early through an
    // ASSERT; a test goes on after one.
    explicit SeqSchematic(const Tcfg &Section = Tcfg()) : KmcSchematic(Section)
    {
        unit(0)->SetStyle(matchstyle::Equal);
        unit(1)->SetStyle(matchstyle::Edge);
        EXPECT_TRUE(wire("TC1MGM0PPN", "TC1TGT0PIPN"));
        EXPECT_TRUE(wire("TC1MGM1PPN", "TC1TGT1PIPN"));
        EXPECT_TRUE(wire("TC1MGM0PPN", "TC1TGT2PIPN"));
    }
    // Terms block T feeds step K of state N.
    bool step(int T, int N, int K) const
    {
        // T, N and K count from 0: step(1, 0, 2) joins TC1TGT1POPN to TC1SGSM0PI2PN. The first
        // step wire of a state also leads the state's output to the trigger.
        return wire(QStringLiteral("TC1TGT%1POPN").arg(T),
                    QStringLiteral("TC1SGSM%1PI%2PN").arg(N).arg(K));
    }
    // Adjacency and direction are not checked here; the pins decide, and the result tells whether
    // they took the wire.
    bool chain(int From, int To) const
    {
        return wire(QStringLiteral("TC1SGSM%1POPN").arg(From),
                    QStringLiteral("TC1SGSM%1PDIPN").arg(To));
    }
    // K is the step's position in the schematic, not its place among the compiled steps. The
    // function returns void because the ASSERT macros need that; a failed one leaves this function
    // only, and the calling test goes on.
    void count(int N, int K, const char *Text) const
    {
        auto *counter = dynamic_cast<TtrigSeqCounter *>(
            (*this)[qPrintable(QStringLiteral("TC1SGSM%1S%2").arg(N).arg(K))]);
        ASSERT_NE(counter, nullptr);
        ASSERT_TRUE(counter->SetCountText(QString::fromLatin1(Text)));
    }
    TtrigBaseObj *pin(const QString &Name) const { return master->FindInTree(Name); }
};

// The compared part of one compiled state. Counts and Inputs hold one entry per compiled step, in
// the same order.
struct Unit
{
    uint8_t Mode, Steps;
    std::vector<uint32_t> Counts;
    std::vector<uint16_t> Inputs;
};

// Bit T of an Inputs value stands for terms block T. The loop stops at 4 entries whatever
// CountSource says, while Steps keeps the full number, so an excessive step count shows up as a
// mismatch instead of a read past the fourth entry.
Unit unitOf(const TKMCSEQ &Seq)
{
    Unit u{Seq.Mode, Seq.CountSource, {}, {}};
    for (int i = 0; i < Seq.CountSource && i < 4; ++i) {
        u.Counts.push_back(Seq.Selectors[i]);
        u.Inputs.push_back(Seq.Sums[i].Inputs);
    }
    return u;
}

} // namespace

TEST(Sequencer, CompiledStatesFollowTheWiring)
{
    struct Case
    {
        const char *Name;
        std::function<void(SeqSchematic &)> Build;
        Unit First, Second;
    } cases[] = {
        {"unwired", [](SeqSchematic &) {}, {0, 0, {}, {}}, {0, 0, {}, {}}},
        // Steps 1 and 3 wired, step 2 not: two steps with the counts in that order.
        {"steps 1 and 3",
         [](SeqSchematic &s) {
             ASSERT_TRUE(s.step(0, 0, 0));
             // Two terms blocks on one step are merged into a single mask: blocks 1 and 2 give
             // 0x02 | 0x04 = 0x06.
             ASSERT_TRUE(s.step(1, 0, 2));
             ASSERT_TRUE(s.step(2, 0, 2));
             s.count(0, 0, "3");
             // The count is set at position 2 but compiles into entry 1, since the unwired step
             // between them takes no entry.
             s.count(0, 2, "7");
         },
         {1, 2, {3, 7}, {0x01, 0x06}},
         {0, 0, {}, {}}},
        {"two states",
         [](SeqSchematic &s) {
             ASSERT_TRUE(s.step(0, 0, 0));
             ASSERT_TRUE(s.step(1, 1, 0));
             // The chain takes the first state's output away from the trigger, so that state
             // compiles to mode 2, while the second still leads to the trigger and gets mode 1.
             // The second state's count was not set and compiles as 1.
             ASSERT_TRUE(s.chain(0, 1));
             s.count(0, 0, "1048575");
         },
         {2, 1, {1048575}, {0x01}},
         {1, 1, {1}, {0x02}}},
        {"output unwired",
         [](SeqSchematic &s) {
             ASSERT_TRUE(s.step(0, 0, 1));
             // The step wire connected the output to the trigger by itself, so it has to be
             // removed by hand. The mode then drops to 0, but the step is still compiled with its
             // count and input.
             s.pin("TC1SGSM0POPN")->RemoveConnection(nullptr, s.pin("TC1TOFTPIPN"));
         },
         {0, 1, {1}, {0x01}},
         {0, 0, {}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new schematic for each case keeps wires and counts from leaking into the next one.
        SeqSchematic s;
        c.Build(s);
        TKMCCFG cfg(1);
        ASSERT_EQ(s.master->CompileInto(cfg, 0x1FF), 0) << s.master->LastError.toStdString();
        // Both states are compared in every case, so a state that should stay empty is checked
        // too.
        for (const auto &[n, expected] : {std::pair{0, c.First}, std::pair{1, c.Second}}) {
            const Unit got = unitOf(cfg.Seq[n]);
            EXPECT_EQ(got.Mode, expected.Mode) << "state " << n;
            EXPECT_EQ(got.Steps, expected.Steps) << "state " << n;
            EXPECT_EQ(got.Counts, expected.Counts) << "state " << n;
            EXPECT_EQ(got.Inputs, expected.Inputs) << "state " << n;
        }
    }
}

TEST(Sequencer, StatesChainForwardOnlyAndOutputsKeepTheNewestWire)
{
    SeqSchematic s;
    // A state needs a wired step before its pins accept a chain, so three states get one and the
    // fourth is left bare for the last refusal.
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(s.step(0, n, 0));
    // True only if both pins refuse, whichever side the wire is drawn from. Passing true merely
    // asks: after the accepted pair 0 and 1 below, the output still holds nothing but its trigger
    // wire.
    auto refused = [&](int From, int To) {
        TtrigBaseObj *out = s.pin(QStringLiteral("TC1SGSM%1POPN").arg(From));
        TtrigBaseObj *in = s.pin(QStringLiteral("TC1SGSM%1PDIPN").arg(To));
        return !in->CanConnect(out, true) && !out->CanConnect(in, true);
    };
    EXPECT_TRUE(refused(1, 0)) << "the first state has no previous state";
    EXPECT_TRUE(refused(2, 1)) << "backwards";
    EXPECT_TRUE(refused(0, 2)) << "not adjacent";
    EXPECT_FALSE(refused(0, 1));
    EXPECT_TRUE(refused(2, 3)) << "state 4 has no wired pins";

    // Each state's first step wire led its output to the trigger; the chain replaces that wire.
    TtrigBaseObj *out0 = s.pin("TC1SGSM0POPN");
    EXPECT_EQ(out0->Connections(), std::vector<TtrigBaseObj *>{s.pin("TC1TOFTPIPN")});
    ASSERT_TRUE(s.chain(0, 1));
    // Comparing the whole list shows that the old wire is gone, not just that the new one was
    // added.
    EXPECT_EQ(out0->Connections(), std::vector<TtrigBaseObj *>{s.pin("TC1SGSM1PDIPN")});
    EXPECT_EQ(s.pin("TC1TOFTPIPN")->ConnectionCount(), 2) << "states 2 and 3";

    // Removing a state's last step wire unwires the state.
    s.pin("TC1SGSM0PI0PN")->RemoveConnection(nullptr, s.pin("TC1TGT0POPN"));
    // State 1 had a single step wire, so losing it also drops the chain, at both ends.
    EXPECT_EQ(out0->ConnectionCount(), 0);
    EXPECT_EQ(s.pin("TC1SGSM1PDIPN")->ConnectionCount(), 0);

    // The wires survive a save and restore.
    ASSERT_TRUE(s.step(0, 0, 0));
    ASSERT_TRUE(s.chain(0, 1));
    // A plain KmcSchematic is used because the SeqSchematic constructor would add wires of its
    // own; here they can come only from the saved section.
    KmcSchematic restored(s.saved());
    // The expected pin is looked up in the restored schematic, as connections are compared by
    // pointer.
    EXPECT_EQ(restored["TC1SGSM0POPN"]->Connections(),
              std::vector<TtrigBaseObj *>{restored["TC1SGSM1PDIPN"]});
    EXPECT_EQ(restored["TC1SGSM2POPN"]->Connections(),
              std::vector<TtrigBaseObj *>{restored["TC1TOFTPIPN"]});
}

TEST(Sequencer, CountsAreWholeNumbersFromOneTo1048575)
{
    // The upper limit is 1048575, or 2^20 - 1. Zero and empty text are taken as 1, whereas other
    // unusable text is refused.
    struct Case
    {
        const char *Text;
        bool Taken;
        const char *Count;
    } cases[] = {
        {"5", true, "5"},
        {"0", true, "1"},
        {"", true, "1"},
        {" 12 ", true, "12"},
        {"1048575", true, "1048575"},
        {"1048576", false, "9"},
        {"-3", false, "9"},
        {"abc", false, "9"},
        {"2.5", false, "9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        TtrigSeqCounter counter;
        // Starting from 9, a value no accepted case produces, shows that refused text leaves the
        // old count in place.
        counter.Count = QStringLiteral("9");
        EXPECT_EQ(counter.SetCountText(QString::fromLatin1(c.Text)), c.Taken);
        EXPECT_EQ(counter.Count, QString::fromLatin1(c.Count));
    }

    // A restore without key counts 1, and a count of 1 is never written for it.
    SeqSchematic plain;
    auto *counter = dynamic_cast<TtrigSeqCounter *>(plain.pin("TC1SGSM2S1"));
    EXPECT_EQ(counter->Count, QStringLiteral("1"));
    EXPECT_TRUE(KeysUnder(plain.saved(), QStringLiteral("TC1SGSM2S1Cstr")).empty());
    // Assigning Count directly bypasses SetCountText. A value other than 1 must then appear in the
    // saved section under Cstr.
    counter->Count = QStringLiteral("4");
    EXPECT_EQ(KeysUnder(plain.saved(), QStringLiteral("TC1SGSM2S1")),
              (std::map<QString, QString>{{"Cstr", "4"}}));

    // A stored count the sequencer cannot hold fails the compile with a message.
    for (const char *stored : {"TC1SGSM0S0Cstr=1048576", "TC1SGSM0S0Cstr=abc"}) {
        SCOPED_TRACE(stored);
        // The restore keeps text that SetCountText would refuse, so the compile is where a bad
        // stored count is caught.
        SeqSchematic s(Lines({stored}));
        ASSERT_TRUE(s.step(0, 0, 0));
        TKMCCFG cfg(1);
        EXPECT_EQ(s.master->CompileInto(cfg, 0xFF), 1);
        EXPECT_TRUE(s.master->LastError.startsWith(QStringLiteral("Sequencer 1: the count")))
            << s.master->LastError.toStdString();
        // The failed state is left with mode 0, as if it were unwired.
        EXPECT_EQ(cfg.Seq[0].Mode, 0);
    }
}

TEST(Sequencer, FormulaOfATwoStateChain)
{
    // Declared before the schematic, so it is destroyed after it.
    ProjectSignals signalList;
    SeqSchematic s;
    // With mask1=3 on the one assigned signal, the formula prints the condition as Bus = 0x03.
    s.unit(0)->LoadMatchCfg(Lines({"Style=0", "SigCount=1", "sig0wndx=0", "mask1=3"}));
    ASSERT_TRUE(s.step(0, 0, 0));
    // Terms block 2 is fed by match unit 0 as well, so the formula shows Match 1 under both Terms
    // 1 and Terms 3.
    ASSERT_TRUE(s.step(2, 1, 0));
    ASSERT_TRUE(s.step(1, 1, 1));
    ASSERT_TRUE(s.chain(0, 1));
    s.count(0, 0, "3");
    s.master->SetFormulaMode(4);
    QStringList formula;
    for (const TFormulaLine &line : s.master->FormulaLines)
        formula << line.Text;
    // Each nesting level indents by four spaces. "Then" joins chained states as well as the steps
    // within a state, and counts left alone print as 1. The empty lines at the start and end
    // belong to the result.
    const char *expected[] = {"",
                              "        Trigger when (",
                              "            Sequencer 1 (",
                              "                Sequencer 1 [Counter 1](",
                              "                    Terms 1(",
                              "                        Match 1(",
                              "                            Bus = 0x03",
                              "                        )",
                              "                    )",
                              "                ) For 3 Times",
                              "            )",
                              "            Then Sequencer 2 (",
                              "                Sequencer 2 [Counter 1](",
                              "                    Terms 3(",
                              "                        Match 1(",
                              "                            Bus = 0x03",
                              "                        )",
                              "                    )",
                              "                ) For 1 Times",
                              "                Then Sequencer 2 [Counter 2](",
                              "                    Terms 2(",
                              "                        Match 2(",
                              "                            [EDGE]",
                              "                            No Assigned Signals...",
                              "                        )",
                              "                    )",
                              "                ) For 1 Times",
                              "            )",
                              "        ) becomes True; ",
                              "",
                              ""};
    QStringList want;
    for (const char *line : expected)
        want << QString::fromLatin1(line);
    // Joining the lines first lets one comparison cover the text, the order and the number of
    // lines.
    EXPECT_EQ(formula.join(QLatin1Char('\n')).toStdString(),
              want.join(QLatin1Char('\n')).toStdString());
}

TEST(Sequencer, HoveringAStepHighlightsItsOwnPathBackToTheMatchUnits)
{
    // Terms 0 feeds step 1 of state 1, terms 1 step 2; terms 2 feeds state 2, chained after 1.
    SeqSchematic s;
    ASSERT_TRUE(s.step(0, 0, 0));
    ASSERT_TRUE(s.step(1, 0, 1));
    ASSERT_TRUE(s.step(2, 1, 0));
    ASSERT_TRUE(s.chain(0, 1));
    const auto lit = [&](const char *Name) { return s[Name]->Has(PathHighlighted); };
    const auto clear = [&] { s.master->ClearHighlight(); };
    // Lit names must carry the highlight after the call and Dark names must not; objects on
    // neither list are not checked.
    struct Case
    {
        const char *Name, *From;
        std::vector<const char *> Lit, Dark;
    } cases[] = {
        {"the counter of a step",
         "TC1SGSM0S1",
         {"TC1SGSM0S1", "TC1SGSM0PI1PN", "TC1SGSM0", "TC1TGT1POPN", "TC1TGT1PIPN", "TC1MGM1PPN"},
         {"TC1SGSM0S0", "TC1SGSM0PI0PN", "TC1TGT0POPN", "TC1MGM0PPN", "TC1SGSM1"}},
        {"a step's input pin",
         "TC1SGSM0PI0PN",
         {"TC1SGSM0S0", "TC1SGSM0PI0PN", "TC1TGT0POPN", "TC1TGT0PIPN", "TC1MGM0PPN"},
         {"TC1SGSM0S1", "TC1SGSM0PI1PN", "TC1TGT1POPN"}},
        // From the previous-state pin the path runs back through every step of state 1.
        {"the previous-state pin",
         "TC1SGSM1PDIPN",
         {"TC1SGSM1PDIPN", "TC1SGSM0POPN", "TC1SGSM0PI0PN", "TC1SGSM0PI1PN", "TC1MGM1PPN"},
         {"TC1SGSM1S0", "TC1SGSM1PI0PN", "TC1TGT2POPN"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one schematic, so flags left by the previous case would spoil the Dark
        // checks.
        clear();
        // Direction 1 walks back against the signal flow. From the counter of step 2 it reaches
        // input pin 1, terms block 1 and match unit 1, leaving step 1 and its terms dark.
        s[c.From]->HighlightPath(s[c.From], s[c.From], 1);
        for (const char *name : c.Lit)
            EXPECT_TRUE(lit(name)) << name;
        for (const char *name : c.Dark)
            EXPECT_FALSE(lit(name)) << name;
    }
    // Forward (direction 3) a step input leads nowhere.
    clear();
    // The walk starts at a counter whose input is wired, so dark pins here come from the direction
    // and not from a missing wire.
    s["TC1SGSM0S0"]->HighlightPath(nullptr, nullptr, 3);
    EXPECT_FALSE(lit("TC1SGSM0PI0PN"));
    EXPECT_FALSE(lit("TC1TGT0POPN"));
}
