// The project's "Export" section: the merged export windows' columns, their radixes, the
// destination and the options of the dialog, over a bus, a clock and a nibble. The input is
// the text of one window's keys (prefix "Win0"). A saved window loads back to the same keys.

#include "core/cfgclass.h"
#include "fuzzkit.h"
#include "settings/exports/PEDkinds.h"
#include "settings/exports/exportenv.h"
#include "signals/SignalMan.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"

#include <cstdlib>
#include <memory>

using namespace kel;

namespace {

const QString Prefix = QStringLiteral("Win0");

struct TExportSignals
{
    TExportSignals()
    {
        Man.AddNewSignal(QStringLiteral("Bus"), true, QString(), SIGTYPE_BUS, true, false, 0xFF);
        Man.AddNewSignal(QStringLiteral("Clk"), true, QString(), SIGTYPE_BOOLEAN, true, false,
                         0x100);
        Man.AddNewSignal(QStringLiteral("Nib"), true, QString(), SIGTYPE_BUS, true, false, 0xF0);
        Env.SigMan = &Man;
    }
    TSigMan Man;
    TExportEnvironment Env;
};

Tcfg loadAndSave(TExportSignals &S, const Tcfg &Keys)
{
    TPEDmerged window(S.Env);
    window.SetSigMan(&S.Man);
    window.LoadFromCfg(Keys, Prefix);
    Tcfg saved;
    window.SaveToCfg(saved, Prefix);
    return saved;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static TExportSignals project;
    fuzz::TFuzzInput in(Data, Size);
    const Tcfg keys = in.RestLines();
    const Tcfg once = loadAndSave(project, keys);
    fuzz::RequireSameLines(once, loadAndSave(project, once));
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::StartOffscreenApp();
    fuzz::QuietMessages();
    return 0;
}
