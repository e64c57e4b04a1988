/*
 * Builds the sequencer column of a trigger schematic and turns each of its states into a hardware
 * sequencer unit. A group holds four states; a state holds four steps, each a counter with an
 * input pin, plus a pin from the previous state and an output pin. Wiring drives everything: pin
 * hooks call back into the owning state, which moves wired steps to the front, and compiling,
 * describing and the line layout rely on that order. The veto methods decide which wires may
 * exist, so that states chain only to direct neighbours or to the trigger output. Counts stay text
 * until CompileTo parses them.
 */
#include "trigger/sequencer.h"

#include "acquisition/kmccfg.h"
#include "core/canvas.h"
#include "core/cfgclass.h"
#include "core/tcolor.h"
#include "trigger/trigOutGroup.h"

#include <QLineEdit>
#include <QPainter>
#include <algorithm>

namespace kel {

namespace {

// Finds the state that owns a pin or counter through its Block; nullptr when the block is another
// kind of object or there is none.
TtrigSeq *stateOf(TtrigBaseObj *Object)
{
    return Object ? dynamic_cast<TtrigSeq *>(Object->Block) : nullptr;
}

// A pin that does not exist yet counts as unwired, so callers need no null check of their own.
bool holdsWire(const TtrigBaseObj *Pin)
{
    return Pin && Pin->ConnectionCount() > 0;
}

// Asks for the connection list again on each pass, because RemoveConnection changes it; a null pin
// ends the loop at once.
void unwireAll(TtrigBaseObj *Pin)
{
    while (holdsWire(Pin))
        Pin->RemoveConnection(nullptr, Pin->Connections().back());
}

} // namespace

// Count is written only on success. Blanks around the number are accepted, but "0", "-3", "1.5",
// "0x10" and a number beyond 64 bits all fail, the last because toLongLong clears ok.
bool ParseStepCount(const QString &Text, int64_t &Count)
{
    bool ok = false;
    const qlonglong value = Text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < 1 || value > MaxStepCount)
        return false;
    Count = value;
    return true;
}

// The group.

TtrigSeqGroup::TtrigSeqGroup(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    Kind = trigkind::SeqGroup;
    Style = Transparent;
    Align = 4;
    FixedWidth = false;
}

void TtrigSeqGroup::CreateContents()
{
    TtrigBaseObj::CreateContents();
    // Index runs from 0 while titles run from 1. The pins' veto methods compare Index to find
    // neighbours, so it must follow the order of the states; only state 0 is First and has no
    // predecessor.
    for (int n = 0; n < 4; ++n) {
        auto *state =
            AddChild(std::make_unique<TtrigSeq>(Name + QStringLiteral("SM") + QString::number(n)));
        state->Title = QStringLiteral("Sequencer %1").arg(n + 1);
        state->Index = n;
        state->First = n == 0;
    }
}

void TtrigSeqGroup::OnModeChange(int Mode, bool FromMaster, bool IsVisible)
{
    // The mode counts only when the master reports it for a visible group: then mode 4 shows the
    // group and another mode hides it. In other cases IsVisible is taken as it is. The states get
    // the result with FromMaster false.
    Visible = FromMaster && IsVisible ? Mode == 4 : IsVisible;
    for (auto &child : Contents())
        child->OnModeChange(Mode, false, Visible);
}

void TtrigSeqGroup::GetHint(int, bool &Show, QStringList &)
{
    Show = false;
}

// A state.

TtrigSeq::TtrigSeq(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    Kind = trigkind::SeqState;
    Align = 4;
    Margin = 4;
    FixedHeight = true;
    Height = 120;
    HasTitle = true;
    ShowTitle = true;
}

