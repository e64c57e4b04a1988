#pragma once

// The base of every hardware-option editor of the analyser options page.
//
// A frame never edits the driver's option record directly. THWOptionEdit keeps a private copy
// of the record's value fields (a record of the same class, filled with AssignFrom, so channel
// arrays are copied deeply) and carries out the copy-edit-commit protocol without any widget:
// an option with an immediate callback is written back and sent at once; any other option marks
// itself changed and waits for the page's Apply. THWOpObBase1 is the thin widget over it; the
// kinds add their controls and store control changes into the copy before calling Commit(true).
//
// Loading values into the controls never counts as an edit: RefreshControls runs under the
// update lock and every control handler returns while the frame is updating.

#include "acquisition/hwif_options.h"

#include <QWidget>
#include <functional>
#include <memory>

class QWheelEvent;

namespace kel {

class TKMHW;

// A new record of the class that edits records of Kind (the base class for kinds without an
// editor of their own).
std::unique_ptr<THWOptionRecClass> NewOptionCopy(uint8_t Kind);

class THWOptionEdit
{
public:
    // Record may be null (no copy then; every operation does nothing). Driver may be null.
    THWOptionEdit(THWOptionRecClass *Record, TKMHW *Driver);

    // Apply = true: a control stored a new value in the copy. Apply = false: revert.
    void Commit(bool Apply);
    // Page Apply: the record takes the copy's values, OnApplied and the record's apply
    // callback run, then the copy is refilled from the record.
    void ApplyEdit();
    void Revert() { Commit(false); }

    void BeginUpdate() { FUpdateCount = FUpdateCount < 0 ? 1 : FUpdateCount + 1; }
    void EndUpdate() { --FUpdateCount; }
    bool Updating() const { return FUpdateCount > 0; }

    THWOptionRecClass *Record() const { return FRecord; }
    THWOptionRecClass *Copy() const { return FCopy.get(); }
    TKMHW *Driver() const { return FDriver; }
    bool Changed() const { return FChanged; }
    void SetChanged(bool Changed) { FChanged = Changed; }

    int32_t GroupNumber = -1;
    int32_t OptionIndex = -1;
    // Shows the copy's values; run under the update lock.
    std::function<void()> OnRefresh;
    // The edit waits for Apply (argument: the copy).
    std::function<void(THWOptionRecClass *Copy)> OnChanged;
    std::function<void(int32_t Group, int32_t Index)> OnApplied;

private:
    void refresh();
    void notifyChanged();
    bool driverDirty() const;

    THWOptionRecClass *FRecord;
    TKMHW *FDriver;
    std::unique_ptr<THWOptionRecClass> FCopy;
    int32_t FUpdateCount = 0;
    bool FChanged = false;
};

class THWOpObBase1 : public QWidget
{
public:
    THWOpObBase1(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver);

    // The kind's set-up of its controls from the record, then the base step (visible =
    // enabled, theme, refresh), all under the update lock. Called once by the factory.
    void AfterConstruction();

    virtual void ApplyTheme();
    virtual void RefreshControls() { update(); }
    virtual void FocusEditor() { setFocus(); }
    // Wheel steps; Handled is set when the frame used the step.
    virtual void StepUp(bool &Handled) { (void)Handled; }
    virtual void StepDown(bool &Handled) { (void)Handled; }
    void DoMouseWheel(bool &Handled, int Delta);

    void Commit(bool Apply) { Edit.Commit(Apply); }
    void ApplyEdit() { Edit.ApplyEdit(); }
    void Revert() { Edit.Revert(); }
    void BeginUpdate() { Edit.BeginUpdate(); }
    void EndUpdate() { Edit.EndUpdate(); }
    bool Updating() const { return Edit.Updating(); }
    bool Changed() const { return Edit.Changed(); }
    THWOptionRecClass *DriverRecord() const { return Edit.Record(); }
    TKMHW *Driver() const { return Edit.Driver(); }
    bool RecordEnabled() const;

    THWOptionEdit Edit;
    // Holds the kind's controls.
    QWidget *wallboard = nullptr;

protected:
    virtual void SetupControls() {}
    // The copy as the kind's record class (null without a record or for another class).
    template <class T> T *CopyAs() const { return dynamic_cast<T *>(Edit.Copy()); }
    template <class T> T *RecordAs() const { return dynamic_cast<T *>(Edit.Record()); }

    void mouseMoveEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
};

// Text of value N in the record's unit; Counts: unit 9 shows a short count (else decimal).
QString OptionValueText(uint8_t Unit, int64_t N, bool Counts);

// Round(Position / Step) x Step, halves to even; a result below both the position and Min
// becomes Min. A step below 1 keeps the position.
int32_t SnapToStep(int32_t Position, int32_t Step, int32_t Min);

} // namespace kel
