// The fifth generation's stream: bytes appended to the ring in blocks as the reader thread
// hands them over, decoded backwards in one of the three modes and finished, once through the
// fast paths, once byte by byte and once in pieces: all give the same capture.

#include "core/LAData.h"
#include "core/capturescale.h"
#include "fuzzkit.h"

#include <cstdlib>
#include <vector>

using namespace kel;

namespace {

struct TCapture
{
    int32_t Count = 0;
    int32_t Trigger = 0;
    std::vector<int64_t> Times;
    std::vector<int64_t> States;
    bool operator==(const TCapture &) const = default;
};

} // namespace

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
    const int64_t capacity = 512 + in.Below(2048);
    const bool wholeRing = in.Bool();
    const uint32_t keepDraw = in.Below(UINT32_MAX);
    const uint32_t block = 1 + in.Below(9000);
    std::vector<QByteArray> blocks;
    while (!in.Empty())
        blocks.push_back(in.Bytes(block));

    const auto run = [&](bool Fast) {
        StreamFastPaths = Fast;
        buff->SetCapacity(capacity);
        const int64_t ring = int64_t(buff->Capacity()) * 8;
        const int64_t keep = wholeRing ? ring : int64_t(keepDraw % (uint32_t(ring) * 9 / 8 + 1));
        buff->Clear();
        for (const QByteArray &bytes : blocks)
            buff->AppendStreamData(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                   bytes.size());
        SamplePeriod = Periods[mode];
        buff->StreamKeepBytes = keep;
        (buff->*Decoders[mode])(preview, skip);
        buff->FinishCapture(buff->TriggerIndex, buff->Count);
        if (buff->Count < 0 || buff->Count > buff->Capacity() ||
            (buff->Count > 0 && (buff->TriggerIndex < 0 || buff->TriggerIndex >= buff->Count)))
            std::abort();
        // Decoded entries never go back in time.
        for (int32_t i = 1; i < buff->Count; ++i)
            if (buff->GetTime(i) < buff->GetTime(i - 1))
                std::abort();
        TCapture c{buff->Count, buff->TriggerIndex, {}, {}};
        c.Times.assign(buff->Times(), buff->Times() + buff->Count);
        c.States.assign(buff->States(), buff->States() + buff->Count);
        return c;
    };
    const TCapture fast = run(true);
    const TCapture serial = run(false);
    // Pieces of a few bytes with short join windows, one after another.
    StreamSplit = {int32_t(2 + Size % 7), 1, int64_t(4 + Size * 31 % 200), false};
    const TCapture split = run(true);
    const bool joined = StreamPiecesWritten >= 0;
    StreamSplit = {};
    StreamFastPaths = true;
    if (!(fast == serial) || !(split == serial) || !joined)
        std::abort();
    ResetCaptureValues();
    ResetCaptureScale();
    return 0;
}
