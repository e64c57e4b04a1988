#pragma once

#include "core/cfgclass.h"
#include "trigger/trigFPGroup.h"
#include "trigger/trigOutGroup.h"
#include "trigger/triggerman.h"
#include "trigger/triggerterm.h"

#include <vector>

namespace kel::test {

// A match unit reduced to what the blocks downstream need: an output pin that feeds terms
// and a leaf formula line.
class FakeMatchUnit : public TtrigBaseObj
{
public:
    using TtrigBaseObj::TtrigBaseObj;
    void CreateContents() override;
    void Describe(TtrigBaseObj *From, TtrigBaseObj *Root, TFormulaLines &Lines, int JoinOperator,
                  int, int Indent, int) override
    {
        if (Root && From != this)
            Lines.push_back(
                {QString(Indent, QLatin1Char(' ')) + OperatorWord(JoinOperator) + Title, this});
    }
    void AddDefinitionLines(QStringList &Lines, int Indent) const override
    {
        Lines.append(QString(Indent, QLatin1Char(' ')) + QStringLiteral("CH0 = 1"));
    }
};

class FakeMatchPin : public TtrigPin
{
public:
    using TtrigPin::TtrigPin;
    void ConnectVeto(TtrigBaseObj *Other, bool &Ok) override
    {
        Ok = Other->Block && Other->Block->Kind == trigkind::Terms;
    }
};

class FakeMatchPort : public Ttrigport
{
public:
    using Ttrigport::Ttrigport;
    void CreatePin(int, TtrigBaseObj *&Pin) override
    {
        auto pin = std::make_unique<FakeMatchPin>(Name + QStringLiteral("PN"));
        pin->Direction = trigdir::Output;
        Pin = AddChild(std::move(pin));
    }
};

inline void FakeMatchUnit::CreateContents()
{
    TtrigBaseObj::CreateContents();
    Block = this;
    AddChild(std::make_unique<FakeMatchPort>(Name + QStringLiteral("PO")));
}

class FakeMatchGroup : public TtrigBaseObj
{
public:
    using TtrigBaseObj::TtrigBaseObj;
    void CreateContents() override
    {
        TtrigBaseObj::CreateContents();
        Kind = trigkind::MatchGroup;
        for (int i = 0; i < 8; ++i) {
            auto *unit = AddChild(
                std::make_unique<FakeMatchUnit>(Name + QStringLiteral("M") + QString::number(i)));
            unit->Kind = trigkind::MatchUnit;
            unit->Index = i;
            unit->Title = QStringLiteral("Match %1").arg(i + 1);
        }
    }
};

// Records what the schematic tells its frame.
class FrameSpy : public TtrigFrameHost
{
public:
    void Notify(TtrigBaseObj *, bool, int, bool) override { ++notifies; }
    void SelectObject(TtrigBaseObj *Object) override { selected.push_back(Object); }
    void HighlightObject(TtrigBaseObj *Object, bool) override { highlighted.push_back(Object); }
    int HardwareFamily() const override { return family; }
    TtrigBaseObj *ObjectInEdit() const override { return edited; }

    int family = 2;
    TtrigBaseObj *edited = nullptr;
    int notifies = 0;
    std::vector<TtrigBaseObj *> selected, highlighted;
};

// A column holding one group, made when the column creates its contents.
template <class Group> class OneGroupColumn : public TtrigColumn
{
public:
    OneGroupColumn(const QString &Name, QString GroupName)
        : TtrigColumn(Name), groupName(std::move(GroupName))
    {}
    void CreateContents() override
    {
        TtrigColumn::CreateContents();
        AddChild(std::make_unique<Group>(groupName));
    }
    QString groupName;
};

// The four columns of a schematic: match units, terms, pass-through, output. Groups are named
// after the master, not after their column.
class TestMaster : public TtrigMaster
{
public:
    using TtrigMaster::TtrigMaster;
    void CreateContents() override
    {
        TtrigMaster::CreateContents();
        add<FakeMatchGroup>(1, QStringLiteral("MG"));
        add<TtrigTermGroup>(2, QStringLiteral("TG"));
        add<TtrigNONSEQGroup>(3, QStringLiteral("FG1"));
        add<TtrigOutGroup>(4, QStringLiteral("TO"));
    }

private:
    template <class Group> void add(int n, const QString &group)
    {
        AddChild(std::make_unique<OneGroupColumn<Group>>(
            Name + QStringLiteral("COL") + QString::number(n), Name + group));
    }
};

// A bound and restored schematic with its frame.
struct Schematic
{
    explicit Schematic(const Tcfg &cfg = Tcfg(), int family = 2)
    {
        frame.family = family;
        master.Frame = &frame;
        master.AttachAndRestore(nullptr, master.Name, nullptr, cfg);
    }
    TtrigBaseObj *operator[](const char *name) { return master.FindInTree(QLatin1String(name)); }
    // Wires an output pin to an input pin from the input pin's side, as a restore does.
    bool wire(const char *out, const char *in)
    {
        return (*this)[in]->CanConnect((*this)[out], false);
    }

    FrameSpy frame;
    TestMaster master;
};

} // namespace kel::test
