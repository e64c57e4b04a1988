/*
 * Keeps one settings dialog alive and turns service calls into calls on it. Besides the dialog,
 * the only state held here is the signal manager pointer, which is handed to the dialog at
 * construction and again before a load. Most calls pass straight through; the run preparation, the
 * driver change and the message dispatch add an order of steps or a choice of their own.
 * Installing builds the service, wires the dialog from the context and then gives the service to
 * the host.
 */
#include "settings/sigtrigcfgservice.h"

#include "core/cfgclass.h"
#include "core/kmmessages.h"
#include "settings/options/acqoptions.h"
#include "settings/options/cfgoptionsbase.h"
#include "settings/dialog/sigtrigcfg.h"

#include <QTabWidget>

namespace kel {

TSTsetupService::TSTsetupService(TAniman *Animan, TParrot *Parrot, TSigMan *SigMan, TKMobj *Capture)
    : FSigMan(SigMan), FForm(std::make_unique<TSTsetup>(Animan, Parrot))
{
    FForm->SetSigMan(SigMan);
    FForm->SetCaptureController(Capture);
}

// Defined here because the header only forward-declares TSTsetup, and unique_ptr needs the
// complete type to delete it.
TSTsetupService::~TSTsetupService() = default;

void TSTsetupService::SetCaptureController(TKMobj *Controller)
{
    FForm->SetCaptureController(Controller);
}

void TSTsetupService::ShowPage(int32_t Page)
{
    FForm->ShowPage(Page);
}

// A dialog that is not visible gives -1, whatever page it has active.
int32_t TSTsetupService::VisiblePage() const
{
    return FForm->isVisible() ? FForm->ActivePage() : -1;
}

int32_t TSTsetupService::CheckBeforeCapture(bool ShowMessages)
{
    return FForm->CheckBeforeCapture(ShowMessages);
}

// Returns 0 only after the save step has run. Leaving earlier gives 1 when ConfirmUnsavedOptions()
// is true, or the nonzero code of the check.
int32_t TSTsetupService::PrepareRun()
{
    if (FForm->ConfirmUnsavedOptions())
        return 1;
    if (FForm->ChangesPending())
        if (const int32_t check = FForm->CheckBeforeCapture(true); check != 0)
            return check;
    // Set before the call below so that it is already in place when that runs; it is not reset
    // here.
    FForm->ForceSave = true;
    FForm->ConfirmSaveTriggerConfig();
    return 0;
}

void TSTsetupService::SetHold(bool Hold)
{
    FForm->SetHold(Hold);
    if (!Hold) // the end of a project load
        FForm->AcquisitionPage()->RefreshAcquisitionPage();
}

void TSTsetupService::UpdateHistoryStats()
{
    FForm->AcquisitionPage()->UpdateHistoryStats();
}

void TSTsetupService::UpdateHistoryButtons()
{
    FForm->AcquisitionPage()->UpdateHistoryButtons();
}

void TSTsetupService::RefreshSignalGrid()
{
    FForm->RefreshSignalGrid();
}

void TSTsetupService::SetChangesPending(bool Pending)
{
    FForm->SetChangesPending(Pending);
}

void TSTsetupService::BuildSignalIndexMap(bool OldLayout)
{
    FForm->BuildSignalIndexMap(OldLayout);
}

void TSTsetupService::UpgradeMatchUnits()
{
    FForm->UpgradeMatchUnits();
}

void TSTsetupService::RebuildMatchUnits()
{
    FForm->RebuildMatchUnits();
}

void TSTsetupService::ApplyStoredFormulaMode()
{
    // Mode 0 becomes 3 and others are set again unchanged: 0 gives 3, 2 gives 2.
    FForm->SetFormulaMode(FForm->FormulaMode() ? FForm->FormulaMode() : 3);
}

// A new driver may be another analyser: the current configuration is built again by its
// master.
void TSTsetupService::AttachHardwareOptions()
{
    FForm->AttachHardwareOptions();
    TcfgObjList *configs = FForm->Configs();
    const int current = FForm->CurrentConfig();
    // With two configurations, indexes 0 and 1 pass, while -1 and 2 leave with just the options
    // attached.
    if (!configs || current < 0 || current >= configs->Count())
        return;
    // Changed triggers go into the configuration first, as the load below reads that same object
    // and would otherwise bring back its older diagram.
    if (FForm->TriggerChanged())
        FForm->SaveDiagramToConfig(*configs->GetItem(current));
    FForm->LoadTriggerConfig(*configs->GetItem(current));
}

void TSTsetupService::ClearAnalyzerOptions()
{
    FForm->ClearAnalyzerOptions();
}

void TSTsetupService::RefreshAnalyzerOptions()
{
    FForm->RefreshAnalyzerOptions();
}

void TSTsetupService::RunStateChanged()
{
    FForm->RunStateChanged();
}

bool TSTsetupService::SaveToCfg(Tcfg &Cfg)
{
    FForm->SaveToCfg(Cfg);
    return true;
}

bool TSTsetupService::LoadFromCfg(const Tcfg &Cfg, bool Convert, uint32_t TargetId,
                                  uint32_t StoredId)
{
    FForm->SetSigMan(FSigMan);
    FForm->LoadFromCfg(Cfg, Convert, TargetId, StoredId);
    return true;
}

void TSTsetupService::Dispatch(TMessage &Msg)
{
    switch (Msg.Msg) {
    case WM_KM_SETUPCHANGED:
        FForm->SetChangesPending(true);
        break;
    case WM_KM_NEWCAPTURE:
        FForm->RefreshSignals(false);
        break;
    case WM_KM_THEMECHANGED:
        FForm->AcquisitionPage()->RefreshAcquisitionPage();
        FForm->cfgopframe11->ApplyTheme();
        FForm->update();
        break;
    case WM_KM_CHANNELLEVELS:
        FForm->DispatchNotify(Msg);
        break;
    default:
        break;
    }
}

TSTsetup &InstallProjectSettings(TAppContext &Ctx)
{
    auto service =
        std::make_unique<TSTsetupService>(Ctx.Animan, Ctx.Parrot, Ctx.SigMan, Ctx.Capture);
    // Taken before the move empties the pointer; the reference holds as long as the service lives.
    TSTsetup &form = service->Form();
    form.SetHistory(Ctx.History);
    form.ShowPinout = Ctx.ShowPinout;
    form.UpdatePinout = Ctx.UpdatePinout;
    form.SetOwnerWindow(Ctx.MainForm);
    Ctx.Services->SetSettingsService(std::move(service));
    return form;
}

} // namespace kel
