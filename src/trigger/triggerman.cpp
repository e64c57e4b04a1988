/*
 * Keeps the schematic as a tree of elements, wires pins to each other, spreads state flags through
 * the tree, and turns the wiring into formula text and stored configuration.
 * TtrigMaster::AttachAndRestore first binds the whole tree, which creates the children, and then
 * restores it, because a stored wire names a far pin that must already exist. A wire change starts
 * in CanConnect, passes through ToggleConnection, and is mirrored by AddConnection or
 * RemoveConnection at both pins, their blocks and the master. State changes travel up or down
 * through SetState, whose Busy flag stops them from re-entering an object. SetFormulaMode picks
 * what is shown and rebuilds the formula by walking back from the output block through wired input
 * pins.
 */
#include "trigger/triggerman.h"

#include "core/cfgclass.h"
#include "windows/parrot.h"

#include <algorithm>

namespace kel {

const QString TtrigBaseObj::InputNotDefined = QStringLiteral("   ** Input Not Defined **  ");

namespace {

// Clears a flag for the duration of a scope, also on exceptions.
struct FlagGuard
{
    bool &flag;
    // Sets the flag on entry and resets it to false on exit, not to its earlier value. Callers
    // therefore have to test the flag before they create the guard, or a nested guard would
    // release the outer one too early.
    explicit FlagGuard(bool &f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

bool contains(const std::vector<TtrigBaseObj *> &list, const TtrigBaseObj *object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

} // namespace

TtrigBaseObj::TtrigBaseObj(const QString &ObjName) : Name(ObjName) {}

TtrigBaseObj::~TtrigBaseObj() = default;

QString TtrigBaseObj::OperatorWord(int Op)
{
    switch (Op) {
    case 1:
        return QStringLiteral("AND ");
    case 2:
        return QStringLiteral("OR ");
    case 3:
        return QStringLiteral("COUNT ");
    case 4:
        return QStringLiteral("SWITCH ");
    default:
        return QString();
    }
}

// Destroys any children from an earlier call, so raw pointers to them end here. An override calls
// this first and adds its children afterwards, as Ttrigport does. The contents flag is set even
// when no child follows, which lets OnModeChange reach a bound leaf.
void TtrigBaseObj::CreateContents()
{
    FHasContents = true;
    FContents.clear();
}

void TtrigBaseObj::RestoreContents(const QString &Prefix, const Tcfg &Cfg)
{
    for (auto &child : FContents)
        child->RestoreTree(Master, this, Cfg, Prefix);
}

void TtrigBaseObj::RestoreSelf(const QString &, const Tcfg &) {}

void TtrigBaseObj::SaveContents(const QString &Prefix, Tcfg &Cfg) const
{
    for (const auto &child : FContents)
        child->SaveTree(Prefix, Cfg);
}

void TtrigBaseObj::SaveSelf(const QString &, Tcfg &) const {}

void TtrigBaseObj::OnHScroll(int32_t Value)
{
    HScroll = Value;
    for (auto &child : FContents)
        child->OnHScroll(Value);
}

void TtrigBaseObj::OnVScroll(int32_t Value)
{
    VScroll = Value;
    for (auto &child : FContents)
        child->OnVScroll(Value);
}

void TtrigBaseObj::OnModeChange(int Mode, bool FromMaster, bool IsVisible)
{
    // An object whose contents were not yet created keeps its Visible value, and the walk does not
    // go below it.
    if (!FHasContents)
        return;
    Visible = IsVisible;
    for (auto &child : FContents)
        child->OnModeChange(Mode, FromMaster, IsVisible);
}

void TtrigBaseObj::Activate()
{
    // A null sender makes this object the sender. The Modify flag climbs through the parents until
    // a TtrigColumn, which ignores upward changes, so neither the column nor the master above it
    // is marked by this call.
    SetState(nullptr, true, trigstate::Modify, true);
    if (Master)
        Master->Repaint();
}

void TtrigBaseObj::Changed()
{
    Activate();
}

void TtrigBaseObj::RevalidateTree()
{
    // An object counts as editable when its edit style and the matching callback are both present:
    // style 2 needs OnOpenLocalEditor, style 3 needs OnOpenDialogEditor. Others are skipped, but
    // their children are still visited.
    if ((EditStyle == 2 && OnOpenLocalEditor) || (EditStyle == 3 && OnOpenDialogEditor))
        InputsChanged();
    for (auto &child : FContents)
        child->RevalidateTree();
}

void TtrigBaseObj::InputsChanged()
{
    Changed();
}

void TtrigBaseObj::EditorAttached()
{
    Changed();
}

void TtrigBaseObj::EndLocalEdit(bool Apply)
{
    Changed();
    // The callback runs before the selection moves, so its handler sees the frame's selection as
    // it was during the edit. A cancelled edit leaves that selection alone.
    if (OnEditorClosed)
        OnEditorClosed(this, Apply);
    if (Apply && Master)
        Master->SelectObject(this);
}

void TtrigBaseObj::EndDialogEdit()
{
    Changed();
    if (OnEditorClosed)
        OnEditorClosed(this, true);
}

void TtrigBaseObj::Repaint()
{
    // The master replaces this method with one that asks the frame; the second test keeps an
    // object that is its own master from calling itself without end.
    if (Master && Master != this)
        Master->Repaint();
}

void TtrigBaseObj::SaveTree(const QString &Prefix, Tcfg &Cfg) const
{
    SaveSelf(Prefix, Cfg);
    if (FHasContents)
        SaveContents(Prefix, Cfg);
}

void TtrigBaseObj::ClearHighlight()
{
    SetState(nullptr, false, trigstate::Highlight, false);
    SetState(nullptr, false, trigstate::Path, false);
}

void TtrigBaseObj::PropagateDown(TtrigBaseObj *Sender, int StateKind, bool On)
{
    for (auto &child : FContents)
        child->SetState(Sender, false, StateKind, On);
}

void TtrigBaseObj::PropagateUp(TtrigBaseObj *Sender, int StateKind, bool On)
{
    // AttachAndRestore binds the master as its own parent, so this test is what ends the climb at
    // the root.
    if (Parent && Parent != this)
        Parent->SetState(Sender, true, StateKind, On);
}

// Applies one state change to this object and passes it on with the original sender, so the walk
// skips the object it started from. Upward calls handle Activity, Path and Modify; downward calls
// handle the other kinds plus Activity and Path. Kinds outside a branch are ignored.
void TtrigBaseObj::SetState(TtrigBaseObj *Sender, bool Upward, int StateKind, bool On)
{
    // Busy is set while a change passes through the object. A parent that sends a change back
    // down, or a child that answers upward, is stopped here instead of recursing.
    if (Sender == this || Busy)
        return;
    FlagGuard busy(Busy);
    if (!Sender)
        Sender = this;
    // Read before any flag changes, because the Path, Use and Select kinds may be switched on just
    // for an active object.
    const bool active = Has(Active);
    if (Upward) {
        switch (StateKind) {
        case trigstate::Activity:
            if (On) {
                State |= Active;
                PropagateUp(Sender, StateKind, true);
            } else {
                // Deactivation drops all flags at once, including Connected and Modified, and not
                // merely Active. Coming from below, it then spreads down through the siblings of
                // the sender.
                State = 0;
                PropagateDown(Sender, StateKind, false);
            }
            break;
        case trigstate::Path:
            if (On && active) {
                State |= PathHighlighted;
                PropagateUp(Sender, StateKind, true);
            }
            break;
        case trigstate::Modify:
            if (On)
                State |= Modified;
            else
                State &= ~Modified;
            PropagateUp(Sender, StateKind, On);
            break;
        default:
            break;
        }
        return;
    }
    switch (StateKind) {
    case trigstate::ClearRestoring:
        if (!On) {
            State &= ~Restoring;
            PropagateDown(Sender, StateKind, false);
        }
        break;
    case trigstate::Activity:
        if (On) {
            State |= Active;
            PropagateDown(Sender, StateKind, true);
        } else {
            State = 0;
            PropagateDown(Sender, StateKind, false);
        }
        break;
    case trigstate::Use:
        if (On) {
            if (active) {
                State |= InUse;
                PropagateDown(Sender, StateKind, true);
            }
        } else {
            // An unused object can be neither highlighted nor selected, so these flags go
            // together. Children get the Select change first and the Use change second; the latter
            // clears whatever highlight the former left standing.
            State &= ~(InUse | Highlighted | PathHighlighted | Selected);
            PropagateDown(Sender, trigstate::Select, false);
            PropagateDown(Sender, trigstate::Use, false);
        }
        break;
    case trigstate::Highlight:
        if (On) {
            // Unlike Path and Select, Highlight does not ask whether the object is active.
            // Children receive Path first, which does ask, and then Highlight, which sets both
            // flags on them regardless.
            State |= Highlighted | PathHighlighted;
            PropagateDown(Sender, trigstate::Path, true);
            PropagateDown(Sender, trigstate::Highlight, true);
        } else {
            State &= ~(Highlighted | PathHighlighted);
            PropagateDown(Sender, trigstate::Highlight, false);
        }
        break;
    case trigstate::Path:
        if (On) {
            if (active) {
                State |= PathHighlighted;
                PropagateDown(Sender, StateKind, true);
            }
        } else {
            State &= ~PathHighlighted;
            PropagateDown(Sender, StateKind, false);
        }
        break;
    case trigstate::Select:
        if (On) {
            if (active) {
                State |= Selected | PathHighlighted;
                PropagateDown(Sender, trigstate::Path, true);
            }
        } else {
            // Ending a selection must not wipe a highlight that was set separately. While the
            // object or its block is highlighted, just Selected goes; otherwise the path marks
            // that came with the selection go too.
            if (Has(Highlighted) || (Block && Block->Has(Highlighted)))
                State &= ~Selected;
            else
                State &= ~(Selected | PathHighlighted | Highlighted);
            PropagateDown(Sender, StateKind, false);
        }
        break;
    default:
        break;
    }
}

void TtrigBaseObj::ReportChange(TtrigBaseObj *Object)
{
    // A handler on the object takes over the report completely; the frame is then not notified
    // from here.
    if (OnReportChange) {
        OnReportChange(Object);
        return;
    }
    if (Master && Master->Frame)
        Master->Frame->Notify(Object, true, trigstate::Modify, true);
}

void TtrigBaseObj::Click(TtrigBaseObj *, int, int)
{
    Repaint();
}

void TtrigBaseObj::DblClick(TtrigBaseObj *, int, int)
{
    Repaint();
}

TtrigBaseObj *TtrigBaseObj::MouseMoveAt(Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)
{
    // The first child whose rectangle holds the point decides the answer, even when it answers
    // null; later siblings are not tried. Right and bottom edges lie outside, so a child at Left
    // 10 with Width 5 takes X from 10 to 14.
    for (const auto &child : FContents)
        if (X >= child->Left && X < child->Left + child->Width && Y >= child->Top &&
            Y < child->Top + child->Height)
            return child->MouseMoveAt(Shift, X, Y);
    return nullptr;
}

TtrigBaseObj *TtrigBaseObj::MouseDownAt(Qt::MouseButton, Qt::KeyboardModifiers, int32_t, int32_t)
{
    return nullptr;
}

TtrigBaseObj *TtrigBaseObj::MouseUpAt(Qt::MouseButton, Qt::KeyboardModifiers, int32_t, int32_t)
{
    return nullptr;
}

TtrigBaseObj *TtrigBaseObj::FindByName(const QString &Wanted)
{
    if (Name == Wanted)
        return this;
    // Names work as a path: a subtree is entered when its root's name occurs in the wanted name. A
    // child's name therefore has to contain its parent's, as a port's pin does by adding "PN" to
    // the port's name, or the search cannot reach it.
    if (!Wanted.contains(Name, Qt::CaseInsensitive))
        return nullptr;
    for (auto &child : FContents)
        if (TtrigBaseObj *found = child->FindByName(Wanted))
            return found;
    return nullptr;
}

TtrigBaseObj *TtrigBaseObj::FindInTree(const QString &Wanted)
{
    if (Name == Wanted)
        return this;
    // Columns are entered whatever their name, so objects in a column need not carry the column's
    // name. FindByName has no such exception and can stop at a column that this search passes
    // through.
    if (Kind != trigkind::Column && !Wanted.contains(Name, Qt::CaseInsensitive))
        return nullptr;
    for (auto &child : FContents)
        if (TtrigBaseObj *found = child->FindInTree(Wanted))
            return found;
    return nullptr;
}

// Checks whether a wire to Other is allowed and, unless CheckOnly is set, toggles it. With
// CheckOnly the result means "may be wired"; without it, the result means that the wire exists
// after the call. False then covers both a refusal and a wire that was just removed.
bool TtrigBaseObj::CanConnect(TtrigBaseObj *Other, bool CheckOnly)
{
    bool ok = Other && IsPin() && Other->IsPin() && Block != Other->Block &&
              Direction != trigdir::None && Other->Direction != trigdir::None;
    auto fixed = [](uint8_t d) { return d == trigdir::FixedInput || d == trigdir::FixedOutput; };
    // Fixed pins take no wires, and two pins of equal direction cannot meet: Input 1 with Output 3
    // passes, 1 with 1 does not.
    if (ok && (fixed(Direction) || fixed(Other->Direction) || Direction == Other->Direction))
        ok = false;
    // The veto is asked of this pin and not of Other, so the end on which CanConnect is called
    // matters.
    if (ok)
        ConnectVeto(Other, ok);
    if (!CheckOnly)
        ToggleConnection(Other, ok);
    return ok;
}

void TtrigBaseObj::ConnectVeto(TtrigBaseObj *, bool &Ok)
{
    // The default is refusal; a pin class has to override this to accept any wire.
    Ok = false;
}

void TtrigBaseObj::ToggleConnection(TtrigBaseObj *Other, bool &Ok)
{
    if (!Ok)
        return;
    FHasConnections = true;
    // An existing wire is removed by the same call that would create it, so code that wants to add
    // must test for the wire first. The limit test needs a count above zero, which keeps front()
    // valid, and the default limit of -1 never equals a count. With a limit of 1 and a wire to A,
    // connecting B first removes A at both ends and then adds B.
    if (!contains(FConnections, Other)) {
        // A pin at its limit drops its oldest (alphabetically first) wire.
        if (ConnectionCount() > 0 && ConnectionCount() == MaxConnections)
            RemoveConnection(nullptr, FConnections.front());
        if (Other->ConnectionCount() > 0 && Other->ConnectionCount() == Other->MaxConnections)
            Other->RemoveConnection(nullptr, Other->FConnections.front());
        AddConnection(this, Other);
        Ok = ConnectionCount() >= 1;
    } else {
        RemoveConnection(nullptr, Other);
        Ok = false;
    }
}

void TtrigBaseObj::SortConnections()
{
    std::stable_sort(FConnections.begin(), FConnections.end(),
                     [](const TtrigBaseObj *a, const TtrigBaseObj *b) {
                         return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
                     });
}

void TtrigBaseObj::RemoveFromConnections(TtrigBaseObj *Object)
{
    FConnections.erase(std::remove(FConnections.begin(), FConnections.end(), Object),
                       FConnections.end());
}

void TtrigBaseObj::AppendConnection(TtrigBaseObj *Object)
{
    FHasConnections = true;
    if (!contains(FConnections, Object))
        FConnections.push_back(Object);
}

void TtrigBaseObj::MoveChild(const TtrigBaseObj *Child, size_t Position)
{
    auto it = std::find_if(FContents.begin(), FContents.end(),
                           [Child](const auto &c) { return c.get() == Child; });
    if (it == FContents.end())
        return;
    // Ownership is taken out before the slot is erased, so the child survives and raw pointers to
    // it stay valid.
    std::unique_ptr<TtrigBaseObj> moved = std::move(*it);
    FContents.erase(it);
    // The position counts in the list without the child. From A, B, C, moving A to 1 gives B, A,
    // C; a position of 9 is cut to 2 and puts it last.
    Position = std::min(Position, FContents.size());
    FContents.insert(FContents.begin() + static_cast<std::ptrdiff_t>(Position), std::move(moved));
}

// Records a wire at this end, then has the other end do the same. From differs from Other on the
// first call; the mirrored call passes this pin for both, which marks it as the second half and
// stops the recursion. The master is told once per wire, from the first half.
void TtrigBaseObj::AddConnection(TtrigBaseObj *From, TtrigBaseObj *Other)
{
    if (!Other || !Block)
        return;
    FHasConnections = true;
    Block->FHasConnections = true;
    if (!contains(FConnections, Other)) {
        FConnections.push_back(Other);
        // The block lists its wired pins once each, however many wires a pin has. Describe and
        // FirstUsedSequencerState rely on this list.
        if (Block != this && !contains(Block->FConnections, this))
            Block->FConnections.push_back(this);
        State |= Connected;
        if (Block != this)
            Block->SetState(nullptr, false, trigstate::Use, true);
        if (From != Other) {
            Other->AddConnection(this, this);
            if (Master)
                Master->AddConnection(this, Other);
        }
        if (OnConnected)
            OnConnected(this);
    }
    // Sorts this pin's own list; the block's list keeps the order in which its pins were first
    // wired. The report and InputsChanged also run when the wire was already there.
    SortConnections();
    ReportChange(Master ? Master->TriggerOutput : nullptr);
    Block->InputsChanged();
}

// Undoes AddConnection with the same two-halves scheme: the call made on Other passes this pin as
// both arguments and so goes no further. The far end is handled first, before this end drops the
// wire.
void TtrigBaseObj::RemoveConnection(TtrigBaseObj *From, TtrigBaseObj *Other)
{
    if (!Other || !Block)
        return;
    if (Other->FHasConnections && From != Other) {
        if (Master)
            Master->RemoveConnection(this, Other);
        Other->RemoveConnection(this, this);
    }
    RemoveFromConnections(Other);
    // The pin stays in its block's list until its last wire has gone.
    if (Block != this && FConnections.empty())
        Block->RemoveFromConnections(this);
    if (FConnections.empty()) {
        State &= ~Connected;
        if (Block != this) {
            bool found = false;
            // Bit 5 is the Connected flag, since 1 << 5 is 0x20. This pin's own flag is cleared
            // just above, so the search finds other wired pins; the block stays in use while one
            // remains.
            HasStateInTree(Block, 5, found);
            if (!found)
                Block->SetState(nullptr, false, trigstate::Use, false);
        }
    }
    if (OnDisconnected)
        OnDisconnected(this);
    ReportChange(Master ? Master->TriggerOutput : nullptr);
    Block->InputsChanged();
}

void TtrigBaseObj::HighlightPath(TtrigBaseObj *Origin, TtrigBaseObj *Previous, int PathDirection)
{
    std::unordered_set<const TtrigBaseObj *> visited;
    HighlightWalk(Origin, Previous, PathDirection, visited);
}

// Marks the path through wired pins and the blocks behind them. PathDirection is the pin direction
// to follow, with 5 for both inputs and outputs: 3 leaves each block through its outputs, 1
// through its inputs. Null Origin and Previous are replaced by the starting object, and Previous
// is handed on unchanged, so the walk does not come back to its start.
void TtrigBaseObj::HighlightWalk(TtrigBaseObj *Origin, TtrigBaseObj *Previous, int PathDirection,
                                 std::unordered_set<const TtrigBaseObj *> &Visited)
{
    if (this == Origin || this == Previous || !Visited.insert(this).second)
        return;
    if (!Origin)
        Origin = this;
    if (!Previous)
        Previous = this;
    if (IsPin()) {
        const bool matches = PathDirection == 5
                                 ? (Direction == trigdir::Input || Direction == trigdir::Output)
                                 : Direction == PathDirection;
        if (FConnections.empty() || !matches)
            return;
        // Sent upward so that the pin's active parents are marked as well; SetState stops the
        // climb at an inactive object.
        SetState(nullptr, true, trigstate::Path, true);
        for (TtrigBaseObj *far : FConnections) {
            TtrigBaseObj *farBlock = far->Block;
            if (!farBlock || farBlock == Origin || farBlock == Previous)
                continue;
            far->SetState(nullptr, true, trigstate::Path, true);
            farBlock->HighlightWalk(this, Previous, PathDirection, Visited);
        }
        return;
    }
    for (auto &child : FContents)
        child->HighlightWalk(Origin, Previous, PathDirection, Visited);
}

void TtrigBaseObj::GetHint(int, bool &Show, QStringList &Lines)
{
    Show = Visible;
    if (Show)
        Lines.append(HintCaption);
}

void TtrigPin::GetHint(int HintKind, bool &Show, QStringList &Lines)
{
    TtrigBaseObj::GetHint(HintKind, Show, Lines);
    const auto fixed = [](const TtrigBaseObj *P) {
        return P->Direction == trigdir::FixedInput || P->Direction == trigdir::FixedOutput;
    };
    // Fixed pins cannot be wired, so they show their caption and no click action.
    if (!Show || fixed(this))
        return;
    TtrigBaseObj *selected = Master && Master->Frame ? Master->Frame->SelectedObj() : nullptr;
    const QString title = QLatin1Char('"') + (Block ? Block->Title : QString()) + QLatin1Char('"');
    if (!selected || !selected->IsPin() || fixed(selected))
        Lines.append(QStringLiteral(" Click to Connect or Disconnect"));
    else if (selected == this)
        Lines.append(QStringLiteral(" Click to Cancel"));
    else if (contains(selected->Connections(), this))
        Lines.append(QStringLiteral(" Click to Disconnect from ") + title);
    else if (selected->CanConnect(this, true))
        Lines.append(QStringLiteral(" Click to Connect to ") + title);
    else
        Show = false;
}

// Writes this block as a title with an opening bracket, the blocks that feed its input pins four
// columns further in, and a closing bracket. The feeding blocks write themselves by the same
// method. An object already being described further up the walk returns without adding a line,
// which ends a wire cycle.
void TtrigBaseObj::Describe(TtrigBaseObj *From, TtrigBaseObj *Root, TFormulaLines &Lines,
                            int JoinOperator, int PathDirection, int Indent, int Flags)
{
    if (!Root || From == this || !FHasConnections || !(IsBlock() || IsPin()) || Describing)
        return;
    FlagGuard guard(Describing);
    const QString pad(Indent, QLatin1Char(' '));
    Lines.push_back({pad + OperatorWord(JoinOperator) + Title + QLatin1Char('('), Block});
    bool described = false;
    for (TtrigBaseObj *pin : FConnections) {
        if (pin->Direction != trigdir::Input || !pin->Block)
            continue;
        const auto &wires = pin->FConnections;
        for (size_t j = 0; j < wires.size(); ++j) {
            TtrigBaseObj *farBlock = wires[j]->Block;
            if (!farBlock)
                continue;
            // Whether an input was described is judged by the growth of the list, since a far
            // block without wires or one already on the path adds nothing. If no input adds a
            // line, the placeholder text goes between the brackets.
            const size_t before = Lines.size();
            // The operator joins the wires of one pin, so its first wire has none. With Operator 1
            // and two wires, the second block's line begins with "AND " after the padding.
            farBlock->Describe(this, Root, Lines, j == 0 ? 0 : pin->Operator, PathDirection,
                               Indent + 4, Flags);
            described = described || Lines.size() > before;
        }
    }
    if (!described)
        Lines.push_back({pad + QLatin1Char('\t') + InputNotDefined, Block});
    Lines.push_back({pad + QLatin1Char(')'), Block});
}

void TtrigBaseObj::AddDefinitionLines(QStringList &, int) const {}

// Links this object to its master, parent and block, then creates and binds the children. Binding
// again rebuilds the contents through CreateContents, so it belongs before any wires exist.
void TtrigBaseObj::BindTree(TtrigMaster *NewMaster, TtrigBaseObj *NewParent, TParrot *NewParrot)
{
    if (!NewMaster || !NewParent)
        return;
    Parrot = NewParrot;
    Master = NewMaster;
    Parent = NewParent;
    // The parent's block is inherited. An object that is to be a block itself has to set Block to
    // itself by the end of CreateContents, because the children copy the value straight after it.
    Block = NewParent->Block;
    Canvas = NewMaster->Canvas;
    if (HintCaption.isEmpty())
        HintCaption = Name;
    CreateContents();
    for (auto &child : FContents)
        child->BindTree(NewMaster, this, NewParrot);
    if (OnBound)
        OnBound(this);
}

void TtrigBaseObj::RestoreTree(TtrigMaster *NewMaster, TtrigBaseObj *NewParent, const Tcfg &Cfg,
                               const QString &Prefix)
{
    if (!NewMaster || !NewParent)
        return;
    // The flag remains on the objects after the restore until a ClearRestoring change passes down
    // the tree, which AttachAndRestore sends at its end.
    State |= Restoring;
    RestoreSelf(Prefix, Cfg);
    RestoreContents(Prefix, Cfg);
}

// Found must be false on entry, as a true value ends the search at once. Bit is a position from 0
// to 15 in the 16-bit State, not a mask.
void TtrigBaseObj::HasStateInTree(const TtrigBaseObj *Object, int Bit, bool &Found)
{
    if (!Object || Found || Bit < 0 || Bit > 15)
        return;
    if (Object->State & (1u << Bit)) {
        Found = true;
        return;
    }
    for (const auto &child : Object->FContents) {
        HasStateInTree(child.get(), Bit, Found);
        if (Found)
            return;
    }
}

// Ports and pins.

Ttrigport::Ttrigport(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    Kind = trigkind::Port;
    Style = Transparent;
}

void Ttrigport::CreateContents()
{
    TtrigBaseObj::CreateContents();
    TtrigBaseObj *pin = nullptr;
    CreatePin(0, pin);
}

void Ttrigport::CreatePin(int, TtrigBaseObj *&Pin)
{
    Pin = AddChild(std::make_unique<TtrigPin>(Name + QStringLiteral("PN")));
}

TtrigPin::TtrigPin(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    Kind = trigkind::Pin;
}

void TtrigPin::SaveSelf(const QString &, Tcfg &Cfg) const
{
    // Each wire is stored once, by its output end. A pin that had wires and lost them still has
    // its list and writes a count of 0, which replaces an earlier count; a pin that was never
    // wired writes nothing.
    if (Direction != trigdir::Output || !HasConnections())
        return;
    Cfg.SetInt64(Name + QStringLiteral("Cons"), ConnectionCount());
    for (int i = 0; i < ConnectionCount(); ++i)
        Cfg.SetStr(Name + QStringLiteral("C") + QString::number(i), Connections()[i]->Name);
}

void TtrigPin::RestoreSelf(const QString &, const Tcfg &Cfg)
{
    if (Direction != trigdir::Output || !Master)
        return;
    const int64_t n = Cfg.ReadInt64(Name + QStringLiteral("Cons"), 0);
    // A damaged count must not spin: a pin has at most as many wires as the tree has pins.
    for (int64_t i = 0; i < std::min<int64_t>(n, 4096); ++i) {
        const QString farName =
            Cfg.ReadStr(Name + QStringLiteral("C") + QString::number(i), QStringLiteral("ERROR"));
        TtrigBaseObj *far = Master->FindInTree(farName);
        // The test for an existing wire is needed because CanConnect toggles and would remove it.
        // The call is made on the far pin, so that pin's ConnectVeto decides. A name that is not
        // in the tree is skipped.
        if (far && far != this && !contains(Connections(), far))
            far->CanConnect(this, false);
    }
}

// Columns.

TtrigColumn::TtrigColumn(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    Kind = trigkind::Column;
    Align = 1;
    FixedWidth = true;
    Width = 100;
    Style = Transparent;
    HintOnHover = false;
    ShowTitle = false;
    // InitButtons is virtual, but during construction this class's version runs; a subclass that
    // overrides it must call its own.
    InitButtons();
}

void TtrigColumn::SetState(TtrigBaseObj *Sender, bool Upward, int StateKind, bool On)
{
    // Columns cut off changes that rise from their contents, so activity, path marks and
    // modification stay within the column and do not reach its siblings through the master.
    if (Upward)
        return;
    TtrigBaseObj::SetState(Sender, Upward, StateKind, On);
}

void TtrigColumn::InitButtons()
{
    for (int i = 0; i < 2; ++i) {
        Buttons[i] = TColButtonRec{};
        Buttons[i].Caption = QStringLiteral("Button %1").arg(i);
    }
}

void TtrigColumn::AddTab(TtrigBaseObj *Group, uint8_t Mode, const QString &Caption)
{
    TColTabRec tab;
    tab.Caption = Caption;
    tab.Group = Group;
    tab.Mode = Mode;
    Tabs.push_back(tab);
    TabCount = static_cast<int32_t>(Tabs.size());
    HasTabs = true;
    CurrentTab = 0;
    // This assignment also removes the Transparent style set by the constructor. Adding a tab
    // makes the first tab current again.
    Style = Highlightable;
}

// Kinds 0 and 2 raise VScroll, 1 and 3 lower it, by 40 or by about a page. With a Height of 400,
// kind 2 adds 360 and kind 3 takes off 400. The result is held at MaxOffset or MinOffset, and an
// unknown kind changes nothing.
void TtrigColumn::ScrollStep(int StepKind)
{
    switch (StepKind) {
    case 0:
        VScroll = std::min(VScroll + 40, MaxOffset);
        break;
    case 1:
        VScroll = std::max(VScroll - 40, MinOffset);
        break;
    case 2:
        VScroll = std::min(VScroll + Height - 40, MaxOffset);
        break;
    case 3:
        VScroll = std::max(VScroll - Height, MinOffset);
        break;
    default:
        return;
    }
    Layout();
    Repaint();
}

void TtrigColumn::ScrollBy(int32_t Delta)
{
    // The clamp requires MinOffset not to exceed MaxOffset.
    VScroll = std::clamp(VScroll + Delta, MinOffset, MaxOffset);
    Layout();
    Repaint();
}

void TtrigColumn::StartAutoScroll(int StepKind)
{
    RepeatKind = StepKind;
    FArmed = true;
    // The callback holds a raw pointer to this column, so the repeat has to be stopped before the
    // column goes away. Without a Parrot there is no repeat, and MouseUpAt performs the single
    // step.
    if (Parrot)
        Parrot->StartRepeat(
            StepKind, false, [this](int32_t Code) { ScrollStep(Code); }, nullptr);
}

void TtrigColumn::ButtonDown(int Button, Qt::MouseButton MouseButton, Qt::KeyboardModifiers Shift)
{
    if (!ShowHeader || !Scrollable || Button < 0 || Button > 1 || !Buttons[Button].Shown)
        return;
    TColButtonRec &button = Buttons[Button];
    if (button.Toggle) {
        if (button.Pressed)
            ButtonToggleOff(Button);
        else
            ButtonToggleOn(Button);
        return;
    }
    const bool page = Shift.testFlag(Qt::ShiftModifier);
    int stepKind;
    if (MouseButton == Qt::RightButton) {
        // The right button scrolls against the button's usual direction, and Shift turns a step
        // into a page. For button 0, left gives kind 0, Shift with left 2, right 1, and Shift with
        // right 3. Disabled blocks just the usual direction, since the opposite one may still have
        // room.
        stepKind = Button == 0 ? (page ? 3 : 1) : (page ? 2 : 0);
    } else {
        if (button.Disabled)
            return;
        stepKind = Button == 0 ? (page ? 2 : 0) : (page ? 3 : 1);
    }
    button.Pressed = true;
    PressedButton = Button;
    StartAutoScroll(stepKind);
}

void TtrigColumn::ButtonUp()
{
    for (auto &button : Buttons)
        if (!button.Toggle)
            button.Pressed = false;
    PressedButton = -1;
}

TtrigBaseObj *TtrigColumn::MouseDownAt(Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                       int32_t X, int32_t Y)
{
    ButtonDown(ButtonAt(X, Y), Button, Shift);
    return this;
}

TtrigBaseObj *TtrigColumn::MouseUpAt(Qt::MouseButton, Qt::KeyboardModifiers, int32_t, int32_t)
{
    MouseUpAt();
    return this;
}

void TtrigColumn::MouseUpAt()
{
    // Asked before the repeat is stopped. A short click never lets the repeat fire and gets its
    // one step below; a held button has already scrolled and gets no extra step.
    const bool fired = Parrot && Parrot->Fired();
    if (Parrot)
        Parrot->StopRepeat();
    const int kind = RepeatKind;
    const bool armed = FArmed;
    // Reset before the step, so a second release without a new press does not scroll again.
    RepeatKind = -1;
    FArmed = false;
    if (ShowHeader && Scrollable)
        ButtonUp();
    if (armed && kind >= 0 && !fired)
        ScrollStep(kind);
}

// The master.

TtrigMaster::TtrigMaster(const QString &ObjName)
    : TtrigBaseObj(ObjName), HintBox(std::make_unique<TtrigHint>())
{
    MaxConnections = 0;
    Style = Transparent;
}

TtrigHint::TtrigHint()
{
    MaxConnections = 0;
    Margin = 10;
    Style = Highlightable;
    State = Active | InUse | Highlighted;
}

TtrigSpacerObj::TtrigSpacerObj(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    MaxConnections = 0;
    Style = Transparent;
}

TtrigMaster::~TtrigMaster()
{
    FormulaLines.clear();
}

int TtrigMaster::ProgramAdvancedTrigger(uint64_t)
{
    // The base master programs no hardware: this and the three methods below answer 1, not
    // possible, until a hardware-specific master overrides them.
    return 1;
}

int TtrigMaster::ProgramSimpleTrigger(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t)
{
    return 1;
}

int TtrigMaster::ProgramNeverTrigger(uint64_t)
{
    return 1;
}

int TtrigMaster::ProgramAlwaysTrigger(uint64_t)
{
    return 1;
}

int32_t TtrigMaster::BottomOf(const TtrigBaseObj *Object)
{
    if (!Object)
        return 0;
    if (Object->Kind == trigkind::Column) {
        // A column's own rectangle says nothing about how far its contents reach, so the last
        // child's bottom is used; an empty column answers its top.
        if (Object->Contents().empty())
            return Object->Top;
        const TtrigBaseObj *last = Object->Contents().back().get();
        return last->AbsTop + last->Height;
    }
    return Object->AbsTop + Object->Height;
}

int32_t TtrigMaster::ColumnsWidth() const
{
    int32_t w = 0;
    for (const auto &child : Contents())
        if (child->Kind == trigkind::Column && child->Visible && child->FixedWidth)
            w += child->Width;
    return w;
}

void TtrigMaster::FitColumns()
{
    for (auto &child : Contents()) {
        auto *column = dynamic_cast<TtrigColumn *>(child.get());
        if (!column || column->VScroll == 0)
            continue;
        const int32_t bottom = BottomOf(column);
        // Closes the gap that appears when a scrolled column's contents end above the lower edge,
        // aiming for a margin of 20. With Height 600 and bottom 500 the shift is 80. Columns with
        // VScroll 0 are left alone.
        if (bottom < Height)
            column->ScrollBy(Height - bottom - 20);
    }
}

void TtrigMaster::AttachAndRestore(QWidget *Box, const QString &Prefix, TParrot *NewParrot,
                                   const Tcfg &Cfg)
{
    Parrot = NewParrot;
    PaintBox = Box;
    // The whole tree is bound before anything is restored, since an output pin looks up its far
    // pins by name across all columns.
    BindTree(this, this, NewParrot);
    struct ClearRestoring
    {
        TtrigMaster *master;
        // Runs when the method is left, also on an exception, so no object keeps the Restoring
        // flag. Layout therefore still runs with the flag set.
        ~ClearRestoring() { master->SetState(nullptr, false, trigstate::ClearRestoring, false); }
    } clear{this};
    RestoreTree(this, this, Cfg, Prefix);
    Layout();
}

void TtrigMaster::ScrollIntoView(TtrigBaseObj *Object)
{
    if (!Object)
        return;
    TtrigColumn *column = FindColumnOf(Object->Name);
    if (!column)
        return;
    // An object below the lower edge is brought to 20 above it: with Height 600 and bottom 700 the
    // shift is -120. One above the top is moved down to 20. An object taller than the view matches
    // the first case and is aligned by its bottom.
    const int32_t bottom = Object->AbsTop + Object->Height;
    if (bottom > Height)
        column->ScrollBy(Height - bottom - 20);
    else if (Object->AbsTop < 0)
        column->ScrollBy(-Object->AbsTop + 20);
}

void TtrigMaster::SelectObject(TtrigBaseObj *Object)
{
    if (!Object || !Frame)
        return;
    // The selection is dropped first, and then the object is highlighted; despite the method's
    // name, the frame is not asked to select it.
    Frame->SelectObject(nullptr);
    Frame->HighlightObject(Object, false);
}

void TtrigMaster::AddConnection(TtrigBaseObj *PinA, TtrigBaseObj *PinB)
{
    EnsureConnections();
    TtrigBaseObj *output = nullptr;
    // A wire is entered by its output pin. AppendConnection ignores a pin already listed, so an
    // output with several wires appears once.
    if (PinA && PinA->Direction == trigdir::Output)
        output = PinA;
    else if (PinB && PinB->Direction == trigdir::Output)
        output = PinB;
    if (output)
        AppendConnection(output);
    if (Frame)
        Frame->Notify(this, true, trigstate::Modify, true);
}

void TtrigMaster::RemoveConnection(TtrigBaseObj *PinA, TtrigBaseObj *PinB)
{
    for (TtrigBaseObj *pin : {PinA, PinB})
        if (pin)
            RemoveFromConnections(pin);
    if (Frame)
        Frame->Notify(this, true, trigstate::Modify, true);
}

void TtrigMaster::Repaint()
{
    if (Frame)
        Frame->Invalidate();
}

void TtrigMaster::SetFormulaMode(int Mode)
{
    // The old highlight is removed before the mode changes what is visible. The new one is set at
    // the very end, when layout and formula match the mode.
    if (Frame)
        Frame->HighlightObject(nullptr, false);
    // A mode outside 3 to 7 falls back to 3.
    if (Mode < 3 || Mode > 7)
        Mode = 3;
    FormulaMode = Mode;
    // Objects are looked up by the master's name plus a suffix, so a master called "TC1" searches
    // for "TC1TOFT". This root is always the formula's start; the mode just chooses what is
    // highlighted, with the root standing in for an object that is not found.
    TtrigBaseObj *root = FindInTree(Name + QStringLiteral("TOFT"));
    TtrigBaseObj *highlight = nullptr;
    switch (Mode) {
    case 3:
        highlight = FindInTree(Name + QStringLiteral("FG1PT"));
        break;
    case 4:
        highlight = FirstUsedSequencerState();
        break;
    case 5:
    case 6:
        highlight = FindInTree(Name + QStringLiteral("MGM0"));
        break;
    default:
        highlight = root;
        break;
    }
    if (!highlight)
        highlight = root;
    FormulaRoot = root;
    OnModeChange(Mode, true, true);
    // The columns' contents and scroll ranges follow the groups the mode shows.
    Layout();
    Repaint();
    BuildFormula();
    if (Frame)
        Frame->HighlightObject(highlight, false);
}

void TtrigMaster::BuildFormula()
{
    FormulaLines.clear();
    if (!FormulaRoot)
        return;
    // The text is built in a separate list and moved in when complete. Without a root the formula
    // stays empty.
    TFormulaLines scratch;
    DescribeInto(FormulaRoot, 0, &scratch, true);
    FormulaLines = std::move(scratch);
}

void TtrigMaster::DescribeInto(TtrigBaseObj *Object, int Flags, TFormulaLines *Lines, bool Clear)
{
    if (!Lines)
        return;
    if (Clear) {
        Lines->clear();
        Lines->push_back({});
    }
    // The object's block is described, not the object itself. The null From matters: passing the
    // block would make Describe return at once. An object without a block yields just the empty
    // lines around the text.
    if (Object && Object->Block)
        Object->Block->Describe(nullptr, Object->Block, *Lines, 0, Object->Direction, 4, Flags);
    Lines->push_back({});
}

// Returns the lowest of the states 0 to 4 whose block has a wired pin. If none is wired it falls
// back to state 4, and to state 0 when the tree has no state 4; the result can still be null.
TtrigBaseObj *TtrigMaster::FirstUsedSequencerState()
{
    for (int i = 0; i <= 4; ++i) {
        TtrigBaseObj *state = FindInTree(Name + QStringLiteral("SGSM") + QString::number(i));
        if (state && state->Block && state->Block->ConnectionCount() > 0)
            return state;
    }
    if (TtrigBaseObj *last = FindInTree(Name + QStringLiteral("SGSM4")))
        return last;
    return FindInTree(Name + QStringLiteral("SGSM0"));
}

TtrigColumn *TtrigMaster::FindColumnOf(const QString &ObjectName)
{
    if (!ObjectName.contains(Name, Qt::CaseInsensitive))
        return nullptr;
    for (auto &child : Contents())
        if (child->FindInTree(ObjectName))
            return child->Kind == trigkind::Column ? static_cast<TtrigColumn *>(child.get())
                                                   : nullptr;
    return nullptr;
}

} // namespace kel