void TtrigSeq::CreateContents()
{
    TtrigBaseObj::CreateContents();
    // A state is its own block, so stateOf also answers for the state itself.
    Block = this;
    // The vector only points at children owned elsewhere; it is cleared so that building again
    // does not leave old entries.
    Steps.clear();
    std::vector<TtrigBaseObj *> ports;
    for (int k = 0; k < 4; ++k) {
        TStep step;
        step.Counter = AddChild(
            std::make_unique<TtrigSeqCounter>(Name + QStringLiteral("S") + QString::number(k)));
        // Step, PreviousPin and OutputPin pointers remain unset here until OnBound runs, so other
        // methods test them before use.
        step.Port = AddChild(
            std::make_unique<TtrigSeqIn>(Name + QStringLiteral("PI") + QString::number(k)));
        Steps.push_back(step);
    }
    auto *previous = AddChild(std::make_unique<TtrigSeqDIn>(Name + QStringLiteral("PDI")));
    auto *output = AddChild(std::make_unique<TtrigSeqOut>(Name + QStringLiteral("PO")));
    // The ports make their pins when they are bound, after this.
    OnBound = [this, previous, output](TtrigBaseObj *) {
        // A port's pin is its first child; a port that made none gives nullptr.
        auto pinOf = [](TtrigBaseObj *port) {
            return port->Contents().empty() ? nullptr : port->Contents().front().get();
        };
        for (TStep &step : Steps)
            step.Pin = pinOf(step.Port);
        PreviousPin = pinOf(previous);
        OutputPin = pinOf(output);
    };
}

void TtrigSeq::RestoreContents(const QString &Prefix, const Tcfg &Cfg)
{
    TtrigBaseObj::RestoreContents(Prefix, Cfg);
    // The first state has nothing to follow, so its previous pin loses its state flags and is
    // drawn transparent. The pin's ConnectVeto refuses wires to it as well.
    if (First && PreviousPin) {
        PreviousPin->State = 0;
        PreviousPin->Style = Transparent;
    }
    // Loaded wires may leave gaps between the steps, which CompileTo and Describe would take for
    // the end of the list.
    ArrangeSteps();
}

// Runs after wires change. A state without a wired step cannot take part in a chain, so its wires
// to the previous state and from its output are dropped too.
void TtrigSeq::StepsChanged()
{
    const bool anyStep =
        std::any_of(Steps.begin(), Steps.end(), [](const TStep &s) { return holdsWire(s.Pin); });
    if (!anyStep) {
        unwireAll(PreviousPin);
        unwireAll(OutputPin);
    }
    ArrangeSteps();
    Repaint();
}

// Restores the rule that wired steps come first, both in Steps and among the drawn children, and
// renumbers the counter titles to match.
void TtrigSeq::ArrangeSteps()
{
    // Stable, so wired steps keep their relative order: with only B and D of A, B, C, D wired, the
    // result is B, D, A, C.
    std::stable_partition(Steps.begin(), Steps.end(),
                          [](const TStep &s) { return holdsWire(s.Pin); });
    // Walks backwards because each move goes to position 0: for B and D, D is moved first and B
    // then lands ahead of it. Within a step the counter is moved last and so precedes its port.
    for (auto it = Steps.rbegin(); it != Steps.rend(); ++it) {
        if (!holdsWire(it->Pin))
            continue;
        MoveChild(it->Port, 0);
        MoveChild(it->Counter, 0);
    }
    // Only the title follows the position. The Name stays, so a count is still saved under the
    // same key after its step has moved.
    for (size_t k = 0; k < Steps.size(); ++k)
        Steps[k].Counter->Title = Title + QStringLiteral(" [Counter %1]").arg(k + 1);
    // Without a width there is no area to arrange yet.
    if (Width > 0)
        Layout();
}

// Gives a state that has just been wired a default target. An output already in use, such as one
// leading to the next state, is left alone.
void TtrigSeq::WireOutputToTrigger()
{
    auto *output = Master ? dynamic_cast<TFinalTrig *>(Master->TriggerOutput) : nullptr;
    if (OutputPin && !holdsWire(OutputPin) && output && output->InputPin)
        output->InputPin->CanConnect(OutputPin, false);
}

