/*
 * Checks the object tree behind the schematic: wiring, storing, state flags, formulas and the
 * rules of the single block classes. Wires go through CanConnect, where true as the second
 * argument only asks and false toggles the wire. A false result of a toggle can mean removed or
 * refused, so the tests also look at the connection counts. Spy pins on a bare TtrigMaster
 * separate the generic wire rules from the class vetoes; the other tests address the pins of a
 * complete schematic by name.
 */
#include "schematic_fixture.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

// Drops the block each formula line refers to, so that a whole formula can be compared as plain
// strings.
QStringList texts(const TFormulaLines &lines)
{
    QStringList out;
    for (const auto &line : lines)
        out << line.Text;
    return out;
}

QString sp(int n)
{
    return QString(n, QLatin1Char(' '));
}

// A pin whose class veto accepts everything and counts how often it was asked.
class SpyPin : public TtrigPin
{
public:
    using TtrigPin::TtrigPin;
    // The other pin is ignored and Ok is overwritten, so the spy's answer depends on accept alone.
    // The counter tells a refusal by the generic rules, which leaves it at 0, from one by the
    // veto.
    void ConnectVeto(TtrigBaseObj *, bool &Ok) override
    {
        ++asked;
        Ok = accept;
    }
    int asked = 0;
    bool accept = true;
};

// A block of spy pins, one per direction given.
class SpyBlock : public TtrigBaseObj
{
public:
    SpyBlock(const QString &Name, std::vector<uint8_t> Directions)
        : TtrigBaseObj(Name), directions(std::move(Directions))
    {}
    void CreateContents() override
    {
        // The base class runs first, then the object names itself as its own block, which the rule
        // against wires within one block relies on.
        TtrigBaseObj::CreateContents();
        Block = this;
        for (size_t i = 0; i < directions.size(); ++i) {
            // The name ends in the position, not the direction: the fourth pin of TC1B is TC1BP3.
            // The order of names matters to the test of the connection limit.
            auto pin = std::make_unique<SpyPin>(Name + QStringLiteral("P") + QString::number(i));
            pin->Direction = directions[i];
            // The tree owns the pin; the vector keeps only a plain pointer, valid as long as the
            // block lives.
            pins.push_back(AddChild(std::move(pin)));
        }
    }
    std::vector<uint8_t> directions;
    std::vector<SpyPin *> pins;
};

class SpyMaster : public TtrigMaster
{
public:
    SpyMaster() : TtrigMaster(QStringLiteral("TC1")) {}
    void CreateContents() override
    {
        TtrigMaster::CreateContents();
        // The names are in alphabetical order, so block index 1 sorts before block index 2
        // wherever connections are kept by name.
        for (const char *name : {"TC1A", "TC1B", "TC1C"})
            blocks.push_back(AddChild(std::make_unique<SpyBlock>(
                QLatin1String(name),
                std::vector<uint8_t>{trigdir::None, trigdir::Input, trigdir::FixedInput,
                                     trigdir::Output, trigdir::FixedOutput, trigdir::TriggerOut})));
    }
    std::vector<SpyBlock *> blocks;
};

struct SpyTree
{
    // The frame is set before the tree is built and is declared before master, so it also outlives
    // it. The empty Tcfg brings no stored wires.
    SpyTree()
    {
        master.Frame = &frame;
        master.AttachAndRestore(nullptr, master.Name, nullptr, Tcfg());
    }
    // Looks the pin up by its present direction and takes the first match, so a pin whose
    // Direction a test changes can be found under the new value. Returns null if the block has no
    // such pin.
    SpyPin *pin(int block, int direction)
    {
        for (SpyPin *p : master.blocks[block]->pins)
            if (p->Direction == direction)
                return p;
        return nullptr;
    }
    FrameSpy frame;
    SpyMaster master;
};

} // namespace

