// The project's "Triggers" section: the named trigger configurations, their schematics with
// match units, product terms and sequencers, and the selection, read by the project settings
// over a bus, a clock and a nibble, without an analyser. The first byte says whether the
// section is converted from another model; the rest is the section text. A saved section loads
// back to the same section.

#include "acquisition/hwif_controller.h"
#include "core/cfgclass.h"
#include "coreui/animateman.h"
#include "fuzzkit.h"
#include "settings/dialog/sigtrigcfg.h"
#include "signals/SignalMan.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"

#include <QDialog>
#include <cstdlib>
#include <memory>

using namespace kel;

namespace {

struct TTriggerProject
{
    TTriggerProject()
    {
        Animan.ModalRunner = [](QDialog &D) {
            D.reject();
            return int(mrCancel);
        };
        Man.AddNewSignal(QStringLiteral("Bus"), true, QString(), SIGTYPE_BUS, true, false, 0xFF);
        Man.AddNewSignal(QStringLiteral("Clk"), true, QString(), SIGTYPE_BOOLEAN, true, false,
                         0x100);
        Man.AddNewSignal(QStringLiteral("Nib"), true, QString(), SIGTYPE_BUS, true, false, 0xF0);
        Capture.Wait = [](int32_t) {};
        Capture.Terminating = [] { return false; };
    }
    TAniman Animan;
    TSigMan Man;
    TKMobj Capture{false};
};

Tcfg loadAndSave(TTriggerProject &P, const Tcfg &Section, bool Convert)
{
    TSTsetup setup(&P.Animan, nullptr);
    setup.SetSigMan(&P.Man);
    setup.SetCaptureController(&P.Capture);
    setup.LoadFromCfg(Section, Convert, 0, 0);
    Tcfg saved;
    setup.SaveToCfg(saved);
    return saved;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static TTriggerProject project;
    fuzz::TFuzzInput in(Data, Size);
    const bool convert = in.Bool();
    const Tcfg section = in.RestLines();
    const Tcfg once = loadAndSave(project, section, convert);
    fuzz::RequireSameLines(once, loadAndSave(project, once, false));
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::StartOffscreenApp();
    fuzz::QuietMessages();
    return 0;
}
