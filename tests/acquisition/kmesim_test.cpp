#include "acquisition/kmestatus.h"
#include "acquisition/rdthread.h"
#include "core/LAData.h"
#include "platform/d3xx/simd3xx.h"
#include "platform/sim/kmesim.h"
#include "platform/sim/kmestream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

using namespace kel;
using namespace kel::d3xx;

// The simulated analyser's transfers pass the bridge and the reader thread into the capture
// store's ring, and the 18-channel decoder gives back the samples.
TEST(KmeSim, StreamedTransfersDecodeToTheSentSamples)
{
    std::mt19937_64 rng(5);
    TKMESamples samples;
    int64_t t = 0;
    for (int i = 0; i < 20000; ++i) {
        samples.push_back({t, uint32_t(rng() & 0x3FFFF)});
        t += 1 + int64_t(rng() % 50);
    }
    const int32_t trigger = 10000;
    // The analyser streams whole words: extend the capture until its stream is one.
    std::vector<uint8_t> stream = EncodeKMEStream18(samples, trigger);
    while (stream.size() % 4 != 0) {
        samples.push_back({t, uint32_t(rng() & 0x3FFFF)});
        t += 1 + int64_t(rng() % 50);
        stream = EncodeKMEStream18(samples, trigger);
    }
    const auto transfers = KMEStreamTransfers(stream, 0x22, 4 * KMEBlockSize);
    ASSERT_GT(transfers.size(), 1u);

    TLAData data{2000000};
    TLADataBuff *store = data.CreateBuffer(DeviceIdKMEFirst);
    ASSERT_EQ(store->SetCapacity(100000), 100000);
    store->Clear();

    TSimD3XX lib;
    lib.AddDevice("1");
    FT_HANDLE h = 0;
    ASSERT_EQ(lib.FT_Create("1", h), FT_OK);
    std::mutex mutex;
    int64_t received = 0;
    TKMEStatusPacket last;
    {
        auto reader = std::make_unique<TRdThread>(lib, h);
        reader->SetCallback([&](const uint8_t *Buffer, uint32_t Count) {
            if (Count < 12)
                return;
            const int64_t n = SplitKMETransfer(
                Buffer, Count, [&](const uint8_t *p, int64_t k) { store->AppendStreamData(p, k); });
            std::lock_guard lock(mutex);
            last = DecodeKMEStatus(Buffer);
            received += n;
        });
        ASSERT_TRUE(reader->StartReading());
        for (const auto &tr : transfers)
            lib.Feed("1", tr);
        for (int i = 0; i < 4000; ++i) {
            {
                std::lock_guard lock(mutex);
                if (received == int64_t(stream.size()))
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        reader->StopReading();
    }
    ASSERT_EQ(received, int64_t(stream.size()));
    EXPECT_EQ(last.Flags, 0x22);
    EXPECT_EQ(last.StreamCount % (1u << 27), uint32_t(stream.size() / 4) % (1u << 27));

    // The same stream handed over in one piece is the reference.
    TLAData other{2000000};
    TLADataBuff *direct = other.CreateBuffer(DeviceIdKMEFirst);
    ASSERT_EQ(direct->SetCapacity(100000), 100000);
    direct->Clear();
    direct->AppendStreamData(stream.data(), int64_t(stream.size()));
    ASSERT_FALSE(store->RingWrapped);
    for (TLADataBuff *b : {store, direct}) {
        b->StreamKeepBytes = int64_t(b->Capacity()) * 7;
        b->Decode18ChStream(false, 0);
    }
    ASSERT_GT(store->Count, int32_t(samples.size()) / 2);
    ASSERT_EQ(store->Count, direct->Count);
    EXPECT_EQ(store->TriggerIndex, direct->TriggerIndex);
    for (int32_t i = 0; i < store->Count; ++i)
        ASSERT_EQ(store->States()[i], direct->States()[i]) << i;
    EXPECT_EQ(store->States()[store->Count - 1], samples.back().State);

    const auto status = KMEStatusTransfer(0x04, 12, 0x3FFFF);
    ASSERT_EQ(status.size(), 9u);
    EXPECT_EQ(DecodeKMEStatus(status.data()).Counter, 0x3FFFFu);
}
