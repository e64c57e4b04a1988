/*
 * Plugs the export dialogs into the rest of the program through function hooks and a window class.
 * Signal and table exports arrive as hook calls, which build a dialog, run it modally and pass the
 * chosen path back to the caller. Merged export windows are created, saved and loaded by the
 * window manager instead. The lambdas that need an environment share one heap copy of it, so it
 * lasts until the last of them is gone.
 */
#include "settings/exportdialogs.h"

#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "decoding/sigtypeparse.h"
#include "settings/exports/PEDkinds.h"
#include "signals/sighooks.h"
#include "signals/sigtypemerged.h"
#include "windows/WinManClass.h"
#include "windows/tablewin.h"

#include <memory>

namespace kel {

namespace {

int runModal(QDialog &D)
{
    return Animan() ? Animan()->ShowModal(D) : D.exec();
}

// Path goes both ways: a non-empty value presets the dialog, and the dialog's final path is
// written back however it was closed.
void showSignalExport(const TExportEnvironment &Env, TSignal &Signal, QString &Path,
                      const QString &ExportName)
{
    std::unique_ptr<TPEDform> d;
    if (dynamic_cast<TParsedSignal *>(&Signal))
        d = std::make_unique<TPEDparsed>(Env, Env.Owner);
    else if (dynamic_cast<TMergedSig *>(&Signal))
        d = std::make_unique<TPEDmerged>(Env, Env.Owner);
    else
        d = std::make_unique<TPEDsignal>(Env, Env.Owner);
    d->exportname = ExportName;
    if (!Path.isEmpty())
        d->xpath = Path;
    // The cast relies on the choice above having built a TPEDmerged for this signal. A merged
    // signal without an owner list goes the plain SetSignal way.
    if (auto *m = dynamic_cast<TMergedSig *>(&Signal); m && m->OwnerList)
        static_cast<TPEDmerged *>(d.get())->SetWindowList(m->OwnerList, m);
    else
        d->SetSignal(&Signal);
    runModal(*d);
    Path = d->xpath;
}

void showTableExport(const TExportEnvironment &Env, TTableExport &E)
{
    if (!E.List || !E.Merged)
        return;
    TPEDmerged d(Env, Env.Owner);
    d.exportname = E.ExportName;
    // A zoom level of zero or less keeps the level the dialog's constructor set.
    d.zoomlevel = E.ZoomLevel > 0 ? E.ZoomLevel : d.zoomlevel;
    d.islinear = E.IsLinear;
    if (!E.Path.isEmpty())
        d.xpath = E.Path;
    d.SetWindowList(E.List, E.Merged);
    runModal(d);
    E.Path = d.xpath;
}

} // namespace

TExportEnvironment ExportEnvironmentOf(const TAppContext &Ctx)
{
    TExportEnvironment env;
    env.SigMan = Ctx.SigMan;
    env.History = Ctx.History;
    env.CaptureData = Ctx.CaptureData;
    env.WinMan = Ctx.WinMan;
    env.Owner = Ctx.MainForm;
    env.RefreshTimeSpans = Ctx.UpdateTimeSpans;
    env.CaptureDataChanged = Ctx.CaptureDataChanged;
    env.SetModified = Ctx.SetModified;
    env.HistoryChanged = Ctx.HistoryChanged;
    env.SaveFileDialog = Ctx.RunFileDialog;
    return env;
}

void InstallExportDialogs(TAppContext &Ctx)
{
    InstallExportDialogs(ExportEnvironmentOf(Ctx));
}

void InstallExportDialogs(const TExportEnvironment &Env)
{
    // The environment and the placement record live as long as the hooks that use them.
    struct TInstalled
    {
        TExportEnvironment Env;
        TFormPosRec Placement;
    };
    auto installed = std::make_shared<TInstalled>(TInstalled{Env, {}});
    if (!installed->Env.Placement)
        installed->Env.Placement = &installed->Placement;
    // This pointer addresses the Env member but owns the whole TInstalled, so Env.Placement, which
    // may point at its sibling record, stays valid for each holder.
    std::shared_ptr<const TExportEnvironment> env(installed, &installed->Env);
    SignalHooks.ShowExportDialog = [env](TSignal &Signal, QString &Path,
                                         const QString &ExportName) {
        showSignalExport(*env, Signal, Path, ExportName);
    };
    TableExportDialog = [env](TTableExport &E) { showTableExport(*env, E); };
    // Without a window manager the two hooks still work; just the window class is left out.
    if (!Env.WinMan)
        return;
    TWindowClass c;
    c.Name = QStringLiteral("TPEDmerged");
    c.Kind = TWindowClass::TKind::Export;
    c.Create = [env](QWidget *Owner) -> QWidget * { return new TPEDmerged(*env, Owner); };
    c.IsKindOf = [](const QWidget &Form) {
        return dynamic_cast<const TPEDmerged *>(&Form) != nullptr;
    };
    // Compares the dynamic type, so a class derived from TPEDmerged passes IsKindOf but not this
    // test.
    c.IsExactly = [](const QWidget &Form) { return typeid(Form) == typeid(TPEDmerged); };
    c.Setup = [env](QWidget &Form, TWinMan &, int32_t) {
        static_cast<TPEDmerged &>(Form).SetSigMan(env->SigMan);
    };
    c.Save = [](QWidget &Form, Tcfg &Cfg, const QString &Prefix) {
        static_cast<TPEDmerged &>(Form).SaveToCfg(Cfg, Prefix);
    };
    c.Load = [](QWidget &Form, const Tcfg &Cfg, const QString &Prefix) {
        static_cast<TPEDmerged &>(Form).LoadFromCfg(Cfg, Prefix);
    };
    Env.WinMan->RegisterWindowClass<TPEDmerged>(std::move(c));
}

void UninstallExportDialogs()
{
    // Dropping the hooks releases their shares of the environment; a registered window class keeps
    // its own.
    SignalHooks.ShowExportDialog = {};
    TableExportDialog = {};
}

} // namespace kel