TEST(TriggerSchematic, WireRulesRefuseBeforeTheClassVetoIsAsked)
{
    struct Case
    {
        // Blocks are indices and directions are trigdir values: {0, 1, 1, 3} asks the input of
        // TC1A about the output of TC1B. Direction 6 is accepted against both 1 and 3.
        int blockA, dirA, blockB, dirB;
        bool ok;
    } cases[] = {
        {0, 1, 1, 3, true},  {0, 3, 1, 1, true},  {0, 1, 1, 6, true},
        {0, 6, 1, 3, true},  {0, 1, 0, 3, false}, // same block
        {0, 0, 1, 3, false}, {0, 1, 1, 0, false}, // direction 0
        {0, 2, 1, 3, false}, {0, 1, 1, 4, false}, // fixed pins
        {0, 1, 1, 1, false}, {0, 3, 1, 3, false}, // same direction
    };
    for (const Case &c : cases) {
        // A fresh tree for each case starts the veto counters at 0.
        SpyTree tree;
        SpyPin *a = tree.pin(c.blockA, c.dirA);
        SpyPin *b = tree.pin(c.blockB, c.dirB);
        EXPECT_EQ(a->CanConnect(b, true), c.ok) << c.dirA << "->" << c.dirB;
        EXPECT_EQ(a->asked, c.ok ? 1 : 0) << "the veto is asked only after the generic rules";
        EXPECT_EQ(b->asked, 0) << "only the called pin's class is asked";
        EXPECT_EQ(a->ConnectionCount(), 0) << "a check makes no wire";
    }
    SpyTree tree;
    // The pair passes the generic rules, as the first case above shows, so this refusal comes from
    // the veto, and even a toggle makes no wire.
    tree.pin(0, 1)->accept = false;
    EXPECT_FALSE(tree.pin(0, 1)->CanConnect(tree.pin(1, 3), false));
    EXPECT_EQ(tree.pin(0, 1)->ConnectionCount(), 0);
    EXPECT_FALSE(tree.pin(0, 1)->CanConnect(&tree.master, true)) << "not a pin";
}

TEST(TriggerSchematic, ToggleConnectsDisconnectsAndKeepsBlocksInUse)
{
    SpyTree tree;
    SpyPin *in = tree.pin(0, 1);
    SpyPin *outB = tree.pin(1, 3);
    SpyPin *outC = tree.pin(2, 3);
    SpyBlock *a = tree.master.blocks[0];

    EXPECT_TRUE(in->CanConnect(outB, false));
    EXPECT_TRUE(in->Has(Connected) && outB->Has(Connected));
    // Use spreads over the whole block: the pin of direction 0 is marked although it can't be
    // wired.
    EXPECT_TRUE(a->Has(InUse) && in->Has(InUse) && tree.pin(0, 0)->Has(InUse));
    // A block lists its own wired pins, while the master lists the output end, here outB, although
    // the call was made on the input.
    EXPECT_EQ(a->Connections(), std::vector<TtrigBaseObj *>{in});
    EXPECT_EQ(tree.master.Connections(), std::vector<TtrigBaseObj *>{outB});

    EXPECT_TRUE(in->CanConnect(outC, false));
    // Removing one wire keeps the block in use while the pin still has another.
    EXPECT_FALSE(in->CanConnect(outB, false)) << "the second call disconnects";
    EXPECT_TRUE(a->Has(InUse));
    EXPECT_FALSE(outB->Has(Connected));
    EXPECT_FALSE(tree.master.blocks[1]->Has(InUse));
    // This was the block's last wire, so the use mark, the pin's mark and both lists are cleared
    // together.
    EXPECT_FALSE(in->CanConnect(outC, false));
    EXPECT_FALSE(a->Has(InUse) || in->Has(Connected));
    EXPECT_TRUE(a->Connections().empty());
    EXPECT_TRUE(tree.master.Connections().empty());
}

