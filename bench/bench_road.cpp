// The capture road end to end: Run Once on a simulated KME18 whose capture carries 10 million
// transitions, through the main form, the capture controller, the driver's reader thread and
// the store into the signals and a painted main view. Each run is split at the driver's
// states: upload (from Run until the controller tick that finishes the capture: the stream
// transfers through the reader thread), finish (that tick until "Updating Display": the
// stream's expansion into the store), signal processing with the display-index build (until
// the run has finished) and the first paint of the main view. The analyser's samples are encoded
// before the clock starts, and the time inside its steps (the device sending its transfers) is
// taken out of the figures and shown apart.

#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "acquisition/kmeif.h"
#include "app/Main.h"
#include "core/LAData.h"
#include "core/dialogtypes.h"
#include "core/foldermacros.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "platform/d3xx/simd3xx.h"
#include "platform/sim/kmesim.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "waveview/kmwavegridwin.h"
#include "waveview/wavepaint.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

using namespace kel;

namespace {

constexpr int64_t Transitions = 10000000;
constexpr uint32_t ShortImage = 2048;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point A, Clock::time_point B)
{
    return std::chrono::duration<double, std::milli>(B - A).count();
}

// A counter on channels 0-7 stepping every 4 samples: one transition per sample step.
TKMESamples CounterCapture()
{
    TKMESamples s;
    s.reserve(size_t(Transitions));
    for (int64_t i = 0; i < Transitions; ++i)
        s.push_back({i * 4, uint32_t(i & 0xFF)});
    return s;
}

struct Road
{
    QTemporaryDir folder;
    d3xx::TSimD3XX lib;
    std::shared_ptr<TSimKmeAnalyser> sim;
    std::unique_ptr<TForm1> form;
    TKME *driver = nullptr;
    uint8_t state = 0;
    Clock::time_point polled{};    // the start of the newest controller tick
    Clock::time_point finishing{}; // the start of the tick that finished the capture
    Clock::time_point display{};
    double deviceMs = 0;       // time in the analyser's steps (the device's side of the road)
    double deviceAtFinish = 0; // of it, before the tick that finished the capture

    Road()
    {
        ProgramFolder = folder.path() + '/';
        QFile logic(ProgramFolder + "kml2.bin");
        if (!logic.open(QIODevice::WriteOnly))
            throw std::runtime_error("no logic file");
        logic.write(BuildSimKmeLogicFile(ShortImage));
        logic.close();
        d3xx::SetD3XXLibrary(&lib);
        sim = TSimKmeAnalyser::Plug(lib, *SimKmeModel("KME18"), "KS000001");
        sim->SetImageLength(ShortImage);
        sim->SetTransferBytes(16 << 20);
        sim->SetCapture(CounterCapture(), int32_t(Transitions / 2));

        TForm1::TOptions o;
        o.StartTimers = false;
        o.WatchUsb = false;
        o.AutoFormShow = false;
        form = std::make_unique<TForm1>(o);
        // The form's creation sets the program folder to the executable's; the logic file is
        // in the temporary one.
        ProgramFolder = folder.path() + '/';
        // A dialog would wait for a user: it is reported and answered with Cancel.
        form->Animan()->ModalRunner = [](QDialog &D) {
            std::fprintf(stderr, "bench_road: dialog \"%s\" cancelled\n",
                         qPrintable(D.windowTitle()));
            return int(mrCancel);
        };
        form->resize(1600, 700);
        form->show();
        if (!form->CreateHardware("$5A3C1009", "1"))
            throw std::runtime_error("no driver");
        form->KMobj()->Wait = [](int32_t) {};
        driver = dynamic_cast<TKME *>(form->KMobj()->Driver());
        driver->Lib = &lib;
        driver->Pause = [](int32_t) {};
        driver->WaitEvent = [](TFTEvent &E, uint32_t Ms) {
            return E.Wait(std::min<uint32_t>(Ms, 500));
        };
        auto shown = driver->OnStateChanged;
        driver->OnStateChanged = [this, shown](uint16_t Bits, uint8_t State) {
            if (State == HWS_UPDATINGDISPLAY && state != HWS_UPDATINGDISPLAY) {
                display = Clock::now();
                finishing = polled;
                deviceAtFinish = deviceMs;
            }
            state = State;
            if (shown)
                shown(Bits, State);
        };
        GlobalSave = false;
        form->SigMan()->AddNewSignal("Counter", true, {}, SIGTYPE_BUS, true, false, 0xFF);
        form->SigMan()->AddNewSignal("Bit 0", true, {}, SIGTYPE_BOOLEAN, true, false, 0x01);
        for (int i = 0; i < 200 && driver->State != HWS_HALTED; ++i)
            tick();
        if (driver->State != HWS_HALTED)
            throw std::runtime_error("the analyser did not connect");
    }
    ~Road()
    {
        form.reset();
        d3xx::SetD3XXLibrary(nullptr);
    }
    void settle()
    {
        while (driver->TransfersHandled() < sim->TransfersSent())
            std::this_thread::yield();
    }
    void tick()
    {
        const auto stepping = Clock::now();
        sim->Step();
        deviceMs += Ms(stepping, Clock::now());
        settle();
        polled = Clock::now();
        // The loop steps the analyser and the timer as fast as they go, so twenty timer ticks
        // can pass before the reader thread has taken one large transfer: the driver's silence
        // watchdog would count host time, not device silence, and is held off here.
        if (driver->Watchdog > 0)
            driver->Watchdog = 0;
        form->KMobj()->PollTimer();
        settle();
    }
};

