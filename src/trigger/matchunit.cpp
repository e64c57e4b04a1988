/*
 * Implements the match units of the trigger schematic, blocks that hold a condition on signals and
 * offer it on one output pin. The definition text is the stored form: LoadDefinition derives
 * style, masks and error flags from it, and SaveSelf writes those fields back before merging the
 * text under the unit's name. When the modal editor ends, EndDialogEdit takes over its working
 * definition, lets DefinitionEdited adjust the wiring and then tells the connected term blocks.
 * Subclasses add a duration or pin the style down, and the group classes create the units and lay
 * them out.
 */
#include "trigger/matchunit.h"

#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "core/canvas.h"
#include "core/cfgclass.h"
#include "core/cfgnumber.h"
#include "core/tcolor.h"
#include "core/timetexts.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "trigger/triggermatcheditor.h"
#include "trigger/trigmaster.h"

#include <QRegularExpression>
#include <bit>
#include <cmath>
#include <utility>

namespace kel {

namespace {

// The list is borrowed and shared by all units. Nothing here deletes it, so whoever sets it must
// keep it alive or set it back to nullptr; EntrySignal copes with nullptr.
TSignals *gSignalList = nullptr;

QString key(const char *Name)
{
    return QString::fromLatin1(Name);
}

QString entryKey(int I, const char *Suffix)
{
    return QStringLiteral("sig") + QString::number(I) + QString::fromLatin1(Suffix);
}

bool bitAt(uint64_t Mask, int N)
{
    // A shift by 64 or more is undefined in C++, so positions outside the mask read as a clear
    // bit.
    return N >= 0 && N < 64 && ((Mask >> N) & 1);
}

// One character per position, most significant first, "|" between nibbles.
template <class F> QString patternText(int Channels, F Char)
{
    // Six channels give two characters, a bar and four characters, as in "xx|xxxx". The test for i
    // > 0 keeps a bar from ending the text, and no channels give an empty text.
    QString text;
    for (int i = Channels - 1; i >= 0; --i) {
        text += Char(i);
        if (i > 0 && i % 4 == 0)
            text += QLatin1Char('|');
    }
    return text;
}

int channelCount(const TSignal *Signal)
{
    return std::popcount(static_cast<uint64_t>(Signal->BitMask));
}

} // namespace

QString MatchStyleName(int Style)
{
    switch (Style) {
    case matchstyle::Equal:
        return QStringLiteral("Equal");
    case matchstyle::NotEqual:
        return QStringLiteral("Not Equal");
    case matchstyle::Edge:
        return QStringLiteral("Edge");
    case matchstyle::Stable:
        return QStringLiteral("Stable");
    case matchstyle::GreaterEqual:
        return QStringLiteral("Greater =");
    case matchstyle::Less:
        return QStringLiteral("Less Than");
    case matchstyle::LessEqual:
        return QStringLiteral("Less =");
    case matchstyle::Greater:
        return QStringLiteral("Greater");
    case matchstyle::Pattern:
        return QStringLiteral("Pattern");
    default:
        return QStringLiteral("?");
    }
}

QString MatchStyleText(int Style)
{
    // The comparison texts end in "0x" because AddDescriptionLines appends the hexadecimal digits
    // directly; the bracketed ones stand on a line of their own.
    switch (Style) {
    case matchstyle::Equal:
        return QStringLiteral(" = 0x");
    case matchstyle::NotEqual:
        return QStringLiteral(" != 0x");
    case matchstyle::Edge:
        return QStringLiteral("[EDGE]");
    case matchstyle::Stable:
        return QStringLiteral("[STABLE]");
    case matchstyle::GreaterEqual:
        return QStringLiteral(" >= 0x");
    case matchstyle::Less:
        return QStringLiteral(" < 0x");
    case matchstyle::LessEqual:
        return QStringLiteral(" <= 0x");
    case matchstyle::Greater:
        return QStringLiteral(" > 0x");
    case matchstyle::Pattern:
        return QStringLiteral("[PATTERN]");
    default:
        return QStringLiteral("** Match Type Not Defined **");
    }
}

bool IsCompareStyle(int Style)
{
    // The range test depends on the numbering of the styles: Less and LessEqual must lie between
    // GreaterEqual and Greater, and no other kind of style may be put there.
    return Style == matchstyle::Equal || Style == matchstyle::NotEqual ||
           (Style >= matchstyle::GreaterEqual && Style <= matchstyle::Greater);
}

QString EdgePatternText(int Channels, uint64_t Rising, uint64_t Falling, uint64_t Either)
{
    return patternText(Channels, [&](int i) {
        const bool r = bitAt(Rising, i), f = bitAt(Falling, i);
        // A bit set for both rising and falling is shown like one set for either edge. With four
        // channels, Rising 0011, Falling 0110 and Either 0 the text is "x-±+".
        if (bitAt(Either, i) || (r && f))
            return QChar(0x00B1);
        return r ? QChar(u'+') : f ? QChar(u'-') : QChar(u'x');
    });
}

QString ChangePatternText(int Channels, uint64_t Stable, uint64_t)
{
    return patternText(Channels,
                       [&](int i) { return bitAt(Stable, i) ? QChar(0x2022) : QChar(u'x'); });
}

QString LevelPatternText(int Channels, uint64_t Ones, uint64_t Zeros, uint64_t)
{
    return patternText(Channels, [&](int i) {
        // Ones win when a bit is set in both masks. Ones 0101 and Zeros 0010 over four channels
        // give "x101".
        return bitAt(Ones, i) ? QChar(u'1') : bitAt(Zeros, i) ? QChar(u'0') : QChar(u'x');
    });
}

bool CompareValueParses(const QString &Text)
{
    // Accepted are forms such as 0x1F, x1F, b101, 42 and a single quoted character, with blanks
    // around them. An empty text, a sign or "0b1" is refused. The expression is static, so it is
    // built once.
    static const QRegularExpression forms(
        QStringLiteral("^\\s*(?:(?:0[xX]|[xX])[0-9a-fA-F]+|[bB][01]+|[0-9]+|'.'|\".\")\\s*$"));
    return forms.match(Text).hasMatch();
}

uint16_t SignalDomainWord(const TSignal *Signal)
{
    if (!Signal)
        return DomainAll;
    // A child row is answered before StateMode is looked at, so its own clock settings play no
    // part.
    if (Signal->IsChildRow)
        return static_cast<uint16_t>(Signal->InheritedMode);
    if (!Signal->StateMode)
        return DomainTiming;
    // The top four bits tell the clock edge and the low seven the channel: edge kind 1 on channel
    // 5 gives 0xA005. The mask 0x7F keeps a large channel number from changing the edge bits.
    const uint16_t kind = Signal->ClockEdgeKind == 1   ? 0xA000
                          : Signal->ClockEdgeKind == 2 ? 0x9000
                                                       : 0xB000;
    return static_cast<uint16_t>(kind | (Signal->ClockChannel & 0x7F));
}

std::vector<int> DefinitionEntries(const Tcfg &Definition)
{
    const int64_t count = Definition.ReadInt64(QStringLiteral("SigCount"), 0);
    std::vector<int> entries;
    // The numbers present in the text are walked rather than counting up to SigCount, so gaps are
    // skipped and a huge count costs nothing. Entries 0, 2 and 5 with a SigCount of 3 give 0 and
    // 2.
    for (int64_t n : Definition.NumberedEntries(QStringLiteral("sig")))
        if (n >= 0 && n < count && n <= INT32_MAX)
            entries.push_back(static_cast<int>(n));
    return entries;
}

void SetTriggerSignalList(TSignals *Signals)
{
    gSignalList = Signals;
}

TSignals *TriggerSignalList()
{
    return gSignalList;
}

// The match unit.

TtrigMatchMaster::TtrigMatchMaster(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    Kind = trigkind::MatchUnit;
    SubKind = matchstyle::Undefined;
    EditStyle = 3;
    FixedHeight = true;
    Height = 46;
    Margin = 0;
    HasTitle = true;
    ShowTitle = true;
    OnOpenDialogEditor = [this](QWidget *) { OpenEditorDialog(true); };
}

TtrigMatchMaster::~TtrigMatchMaster()
{
    // A visible editor belongs to its modal run; it only forgets the unit.
    if (FEditor)
        FEditor->OwnerUnit = nullptr;
}

Tcfg &TtrigMatchMaster::EnsureDefinition()
{
    // The definition is created on first need. Until then FDefinition is null, which the hint, the
    // description and the saving take as nothing to show or write.
    if (!FDefinition)
        FDefinition = std::make_unique<Tcfg>();
    return *FDefinition;
}

void TtrigMatchMaster::CreateContents()
{
    TtrigBaseObj::CreateContents();
    Block = this;
    AddChild(std::make_unique<TtrigMatchport>(Name + QStringLiteral("P")));
}

void TtrigMatchMaster::RestoreSelf(const QString &Prefix, const Tcfg &Cfg)
{
    Tcfg &def = EnsureDefinition();
    def.Clear();
    // A unit named T0M1 stores the line "T0M1mask1=5" as "mask1=5". The test is a plain prefix
    // test, so a unit's name must not be the beginning of another unit's name.
    for (const QString &line : Cfg.Lines())
        if (line.startsWith(Name))
            def.AddLine(line.mid(Name.size()));
    LoadDefinition();
    TtrigBaseObj::RestoreSelf(Prefix, Cfg);
}

void TtrigMatchMaster::SaveSelf(const QString &Prefix, Tcfg &Cfg) const
{
    // The method is const for the unit, yet it updates the definition it points to. The current
    // fields overwrite the stored keys before the merge, so a change to a field needs no separate
    // write to the text.
    if (FDefinition) {
        Tcfg &def = *FDefinition;
        def.SetInt64(key("Style"), SubKind);
        def.SetInt64(key("mask1"), static_cast<int64_t>(Mask1));
        def.SetInt64(key("mask2"), static_cast<int64_t>(Mask2));
        def.SetBool(key("dbit"), DefError || DomainConflict);
        def.SetBool(key("dstate"), DisabledSignal);
        def.SetBool(key("EDomain"), DomainConflict);
        def.SetInt64(key("DFilter"), ClockDomain);
        def.MergePrefixed(Name, Cfg);
    }
    TtrigBaseObj::SaveSelf(Prefix, Cfg);
}

void TtrigMatchMaster::Changed()
{
    // While an editor is attached its name field is the source of the title, and an empty field
    // gives the placeholder.
    if (FEditor) {
        const QString name = FEditor->EditName1->text();
        Title = name.isEmpty() ? QStringLiteral("Match: UnNamed") : name;
    }
    TtrigBaseObj::Changed();
}

void TtrigMatchMaster::EditorAttached()
{
    if (FEditor)
        FEditor->OwnerUnit = this;
    TtrigBaseObj::EditorAttached();
}

void TtrigMatchMaster::EndDialogEdit()
{
    // The editor's pages must be saved before its working copy is read. DefinitionEdited follows
    // the takeover because it decides by the new number of signal entries, and the terms are told
    // last, when the wiring is settled.
    if (FEditor) {
        FEditor->SaveToCfg();
        if (Tcfg *work = FEditor->WorkingCopy())
            LoadMatchCfg(*work);
    }
    DefinitionEdited();
    RecomputeWiredTerms();
    TtrigBaseObj::EndDialogEdit();
}

void TtrigMatchMaster::DblClick(TtrigBaseObj *Object, int X, int Y)
{
    if (Defined())
        RevalidateDefinition(false);
    TtrigBaseObj::DblClick(Object, X, Y);
}

TtrigBaseObj *TtrigMatchMaster::MouseUpAt(Qt::MouseButton Button, Qt::KeyboardModifiers, int32_t X,
                                          int32_t Y)
{
    if (Button == Qt::RightButton && Master && Master->Frame)
        Master->Frame->ShowMatchMenu(this, X, Y);
    return this;
}

void TtrigMatchMaster::RecomputeWiredTerms()
{
    if (!OutputPin)
        return;
    // This is a copy of the connection list, so the loop stays valid even if InputsChanged alters
    // the wiring.
    const std::vector<TtrigBaseObj *> wired = OutputPin->Connections();
    for (TtrigBaseObj *far : wired)
        if (far->Block && far->Block->Kind == trigkind::Terms && far->Block->OnOpenLocalEditor)
            far->Block->InputsChanged();
}

bool TtrigMatchMaster::StateClockAvailable() const
{
    TKMHW *driver = Master && Master->Capture ? Master->Capture->Driver() : nullptr;
    return driver && driver->HasStateMode();
}

void TtrigMatchMaster::SetupEditor(bool Load)
{
    if (!FEditor)
        return;
    FEditor->OwnerUnit = this;
    FEditor->SetUnitName(Title);
    FEditor->SetStylePicture(SubKind);
    FEditor->SignalList = TriggerSignalList();
    FEditor->DurationAllowed = DurationAllowed;
    FEditor->SetUseDuration(DurationAllowed && DurationUsed);
    if (StateClockAvailable())
        FEditor->SetDomainFiltering(true);
    Tcfg &def = EnsureDefinition();
    // The current style goes into the definition before the editor reads it, so both start from
    // the same style. With Load false the editor gets only the settings above and no signal
    // entries.
    def.SetInt64(key("Style"), SubKind);
    if (Load)
        FEditor->LoadFromCfg(def);
}

void TtrigMatchMaster::OpenEditorDialog(bool Show)
{
    // A set FEditor means that an editor is already at work for this unit, so a second one is not
    // opened.
    if (FEditor || !Show)
        return;
    // The editor stays above the window that shows the schematic.
    QWidget *owner = Master && Master->PaintBox ? Master->PaintBox->window() : nullptr;
    auto editor = std::make_unique<Ttrigmatcheditor>(owner);
    // FEditor only borrows the dialog, which the local pointer owns. The content is set up before
    // the dialog is placed and run, and the call returns once the dialog has closed.
    FEditor = editor.get();
    SetupEditor(true);
    EditorAttached();
    QPoint at(Left, Top);
    if (Master && Master->Frame)
        at = Master->Frame->MapToScreen(Left, Top);
    QPoint fitted = at;
    FitFormPosToWorkArea(at, editor.get(), fitted);
    editor->move(fitted);
    if (TAniman *a = Animan())
        a->ShowModal(*editor);
    else
        editor->exec();
    // The dialog is destroyed when this function ends, and a later Changed would otherwise read
    // the title from a deleted editor.
    FEditor = nullptr;
}

void TtrigMatchMaster::RevalidateDefinition(bool Normalize)
{
    if (FEditor) // the visible editor is running; its close stores the definition
        return;
    // An editor that is never shown does the work. FEditor points to it for the time being, so
    // SetupEditor and EditorAttached act on it as on a visible one.
    auto editor = std::make_unique<Ttrigmatcheditor>();
    FEditor = editor.get();
    SetupEditor(false);
    EditorAttached();
    if (Normalize) {
        Tcfg &def = EnsureDefinition();
        FEditor->LoadAndStore(Name, def, true);
        // The derived fields follow, or the next save would write the old masks back.
        LoadDefinition();
    }
    RecomputeWiredTerms();
    FEditor = nullptr;
}

void TtrigMatchMaster::SetStyle(uint8_t NewStyle)
{
    // The base unit has no duration; TtrigMMKMC calls this method first and then allows it for the
    // styles that take one.
    DurationAllowed = false;
    // Choosing the undefined style discards the signal entries and the wires of the unit, not just
    // the style number.
    if (NewStyle == matchstyle::Undefined)
        ClearDefinition();
    else if (OutputPin)
        OutputPin->Style = Highlightable;
    SubKind = NewStyle;
    if (FDefinition)
        FDefinition->SetInt64(key("Style"), NewStyle);
}

void TtrigMatchMaster::ClearDefinition()
{
    DefError = DisabledSignal = DomainConflict = false;
    ClockDomain = DomainAll;
    if (OutputPin) {
        OutputPin->Style = Transparent;
        // Connections are taken from the back until none is left, so the loop relies on each
        // removal lowering the count.
        while (OutputPin->ConnectionCount() > 0)
            OutputPin->RemoveConnection(nullptr, OutputPin->Connections().back());
    }
    Tcfg &def = EnsureDefinition();
    def.Clear();
    def.SetInt64(key("Style"), matchstyle::Undefined);
    def.SetBool(key("dbit"), false);
    def.SetBool(key("dstate"), false);
    def.SetBool(key("EDomain"), false);
}

void TtrigMatchMaster::LoadDefinition()
{
    if (!FDefinition)
        return;
    Tcfg &def = *FDefinition;
    // The title is read before SetStyle, which empties the definition for an undefined style and
    // would take the label with it.
    Title = def.ReadStr(key("label"), Title);
    const auto style = ReadCfgInt<uint8_t>(def, key("Style"), SubKind);
    if (style == matchstyle::Undefined)
        def.SetInt64(key("Style"), matchstyle::Undefined);
    // SetStyle comes before the masks and flags are read: after an undefined style has emptied the
    // definition, those reads find their defaults instead of old values. A missing style key keeps
    // the present SubKind.
    SetStyle(style);
    Mask1 = static_cast<uint64_t>(def.ReadInt64(key("mask1"), 0));
    Mask2 = static_cast<uint64_t>(def.ReadInt64(key("mask2"), 0));
    DefError = def.ReadFlag(key("dbit"), false);
    DisabledSignal = def.ReadFlag(key("dstate"), false);
    DomainConflict = def.ReadFlag(key("EDomain"), false);
    ClockDomain = ReadCfgInt<uint16_t>(def, key("DFilter"), 0);
    Repaint();
}

void TtrigMatchMaster::LoadMatchCfg(const Tcfg &Source)
{
    Tcfg &def = EnsureDefinition();
    // The old lines are dropped completely, nothing is merged. Source must therefore not be the
    // unit's own definition, which would be empty by the time it is copied.
    def.Clear();
    for (const QString &line : Source.Lines())
        def.AddLine(line);
    LoadDefinition();
}

int TtrigMatchMaster::SignalEntries() const
{
    // This is the stored count, so it includes entries whose signal cannot be found in the list.
    return FDefinition ? ReadCfgInt(*FDefinition, key("SigCount"), 0) : 0;
}

TSignal *TtrigMatchMaster::EntrySignal(int I) const
{
    TSignals *list = TriggerSignalList();
    if (!FDefinition || !list)
        return nullptr;
    const int64_t row = FDefinition->ReadInt64(entryKey(I, "wndx"), -1);
    // The row is checked as a 64-bit number before it is narrowed, so an oversized value cannot
    // wrap round to a valid row. A missing key reads as -1 and gives nullptr.
    if (row < 0 || row >= list->Count())
        return nullptr;
    return list->GetSignal(static_cast<int32_t>(row));
}

void TtrigMatchMaster::CheckDefinition()
{
    const int entries = SignalEntries();
    if (entries <= 0)
        return;
    // An entry 0 without a signal gives DomainAll, as SignalDomainWord does for nullptr.
    ClockDomain = SignalDomainWord(EntrySignal(0));
    if (!IsCompareStyle(SubKind))
        return;
    // This loop only sets DefError and does not clear it. A missing text counts as "0", which
    // parses, and entries without a signal are passed over.
    for (int i : DefinitionEntries(*FDefinition))
        if (EntrySignal(i) &&
            !CompareValueParses(FDefinition->ReadStr(entryKey(i, "U1str"), QStringLiteral("0"))))
            DefError = true;
}

void TtrigMatchMaster::AddDescriptionLines(QStringList &Lines, int Indent) const
{
    if (!FDefinition)
        return;
    const QString pad(Indent, QLatin1Char(' '));
    const uint8_t style = SubKind;
    // These styles get a heading line; a comparison puts its operator into the line of the signal
    // instead.
    if (style == matchstyle::Edge || style == matchstyle::Stable || style == matchstyle::Pattern ||
        style == matchstyle::Undefined)
        Lines.append(pad + MatchStyleText(style));
    const int entries = SignalEntries();
    int n = 0;
    for (int i : DefinitionEntries(*FDefinition)) {
        TSignal *signal = EntrySignal(i);
        if (!signal)
            continue;
        // Only entries that are shown are counted, so if entry 1 of three has no signal, entries 0
        // and 2 appear as 1 and 2.
        ++n;
        const int channels = channelCount(signal);
        // Rounded up to whole hexadecimal digits: 10 channels give (10 + 3) / 4 = 3, so the value
        // 2A is shown as 02A.
        const int width = (channels + 3) / 4;
        QString name;
        signal->GetFullName(name);
        const auto valueMask = static_cast<uint64_t>(signal->GetValueMask());
        // Reads a bit mask of the entry, or Default when the key is missing, and cuts it to the
        // signal's value bits so that stray stored bits are not shown.
        auto set = [&](const char *Suffix, uint64_t Default) {
            return static_cast<uint64_t>(
                       FDefinition->ReadInt64(entryKey(i, Suffix), static_cast<int64_t>(Default))) &
                   valueMask;
        };
        const QString head =
            pad + QString::number(n) + QStringLiteral(". ") + name + QStringLiteral("  ");
        if (IsCompareStyle(style)) {
            // The compared value comes from the unit's sample mask, converted back to the signal's
            // numbering, and not from the text typed into the entry.
            const auto value =
                static_cast<uint64_t>(signal->SampleToValue(static_cast<int64_t>(Mask1)));
            Lines.append(pad + name + MatchStyleText(style) +
                         QString::number(value, 16).toUpper().rightJustified(width, u'0'));
        } else if (style == matchstyle::Edge) {
            // Without any stored masks the either-edge mask covers all value bits, so each bit is
            // shown as ±.
            Lines.append(head + EdgePatternText(channels, set("U1mask", 0), set("U2mask", 0),
                                                set("U3mask", valueMask)));
        } else if (style == matchstyle::Stable) {
            const uint64_t stable = set("U1mask", valueMask);
            Lines.append(head + ChangePatternText(channels, stable, ~stable & valueMask));
        } else if (style == matchstyle::Pattern) {
            // For a pattern U1mask holds the zeros and U2mask the ones. An entry without both keys
            // is shown as all ones.
            const uint64_t zeros = set("U1mask", 0), ones = set("U2mask", valueMask);
            Lines.append(head +
                         LevelPatternText(channels, ones, zeros, ~(ones | zeros) & valueMask));
        }
    }
    // The message depends on the stored count, so entries that exist but have no signal do not
    // bring it up.
    if (entries <= 0 && Defined())
        Lines.append(pad + QStringLiteral("No Assigned Signals..."));
}

void TtrigMatchMaster::AddDefinitionLines(QStringList &Lines, int Indent) const
{
    AddDescriptionLines(Lines, Indent);
}

void TtrigMatchMaster::GetHint(int, bool &Show, QStringList &Lines)
{
    Show = FDefinition != nullptr;
    if (!Show)
        return;
    if (DurationAllowed && DurationUsed) {
        QString text;
        FormatTimeValueFull(text, false, Duration);
        Lines.append(QStringLiteral("Duration: ") + text);
    }
    AddDescriptionLines(Lines, 4);
    Lines.append(QStringLiteral("_______________________"));
    // The last line tells what a click does now: start editing, end the editing of this unit, or
    // move over from another object.
    TtrigBaseObj *edited = Master && Master->Frame ? Master->Frame->ObjectInEdit() : nullptr;
    Lines.append(!edited          ? QStringLiteral("DBL-Click to Edit.")
                 : edited == this ? QStringLiteral("Click to End Editing.")
                                  : QStringLiteral("Click to Edit."));
}

void TtrigMatchMaster::Describe(TtrigBaseObj *From, TtrigBaseObj *Root, TFormulaLines &Lines,
                                int JoinOperator, int, int Indent, int)
{
    // A unit without wires adds nothing to the formula, and neither does a request that comes from
    // the unit itself. The lines carry a pointer to the unit, which ties each of them to its
    // block.
    if (!Root || From == this || !HasConnections())
        return;
    const QString pad(Indent, QLatin1Char(' '));
    Lines.push_back({pad + OperatorWord(JoinOperator) + Title + QLatin1Char('('), this});
    QStringList description;
    AddDescriptionLines(description, Indent + 4);
    for (const QString &line : description)
        Lines.push_back({line, this});
    Lines.push_back({pad + QLatin1Char(')'), this});
}

void TtrigMatchMaster::PaintBody()
{
    if (!Canvas)
        return;
    // The box leaves 4 pixels on the left and 20 on the right: with Left and Margin 0 and a Width
    // of 100 it starts at 4 and is 76 wide.
    const QRect box(Left + 4 + Margin, AbsTop + 4, Width - 8 - Margin - 16, ClientHeight - 8);
    Canvas->Pen.Width = 3;
    Canvas->Rectangle(box);
    Canvas->Pen.Width = 1;
    // Font and brush are put back after use and the pen returns to width 1, since the canvas
    // serves other drawing too.
    const QFont font = Canvas->Font;
    Canvas->Font = MakeFont(QStringLiteral("Arial"), 11);
    Canvas->Font.setBold(true);
    Canvas->FontColor = Defined() ? clBlack : clGray;
    Canvas->TextRect(box, MatchStyleName(SubKind), tfCenter | tfVCenter | tfSingleLine);
    Canvas->Font = font;
    Canvas->FontColor = clBlack;
    if (DefError || DomainConflict || DisabledSignal) {
        const TCanvasBrush brush = Canvas->Brush;
        // Yellow appears only when a disabled signal is the sole problem; a definition error or a
        // domain conflict makes the mark red.
        Canvas->Brush.Color = DisabledSignal && !DefError && !DomainConflict ? clYellow : clRed;
        Canvas->FillRect(QRect(box.left() - 4, box.top() - 4, 8, 8));
        Canvas->Brush = brush;
    }
}

// Port, pin and group.

TtrigMatchport::TtrigMatchport(const QString &ObjName) : Ttrigport(ObjName)
{
    Align = 3;
    SizeDivisor = 3;
}

void TtrigMatchport::CreatePin(int, TtrigBaseObj *&Pin)
{
    auto *pin = AddChild(std::make_unique<TtrigMatchPin>(Name + QStringLiteral("PN")));
    Pin = pin;
    if (auto *unit = dynamic_cast<TtrigMatchMaster *>(Block)) {
        unit->OutputPin = pin;
        // The pin may be created after the unit has been given a style, so it takes its look from
        // the unit here. For later changes SetStyle and ClearDefinition set it through OutputPin.
        pin->Style = unit->Defined() ? Highlightable : Transparent;
    }
}

TtrigMatchPin::TtrigMatchPin(const QString &ObjName) : TtrigPin(ObjName)
{
    Align = 3;
    Direction = trigdir::Output;
}

void TtrigMatchPin::ConnectVeto(TtrigBaseObj *Other, bool &Ok)
{
    // The output of a match unit can be wired only to something that belongs to a terms block.
    Ok = Other->Block && Other->Block->Kind == trigkind::Terms;
}

TtrigMatchGroup::TtrigMatchGroup(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    Kind = trigkind::MatchGroup;
    Style = Transparent;
}

void TtrigMatchGroup::GetHint(int, bool &Show, QStringList &)
{
    Show = false;
}

// Third and fifth generations.

int64_t TtrigMMKMC::DurationUnit() const
{
    const auto *master = dynamic_cast<const TtrigKMCMaster *>(Master);
    return master ? master->DurationUnit : 5;
}

void TtrigMMKMC::SetStyle(uint8_t NewStyle)
{
    TtrigMatchMaster::SetStyle(NewStyle);
    // Edge and undefined units take no duration, so an old value is reset and cannot come back
    // when the style changes again. For the other styles Duration and DurationUsed are left as
    // they are.
    if (NewStyle == matchstyle::Edge || NewStyle == matchstyle::Undefined) {
        DurationAllowed = DurationUsed = false;
        Duration = 0;
        if (NewStyle == matchstyle::Undefined)
            Mask1 = Mask2 = 0;
    } else {
        DurationAllowed = true;
    }
}

void TtrigMMKMC::LoadDefinition()
{
    TtrigMatchMaster::LoadDefinition();
    if (!Definition())
        return;
    // The base call above has run SetStyle for the loaded style, so DurationAllowed is already
    // right. A missing use flag counts as set, and a missing "prd1" keeps the present duration.
    if (DurationAllowed) {
        Duration = Definition()->ReadInt64(key("prd1"), Duration);
        // Kept as stored: a duration the counter cannot hold is refused by the compile.
        DurationUsed = Definition()->ReadFlag(key("udur"), true);
    } else {
        Duration = 0;
        DurationUsed = false;
    }
}

void TtrigMMKMC::SaveSelf(const QString &Prefix, Tcfg &Cfg) const
{
    if (Tcfg *def = Definition()) {
        // Both period keys get the same value, and LoadDefinition reads back only "prd1". They
        // must be written before the base method merges the definition into Cfg.
        const int64_t duration = DurationAllowed ? Duration : 0;
        def->SetBool(key("udur"), DurationAllowed && DurationUsed);
        def->SetInt64(key("prd1"), duration);
        def->SetInt64(key("prd2"), duration);
    }
    TtrigMatchMaster::SaveSelf(Prefix, Cfg);
}

void TtrigMMKMC::GetHint(int HintKind, bool &Show, QStringList &Lines)
{
    TtrigMatchMaster::GetHint(HintKind, Show, Lines);
    if (Show)
        Lines.append(QStringLiteral("Right-Click to Define Match Type."));
}

void TtrigMMKMC::DefinitionEdited()
{
    // Automatic wiring is tried only while the master has no connection, so an existing layout
    // made by the user is left alone.
    if (!Master || Master->ConnectionCount() > 0 || SignalEntries() <= 0 || !OutputPin)
        return;
    const QString m = Master->Name;
    // The pins are found by their full tree names, the master's name followed by a fixed suffix. A
    // pin that was named differently would not be found and the step would be skipped.
    TtrigBaseObj *termIn = Master->FindInTree(m + QStringLiteral("TGT0PIPN"));
    if (!termIn)
        return;
    termIn->CanConnect(OutputPin, false);
    TtrigBaseObj *termOut = Master->FindInTree(m + QStringLiteral("TGT0POPN"));
    TtrigBaseObj *direct = Master->FindInTree(m + QStringLiteral("FG1PTPIPN"));
    if (termOut && direct)
        direct->CanConnect(termOut, false);
}

void TtrigMGKMC::CreateContents()
{
    TtrigMatchGroup::CreateContents();
    for (int n = 0; n < 8; ++n) {
        // The object names count from M0 to M7, while the titles run from "Match 1" to "Match 8";
        // Index follows the object names.
        auto *unit =
            AddChild(std::make_unique<TtrigMMKMC>(Name + QStringLiteral("M") + QString::number(n)));
        unit->Title = QStringLiteral("Match %1").arg(n + 1);
        unit->Index = n;
        if (n == 0 && Master)
            Master->FirstMatchUnit = unit;
    }
}

// First generation.

TtrigMMKMAFixed::TtrigMMKMAFixed(const QString &ObjName, uint8_t FixedStyle)
    : TtrigMatchMaster(ObjName), FFixed(FixedStyle)
{
    SubKind = FixedStyle;
}

void TtrigMMKMAFixed::LoadDefinition()
{
    // The fixed style replaces the stored one before the base method reads it, so a file with
    // another style cannot change the unit, and one with an undefined style cannot clear it.
    EnsureDefinition().SetInt64(key("Style"), FFixed);
    TtrigMatchMaster::LoadDefinition();
    SetStyle(FFixed);
}

void TtrigMMKMAFixed::SaveSelf(const QString &Prefix, Tcfg &Cfg) const
{
    if (Tcfg *def = Definition())
        def->SetInt64(key("Style"), FFixed);
    TtrigMatchMaster::SaveSelf(Prefix, Cfg);
}

void TtrigMMKMAFixed::DefinitionEdited()
{
    if (!Master || !OutputPin)
        return;
    TtrigBaseObj *termIn = Master->FindInTree(Master->Name + QStringLiteral("TGT0PIPN"));
    if (!termIn)
        return;
    // The wire follows the signals: the first signal connects the pin and losing the last one
    // disconnects it. TtrigMMKMC, in contrast, does not take a wire away here.
    if (SignalEntries() > 0 && OutputPin->ConnectionCount() == 0)
        termIn->CanConnect(OutputPin, false);
    else if (SignalEntries() <= 0 && OutputPin->ConnectionCount() > 0)
        OutputPin->RemoveConnection(nullptr, termIn);
}

void TtrigMGKMA::CreateContents()
{
    TtrigMatchGroup::CreateContents();
    auto *pattern = AddChild(std::make_unique<TtrigMMKMAPAT>(Name + QStringLiteral("M0")));
    // The titles start at 0 here, unlike those of TtrigMGKMC.
    pattern->Title = QStringLiteral("Match 0");
    pattern->Index = 0;
    auto *edge = AddChild(std::make_unique<TtrigMMKMAEDGE>(Name + QStringLiteral("M1")));
    edge->Title = QStringLiteral("Match 1");
    edge->Index = 1;
    if (Master)
        Master->FirstMatchUnit = pattern;
    for (int n = 0; n < 5; ++n)
        AddChild(
            std::make_unique<TtrigSpacerObj>(Name + QStringLiteral("SP") + QString::number(n)));
}

void TtrigMGKMA::LayoutStack(const std::vector<TtrigBaseObj *> &List)
{
    const auto count = static_cast<int32_t>(List.size());
    // Raising the height to 2 * count + 2 leaves room for bars of at least 2 pixels, even in a
    // group without any height.
    const int32_t raised = std::max(ClientHeight, 2 * count + 2);
    // Halves go to the even neighbour in the default rounding mode, so 12.5 becomes 12.
    auto round = [](double v) { return static_cast<int32_t>(std::nearbyint(v)); };
    const int32_t b = std::max(2, round(double(raised) / (count + 1)));
    // Bars and gaps share the height, with a gap above the first bar. Seven children in a height
    // of 100 give b = 12 and g = (100 - 84) / 8 = 2, so the bars start at 2, 16, 30 and so on.
    // Dividing by count + 1 also keeps an empty list from dividing by zero.
    const int32_t g = round(double(raised - count * b) / (count + 1));
    int32_t y = AbsTop + g;
    for (TtrigBaseObj *child : List) {
        const int32_t unraised = round(double(Width) / child->SizeDivisor);
        child->Top = y;
        child->Height = b;
        child->Width = std::max(2, unraised);
        // Centred by the width before it was raised to 2. A Width of 90 with a divisor of 3 gives
        // a child 30 wide, starting 30 from the left.
        child->Left = Left + round((Width - unraised) / 2.0);
        child->Anchor = QPoint(child->Left + round(child->Width / 2.0), child->Top);
        // Called once position, size and anchor are set, so that the child can arrange its own
        // contents from them.
        child->Layout();
        y += b + g;
    }
}

} // namespace kel