TEST(TriggerSchematic, APinAtItsLimitDropsItsAlphabeticallyFirstWire)
{
    SpyTree tree;
    SpyPin *in = tree.pin(0, 1);
    in->MaxConnections = 2;
    ASSERT_TRUE(in->CanConnect(tree.pin(2, 3), false));
    ASSERT_TRUE(in->CanConnect(tree.pin(1, 3), false));
    // The wire to TC1C was made first, yet TC1B is in front: the list is sorted by name, not by
    // age.
    EXPECT_EQ(in->Connections().front(), tree.pin(1, 3)) << "kept sorted by name";
    // A third wire: "TC1BP3" goes, "TC1CP3" stays.
    auto *block = tree.master.blocks[2];
    SpyPin *outC6 = block->pins[5];
    // Turns the sixth pin of TC1C into a second output of that block. A lookup of direction 3
    // still finds TC1CP3, because it comes first.
    outC6->Direction = trigdir::Output;
    ASSERT_TRUE(in->CanConnect(outC6, false));
    // The list was TC1BP3, TC1CP3; adding TC1CP5 at a limit of 2 drops the first name and leaves
    // TC1CP3, TC1CP5.
    ASSERT_EQ(in->ConnectionCount(), 2);
    EXPECT_EQ(in->Connections()[0], tree.pin(2, 3));
    EXPECT_EQ(in->Connections()[1], outC6);
    EXPECT_EQ(tree.pin(1, 3)->ConnectionCount(), 0) << "the far pin forgets the dropped wire";
}

TEST(TriggerSchematic, SaveAndRestoreIntoAFreshTreeGiveTheSameKeyLines)
{
    Tcfg saved;
    {
        // The inner scope destroys this schematic before the restore, so the key lines are all
        // that passes from one tree to the other.
        Schematic s;
        ASSERT_TRUE(s.wire("TC1MGM0POPN", "TC1TGT0PIPN"));
        ASSERT_TRUE(s.wire("TC1MGM3POPN", "TC1TGT0PIPN"));
        ASSERT_TRUE(s.wire("TC1TGT0POPN", "TC1FG1PTPIPN"));
        s.master.SaveTree(s.master.Name, saved);
    }
    EXPECT_EQ(saved.ReadStr("TC1TGT0POPNCons", ""), "1");
    EXPECT_EQ(saved.ReadStr("TC1TGT0POPNC0", ""), "TC1FG1PTPIPN");
    EXPECT_EQ(saved.ReadStr("TC1FG1PTPOPNC0", ""), "TC1TOFTPIPN") << "the automatic output wire";
    // The default comes back only if the key is absent, which tells a pin that was never wired
    // from one with a stored count of 0.
    EXPECT_EQ(saved.ReadStr("TC1MGM1POPNCons", "none"), "none") << "an unwired pin has no list";

    Schematic restored(saved);
    Tcfg again;
    restored.master.SaveTree(restored.master.Name, again);
    EXPECT_EQ(again.Lines(), saved.Lines());
    // The master's shortcuts to special blocks are not in the key lines checked here; they have to
    // be set again while the tree is built.
    EXPECT_EQ(restored.master.TriggerOutput, restored["TC1TOFT"]);
    EXPECT_EQ(restored.master.PassThrough, restored["TC1FG1PT"]);
    EXPECT_FALSE(restored["TC1TGT0PIPN"]->Has(Restoring));

    // Dropping the wire leaves an empty list on the pin, which stores a count of 0.
    ASSERT_FALSE(restored.wire("TC1TGT0POPN", "TC1FG1PTPIPN"));
    Tcfg emptied;
    restored.master.SaveTree(restored.master.Name, emptied);
    EXPECT_EQ(emptied.ReadStr("TC1TGT0POPNCons", ""), "0");
    EXPECT_EQ(emptied.ReadStr("TC1FG1PTPOPNCons", ""), "0") << "the output wire went with it";
}

TEST(TriggerSchematic, RestoreSkipsUnknownNamesRefusedWiresAndDamagedCounts)
{
    Tcfg cfg;
    cfg.SetInt64("TC1MGM0POPNCons", 3);
    cfg.SetStr("TC1MGM0POPNC0", "TC1NOSUCHPIN");
    cfg.SetStr("TC1MGM0POPNC1", "TC1FG1PTPIPN"); // refused: the pass-through takes terms only
    cfg.SetStr("TC1MGM0POPNC2", "TC1TGT2PIPN");
    cfg.SetInt64("TC1MGM1POPNCons", 2000000000); // entries missing: "ERROR" never resolves
    Schematic s(cfg);
    // One of three entries survives: the unknown name and the refused wire before it are skipped
    // without ending the list.
    ASSERT_EQ(s["TC1MGM0POPN"]->ConnectionCount(), 1);
    EXPECT_EQ(s["TC1MGM0POPN"]->Connections().front(), s["TC1TGT2PIPN"]);
    EXPECT_EQ(s["TC1MGM1POPN"]->ConnectionCount(), 0);
}

