#include "app/Main.h"
#include "app/Main_templates.h"
#include "app/appservices.h"
#include "app/kelapp.h"
#include "app/pinout.h"
#include "app/projectselect.h"
#include "app/projectstore.h"
#include "core/savefile.h"
#include "decoding/debugtimeout.h"
#include "decoding/sigtypeparse.h"
#include "platform/sim/kmcsim.h"
#include "platform/sim/kmesim.h"
#include "search/searchservice.h"
#include "settings/exportdialogs.h"
#include "settings/editors/signaleditbase.h"
#include "settings/sigtrigcfgservice.h"
#include "trigger/flytriggersel.h"
#include "trigger/trigprogram.h"

int main(int argc, char **argv)
{
    // A file-size limit fails the write instead of ending the program.
    kel::IgnoreFileSizeSignal();
    kel::TKelApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelmorat"));
    // Analysers named in KELMORAT_SIMULATE appear attached for the whole run.
    const auto simulated = kel::PlugSimulatedKmcFromEnvironment();
    const auto simulatedKme = kel::PlugSimulatedKmeFromEnvironment();
    // Decoded signals of project files are made as decoded signals.
    kel::RegisterParsedSignalKind();
    int result = 0;
    {
        kel::TForm1 form;
        form.CommandLine = QCoreApplication::arguments().mid(1);
        form.SetSoundService(std::make_unique<kel::TDesktopSoundService>());
        // The plug-in debug-timeout dialog lives beside the main form for the whole run.
        kel::Tdebugtimeout debugTimeout(&form);
        // Projects are saved into project files.
        kel::InstallSearchManager(form.Context());
        // Every run programs the trigger of the signal manager's mode.
        kel::InstallTriggerProgramming(form.Context());
        // Every run is checked by the project settings, which program the trigger.
        kel::InstallProjectSettings(form.Context());
        // The export commands open the export dialogs.
        kel::InstallExportDialogs(form.Context());
        // The waveform rows open the trigger-mode and simple-trigger pop-ups.
        kel::InstallTriggerPopups(form.Context());
        // The signal editors answer the signals' property edits.
        kel::TSigEditEnvironment editors = kel::SigEditEnvironmentOf(form.Context());
        editors.ShowPinout = [&form]() -> QWidget * { return kel::ShowPinoutWindow(&form); };
        editors.ClosePinout = [] { delete kel::PinoutWindow(); };
        editors.PreviewView = [&form] {
            return kel::SignalEditorPreviewView(form.FocusMan(), form.MainWaveView());
        };
        kel::InstallSignalEditors(editors);
        kel::TProjectStore projects(form);
        projects.Install();
        kel::InstallProjectSelection(form);
        kel::InstallTemplateDialogs(form);
        kel::InstallAnalyserSelection(form);
        form.show();
        result = QApplication::exec();
    }
    return result;
}
