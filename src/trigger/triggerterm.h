#pragma once

#include "trigger/triggerman.h"

namespace kel {

// Eight terms blocks "Terms 1" .. "Terms 8": each an AND of the match units wired to its input.
class TtrigTermGroup : public TtrigBaseObj
{
public:
    explicit TtrigTermGroup(const QString &Name = QString());
    void CreateContents() override;
    void GetHint(int HintKind, bool &Show, QStringList &Lines) override;

protected:
    // The block class of the group; the first-generation schematic uses its own.
    virtual std::unique_ptr<TtrigBaseObj> MakeTerms(const QString &BlockName);
};

class TtrigTerms : public TtrigBaseObj
{
public:
    explicit TtrigTerms(const QString &Name = QString());
    void Layout() override;
    void PaintBody() override;
    TtrigRect GateRect;
    std::vector<QPoint> Outline;
    void CreateContents() override;
    void GetHint(int HintKind, bool &Show, QStringList &Lines) override;
    // Mask of the match units wired to the input (bit = the unit's Index); EdgeFree is false
    // when one of them is an edge match.
    uint16_t GetMatchMask(bool &EdgeFree);

    uint16_t MatchMask = 0;
};

class TtrigTermIn : public Ttrigport
{
public:
    explicit TtrigTermIn(const QString &Name = QString());
    void CreatePin(int PinIndex, TtrigBaseObj *&Pin) override;
};

class TtrigTermOut : public Ttrigport
{
public:
    explicit TtrigTermOut(const QString &Name = QString());
    void CreatePin(int PinIndex, TtrigBaseObj *&Pin) override;
};

// Accepts wires from match units only.
class TtrigTermPinIn : public TtrigPin
{
public:
    explicit TtrigTermPinIn(const QString &Name = QString());
    void ConnectVeto(TtrigBaseObj *Other, bool &Ok) override;
};

// Feeds sequencer states (not their step input) and the pass-through.
class TtrigTermPinOut : public TtrigPin
{
public:
    explicit TtrigTermPinOut(const QString &Name = QString());
    void ConnectVeto(TtrigBaseObj *Other, bool &Ok) override;
};

} // namespace kel