// Fills Unit from the wired steps. Relies on ArrangeSteps having put them first, since the loop
// ends at the first unwired one. On failure Error names the state and step, and Unit is left
// cleared.
bool TtrigSeq::CompileTo(TKMCSEQ &Unit, QString &Error) const
{
    Unit.Clear();
    if (Steps.empty())
        return true;
    uint8_t taken = 0;
    for (const TStep &step : Steps) {
        if (taken >= 4 || !step.Pin || !step.Pin->Has(Connected))
            break;
        int64_t count = 0;
        // The count is checked here because RestoreSelf takes the configured text unchecked.
        if (!ParseStepCount(step.Counter->Count, count)) {
            Error = QStringLiteral("%1: the count \"%2\" of step %3 is not a whole number "
                                   "from 1 to 1,048,575.")
                        .arg(Title, step.Counter->Count)
                        .arg(taken + 1);
            // Earlier steps may already be written; clearing avoids handing back a half-filled
            // unit.
            Unit.Clear();
            return false;
        }
        // One bit for each wired block, by its Index: wires from blocks 0 and 3 give 0x0009. An
        // Index outside 0 to 15 has no bit in the word and is skipped.
        uint16_t inputs = 0;
        for (const TtrigBaseObj *far : step.Pin->Connections())
            if (far->Block && far->Block->Index >= 0 && far->Block->Index < 16)
                inputs |= static_cast<uint16_t>(1u << far->Block->Index);
        Unit.Selectors[taken] = static_cast<uint32_t>(count);
        Unit.Sums[taken].Inputs = inputs;
        ++taken;
    }
    // The number of steps in use, 0 to 4.
    Unit.CountSource = taken;
    Unit.Mode = 0;
    // Mode tells where the output leads: 1 for the trigger output, 2 for another state, 0 when
    // unwired or without steps. The first wire is enough, as TtrigSeqOutPin::AddConnection keeps a
    // single one.
    if (taken > 0 && holdsWire(OutputPin)) {
        const TtrigBaseObj *far = OutputPin->Connections().front()->Block;
        if (far && far->Kind == trigkind::TriggerOutput)
            Unit.Mode = 1;
        else if (far && far->Kind == trigkind::SeqState)
            Unit.Mode = 2;
    }
    return true;
}

void TtrigSeq::GetHint(int, bool &Show, QStringList &Lines)
{
    Show = Visible;
    if (Show)
        Lines.append(Title);
}

// Writes the state's part of the formula. It first recurses into the previous state, so a chain
// reads from its earliest state to this one. Describing stops the recursion if it comes back to a
// state still being written, and must be reset on the way out.
void TtrigSeq::Describe(TtrigBaseObj *, TtrigBaseObj *Root, TFormulaLines &Lines, int JoinOperator,
                        int PathDirection, int Indent, int Flags)
{
    if (!Root || !HasConnections() || Describing)
        return;
    Describing = true;
    const QString pad(Indent, QLatin1Char(' '));
    const QString stepPad(Indent + 4, QLatin1Char(' '));
    // A state that follows another is introduced by "Then" in place of the caller's join operator.
    if (!First && holdsWire(PreviousPin)) {
        if (TtrigBaseObj *previous = PreviousPin->Connections().front()->Block)
            previous->Describe(nullptr, Root, Lines, JoinOperator, PathDirection, Indent, Flags);
        Lines.push_back({pad + QStringLiteral("Then ") + Title + QStringLiteral(" ("), this});
    } else {
        Lines.push_back({pad + OperatorWord(JoinOperator) + Title + QStringLiteral(" ("), this});
    }
    for (size_t k = 0; k < Steps.size(); ++k) {
        const TStep &step = Steps[k];
        if (!holdsWire(step.Pin))
            break;
        Lines.push_back({stepPad + (k > 0 ? QStringLiteral("Then ") : QString()) +
                             step.Counter->Title + QLatin1Char('('),
                         step.Counter});
        // The first wire gets operator 0, as nothing stands before it; later ones are joined by
        // the pin's Operator. The step closes with a line such as ") For 5 Times".
        const auto &wires = step.Pin->Connections();
        for (size_t j = 0; j < wires.size(); ++j)
            if (TtrigBaseObj *far = wires[j]->Block)
                far->Describe(step.Counter, Root, Lines, j == 0 ? 0 : step.Pin->Operator,
                              PathDirection, Indent + 8, Flags);
        Lines.push_back(
            {stepPad + QStringLiteral(") For ") + step.Counter->Count + QStringLiteral(" Times"),
             step.Counter});
    }
    Lines.push_back({pad + QLatin1Char(')'), this});
    Describing = false;
}