void BM_RoadKME18_10M(benchmark::State &State)
{
    double upload = 0, finish = 0, processing = 0, paint = 0, device = 0, scan = 0;
    int64_t entries = 0;
    for (auto _ : State) {
        // A fresh program and analyser for every run, outside the measured time, and the
        // analyser's samples encoded before the clock starts: the road is the host's.
        Road road;
        road.sim->EncodeAhead(road.sim->Channels(), true);
        // The program waits idle for Run with its windows painted: the events of the form's
        // first showing are handled before the clock starts (else the progress's first pump
        // would paint the whole form inside the signal step).
        QApplication::processEvents();
        road.deviceMs = 0;
        const auto start = Clock::now();
        road.form->ArmClick();
        for (int i = 0; road.form->KMobj()->InRun() || road.display < start; ++i) {
            if (i > 100000) {
                State.SkipWithError("the run did not finish");
                return;
            }
            road.tick();
        }
        const auto finished = Clock::now();
        auto *view = dynamic_cast<Twavegridwin *>(road.form->MainWaveView());
        view->RecalcLayout();
        TWaveViewModel &m = view->Model();
        m.InvalidateRowCaches();
        QImage image(1600, WaveHeaderHeight + 3 * m.DefaultRowHeight, QImage::Format_RGB32);
        view->Painter().Render(image);
        const auto painted = Clock::now();
        benchmark::DoNotOptimize(image.bits());
        upload += Ms(start, road.finishing) - road.deviceAtFinish;
        device += road.deviceMs;
        finish += Ms(road.finishing, road.display);
        processing += Ms(road.display, finished);
        paint += Ms(finished, painted);
        const TLADataBuff &b = *road.form->LAData()->Buffer();
        entries = b.Count;
        // The reference: one masked scan over the capture's states.
        const auto scanning = Clock::now();
        benchmark::DoNotOptimize(b.CountEdges(0, b.Count - 1, 0xFF));
        scan += Ms(scanning, Clock::now());
        State.SetIterationTime((Ms(start, painted) - road.deviceMs) / 1000);
    }
    const auto avg = benchmark::Counter::kAvgIterations;
    State.counters["upload_ms"] = benchmark::Counter(upload, avg);
    State.counters["finish_ms"] = benchmark::Counter(finish, avg);
    State.counters["signals_index_ms"] = benchmark::Counter(processing, avg);
    State.counters["paint_ms"] = benchmark::Counter(paint, avg);
    State.counters["device_ms"] = benchmark::Counter(device, avg);
    State.counters["scan_ms"] = benchmark::Counter(scan, avg);
    // The program's steps after the upload against the expansion plus one masked scan.
    State.counters["steps_vs_reference"] = (finish + processing + paint) / (finish + scan);
    State.counters["entries"] = double(entries);
}
BENCHMARK(BM_RoadKME18_10M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A home of its own: the form's folders and preferences stay out of the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
