// Logic files of the third generation: the simulator's file damaged by patches and a cut from
// the input (or, with the first bit set, the input as a whole file), clocked into a simulated
// analyser by the driver's logic loading.

#include "fuzzkit.h"
#include "kmc.h"

using namespace kel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static fuzz::TKmcBench bench;
    static const bool connected = bench.Connect<TKMC10>("KMC10", 1);
    static const QByteArray good = BuildSimLogicFile();
    if (!connected)
        std::abort();
    fuzz::TFuzzInput in(Data, Size);
    QByteArray file;
    if (in.Byte() & 1) {
        file = in.Rest();
    } else {
        file = good.left(qsizetype(in.Below(uint32_t(good.size()) + 1)));
        // The header and the directory are what the driver reads first: most patches go there.
        while (!in.Empty() && !file.isEmpty()) {
            const uint32_t at = in.Below(in.Bool() ? 600 : uint32_t(file.size()));
            const QByteArray bytes = in.Bytes(in.Below(16) + 1);
            if (at < uint32_t(file.size()))
                file.replace(qsizetype(at), std::min(bytes.size(), file.size() - at), bytes);
        }
    }
    bench.WriteLogicFile(file);
    try {
        (void)bench.Driver->LoadLogic();
    } catch (const Exception &) {
        // A failed transfer propagates as the driver's error.
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::QuietMessages();
    return 0;
}
