#include "core/LAData.h"
#include "core/LAData_pieces.h"
#include "core/memutils.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace kel {
namespace {

// Narrows the calling thread to the first processors of its mask for the scope's life.
class TAffinityScope
{
public:
    explicit TAffinityScope(int32_t Processors)
    {
        CPU_ZERO(&m_old);
        m_ok = sched_getaffinity(0, sizeof(m_old), &m_old) == 0;
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        int32_t taken = 0;
        for (int32_t cpu = 0; cpu < CPU_SETSIZE && taken < Processors; ++cpu)
            if (CPU_ISSET(cpu, &m_old)) {
                CPU_SET(cpu, &narrow);
                ++taken;
            }
        m_ok = m_ok && taken == Processors && sched_setaffinity(0, sizeof(narrow), &narrow) == 0;
    }
    ~TAffinityScope() { sched_setaffinity(0, sizeof(m_old), &m_old); }
    TAffinityScope(const TAffinityScope &) = delete;
    TAffinityScope &operator=(const TAffinityScope &) = delete;
    bool Ok() const { return m_ok; }

private:
    cpu_set_t m_old;
    bool m_ok = false;
};

TEST(StreamPieces, FollowTheProcessorsTheProcessMayUse)
{
    StreamSplit = {};
    const int64_t bytes = int64_t(512) << 20; // past the 64 MB a piece that may add pieces
    {
        TAffinityScope one(1);
        ASSERT_TRUE(one.Ok());
        EXPECT_EQ(UsableProcessorCount(), 1);
        EXPECT_TRUE(streamdecode::PieceStarts(bytes).empty()) << "one processor decodes whole";
        StreamSplit.Pieces = 4; // an explicit split still splits
        EXPECT_EQ(streamdecode::PieceStarts(bytes).size(), 8u);
        StreamSplit = {};
    }
    if (UsableProcessorCount() >= 2) {
        TAffinityScope two(2);
        ASSERT_TRUE(two.Ok());
        EXPECT_EQ(UsableProcessorCount(), 2);
        EXPECT_EQ(streamdecode::PieceStarts(int64_t(8) << 20).size(), 2u);
    }
}

TEST(StreamPieces, TheOwnSplitNeedsFreeProcessorsAndRestsAfterALoss)
{
    struct Case
    {
        int32_t Usable, Online, Running, Free;
    } cases[] = {
        {15, 15, 1, 15}, {15, 15, 8, 8}, {15, 15, 15, 1}, {15, 15, 40, 0},
        {4, 15, 1, 4},   {4, 15, 5, 2},  {4, 15, 15, 0},  {1, 1, 0, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(streamdecode::FreeProcessors(c.Usable, c.Online, c.Running), c.Free)
            << c.Usable << " " << c.Online << " " << c.Running;
    streamdecode::NoteSplit(2, 1);
    for (int32_t i = 0; i < streamdecode::SplitRestAfterLoss; ++i)
        EXPECT_EQ(streamdecode::SplitCores(), 0) << i;
}

} // namespace
} // namespace kel
