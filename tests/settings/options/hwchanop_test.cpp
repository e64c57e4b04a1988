// The channel options frame: IDs, skew and filter of one or several channels.

#include "settings/options/hwchanop.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace kel {
namespace {

// Exercises the channel list, the ID field and the skew slider of the channel options frame on a
// plain record of 12 channels, without a driver. The helpers send real list clicks and wheel
// events, and the checks compare the frame's edit copy with the record, which changes on Apply.
// The frame points into the record, so the record is declared first and outlives it. A separate
// test covers a record with no channels.
class ChannelFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        rec.Caption = QStringLiteral(" Channels ");
        rec.Value1 = 0;
        rec.ChannelCount = 12;
        rec.Channels.resize(12);
        for (int i = 0; i < 12; ++i)
            rec.Channels[size_t(i)].Text1 = QStringLiteral("CH%1").arg(i);
        rec.OnApply = [](int32_t, int32_t) {};
        frame = std::make_unique<THWOpChannels>(nullptr, &rec, nullptr);
        frame->AfterConstruction();
        frame->Edit.OnChanged = [this](THWOptionRecClass *) { ++changes; };
        frame->show();
    }
    void click(int Row, Qt::KeyboardModifiers Mods = {})
    {
        QListWidget *l = frame->SelectList;
        // Item rectangles are relative to the viewport, so a row that is scrolled out of sight
        // would put the click outside it.
        l->scrollToItem(l->item(Row));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Mods,
                          l->visualItemRect(l->item(Row)).center());
    }
    void wheel(int Delta)
    {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), {}, QPoint(0, Delta), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(frame.get(), &e);
    }
    // Reads the edit copy; the tests use rec directly when they mean the stored values.
    const Tvdata &channel(int I) const
    {
        return static_cast<ThwoCHANRec *>(frame->Edit.Copy())->Channels[size_t(I)];
    }

    ThwoCHANRec rec;
    std::unique_ptr<THWOpChannels> frame;
    int changes = 0;
};

TEST_F(ChannelFrame, ControlSelectedChannelsTakeOneSkew)
{
    click(3);
    click(5, Qt::ControlModifier);
    click(9, Qt::ControlModifier);
    EXPECT_TRUE(frame->MultiSelect());
    EXPECT_EQ(frame->Selection(), (std::vector<int>{3, 5, 9}));
    EXPECT_EQ(frame->Editchanid->text(), QStringLiteral("Multiple Channels Selected..."));
    EXPECT_FALSE(frame->Editchanid->isEnabled());
    frame->skewbar->setValue(10);
    // The slider writes to the three selected channels, and the nine others must keep 0.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(channel(i).Value2, (i == 3 || i == 5 || i == 9) ? 10 : 0) << i;
    EXPECT_TRUE(frame->Changed());
    EXPECT_EQ(rec.Channels[5].Value2, 0);

    // In multiple selection the wheel moves nothing.
    const int current = frame->CurrentChannel();
    wheel(-120);
    EXPECT_EQ(frame->CurrentChannel(), current);

    // A plain click replaces the whole selection, so the frame returns to editing a single
    // channel.
    click(4);
    EXPECT_FALSE(frame->MultiSelect());
    EXPECT_EQ(frame->Editchanid->text(), QStringLiteral("CH4"));
    EXPECT_TRUE(frame->Editchanid->isEnabled());
}

TEST_F(ChannelFrame, TheWheelWrapsAndAnUnchangedSkewIsNoEdit)
{
    EXPECT_EQ(frame->CurrentChannel(), 0);
    wheel(120);
    // One notch up from channel 0 wraps to the last one, 11, and one notch down wraps back to 0.
    EXPECT_EQ(frame->CurrentChannel(), 11);
    EXPECT_TRUE(frame->SelectList->item(11)->isSelected());
    wheel(-120);
    EXPECT_EQ(frame->CurrentChannel(), 0);
    wheel(-120);
    EXPECT_EQ(frame->CurrentChannel(), 1);
    EXPECT_EQ(frame->Editchanid->text(), QStringLiteral("CH1"));

    frame->skewbar->setValue(5);
    EXPECT_EQ(changes, 1);
    frame->Revert();
    frame->skewbar->setValue(0); // the stored value: no edit
    EXPECT_FALSE(frame->Changed());
    // The single notification is the move to 5. Neither the revert nor setting the slider to the
    // value it already shows adds another.
    EXPECT_EQ(changes, 1);

    frame->Editchanid->setText(QStringLiteral("clock"));
    EXPECT_EQ(channel(1).Text1, QStringLiteral("clock"));
    frame->ApplyEdit();
    EXPECT_EQ(rec.Channels[1].Text1, QStringLiteral("clock"));
}

TEST(ChannelFrameEmpty, NoChannelsLeaveNoCurrentChannel)
{
    ThwoCHANRec rec;
    THWOpChannels f(nullptr, &rec, nullptr);
    f.AfterConstruction();
    EXPECT_EQ(f.CurrentChannel(), -1);
    EXPECT_TRUE(f.Editchanid->text().isEmpty());
    // With a current channel of -1 neither the slider nor the wheel step may index the empty list
    // or record an edit.
    f.skewbar->setValue(3);
    bool handled = false;
    f.StepUp(handled);
    EXPECT_FALSE(f.Changed());
}

} // namespace
} // namespace kel