TEST(TriggerSchematic, FindInTreeLooksIntoColumnsWhereFindByNameCannot)
{
    Schematic s;
    // Called on the master, FindByName misses a pin that lies in a column; called on the pin's own
    // block, as below, it finds it.
    EXPECT_EQ(s.master.FindByName("TC1TGT3PIPN"), nullptr);
    TtrigBaseObj *pin = s.master.FindInTree("TC1TGT3PIPN");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->Block->Title, "Terms 4");
    EXPECT_EQ(s["TC1TGT3"]->FindByName("TC1TGT3PIPN"), pin);
    EXPECT_EQ(s.master.FindInTree("tc1tgt3pipn"), nullptr) << "the name itself is compared exactly";
    EXPECT_EQ(s.master.FindColumnOf("TC1TGT3"), s["TC1COL2"]);
    EXPECT_EQ(s.master.FindColumnOf("XYZ"), nullptr);
    EXPECT_EQ(s.master.FirstTerms, s["TC1TGT0"]);
}

TEST(TriggerSchematic, StatePropagation)
{
    Schematic s;
    TtrigBaseObj *terms = s["TC1TGT1"];
    TtrigBaseObj *pin = s["TC1TGT1PIPN"];
    TtrigBaseObj *group = s["TC1TG"];

    // The second argument gives the direction of travel: false goes down to the children, true
    // goes up to the parents.
    terms->SetState(nullptr, false, trigstate::Highlight, true);
    EXPECT_TRUE(terms->Has(Highlighted) && terms->Has(PathHighlighted));
    EXPECT_TRUE(pin->Has(Highlighted) && pin->Has(PathHighlighted));
    EXPECT_FALSE(group->Has(Highlighted)) << "downward only";

    // Unselecting keeps a highlighted object's highlight.
    terms->SetState(nullptr, false, trigstate::Select, true);
    EXPECT_TRUE(pin->Has(PathHighlighted) && terms->Has(Selected));
    terms->SetState(nullptr, false, trigstate::Select, false);
    EXPECT_FALSE(terms->Has(Selected));
    EXPECT_TRUE(pin->Has(Highlighted) && pin->Has(PathHighlighted));
    // ClearHighlight removes both kinds of highlight from the block and its pins, which gives the
    // upward path below a clean start.
    terms->ClearHighlight();
    EXPECT_FALSE(terms->Has(Highlighted) || pin->Has(PathHighlighted));

    // Path upward marks the parents up to the column, which does not pass it on.
    pin->SetState(nullptr, true, trigstate::Path, true);
    EXPECT_TRUE(s["TC1TGT1PI"]->Has(PathHighlighted) && terms->Has(PathHighlighted) &&
                group->Has(PathHighlighted));
    EXPECT_FALSE(s["TC1COL2"]->Has(PathHighlighted) || s.master.Has(PathHighlighted));

    // Inactive objects take no use, path or selection; activating upward revives the parents.
    terms->SetState(nullptr, false, trigstate::Activity, false);
    // Switching activity off clears every flag at once, not only Active.
    EXPECT_EQ(pin->State, 0);
    terms->SetState(nullptr, false, trigstate::Use, true);
    terms->SetState(nullptr, false, trigstate::Select, true);
    EXPECT_EQ(pin->State, 0);
    pin->SetState(nullptr, true, trigstate::Activity, true);
    EXPECT_TRUE(pin->Has(Active) && terms->Has(Active));

    // Modified travels up; the schematic's change report goes to the frame.
    pin->Changed();
    EXPECT_TRUE(terms->Has(Modified) && group->Has(Modified));
}

