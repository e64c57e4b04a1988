#pragma once

#include "trigger/triggerman.h"

namespace kel {

class TtrigPassthruInPin;

// The group of the non-sequential path, shown only in the "Direct to Trigger" mode.
class TtrigNONSEQGroup : public TtrigBaseObj
{
public:
    explicit TtrigNONSEQGroup(const QString &Name = QString());
    void CreateContents() override;
    void OnModeChange(int Mode, bool FromMaster, bool IsVisible) override;
    void GetHint(int HintKind, bool &Show, QStringList &Lines) override;
};

// "Direct ": an OR of terms blocks that triggers the capture without sequencer states. Its
// output follows its input: the first input wire wires the output to the trigger output, the
// last one removed unwires it.
class TtrigPassthru : public TtrigBaseObj
{
public:
    explicit TtrigPassthru(const QString &Name = QString());
    void Layout() override;
    void PaintBody() override;
    TtrigRect GateRect;
    std::vector<QPoint> Outline;
    void CreateContents() override;
    void RestoreSelf(const QString &Prefix, const Tcfg &Cfg) override;
    // Mask of the terms blocks wired to the input; 0 while the output has no wire.
    uint16_t GetTermMask();

    TtrigBaseObj *OutputPin = nullptr;
    TtrigBaseObj *InputPin = nullptr;
    uint16_t TermMask = 0;
};

class TtrigPassthruIn : public Ttrigport
{
public:
    explicit TtrigPassthruIn(const QString &Name = QString());
    void CreatePin(int PinIndex, TtrigBaseObj *&Pin) override;
};

class TtrigPassthruOut : public Ttrigport
{
public:
    explicit TtrigPassthruOut(const QString &Name = QString());
    void CreatePin(int PinIndex, TtrigBaseObj *&Pin) override;
};

// Accepts terms blocks only.
class TtrigPassthruInPin : public TtrigPin
{
public:
    explicit TtrigPassthruInPin(const QString &Name = QString());
    void ConnectVeto(TtrigBaseObj *Other, bool &Ok) override;
    void RestoreContents(const QString &Prefix, const Tcfg &Cfg) override;
};

// Accepts the trigger output's input, while the pass-through has wired pins.
class TtrigPassthruOutPin : public TtrigPin
{
public:
    explicit TtrigPassthruOutPin(const QString &Name = QString());
    void ConnectVeto(TtrigBaseObj *Other, bool &Ok) override;
    void RestoreContents(const QString &Prefix, const Tcfg &Cfg) override;
};

} // namespace kel
