// Third-generation uploads: records from the input, served by a simulated analyser of one
// model (KEL_FUZZ_KMC_MODEL, driver class KEL_FUZZ_KMC_CLASS, mode KEL_FUZZ_KMC_MODE) and read
// by the driver's upload walk into the store.

#include "fuzzkit.h"
#include "kmc.h"

using namespace kel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static fuzz::TKmcBench bench;
    static const bool connected =
        bench.Connect<KEL_FUZZ_KMC_CLASS>(KEL_FUZZ_KMC_MODEL, KEL_FUZZ_KMC_MODE);
    if (!connected)
        std::abort();
    TKMC &driver = *bench.Driver;
    fuzz::TFuzzInput in(Data, Size);
    driver.Config->Preview = in.Bool();
    const uint32_t triggerBack = in.Take<uint16_t>();
    // Records of 36 bits, five bytes each.
    std::vector<uint64_t> records;
    while (in.Left() >= 5) {
        uint64_t r = 0;
        for (int i = 0; i < 5; ++i)
            r = r << 8 | in.Byte();
        records.push_back(r & 0xFFFFFFFFFull);
    }
    bench.Device->SetRecords(std::move(records), triggerBack);
    driver.Run();
    driver.Stop();
    if (!driver.PollStatus() || !driver.FetchCapture())
        return 0;
    const TLADataBuff &st = *bench.Store;
    if (st.Count < 0 || st.Count > st.Capacity() ||
        (st.Count > 0 && (st.TriggerIndex < 0 || st.TriggerIndex >= st.Count)))
        std::abort();
    for (int32_t i = 1; i < st.Count; ++i)
        if (st.Times()[i] < st.Times()[i - 1])
            std::abort();
    ResetCaptureValues();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::QuietMessages();
    return 0;
}
