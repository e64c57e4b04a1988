// TSTsetup: the signal definitions page and the match units' signal rows.

#include "core/cfgclass.h"
#include "settings/dialog/matchremap.h"
#include "settings/dialog/sigdefspage.h"
#include "settings/dialog/sigtrigcfg.h"
#include "settings/dialog/trigobj.h"
#include "signals/signallist.h"
#include "trigger/matchunit.h"
#include "trigger/trigmaster.h"

#include <QShowEvent>

namespace kel {

// Links the signal page and FRemap to the trigger configurations, so that the match units follow
// the signal list. RemapTriggerSignals and RecomputeAllMatchUnits work on the stored
// configurations, RebuildMatchUnits on the live diagram of the current one. What they change is
// reported through ForceSave or the changes-pending flag.
void TSTsetup::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    SigPage->FillTypeList();
    RefreshSignalGrid();
}

bool TSTsetup::SaveSignalNames()
{
    return FRemap->SaveSignalNames(FSignals);
}

bool TSTsetup::SaveNewSignalNames()
{
    return FRemap->SaveNewSignalNames(FSignals);
}

int32_t TSTsetup::LookupNewSignalIndex(int32_t OldRow) const
{
    return FRemap->LookupNewSignalIndex(OldRow);
}

bool TSTsetup::RenameSignal(int32_t Row, const QString &NewName)
{
    return FRemap->RenameSignal(FSignals, Row, NewName);
}

void TSTsetup::RemapTriggerSignals()
{
    RefreshSignals(true);
    // Reads FSignals, so it follows the refresh and precedes the remapping.
    SaveNewSignalNames();
    if (!FConfigs)
        return;
    bool dropped = false;
    // RemapConfigs stands first in the condition so that it runs also without a current
    // configuration; only the reload of the diagram needs one.
    if (FRemap->RemapConfigs(*FConfigs, FMatchUnitCount, FCurrentConfig, dropped) &&
        FCurrentConfig >= 0 && FCurrentConfig < FConfigs->Count())
        LoadTriggerConfig(*FConfigs->GetItem(FCurrentConfig));
    if (dropped)
        SetChangesPending(true);
}

void TSTsetup::RecomputeAllMatchUnits()
{
    if (FConfigs && TMatchRemap::RecomputeConfigs(*FConfigs, FMatchUnitCount, FSignals))
        ForceSave = true;
}

void TSTsetup::RebuildMatchUnits()
{
    if (!FConfigs || FCurrentConfig < 0 || FCurrentConfig >= FConfigs->Count() || !trigobj1)
        return;
    TtrigMaster *master = trigobj1->Master();
    if (!master)
        return;
    Tcfg &config = *FConfigs->GetItem(FCurrentConfig);
    // The units' lines are taken from the stored text below, so the live diagram has to be written
    // there first.
    SaveDiagramToConfig(config);
    bool changed = false;
    for (int32_t n = 0; n < FMatchUnitCount; ++n) {
        const QString name = QStringLiteral("TC1MGM%1").arg(n);
        auto *unit = dynamic_cast<TtrigMatchMaster *>(master->FindInTree(name));
        if (!unit)
            continue;
        Tcfg work;
        work.ExtractPrefixed(name, config, false);
        const QStringList before = work.Lines();
        const bool force = RecomputeMatchUnit(work, FSignals);
        unit->LoadMatchCfg(work);
        // A recompute that changes nothing (every new capture runs one) leaves the project
        // unmodified.
        if (work.Lines() != before)
            changed = true;
        // The flag adds up over the units: after one has changed, ForceSave is set for the later
        // ones too.
        if (force || changed)
            ForceSave = true;
    }
    if (changed)
        SetChangesPending(true);
    // The second save stores the recomputed units, which until now are only in the diagram.
    SaveDiagramToConfig(config);
}

void TSTsetup::RefreshSignalGrid()
{
    SigPage->RefreshSignalGrid();
}

void TSTsetup::BuildSignalIndexMap(bool OldLayout)
{
    FRemap->BuildSignalIndexMap(FSignals, OldLayout);
}

void TSTsetup::UpgradeMatchUnits()
{
    FRemap->UpgradeMatchUnits(FConfigs.get(), FMatchUnitCount);
}

} // namespace kel
