#pragma once

// Match units: the leftmost blocks of a trigger schematic. A unit watches signals of the
// project's signal list and is true while (or when) their channels meet one condition.
//
// Notes on this unit:
//
// trigger/matchunit.h: a unit keeps its whole definition in a private Tcfg whose keys carry no
// prefix ("Style", "mask1", "sig0wndx", ...); in the schematic section the same lines stand
// behind the unit's name. The compilers read only the derived fields (style, masks, flags,
// duration). Showing a unit (hint, formula) never changes it: the clock-domain word and the
// error flag of compare values that do not parse are set by CheckDefinition. A duration is
// limited on load to what the model's duration counter holds.

#include "trigger/triggerman.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kel {

class TSignal;
class TSignals;

namespace matchstyle {
constexpr uint8_t Equal = 0, NotEqual = 1, Edge = 2, Stable = 3, GreaterEqual = 4, Less = 5,
                  LessEqual = 6, Greater = 7, Pattern = 8, Undefined = 12;
} // namespace matchstyle

// Clock-domain words.
constexpr uint16_t DomainAll = 0, DomainTiming = 0xFFFF;

// The drawn name of a style ("?" for codes without one) and its description text.
QString MatchStyleName(int Style);
QString MatchStyleText(int Style);
// Equal, not equal and the four orderings.
bool IsCompareStyle(int Style);
// The largest duration count the configuration holds (20 bits).
constexpr int64_t MaxDurationCount = 1048575;

// Bit patterns of Channels positions, most significant first, "|" between groups of four.
// Edge: "+" rising, "-" falling, "±" either, "x" ignored.
QString EdgePatternText(int Channels, uint64_t Rising, uint64_t Falling, uint64_t Either);
// Stable: a bullet for a bit that must stay unchanged, "x" otherwise.
QString ChangePatternText(int Channels, uint64_t Stable, uint64_t Other);
// Pattern: "1", "0" or "x".
QString LevelPatternText(int Channels, uint64_t Ones, uint64_t Zeros, uint64_t DontCare);
// True when a compare value text reads as hexadecimal ("0x", "x"), binary ("b"), decimal or a
// quoted character.
bool CompareValueParses(const QString &Text);
// The clock-domain word of a signal: its state-clock word, DomainTiming when sampled.
uint16_t SignalDomainWord(const TSignal *Signal);

// The numbers of the signal entries a definition holds below its "SigCount", ascending; a
// count without the entries' lines costs nothing.
std::vector<int> DefinitionEntries(const Tcfg &Definition);

// The project's signal list that match units name their signals in (row indexes).
void SetTriggerSignalList(TSignals *Signals);
TSignals *TriggerSignalList();

class TtrigMatchPin;
class Ttrigmatcheditor;

// The match unit of every generation.
class TtrigMatchMaster : public TtrigBaseObj
{
public:
    explicit TtrigMatchMaster(const QString &Name = QString());
    ~TtrigMatchMaster() override;

    void CreateContents() override;
    void RestoreSelf(const QString &Prefix, const Tcfg &Cfg) override;
    void SaveSelf(const QString &Prefix, Tcfg &Cfg) const override;
    void Changed() override;
    void EditorAttached() override;
    void EndDialogEdit() override;
    void DblClick(TtrigBaseObj *Object, int X, int Y) override;
    // The right button pops the frame's match menu up; answers the unit.
    TtrigBaseObj *MouseUpAt(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X,
                            int32_t Y) override;
    void GetHint(int HintKind, bool &Show, QStringList &Lines) override;
    void Describe(TtrigBaseObj *From, TtrigBaseObj *Root, TFormulaLines &Lines, int JoinOperator,
                  int PathDirection, int Indent, int Flags) override;
    void AddDefinitionLines(QStringList &Lines, int Indent) const override;
    void PaintBody() override;

    virtual void SetStyle(uint8_t NewStyle);
    virtual void ClearDefinition();
    // After an edit of the definition; the third and fifth generations wire the first unit.
    virtual void DefinitionEdited() {}
    virtual void LoadDefinition();

    // Replaces the private definition by a copy of Source and loads it.
    void LoadMatchCfg(const Tcfg &Source);
    // Checks the definition against the signal list: the clock-domain word of entry 0 (0 when
    // it does not resolve), and the error flag for a compare value that does not parse.
    void CheckDefinition();
    // The description lines of hints, the formula and the terms blocks' hints.
    void AddDescriptionLines(QStringList &Lines, int Indent) const;
    // Every terms block wired to the output pin with an inline editor recomputes.
    void RecomputeWiredTerms();
    // The match-unit editor: shown modally (when none is open and Show), or hidden to read the
    // definition and, with Normalize, write it back normalised.
    void OpenEditorDialog(bool Show);
    void SetupEditor(bool Load);
    void RevalidateDefinition(bool Normalize);
    Ttrigmatcheditor *Editor() const { return FEditor; }
    // Whether state clocking is offered (the editor's clock-domain selector).
    virtual bool StateClockAvailable() const;

