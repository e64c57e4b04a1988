#pragma once

#include "trigger/triggerman.h"

namespace kel {

// The group of the trigger output, shown in the modes 3 to 6.
class TtrigOutGroup : public TtrigBaseObj
{
public:
    explicit TtrigOutGroup(const QString &Name = QString());
    void CreateContents() override;
    void OnModeChange(int Mode, bool FromMaster, bool IsVisible) override;
    void GetHint(int HintKind, bool &Show, QStringList &Lines) override;

protected:
    virtual std::unique_ptr<TtrigBaseObj> MakeBlock(const QString &BlockName);
};

// "Trigger Out ": the sink of every schematic and the root of the formula.
class TFinalTrig : public TtrigBaseObj
{
public:
    explicit TFinalTrig(const QString &Name = QString());
    void Layout() override;
    void PaintBody() override;
    TtrigRect GateRect;
    std::vector<QPoint> Outline;
    void CreateContents() override;
    void RestoreSelf(const QString &Prefix, const Tcfg &Cfg) override;
    void Describe(TtrigBaseObj *From, TtrigBaseObj *Root, TFormulaLines &Lines, int JoinOperator,
                  int PathDirection, int Indent, int Flags) override;

    TtrigBaseObj *InputPin = nullptr;
};

class TFinalTrigIn : public Ttrigport
{
public:
    explicit TFinalTrigIn(const QString &Name = QString());
    void CreatePin(int PinIndex, TtrigBaseObj *&Pin) override;
};

class TFinalTrigOut : public Ttrigport
{
public:
    explicit TFinalTrigOut(const QString &Name = QString());
    void CreatePin(int PinIndex, TtrigBaseObj *&Pin) override;
};

// Accepts a block that already has wired pins: terms on the first generation, otherwise a
// sequencer state or the pass-through.
class TFinalTrigInPin : public TtrigPin
{
public:
    explicit TFinalTrigInPin(const QString &Name = QString());
    void ConnectVeto(TtrigBaseObj *Other, bool &Ok) override;
};

// The trigger signal leaving the schematic: never wired, never selected.
class TFinalTrigOutPin : public TtrigPin
{
public:
    explicit TFinalTrigOutPin(const QString &Name = QString());
    bool CanSelect() const override { return false; }
    void ConnectVeto(TtrigBaseObj *Other, bool &Ok) override;
    void GetHint(int HintKind, bool &Show, QStringList &Lines) override;
};

} // namespace kel
