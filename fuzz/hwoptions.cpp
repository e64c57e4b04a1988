// The analysers' "KMHW" section: buffer, prefill, time limit, thresholds, glitch filter and the
// stored option indexes, loaded by a driver of each generation. The first four bytes pick the
// driver and mode, the rest is section text. What a driver saves loads back to the same
// section: every stored value was brought into its option's range on the first load.

#include "acquisition/kmcmodels.h"
#include "acquisition/kme09if.h"
#include "acquisition/kme18if.h"
#include "core/cfgclass.h"
#include "fuzzkit.h"

#include <cstdlib>
#include <functional>
#include <memory>

using namespace kel;

namespace {

const std::function<std::unique_ptr<TKMHW>()> Drivers[] = {
    [] { return std::unique_ptr<TKMHW>(CreateDriver<TKMC10>(1)); },
    [] { return std::unique_ptr<TKMHW>(CreateDriver<TKMC10>(2)); },
    [] { return std::unique_ptr<TKMHW>(CreateDriver<TKMC19>(1)); },
    [] { return std::unique_ptr<TKMHW>(CreateDriver<TKMC40>(1)); },
    [] { return std::unique_ptr<TKMHW>(CreateDriver<TKMC40>(2)); },
    [] { return std::unique_ptr<TKMHW>(CreateDriver<TKMC50>(1)); },
    [] { return std::unique_ptr<TKMHW>(CreateDriver<TKME09>(1)); },
    [] { return std::unique_ptr<TKMHW>(CreateDriver<TKME18>(2)); },
};

Tcfg saved(TKMHW &Driver)
{
    Tcfg cfg;
    Driver.SaveToCfg(cfg);
    return cfg;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    fuzz::TFuzzInput in(Data, Size);
    const auto &make = Drivers[in.Below(uint32_t(std::size(Drivers)))];
    const Tcfg cfg = in.RestLines();
    std::unique_ptr<TKMHW> first = make();
    first->LoadFromCfg(cfg);
    const Tcfg once = saved(*first);
    std::unique_ptr<TKMHW> second = make();
    second->LoadFromCfg(once);
    fuzz::RequireSameLines(once, saved(*second));
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::QuietMessages();
    return 0;
}