TEST(TriggerSchematic, PathHighlightIsBoundedOnAWireCycle)
{
    // Permissive pins make a cycle A -> B -> C -> A that no real block allows.
    SpyTree tree;
    // Toggles from the input side, so wire(0, 1) joins the output of TC1A to the input of TC1B. A
    // failed ASSERT in here leaves only the lambda, not the test.
    auto wire = [&](int from, int to) {
        ASSERT_TRUE(tree.pin(to, 1)->CanConnect(tree.pin(from, 3), false));
    };
    wire(0, 1);
    wire(1, 2);
    wire(2, 0);
    // Two things are checked: the walk returns at all, and it still reaches both pins of each
    // block on the cycle.
    tree.master.blocks[0]->HighlightPath(nullptr, nullptr, 5);
    for (int b = 0; b < 3; ++b)
        EXPECT_TRUE(tree.pin(b, 1)->Has(PathHighlighted) && tree.pin(b, 3)->Has(PathHighlighted))
            << b;

    // A formula walk over the same cycle ends too.
    TFormulaLines lines;
    tree.master.blocks[0]->Describe(nullptr, tree.master.blocks[0], lines, 0, 1, 0, 0);
    EXPECT_FALSE(lines.empty());
    // The limit is loose on purpose of the check alone: it separates a walk that ends from one
    // that keeps going round, without fixing the text.
    EXPECT_LT(lines.size(), 20u);
}

TEST(TriggerSchematic, AnUnwiredBlockDescribesItselfAsNotDefined)
{
    Schematic s;
    ASSERT_TRUE(s.wire("TC1TGT0POPN", "TC1FG1PTPIPN"));
    TFormulaLines lines;
    // The block's output is wired but its input is not, so it prints its name and, in place of the
    // inputs, the not-defined text. The 2 appears as the indentation.
    s["TC1TGT0"]->Describe(nullptr, s["TC1TGT0"], lines, 0, 1, 2, 0);
    EXPECT_EQ(texts(lines),
              (QStringList{sp(2) + "Terms 1(", sp(2) + "\t" + TtrigBaseObj::InputNotDefined,
                           sp(2) + ")"}));
    lines.clear();
    s["TC1TGT5"]->Describe(nullptr, s["TC1TGT5"], lines, 0, 1, 2, 0);
    EXPECT_TRUE(lines.empty()) << "a block that never had a wire has no list to describe";
}

TEST(TriggerSchematic, DirectFormulaOfTheWorkedExample)
{
    Schematic s;
    ASSERT_TRUE(s.wire("TC1MGM0POPN", "TC1TGT0PIPN"));
    ASSERT_TRUE(s.wire("TC1MGM1POPN", "TC1TGT0PIPN"));
    ASSERT_TRUE(s.wire("TC1TGT0POPN", "TC1FG1PTPIPN"));
    ASSERT_TRUE(s.wire("TC1TGT1POPN", "TC1FG1PTPIPN"));
    s.master.SetFormulaMode(3);
    // Matches within a term are joined by AND, terms by OR, and each level is indented by four
    // more: 8, 12, 16, 20. The second term has an output wire but no match, so it stays in the
    // formula as not defined.
    EXPECT_EQ(texts(s.master.FormulaLines),
              (QStringList{"", sp(8) + "Trigger when (", sp(12) + "Direct (", sp(16) + "Terms 1(",
                           sp(20) + "Match 1", sp(20) + "AND Match 2", sp(16) + ")",
                           sp(16) + "OR Terms 2(", sp(16) + "\t" + TtrigBaseObj::InputNotDefined,
                           sp(16) + ")", sp(12) + ")", sp(8) + ") becomes True; ", "", ""}));
    // Lines count from 0 and the first is empty, so index 2 is the "Direct (" line, which refers
    // back to the pass-through block.
    EXPECT_EQ(s.master.FormulaLines[2].Block, s["TC1FG1PT"]);
    EXPECT_EQ(s.frame.highlighted.back(), s["TC1FG1PT"]);
}

