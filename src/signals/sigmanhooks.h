#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace kel {

class TSigMan;
class TSignal;
class TSignals;

// What the signal manager uses of the project-settings form. The form implements it and
// the shell hands it to the manager; tests use fakes.
class TSetupForm
{
public:
    virtual ~TSetupForm() = default;
    // The form's own signal list (rows of the signal grid); may be null.
    virtual TSignals *SignalList() = 0;
    // Records (row, full name) of every row; False, recording nothing, without rows.
    virtual bool SaveSignalNames() = 0;
    // Replaces the recorded names of the row and its child rows after a rename.
    virtual bool RenameSignal(int32_t Row, const QString &NewName) = 0;
    // Rewrites the trigger configurations' signal indexes from the recorded names.
    virtual void RemapTriggerSignals() = 0;
    virtual void RefreshSignals(bool Quiet) = 0;
    virtual void SetChangesPending(bool Pending) = 0;
    // -1 no signals, 0 ready, 1 invalid trigger, 2 nothing to capture, 3 wrong trigger type.
    virtual int32_t CheckBeforeCapture(bool ShowMessages) = 0;
};

// Called by a trigger pop-up when it closes, before it is freed.
using TFlyCloseCallback = std::function<void(QWidget *Form)>;

// The trigger pop-ups of the trigger design. Each creates and shows its pop-up and
// returns it; the pop-up calls the close callback with itself when it closes.
struct TTriggerPopups
{
    // The trigger mode selector (caption "Trigger Mode:").
    std::function<QWidget *(TSigMan &Manager, TFlyCloseCallback OnClose)> CreateModeSelector;
    // The simple trigger pop-up for the condition of one signal.
    std::function<QWidget *(TSigMan &Manager, TFlyCloseCallback OnClose, TSignal *Signal)>
        CreateSimpleConfig;
};

// What a list's merged signal does for the list; the merged signal kind implements it
// beside TSignal.
class TMergedRows
{
public:
    virtual ~TMergedRows() = default;
    virtual void SetOwnerList(TSignals *List) = 0;
    // Recomputes the mask as the union of the owner list's rows.
    virtual void UpdateMask() = 0;
};

} // namespace kel
