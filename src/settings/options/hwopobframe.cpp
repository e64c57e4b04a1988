/*
 * Runs option edits on a private copy of the driver's record. A derived frame stores a control's
 * value in the copy and calls Commit(true), which either writes it back and fires the immediate
 * callback, or leaves it pending until ApplyEdit. Both ways end in a refresh that reloads the
 * controls under the update counter, so their change signals aren't taken for new edits.
 * AfterConstruction has to run once the derived object exists, since set-up goes through virtual
 * calls that a base constructor can't dispatch to it.
 */
#include "settings/options/hwopobframe.h"

#include "acquisition/hwif.h"
#include "core/quantitytexts.h"
#include "core/tcolor.h"
#include "core/themes.h"

#include <QMouseEvent>
#include <QPalette>
#include <QWheelEvent>
#include <cmath>

namespace kel {

std::unique_ptr<THWOptionRecClass> NewOptionCopy(uint8_t Kind)
{
    switch (Kind) {
    case HWO_RANGE:
        return std::make_unique<ThwoRangeRec>();
    case HWO_RANGEHINT:
        return std::make_unique<ThwoRangeHintRec>();
    case HWO_RANGECHECK:
        return std::make_unique<ThwoRangeCheckRec>();
    case HWO_TIMELIMIT:
        return std::make_unique<ThwoBuffTORec>();
    case HWO_THRESHOLD:
        return std::make_unique<ThwoThreshAdjRec>();
    case HWO_RADIO:
        return std::make_unique<ThwoRadialRec>();
    case HWO_CHECKSLIDER:
        return std::make_unique<ThwoChkSlideRec>();
    case HWO_CHANNELS:
        return std::make_unique<ThwoCHANRec>();
    case HWO_MEMBUFFER:
        return std::make_unique<ThwoMemBuffRec>();
    default:
        return std::make_unique<THWOptionRecClass>(Kind);
    }
}

THWOptionEdit::THWOptionEdit(THWOptionRecClass *Record, TKMHW *Driver)
    : FRecord(Record), FDriver(Driver)
{
    if (!FRecord)
        return;
    GroupNumber = FRecord->Group;
    OptionIndex = FRecord->Index;
    // The kind picks the derived class, on which the frames' dynamic_cast in CopyAs depends.
    FCopy = NewOptionCopy(FRecord->Kind);
    FCopy->AssignFrom(*FRecord);
}

bool THWOptionEdit::driverDirty() const
{
    return FDriver && FDriver->ConfigDirty;
}

void THWOptionEdit::refresh()
{
    // The lock is a counter, so a refresh begun inside another update stays locked until the outer
    // EndUpdate.
    BeginUpdate();
    if (OnRefresh)
        OnRefresh();
    EndUpdate();
}

void THWOptionEdit::notifyChanged()
{
    if (OnChanged)
        OnChanged(FCopy.get());
}

void THWOptionEdit::Commit(bool Apply)
{
    if (!Apply) {
        // Cleared before the refresh, so OnRefresh already sees an unchanged edit.
        FChanged = false;
        if (FCopy && FRecord) {
            FCopy->AssignFrom(*FRecord);
            refresh();
        }
        return;
    }
    if (!FRecord || !FCopy)
        return;
    // Without an immediate callback the record stays untouched and the new value lives only in the
    // copy.
    if (!FRecord->OnImmediateChange) {
        FChanged = true;
        refresh();
        notifyChanged();
        return;
    }
    // The callback receives just the group and index, so the record must hold the new value before
    // it runs.
    FCopy->AssignTo(*FRecord);
    // The callback may replace the record's callbacks; call a copy.
    const THWOptionCallback immediate = FRecord->OnImmediateChange;
    immediate(GroupNumber, OptionIndex);
    // Read after the callback, so a dirty flag raised by it counts. The edit is then in the record
    // but still pending for Apply.
    const bool dirty = driverDirty();
    if (dirty)
        FChanged = true;
    refresh();
    if (dirty)
        notifyChanged();
}

void THWOptionEdit::ApplyEdit()
{
    if (FCopy && FRecord) {
        FRecord->AssignFrom(*FCopy);
        if (OnApplied)
            OnApplied(GroupNumber, OptionIndex);
        if (FRecord->OnApply) {
            const THWOptionCallback apply = FRecord->OnApply;
            apply(GroupNumber, OptionIndex);
        }
    }
    // Refills the copy, so changes the callbacks made to the record reach the controls, and clears
    // the changed flag.
    Revert();
}

THWOpObBase1::THWOpObBase1(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver)
    : QWidget(Owner), Edit(Record, Driver)
{
    setObjectName(QStringLiteral("goop") + QString::number(Edit.OptionIndex));
    resize(748, 65);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    setFont(f);
    setVisible(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    wallboard = new QWidget(this);
    wallboard->setObjectName(QStringLiteral("wallboard"));
    wallboard->setMouseTracking(true);
    wallboard->setGeometry(rect());
    wallboard->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setAutoFillBackground(true);
    Edit.OnRefresh = [this] { RefreshControls(); };
}

bool THWOpObBase1::RecordEnabled() const
{
    return Edit.Record() && Edit.Record()->Enabled;
}

void THWOpObBase1::AfterConstruction()
{
    BeginUpdate();
    SetupControls();
    EndUpdate();
    BeginUpdate();
    // Keeps the counter balanced when a step throws; otherwise Updating() would stay true and the
    // handlers would drop later edits.
    try {
        wallboard->setGeometry(0, 0, width(), height());
        setVisible(RecordEnabled());
        ApplyTheme();
        RefreshControls();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void THWOpObBase1::ApplyTheme()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(ThemeColors[tciWindow]));
    p.setColor(QPalette::WindowText, ToQColor(ThemeColors[tciFont]));
    p.setColor(QPalette::Text, ToQColor(ThemeColors[tciFont]));
    setPalette(p);
    update();
}

void THWOpObBase1::DoMouseWheel(bool &Handled, int Delta)
{
    if (Handled)
        return;
    if (Delta > 0)
        StepUp(Handled);
    else
        StepDown(Handled);
}

void THWOpObBase1::mouseMoveEvent(QMouseEvent *Event)
{
    // Hovering alone takes the keyboard focus, unless the frame is disabled.
    if (isEnabled() && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    QWidget::mouseMoveEvent(Event);
}

void THWOpObBase1::wheelEvent(QWheelEvent *Event)
{
    // Stays false unless a derived step uses the wheel; the ignored event then goes on to the
    // parent widget.
    bool handled = false;
    DoMouseWheel(handled, Event->angleDelta().y());
    if (handled)
        Event->accept();
    else
        Event->ignore();
}

QString OptionValueText(uint8_t Unit, int64_t N, bool Counts)
{
    const QString n = QString::number(N);
    switch (Unit) {
    case HWU_PERCENT:
        return n + QStringLiteral("%");
    case HWU_MHZ:
        return n + QStringLiteral(" MHz");
    case HWU_SAMPLES:
        return n + QStringLiteral(" Sa");
    case HWU_PS:
        return n + QStringLiteral(" ps");
    case HWU_NS:
        return n + QStringLiteral(" ns");
    case HWU_COUNT:
        if (Counts) {
            QString s;
            FormatCount(true, s, N);
            return s;
        }
        return n;
    default:
        return n;
    }
}

int32_t SnapToStep(int32_t Position, int32_t Step, int32_t Min)
{
    if (Step < 1)
        return Position;
    // Position 25 with Step 10 gives 2.5, which rounds to the even 2 and so to 20; 35 gives 3.5
    // and 40.
    const double q = std::nearbyint(double(Position) / double(Step));
    auto v = int32_t(q * double(Step));
    // With Step 10, Position 12 rounds to 10; a Min of 12 lifts it back to 12, while a Min of 5
    // leaves 10.
    if (v < Position && v < Min)
        v = Min;
    return v;
}

} // namespace kel
