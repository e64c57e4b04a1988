#include "core/LAData.h"
#include "core/memutils.h"

#include <gtest/gtest.h>

using namespace kel;

namespace {

constexpr uint64_t GiB = uint64_t(1) << 30;

// Installs a machine of the given sizes for the lifetime of the object.
struct MachineSizes
{
    MachineSizes(uint64_t phys, uint64_t virt, bool have = true)
    {
        SetMemoryStatusSource([=](TMemoryStatus &s) {
            s.TotalPhys = phys;
            s.TotalVirtual = virt;
            return have;
        });
        RefreshMemoryInfo();
    }
    ~MachineSizes()
    {
        SetMemoryStatusSource({});
        RefreshMemoryInfo();
    }
};

} // namespace

TEST(MemUtils, ParsesMeminfo)
{
    const char *text = "MemTotal:        8000000 kB\n"
                       "MemFree:          100000 kB\n"
                       "MemAvailable:    2000000 kB\n"
                       "SwapTotal:       1000000 kB\n"
                       "SwapFree:         500000 kB\n";
    TMemoryStatus s;
    ASSERT_TRUE(ParseMeminfo(text, s));
    EXPECT_EQ(s.TotalPhys, 8000000ull * 1024);
    EXPECT_EQ(s.AvailPhys, 2000000ull * 1024);
    EXPECT_EQ(s.TotalPageFile, 9000000ull * 1024);
    EXPECT_EQ(s.AvailPageFile, 2500000ull * 1024);
    EXPECT_EQ(s.MemoryLoad, 75u);
    EXPECT_FALSE(ParseMeminfo("SwapTotal: 5 kB\n", s));
}

TEST(MemUtils, SystemStatusIsRead)
{
    RefreshMemoryInfo();
    ASSERT_TRUE(MemoryInfo.HaveStatus);
    EXPECT_GT(MemoryInfo.Status.TotalPhys, 0u);
    EXPECT_GT(MemoryInfo.Status.TotalVirtual, MemoryInfo.Status.AvailVirtual);
    EXPECT_GT(MemoryInfo.PageSize, 0u);
}

TEST(MemUtils, CommitShrinkKeepsDataAndOnePageBeyond)
{
    const uint64_t page = MemoryInfo.PageSize;
    const uint64_t size = 64 * page;
    auto *base = static_cast<uint8_t *>(ReserveVirtualBlock(size));
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(CommitVirtualRange(base, size, 0, int64_t(size)));
    for (uint64_t i = 0; i < size; i += page)
        base[i] = 0x5A;
    // An unaligned end keeps the page that holds it; an aligned end keeps one page more.
    const int64_t unaligned = int64_t(20 * page + 100);
    ASSERT_TRUE(CommitVirtualRange(base, size, int64_t(size), unaligned));
    EXPECT_EQ(base[20 * page], 0x5A);
    const int64_t aligned = int64_t(10 * page);
    ASSERT_TRUE(CommitVirtualRange(base, size, unaligned, aligned));
    EXPECT_EQ(base[10 * page], 0x5A);
    // Growing again gives usable pages; the released ones come back empty.
    ASSERT_TRUE(CommitVirtualRange(base, size, aligned, int64_t(size)));
    EXPECT_EQ(base[0], 0x5A);
    EXPECT_EQ(base[9 * page], 0x5A);
    EXPECT_EQ(base[11 * page], 0);
    EXPECT_EQ(base[21 * page], 0);
    ASSERT_TRUE(CommitVirtualRange(base, size, int64_t(size), 0));
    EXPECT_TRUE(CommitVirtualRange(nullptr, size, 0, 100));
    ReleaseVirtualBlock(base);
    ReleaseVirtualBlock(nullptr);
}

TEST(CaptureMemory, BlockSizeFollowsMachineSize)
{
    struct Case
    {
        uint64_t phys, virt;
        bool have;
        uint64_t bytes;
    } cases[] = {
        {4 * GiB, 2 * GiB, true, 200000000},
        {8 * GiB, 8 * GiB, true, 800000000},
        {16 * GiB, uint64_t(1) << 47, true, 800000000},
        {3 * GiB, 64 * GiB, true, 400000000},
        {0xA0000000ull, 64 * GiB, true, 200000000},
        {0x60000000ull, 64 * GiB, true, 80000000},
        {64 * GiB, 64 * GiB, false, 80000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.phys << " / " << c.virt);
        MachineSizes machine(c.phys, c.virt, c.have);
        TLAData data;
        EXPECT_EQ(data.ReservedSize(), c.bytes);
        EXPECT_NE(data.TimesBlock(), nullptr);
    }
}

TEST(CaptureMemory, ReservationShrinksByTenthsUntilBothBlocksFit)
{
    SetReservationLimit(150000000);
    {
        TLAData data(80000000);
        EXPECT_EQ(data.ReservedSize(), 72000000u);
    }
    SetReservationLimit(3000000);
    {
        TLAData data(80000000);
        EXPECT_EQ(data.ReservedSize(), 0u);
        EXPECT_EQ(data.TimesBlock(), nullptr);
        EXPECT_EQ(data.StatesBlock(), nullptr);
    }
    SetReservationLimit(0);
}
