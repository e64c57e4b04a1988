#include "core/LAData.h"
#include "core/LAData_pieces.h"

#include <algorithm>
#include <cstring>

// Stream input of the fifth generation: the byte ring in the times array, its unwrapping and
// the final placement of the decoded entries. The backward decoders live in LAData_decode*.cpp.

namespace kel {

namespace {

constexpr int32_t PreviewEntries = 500;
constexpr int64_t PreviewTicks = 500000;

} // namespace

void TLADataBuff::AppendStreamData(const uint8_t *Buffer, int64_t ByteCount)
{
    ToBlockStart();
    auto *start = reinterpret_cast<uint8_t *>(FTimes);
    if (!start || !RingEnd || !Buffer || ByteCount <= 0)
        return;
    const int64_t ring = RingEnd - start;
    if (ring <= 0)
        return;
    if (ByteCount > ring) {
        // Only the newest ring-size bytes can survive; writing more would run past the ring.
        Buffer += ByteCount - ring;
        ByteCount = ring;
        RingWrapped = true;
    }
    const int64_t room = RingEnd - RingWritePos;
    if (ByteCount > room) {
        std::memcpy(RingWritePos, Buffer, size_t(room));
        std::memcpy(start, Buffer + room, size_t(ByteCount - room));
        RingWritePos = start + (ByteCount - room);
        RingWrapped = true;
    } else {
        std::memcpy(RingWritePos, Buffer, size_t(ByteCount));
        RingWritePos += ByteCount;
    }
}

int64_t TLADataBuff::UnwrapStream()
{
    ToBlockStart();
    auto *start = reinterpret_cast<uint8_t *>(FTimes);
    if (!start || !RingEnd || !RingWritePos)
        return 0;
    const int64_t ring = RingEnd - start;
    const int64_t keep = std::clamp<int64_t>(StreamKeepBytes, 0, ring);
    const int64_t written = RingWritePos - start;
    int64_t bytes = 0;
    if (written > keep) {
        std::memmove(start, RingWritePos - keep, size_t(keep));
        bytes = keep;
    } else if (RingWrapped && written < keep) {
        // The kept bytes are the ring's tail followed by its head. When the tail's source
        // reaches into where the head goes, two moves would overwrite it: rotate instead.
        const int64_t tail = keep - written;
        const int64_t tailFrom = ring - tail;
        if (tailFrom >= keep) {
            std::memmove(start + tail, start, size_t(written));
            std::memmove(start, start + tailFrom, size_t(tail));
        } else {
            std::rotate(start, start + tailFrom, RingEnd);
        }
        bytes = keep;
    } else {
        bytes = RingWrapped ? keep : written;
    }
    RingWritePos = start + std::max<int64_t>(bytes - 1, 0);
    return bytes;
}

void TLADataBuff::PlaceStreamTrigger(int32_t LastWrite, bool Preview)
{
    int32_t c = LastWrite + 1;
    int32_t b = FCapacity - 1;
    if (b - c < 1) {
        Count = 0;
        return;
    }
    int64_t *times = FTimes;
    int64_t *states = FStates;
    const int32_t none = FCapacity;
    // A marker can name an entry that was never written (the stream ended first).
    if (TriggerIndex != none)
        TriggerIndex = std::clamp(TriggerIndex, c, b);

    if (Preview && TriggerIndex == none) {
        const int64_t middle =
            int64_t(uint64_t(times[c]) + (uint64_t(times[b]) - uint64_t(times[c])) / 2);
        int32_t j = b;
        while (j > c && times[j] > middle)
            --j;
        TriggerIndex = j;
        if (times[j] < middle) {
            if (c > 0)
                --c;
            std::memmove(times + c, times + c + 1, size_t(j - c) * sizeof(int64_t));
            std::memmove(states + c, states + c + 1, size_t(j - c) * sizeof(int64_t));
            times[j] = middle;
        }
    }
    if (Preview) {
        const int32_t tr = TriggerIndex;
        c = std::max(tr - PreviewEntries, c);
        const int64_t low = times[tr] - PreviewTicks;
        for (int32_t k = tr; k >= c; --k) {
            if (times[k] <= low) {
                c = k;
                times[k] = low;
                break;
            }
        }
        b = std::min(b, tr + PreviewEntries);
        const int64_t high = times[tr] + PreviewTicks;
        for (int32_t k = tr; k <= b; ++k) {
            if (times[k] >= high) {
                b = k;
                if (times[k] > high) {
                    times[k] = high;
                    states[k] = states[k - 1];
                }
                break;
            }
        }
    }
    if (TriggerIndex == none)
        TriggerIndex = b;
    TriggerIndex = std::clamp(TriggerIndex, c, b);
    Count = b - c + 1;
    TriggerIndex -= c;
    // The entries stay where they were decoded. The finish rebases the times on the trigger;
    // done here, it has nothing left to do (times that span more than the 64-bit range wrap
    // instead of overflowing).
    const uint64_t base = uint64_t(times[c + TriggerIndex]);
    if (base != 0) {
        // A long capture in parts side by side, as its stream was decoded.
        const int64_t n = int64_t(b) - c + 1;
        const int32_t parts =
            StreamSplit.Pieces == 1 ? 1 : int32_t(std::clamp<int64_t>(n >> 19, 1, 64));
        streamdecode::ForEachPiece(parts, [&](int32_t k) {
            const int64_t from = c + n * k / parts;
            const int64_t to = c + n * (k + 1) / parts;
            for (int64_t i = from; i < to; ++i)
                times[i] = int64_t(uint64_t(times[i]) - base);
        });
    }
    SetOrigin(c);
}

} // namespace kel
