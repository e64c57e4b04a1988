#include "core/LAData.h"
#include "core/capturescale.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace kel;

namespace {

// The byte ring of the fifth generation's stream input, checked against a model that keeps
// every byte ever appended.
class StreamRing : public testing::Test
{
protected:
    void SetUp() override
    {
        buff = data.CreateBuffer(DeviceIdKMEFirst);
        ASSERT_NE(buff, nullptr);
        ASSERT_EQ(buff->SetCapacity(512), 512);
    }
    void TearDown() override
    {
        ResetCaptureValues();
        ResetCaptureScale();
    }

    int64_t ring() const { return int64_t(buff->Capacity()) * 8; }
    const uint8_t *start() const { return reinterpret_cast<const uint8_t *>(buff->Times()); }
    void append(int64_t n)
    {
        std::vector<uint8_t> block(static_cast<size_t>(n));
        for (auto &b : block)
            b = uint8_t(next++ * 7 + 3);
        buff->AppendStreamData(block.data(), n);
        all.insert(all.end(), block.begin(), block.end());
    }
    // The newest bytes that the ring can still hold and the keep length allows.
    std::vector<uint8_t> expectedKept(int64_t keep) const
    {
        const int64_t n = std::min({std::max<int64_t>(keep, 0), ring(), int64_t(all.size())});
        return {all.end() - n, all.end()};
    }

    TLAData data{2000000};
    TLADataBuff *buff = nullptr;
    std::vector<uint8_t> all;
    uint32_t next = 0;
};

} // namespace

TEST_F(StreamRing, BlockEndingAtTheRingEndWrapsOnlyWithTheNext)
{
    append(ring() - 100);
    append(100);
    EXPECT_FALSE(buff->RingWrapped);
    EXPECT_EQ(buff->RingWritePos, buff->RingEnd);
    append(1);
    EXPECT_TRUE(buff->RingWrapped);
    EXPECT_EQ(buff->RingWritePos, start() + 1);
    EXPECT_EQ(start()[0], all.back());
}

TEST_F(StreamRing, BlockLargerThanTheRingKeepsItsNewestBytes)
{
    append(10);
    append(ring() * 3 + 5);
    EXPECT_EQ(buff->RingWritePos, start() + 10);
    buff->StreamKeepBytes = ring();
    ASSERT_EQ(buff->UnwrapStream(), ring());
    EXPECT_EQ(std::vector<uint8_t>(start(), start() + ring()), expectedKept(ring()));
}

TEST_F(StreamRing, UnwrapKeepsTheNewestBytesInStreamOrder)
{
    struct Case
    {
        const char *name;
        std::vector<int64_t> blocks; // in eighths of the ring
        int64_t keep;                // in eighths of the ring
    };
    // Eighths plus a few bytes, so that no case lines up with the ring end by accident.
    const Case cases[] = {
        {"fewer bytes than kept", {1, 2}, 7},
        {"more bytes than kept, no wrap", {3, 3}, 4},
        {"wrapped, kept part starts before the ring end", {5, 5}, 4},
        {"wrapped, kept part overlaps where its head goes", {6, 3}, 7},
        {"wrapped, written since the wrap more than kept", {7, 6}, 2},
        {"keep length beyond the ring", {6, 6}, 20},
        {"nothing kept", {3}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        all.clear();
        for (const int64_t eighths : c.blocks)
            append(ring() * eighths / 8 + 3);
        const int64_t keep = ring() * c.keep / 8 + 1;
        buff->StreamKeepBytes = c.keep == 0 ? 0 : keep;
        const std::vector<uint8_t> want = expectedKept(buff->StreamKeepBytes);
        ASSERT_EQ(buff->UnwrapStream(), int64_t(want.size()));
        EXPECT_EQ(std::vector<uint8_t>(start(), start() + want.size()), want);
        if (!want.empty()) {
            EXPECT_EQ(buff->RingWritePos, start() + want.size() - 1);
        }
    }
}

TEST_F(StreamRing, RandomBlocksAgreeWithTheModel)
{
    std::mt19937 rng(17);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        buff->Clear();
        all.clear();
        const int blocks = int(rng() % 12);
        for (int i = 0; i < blocks; ++i)
            append(rng() % 4 == 0 ? rng() % (ring() * 2) : rng() % 600);
        buff->StreamKeepBytes = rng() % (ring() + ring() / 2);
        const std::vector<uint8_t> want = expectedKept(buff->StreamKeepBytes);
        ASSERT_EQ(buff->UnwrapStream(), int64_t(want.size()));
        EXPECT_EQ(std::vector<uint8_t>(start(), start() + want.size()), want);
    }
}

TEST_F(StreamRing, FinishWithoutEntriesClearsAndTellsTheWatcher)
{
    int changes = 0;
    buff->OnChanged = [&](TLADataBuff &) { ++changes; };
    buff->Count = 3;
    buff->Valid = true;
    CaptureSpan = 99;
    buff->FinishCapture(0, 0);
    EXPECT_EQ(buff->Count, 0);
    EXPECT_FALSE(buff->Valid);
    EXPECT_EQ(CaptureSpan, 0);
    EXPECT_EQ(changes, 1);
    buff->FinishCapture(0, buff->Capacity() + 1);
    EXPECT_EQ(changes, 2);
}
