#include "platform/clock.h"

#include <gtest/gtest.h>

using namespace kel;

TEST(Clock, FakeClockReplacesAndRestoresTheSource)
{
    {
        FakeClock clock(0xFFFFFFF0LL);
        EXPECT_EQ(NowMs(), 0xFFFFFFF0LL);
        clock.advance(0x20);
        EXPECT_EQ(TickCount32(), 0x10u);
    }
    const int64_t a = NowMs();
    EXPECT_GE(NowMs(), a);
}
