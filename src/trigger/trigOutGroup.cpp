/*
 * Provides the trigger output: a group that holds one block with an input and an output port. The
 * block registers itself with the master, which is how other blocks find its input pin to wire
 * themselves to. Wires end at the input pin, whose veto picks the permitted source blocks by
 * hardware family, while the output pin accepts none. Describe walks the input wires back to their
 * source blocks and lets each add its part to the formula text.
 */
#include "trigger/trigOutGroup.h"

namespace kel {

TtrigOutGroup::TtrigOutGroup(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    Kind = trigkind::OutputGroup;
    Style = Transparent;
}

std::unique_ptr<TtrigBaseObj> TtrigOutGroup::MakeBlock(const QString &BlockName)
{
    return std::make_unique<TFinalTrig>(BlockName);
}

void TtrigOutGroup::CreateContents()
{
    TtrigBaseObj::CreateContents();
    TtrigBaseObj *block = AddChild(MakeBlock(Name + QStringLiteral("FT")));
    block->SizeDivisor = 1;
    block->Style = Highlightable;
}

void TtrigOutGroup::OnModeChange(int Mode, bool FromMaster, bool IsVisible)
{
    // A master call with IsVisible true shows the group in modes 3 to 6, so mode 2 hides it. In
    // any other call Mode is ignored and IsVisible decides.
    Visible = (FromMaster && IsVisible) ? (Mode >= 3 && Mode <= 6) : IsVisible;
    for (auto &child : Contents())
        child->OnModeChange(Mode, false, Visible);
}

void TtrigOutGroup::GetHint(int, bool &Show, QStringList &)
{
    Show = false;
}

TFinalTrig::TFinalTrig(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    Kind = trigkind::TriggerOutput;
    Offset = 2;
    FixedHeight = true;
    Height = 40;
    Title = QStringLiteral("Trigger Out ");
    HasTitle = true;
    ShowTitle = true;
}

void TFinalTrig::CreateContents()
{
    TtrigBaseObj::CreateContents();
    Block = this;
    auto *in = AddChild(std::make_unique<TFinalTrigIn>(Name + QStringLiteral("PI")));
    AddChild(std::make_unique<TFinalTrigOut>(Name + QStringLiteral("PO")));
    // The port makes its pin when it is bound, after this.
    OnBound = [this, in](TtrigBaseObj *) {
        // Stays null when the port has made no pin; code that wires to the trigger output has to
        // check for that.
        InputPin = in->Contents().empty() ? nullptr : in->Contents().front().get();
    };
}

void TFinalTrig::RestoreSelf(const QString &, const Tcfg &)
{
    if (Master)
        Master->TriggerOutput = this;
}

// Writes an opening line, the text of each followed source block, a closing line and an empty
// line. Describing is set during the walk, so a source block that calls back into this one returns
// at once instead of recursing without end. The loops leave only by continue, which ensures the
// flag is cleared at the end; a return added inside them would silence all later calls.
void TFinalTrig::Describe(TtrigBaseObj *From, TtrigBaseObj *Root, TFormulaLines &Lines, int,
                          int PathDirection, int Indent, int Flags)
{
    if (!Root || From == this || !HasContents() || Describing)
        return;
    Describing = true;
    const int mode = Master ? Master->FormulaMode : 3;
    const bool stateInputs = mode == 5 || mode == 6;
    const QString pad(Indent + 4, QLatin1Char(' '));
    for (const auto &port : Contents()) {
        if (!port->HasContents() || port->Contents().empty())
            continue;
        TtrigBaseObj *pin = port->Contents().front().get();
        // The output pin has direction TriggerOut and fails this test, so only a wired, active
        // input pin yields text.
        if (pin->Direction != trigdir::Input || !pin->HasConnections() || !pin->Has(Active))
            continue;
        Lines.push_back({pad + (stateInputs ? QStringLiteral("State Inputs (")
                                            : QStringLiteral("Trigger when (")),
                         this});
        // Counts only the blocks that are described, so the first of them gets join operator 0
        // even if skipped wires came before it. Three followed blocks get 0, 2 and 2.
        int followed = 0;
        for (TtrigBaseObj *far : pin->Connections()) {
            TtrigBaseObj *farBlock = far->Block;
            if (!farBlock)
                continue;
            const uint8_t kind = farBlock->Kind;
            // Every wired path fires the trigger, whichever tab is shown, so the trigger's
            // formula names them all; the state inputs list the state machines.
            const bool follow =
                stateInputs ? kind == trigkind::StateMachine
                            : (kind == trigkind::PassThrough || kind == trigkind::SeqState ||
                               kind == trigkind::StateMachine);
            if (!follow)
                continue;
            farBlock->Describe(this, Root, Lines, followed == 0 ? 0 : 2, PathDirection, Indent + 8,
                               Flags);
            ++followed;
        }
        // Reached when wires exist but none leads to a followed kind, such as mode 5 with only
        // sequencer states wired; the parentheses then hold this text instead of nothing.
        if (followed == 0)
            Lines.push_back({pad + QLatin1Char('\t') + InputNotDefined, this});
        Lines.push_back(
            {pad + (stateInputs ? QStringLiteral(")") : QStringLiteral(") becomes True; ")), this});
        Lines.push_back({});
    }
    Describing = false;
}

TFinalTrigIn::TFinalTrigIn(const QString &ObjName) : Ttrigport(ObjName)
{
    Align = 2;
    SizeDivisor = 3;
}

void TFinalTrigIn::CreatePin(int, TtrigBaseObj *&Pin)
{
    Pin = AddChild(std::make_unique<TFinalTrigInPin>(Name + QStringLiteral("PN")));
}

TFinalTrigOut::TFinalTrigOut(const QString &ObjName) : Ttrigport(ObjName)
{
    Align = 3;
    SizeDivisor = 3;
    Operator = 0;
}

void TFinalTrigOut::CreatePin(int, TtrigBaseObj *&Pin)
{
    Pin = AddChild(std::make_unique<TFinalTrigOutPin>(Name + QStringLiteral("PN")));
}

TFinalTrigInPin::TFinalTrigInPin(const QString &ObjName) : TtrigPin(ObjName)
{
    Align = 2;
    SizeDivisor = 1;
    Operator = 2;
    Direction = trigdir::Input;
    EnsureConnections();
}

// A source block with no wires of its own is refused first, so a pass-through needs its terms wire
// before it can be joined here. Family 1 then takes terms blocks directly; other families, or a
// pin without a master, take sequencer states and the pass-through.
void TFinalTrigInPin::ConnectVeto(TtrigBaseObj *Other, bool &Ok)
{
    const TtrigBaseObj *far = Other->Block;
    if (!far || far->ConnectionCount() == 0) {
        Ok = false;
    } else if (Master && Master->HardwareFamily() == 1) {
        Ok = far->Kind == trigkind::Terms;
    } else {
        Ok = far->Kind == trigkind::SeqState || far->Kind == trigkind::PassThrough;
    }
}

TFinalTrigOutPin::TFinalTrigOutPin(const QString &ObjName) : TtrigPin(ObjName)
{
    Align = 3;
    Operator = 0;
    Direction = trigdir::TriggerOut;
}

void TFinalTrigOutPin::ConnectVeto(TtrigBaseObj *, bool &Ok)
{
    Ok = false;
}

void TFinalTrigOutPin::GetHint(int, bool &Show, QStringList &)
{
    Show = false;
}

} // namespace kel