TEST(TriggerSchematic, FormulaModes)
{
    struct Case
    {
        // The mode asked for and the mode kept can differ: 0, 2 and 8 are all stored as 3, while 4
        // to 7 are kept as they are.
        int mode, stored;
        bool outputVisible, directVisible;
        const char *head;
    } cases[] = {
        {0, 3, true, true, "Trigger when ("},   {2, 3, true, true, "Trigger when ("},
        {8, 3, true, true, "Trigger when ("},   {4, 4, true, false, "Trigger when ("},
        {5, 5, true, false, "State Inputs ("},  {6, 6, true, false, "State Inputs ("},
        {7, 7, false, false, "Trigger when ("},
    };
    for (const Case &c : cases) {
        // A new schematic for each mode keeps the visibility set by one mode from hiding an error
        // in the next.
        Schematic s;
        ASSERT_TRUE(s.wire("TC1TGT0POPN", "TC1FG1PTPIPN"));
        s.master.SetFormulaMode(c.mode);
        EXPECT_EQ(s.master.FormulaMode, c.stored);
        EXPECT_EQ(s["TC1TO"]->Visible, c.outputVisible) << c.mode;
        EXPECT_EQ(s["TC1TOFT"]->Visible, c.outputVisible) << c.mode;
        EXPECT_EQ(s["TC1FG1"]->Visible, c.directVisible) << c.mode;
        EXPECT_EQ(s["TC1FG1PT"]->Visible, c.directVisible) << c.mode;
        EXPECT_EQ(s.master.FormulaRoot, s["TC1TOFT"]) << "the formula always starts there";
        ASSERT_GE(s.master.FormulaLines.size(), 2u);
        EXPECT_EQ(s.master.FormulaLines[1].Text, sp(8) + c.head) << c.mode;
    }
    // No state machine exists: modes 5 and 6 follow nothing.
    Schematic s;
    ASSERT_TRUE(s.wire("TC1TGT0POPN", "TC1FG1PTPIPN"));
    s.master.SetFormulaMode(5);
    EXPECT_EQ(texts(s.master.FormulaLines),
              (QStringList{"", sp(8) + "State Inputs (",
                           sp(8) + "\t" + TtrigBaseObj::InputNotDefined, sp(8) + ")", "", ""}));
    // With no state machine to show, the highlight falls on the first match unit instead of the
    // root.
    EXPECT_EQ(s.frame.highlighted.back(), s["TC1MGM0"]);
    // Mode 4 without sequencer states highlights the root.
    s.master.SetFormulaMode(4);
    EXPECT_EQ(s.frame.highlighted.back(), s["TC1TOFT"]);
}

TEST(TriggerTerms, WireRulesMaskAndHint)
{
    Schematic s;
    for (const char *out : {"TC1TGT1POPN", "TC1FG1PTPOPN"})
        EXPECT_FALSE(s["TC1TGT2PIPN"]->CanConnect(s[out], true)) << out;
    EXPECT_FALSE(s["TC1TGT2POPN"]->CanConnect(s["TC1TOFTPIPN"], true)) << "not on this family";
    EXPECT_TRUE(s["TC1TGT2POPN"]->CanConnect(s["TC1FG1PTPIPN"], true));

    auto &terms = static_cast<TtrigTerms &>(*s["TC1TGT2"]);
    ASSERT_TRUE(s.wire("TC1MGM0POPN", "TC1TGT2PIPN"));
    ASSERT_TRUE(s.wire("TC1MGM3POPN", "TC1TGT2PIPN"));
    bool edgeFree = false;
    // Each wired match sets the bit of its index: matches 0 and 3 give 1 + 8 = 9. The titles count
    // from 1, so the same two appear as Match 1 and Match 4 in the hint.
    EXPECT_EQ(terms.GetMatchMask(edgeFree), 0x0009);
    EXPECT_TRUE(edgeFree);
    // One match of this kind among the inputs is enough to clear edgeFree, while the mask stays
    // the same.
    s["TC1MGM3"]->SubKind = 2;
    EXPECT_EQ(terms.GetMatchMask(edgeFree), 0x0009);
    EXPECT_FALSE(edgeFree);

    bool show = false;
    QStringList hint;
    terms.GetHint(0, show, hint);
    EXPECT_TRUE(show);
    EXPECT_EQ(hint, (QStringList{"Terms 3: ", "    Match 1", sp(8) + "CH0 = 1", "    Match 4",
                                 sp(8) + "CH0 = 1"}));
    // The list is reused, so it is emptied before each call to keep the earlier lines out of the
    // comparison.
    hint.clear();
    s["TC1TGT4"]->GetHint(0, show, hint);
    EXPECT_EQ(hint, (QStringList{"Terms 5: ", "  ** No Match Connections **  "}));
    hint.clear();
    s["TC1TG"]->GetHint(0, show, hint);
    EXPECT_FALSE(show);
}