// The base call must come first: it places the pins, whose anchors the counters and connecting
// lines are aligned to.
void TtrigSeq::Layout()
{
    TtrigBaseObj::Layout();
    if (!Visible)
        return;
    Inner = {Bounds.Left + Margin, Bounds.Top + Margin, Bounds.Right - Margin,
             Bounds.Bottom - Margin};
    const int32_t outX = OutputPin ? OutputPin->Anchor.x() : Inner.Right;
    const int32_t outY = OutputPin ? OutputPin->Anchor.y() : (Inner.Top + Inner.Bottom) / 2;
    // Index of the last wired step, or -1 when none is wired.
    int lowest = -1;
    for (size_t k = 0; k < Steps.size(); ++k)
        if (holdsWire(Steps[k].Pin))
            lowest = static_cast<int>(k);
    for (size_t k = 0; k < Steps.size(); ++k) {
        TStep &step = Steps[k];
        if (!step.Pin)
            continue;
        TtrigSeqCounter *counter = step.Counter;
        // Centres the counter on its pin: with the anchor at y 100, height 15 and no scroll, Top
        // is 100 - 7 = 93. CalcBounds then has to carry the new Top into the bounds.
        counter->Top = step.Pin->Anchor.y() - counter->Height / 2 - VScroll;
        counter->CalcBounds();
        const int32_t right = counter->Left + counter->Width;
        const int32_t y = step.Pin->Anchor.y();
        // The line turns a third of the way to the output, or two thirds for the last wired step.
        // With right 100 and outX 160, that is x 120 or 140.
        const int32_t x = right + (outX - right) * (static_cast<int>(k) == lowest ? 2 : 1) / 3;
        step.Line[0] = QPoint(right, y);
        step.Line[1] = QPoint(x, y);
        step.Line[2] = QPoint(x, outY);
    }
}

void TtrigSeq::PaintBody()
{
    if (!Canvas || !Visible)
        return;
    if (QPainter *p = Canvas->Painter()) {
        p->save();
        p->setPen(QPen(ToQColor(Canvas->Pen.Color), Canvas->Pen.Width));
        p->setBrush(ToQColor(Canvas->Brush.Color));
        p->drawRoundedRect(QRect(FrameRect.Left, FrameRect.Top, FrameRect.Right - FrameRect.Left,
                                 FrameRect.Bottom - FrameRect.Top),
                           4, 4);
        p->restore();
    }
    // Kept to restore the canvas afterwards and to give unmarked lines their normal colour.
    const TCanvasPen pen = Canvas->Pen;
    for (const TStep &step : Steps) {
        if (!holdsWire(step.Pin))
            continue;
        const bool selected = step.Counter->Has(Selected) || step.Pin->Has(Selected);
        // Selection wins over a path highlight, and selecting either the counter or its pin marks
        // the line.
        Canvas->Pen.Color = selected                             ? clRed
                            : step.Counter->Has(PathHighlighted) ? clBlue
                                                                 : pen.Color;
        Canvas->MoveTo(step.Line[0].x(), step.Line[0].y());
        Canvas->LineTo(step.Line[1].x(), step.Line[1].y());
        Canvas->LineTo(step.Line[2].x(), step.Line[2].y());
    }
    Canvas->Pen = pen;
}

// Counters.

TtrigSeqCounter::TtrigSeqCounter(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    Kind = trigkind::SeqCounter;
    EditStyle = 1;
    Align = 4;
    FixedHeight = true;
    Height = 15;
    SizeDivisor = 2;
    Margin = 0;
}

TtrigSeqCounter::~TtrigSeqCounter()
{
    // The editor is a child widget of the paint box, not of this counter, so an open one has to be
    // removed here; deleting nullptr does nothing.
    delete FEdit.data();
}

void TtrigSeqCounter::RestoreSelf(const QString &, const Tcfg &Cfg)
{
    Count = Cfg.ReadStr(Name + QStringLiteral("Cstr"), QStringLiteral("1"));
}

