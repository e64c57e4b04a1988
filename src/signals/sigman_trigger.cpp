#include "signals/sigman.h"

#include <QWidget>
#include <algorithm>
#include <bit>

namespace kel {

namespace {

// Bits of one condition in smplIG, smplTM, smplHL and smplEE.
struct TConditionBits
{
    bool ig, tm, hl, ee;
};

constexpr TConditionBits kConditionBits[6] = {
    {true, true, true, false},   // high level
    {true, true, false, false},  // low level
    {true, false, true, false},  // rising edge
    {true, false, false, false}, // falling edge
    {true, false, true, true},   // either edge
    {false, false, false, false} // don't care
};

void setBits(int64_t &Target, int64_t Mask, bool On)
{
    Target = On ? (Target | Mask) : (Target & ~Mask);
}

} // namespace

void TSigMan::SetTriggerMode(uint8_t Mode)
{
    TriggerMode = std::min<uint8_t>(Mode, TRIGMODE_ADVANCED);
    TriggerModeName = TriggerModeText(TriggerMode);
    Broadcast(SIGEV_TRIGGERMODE, 0);
}

void TSigMan::ClearSimpleTrigger(bool SendEvent)
{
    smplHL = smplEE = smplIG = smplTM = 0;
    if (SendEvent)
        Broadcast(SIGEV_SIMPLETRIGGER, 0);
}

bool TSigMan::SetSimpleTriggerChannels(uint8_t Condition, bool SendEvent, int64_t Mask)
{
    if (Mask == 0 || Condition > SMPL_DONTCARE)
        return false;
    const TConditionBits &b = kConditionBits[Condition];
    setBits(smplIG, Mask, b.ig);
    setBits(smplTM, Mask, b.tm);
    setBits(smplHL, Mask, b.hl);
    setBits(smplEE, Mask, b.ee);
    if (SendEvent)
        Broadcast(SIGEV_SIMPLETRIGGER, 0);
    return true;
}

uint8_t TSigMan::GetSimpleTriggerState(int64_t Mask) const
{
    if (Mask == 0 || !(Mask & smplIG))
        return SMPL_DONTCARE;
    if (Mask & smplTM)
        return (Mask & smplHL) ? SMPL_HIGH : SMPL_LOW;
    if (Mask & smplEE)
        return SMPL_EITHER;
    return (Mask & smplHL) ? SMPL_RISING : SMPL_FALLING;
}

uint8_t TSigMan::GetSimpleTriggerMaskState(uint8_t &State, int64_t LowBit, int64_t HighBit,
                                           int64_t Mask) const
{
    const auto mask = static_cast<uint64_t>(Mask);
    const auto low = static_cast<uint64_t>(LowBit);
    uint64_t cursor = static_cast<uint64_t>(HighBit);
    if (cursor == 0 || !(cursor & mask) || !(low & mask) || cursor < low) {
        State = SMPL_DONTCARE;
        return State;
    }
    uint8_t common = GetSimpleTriggerState(static_cast<int64_t>(cursor));
    while (cursor > low) {
        // The next lower channel of the mask.
        const uint64_t below = mask & (cursor - 1);
        if (!below)
            break;
        cursor = uint64_t(1) << (63 - std::countl_zero(below));
        if (GetSimpleTriggerState(static_cast<int64_t>(cursor)) != common) {
            common = SMPL_DIFFER;
            break;
        }
    }
    State = common;
    return State;
}

// Pop-ups

TFlyCloseCallback TSigMan::flyCallback()
{
    return [this](QWidget *Form) { FlyFormClosed(Form); };
}

void TSigMan::closeFlyForm()
{
    if (FlyForm)
        FlyForm->close();
}

void TSigMan::ShowTriggerModeSelector()
{
    closeFlyForm();
    if (FlyForm || !Popups.CreateModeSelector)
        return;
    FlyForm = Popups.CreateModeSelector(*this, flyCallback());
    FFlyKind = FlyForm ? FlyKind::ModeSelector : FlyKind::None;
    FFlyObject = nullptr;
}

void TSigMan::ShowSimpleTriggerConfig(TSignal *Signal)
{
    if (FlyForm && FFlyKind == FlyKind::SimpleConfig && FFlyObject == Signal) {
        closeFlyForm();
        return;
    }
    closeFlyForm();
    if (FlyForm || !Popups.CreateSimpleConfig)
        return;
    FlyForm = Popups.CreateSimpleConfig(*this, flyCallback(), Signal);
    FFlyKind = FlyForm ? FlyKind::SimpleConfig : FlyKind::None;
    FFlyObject = Signal;
}

void TSigMan::FlyFormClosed(QWidget *Form)
{
    (void)Form;
    FlyForm = nullptr;
    FFlyKind = FlyKind::None;
    FFlyObject = nullptr;
    if (Setup) {
        Setup->SetChangesPending(true);
        Setup->CheckBeforeCapture(true);
    }
}

} // namespace kel
