#pragma once

// Simple-search nodes: one root per signal (root i belongs to signal i), below a bus root one
// node per channel group, below a bus group one node per bit. They mirror the rows of the
// waveform view, which looks its rows' nodes up by name path ("Bus:Group:2"). A decoded
// signal's node carries stored field-match settings, read from the project's "SS" keys and
// never written. No simple search runs; the pop-ups are shells.

#include "windows/flyingformnm.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace kel {

class Tcfg;
class TSearchMan;
class TSignal;

class TSSdata
{
public:
    TSSdata(TSearchMan *Manager, int64_t Mask, bool BitNode, const QString &Name, TSSdata *Parent,
            TSignal *Signal);
    virtual ~TSSdata() = default;
    TSSdata(const TSSdata &) = delete;
    TSSdata &operator=(const TSSdata &) = delete;

    virtual void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix);
    virtual void Reset(bool Keep);
    virtual void BuildChildren(bool BitLevel);
    virtual void RefreshChildren(bool BitLevel);

    // Re-binds the node in place (Reset with keeping follows).
    void Bind(TSearchMan *Manager, TSignal *Signal, TSSdata *Parent, const QString &Name,
              uint8_t Kind, bool BitNode, int64_t Mask);
    TSSdata *FindChild(const QString &Name) const;

    TSearchMan *Manager;
    TSignal *Signal;
    QString SignalName;
    TSSdata *Parent;
    QString Name;
    int64_t Mask;
    uint8_t Kind = 0;
    bool BitNode;
    int32_t ChildCount = 0;
    std::vector<std::unique_ptr<TSSdata>> Children;
    bool NeedsUpdate = true;
    bool Loaded = false;

protected:
    void walk(bool BitLevel, bool Refresh);
};

class TSSBOOLdata : public TSSdata
{
public:
    using TSSdata::TSSdata;
    void Reset(bool Keep) override;
};

class TSSBUSdata : public TSSdata
{
public:
    TSSBUSdata(TSearchMan *Manager, int64_t Mask, bool BitNode, const QString &Name,
               TSSdata *Parent, TSignal *Signal);
    void Reset(bool Keep) override;
};

class TSSPARSEDdata : public TSSBUSdata
{
public:
    using TSSBUSdata::TSSBUSdata;
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix) override;
    void Reset(bool Keep) override;

    int32_t FieldFormat = -1;
    std::vector<int32_t> Operators;
    std::vector<int32_t> OperatorChoices;
    std::vector<int32_t> Values;
    std::vector<int32_t> ValueRadixes;
};

// The simple-search pop-ups: flying pop-ups of a signal kind, shells only.
class TFlySSbase : public TFlyFormNM
{
public:
    explicit TFlySSbase(const QString &Caption, QWidget *Parent = nullptr);

protected:
    // The form takes the size of its content panel (its designed size is its content size).
    void TakeContentSize();
};

class TFlySSbool : public TFlySSbase
{
public:
    explicit TFlySSbool(QWidget *Parent = nullptr);
};

class TFlySSbus : public TFlySSbase
{
public:
    explicit TFlySSbus(QWidget *Parent = nullptr);
};

class TFlySSparsed : public TFlySSbase
{
public:
    explicit TFlySSparsed(QWidget *Parent = nullptr);
};

} // namespace kel
