/*
 * Checks the channel header: its grid is laid out only once both probes and pods are known, its
 * size follows the grid, and live levels arrive by message. The tests reset the shared shell
 * globals first, so earlier state cannot leak in.
 */
#include "windows/ChanSelhdr.h"

#include "core/kmmessages.h"
#include "core/shellglobals.h"

#include <gtest/gtest.h>
#include <memory>

namespace kel {
namespace {

TEST(ChannelHeader, SizesToItsGridAndShowsTheLiveLevels)
{
    ResetShellGlobals();
    TChanSelHdr1 hdr;
    hdr.Setprobes(9);
    EXPECT_FALSE(hdr.PodGrid1->LaidOut()); // no pods yet: no channels
    hdr.SetPods(2);
    // Nine probes on each of two pods make 18 channels.
    EXPECT_EQ(hdr.PodGrid1->ChannelCount, 18);
    ASSERT_TRUE(hdr.PodGrid1->LaidOut());
    EXPECT_EQ(hdr.Panel3->width(), 160 + hdr.PodGrid1->width());
    EXPECT_EQ(hdr.Panel3->height(), hdr.PodGrid1->height());
    EXPECT_EQ(hdr.size(), hdr.Panel3->size());

    LiveLevelMask = 0x5;
    TMessage levels = MakeMessage(WM_KM_CHANNELLEVELS, 0x5);
    hdr.DispatchNotify(levels);
    EXPECT_EQ(hdr.PodGrid1->LevelMask, 0x5);
    ResetShellGlobals();
}

TEST(ChannelHeader, OnlyTheReceiverClearsTheReceiverWhenDestroyed)
{
    ResetShellGlobals();
    auto receiver = std::make_unique<TChanSelHdr1>();
    auto other = std::make_unique<TChanSelHdr1>();
    LiveLevelsReceiver = receiver.get();
    // Destroying a header that is not the receiver must leave the global alone.
    other.reset();
    EXPECT_EQ(LiveLevelsReceiver.data(), receiver.get());
    receiver.reset();
    EXPECT_EQ(LiveLevelsReceiver.data(), nullptr);
}

} // namespace
} // namespace kel
