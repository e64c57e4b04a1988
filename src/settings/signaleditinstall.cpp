/*
 * Connects the signal property dialogs to the hooks through which other code opens them.
 * InstallSignalEditors registers one handler for plain signals and one for parsed signals; both
 * build a dialog on the stack and hand it to runEditor.
 */
#include "app/appcontext.h"
#include "core/NotifyListClass.h"
#include "core/dialogtypes.h"
#include "coreui/animateman.h"
#include "decoding/sigtypeparse.h"
#include "settings/editors/sigeditparse.h"
#include "settings/editors/signaleditbase.h"
#include "signals/sighooks.h"
#include "waveview/kmwavegridwin.h"

#include <memory>

namespace kel {

namespace {

// Runs an editor bound to its signal: Changed carries the pending state in and out.
bool runEditor(TSigBaseEdit &D, bool &Changed)
{
    // A change already pending is passed to the dialog; false leaves StartPending alone.
    if (Changed)
        D.StartPending = true;
    const int r =
        Animan() ? Animan()->ShowModal(D) : (D.exec() == QDialog::Accepted ? mrOk : mrCancel);
    // Written back even after a cancel, so callers must look at Changed as well as the result.
    Changed = D.RedecodePending;
    return r != mrCancel;
}

} // namespace

TSigEditEnvironment SigEditEnvironmentOf(const TAppContext &Context)
{
    TSigEditEnvironment env;
    env.SigMan = Context.SigMan;
    env.Parrot = Context.Parrot;
    return env;
}

// A focused wave view counts only with a link group of 0 or more; otherwise the main view is used,
// or null if it is no Twavegridwin.
Twavegridwin *SignalEditorPreviewView(TFocusMan *Focus, QWidget *MainView)
{
    if (Focus)
        if (auto *v = dynamic_cast<Twavegridwin *>(Focus->FocusedWindow());
            v && v->LinkGroup() >= 0)
            return v;
    return dynamic_cast<Twavegridwin *>(MainView);
}

void InstallSignalEditors(const TSigEditEnvironment &Env)
{
    // Both handlers share this copy, so they do not depend on the lifetime of Env.
    auto env = std::make_shared<const TSigEditEnvironment>(Env);
    SignalHooks.EditProperties = [env](TSignal &Signal, QWidget *Owner, bool &Changed, int, int) {
        TSigBaseEdit d(*env, Owner);
        d.SetSignal(&Signal);
        return runEditor(d, Changed);
    };
    SetParsedSignalEditor([env](TParsedSignal &Signal, QWidget *Owner, bool &Changed, int32_t,
                                int32_t) {
        TSigParseEdit d(*env, Owner);
        d.SetSignal(&Signal);
        d.setWindowTitle(Signal.TypeName.isEmpty() ? QStringLiteral("Edit Parsed Signal Properties")
                                                   : QStringLiteral("Edit ") + Signal.TypeName +
                                                         QStringLiteral(" Signal Properties"));
        QStringList lines;
        Signal.GetOptionLines(lines);
        // The option count is matched to the lines before their editors are built.
        Signal.SetOptionCount(int32_t(lines.size()));
        d.BuildOptionEditors(lines);
        return runEditor(d, Changed);
    });
}

void UninstallSignalEditors()
{
    SignalHooks.EditProperties = {};
    SetParsedSignalEditor({});
}

} // namespace kel
