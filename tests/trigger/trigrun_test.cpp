// The main form's user path with trigger programming: Run programs the trigger of the signal
// manager's mode into the simulated analyser, which triggers where that trigger says.

#include "app/appfixture.h"

#include "acquisition/Captureman.h"
#include "acquisition/hwif_controller.h"
#include "acquisition/kmcif.h"
#include "core/LAData.h"
#include "platform/sim/kmcsim.h"
#include "platform/sim/kmlimage.h"
#include "platform/usb/simusb.h"
#include "platform/usb/usbbackend.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "trigger/trigprogram.h"

#include <QFile>
#include <QTest>

namespace kel::test {
namespace {

class TriggerRunTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        SetUsbBackends({&backend});
        ProgramFolder = root + "/opt/kel/";
        QFile logic(ProgramFolder + "kml.bin");
        ASSERT_TRUE(logic.open(QIODevice::WriteOnly));
        logic.write(BuildSimLogicFile());
        InstallTriggerProgramming(Form());
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        backend.UnplugAll();
        SetUsbBackends({});
    }
    // A KMC20 whose trigger follows its configuration, with the counter bus (channels 0-7)
    // and the serial line (channel 8) as signals.
    void connectKmc()
    {
        auto device = std::make_shared<TSimKmcAnalyser>(*SimKmcModel("KMC20"));
        device->TriggerFromConfig = true;
        backend.Plug(device);
        ASSERT_TRUE(Form().CreateHardware("$5A3C1003", "1"));
        Form().KMobj()->Wait = [](int32_t) {};
        auto *kmc = dynamic_cast<TKMC *>(Form().KMobj()->Driver());
        ASSERT_NE(kmc, nullptr);
        kmc->Pause = [](int32_t) {};
        Form().LAData()->Buffer()->SetCapacity(1 << 16);
        Form().Capman()->SetLocation(root + "/Documents/run.kmdat", "run", true);
        Form().SigMan()->AddNewSignal("Counter", true, {}, SIGTYPE_BUS, true, false, 0xFF);
        Form().SigMan()->AddNewSignal("Serial", true, {}, SIGTYPE_BOOLEAN, true, false, 0x100);
        for (int i = 0; i < 40 && Form().KMobj()->Driver()->State != HWS_HALTED; ++i)
            Form().KMobj()->PollTimer();
        ASSERT_EQ(Form().KMobj()->Driver()->State, HWS_HALTED);
        ASSERT_TRUE(Form().Runbtn->isEnabled());
    }
    void run(int Polls = 60)
    {
        QTest::mouseClick(Form().Runbtn, Qt::LeftButton, {}, Form().Runbtn->rect().center());
        if (Polls > 0)
            Form().KMobj()->PollTimer();
        for (int i = 0; i < Polls && Form().KMobj()->InRun(); ++i)
            Form().KMobj()->PollTimer();
    }

    TSimUsbBackend backend;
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