void TtrigSeqCounter::SaveSelf(const QString &, Tcfg &Cfg) const
{
    const QString key = Name + QStringLiteral("Cstr");
    // Compares with what a load would give, so a default count of "1" adds no line, while going
    // from a stored "5" back to "1" is still written.
    if (Cfg.ReadStr(key, QStringLiteral("1")) != Count)
        Cfg.SetStr(key, Count);
}

// Empty text and "0" fall back to "1". Other text that does not parse leaves Count alone and
// answers false. Accepted text is stored normalised: " 007 " becomes "7".
bool TtrigSeqCounter::SetCountText(const QString &Text)
{
    const QString text = Text.trimmed();
    if (text.isEmpty() || text == QStringLiteral("0")) {
        Count = QStringLiteral("1");
        return true;
    }
    int64_t count = 0;
    if (!ParseStepCount(text, count))
        return false;
    Count = QString::number(count);
    return true;
}

// Opens a line edit over the counter, or reuses the one already open. Without a paint box there is
// nowhere to put it.
void TtrigSeqCounter::Activate()
{
    QWidget *host = Master ? Master->PaintBox.data() : nullptr;
    if (!host)
        return;
    if (!FEdit) {
        FEdit = new QLineEdit(host);
        FEdit->setFont(MakeFont(QStringLiteral("Arial"), 8));
        // textEdited fires for user input only, so the setText inside the handler does not trigger
        // it again.
        QObject::connect(FEdit, &QLineEdit::textEdited, FEdit,
                         [edit = FEdit.data()](const QString &t) {
                             if (t == QStringLiteral("0"))
                                 edit->setText(QStringLiteral("1"));
                         });
        // Return or loss of focus ends the edit through ReportChange.
        QObject::connect(FEdit, &QLineEdit::editingFinished, FEdit, [this] { ReportChange(this); });
    }
    FEdit->setGeometry(FrameRect.Left + 1, FrameRect.Top + 1, Width + 1, Height + 1);
    FEdit->setText(Count);
    FEdit->show();
    FEdit->setFocus();
}

void TtrigSeqCounter::ReportChange(TtrigBaseObj *)
{
    if (FEdit) {
        // The result is not needed: text that does not parse just keeps the previous count.
        SetCountText(FEdit->text());
        // This can run inside the editor's own editingFinished signal, so the widget may be
        // destroyed only after the handler returns. Clearing FEdit makes the next Activate create
        // a new one.
        FEdit->deleteLater();
        FEdit = nullptr;
    }
    Repaint();
}

// Marks the path through one step and carries it on to the blocks at the other end of its wires.
// Object may be a counter, a step's pin or the previous pin, which has no counter; anything else
// resolves to no pin and ends the walk.
void TtrigSeq::HighlightStep(TtrigBaseObj *Object, TtrigBaseObj *Start, int PathDirection,
                             std::unordered_set<const TtrigBaseObj *> &Visited)
{
    TtrigBaseObj *pin = nullptr;
    TtrigBaseObj *counter = nullptr;
    if (Object && Object == PreviousPin) {
        pin = PreviousPin;
    } else {
        for (const TStep &step : Steps)
            if (Object && (step.Counter == Object || step.Pin == Object)) {
                pin = step.Pin;
                counter = step.Counter;
                break;
            }
    }
    if (!holdsWire(pin))
        return;
    // Direction 5 follows inputs and outputs alike; other values must equal the pin's own
    // direction.
    const bool matches =
        PathDirection == 5 ? (pin->Direction == trigdir::Input || pin->Direction == trigdir::Output)
                           : pin->Direction == PathDirection;
    if (!matches)
        return;
    // Both are recorded whichever of them the walk came from, so that it does not enter the same
    // step again through the other.
    Visited.insert(pin);
    if (counter)
        Visited.insert(counter);
    // Upward from the pin: the pin, its port and this state are path-highlighted.
    pin->SetState(nullptr, true, trigstate::Path, true);
    if (counter)
        counter->SetState(nullptr, true, trigstate::Path, true);
    for (TtrigBaseObj *far : pin->Connections()) {
        TtrigBaseObj *farBlock = far->Block;
        // Skips blocks the walk came from or started at, and this state itself; otherwise it would
        // turn back on its own path.
        if (!farBlock || farBlock == Object || farBlock == Start || farBlock == this)
            continue;
        far->SetState(nullptr, true, trigstate::Path, true);
        farBlock->HighlightWalk(pin, Start, PathDirection, Visited);
    }
}

