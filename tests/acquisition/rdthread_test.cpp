#include "acquisition/rdthread.h"
#include "platform/d3xx/simd3xx.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

using namespace kel;
using namespace kel::d3xx;

namespace {
const QString Serial = "000000000042";

class RdThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib.AddDevice(Serial);
        ASSERT_EQ(lib.FT_Create(Serial, handle), FT_OK);
        reader = std::make_unique<TRdThread>(lib, handle);
    }
    void Listen()
    {
        reader->SetCallback([this](const uint8_t *Buffer, uint32_t Count) {
            std::lock_guard lock(mutex);
            blocks.emplace_back(Buffer, Buffer + Count);
        });
    }
    // Waits for a condition the reader thread brings about; the limit only guards a hang.
    template <class F> bool Eventually(F Done)
    {
        for (int i = 0; i < 2000; ++i) {
            if (Done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Done();
    }
    std::vector<std::vector<uint8_t>> Blocks()
    {
        std::lock_guard lock(mutex);
        return blocks;
    }
    bool Delivered(size_t N)
    {
        return Eventually([&] { return Blocks().size() >= N; });
    }
    bool Requeued()
    {
        return Eventually([&] { return lib.PendingReads(Serial) == TRdThread::SlotCount; });
    }

    TSimD3XX lib;
    FT_HANDLE handle = 0;
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> blocks;
    std::unique_ptr<TRdThread> reader; // ends before what its callback touches
};
} // namespace

TEST_F(RdThreadTest, DeliversBlocksInQueueOrderAndKeepsEightReadsQueued)
{
    Listen();
    ASSERT_TRUE(reader->StartReading());
    EXPECT_EQ(lib.PendingReads(Serial), TRdThread::SlotCount);
    // More blocks than slots: the later ones only arrive when the slots were queued again.
    std::vector<std::vector<uint8_t>> sent;
    for (uint8_t i = 0; i < 20; ++i)
        sent.push_back(std::vector<uint8_t>(size_t(i) * 1000 + 1, i));
    sent.push_back(std::vector<uint8_t>(TRdThread::BufferSize, 0xAB));
    for (const auto &b : sent)
        lib.Feed(Serial, b);
    ASSERT_TRUE(Delivered(sent.size()));
    EXPECT_EQ(Blocks(), sent);
    EXPECT_TRUE(Requeued());
}

TEST_F(RdThreadTest, FailedReadIsSkippedAndItsSlotQueuedAgain)
{
    Listen();
    ASSERT_TRUE(reader->StartReading());
    lib.FailNextRead(Serial, FT_IO_ERROR);
    lib.Feed(Serial, {1, 2});
    lib.Feed(Serial, {3});
    ASSERT_TRUE(Delivered(2));
    EXPECT_EQ(Blocks(), (std::vector<std::vector<uint8_t>>{{1, 2}, {3}}));
    EXPECT_TRUE(Requeued());
}

TEST_F(RdThreadTest, WithoutCallbackDataIsDroppedAndReadsQueuedAgain)
{
    ASSERT_TRUE(reader->StartReading());
    for (int i = 0; i < 10; ++i)
        lib.Feed(Serial, {uint8_t(i)});
    EXPECT_TRUE(Requeued());
}

TEST_F(RdThreadTest, SecondStartQueuesAllReadsAgainFromSlotZero)
{
    Listen();
    ASSERT_TRUE(reader->StartReading());
    lib.Feed(Serial, {1});
    ASSERT_TRUE(Delivered(1));
    ASSERT_TRUE(reader->StartReading());
    EXPECT_EQ(lib.PendingReads(Serial), TRdThread::SlotCount);
    for (uint8_t i = 2; i < 12; ++i)
        lib.Feed(Serial, {i});
    ASSERT_TRUE(Delivered(11));
    const auto got = Blocks();
    for (uint8_t i = 0; i < 11; ++i)
        EXPECT_EQ(got[i], std::vector<uint8_t>{uint8_t(i + 1)});
}

TEST_F(RdThreadTest, StopEndsTheThreadAndReleasesThePipe)
{
    // Stopping before any start is acknowledged as well.
    EXPECT_TRUE(reader->StopReading());
    EXPECT_EQ(reader->Handle(), 0u);
    reader->Terminate();
    reader->WaitFor();

    reader = std::make_unique<TRdThread>(lib, handle);
    Listen();
    ASSERT_TRUE(reader->StartReading());
    EXPECT_TRUE(reader->StopReading());
    EXPECT_EQ(lib.PendingReads(Serial), 0u);
    EXPECT_FALSE(reader->Running());
    // Data after the stop reaches nobody.
    lib.Feed(Serial, {9});
    reader.reset();
    EXPECT_TRUE(Blocks().empty());
}

TEST_F(RdThreadTest, DestroyingWhileReadingCancelsTheQueuedReads)
{
    Listen();
    ASSERT_TRUE(reader->StartReading());
    reader.reset();
    EXPECT_EQ(lib.PendingReads(Serial), 0u);
    lib.Feed(Serial, {1}); // no buffer of the freed reader is written
    EXPECT_TRUE(Blocks().empty());
}

TEST_F(RdThreadTest, StopWithoutAcknowledgementWaitsForTheBusyReaderBeforeReleasing)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> inCallback = false;
    reader->SetCallback([&](const uint8_t *, uint32_t) {
        inCallback = true;
        released.wait();
    });
    ASSERT_TRUE(reader->StartReading());
    lib.Feed(Serial, {1});
    ASSERT_TRUE(Eventually([&] { return inCallback.load(); }));
    // The callback only returns once the stop gave up on the acknowledgement.
    std::thread helper([&] {
        Eventually([&] { return reader->Terminated(); });
        release.set_value();
    });
    EXPECT_FALSE(reader->StopReading());
    helper.join();
    EXPECT_EQ(reader->Handle(), 0u);
    EXPECT_EQ(lib.PendingReads(Serial), 0u);
}
