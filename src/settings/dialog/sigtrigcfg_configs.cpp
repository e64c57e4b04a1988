// The named trigger configurations of the project settings dialog.

#include "core/cfgclass.h"
#include "core/cfgnumber.h"
#include "core/dialogtypes.h"
#include "core/requestqueue.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "settings/dialog/sigtrigcfg.h"
#include "trigger/matchunit.h"
#include "trigger/trigmaster.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>

namespace kel {

namespace {

// Keeps the list of named configurations and moves one at a time between its stored Tcfg and the
// live diagram. FCurrentConfig is the index both sides share. A switch ends an open edit, lets
// ConfirmSaveTriggerConfig store the old diagram, moves the index with SelectConfig and then
// builds a new master in LoadTriggerConfig. The save has to come before the index moves, because
// it writes to whatever entry FCurrentConfig names at that moment.
const QString CaptionKey = QStringLiteral("Caption");
const QString InvalidCaption = QStringLiteral("Invalid");

QString captionOf(const Tcfg *Config)
{
    return Config ? Config->ReadStr(CaptionKey, InvalidCaption) : InvalidCaption;
}

// A caption that would not survive the next load.
bool unusableCaption(const QString &Caption)
{
    // The blank test trims and the comparison does not, so three spaces are refused and the word
    // matches only in this exact spelling.
    return Caption.trimmed().isEmpty() || Caption == InvalidCaption;
}

} // namespace

void TSTsetup::refreshConfigList()
{
    // ConfigListClick gets here through SelectConfig while it holds the flag itself, so the
    // earlier value is put back at the end; a plain false would open the list to clicks in the
    // middle of a switch.
    const bool busy = FConfigListBusy;
    FConfigListBusy = true;
    CBtcselect->clear();
    const int n = FConfigs ? FConfigs->Count() : 0;
    for (int i = 0; i < n; ++i)
        CBtcselect->addItem(captionOf(FConfigs->GetItem(i)));
    const bool current = FCurrentConfig >= 0 && FCurrentConfig < n;
    if (current)
        CBtcselect->setCurrentRow(FCurrentConfig);
    CBtcselect->setEnabled(current);
    Labtrigconfig->setText(current ? captionOf(FConfigs->GetItem(FCurrentConfig))
                                   : QStringLiteral("n/a"));
    FConfigListBusy = busy;
}

// Moves the index only; the caller loads the diagram. An index out of range keeps the current
// entry but still refreshes the list.
void TSTsetup::SelectConfig(int Index)
{
    if (FConfigs && Index >= 0 && Index < FConfigs->Count())
        FCurrentConfig = Index;
    refreshConfigList();
    // Under the hold the selection comes from a project load, which is no change by the user.
    if (!FHold)
        SetChangesPending(true);
}

// Returns the index of the new entry without selecting it. The name is made unique before the
// entry joins the list, so it is not compared with itself.
int TSTsetup::AddDefaultConfig()
{
    if (!FConfigs)
        FConfigs = std::make_unique<TcfgObjList>(true);
    auto *config = new Tcfg;
    config->AddStr(CaptionKey,
                   FConfigs->MakeUniqueName(CaptionKey, QStringLiteral("Configuration (1)")));
    return FConfigs->Add(config);
}

void TSTsetup::LoadTriggerConfig(Tcfg &Config)
{
    FMatchUnitCount = 0;
    // The guard clears the loading flag also when building the master throws.
    struct TLoading
    {
        TSTsetup &form;
        ~TLoading() { form.FDiagramLoading = false; }
    } loading{*this};
    FDiagramLoading = true;
    if (trigobj1) {
        // The edited object belongs to the old master, so its edit has to end before CreateMaster
        // replaces the tree.
        EndObjectEdit(nullptr);
        trigobj1->Capture = FCapture;
        FMenuUnit = nullptr; // the units go with the old master
        trigobj1->CreateMaster(Config, FParrot);
    }
    if (TtrigMaster *master = trigobj1 ? trigobj1->Master() : nullptr) {
        master->HintBox->HintsEnabled = !FHintsOff;
        trigobj1->ClearHighlight();
        // The count covers the match units of this tree only and stays 0 without the group;
        // RebuildMatchUnits turns it into the names TC1MGM0, TC1MGM1 and so on.
        if (TtrigBaseObj *group = master->FindInTree(QStringLiteral("TC1MG")))
            for (const auto &child : group->Contents())
                if (auto *unit = dynamic_cast<TtrigMatchMaster *>(child.get())) {
                    ++FMatchUnitCount;
                    unit->CheckDefinition();
                }
        master->RevalidateTree();
    }
    // Cleared here and not only by the guard, because UpdateFormulaView ignores calls while the
    // flag is set and SetFormulaMode below works on the finished diagram.
    FDiagramLoading = false;
    const int row = CBtcselect->currentRow();
    Labtrigconfig->setText(captionOf(
        FConfigs && row >= 0 && row < FConfigs->Count() ? FConfigs->GetItem(row) : nullptr));
    // A mode still at its initial 0 becomes 3; one chosen earlier carries over to the new master.
    SetFormulaMode(FFormulaMode ? FFormulaMode : 3);
}

void TSTsetup::SaveDiagramToConfig(Tcfg &Config)
{
    // Clear takes the caption with everything else, so it is read first and written back.
    const QString caption = captionOf(&Config);
    Config.Clear();
    Config.AddStr(CaptionKey, caption);
    if (trigobj1)
        trigobj1->SaveToCfg(Config);
    FTriggerChanged = false;
}

// False only when the user cancels, and then the flags stay set. ForceSave stores without a
// question, a plain diagram change asks first.
bool TSTsetup::ConfirmSaveTriggerConfig()
{
    const bool current = FConfigs && FCurrentConfig >= 0 && FCurrentConfig < FConfigs->Count();
    if (current && (FTriggerChanged || ForceSave)) {
        int answer = mrYes;
        if (FTriggerChanged && !ForceSave && FAniman) {
            bool checked = false;
            answer = FAniman->Query(
                this, QStringLiteral("Changes Not Saved"),
                QStringLiteral("Save Changes to Trigger Configuration:\r   \"") +
                    captionOf(FConfigs->GetItem(FCurrentConfig)) + QStringLiteral("\"?"),
                checked, QString());
            if (answer == mrCancel)
                return false;
        }
        if (answer == mrYes && trigobj1) {
            ForceSave = false;
            SaveDiagramToConfig(*FConfigs->GetItem(FCurrentConfig));
        }
    }
    // Also reached after a No: the edits are given up, and the next call does not ask about them
    // again.
    FTriggerChanged = false;
    ForceSave = false;
    return true;
}

void TSTsetup::RestoreSelection(const Tcfg &Section)
{
    FHintsOff = Section.ReadFlag(QStringLiteral("nohint"), FHintsOff);
    // setChecked does not emit clicked, so HintDisableClick does not run here; LoadTriggerConfig
    // passes the flag to the new master's hint box.
    CK_hintdisable->setChecked(FHintsOff);
    if (!FConfigs)
        FConfigs = std::make_unique<TcfgObjList>(true);
    int index = ReadCfgInt(Section, QStringLiteral("DINDX"), -1);
    // A missing or outdated index falls back to the last entry: with 3 entries, 7 becomes 2. An
    // empty list gives -1, which the default entry below replaces.
    if (index < 0 || index >= FConfigs->Count())
        index = FConfigs->Count() - 1;
    if (FConfigs->Count() == 0)
        index = AddDefaultConfig();
    clearFormulaList();
    SelectConfig(index);
    LoadTriggerConfig(*FConfigs->GetItem(FCurrentConfig));
}

void TSTsetup::ConfigListClick(int Index)
{
    if (FConfigListBusy || !FConfigs)
        return;
    FConfigListBusy = true;
    EndObjectEdit(nullptr);
    if (ConfirmSaveTriggerConfig()) {
        SelectConfig(Index);
        SetChangesPending(true);
        if (FCurrentConfig >= 0 && FCurrentConfig < FConfigs->Count()) {
            CBtcselect->setCursor(Qt::WaitCursor);
            LoadTriggerConfig(*FConfigs->GetItem(FCurrentConfig));
            RefreshSignals(false);
            CBtcselect->unsetCursor();
        }
    } else if (FCurrentConfig >= 0) {
        // The click has already moved the list's own selection, so a cancelled switch has to move
        // it back.
        CBtcselect->setCurrentRow(FCurrentConfig);
    }
    FConfigListBusy = false;
}

void TSTsetup::NewConfigClick()
{
    // Has to run before SelectConfig: it clears both save flags, which keeps the confirm inside
    // ConfigListClick from writing the old diagram into the new entry, by then the current one.
    if (!ConfirmSaveTriggerConfig())
        return;
    const int index = AddDefaultConfig();
    clearFormulaList();
    SelectConfig(index);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    ConfigListClick(index);
    renameCurrent(false);
}

void TSTsetup::CopyConfigClick()
{
    if (!FConfigs || FCurrentConfig < 0 || FCurrentConfig >= FConfigs->Count() ||
        !ConfirmSaveTriggerConfig())
        return;
    // The confirm above has stored the diagram if the user agreed, so the copy holds the edits;
    // after a No it holds the last stored state.
    const int index = FConfigs->Duplicate(FCurrentConfig, CaptionKey);
    clearFormulaList();
    SelectConfig(index);
    ConfigListClick(index);
    renameCurrent(false);
}

void TSTsetup::DeleteConfigClick()
{
    if (!ConfirmSaveTriggerConfig() || !FConfigs || FCurrentConfig < 0 ||
        FCurrentConfig >= FConfigs->Count())
        return;
    FConfigs->Delete(FCurrentConfig);
    refreshConfigList();
    if (FConfigs->Count() == 0) {
        // With no current entry the confirm in NewConfigClick passes without a question, and a
        // fresh default takes the place of the last entry.
        FCurrentConfig = -1;
        NewConfigClick();
        return;
    }
    // The index now names the entry that followed. Deleting entry 2 of 3 leaves two, so it drops
    // to 1; deleting entry 0 leaves it at 0.
    if (FCurrentConfig >= FConfigs->Count())
        FCurrentConfig = FConfigs->Count() - 1;
    ConfigListClick(FCurrentConfig);
}

void TSTsetup::RenameConfigClick()
{
    const int row = CBtcselect->currentRow();
    // The arrow keys can move the list's row without a click, so the highlighted entry is made
    // current before it is renamed.
    if (row >= 0 && row != FCurrentConfig)
        ConfigListClick(row);
    renameCurrent(false);
}

bool TSTsetup::renameCurrent(bool)
{
    if (!FConfigs || FCurrentConfig < 0 || FCurrentConfig >= FConfigs->Count())
        return false;
    Tcfg *config = FConfigs->GetItem(FCurrentConfig);
    const QString old = config->ReadStr(CaptionKey, QStringLiteral("Configuration (1)"));
    QInputDialog box(this);
    box.setWindowTitle(QStringLiteral("Rename Configuration"));
    box.setLabelText(QStringLiteral("Enter New Name"));
    FitWidthToCaption(&box);
    box.setTextValue(old);
    const int result = FAniman ? FAniman->ShowModal(box) : box.exec();
    const QString text = box.textValue();
    if (result != mrOk || text == old || unusableCaption(text))
        return false;
    // An unchanged name was turned away above, since here it would meet the entry's own caption,
    // which is still in the list.
    config->SetStr(CaptionKey, FConfigs->MakeUniqueName(CaptionKey, text));
    refreshConfigList();
    SelectConfig(FCurrentConfig);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    return true;
}

void TSTsetup::HintDisableClick(bool Checked)
{
    TtrigMaster *master = trigobj1 ? trigobj1->Master() : nullptr;
    if (!master || !master->HintBox)
        return;
    FHintsOff = Checked;
    master->HintBox->HintsEnabled = !Checked;
    if (Checked)
        master->HintBox->Visible = false;
    trigobj1->Invalidate();
}

} // namespace kel
