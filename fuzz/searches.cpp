// The project's "Searches" section: pattern searches and protocol searches with their field
// terms, in either key form, over a bus, a clock and a serial line decoded as ASYNC. The input
// is the section text. A saved section loads back to the same section from
// its second save on.

#include "core/NotifyListClass.h"
#include "core/requestqueue.h"
#include "decoding/sigtypeparse.h"
#include "fuzzkit.h"
#include "search/searchmanclass.h"
#include "signals/SignalMan.h"
#include "signals/marker.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"

#include <cstdlib>
#include <memory>

using namespace kel;

namespace {

struct TProjectSignals
{
    TProjectSignals()
    {
        Man.AddNewSignal(QStringLiteral("Bus"), true, QString(), SIGTYPE_BUS, true, false, 0xFF);
        Man.AddNewSignal(QStringLiteral("Clk"), true, QString(), SIGTYPE_BOOLEAN, true, false,
                         0x100);
        Man.AddNewSignal(QStringLiteral("Serial"), true, QStringLiteral("ASYNC"), SIGTYPE_DECODED,
                         true, false, 0x200);
        if (auto *serial = dynamic_cast<TParsedSignal *>(Man.GetSignal(2)))
            serial->BindDecoder(false);
        Markers.SetSigMan(&Man);
        Markers.Loading = false;
    }
    TSigMan Man;
    TMarkers Markers;
};

Tcfg loadAndSave(TProjectSignals &P, const Tcfg &Section)
{
    TSearchMan searches;
    searches.SetSigMan(&P.Man);
    searches.Markers = &P.Markers;
    searches.LoadFromCfg(Section);
    searches.ApplyStoredDefinitions();
    Tcfg saved;
    searches.SaveToCfg(saved);
    return saved;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static TProjectSignals project;
    fuzz::TFuzzInput in(Data, Size);
    const Tcfg section = in.RestLines();
    const Tcfg once = loadAndSave(project, section);
    // The first save may still normalise what the first load kept as read; from the second
    // one on a save gives back what it loaded.
    const Tcfg twice = loadAndSave(project, once);
    fuzz::RequireSameLines(twice, loadAndSave(project, twice));
    ResetRequestQueue();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::StartOffscreenApp();
    fuzz::QuietMessages();
    RegisterParsedSignalKind();
    return 0;
}
