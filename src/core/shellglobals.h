#pragma once

// Notes on this unit:
//
// The flags and values that the application shell owns but the lower subsystems read or write
// (CaptureDataValid, CaptureStatusId, the stop/discard/keep requests, DeviceModelSelected,
// SignalsLoading, CaptureProcessing, ProjectFileFormat, the preferences DebugPlugins,
// SnapToFrames, ...) live in core/shellglobals.h, so no lower library includes the shell. Add
// further shell values there; ResetShellGlobals() restores them for tests.

#include <QObject>
#include <QPointer>
#include <cstdint>

namespace kel {

// Program-wide values that the application shell keeps and the lower subsystems read or
// write. They live here, at the bottom, so that no lower library has to include the shell.

// Copy of the capture store's valid flag, kept equal to it whenever a capture is fetched,
// loaded or cleared.
extern bool CaptureDataValid;
// Id of the status window opened for the current capture, its processing or an export
// (0 = none); long operations write their progress into it when it is set.
extern int32_t CaptureStatusId;
// Set by decode runs from control records, read by the new-capture processing.
extern bool StopCaptureRequested;
extern bool DiscardCaptureRequested;
extern bool KeepCaptureRequested;
// Cleared while the hardware mode changes, set after a successful change.
extern bool DeviceModelSelected;
// On while the project reader updates the data of the loaded signals.
extern bool SignalsLoading;
// Set while a project is being opened.
extern bool ProjectLoading;
// Set while a new capture is processed; measurements report no result meanwhile.
extern bool CaptureProcessing;
// Set while a preview capture is displayed.
extern bool PreviewDisplayed;
// A driver object exists for the open project's analyser model.
extern bool HardwareReady;
// The hardware state of a streaming (fifth-generation) driver; -1 for other drivers or none.
extern int32_t StreamingHardwareState;
// The analyser's live channel levels (0 while it is not ready) and the one channel header
// or settings form that is told of their changes (WM_KM_CHANNELLEVELS).
extern uint64_t LiveLevelMask;
extern QPointer<QObject> LiveLevelsReceiver;
// Preferences of the windows and waveform views (KM.ini, kept by the shell).
extern bool PlaySounds;        // "PlaySounds": event sounds of hold-down buttons
extern bool HideTitles;        // "HideTitles": no title bars on docked windows
extern bool ShowHGrids;        // "ShowHGrids": horizontal grid lines of the waveform views
extern bool ShowVGrids;        // "ShowVGrids": vertical grid lines
extern bool ShowGCenter;       // "ShowGCenter": reference line at the centre time
extern bool UseGutter;         // "UseGutter": measurement gutter under each row
extern int32_t DRowH;          // "DRowH": default signal row height in pixels
extern bool AMhideOSD;         // "AMhideOSD": no marker delta while the marker is off screen
extern bool SignalEditPreview; // "SEP": preview signal changes while a signal is edited
// "Format" value of the project being loaded (6 for a new project).
extern int32_t ProjectFileFormat;
// Preferences read by the lower subsystems.
extern bool DebugPlugins;
extern bool SnapToFrames;
extern bool SnapToBooleanCycle;
// Capture history settings kept by the shell and stored by the history manager.
extern int32_t CapJmp;
extern int32_t CapJmpMkr;
extern bool GlobalSave;
// The capture-history switch a new project starts with (an environment switch, not stored).
extern bool GlobalSaveDefault;

// The program is closing, or a project is being reopened: windows skip repaints,
// refreshes and broadcasts.
extern bool AppClosing;
// The capture-status window of the current run is shown: windows ignore the mouse wheel.
extern bool CaptureWindowLive;
// One-shot: a right press with a meaning of its own swallows the next context menu.
extern bool SkipNextContextMenu;
// Set while the capture controller's timer step runs: grid windows ignore mouse input and
// partial repaints meanwhile.
extern bool PollStepActive;
// The focused waveform view's view start, span and centre time, published by that view.
extern int64_t FocusedViewStart;
extern int64_t FocusedViewSpan;
extern int64_t FocusedViewCenter;

// Back to the start-up values (tests).
void ResetShellGlobals();

} // namespace kel
