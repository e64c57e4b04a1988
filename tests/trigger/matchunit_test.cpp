#include "trigger/compile_fixture.h"

using namespace kel;
using namespace kel::test;

namespace {

// A unit's saved keys after a restore from the given lines (each given without the unit name).
std::map<QString, QString> restoreAndSave(std::initializer_list<const char *> UnitLines,
                                          uint32_t HardwareId = 0x5A3C1001)
{
    Tcfg section;
    for (const char *line : UnitLines)
        section.AddLine(QStringLiteral("TC1MGM0") + QString::fromLatin1(line));
    KmcSchematic s(section, HardwareId);
    return KeysUnder(s.saved(), QStringLiteral("TC1MGM0"));
}

} // namespace

TEST(MatchUnit, RestoredDefinitionsSaveTheirDerivedKeys)
{
    // A unit without keys is undefined and saves exactly this list.
    const std::map<QString, QString> empty{
        {"Style", "12"},  {"mask1", "0"},   {"mask2", "0"}, {"dbit", "0"}, {"dstate", "0"},
        {"EDomain", "0"}, {"DFilter", "0"}, {"udur", "0"},  {"prd1", "0"}, {"prd2", "0"}};
    EXPECT_EQ(restoreAndSave({}), empty);

    struct Case
    {
        std::initializer_list<const char *> Lines;
        uint32_t HardwareId;
        std::map<QString, QString> Expected; // a subset of the saved keys
    } cases[] = {
        // A clock-domain conflict is saved as a definition error.
        {{"Style=3", "EDomain=1", "dbit=0"}, 0x5A3C1001, {{"dbit", "1"}, {"EDomain", "1"}}},
        // Edges carry no duration.
        {{"Style=2", "udur=1", "prd1=100"}, 0x5A3C1001, {{"udur", "0"}, {"prd1", "0"}}},
        // The duration filter is used unless the definition says otherwise; prd2 follows prd1.
        {{"Style=0", "prd1=40", "prd2=7"},
         0x5A3C1001,
         {{"udur", "1"}, {"prd1", "40"}, {"prd2", "40"}}},
        // A duration the counter cannot hold is kept as stored; the compile refuses it.
        {{"Style=0", "prd1=10000000"}, 0x5A3C1007, {{"prd1", "10000000"}}},
        {{"Style=0", "prd1=-5"}, 0x5A3C1001, {{"prd1", "-5"}}},
        // The signal entries and the editor's keys stay as they were.
        {{"Style=8", "SigCount=1", "sig0wndx=0", "sig0U1mask=3", "lsig=0"},
         0x5A3C1001,
         {{"Style", "8"}, {"SigCount", "1"}, {"sig0U1mask", "3"}, {"lsig", "0"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Expected));
        const auto saved = restoreAndSave(c.Lines, c.HardwareId);
        for (const auto &[name, value] : c.Expected)
            EXPECT_EQ(saved.count(name) ? saved.at(name) : QStringLiteral("(missing)"), value)
                << name.toStdString();
    }
}

TEST(MatchUnit, StylesDurationsAndTheFirstGenerationsFixedStyles)
{
    KmcSchematic s;
    TtrigMatchMaster *unit = s.unit(0);
    ASSERT_NE(unit, nullptr);
    EXPECT_FALSE(unit->Defined());
    EXPECT_EQ(unit->OutputPin->Style, Transparent);

    unit->SetStyle(matchstyle::Stable);
    EXPECT_TRUE(unit->DurationAllowed);
    EXPECT_EQ(unit->OutputPin->Style, Highlightable);
    // A definition without "Style" keeps the current style.
    unit->LoadMatchCfg(Lines({"mask1=5"}));
    EXPECT_EQ(unit->MatchStyle(), matchstyle::Stable);
    EXPECT_EQ(unit->Mask1, 5u);
    unit->Duration = 80;
    unit->SetStyle(matchstyle::Edge);
    EXPECT_FALSE(unit->DurationAllowed);
    EXPECT_EQ(unit->Duration, 0);

    // Undefining removes the unit's wires.
    unit->SetStyle(matchstyle::Equal);
    ASSERT_TRUE(s.wire("TC1MGM0PPN", "TC1TGT0PIPN"));
    unit->SetStyle(matchstyle::Undefined);
    EXPECT_EQ(unit->OutputPin->ConnectionCount(), 0);
    EXPECT_EQ(unit->OutputPin->Style, Transparent);

    // The output pin accepts terms blocks only.
    unit->SetStyle(matchstyle::Equal);
    EXPECT_TRUE(unit->OutputPin->CanConnect(s["TC1TGT3PIPN"], true));
    EXPECT_FALSE(unit->OutputPin->CanConnect(s["TC1FG1PTPIPN"], true));
    EXPECT_FALSE(unit->OutputPin->CanConnect(s["TC1SGSM0PI0PN"], true));

    // The first generation's pattern unit stays a pattern unit.
    FrameSpy frame;
    frame.family = 1;
    TtrigKMAMaster kma;
    kma.Frame = &frame;
    kma.AttachAndRestore(nullptr, kma.Name, nullptr, Lines({"TC1MGM0Style=0"}));
    auto *pattern = dynamic_cast<TtrigMatchMaster *>(kma.FirstMatchUnit);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->MatchStyle(), matchstyle::Pattern);
    pattern->LoadMatchCfg(Lines({"Style=0"}));
    EXPECT_EQ(pattern->MatchStyle(), matchstyle::Pattern);
    EXPECT_EQ(pattern->Definition()->ReadInt64(QStringLiteral("Style"), -1), matchstyle::Pattern);
}

