#include "core/shellglobals.h"

namespace kel {

bool CaptureDataValid = false;
int32_t CaptureStatusId = 0;
bool StopCaptureRequested = false;
bool DiscardCaptureRequested = false;
bool KeepCaptureRequested = false;
bool DeviceModelSelected = false;
bool SignalsLoading = false;
bool ProjectLoading = false;
bool CaptureProcessing = false;
bool PreviewDisplayed = false;
bool HardwareReady = false;
int32_t StreamingHardwareState = -1;
uint64_t LiveLevelMask = 0;
QPointer<QObject> LiveLevelsReceiver;
bool PlaySounds = false;
bool HideTitles = false;
bool ShowHGrids = true;
bool ShowVGrids = true;
bool ShowGCenter = true;
bool UseGutter = true;
int32_t DRowH = 36;
bool AMhideOSD = false;
bool SignalEditPreview = true;
int32_t ProjectFileFormat = 6;
bool DebugPlugins = false;
bool SnapToFrames = false;
bool SnapToBooleanCycle = false;
int32_t CapJmp = 1;
int32_t CapJmpMkr = 1;
bool GlobalSave = false;
bool GlobalSaveDefault = false;
bool AppClosing = false;
bool CaptureWindowLive = false;
bool SkipNextContextMenu = false;
bool PollStepActive = false;
int64_t FocusedViewStart = 0;
int64_t FocusedViewSpan = 0;
int64_t FocusedViewCenter = 0;

void ResetShellGlobals()
{
    CaptureDataValid = false;
    CaptureStatusId = 0;
    StopCaptureRequested = false;
    DiscardCaptureRequested = false;
    KeepCaptureRequested = false;
    DeviceModelSelected = false;
    SignalsLoading = false;
    ProjectLoading = false;
    CaptureProcessing = false;
    PreviewDisplayed = false;
    HardwareReady = false;
    StreamingHardwareState = -1;
    LiveLevelMask = 0;
    LiveLevelsReceiver = nullptr;
    PlaySounds = false;
    HideTitles = false;
    ShowHGrids = true;
    ShowVGrids = true;
    ShowGCenter = true;
    UseGutter = true;
    DRowH = 36;
    AMhideOSD = false;
    SignalEditPreview = true;
    ProjectFileFormat = 6;
    DebugPlugins = false;
    SnapToFrames = false;
    SnapToBooleanCycle = false;
    CapJmp = 1;
    CapJmpMkr = 1;
    GlobalSave = false;
    GlobalSaveDefault = false;
    AppClosing = false;
    CaptureWindowLive = false;
    SkipNextContextMenu = false;
    PollStepActive = false;
    FocusedViewStart = 0;
    FocusedViewSpan = 0;
    FocusedViewCenter = 0;
}

} // namespace kel
