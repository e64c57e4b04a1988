// The main form's user path with trigger programming: Run programs the trigger of the signal
// manager's mode into the simulated analyser, which triggers where that trigger says.

#include "app/simkmcfixture.h"

#include "coreui/themebutton.h"
#include "trigger/flysimplecfg.h"
#include "trigger/flytriggersel.h"
#include "trigger/trigprogram.h"
#include "waveview/kmwavegridwin.h"

#include <QLabel>

namespace kel::test {
namespace {

// A KMC20 whose trigger follows its configuration.
class TriggerRunTest : public SimKmcFixture
{
protected:
    void SetUp() override
    {
        SimKmcFixture::SetUp();
        TriggerFromConfig = true;
        InstallTriggerProgramming(Form().Context());
    }
    void run(int Polls = 60)
    {
        click(Form().Runbtn);
        if (Polls > 0)
            Form().KMobj()->PollTimer();
        for (int i = 0; i < Polls && Form().KMobj()->InRun(); ++i)
            Form().KMobj()->PollTimer();
    }
};

TEST_F(TriggerRunTest, RunTriggersWhereTheSimpleTriggerHolds)
{
    connectKmc();
    TSigMan &man = *Form().SigMan();
    man.SetTriggerMode(TRIGMODE_SIMPLE);
    // Counter bit 4 high while the serial line falls.
    ASSERT_TRUE(man.SetSimpleTriggerChannels(SMPL_HIGH, false, 0x10));
    ASSERT_TRUE(man.SetSimpleTriggerChannels(SMPL_FALLING, false, 0x100));
    run();
    ASSERT_FALSE(Form().KMobj()->InRun());
    ASSERT_TRUE(dialogTexts.isEmpty()) << dialogTexts.join(QLatin1Char('|')).toStdString();
    ASSERT_GT(Form().LAData()->Buffer()->Count, 0);
    TLADataBuff &store = *Form().LAData()->Buffer();
    const int32_t t = store.TriggerIndex;
    ASSERT_GT(t, 0);
    EXPECT_EQ(store.GetTime(t), 0);
    EXPECT_EQ(store.GetState(t) & 0x110, 0x010);
    EXPECT_EQ(store.GetState(t - 1) & 0x100, 0x100) << "the serial line fell at the trigger";
    // Only the enabled signals' channels take part.
    auto *kmc = dynamic_cast<TKMC *>(Form().KMobj()->Driver());
    EXPECT_EQ(kmc->Config->ChannelEnableMask, 0x1FFu);
}

// The waveform rows' pop-ups: Simple chosen in the mode pop-up, a rising edge set on the
// serial line in its simple-trigger pop-up, and the capture triggers on that edge.
TEST_F(TriggerRunTest, SimpleTriggerSetFromTheWaveformRowsTriggersOnItsEdge)
{
    connectKmc();
    TSigMan &man = *Form().SigMan();
    InstallTriggerPopups(man);
    auto *view = dynamic_cast<Twavegridwin *>(Form().MainWaveView());
    ASSERT_NE(view, nullptr);
    Form().resize(1400, 700);
    Form().show();
    QCoreApplication::processEvents();
    const auto clickCell = [&](int Row, int Dx, int DyFromTop, int DyFromBottom) {
        QRect r;
        view->GetCellRect(2, Row, r);
        const QPoint at(r.left() + Dx, DyFromTop >= 0 ? r.top() + DyFromTop : r.bottom() - DyFromBottom);
        QTest::mouseClick(view->CRTbox, Qt::LeftButton, {}, at);
    };

    clickCell(0, 10, -1, 12); // the trigger-mode button of the header
    auto *modes = dynamic_cast<TFlyTrigSel *>(man.FlyForm.data());
    ASSERT_NE(modes, nullptr) << "the mode pop-up opens";
    EXPECT_TRUE(modes->isVisible());
    QTest::mouseClick(modes->Labsimple, Qt::LeftButton, {}, modes->Labsimple->rect().center());
    ASSERT_EQ(man.TriggerMode, TRIGMODE_SIMPLE);
    EXPECT_TRUE(man.FlyForm.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const int serialRow = view->SignalList()->IndexOfSignal(man.GetSignal(1)) + 1;
    clickCell(serialRow, 10, 9, -1); // the row's simple-trigger button
    auto *simple = dynamic_cast<TFlySmpCfg *>(man.FlyForm.data());
    ASSERT_NE(simple, nullptr) << "the simple-trigger pop-up opens";
    ASSERT_EQ(simple->Signal(), man.GetSignal(1));
    ASSERT_TRUE(simple->SelBtn[SMPL_RISING]->isVisible());
    QTest::mouseClick(simple->SelBtn[SMPL_RISING], Qt::LeftButton, {},
                      simple->SelBtn[SMPL_RISING]->rect().center());
    EXPECT_TRUE(man.FlyForm.isNull());
    EXPECT_EQ(man.GetSimpleTriggerState(0x100), SMPL_RISING);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    run();
    ASSERT_FALSE(Form().KMobj()->InRun());
    ASSERT_TRUE(dialogTexts.isEmpty()) << dialogTexts.join(QLatin1Char('|')).toStdString();
    TLADataBuff &store = *Form().LAData()->Buffer();
    const int32_t t = store.TriggerIndex;
    ASSERT_GT(t, 0);
    EXPECT_EQ(store.GetState(t) & 0x100, 0x100);
    EXPECT_EQ(store.GetState(t - 1) & 0x100, 0) << "the serial line rose at the trigger";
}

TEST_F(TriggerRunTest, TheNeverTriggerWaitsAndTheAdvancedModeAsksFirst)
{
    connectKmc();
    Form().SigMan()->SetTriggerMode(TRIGMODE_NEVER);
    run(20);
    EXPECT_TRUE(Form().KMobj()->InRun());
    EXPECT_EQ(Form().KMobj()->Driver()->State, HWS_WAITTRIGGER);
    Form().KMobj()->Command(RUNCMD_ABORT);
    for (int i = 0; i < 20 && Form().KMobj()->InRun(); ++i)
        Form().KMobj()->PollTimer();
    ASSERT_FALSE(Form().KMobj()->InRun());

    // A mode the shell cannot program: OK stops, Ignore runs with the configuration as it is.
    Form().SigMan()->SetTriggerMode(TRIGMODE_ADVANCED);
    answer = mrOk;
    dialogTexts.clear();
    run(0);
    EXPECT_EQ(dialogTexts.size(), 1);
    EXPECT_FALSE(Form().KMobj()->InRun());
    answer = mrIgnore;
    run(1);
    EXPECT_TRUE(Form().KMobj()->InRun());
}

} // namespace
} // namespace kel::test
