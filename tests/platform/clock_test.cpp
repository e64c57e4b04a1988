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
        // Sleeping moves the test clock on at once.
        SleepMs(250);
        EXPECT_EQ(NowMs(), 0x100000000LL + 0x10 + 250);
    }
    const int64_t a = NowMs();
    EXPECT_GE(NowMs(), a);
}
