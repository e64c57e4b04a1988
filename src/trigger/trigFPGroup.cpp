/*
 * Builds the direct path from terms blocks to the trigger output: a group holding one block, whose
 * input and output ports each make a pin. The block picks up pointers to both pins once it is
 * bound. Handlers on the input pin then add or drop the output wire as input wires come and go,
 * and GetTermMask turns the current wiring into a bit mask.
 */
#include "trigger/trigFPGroup.h"

#include "trigger/trigOutGroup.h"

namespace kel {

TtrigNONSEQGroup::TtrigNONSEQGroup(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    Kind = trigkind::SeqGroup;
    Style = Transparent;
    FixedHeight = true;
    Height = 46;
}

void TtrigNONSEQGroup::CreateContents()
{
    TtrigBaseObj::CreateContents();
    auto *passthru = AddChild(std::make_unique<TtrigPassthru>(Name + QStringLiteral("PT")));
    // Replaces the divisor of 2 set by the block's constructor.
    passthru->SizeDivisor = 1;
    passthru->Style = Highlightable;
}

void TtrigNONSEQGroup::OnModeChange(int Mode, bool FromMaster, bool IsVisible)
{
    // Mode counts only when the master calls with IsVisible true: 3 shows the group, 4 hides it.
    // Otherwise IsVisible is taken as given. The children get FromMaster false and this group's
    // result.
    Visible = (FromMaster && IsVisible) ? Mode == 3 : IsVisible;
    for (auto &child : Contents())
        child->OnModeChange(Mode, false, Visible);
}

void TtrigNONSEQGroup::GetHint(int, bool &Show, QStringList &)
{
    Show = false;
}

TtrigPassthru::TtrigPassthru(const QString &ObjName) : TtrigBaseObj(ObjName)
{
    Kind = trigkind::PassThrough;
    FixedHeight = true;
    Height = 40;
    SizeDivisor = 2;
    Title = QStringLiteral("Direct ");
    HasTitle = true;
    ShowTitle = true;
}

void TtrigPassthru::CreateContents()
{
    TtrigBaseObj::CreateContents();
    Block = this;
    auto *in = AddChild(std::make_unique<TtrigPassthruIn>(Name + QStringLiteral("PI")));
    auto *out = AddChild(std::make_unique<TtrigPassthruOut>(Name + QStringLiteral("PO")));
    // The ports make their pins when they are bound, after this.
    OnBound = [this, in, out](TtrigBaseObj *) {
        // A port without a pin leaves null here, so users of these pointers test them first.
        InputPin = in->Contents().empty() ? nullptr : in->Contents().front().get();
        OutputPin = out->Contents().empty() ? nullptr : out->Contents().front().get();
    };
}

void TtrigPassthru::RestoreSelf(const QString &, const Tcfg &)
{
    if (Master)
        Master->PassThrough = this;
}

// Recomputes the mask on each call and stores it in TermMask. Wires from terms blocks 0 and 3 give
// 1 | 8 = 9; two wires from one block set the same bit once. The cast keeps bits 0 to 15 only.
uint16_t TtrigPassthru::GetTermMask()
{
    uint32_t mask = 0;
    if (OutputPin && OutputPin->ConnectionCount() > 0 && InputPin)
        for (TtrigBaseObj *far : InputPin->Connections())
            if (far->Block)
                mask |= 1u << (far->Block->Index % 32);
    TermMask = static_cast<uint16_t>(mask);
    return TermMask;
}

TtrigPassthruIn::TtrigPassthruIn(const QString &ObjName) : Ttrigport(ObjName)
{
    Align = 2;
    SizeDivisor = 3;
}

void TtrigPassthruIn::CreatePin(int, TtrigBaseObj *&Pin)
{
    Pin = AddChild(std::make_unique<TtrigPassthruInPin>(Name + QStringLiteral("PN")));
}

TtrigPassthruOut::TtrigPassthruOut(const QString &ObjName) : Ttrigport(ObjName)
{
    Align = 3;
    SizeDivisor = 3;
}

void TtrigPassthruOut::CreatePin(int, TtrigBaseObj *&Pin)
{
    Pin = AddChild(std::make_unique<TtrigPassthruOutPin>(Name + QStringLiteral("PN")));
}

TtrigPassthruInPin::TtrigPassthruInPin(const QString &ObjName) : TtrigPin(ObjName)
{
    Align = 2;
    Direction = trigdir::Input;
    Operator = 2;
}

void TtrigPassthruInPin::ConnectVeto(TtrigBaseObj *Other, bool &Ok)
{
    Ok = Other->Block && Other->Block->Kind == trigkind::Terms;
}

void TtrigPassthruInPin::RestoreContents(const QString &Prefix, const Tcfg &Cfg)
{
    TtrigPin::RestoreContents(Prefix, Cfg);
    auto *passthru = dynamic_cast<TtrigPassthru *>(Block);
    if (!passthru)
        return;
    // Looked up when a wire is made, not now, so the handler sees the trigger output and its pin
    // as they stand at that moment.
    auto triggerInput = [this]() -> TtrigBaseObj * {
        auto *output = Master ? dynamic_cast<TFinalTrig *>(Master->TriggerOutput) : nullptr;
        return output ? output->InputPin : nullptr;
    };
    OnConnected = [passthru, triggerInput](TtrigBaseObj *) {
        TtrigBaseObj *target = triggerInput();
        if (target && passthru->OutputPin && passthru->OutputPin->ConnectionCount() == 0)
            passthru->OutputPin->CanConnect(target, false);
    };
    // Acts only when this pin has no wire left; while one input wire remains, the output stays
    // wired.
    OnDisconnected = [this, passthru](TtrigBaseObj *) {
        TtrigBaseObj *out = passthru->OutputPin;
        if (out && ConnectionCount() == 0 && out->ConnectionCount() > 0)
            out->CanConnect(out->Connections().front(), false);
    };
}

TtrigPassthruOutPin::TtrigPassthruOutPin(const QString &ObjName) : TtrigPin(ObjName)
{
    Align = 3;
    Direction = trigdir::Output;
}

void TtrigPassthruOutPin::ConnectVeto(TtrigBaseObj *Other, bool &Ok)
{
    // The block must already hold a wire, so the output cannot be joined before the input.
    Ok = Other->Direction == trigdir::Input && Other->Block &&
         Other->Block->Kind == trigkind::TriggerOutput && Block && Block->ConnectionCount() > 0;
}

void TtrigPassthruOutPin::RestoreContents(const QString &Prefix, const Tcfg &Cfg)
{
    TtrigPin::RestoreContents(Prefix, Cfg);
    OnDisconnected = [](TtrigBaseObj *) {};
}

} // namespace kel