TEST(TriggerTerms, FirstGenerationTermsFeedTheTriggerOutputDirectly)
{
    Schematic s(Tcfg(), 1);
    // The same pair is refused here and accepted two lines later; the match wired in between makes
    // the difference.
    EXPECT_FALSE(s["TC1TOFTPIPN"]->CanConnect(s["TC1TGT0POPN"], true)) << "terms without wires";
    ASSERT_TRUE(s.wire("TC1MGM0POPN", "TC1TGT0PIPN"));
    EXPECT_TRUE(s.wire("TC1TGT0POPN", "TC1TOFTPIPN"));
    EXPECT_FALSE(s["TC1TGT1POPN"]->CanConnect(s["TC1FG1PTPIPN"], true))
        << "the terms output takes only a wired output group on this family";
}

TEST(TriggerPassThrough, OutputFollowsTheInputAndGatesTheMask)
{
    Schematic s;
    auto &passthru = static_cast<TtrigPassthru &>(*s["TC1FG1PT"]);
    TtrigBaseObj *out = s["TC1FG1PTPOPN"];
    EXPECT_FALSE(out->CanConnect(s["TC1TOFTPIPN"], true)) << "no wired pin yet";
    EXPECT_FALSE(s["TC1FG1PTPIPN"]->CanConnect(s["TC1MGM0POPN"], true)) << "terms only";

    ASSERT_TRUE(s.wire("TC1TGT0POPN", "TC1FG1PTPIPN"));
    // Nobody wired the output: the first input wire brought it along. Until then a direct request
    // was refused.
    ASSERT_EQ(out->ConnectionCount(), 1);
    EXPECT_EQ(out->Connections().front(), s["TC1TOFTPIPN"]);
    EXPECT_EQ(passthru.GetTermMask(), 0x0001);

    ASSERT_TRUE(s.wire("TC1TGT2POPN", "TC1FG1PTPIPN"));
    EXPECT_EQ(out->ConnectionCount(), 1) << "a second input leaves the output alone";
    // Terms 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(passthru.GetTermMask(), 0x0005);

    // The user removes the output wire: the mask reads 0 although terms are wired.
    ASSERT_FALSE(out->CanConnect(s["TC1TOFTPIPN"], false));
    EXPECT_EQ(passthru.GetTermMask(), 0);

    // The output wire is put back by hand, so that the removals below can show when it goes: not
    // with the first input, but with the last.
    ASSERT_TRUE(out->CanConnect(s["TC1TOFTPIPN"], false));
    ASSERT_FALSE(s.wire("TC1TGT0POPN", "TC1FG1PTPIPN"));
    EXPECT_EQ(out->ConnectionCount(), 1) << "one input is left";
    ASSERT_FALSE(s.wire("TC1TGT2POPN", "TC1FG1PTPIPN"));
    EXPECT_EQ(out->ConnectionCount(), 0) << "the last input took the output wire with it";
    EXPECT_FALSE(s["TC1TOFT"]->Has(InUse));
}

TEST(TriggerOutput, OnlyWiredBlocksReachItsInputAndItsOutputPinIsInert)
{
    Schematic s;
    TtrigBaseObj *outPin = s["TC1TOFTPOPN"];
    EXPECT_FALSE(outPin->CanSelect());
    EXPECT_FALSE(s["TC1TOFTPIPN"]->CanConnect(outPin, true));
    for (const char *pin : {"TC1TGT0POPN", "TC1FG1PTPOPN", "TC1MGM0POPN"})
        EXPECT_FALSE(outPin->CanConnect(s[pin], true)) << pin;
    // Starts as true, so the false below must have been written by GetHint.
    bool show = true;
    QStringList hint;
    outPin->GetHint(0, show, hint);
    EXPECT_FALSE(show);
    // No wire was made in this test, so HasConnections answers whether a list exists, not whether
    // it holds a wire.
    EXPECT_TRUE(s["TC1TOFTPIPN"]->HasConnections()) << "the input has its list from the start";
}
