#include "platform/power.h"

#include <gtest/gtest.h>
#include <vector>

namespace kel::test {
namespace {

TEST(PowerWatcher, SleepAndResumeBecomeTheMainFormsNotices)
{
    TPowerWatcher w;
    std::vector<int32_t> notices;
    w.OnNotice = [&](int32_t N) { notices.push_back(N); };
    w.PrepareForSleep(true);
    w.PrepareForSleep(false);
    EXPECT_EQ(notices, (std::vector<int32_t>{4, 18}));
    // Blocking works with or without a system bus, and can be lifted again.
    w.SetSleepBlocked(true);
    EXPECT_TRUE(w.SleepBlocked());
    w.SetSleepBlocked(false);
    EXPECT_FALSE(w.SleepBlocked());
}

} // namespace
} // namespace kel::test
