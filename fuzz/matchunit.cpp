// The match units' definitions as their editor pages read them: the first four bytes pick the
// style, the rest is the unit's definition text ("mask1", "SigCount", "sig0wndx", ...) over a
// bus on channels 0-7, a clock on 8 and a nibble on 4-7. A saved page loads back to the same
// definition from its second save on.

#include "trigger/matchunit.h"
#include "core/cfgclass.h"
#include "fuzzkit.h"
#include "signals/SignalMan.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "trigger/matchedittree.h"

#include <cstdlib>
#include <memory>

using namespace kel;

namespace {

struct TSignalsOfUnit
{
    TSignalsOfUnit()
    {
        Man.AddNewSignal(QStringLiteral("Bus"), true, QString(), SIGTYPE_BUS, true, false, 0xFF);
        Man.AddNewSignal(QStringLiteral("Clk"), true, QString(), SIGTYPE_BOOLEAN, true, false,
                         0x100);
        Man.AddNewSignal(QStringLiteral("Nib"), true, QString(), SIGTYPE_BUS, true, true, 0xF0);
        List = Man.AddSignalList(this);
        for (int32_t n = 0; n < Man.SignalCount(); ++n)
            List->AddSignal(n);
        SetTriggerSignalList(List);
    }
    TSigMan Man;
    TSignals *List = nullptr;
};

const int Styles[] = {matchstyle::Equal,     matchstyle::NotEqual,     matchstyle::Edge,
                      matchstyle::Stable,    matchstyle::GreaterEqual, matchstyle::Less,
                      matchstyle::LessEqual, matchstyle::Greater,      matchstyle::Pattern};

Tcfg loadAndSave(int Style, TSignals *List, const Tcfg &Definition)
{
    Tcfg def = Definition;
    std::unique_ptr<TMSEtree> page(CreateMatchPage(Style, nullptr));
    page->LoadFromCfg(List, def);
    page->SaveToCfg(def);
    return def;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static TSignalsOfUnit unit;
    fuzz::TFuzzInput in(Data, Size);
    const int style = Styles[in.Below(uint32_t(std::size(Styles)))];
    const Tcfg def = in.RestLines();
    const Tcfg once = loadAndSave(style, unit.List, def);
    // The first save may still normalise what the first load kept as read; from the second
    // one on a save gives back what it loaded.
    const Tcfg twice = loadAndSave(style, unit.List, once);
    fuzz::RequireSameLines(twice, loadAndSave(style, unit.List, twice));
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::StartOffscreenApp();
    fuzz::QuietMessages();
    return 0;
}
