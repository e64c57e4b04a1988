// The "LABuffer" capture header of each generation's store, then the finish over entries
// taken from the input (the capture loader's order of calls).

#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/cfgclass.h"
#include "fuzzkit.h"

#include <cstdlib>

using namespace kel;

// The input picks a device id, an entry limit and the header text. The header is loaded and
// checked, then its entries are dropped and replaced by ones from the input, finished with the
// header's trigger index and checked again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static TLAData data(2000000);
    static const uint32_t Ids[] = {DeviceIdKMA, DeviceIdKMCFirst, DeviceIdKMEFirst};
    fuzz::TFuzzInput in(Data, Size);
    TLADataBuff *buff = data.CreateBuffer(Ids[in.Below(3)]);
    const uint32_t entries = in.Below(4096);
    Tcfg cfg;
    for (const QString &line : in.Text().split(QLatin1Char('\n')))
        cfg.AddLine(line);
    (void)buff->LoadFromCfg(cfg);
    if (buff->Count > buff->Capacity() || buff->TriggerIndex < 0 ||
        (buff->Count > 0 && buff->TriggerIndex >= buff->Count))
        std::abort();
    // Both values are read before Clear empties the buffer. With Count 10 and entries 3, only 3
    // are appended, while trigger may still be 7.
    const int32_t trigger = buff->TriggerIndex;
    const int32_t wanted = std::min<int32_t>(buff->Count, int32_t(entries));
    buff->Clear();
    int64_t t = in.Take<int32_t>();
    for (int32_t i = 0; i < wanted; ++i) {
        // Unsigned steps keep times from running backwards; a zero step repeats a time.
        t += in.Take<uint16_t>();
        buff->Append(t, in.Take<int64_t>());
    }
    buff->FinishCapture(trigger, wanted);
    if (buff->Count > wanted || (buff->Count > 0 && buff->TriggerIndex >= buff->Count))
        std::abort();
    Tcfg saved;
    buff->SaveToCfg(saved);
    ResetCaptureValues();
    return 0;
}
