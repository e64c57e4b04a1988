// Capture files of the history: loaded into the store as the history browser loads them,
// then read by the store's queries.

#include "fuzzkit.h"
#include "history.h"

using namespace kel;

// Each input becomes the file of capture 1, is loaded into the store and, if it holds entries, has
// its count and trigger range checked before the time, edge and cycle queries run. The history,
// store and manager are static, so they outlive a single input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static fuzz::THistory history;
    static TLAData data(2000000);
    static TCapman man;
    static bool ready = false;
    if (!ready) {
        history.Load(man);
        man.CaptureData = &data;
        data.CreateBuffer(DeviceIdKMCFirst);
        ready = true;
    }
    if (!fuzz::THistory::Write(fuzz::THistory::FileOf(man, 1),
                               QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size))))
        std::abort();
    // The manager is shared by all inputs, so the id left by the previous load is reset first.
    man.CurrentId = 0;
    TLADataBuff *buff = data.Buffer();
    if (man.LoadCapture(false, 1) && buff->Count > 0) {
        if (buff->Count > buff->Capacity() || buff->TriggerIndex < 0 ||
            buff->TriggerIndex >= buff->Count)
            std::abort();
        const int64_t first = buff->GetTime(0);
        const int64_t last = buff->GetTime(buff->Count - 1);
        // Halving before adding keeps the midpoint from overflowing, but rounds: times 3 and 3
        // give 1 + 1 = 2, just before the first entry.
        for (const int64_t t : {first, last, first / 2 + last / 2}) {
            (void)buff->IndexOfTime(t);
            (void)buff->StateAt(t);
            (void)buff->NextEdgeTime(1, t);
            (void)buff->PrevEdgeTime(1, t);
            int64_t t1 = 0, t2 = 0, t3 = 0;
            (void)buff->MeasureCycleAt(t, 1000, 1, t1, t2, t3);
        }
        (void)buff->CountEdges(0, buff->Count - 1, -1);
    }
    ResetCaptureValues();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::QuietMessages();
    return 0;
}
