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
int32_t ProjectFileFormat = 6;
bool DebugPlugins = false;
bool SnapToFrames = false;
bool SnapToBooleanCycle = false;
int32_t CapJmp = 1;
int32_t CapJmpMkr = 1;
bool GlobalSave = false;
bool AppClosing = false;
bool CaptureWindowLive = false;
bool SkipNextContextMenu = false;
bool PollStepActive = false;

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
    ProjectFileFormat = 6;
    DebugPlugins = false;
    SnapToFrames = false;
    SnapToBooleanCycle = false;
    CapJmp = 1;
    CapJmpMkr = 1;
    GlobalSave = false;
    AppClosing = false;
    CaptureWindowLive = false;
    SkipNextContextMenu = false;
    PollStepActive = false;
}

} // namespace kel
