#pragma once

// A third-generation driver against a simulated analyser on an isolated simulated USB
// backend, with a logic file of simulator images in a temporary program folder.

#include "acquisition/kmcmodels.h"
#include "core/LAData.h"
#include "core/foldermacros.h"
#include "core/shellglobals.h"
#include "platform/sim/kmcsim.h"
#include "platform/sim/kmlimage.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kel::test {

using Entries = std::vector<std::pair<int64_t, int64_t>>;

class KmcFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetShellGlobals();
        SetUsbBackends({&backend});
        ASSERT_TRUE(folder.isValid());
        savedProgramFolder = ProgramFolder;
        ProgramFolder = folder.path() + QLatin1Char('/');
        WriteLogicFile(BuildSimLogicFile());
    }
    void TearDown() override
    {
        backend.UnplugAll();
        SetUsbBackends({});
        ProgramFolder = savedProgramFolder;
        ResetShellGlobals();
    }

    void WriteLogicFile(const QByteArray &Bytes)
    {
        QFile file(ProgramFolder + QStringLiteral("kml.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
    }

    std::shared_ptr<TSimKmcAnalyser> Plug(const char *Model)
    {
        auto device = std::make_shared<TSimKmcAnalyser>(*SimKmcModel(QString::fromLatin1(Model)));
        backend.Plug(device);
        return device;
    }

    // Attaches the capture store of the driver's generation and silences the pauses.
    template <class T> std::unique_ptr<T> Driver(int32_t Mode)
    {
        auto driver = CreateDriver<T>(Mode);
        store = data.CreateBuffer(driver->GetDeviceId());
        store->SetCapacity(1 << 16);
        driver->LADataBuff = store;
        driver->Pause = [](int32_t) {};
        return driver;
    }

    // Connects and uploads Records (newest first) untriggered outside preview, so the
    // newest entry lands at time 0.
    void Upload(TSimKmcAnalyser &Device, TKMC &Driver, std::vector<uint64_t> Records)
    {
        ASSERT_TRUE(Driver.Connect());
        Device.SetRecords(std::move(Records), 0);
        Driver.Run();
        Driver.Stop();
        ASSERT_TRUE(Driver.PollStatus());
        ASSERT_FALSE(Driver.Triggered);
        ASSERT_TRUE(Driver.FetchCapture());
    }
    Entries StoreEntries() const
    {
        Entries e;
        for (int i = 0; i < store->Count; ++i)
            e.emplace_back(store->GetTime(i), store->GetState(i));
        return e;
    }

    TSimUsbBackend backend;
    QTemporaryDir folder;
    QString savedProgramFolder;
    TLAData data{8000000};
    TLADataBuff *store = nullptr;
};

} // namespace kel::test
