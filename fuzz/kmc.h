#pragma once

// Third-generation drivers connected to simulated analysers on an isolated simulated USB
// backend, with the simulator's logic file in a temporary program folder.

#include "acquisition/kmcmodels.h"
#include "core/LAData.h"
#include "core/foldermacros.h"
#include "platform/sim/kmcsim.h"
#include "platform/sim/kmlimage.h"
#include "platform/usb/simusb.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace kel::fuzz {

class TKmcBench
{
public:
    TKmcBench()
    {
        if (!folder.isValid())
            std::abort();
        SetUsbBackends({&backend});
        ProgramFolder = folder.path() + QLatin1Char('/');
        WriteLogicFile(BuildSimLogicFile());
    }
    void WriteLogicFile(const QByteArray &Bytes)
    {
        QFile file(ProgramFolder + QStringLiteral("kml.bin"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(Bytes);
    }

    // Plugs a simulated analyser of the model and connects the driver to it; false when it
    // does not connect.
    template <class T> bool Connect(const char *Model, int32_t Mode)
    {
        Device = std::make_shared<TSimKmcAnalyser>(*SimKmcModel(QLatin1String(Model)));
        backend.Plug(Device);
        Driver = CreateDriver<T>(Mode);
        Store = data.CreateBuffer(Driver->GetDeviceId());
        Store->SetCapacity(1 << 16);
        Driver->LADataBuff = Store;
        Driver->Pause = [](int32_t) {};
        return Driver->Connect();
    }

    QTemporaryDir folder;
    TSimUsbBackend backend;
    TLAData data{8000000};
    std::shared_ptr<TSimKmcAnalyser> Device;
    std::unique_ptr<TKMC> Driver;
    TLADataBuff *Store = nullptr;
};

} // namespace kel::fuzz
