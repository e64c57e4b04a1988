#pragma once

// The project settings dialog in the main form's settings seam: the run, the project file and
// the main form's messages reach the dialog through it. Its CheckBeforeCapture replaces the main
// form's least check; a run checks when the setup changed, then stores the diagram of the current
// configuration. main installs it with the application context (InstallProjectSettings).

#include "app/appcontext.h"
#include "app/appservices.h"

#include <memory>

namespace kel {

class TAniman;
class TKMobj;
class TParrot;
class TSigMan;
class TSTsetup;

class TSTsetupService : public TSettingsService
{
public:
    TSTsetupService(TAniman *Animan, TParrot *Parrot, TSigMan *SigMan, TKMobj *Capture);
    ~TSTsetupService() override;

    TSTsetup &Form() { return *FForm; }

    void SetCaptureController(TKMobj *Controller) override;
    void ShowPage(int32_t Page) override;
    int32_t VisiblePage() const override;
    int32_t CheckBeforeCapture(bool ShowMessages) override;
    int32_t PrepareRun() override;
    bool ShellChecksCapture() const override { return false; }
    void SetHold(bool Hold) override;
    void UpdateHistoryStats() override;
    void UpdateHistoryButtons() override;
    void RefreshSignalGrid() override;
    void SetChangesPending(bool Pending) override;
    void RebuildMatchUnits() override;
    void BuildSignalIndexMap(bool OldLayout) override;
    void UpgradeMatchUnits() override;
    void ApplyStoredFormulaMode() override;
    void AttachHardwareOptions() override;
    void ClearAnalyzerOptions() override;
    void RefreshAnalyzerOptions() override;
    void RunStateChanged() override;
    bool SaveToCfg(Tcfg &Cfg) override;
    bool LoadFromCfg(const Tcfg &Cfg, bool Convert, uint32_t TargetId, uint32_t StoredId) override;
    void Dispatch(TMessage &Msg) override;

private:
    TSigMan *FSigMan;
    std::unique_ptr<TSTsetup> FForm;
};

// Gives the context's service host the project settings over its managers; returns the dialog.
TSTsetup &InstallProjectSettings(TAppContext &Ctx);

} // namespace kel
