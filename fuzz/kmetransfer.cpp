// Fifth-generation device data: a transfer split into its blocks (the stream bytes handed on
// must lie inside the transfer, in order), its status packet and state, and the chip
// configuration block of the identity check.

#include "acquisition/kmeident.h"
#include "acquisition/kmestatus.h"
#include "fuzzkit.h"

#include <cstdlib>

using namespace kel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size >= KMEChipConfigSize) {
        uint8_t block[KMEChipConfigSize];
        std::memcpy(block, Data, sizeof block);
        QString revision;
        uint64_t serial = 0;
        if (KMEChipIdentity(block, revision, serial) && (serial == 0 || revision.isEmpty()))
            std::abort();
    }
    if (Size >= KMEStatusSize) {
        const TKMEStatusPacket status = DecodeKMEStatus(Data);
        uint8_t triggered = 0;
        (void)KMEStateOf(status.Flags, Data[0] & 1, Data[1] % 101, Data[2] & 1, triggered);
        (void)KMEFirmwareText(uint16_t(status.Counter));
    }
    const uint8_t *next = Data;
    int64_t handed = 0;
    const int64_t total =
        SplitKMETransfer(Data, uint32_t(Size), [&](const uint8_t *Bytes, int64_t Count) {
            if (Count < 0 || Bytes < next || Bytes + Count > Data + Size)
                std::abort();
            next = Bytes + Count;
            handed += Count;
        });
    if (total != handed || total > int64_t(Size))
        std::abort();
    return 0;
}
