// Writes the example projects of the simulated analysers into a folder (the program's
// Examples folder): for each model a project whose signals lie over the simulator's stimulus,
// the counter bus on channels 0-7, the serial line on channel 8 and its ASYNC decoding.
// Usage: mkexamples <folder>   (runs offscreen)

#include "app/Main.h"
#include "app/projectstore.h"
#include "core/capturescale.h"
#include "decoding/sigtypeparse.h"
#include "search/searchservice.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {

struct Example
{
    const char *file;
    const char *id;
};
const Example Examples[] = {
    {"KMC20 Counter and Serial.kmdat", "$5A3C1003"},
    {"KMC50 Counter and Serial.kmdat", "$5A3C1007"},
    {"KME09 Counter and Serial.kmdat", "$5A3C1008"},
    {"KME18 Counter and Serial.kmdat", "$5A3C1009"},
};

// The serial line's decoding: data on channel 8, 8N1 at one bit per 32 samples.
void AddSerialDecoding(kel::TSigMan &Man)
{
    using namespace kel;
    Man.AddNewSignal(QStringLiteral("Serial text"), true, QStringLiteral("ASYNC"), SIGTYPE_DECODED,
                     true, false, 0x100);
    auto *s = dynamic_cast<TParsedSignal *>(Man.GetSignal(Man.SignalCount() - 1));
    if (!s || !s->BindDecoder(false))
        throw std::runtime_error("the ASYNC decoder cannot be bound");
    TValArray data = s->Option(0).values;
    if (data.size() < 2)
        throw std::runtime_error("unexpected ASYNC data option");
    std::fill(data.begin(), data.end(), 0u);
    data[1] = 0x100;
    s->SetOptionValues(0, data);
    const int64_t baud = int64_t(1000000000) * TimeScale / (int64_t(SamplePeriod) * 32);
    s->SetOptionValues(1, {12}); // "Use Custom"
    s->SetOptionValues(2, {uint32_t(baud)});
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkexamples <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "mkexamples: cannot create %s\n", argv[1]);
        return 1;
    }
    kel::RegisterParsedSignalKind();
    int result = 0;
    for (const Example &e : Examples) {
        kel::TForm1::TOptions o;
        o.StartTimers = false;
        o.WatchUsb = false;
        o.AutoFormShow = false;
        kel::TForm1 form(o);
        // The layout saved is that of a laid-out window, both waveform views split evenly;
        // hidden again, the window keeps no placement, so an example leaves the user's
        // window where it is.
        form.resize(1280, 800);
        form.show();
        QApplication::processEvents();
        form.SplitWaveView();
        form.hide();
        kel::InstallSearchManager(form.Context());
        kel::TProjectStore store(form);
        QString error;
        try {
            if (!form.CreateHardware(QString::fromLatin1(e.id), QStringLiteral("1")))
                throw std::runtime_error("no driver");
            kel::TSigMan &man = *form.SigMan();
            man.AddNewSignal(QStringLiteral("Counter"), true, {}, kel::SIGTYPE_BUS, true, false,
                             0xFF);
            man.AddNewSignal(QStringLiteral("Serial"), true, {}, kel::SIGTYPE_BOOLEAN, true, false,
                             0x100);
            AddSerialDecoding(man);
            if (!store.Save(QDir(folder).filePath(QString::fromLatin1(e.file)),
                            kel::TProjectStore::Project, error))
                throw std::runtime_error(error.toStdString());
        } catch (const std::exception &x) {
            std::fprintf(stderr, "mkexamples: %s: %s\n", e.file, x.what());
            result = 1;
        }
    }
    return result;
}
