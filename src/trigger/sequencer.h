#pragma once

// The sequencer of the third and fifth generations: four states in a chain. A state has up to
// four steps; a step waits until one of the terms blocks wired to it was true a given number of
// times. After its last wired step a state fires the trigger or hands over to the next state.
//
// Notes on this unit:
//
// trigger/sequencer.h: a state takes a previous-state wire only from the state before it (state
// n - 1 feeds state n), so the chain cannot run backwards or form a cycle. Counts are whole
// numbers from 1 to MaxStepCount: an edit outside that range is refused, and a stored count
// outside it fails the compile with a message instead of being cut to 20 bits.
//
// A compiled state fills one TKMCSEQ: mode (0 off, 1 trigger, 2 next state), the step count in
// CountSource, the count of step i in Selectors[i] (ten base-4 digits, 20 bits) and the terms
// of step i in Sums[i] (bit n = terms block n).

#include "trigger/triggerman.h"

#include <QLineEdit>
#include <QPointer>

namespace kel {

class TKMCSEQ;
class TtrigSeqCounter;

constexpr int64_t MaxStepCount = 1048575;

// Reads a step count; false for a text that is no whole number from 1 to MaxStepCount.
bool ParseStepCount(const QString &Text, int64_t &Count);

// Four states "Sequencer 1" .. "Sequencer 4", shown on the sequencer tab.
class TtrigSeqGroup : public TtrigBaseObj
{
public:
    explicit TtrigSeqGroup(const QString &Name = QString());
    void CreateContents() override;
    void OnModeChange(int Mode, bool FromMaster, bool IsVisible) override;
    void GetHint(int HintKind, bool &Show, QStringList &Lines) override;
};

class TtrigSeq : public TtrigBaseObj
{
public:
    struct TStep
    {
        TtrigSeqCounter *Counter = nullptr;
        TtrigBaseObj *Port = nullptr;
        TtrigBaseObj *Pin = nullptr;
        QPoint Line[3]; // connector from the counter toward the output pin
    };

    explicit TtrigSeq(const QString &Name = QString());
    void CreateContents() override;
    void RestoreContents(const QString &Prefix, const Tcfg &Cfg) override;
    void Layout() override;
    void PaintBody() override;
    void GetHint(int HintKind, bool &Show, QStringList &Lines) override;
    void Describe(TtrigBaseObj *From, TtrigBaseObj *Root, TFormulaLines &Lines, int JoinOperator,
                  int PathDirection, int Indent, int Flags) override;

    // After a step wire changed: a state without step wires loses all its wires.
    void StepsChanged();
    // Wired steps first (stable order), counter titles renumbered, layout.
    void ArrangeSteps();
    // Compiles the state into a sequencer unit; false with Error when a count cannot be
    // programmed (the unit is then left cleared).
    bool CompileTo(TKMCSEQ &Unit, QString &Error) const;
    // Wires the output to the trigger output when it holds no wire yet.
    void WireOutputToTrigger();
    // Path highlighting from a counter or a step input (the step's input pin) or from the
    // previous-state pin: the pin, the step's counter and the wires of the pin, on into the
    // far blocks other than Start.
    void HighlightStep(TtrigBaseObj *Object, TtrigBaseObj *Start, int PathDirection,
                       std::unordered_set<const TtrigBaseObj *> &Visited);

    std::vector<TStep> Steps;
    TtrigBaseObj *OutputPin = nullptr;
    TtrigBaseObj *PreviousPin = nullptr;
    bool First = false;
    TtrigRect Inner;
};

// A step's count, edited in place.
class TtrigSeqCounter : public TtrigBaseObj
{
public:
    explicit TtrigSeqCounter(const QString &Name = QString());
    ~TtrigSeqCounter() override;
    void RestoreSelf(const QString &Prefix, const Tcfg &Cfg) override;
    void SaveSelf(const QString &Prefix, Tcfg &Cfg) const override;
    void Activate() override;
    void ReportChange(TtrigBaseObj *Object) override;
    void GetHint(int HintKind, bool &Show, QStringList &Lines) override;
    void PaintBody() override;

    // Takes an edited count: "0" and the empty text become "1"; a text that is no count from 1
    // to MaxStepCount is refused (false) and the count stays.
    bool SetCountText(const QString &Text);
    QLineEdit *EditBox() const { return FEdit; }

    QString Count = QStringLiteral("0");

protected:
    void HighlightWalk(TtrigBaseObj *Origin, TtrigBaseObj *Previous, int PathDirection,
                       std::unordered_set<const TtrigBaseObj *> &Visited) override;

private:
    QPointer<QLineEdit> FEdit;
};

class TtrigSeqIn : public Ttrigport
{
public:
    explicit TtrigSeqIn(const QString &Name = QString());
    void CreatePin(int PinIndex, TtrigBaseObj *&Pin) override;
};

class TtrigSeqDIn : public Ttrigport
{
public:
    explicit TtrigSeqDIn(const QString &Name = QString());
    void CreatePin(int PinIndex, TtrigBaseObj *&Pin) override;
};

class TtrigSeqOut : public Ttrigport
{
public:
    explicit TtrigSeqOut(const QString &Name = QString());
    void CreatePin(int PinIndex, TtrigBaseObj *&Pin) override;
};

// A step input: wires from terms blocks' outputs.
class TtrigSeqInPin : public TtrigPin
{
public:
    explicit TtrigSeqInPin(const QString &Name = QString());
    void RestoreContents(const QString &Prefix, const Tcfg &Cfg) override;
    void ConnectVeto(TtrigBaseObj *Other, bool &Ok) override;

protected:
    void HighlightWalk(TtrigBaseObj *Origin, TtrigBaseObj *Previous, int PathDirection,
                       std::unordered_set<const TtrigBaseObj *> &Visited) override;
};

// The input from the previous state: the output of state Index - 1 only.
class TtrigSeqDInPin : public TtrigPin
{
public:
    explicit TtrigSeqDInPin(const QString &Name = QString());
    void RestoreContents(const QString &Prefix, const Tcfg &Cfg) override;
    void ConnectVeto(TtrigBaseObj *Other, bool &Ok) override;

protected:
    void HighlightWalk(TtrigBaseObj *Origin, TtrigBaseObj *Previous, int PathDirection,
                       std::unordered_set<const TtrigBaseObj *> &Visited) override;
};

// The output: to the next state's previous-state input or to the trigger output; holds one
// wire, the newest.
class TtrigSeqOutPin : public TtrigPin
{
public:
    explicit TtrigSeqOutPin(const QString &Name = QString());
    void RestoreContents(const QString &Prefix, const Tcfg &Cfg) override;
    void ConnectVeto(TtrigBaseObj *Other, bool &Ok) override;
    void AddConnection(TtrigBaseObj *From, TtrigBaseObj *Other) override;
};

} // namespace kel
