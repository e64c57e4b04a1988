#pragma once

// A fifth-generation driver against a simulated analyser on a simulated bridge library, with
// the logic file of the simulator's images in a temporary program folder. The analyser steps
// only when a test says so; settle() waits until the reader thread has handed every transfer
// the analyser sent to the driver.

#include "acquisition/hwif_controller.h"
#include "acquisition/kme09if.h"
#include "acquisition/kme18if.h"
#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/foldermacros.h"
#include "core/shellglobals.h"
#include "platform/d3xx/simd3xx.h"
#include "platform/sim/kmesim.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace kel::test {

using Entries = std::vector<std::pair<int64_t, int64_t>>;

class KmeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetShellGlobals();
        ResetControllerGlobals();
        ASSERT_TRUE(folder.isValid());
        savedProgramFolder = ProgramFolder;
        ProgramFolder = folder.path() + QLatin1Char('/');
        WriteLogicFile(BuildSimKmeLogicFile(ImageLength));
    }
    void TearDown() override
    {
        controller.reset();
        driverOwned.reset();
        ProgramFolder = savedProgramFolder;
        ResetShellGlobals();
        ResetControllerGlobals();
        ResetCaptureValues();
        ResetCaptureScale();
        ChannelNumbersFromZero = true;
    }

public:
    void WriteLogicFile(const QByteArray &Bytes)
    {
        QFile file(ProgramFolder + QStringLiteral("kml2.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
    }

protected:
    // Short logic images keep the loads quick.
    static constexpr uint32_t ImageLength = 2048;

    std::shared_ptr<TSimKmeAnalyser> Plug(const char *Model, const char *Serial = "KS000001")
    {
        auto sim = TSimKmeAnalyser::Plug(lib, *SimKmeModel(QString::fromLatin1(Model)),
                                         QString::fromLatin1(Serial));
        sim->SetImageLength(ImageLength);
        return sim;
    }

    // A driver on the simulated library with the capture store attached; pauses silenced,
    // waits for devices that do not answer shortened to WaitMs.
    template <class T> T &MakeDriver(int32_t Mode, uint32_t WaitMs = 1000)
    {
        driverOwned = CreateDriver<T>(Mode);
        T &d = static_cast<T &>(*driverOwned);
        d.Lib = &lib;
        d.Pause = [](int32_t) {};
        d.WaitEvent = [WaitMs](TFTEvent &Event, uint32_t Ms) {
            return Event.Wait(std::min(Ms, WaitMs));
        };
        store = data.CreateBuffer(d.GetDeviceId());
        store->OnAfterResize = [&d](TLADataBuff &B) { d.CapacityChanged(B); };
        d.LADataBuff = store;
        d.ApplyModeSettings();
        driver = &d;
        return d;
    }
    // The controller owns the driver made last; it ticks only when a test says so.
    void MakeController()
    {
        controller = std::make_unique<TKMobj>(false);
        controller->Wait = [](int32_t) {};
        controller->OnRunStateChanged = [this](uint8_t Event, uint8_t RunState) {
            events.push_back({Event, RunState});
        };
        controller->SetDriver(std::move(driverOwned));
    }

    // Until the driver has taken every transfer the analysers sent (bounded).
    void settle(TSimKmeAnalyser &Sim)
    {
        for (int i = 0; i < 2000000 && driver->TransfersHandled() < Sim.TransfersSent(); ++i)
            std::this_thread::yield();
        ASSERT_EQ(driver->TransfersHandled(), Sim.TransfersSent());
    }
    // One step of the analyser, then one controller tick.
    void tick(TSimKmeAnalyser &Sim)
    {
        Sim.Step();
        settle(Sim);
        controller->PollTimer();
        settle(Sim);
    }

    Entries StoreEntries() const
    {
        Entries out;
        for (int32_t i = 0; i < store->Count; ++i)
            out.emplace_back(store->Times()[i], store->States()[i]);
        return out;
    }
    // The samples as the finished capture holds them: ticks from the trigger sample.
    static Entries Expected(const TKMESamples &S, size_t Trigger, int64_t Period)
    {
        Entries out;
        for (const TKMEStreamSample &s : S)
            out.emplace_back((s.Time - S[Trigger].Time) * Period, int64_t(s.State));
        return out;
    }

    d3xx::TSimD3XX lib;
    QTemporaryDir folder;
    QString savedProgramFolder;
    TLAData data{2000000};
    TLADataBuff *store = nullptr;
    std::unique_ptr<TKMHW> driverOwned;
    TKME *driver = nullptr;
    std::unique_ptr<TKMobj> controller;
    std::vector<std::pair<uint8_t, uint8_t>> events;
};

} // namespace kel::test