void TtrigSeqCounter::HighlightWalk(TtrigBaseObj *, TtrigBaseObj *Previous, int PathDirection,
                                    std::unordered_set<const TtrigBaseObj *> &Visited)
{
    // A counter starts a path of its own (it is its path's origin as well).
    if (TtrigSeq *state = stateOf(this); state && Visited.insert(this).second)
        state->HighlightStep(this, Previous, PathDirection, Visited);
}

void TtrigSeqCounter::GetHint(int, bool &Show, QStringList &Lines)
{
    Show = Visible;
    if (Show)
        Lines.append(QStringLiteral("DBl-Click to Edit Counter."));
}

void TtrigSeqCounter::PaintBody()
{
    if (!Canvas || !Visible)
        return;
    const QRect box(FrameRect.Left, FrameRect.Top, FrameRect.Right - FrameRect.Left,
                    FrameRect.Bottom - FrameRect.Top);
    // The wider, coloured pen is for the frame only and is put back before the text is drawn.
    const TCanvasPen pen = Canvas->Pen;
    Canvas->Pen.Width = 2;
    if (Has(Selected))
        Canvas->Pen.Color = clRed;
    else if (Has(PathHighlighted))
        Canvas->Pen.Color = clBlue;
    Canvas->Rectangle(box);
    Canvas->Pen = pen;
    Canvas->TextRect(box, Count, tfCenter | tfVCenter | tfSingleLine);
}

// Ports and pins.

TtrigSeqIn::TtrigSeqIn(const QString &ObjName) : Ttrigport(ObjName)
{
    Align = 2;
    SizeDivisor = 6;
}

// The index is ignored, as the port has a single pin. It must be the port's first child, where the
// state's OnBound looks for it.
void TtrigSeqIn::CreatePin(int, TtrigBaseObj *&Pin)
{
    Pin = AddChild(std::make_unique<TtrigSeqInPin>(Name + QStringLiteral("PN")));
}

TtrigSeqDIn::TtrigSeqDIn(const QString &ObjName) : Ttrigport(ObjName)
{
    Align = 1;
    FixedHeight = true;
    Height = 8;
}

void TtrigSeqDIn::CreatePin(int, TtrigBaseObj *&Pin)
{
    Pin = AddChild(std::make_unique<TtrigSeqDInPin>(Name + QStringLiteral("PN")));
}

TtrigSeqOut::TtrigSeqOut(const QString &ObjName) : Ttrigport(ObjName)
{
    Align = 3;
    SizeDivisor = 6;
}

void TtrigSeqOut::CreatePin(int, TtrigBaseObj *&Pin)
{
    Pin = AddChild(std::make_unique<TtrigSeqOutPin>(Name + QStringLiteral("PN")));
}

TtrigSeqInPin::TtrigSeqInPin(const QString &ObjName) : TtrigPin(ObjName)
{
    Align = 2;
    Direction = trigdir::Input;
    MaxConnections = -1;
    // Describe uses this as the join operator from the second wire on.
    Operator = 2;
    PinTag = 2;
}

void TtrigSeqInPin::HighlightWalk(TtrigBaseObj *, TtrigBaseObj *Previous, int PathDirection,
                                  std::unordered_set<const TtrigBaseObj *> &Visited)
{
    if (TtrigSeq *state = stateOf(this); state && Visited.insert(this).second)
        state->HighlightStep(this, Previous, PathDirection, Visited);
}

// A step takes only outputs of terms blocks. Other must not be null.
void TtrigSeqInPin::ConnectVeto(TtrigBaseObj *Other, bool &Ok)
{
    Ok = Other->Direction == trigdir::Output && Other->Block &&
         Other->Block->Kind == trigkind::Terms;
}

