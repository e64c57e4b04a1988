#include "platform/d3xx/simd3xx.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::d3xx;

namespace {
// A library whose string descriptor is a given byte block.
class TBlockD3XX : public TSimD3XX
{
public:
    std::vector<uint8_t> Block;
    FT_STATUS Result = FT_OK;
    FT_STATUS FT_GetStringDescriptor(FT_HANDLE, uint8_t, uint8_t *Buffer, uint32_t Length,
                                     uint32_t &Transferred) override
    {
        std::copy_n(Block.begin(), std::min<size_t>(Block.size(), Length), Buffer);
        Transferred = uint32_t(Block.size());
        return Result;
    }
};
} // namespace

TEST(FTD3XX, StringDescriptorTextEndsAtTheDescriptorLength)
{
    TBlockD3XX lib;
    QString text = "stale";
    // Length 8: three characters; the fourth character lies beyond the length.
    lib.Block = {8, 3, 'K', 0, 'M', 0, 'E', 0, 'X', 0};
    GetStringDescriptorText(lib, 1, 1, text);
    EXPECT_EQ(text, "KME");

    lib.Block = {0, 3, 'K', 0};
    GetStringDescriptorText(lib, 1, 1, text);
    EXPECT_TRUE(text.isEmpty());

    lib.Block = {8, 3, 'K', 0, 'M', 0, 'E', 0};
    lib.Result = FT_IO_ERROR;
    text = "stale";
    GetStringDescriptorText(lib, 1, 1, text);
    EXPECT_TRUE(text.isEmpty());

    // The largest length stays inside the block and an odd length drops its half character.
    lib.Result = FT_OK;
    lib.Block.assign(516, 'a');
    lib.Block[0] = 255;
    GetStringDescriptorText(lib, 1, 1, text);
    EXPECT_EQ(text.size(), 126);
}

TEST(FTD3XX, SimulatedDeviceStringsAndQueuedReads)
{
    TSimD3XX lib;
    lib.AddDevice("000000012345", {"Kelmorat", "KME18"});
    FT_HANDLE h = 0, other = 0;
    ASSERT_FALSE(FTFailed(lib.FT_Create("000000012345", h)));
    EXPECT_TRUE(FTFailed(lib.FT_Create("000000012345", other))); // already open
    EXPECT_EQ(lib.FT_Create("missing", other), FT_DEVICE_NOT_FOUND);

    QString text;
    GetStringDescriptorText(lib, h, 2, text);
    EXPECT_EQ(text, "KME18");

    TEventGroup group;
    TFTEvent ev(group);
    TFTOverlapped ov;
    ov.Event = &ev;
    ASSERT_EQ(lib.FT_InitializeOverlapped(h, ov), FT_OK);
    std::vector<uint8_t> buf(4);
    uint32_t n = 0;
    EXPECT_EQ(lib.FT_ReadPipe(h, TSimD3XX::InPipe, buf.data(), 4, n, &ov), FT_IO_PENDING);
    EXPECT_EQ(lib.FT_GetOverlappedResult(h, ov, n, false), FT_IO_INCOMPLETE);
    lib.Feed("000000012345", {1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_EQ(lib.FT_GetOverlappedResult(h, ov, n, false), FT_OK);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(buf, (std::vector<uint8_t>{1, 2, 3, 4}));

    // The rest of the block completes the next read; an aborted read no longer takes data.
    EXPECT_EQ(lib.FT_ReadPipe(h, TSimD3XX::InPipe, buf.data(), 4, n, &ov), FT_IO_PENDING);
    EXPECT_EQ(lib.FT_GetOverlappedResult(h, ov, n, true), FT_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(lib.FT_ReadPipe(h, TSimD3XX::InPipe, buf.data(), 4, n, &ov), FT_IO_PENDING);
    EXPECT_EQ(lib.FT_AbortPipe(h, TSimD3XX::InPipe), FT_OK);
    EXPECT_EQ(lib.FT_GetOverlappedResult(h, ov, n, false), FT_ABORTED);
    EXPECT_EQ(lib.PendingReads("000000012345"), 0u);

    const uint8_t words[] = {0xCC, 0x00};
    EXPECT_EQ(lib.FT_WritePipe(h, 0x02, words, 2, n), FT_OK);
    EXPECT_EQ(lib.Written("000000012345", 0x02), (std::vector<uint8_t>{0xCC, 0x00}));
    EXPECT_EQ(lib.FT_Close(h), FT_OK);
    EXPECT_EQ(lib.FT_ReadPipe(h, TSimD3XX::InPipe, buf.data(), 4, n, &ov), FT_INVALID_HANDLE);
}

TEST(FTD3XX, EventsWaitTogetherAndResetAutomatically)
{
    TEventGroup group;
    TFTEvent a(group), b(group);
    EXPECT_EQ(WaitForAnyEvent({&a, nullptr, &b}, 0), -1);
    b.Set();
    EXPECT_EQ(WaitForAnyEvent({&a, nullptr, &b}, 0), 2);
    EXPECT_EQ(WaitForAnyEvent({&a, nullptr, &b}, 0), -1);
    a.Set();
    b.Set();
    EXPECT_EQ(WaitForAnyEvent({&a, &b}, 0), 0);
    b.Reset();
    EXPECT_FALSE(b.Wait(0));
}