    uint8_t MatchStyle() const { return SubKind; }
    bool Defined() const { return SubKind != matchstyle::Undefined; }
    // Signal entries of the definition ("SigCount").
    int SignalEntries() const;
    Tcfg *Definition() const { return FDefinition.get(); }
    TtrigMatchPin *OutputPin = nullptr;

    uint64_t Mask1 = 0, Mask2 = 0;
    bool DefError = false;       // "dbit"
    bool DisabledSignal = false; // "dstate"
    bool DomainConflict = false; // "EDomain"
    uint16_t ClockDomain = DomainTiming;
    bool DurationAllowed = false;
    bool DurationUsed = false; // "udur"
    int64_t Duration = 0;      // ns, "prd1"

protected:
    // The signal of entry I of the list, or nullptr when its index does not resolve.
    TSignal *EntrySignal(int I) const;
    Tcfg &EnsureDefinition();

private:
    std::unique_ptr<Tcfg> FDefinition;
    Ttrigmatcheditor *FEditor = nullptr;
};

class TtrigMatchport : public Ttrigport
{
public:
    explicit TtrigMatchport(const QString &Name = QString());
    void CreatePin(int PinIndex, TtrigBaseObj *&Pin) override;
};

// The unit's output: wired to terms blocks only.
class TtrigMatchPin : public TtrigPin
{
public:
    explicit TtrigMatchPin(const QString &Name = QString());
    void ConnectVeto(TtrigBaseObj *Other, bool &Ok) override;
};

// The container of a match column's units.
class TtrigMatchGroup : public TtrigBaseObj
{
public:
    explicit TtrigMatchGroup(const QString &Name = QString());
    void GetHint(int HintKind, bool &Show, QStringList &Lines) override;
};

// The match unit of the third and fifth generations: duration rules and the automatic first
// wiring.
class TtrigMMKMC : public TtrigMatchMaster
{
public:
    using TtrigMatchMaster::TtrigMatchMaster;
    void SaveSelf(const QString &Prefix, Tcfg &Cfg) const override;
    void GetHint(int HintKind, bool &Show, QStringList &Lines) override;
    void SetStyle(uint8_t NewStyle) override;
    void DefinitionEdited() override;
    void LoadDefinition() override;
    // The model's duration unit in ns (5 without a third- or fifth-generation master).
    int64_t DurationUnit() const;
};

// Eight units "Match 1" .. "Match 8", undefined.
class TtrigMGKMC : public TtrigMatchGroup
{
public:
    using TtrigMatchGroup::TtrigMatchGroup;
    void CreateContents() override;
};

// The first generation's units: a fixed style, no duration, wired to the one terms block
// while they list signals.
class TtrigMMKMAFixed : public TtrigMatchMaster
{
public:
    TtrigMMKMAFixed(const QString &Name, uint8_t FixedStyle);
    // No match menu: the style is fixed.
    TtrigBaseObj *MouseUpAt(Qt::MouseButton, Qt::KeyboardModifiers, int32_t, int32_t) override
    {
        return nullptr;
    }
    void SaveSelf(const QString &Prefix, Tcfg &Cfg) const override;
    void LoadDefinition() override;
    void DefinitionEdited() override;

private:
    uint8_t FFixed;
};

class TtrigMMKMAPAT : public TtrigMMKMAFixed
{
public:
    explicit TtrigMMKMAPAT(const QString &Name = QString())
        : TtrigMMKMAFixed(Name, matchstyle::Pattern)
    {}
};

class TtrigMMKMAEDGE : public TtrigMMKMAFixed
{
public:
    explicit TtrigMMKMAEDGE(const QString &Name = QString())
        : TtrigMMKMAFixed(Name, matchstyle::Edge)
    {}
};

// The first generation's match group: a pattern unit, an edge unit and five spacers, spread
// evenly.
class TtrigMGKMA : public TtrigMatchGroup
{
public:
    using TtrigMatchGroup::TtrigMatchGroup;
    void CreateContents() override;
    void LayoutStack(const std::vector<TtrigBaseObj *> &List) override;
};

} // namespace kel