void TtrigSeqInPin::RestoreContents(const QString &Prefix, const Tcfg &Cfg)
{
    TtrigPin::RestoreContents(Prefix, Cfg);
    // The output is wired from here, once the step's wire exists, because the output pin's
    // ConnectVeto refuses a state without connections.
    OnConnected = [this](TtrigBaseObj *) {
        if (TtrigSeq *state = stateOf(this)) {
            state->WireOutputToTrigger();
            state->StepsChanged();
        }
    };
    // Losing the last step wire makes StepsChanged drop the state's other wires as well.
    OnDisconnected = [this](TtrigBaseObj *) {
        if (TtrigSeq *state = stateOf(this))
            state->StepsChanged();
    };
}

TtrigSeqDInPin::TtrigSeqDInPin(const QString &ObjName) : TtrigPin(ObjName)
{
    Direction = trigdir::Input;
    // TtrigSeqOutPin::ConnectVeto recognises a previous-state pin by this value, so the two must
    // agree.
    SubKind = 11;
    MaxConnections = 1;
}

void TtrigSeqDInPin::HighlightWalk(TtrigBaseObj *, TtrigBaseObj *Previous, int PathDirection,
                                   std::unordered_set<const TtrigBaseObj *> &Visited)
{
    if (TtrigSeq *state = stateOf(this); state && Visited.insert(this).second)
        state->HighlightStep(this, Previous, PathDirection, Visited);
}

// Accepts only the output pin of the state directly before: state 2 takes state 1, not state 0 or
// 3. Both states must already have a connection, so an empty state cannot join a chain.
void TtrigSeqDInPin::ConnectVeto(TtrigBaseObj *Other, bool &Ok)
{
    TtrigSeq *self = stateOf(this);
    TtrigSeq *previous = stateOf(Other);
    Ok = self && previous && !self->First && Other == previous->OutputPin &&
         previous->Index == self->Index - 1 && self->ConnectionCount() > 0 &&
         previous->ConnectionCount() > 0;
}

void TtrigSeqDInPin::RestoreContents(const QString &Prefix, const Tcfg &Cfg)
{
    TtrigPin::RestoreContents(Prefix, Cfg);
    // A state that has just been chained to its predecessor becomes the one leading to the
    // trigger, if its output is still free.
    OnConnected = [this](TtrigBaseObj *) {
        if (TtrigSeq *state = stateOf(this))
            state->WireOutputToTrigger();
    };
}

TtrigSeqOutPin::TtrigSeqOutPin(const QString &ObjName) : TtrigPin(ObjName)
{
    Align = 3;
    Direction = trigdir::Output;
    // Two, although one wire is kept: AddConnection holds the old and the new wire together for a
    // moment.
    MaxConnections = 2;
    Operator = 3;
}

// Ok stays false unless Other is the previous-state pin of the next state, which must have a
// connection too, or an input of the trigger output.
void TtrigSeqOutPin::ConnectVeto(TtrigBaseObj *Other, bool &Ok)
{
    TtrigSeq *self = stateOf(this);
    const TtrigBaseObj *far = Other->Block;
    Ok = false;
    if (!self || !far || self->ConnectionCount() == 0)
        return;
    if (Other->SubKind == 11) {
        const TtrigSeq *next = stateOf(Other);
        Ok = next && next->Index == self->Index + 1 && next->ConnectionCount() > 0;
    } else {
        Ok = Other->Direction == trigdir::Input && far->Kind == trigkind::TriggerOutput;
    }
}

void TtrigSeqOutPin::AddConnection(TtrigBaseObj *From, TtrigBaseObj *Other)
{
    TtrigPin::AddConnection(From, Other);
    // Only the newest wire stays.
    const std::vector<TtrigBaseObj *> wires = Connections();
    // Goes through a copy of the list, since RemoveConnection changes the pin's own. Rewiring from
    // the trigger to the next state therefore replaces the old wire.
    for (TtrigBaseObj *far : wires)
        if (far != Other && far != this)
            RemoveConnection(nullptr, far);
}

void TtrigSeqOutPin::RestoreContents(const QString &Prefix, const Tcfg &Cfg)
{
    TtrigPin::RestoreContents(Prefix, Cfg);
    OnConnected = [this](TtrigBaseObj *) {
        if (TtrigSeq *state = stateOf(this))
            state->StepsChanged();
    };
}

} // namespace kel