TEST(MatchUnit, DescriptionLinesPerStyle)
{
    ProjectSignals signalList;
    struct Case
    {
        std::initializer_list<const char *> Definition;
        QStringList Lines;
    } cases[] = {
        {{"Style=0", "SigCount=1", "sig0wndx=0", "mask1=90"}, {"  Bus = 0x5A"}},
        {{"Style=7", "SigCount=2", "sig0wndx=1", "sig1wndx=0", "mask1=256"},
         {"  Clk > 0x1", "  Bus > 0x00"}},
        {{"Style=2", "SigCount=1", "sig0wndx=0", "sig0U1mask=1", "sig0U2mask=2", "sig0U3mask=384"},
         {"  [EDGE]", QStringLiteral("  1. Bus  \u00B1xxx|xx-+")}},
        {{"Style=3", "SigCount=1", "sig0wndx=0", "sig0U1mask=15"},
         {"  [STABLE]", QStringLiteral("  1. Bus  xxxx|\u2022\u2022\u2022\u2022")}},
        // Entries whose signal is gone are skipped and the numbering closes up.
        {{"Style=8", "SigCount=3", "sig0wndx=7", "sig1wndx=0", "sig1U1mask=240", "sig1U2mask=3",
          "sig2wndx=1", "sig2U1mask=1", "sig2U2mask=0"},
         {"  [PATTERN]", "  1. Bus  0000|xx11", "  2. Clk  0"}},
        {{"Style=8"}, {"  [PATTERN]", "  No Assigned Signals..."}},
        {{}, {"  ** Match Type Not Defined **"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Lines.join(QLatin1Char('|')).toStdString());
        KmcSchematic s;
        Tcfg def;
        for (const char *line : c.Definition)
            def.AddLine(QString::fromLatin1(line));
        s.unit(1)->LoadMatchCfg(def);
        QStringList lines;
        s.unit(1)->AddDescriptionLines(lines, 2);
        EXPECT_EQ(lines, c.Lines);
    }
}

TEST(MatchUnit, HintsLeaveTheDefinitionAloneAndTheCheckSetsTheDomain)
{
    ProjectSignals signalList;
    KmcSchematic s;
    TtrigMatchMaster *unit = s.unit(0);
    unit->LoadMatchCfg(Lines({"Style=0", "SigCount=1", "sig0wndx=0", "DFilter=45057", "udur=1",
                              "prd1=15", "sig0U1str=0x5A"}));
    bool show = false;
    QStringList hint;
    unit->GetHint(0, show, hint);
    ASSERT_TRUE(show);
    EXPECT_EQ(hint.front(), QStringLiteral("Duration: 15 ns"));
    EXPECT_EQ(hint.back(), QStringLiteral("Right-Click to Define Match Type."));
    EXPECT_EQ(unit->ClockDomain, 45057) << "showing a unit never changes it";

    unit->CheckDefinition();
    EXPECT_EQ(unit->ClockDomain, DomainTiming) << "the sampled bus's domain";
    EXPECT_FALSE(unit->DefError);

    // Entry 0 names a deleted signal: the domain is unknown.
    unit->LoadMatchCfg(Lines({"Style=0", "SigCount=1", "sig0wndx=9", "DFilter=65535"}));
    unit->CheckDefinition();
    EXPECT_EQ(unit->ClockDomain, DomainAll);

    // A compare value that does not read marks the definition as erroneous.
    for (const char *text : {"0xZZ", "12a", "b102", "0x"}) {
        SCOPED_TRACE(text);
        unit->LoadMatchCfg(Lines({"Style=1", "SigCount=1", "sig0wndx=0"}));
        unit->Definition()->SetStr(QStringLiteral("sig0U1str"), QString::fromLatin1(text));
        unit->CheckDefinition();
        EXPECT_TRUE(unit->DefError);
    }
    for (const char *text : {"0x5a", "x5A", "b1010", "90", "'Z'"})
        EXPECT_TRUE(CompareValueParses(QString::fromLatin1(text))) << text;
}

TEST(MatchUnit, TheFirstDefinedUnitWiresItselfToTheTrigger)
{
    ProjectSignals signalList;
    KmcSchematic s;
    const Tcfg defined = Lines({"Style=0", "SigCount=1", "sig0wndx=0", "mask2=255"});

    // A unit without signals does not wire.
    s.unit(2)->LoadMatchCfg(Lines({"Style=0"}));
    s.unit(2)->EndDialogEdit();
    EXPECT_EQ(s.master->ConnectionCount(), 0);

    s.unit(2)->LoadMatchCfg(defined);
    s.unit(2)->EndDialogEdit();
    EXPECT_EQ(s["TC1MGM2PPN"]->Connections(), std::vector<TtrigBaseObj *>{s["TC1TGT0PIPN"]});
    EXPECT_EQ(s["TC1TGT0POPN"]->Connections(), std::vector<TtrigBaseObj *>{s["TC1FG1PTPIPN"]});
    EXPECT_EQ(s["TC1FG1PTPOPN"]->Connections(), std::vector<TtrigBaseObj *>{s["TC1TOFTPIPN"]});

    // Once the schematic holds wires, further units are wired by the user.
    s.unit(5)->LoadMatchCfg(defined);
    s.unit(5)->EndDialogEdit();
    EXPECT_EQ(s["TC1MGM5PPN"]->ConnectionCount(), 0);

    // The formula reads through the wired unit.
    s.master->SetFormulaMode(3);
    QStringList formula;
    for (const TFormulaLine &line : s.master->FormulaLines)
        formula << line.Text;
    EXPECT_EQ(formula, (QStringList{QString(), "        Trigger when (", "            Direct (",
                                    "                Terms 1(", "                    Match 3(",
                                    "                        Bus = 0x00", "                    )",
                                    "                )", "            )",
                                    "        ) becomes True; ", QString(), QString()}));
}
