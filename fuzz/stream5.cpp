// The fifth generation's stream: bytes appended to the ring in blocks as the reader thread
// hands them over, decoded backwards in one of the three modes and finished.

#include "core/LAData.h"
#include "core/capturescale.h"
#include "fuzzkit.h"

#include <cstdlib>

using namespace kel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static TLAData data(2000000);
    static TLADataBuff *buff = data.CreateBuffer(DeviceIdKMEFirst);
    using TDecode = void (TLADataBuff::*)(bool, int32_t);
    static const TDecode Decoders[] = {&TLADataBuff::Decode18ChStream,
                                       &TLADataBuff::Decode9ChStream,
                                       &TLADataBuff::Decode4ChStream};
    static const int32_t Periods[] = {4, 2, 1};

    fuzz::TFuzzInput in(Data, Size);
    const uint32_t mode = in.Below(3);
    const bool preview = in.Bool();
    const int32_t skip = int32_t(in.Below(8)) - 2;
    buff->SetCapacity(512 + in.Below(2048));
    const int64_t ring = int64_t(buff->Capacity()) * 8;
    const int64_t keep = in.Bool() ? ring : int64_t(in.Below(uint32_t(ring) * 9 / 8 + 1));
    const uint32_t block = 1 + in.Below(9000);
    buff->Clear();
    while (!in.Empty()) {
        const QByteArray bytes = in.Bytes(block);
        buff->AppendStreamData(reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
    }
    SamplePeriod = Periods[mode];
    buff->StreamKeepBytes = keep;
    (buff->*Decoders[mode])(preview, skip);
    buff->FinishCapture(buff->TriggerIndex, buff->Count);
    if (buff->Count < 0 || buff->Count > buff->Capacity() ||
        (buff->Count > 0 && (buff->TriggerIndex < 0 || buff->TriggerIndex >= buff->Count)))
        std::abort();
    // Decoded entries never go back in time.
    for (int32_t i = 1; i < buff->Count; ++i)
        if (buff->Times()[i] < buff->Times()[i - 1])
            std::abort();
    ResetCaptureValues();
    ResetCaptureScale();
    return 0;
}
