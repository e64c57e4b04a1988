#pragma once

#include "appfixture.h"

#include "acquisition/Captureman.h"
#include "acquisition/hwif_controller.h"
#include "acquisition/kmcif.h"
#include "core/LAData.h"
#include "platform/sim/kmcsim.h"
#include "platform/sim/kmlimage.h"
#include "platform/usb/simusb.h"
#include "platform/usb/usbbackend.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"

#include <QFile>
#include <QTest>

namespace kel::test {

// A main form with a simulated KMC20 plugged in and its logic image installed.
class SimKmcFixture : public AppFixture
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
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        backend.UnplugAll();
        SetUsbBackends({});
    }

    // The KMC20 of an untitled project, connected to a simulated analyser, with two signals
    // over the stimulus: the counter bus (channels 0-7) and the serial line (channel 8).
    void connectKmc()
    {
        createKmc(true);
        for (int i = 0; i < 40 && driver()->State != HWS_HALTED; ++i)
            Form().KMobj()->PollTimer();
        ASSERT_EQ(driver()->State, HWS_HALTED);
        ASSERT_TRUE(Form().Runbtn->isEnabled());
    }
    // The same before the controller's first poll, with the analyser plugged in or not.
    void createKmc(bool Plugged)
    {
        auto device = std::make_shared<TSimKmcAnalyser>(*SimKmcModel("KMC20"));
        device->TriggerFromConfig = TriggerFromConfig;
        if (Plugged)
            backend.Plug(device);
        kmcDevice = device;
        ASSERT_TRUE(Form().CreateHardware("$5A3C1003", "1"));
        Form().KMobj()->Wait = [](int32_t) {};
        auto *kmc = dynamic_cast<TKMC *>(Form().KMobj()->Driver());
        ASSERT_NE(kmc, nullptr);
        kmc->Pause = [](int32_t) {};
        Form().LAData()->Buffer()->SetCapacity(1 << 16);
        Form().Capman()->SetLocation(root + "/Documents/run.kmdat", "run", true);
        Form().SigMan()->AddNewSignal("Counter", true, {}, SIGTYPE_BUS, true, false, 0xFF);
        Form().SigMan()->AddNewSignal("Serial", true, {}, SIGTYPE_BOOLEAN, true, false, 0x100);
    }
    TKMHW *driver() { return Form().KMobj()->Driver(); }
    // Ticks the controller until the run ends (bounded).
    void runToEnd()
    {
        Form().KMobj()->PollTimer();
        for (int i = 0; i < 60 && Form().KMobj()->InRun(); ++i)
            Form().KMobj()->PollTimer();
        ASSERT_FALSE(Form().KMobj()->InRun());
    }
    // The next capture the analyser of connectKmc sends: the serial line (channel 8) changes
    // every Period samples, Changes times, the counter stays at zero; the trigger halfway.
    void scriptKmcSquare(int64_t Period, int Changes)
    {
        // Newest first, each state after the length of the run before it; the 24-bit
        // records flag the trigger in the state.
        const bool flagged = kmcDevice->Model().Format == TSimKmcFormat::Records24;
        std::vector<uint64_t> records;
        uint32_t triggerBack = 0;
        for (int k = Changes; k >= 0; --k) {
            const uint64_t n = uint64_t(k > 0 ? Period : 1) - 1;
            const bool trigger = k == Changes / 2;
            records.push_back(flagged ? n | 0x10000 : n);
            records.push_back((k & 1 ? 0x100 : 0) | (flagged && trigger ? 0x800000 : 0));
            if (trigger && !flagged)
                triggerBack = uint32_t(records.size());
        }
        kmcDevice->SetRecords(records, triggerBack);
    }
    void click(QWidget *Button)
    {
        QTest::mouseClick(Button, Qt::LeftButton, {}, Button->rect().center());
    }

    TSimUsbBackend backend;
    std::shared_ptr<TSimKmcAnalyser> kmcDevice; // the analyser connectKmc plugged in
    // The simulated analyser triggers where its downloaded trigger says (else at once).
    bool TriggerFromConfig = false;
};

} // namespace kel::test
