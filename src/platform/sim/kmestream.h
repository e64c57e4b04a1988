#pragma once

#include "platform/exception.h"

#include <cstdint>
#include <vector>

namespace kel {

// A sample list that the compressed stream of the chosen mode cannot express.
class EStreamEncode : public Exception
{
public:
    using Exception::Exception;
};

// From Time (in samples) on, the channels hold State (one bit per channel, lowest first).
struct TKMEStreamSample
{
    int64_t Time = 0;
    uint32_t State = 0;
    bool operator==(const TKMEStreamSample &) const = default;
};

using TKMESamples = std::vector<TKMEStreamSample>;

// The analyser's side of the fifth generation's compressed transition stream: the samples,
// oldest first with rising times, become the bytes the analyser sends, in stream order.
// TriggerIndex names the sample whose entry the stream marks as the trigger (-1: none).
//
// The host's decoder turns the stream back into one entry per sample whose state differs from
// the sample before it, timed relative to the newest sample; the newest sample always stays an
// entry of its own (it marks the end of the capture) and nothing merges into the trigger.
// Where a mode needs extra samples to fill its byte groups, they repeat the state in force.
//
// The 18-channel stream expresses every list. The 9-channel stream cannot hold every pattern
// of samples one tick apart, and the 4-channel stream needs the newest and the oldest sample
// alone in their clocks of four when the neighbouring samples are closer; both throw
// EStreamEncode for a list they cannot express.
std::vector<uint8_t> EncodeKMEStream18(const TKMESamples &Samples, int32_t TriggerIndex);
std::vector<uint8_t> EncodeKMEStream9(const TKMESamples &Samples, int32_t TriggerIndex);
std::vector<uint8_t> EncodeKMEStream4(const TKMESamples &Samples, int32_t TriggerIndex);

} // namespace kel
