/*
 * Builds the eight terms blocks of the trigger schematic and reads their wiring back as masks of
 * match units. The group creates the blocks, each block an input and an output port, and each port
 * its pin. The pins' ConnectVeto methods settle which wires may exist; GetMatchMask and GetHint
 * then follow the wires of the input pins to the blocks at their far ends. Names and indexes given
 * at creation matter later, because the compiler finds the blocks by name and the mask takes its
 * bits from the far block's Index.
 */
#include "trigger/triggerterm.h"

namespace kel {

TtrigTermGroup::TtrigTermGroup(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    Kind = trigkind::TermGroup;
    Style = Transparent;
}

std::unique_ptr<TtrigBaseObj> TtrigTermGroup::MakeTerms(const QString &BlockName)
{
    return std::make_unique<TtrigTerms>(BlockName);
}

void TtrigTermGroup::CreateContents()
{
    TtrigBaseObj::CreateContents();
    // The name suffix counts from 0 and the title from 1, so the block named T2 shows as "Terms 3"
    // and feeds product 2. CompileInto looks the blocks up by that suffix.
    for (int i = 0; i < 8; ++i) {
        TtrigBaseObj *terms = AddChild(MakeTerms(Name + QStringLiteral("T") + QString::number(i)));
        terms->Index = i;
        terms->Title = QStringLiteral("Terms %1").arg(i + 1);
        if (i == 0 && Master)
            Master->FirstTerms = terms;
    }
}

void TtrigTermGroup::GetHint(int, bool &Show, QStringList &)
{
    Show = false;
}

TtrigTerms::TtrigTerms(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    Kind = trigkind::Terms;
    FixedHeight = true;
    Height = 52;
    SizeDivisor = 2;
    HasTitle = true;
    ShowTitle = true;
}

void TtrigTerms::CreateContents()
{
    TtrigBaseObj::CreateContents();
    Block = this;
    AddChild(std::make_unique<TtrigTermIn>(Name + QStringLiteral("PI")));
    AddChild(std::make_unique<TtrigTermOut>(Name + QStringLiteral("PO")));
}

// Walks input pins only and sets one bit for each far block: units with Index 0 and 2 give 0x5.
// Two wires to one unit still give one bit, and an unwired input gives 0 with EdgeFree true.
uint16_t TtrigTerms::GetMatchMask(bool &EdgeFree)
{
    EdgeFree = true;
    uint32_t mask = 0;
    for (TtrigBaseObj *pin : Connections()) {
        if (pin->Direction != trigdir::Input)
            continue;
        for (TtrigBaseObj *far : pin->Connections()) {
            if (!far->Block)
                continue;
            mask |= 1u << (far->Block->Index % 32);
            if (far->Block->SubKind == 2)
                EdgeFree = false;
        }
    }
    MatchMask = static_cast<uint16_t>(mask);
    return MatchMask;
}

void TtrigTerms::GetHint(int, bool &Show, QStringList &Lines)
{
    Show = true;
    Lines.append(Title + QStringLiteral(": "));
    bool wiredInput = false;
    for (TtrigBaseObj *pin : Connections()) {
        if (pin->Direction != trigdir::Input || pin->ConnectionCount() == 0)
            continue;
        wiredInput = true;
        for (TtrigBaseObj *far : pin->Connections()) {
            if (!far->Block || far->Block->Kind != trigkind::MatchUnit)
                continue;
            Lines.append(QStringLiteral("    ") + far->Block->Title);
            far->Block->AddDefinitionLines(Lines, 8);
        }
    }
    // Printed only when no input pin has a wire.
    if (!wiredInput)
        Lines.append(QStringLiteral("  ** No Match Connections **  "));
}

TtrigTermIn::TtrigTermIn(const QString &ObjName) : Ttrigport(ObjName)
{
    Align = 2;
    SizeDivisor = 6;
}

void TtrigTermIn::CreatePin(int, TtrigBaseObj *&Pin)
{
    Pin = AddChild(std::make_unique<TtrigTermPinIn>(Name + QStringLiteral("PN")));
}

TtrigTermOut::TtrigTermOut(const QString &ObjName) : Ttrigport(ObjName)
{
    Align = 3;
    SizeDivisor = 6;
}

void TtrigTermOut::CreatePin(int, TtrigBaseObj *&Pin)
{
    Pin = AddChild(std::make_unique<TtrigTermPinOut>(Name + QStringLiteral("PN")));
}

TtrigTermPinIn::TtrigTermPinIn(const QString &ObjName) : TtrigPin(ObjName)
{
    Align = 2;
    Direction = trigdir::Input;
    Operator = 1;
}

void TtrigTermPinIn::ConnectVeto(TtrigBaseObj *Other, bool &Ok)
{
    Ok = Other->Block && Other->Block->Kind == trigkind::MatchUnit;
}

TtrigTermPinOut::TtrigTermPinOut(const QString &ObjName) : TtrigPin(ObjName)
{
    Align = 3;
    Direction = trigdir::Output;
    Operator = 1;
}

void TtrigTermPinOut::ConnectVeto(TtrigBaseObj *Other, bool &Ok)
{
    const TtrigBaseObj *far = Other->Block;
    if (!far) {
        Ok = false;
    } else if (Master && Master->HardwareFamily() == 1) {
        // Here the far block must already have a connection of its own.
        Ok = far->Kind == trigkind::OutputGroup && far->ConnectionCount() > 0;
    } else {
        Ok = (far->Kind == trigkind::SeqState && Other->SubKind != 11) ||
             far->Kind == trigkind::PassThrough || far->Kind == trigkind::Reserved22;
    }
}

} // namespace kel
