#pragma once

// A main form with a simulated analyser of either generation: the KMC20 of SimKmcFixture or a
// fifth-generation model over the simulated D3XX library.

#include "simkmcfixture.h"

#include "acquisition/kmeif.h"
#include "platform/clock.h"
#include "platform/d3xx/simd3xx.h"
#include "platform/sim/kmesim.h"

#include <thread>

namespace kel::test {

constexpr uint32_t ShortImage = 2048; // short logic images keep the loads quick

class SimRoadFixture : public SimKmcFixture
{
protected:
    void SetUp() override
    {
        SimKmcFixture::SetUp();
        QFile logic(ProgramFolder + "kml2.bin");
        ASSERT_TRUE(logic.open(QIODevice::WriteOnly));
        logic.write(BuildSimKmeLogicFile(ShortImage));
        d3xx::SetD3XXLibrary(&lib);
    }
    void TearDown() override
    {
        SimKmcFixture::TearDown();
        d3xx::SetD3XXLibrary(nullptr);
        kme.reset();
    }

    // Plugs the analyser of Model ("KMC20", "KME09", "KME18"), opens it with the counter bus
    // and the serial line as signals and waits until it is halted.
    void connect(const QString &Model)
    {
        if (Model.startsWith("KMC")) {
            connectKmc();
            return;
        }
        const TSimKmeModel model = *SimKmeModel(Model);
        kme = TSimKmeAnalyser::Plug(lib, model, "KS000001");
        kme->SetImageLength(ShortImage);
        kme->SetTriggerFromConfig(TriggerFromConfig);
        const QString id = QStringLiteral("$%1").arg(model.Id, 8, 16, QLatin1Char('0')).toUpper();
        ASSERT_TRUE(Form().CreateHardware(id, "1"));
        Form().KMobj()->Wait = [](int32_t) {};
        auto *d = dynamic_cast<TKME *>(driver());
        ASSERT_NE(d, nullptr);
        d->Lib = &lib;
        d->Pause = [](int32_t) {};
        d->WaitEvent = [](TFTEvent &E, uint32_t Ms) { return E.Wait(std::min<uint32_t>(Ms, 500)); };
        Form().Capman()->SetLocation(root + "/Documents/run.kmdat", "run", true);
        Form().SigMan()->AddNewSignal("Counter", true, {}, SIGTYPE_BUS, true, false, 0xFF);
        Form().SigMan()->AddNewSignal("Serial", true, {}, SIGTYPE_BOOLEAN, true, false, 0x100);
        for (int i = 0; i < 60 && driver()->State != HWS_HALTED; ++i)
            tick();
        ASSERT_EQ(driver()->State, HWS_HALTED);
        ASSERT_TRUE(Form().Runbtn->isEnabled());
    }
    // One turn: the analyser sends its next transfer, the controller ticks.
    void tick()
    {
        if (!kme) {
            Form().KMobj()->PollTimer();
            return;
        }
        kme->Step();
        settle();
        Form().KMobj()->PollTimer();
        settle();
    }
    // Until the driver has taken every transfer the analyser sent (bounded).
    void settle()
    {
        auto *d = static_cast<TKME *>(driver());
        for (int i = 0; i < 2000000 && d->TransfersHandled() < kme->TransfersSent(); ++i)
            std::this_thread::yield();
        ASSERT_EQ(d->TransfersHandled(), kme->TransfersSent());
    }
    void runUntilIdle()
    {
        tick();
        for (int i = 0; i < 400 && Form().KMobj()->InRun(); ++i)
            tick();
        ASSERT_FALSE(Form().KMobj()->InRun());
    }

    FakeClock clock;
    d3xx::TSimD3XX lib;
    std::shared_ptr<TSimKmeAnalyser> kme;
};

} // namespace kel::test
