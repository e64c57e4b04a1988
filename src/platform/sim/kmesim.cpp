#include "platform/sim/kmesim.h"

#include <algorithm>

namespace kel {

namespace {
constexpr uint32_t BlockSize = 4096, HeaderSize = 8, BlockData = BlockSize - HeaderSize;

void PutStatus(uint8_t *At, uint8_t Flags, uint32_t StreamCount, uint32_t Counter)
{
    At[0] = Flags;
    At[1] = uint8_t(StreamCount);
    At[2] = uint8_t(StreamCount >> 8);
    At[3] = uint8_t(StreamCount >> 16);
    At[4] = uint8_t((StreamCount >> 24) & 7);
    At[5] = uint8_t(Counter);
    At[6] = uint8_t(Counter >> 8);
    At[7] = uint8_t((Counter >> 16) & 3);
}
} // namespace

std::vector<std::vector<uint8_t>> KMEStreamTransfers(const std::vector<uint8_t> &Stream,
                                                     uint8_t Flags, uint32_t TransferSize)
{
    const uint32_t blocksPerTransfer = std::max(1u, TransferSize / BlockSize);
    const size_t total = Stream.size() & ~size_t(3);
    std::vector<std::vector<uint8_t>> transfers;
    size_t at = 0;
    while (at < total) {
        std::vector<uint8_t> transfer;
        const size_t end = std::min<size_t>(total, at + size_t(blocksPerTransfer) * BlockData);
        for (uint32_t b = 0; b < blocksPerTransfer && at < total; ++b) {
            const size_t n = std::min<size_t>(BlockData, total - at);
            const size_t start = transfer.size();
            transfer.resize(start + HeaderSize + n);
            PutStatus(transfer.data() + start, Flags, uint32_t(end / 4), 0);
            std::copy_n(Stream.begin() + long(at), n, transfer.begin() + long(start + HeaderSize));
            at += n;
        }
        transfers.push_back(std::move(transfer));
    }
    return transfers;
}

std::vector<uint8_t> KMEStatusTransfer(uint8_t Flags, uint32_t StreamCount, uint32_t Counter)
{
    std::vector<uint8_t> t(9, 0);
    PutStatus(t.data(), Flags, StreamCount, Counter);
    return t;
}

} // namespace kel
