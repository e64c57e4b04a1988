/*
 * Copies option values between records, forces them into range and builds three ready-made
 * records. The virtual AssignFrom is split: the base version carries the descriptive fields and
 * callbacks, while the overrides never call it and move only what a user can adjust, so writing an
 * edited copy back leaves the destination's limits and callbacks alone. Copying does not check
 * ranges; that is the job of ClampOption, which ClampOptions applies to whole groups.
 */
#include "acquisition/hwif_options.h"

#include <algorithm>

namespace kel {

// Through a virtual call this is reached only for records whose class has no override.
void THWOptionRecClass::AssignFrom(const THWOptionRecClass &Source)
{
    if (&Source == this) {
        return;
    }
    OnImmediateChange = Source.OnImmediateChange;
    OnApply = Source.OnApply;
    Index = Source.Index;
    Group = Source.Group;
    Kind = Source.Kind;
    Unit = Source.Unit;
    Caption = Source.Caption;
    Enabled = Source.Enabled;
}

// The class of Dest, not of this record, selects the AssignFrom that runs, so the kinds need no
// AssignTo of their own.
void THWOptionRecClass::AssignTo(THWOptionRecClass &Dest) const
{
    Dest.AssignFrom(*this);
}

void ThwoRangeRec::AssignFrom(const THWOptionRecClass &Source)
{
    // The cast also accepts derived ranges, so a plain range can take its value from a hint or
    // check range. Min, Max and Step stay: a value of 80 copied into a 0..50 record remains 80
    // until it is clamped.
    if (auto src = dynamic_cast<const ThwoRangeRec *>(&Source)) {
        Value = src->Value;
    }
}

void ThwoRangeHintRec::AssignFrom(const THWOptionRecClass &Source)
{
    // A plain range fails this cast, and since the base call sits inside the branch, not even its
    // Value is taken.
    if (auto src = dynamic_cast<const ThwoRangeHintRec *>(&Source)) {
        Hint = src->Hint;
        HintValue1 = src->HintValue1;
        HintValue2 = src->HintValue2;
        ThwoRangeRec::AssignFrom(Source);
    }
}

void ThwoRangeCheckRec::AssignFrom(const THWOptionRecClass &Source)
{
    if (auto src = dynamic_cast<const ThwoRangeCheckRec *>(&Source)) {
        // The three texts stay as the destination has them; only the check state and the value
        // move.
        Checked = src->Checked;
        ThwoRangeRec::AssignFrom(Source);
    }
}

void ThwoBuffTORec::AssignFrom(const THWOptionRecClass &Source)
{
    if (auto src = dynamic_cast<const ThwoBuffTORec *>(&Source)) {
        // The three fields describe one duration and are copied together, as nothing here derives
        // one from another.
        TimeUnit = src->TimeUnit;
        UnitValue = src->UnitValue;
        Seconds = src->Seconds;
    }
}

const QStringList &BuffTOUnitNames()
{
    // The order is fixed by TimeUnit, which indexes this list and is clamped to 0..3.
    static const QStringList names{"Seconds", "Minutes", "Hours", "Days"};
    return names;
}

void ThwoThreshAdjRec::AssignFrom(const THWOptionRecClass &Source)
{
    if (auto src = dynamic_cast<const ThwoThreshAdjRec *>(&Source)) {
        Value = src->Value;
    }
}

void ThwoRadialRec::AssignFrom(const THWOptionRecClass &Source)
{
    if (auto src = dynamic_cast<const ThwoRadialRec *>(&Source)) {
        // Choices is not copied, so the index now refers to the destination's own list.
        Selected = src->Selected;
    }
}

void ThwoChkSlideRec::AssignFrom(const THWOptionRecClass &Source)
{
    if (auto src = dynamic_cast<const ThwoChkSlideRec *>(&Source)) {
        Checked = src->Checked;
        Value = src->Value;
    }
}

void ThwoCHANRec::AssignFrom(const THWOptionRecClass &Source)
{
    auto src = dynamic_cast<const ThwoCHANRec *>(&Source);
    // Self-assignment has to stop here, because assigning a vector from its own iterators is
    // undefined.
    if (!src || src == this) {
        return;
    }
    Value1 = src->Value1;
    Value2 = src->Value2;
    ChannelCount = src->ChannelCount;
    const size_t count = ChannelCount > 0 ? static_cast<size_t>(ChannelCount) : 0;
    // With ChannelCount 4 and three source channels, three are copied and the resize adds a
    // default one; with ChannelCount 2 only the first two are copied. A negative count yields an
    // empty list.
    const size_t copied = std::min(count, src->Channels.size());
    Channels.assign(src->Channels.begin(), src->Channels.begin() + static_cast<ptrdiff_t>(copied));
    Channels.resize(count);
}

void ThwoMemBuffRec::AssignFrom(const THWOptionRecClass &Source)
{
    if (auto src = dynamic_cast<const ThwoMemBuffRec *>(&Source)) {
        Setting = src->Setting;
        Goal = src->Goal;
        Allocation = src->Allocation;
    }
}

void ClampOption(THWOptionRecClass &Rec)
{
    const auto within = [](int32_t V, int32_t Min, int32_t Max) {
        // std::clamp is undefined when the lower bound exceeds the upper, so a record with
        // reversed limits keeps its value. With 0..100, 130 becomes 100.
        return Min <= Max ? std::clamp(V, Min, Max) : V;
    };
    // This branch also catches the hint and check ranges, which is why the check flag is handled
    // inside it and not in a branch of its own.
    if (auto *range = dynamic_cast<ThwoRangeRec *>(&Rec)) {
        range->Value = within(range->Value, range->Min, range->Max);
        if (auto *check = dynamic_cast<ThwoRangeCheckRec *>(&Rec))
            check->Checked = check->Checked ? 1 : 0;
    } else if (auto *threshold = dynamic_cast<ThwoThreshAdjRec *>(&Rec)) {
        threshold->Value = within(threshold->Value, threshold->Min, threshold->Max);
    } else if (auto *slide = dynamic_cast<ThwoChkSlideRec *>(&Rec)) {
        slide->Value = within(slide->Value, slide->Min, slide->Max);
        slide->Checked = slide->Checked ? 1 : 0;
    } else if (auto *radio = dynamic_cast<ThwoRadialRec *>(&Rec)) {
        // Three choices give last = 2, so a selection of 7 becomes 2. An empty list gives -1,
        // which is raised to 0 below to keep the bounds in order.
        const int32_t last = radio->Choices ? int32_t(radio->Choices->size()) - 1 : 0;
        radio->Selected = std::clamp(radio->Selected, 0, std::max(last, 0));
    } else if (auto *limit = dynamic_cast<ThwoBuffTORec *>(&Rec)) {
        limit->TimeUnit = std::clamp<int32_t>(limit->TimeUnit, 0, 3);
        limit->UnitValue = std::max<int32_t>(limit->UnitValue, 1);
        limit->Seconds = std::max<int32_t>(limit->Seconds, 1);
    }
}

void ClampOptions(std::vector<std::unique_ptr<THWGroupRecClass>> &Groups)
{
    for (const auto &g : Groups) {
        // Only the lower end is enforced; an index beyond the group's last option is kept.
        g->OpIndex = std::max<int32_t>(g->OpIndex, 0);
        for (const auto &rec : g->Options)
            ClampOption(*rec);
    }
}

// Group and Index stay 0 until THWGroupRecClass::AddOption places the record, and the same holds
// for the two builders below.
std::unique_ptr<ThwoRangeCheckRec> NewPrefillOption(THWOptionCallback Apply)
{
    auto prefill = std::make_unique<ThwoRangeCheckRec>();
    prefill->Caption = QStringLiteral("Prefill:");
    prefill->Min = 0;
    prefill->Max = 100;
    prefill->Step = 1;
    prefill->Value = 50;
    // Checked enforces the prefill: the driver then ignores early triggers.
    prefill->CheckedText = QStringLiteral("(Triggers Ignored Until Prefilled)");
    prefill->UncheckedText = QStringLiteral("(Early Trigger Allowed)");
    prefill->CheckCaption = QStringLiteral("Enforce Prefill");
    prefill->Checked = 0;
    prefill->Unit = HWU_PERCENT;
    prefill->OnApply = std::move(Apply);
    return prefill;
}

std::unique_ptr<ThwoBuffTORec> NewTimeLimitOption(THWOptionCallback Apply)
{
    auto limit = std::make_unique<ThwoBuffTORec>();
    limit->Caption = QStringLiteral("Capture Time Limit:");
    // Unit 3 is days, and 99 * 86,400 = 8,553,600 seconds, so these three values must change
    // together. The total equals DefaultCaptureTimeLimit.
    limit->TimeUnit = 3;
    limit->UnitValue = 99;
    limit->Seconds = 8553600;
    limit->OnApply = std::move(Apply);
    return limit;
}

std::unique_ptr<ThwoChkSlideRec> NewGlitchOption(THWOptionCallback Apply)
{
    auto glitch = std::make_unique<ThwoChkSlideRec>();
    glitch->Caption = QStringLiteral("Glitch Filter:");
    glitch->Checked = 1;
    // The default of 10 lies inside these limits; a stored value of 2 would be clamped to 4.
    glitch->Min = 4;
    glitch->Max = 32;
    glitch->Step = 1;
    glitch->Value = 10;
    glitch->OnApply = std::move(Apply);
    return glitch;
}

} // namespace kel
