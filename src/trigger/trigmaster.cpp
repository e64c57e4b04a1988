/*
 * Builds the trigger schematic for the hardware generations and translates it into what the driver
 * programs. For the third and fifth generations a master creates four columns, and CompileInto
 * walks match units, terms, direct path and sequencer states in that order, writing each into the
 * configuration that the driver owns. It finds the blocks by names derived from the master's name,
 * so creation and compilation must agree on them. The simple, always and never triggers skip the
 * schematic and write to a freshly reset configuration. The first generation has three groups
 * without columns and passes the masks of two match units straight to its driver.
 */
#include "trigger/trigmaster.h"

#include "acquisition/hwif_controller.h"
#include "acquisition/kmaif.h"
#include "acquisition/kmccfg.h"
#include "acquisition/kmcif.h"
#include "acquisition/kmeif.h"
#include "trigger/trigFPGroup.h"

namespace kel {

namespace {

// Gives null both when the name is not found and when the object has another type, so callers need
// a single check.
template <class T> T *find(TtrigBaseObj &Root, const QString &Name)
{
    return dynamic_cast<T *>(Root.FindInTree(Name));
}

} // namespace

// Columns of the third and fifth generations.

TtrigMatchColKMC::TtrigMatchColKMC(const QString &ObjName) : TtrigColumn(ObjName)
{
    Width = 120;
}

void TtrigMatchColKMC::CreateContents()
{
    TtrigColumn::CreateContents();
    // The group is named after the master, not the column, because CompileInto searches for the
    // master's name plus "MG". Master must be set before contents are created; the other columns
    // follow the same rule.
    AddChild(std::make_unique<TtrigMGKMC>(Master->Name + QStringLiteral("MG")));
}

TtrigTermColKMC::TtrigTermColKMC(const QString &ObjName) : TtrigColumn(ObjName)
{
    Width = 136;
    Margin = 4;
}

void TtrigTermColKMC::CreateContents()
{
    TtrigColumn::CreateContents();
    AddChild(std::make_unique<TtrigTermGroup>(Master->Name + QStringLiteral("TG")));
}

TtrigSeqColKMC::TtrigSeqColKMC(const QString &ObjName) : TtrigColumn(ObjName)
{
    Width = 220;
    Margin = 20;
}

void TtrigSeqColKMC::CreateContents()
{
    TtrigColumn::CreateContents();
    Tabs.clear();
    auto *direct =
        AddChild(std::make_unique<TtrigNONSEQGroup>(Master->Name + QStringLiteral("FG1")));
    auto *sequencer =
        AddChild(std::make_unique<TtrigSeqGroup>(Master->Name + QStringLiteral("SG")));
    // The order of the tabs is fixed: OnModeChange takes tab 0 for mode 3 and tab 1 for mode 4.
    AddTab(direct, 3, QStringLiteral("Direct"));
    AddTab(sequencer, 4, QStringLiteral("Sequencer"));
}

// Selects the tab that belongs to the mode and tells both groups whether they are the active one.
// With a mode other than 3 or 4 both tabs are deselected and CurrentTab keeps its last value.
void TtrigSeqColKMC::OnModeChange(int Mode, bool, bool)
{
    for (size_t i = 0; i < Tabs.size(); ++i) {
        const bool active = (Mode == 3 && i == 0) || (Mode == 4 && i == 1);
        Tabs[i].Selected = active;
        if (active)
            CurrentTab = static_cast<int32_t>(i);
        if (Tabs[i].Group)
            Tabs[i].Group->OnModeChange(Mode, true, active);
    }
}

TtrigOutputColKMC::TtrigOutputColKMC(const QString &ObjName) : TtrigColumn(ObjName)
{
    Width = 175;
    Margin = 20;
    SizeDivisor = 1;
    Scrollable = false;
    for (auto &button : Buttons)
        button.Shown = false;
}

void TtrigOutputColKMC::CreateContents()
{
    TtrigColumn::CreateContents();
    AddChild(std::make_unique<TtrigOutGroup>(Master->Name + QStringLiteral("TO")));
}

// The third- and fifth-generation master.

TtrigKMCMaster::TtrigKMCMaster(const QString &ObjName, int64_t Unit)
    : TtrigMaster(ObjName), DurationUnit(Unit)
{}

void TtrigKMCMaster::CreateContents()
{
    TtrigMaster::CreateContents();
    AddChild(std::make_unique<TtrigMatchColKMC>(Name + QStringLiteral("COL1")));
    AddChild(std::make_unique<TtrigTermColKMC>(Name + QStringLiteral("COL2")));
    AddChild(std::make_unique<TtrigSeqColKMC>(Name + QStringLiteral("COL3")));
    AddChild(std::make_unique<TtrigOutputColKMC>(Name + QStringLiteral("COL4")));
}

// Both driver classes hold a configuration usable as TKMCCFG, which lets one compiler serve both
// generations. The pointer is borrowed from the driver, and is null without a capture or with
// another kind of driver.
TKMCCFG *TtrigKMCMaster::Config() const
{
    TKMHW *driver = Capture ? Capture->Driver() : nullptr;
    if (auto *kmc = dynamic_cast<TKMC *>(driver))
        return kmc->Config.get();
    if (auto *kme = dynamic_cast<TKME *>(driver))
        return kme->Config.get();
    return nullptr;
}

// Common entry of the programming methods: it clears the error of the previous run, then yields
// the configuration, or null with LastError set when the schematic has no contents or no suitable
// driver is present.
TKMCCFG *TtrigKMCMaster::Target()
{
    LastError.clear();
    TKMCCFG *cfg = HasContents() ? Config() : nullptr;
    if (!cfg)
        LastError = QStringLiteral("No analyser is connected to take the trigger.");
    return cfg;
}

// Passes the current capture settings back into Reset, so that buffer size, prefill and the like
// survive while the trigger is rebuilt.
void TtrigKMCMaster::ResetKeepingCapture(TKMCCFG &Cfg, uint64_t ChannelMask)
{
    Cfg.Reset(Cfg.EarlyTrigger, Cfg.BufferSize, Cfg.Prefill, Cfg.FurtherValue, Cfg.Dac1, Cfg.Dac2,
              0, ChannelMask, ChannelMask);
}

int TtrigKMCMaster::ProgramAdvancedTrigger(uint64_t ChannelMask)
{
    return CompileSchematic(ChannelMask);
}

int TtrigKMCMaster::CompileSchematic(uint64_t ChannelMask)
{
    TKMCCFG *cfg = Target();
    if (!cfg)
        return 1;
    // A failed compile leaves the driver's configuration as it was.
    const TKMCCFG before(*cfg);
    // CompileInto writes as it goes and does not stop at the first error, so a failed run leaves a
    // half-changed configuration that only the saved copy can undo.
    const int result = CompileInto(*cfg, ChannelMask);
    if (result != 0)
        static_cast<TKMCCFG &>(*cfg) = before;
    return result;
}

// Returns 0 on success and 1 when at least one check failed. The pass continues after an error.
int TtrigKMCMaster::CompileInto(TKMCCFG &Cfg, uint64_t ChannelMask)
{
    LastError.clear();
    Cfg.ChannelMaskA = ChannelMask;
    Cfg.ChannelEnableMask = ChannelMask;
    bool error = false;
    auto fail = [&](const QString &Text) {
        // Only the first error text is kept; later ones would hide the block the user should look
        // at first.
        if (!error)
            LastError = Text;
        error = true;
    };
    // A unit of 0 or less would break the division below.
    const int64_t unit = std::max<int64_t>(1, DurationUnit);
    if (TtrigBaseObj *group = FindInTree(Name + QStringLiteral("MG"))) {
        for (int n = 0; n < 8; ++n) {
            auto *match = find<TtrigMatchMaster>(*group, group->Name + QStringLiteral("M") +
                                                             QString::number(n));
            if (!match)
                continue;
            // Checking again refreshes DefError and DomainConflict before they are read. Without a
            // signal list the flags are used as they stand.
            if (match->Defined() && TriggerSignalList())
                match->CheckDefinition();
            if (match->DefError || match->DomainConflict)
                fail(match->Title + QStringLiteral(": the match definition has errors."));
            int64_t count = 1;
            if (match->DurationUsed) {
                // The count is the number of whole units plus one: with a unit of 10, a duration
                // of 0 gives 1, 19 gives 2 and 100 gives 11. A match without a duration also uses
                // 1.
                count = match->Duration / unit + 1;
                if (count < 1 || count > MaxDurationCount) {
                    fail(match->Title +
                         QStringLiteral(": the duration is longer than the analyser can count."));
                    // Keeps the value in range for the rest of the pass; the error is already
                    // recorded, so CompileSchematic will discard the result.
                    count = std::clamp<int64_t>(count, 1, MaxDurationCount);
                }
            }
            const uint8_t style = match->MatchStyle();
            // A pattern becomes a compare of value and care mask. Mask1 holds the channels that
            // must be low and Mask2 those that must be high: Mask1 0x1 with Mask2 0x2 gives value
            // 0x2 and care 0x3. Other styles pass both masks unchanged, and a style number above 7
            // is written as 0.
            if (style == matchstyle::Pattern)
                Cfg.SetMatch(n, 0, match->Mask2, match->Mask1 | match->Mask2,
                             static_cast<uint64_t>(count), 0);
            else
                Cfg.SetMatch(n, style <= 7 ? style : 0, match->Mask1, match->Mask2,
                             static_cast<uint64_t>(count), 0);
        }
    }
    if (TtrigBaseObj *group = FindInTree(Name + QStringLiteral("TG"))) {
        for (int n = 0; n < 8; ++n) {
            auto *terms =
                find<TtrigTerms>(*group, group->Name + QStringLiteral("T") + QString::number(n));
            bool edgeFree = true;
            // The last argument of SetProduct is 1 only for an existing block without an edge
            // match. With "Terms 3" wired to units 0 and 1, and unit 1 an edge, the call is
            // SetProduct(2, 0x3, 0). A block that is not found clears its product.
            const uint16_t inputs = terms ? terms->GetMatchMask(edgeFree) : 0;
            Cfg.SetProduct(n, inputs, terms && edgeFree ? 1 : 0);
        }
    }
    if (TtrigBaseObj *group = FindInTree(Name + QStringLiteral("FG1"))) {
        auto *direct = find<TtrigPassthru>(*group, group->Name + QStringLiteral("PT"));
        // The terms wired to the pass-through block are the inputs of the sum; without the block
        // no product reaches it directly.
        Cfg.SetSumInputs(direct ? direct->GetTermMask() : 0);
    }
    if (TtrigBaseObj *group = FindInTree(Name + QStringLiteral("SG"))) {
        for (int n = 0; n < 4; ++n) {
            auto *state =
                find<TtrigSeq>(*group, group->Name + QStringLiteral("SM") + QString::number(n));
            QString text;
            // A state that is not found gets mode 0, so that no setting from an earlier compile
            // stays active. Otherwise the state fills its own entry and supplies the error text if
            // it cannot.
            if (!state)
                Cfg.Seq[n].Mode = 0;
            else if (!state->CompileTo(Cfg.Seq[n], text))
                fail(text);
        }
    }
    return error ? 1 : 0;
}

// Splits the channels in SmplIG between two matches: those in SmplTM are compared by level in
// match 0, the rest are watched for edges in match 1. SmplHL means high or rising, and SmplEE
// either edge. Example with ChannelMask and SmplIG 0xF, SmplTM 0x3, SmplHL 0x5, SmplEE 0x8: match
// 0 gets value 0x1 and care 0x3, match 1 gets rising 0xC and falling 0x8. Channel 0 must then be
// high and channel 1 low, while channel 2 rises or channel 3 changes either way.
int TtrigKMCMaster::ProgramSimpleTrigger(uint64_t ChannelMask, uint64_t SmplIG, uint64_t SmplHL,
                                         uint64_t SmplEE, uint64_t SmplTM)
{
    TKMCCFG *cfg = Target();
    if (!cfg)
        return 1;
    const uint64_t ig = SmplIG & ChannelMask;
    ResetKeepingCapture(*cfg, ChannelMask);
    cfg->SetMatch(0, matchstyle::Equal, ig & SmplHL & SmplTM, ig & SmplTM, 1, 0);
    const uint64_t edges = ig & ~SmplTM;
    cfg->SetMatch(1, matchstyle::Edge, edges & (SmplHL | SmplEE), edges & (~SmplHL | SmplEE), 1, 0);
    // Without edge channels product 0 takes match 0 alone and is marked edge-free. With them it
    // needs both matches (mask 3) and loses the mark, the same convention as in CompileInto.
    if (edges == 0)
        cfg->SetProduct(0, 1, 1);
    else
        cfg->SetProduct(0, 3, 0);
    // Bit 0 stands for product 0, the only one set up here.
    cfg->SetSumInputs(1);
    return 0;
}

int TtrigKMCMaster::ProgramNeverTrigger(uint64_t ChannelMask)
{
    TKMCCFG *cfg = Target();
    if (!cfg)
        return 1;
    // Nothing is written after the reset: matches, products and sum inputs stay as Reset leaves
    // them.
    ResetKeepingCapture(*cfg, ChannelMask);
    return 0;
}

int TtrigKMCMaster::ProgramAlwaysTrigger(uint64_t ChannelMask)
{
    TKMCCFG *cfg = Target();
    if (!cfg)
        return 1;
    ResetKeepingCapture(*cfg, ChannelMask);
    // With an empty care mask no channel is compared, so the match holds for every sample.
    cfg->SetMatch(0, matchstyle::Equal, 0, 0, 1, 0);
    cfg->SetProduct(0, 1, 0);
    cfg->SetSumInputs(1);
    return 0;
}

// First generation.

void TtrigKMATerms::CreateContents()
{
    TtrigBaseObj::CreateContents();
    Block = this;
    // The input port must be added before the output port: the input pin's RestoreContents takes
    // the second child of the block as the output.
    AddChild(std::make_unique<TtrigTermKMAIn>(Name + QStringLiteral("PI")));
    AddChild(std::make_unique<TtrigTermKMAOut>(Name + QStringLiteral("PO")));
}

TtrigTermKMAGroup::TtrigTermKMAGroup(const QString &ObjName) : TtrigTermGroup(ObjName) {}

void TtrigTermKMAGroup::CreateContents()
{
    // Calls the root class and not TtrigTermGroup, whose version would add its own eight blocks
    // before these.
    TtrigBaseObj::CreateContents();
    for (int n = 0; n < TermCount; ++n) {
        auto *terms = AddChild(
            std::make_unique<TtrigKMATerms>(Name + QStringLiteral("T") + QString::number(n)));
        terms->Index = n;
        terms->Title = QStringLiteral("Terms %1").arg(n + 1);
        if (n == 0 && Master)
            Master->FirstTerms = terms;
    }
    for (int n = 0; n < SpacerCount; ++n)
        AddChild(
            std::make_unique<TtrigSpacerObj>(Name + QStringLiteral("SPO") + QString::number(n)));
}

TtrigTermKMAIn::TtrigTermKMAIn(const QString &ObjName) : Ttrigport(ObjName)
{
    Align = 2;
    SizeDivisor = 6;
}

void TtrigTermKMAIn::CreatePin(int, TtrigBaseObj *&Pin)
{
    Pin = AddChild(std::make_unique<TtrigTermKMAInPin>(Name + QStringLiteral("PN")));
}

TtrigTermKMAOut::TtrigTermKMAOut(const QString &ObjName) : Ttrigport(ObjName)
{
    Align = 3;
    SizeDivisor = 6;
}

void TtrigTermKMAOut::CreatePin(int, TtrigBaseObj *&Pin)
{
    Pin = AddChild(std::make_unique<TtrigTermKMAPinOut>(Name + QStringLiteral("PN")));
}

TtrigTermKMAInPin::TtrigTermKMAInPin(const QString &ObjName) : TtrigPin(ObjName)
{
    Align = 2;
    Direction = trigdir::Input;
    Operator = 1;
}

// The match units' wires: without them the term could never be wired.
void TtrigTermKMAInPin::ConnectVeto(TtrigBaseObj *Other, bool &Ok)
{
    Ok = Other->Block && Other->Block->Kind == trigkind::MatchUnit;
}

// Makes the wire from the term to the trigger output follow the input wires, so the user draws
// only the match side. The first input wire also connects the output, and removing the last one
// disconnects it. Both handlers are set before the base call so that they are in place while saved
// wires are restored.
void TtrigTermKMAInPin::RestoreContents(const QString &Prefix, const Tcfg &Cfg)
{
    // The pin is looked up when a handler runs, not now, since the ports may not have created
    // their pins yet. Null makes the handler do nothing.
    auto termOutput = [this]() -> TtrigBaseObj * {
        if (!Block || Block->Contents().size() < 2 || Block->Contents()[1]->Contents().empty())
            return nullptr;
        return Block->Contents()[1]->Contents().front().get();
    };
    auto triggerInput = [this]() -> TtrigBaseObj * {
        auto *output = Master ? dynamic_cast<TFinalTrig *>(Master->TriggerOutput) : nullptr;
        // InputPin is filled in by the final block's OnBound handler and can be null until then.
        return output ? output->InputPin : nullptr;
    };
    OnConnected = [termOutput, triggerInput](TtrigBaseObj *) {
        // An output that already has a wire is left alone, so a second match unit wired to the
        // term adds no second wire to the trigger. CanConnect is called for its effect; its result
        // is not used.
        TtrigBaseObj *out = termOutput(), *target = triggerInput();
        if (out && target && out->ConnectionCount() == 0)
            target->CanConnect(out, false);
    };
    OnDisconnected = [this, termOutput, triggerInput](TtrigBaseObj *) {
        TtrigBaseObj *out = termOutput(), *target = triggerInput();
        // While another match unit is still wired to the input, the output keeps its wire.
        if (out && target && ConnectionCount() == 0 && out->ConnectionCount() > 0)
            out->RemoveConnection(nullptr, target);
    };
    TtrigPin::RestoreContents(Prefix, Cfg);
}

TtrigTermKMAPinOut::TtrigTermKMAPinOut(const QString &ObjName) : TtrigPin(ObjName)
{
    Align = 3;
    Direction = trigdir::Output;
    Operator = 1;
}

void TtrigTermKMAPinOut::ConnectVeto(TtrigBaseObj *Other, bool &Ok)
{
    Ok = Other->Block && Other->Block->Kind == trigkind::TriggerOutput;
}

void TFinalTrigKMA::CreateContents()
{
    TtrigBaseObj::CreateContents();
    Block = this;
    auto *in = AddChild(std::make_unique<TFinalTrigKMAIn>(Name + QStringLiteral("PI")));
    AddChild(std::make_unique<TFinalTrigOut>(Name + QStringLiteral("PO")));
    // The pin is created by the port and not here, so it is fetched once the block is bound. The
    // term's input pin uses InputPin as the target of its automatic wire.
    OnBound = [this, in](TtrigBaseObj *) {
        InputPin = in->Contents().empty() ? nullptr : in->Contents().front().get();
    };
}

TFinalTrigKMAIn::TFinalTrigKMAIn(const QString &ObjName) : Ttrigport(ObjName)
{
    Align = 2;
    SizeDivisor = 3;
}

void TFinalTrigKMAIn::CreatePin(int, TtrigBaseObj *&Pin)
{
    Pin = AddChild(std::make_unique<TFinalTrigKMAInPin>(Name + QStringLiteral("PN")));
}

TFinalTrigKMAInPin::TFinalTrigKMAInPin(const QString &ObjName) : TtrigPin(ObjName)
{
    Align = 2;
    Direction = trigdir::Input;
    EnsureConnections();
}

void TFinalTrigKMAInPin::ConnectVeto(TtrigBaseObj *Other, bool &Ok)
{
    Ok = Other->Block && Other->Block->Kind == trigkind::Terms;
}

std::unique_ptr<TtrigBaseObj> TtrigOutKMAGroup::MakeBlock(const QString &BlockName)
{
    return std::make_unique<TFinalTrigKMA>(BlockName);
}

TtrigKMAMaster::TtrigKMAMaster(const QString &ObjName) : TtrigMaster(ObjName) {}

void TtrigKMAMaster::CreateContents()
{
    TtrigMaster::CreateContents();
    // A braced list is evaluated from left to right, so the groups become children in the order
    // match units, terms, output. The casts give the three different types one common type for the
    // list.
    for (TtrigBaseObj *group :
         {static_cast<TtrigBaseObj *>(
              AddChild(std::make_unique<TtrigMGKMA>(Name + QStringLiteral("MG")))),
          static_cast<TtrigBaseObj *>(
              AddChild(std::make_unique<TtrigTermKMAGroup>(Name + QStringLiteral("TG")))),
          static_cast<TtrigBaseObj *>(
              AddChild(std::make_unique<TtrigOutKMAGroup>(Name + QStringLiteral("TO"))))})
        group->Align = 1;
}

TKMA *TtrigKMAMaster::Driver() const
{
    return dynamic_cast<TKMA *>(Capture ? Capture->Driver() : nullptr);
}

// Takes the masks of the first match unit (pattern) and of the unit named M1 (edge) and hands them
// to the driver in one call. The terms block is not compiled; only the wiring decides which units
// count.
int TtrigKMAMaster::ProgramAdvancedTrigger(uint64_t ChannelMask)
{
    LastError.clear();
    TKMA *driver = Driver();
    if (!driver) {
        LastError = QStringLiteral("No analyser is connected to take the trigger.");
        return 1;
    }
    // Only the low 18 channels are kept, and this mask also cuts each mask derived below.
    const auto m = static_cast<uint32_t>(ChannelMask & 0x3FFFF);
    auto *pattern = dynamic_cast<TtrigMatchMaster *>(FirstMatchUnit);
    auto *edge = find<TtrigMatchMaster>(*this, Name + QStringLiteral("MGM1"));
    const bool outputWired = TriggerOutput && TriggerOutput->ConnectionCount() > 0;
    // A unit counts only if its own output has a wire and the trigger output has one too. An
    // unwired unit leaves its masks at 0, even if it is defined.
    auto wired = [&](const TtrigMatchMaster *unit) {
        return outputWired && unit && unit->OutputPin && unit->OutputPin->ConnectionCount() > 0;
    };
    uint32_t value = 0, care = 0, rising = 0, falling = 0;
    const bool patternTaken = wired(pattern), edgeTaken = wired(edge);
    if (patternTaken) {
        value = static_cast<uint32_t>(pattern->Mask2) & m;
        // Channels in either mask are compared, and those missing from value must be low.
        care = static_cast<uint32_t>(pattern->Mask1 | pattern->Mask2) & m;
    }
    if (edgeTaken) {
        rising = static_cast<uint32_t>(edge->Mask1) & m;
        falling = static_cast<uint32_t>(edge->Mask2) & m;
    }
    // The first argument is true when neither unit is taken, which tells the driver apart an
    // unwired schematic from wired units whose masks happen to be empty.
    driver->SetTriggerMasks(!patternTaken && !edgeTaken, value, care, rising, falling, m);
    return 0;
}

// The caller owns the new master. An unknown id gives null, so the result must be checked before
// use.
std::unique_ptr<TtrigMaster> CreateTriggerMaster(uint32_t HardwareId, const QString &Name)
{
    switch (HardwareId) {
    case 0x5A3C1000:
        return std::make_unique<TtrigKMAMaster>(Name);
    case 0x5A3C1001:
        return std::make_unique<TtrigKMCMaster>(Name);
    case 0x5A3C1002:
        return std::make_unique<TtrigKMC1Master>(Name);
    case 0x5A3C1003:
        return std::make_unique<TtrigKMC2Master>(Name);
    case 0x5A3C1004:
        return std::make_unique<TtrigKMC49Master>(Name);
    case 0x5A3C1005:
        return std::make_unique<TtrigKMC29Master>(Name);
    case 0x5A3C1006:
        return std::make_unique<TtrigKMC19Master>(Name);
    case 0x5A3C1007:
        return std::make_unique<TtrigKMC5Master>(Name);
    case 0x5A3C1008:
        return std::make_unique<TtrigKME09Master>(Name);
    case 0x5A3C1009:
        return std::make_unique<TtrigKME18Master>(Name);
    default:
        return nullptr;
    }
}

// Returns the text left by the last programming call, which is empty after a success because each
// run clears it first. A null master, or one of neither class, gives an empty string.
QString TriggerProgramError(const TtrigMaster *Master)
{
    if (auto *kmc = dynamic_cast<const TtrigKMCMaster *>(Master))
        return kmc->LastError;
    if (auto *kma = dynamic_cast<const TtrigKMAMaster *>(Master))
        return kma->LastError;
    return QString();
}

} // namespace kel
