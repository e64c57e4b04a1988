// The main form's user path with trigger programming: Run programs the trigger of the signal
// manager's mode into the simulated analyser, which triggers where that trigger says.

#include "app/simkmcfixture.h"

#include "trigger/trigprogram.h"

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
