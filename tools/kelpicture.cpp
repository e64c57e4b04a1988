// Pictures of the program: starts the main form offscreen with simulated analysers, opens a
// copy of an example project, runs one capture and writes a PNG image of the main window.
// Usage: kelpicture [output.png] [example file name] [width height]
// Built beside the program, whose folder holds the logic files and the Examples folder.
// Runs in a temporary home, so the user's preferences and captures stay untouched.

#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "app/Main.h"
#include "app/projectfile.h"
#include "app/projectstore.h"
#include "core/dialogtypes.h"
#include "core/foldermacros.h"
#include "coreui/animateman.h"
#include "decoding/sigtypeparse.h"
#include "platform/sim/kmcsim.h"
#include "platform/sim/kmesim.h"
#include "search/searchservice.h"
#include "signals/SignalMan.h"
#include "trigger/trigprogram.h"
#include "waveview/kmwavegridwin.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>

namespace {

// Runs the event loop until Done or Seconds have passed; false on the time-out.
bool RunUntil(const std::function<bool()> &Done, int Seconds)
{
    QDeadlineTimer deadline(Seconds * 1000);
    while (!Done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

int Fail(const QString &Text)
{
    std::fprintf(stderr, "kelpicture: %s\n", qPrintable(Text));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return Fail(QStringLiteral("no temporary folder"));
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelmorat"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString output = args.value(0, QStringLiteral("kelmorat.png"));
    const QString example = args.value(1, QStringLiteral("KMC50 Counter and Serial.kmdat"));
    const int width = args.value(2, QStringLiteral("1400")).toInt();
    const int height = args.value(3, QStringLiteral("820")).toInt();

    const auto kmc = kel::PlugSimulatedKmc(QStringLiteral("KMC50"));
    const auto kme = kel::PlugSimulatedKme(QStringLiteral("KME18"));
    kel::InitDefaultFolders();
    kel::RegisterParsedSignalKind();

    const QString source = kel::ExpandFolderMacros(kel::ExamplesFolder) + example;
    const QString copy = home.path() + "/example.kmdat";
    if (!QFile::copy(source, copy))
        return Fail(QStringLiteral("cannot copy the example ") + source);

    kel::TForm1::TOptions o;
    o.AutoFormShow = false;
    kel::TForm1 form(o);
    form.Animan()->ModalRunner = [](QDialog &D) {
        std::fprintf(stderr, "kelpicture: dialog \"%s\" answered OK\n",
                     qPrintable(D.windowTitle()));
        return int(kel::mrOk);
    };
    kel::InstallSearchManager(form.Context());
    // The program's trigger programming: without it the analyser keeps a trigger of its own.
    kel::InstallTriggerProgramming(form.Context());
    kel::TProjectStore projects(form);
    projects.Install();
    QString error, warning;
    if (!projects.Load(copy, error, warning))
        return Fail(error);
    form.ProjectLoaded();
    // The main view's rows through the built-in view's own loader, where the loader above
    // left them out.
    auto *view = dynamic_cast<kel::Twavegridwin *>(form.MainWaveView());
    if (view && view->SignalList()->Count() == 0) {
        kel::TProjectFileReader reader;
        QString system;
        if (reader.Open(copy, system)) {
            reader.ReadText();
            view->LoadMainViewFromCfg(reader.Section(QStringLiteral("Wavegrid1")), false, 1);
        }
    }
    form.resize(width, height);
    form.show();

    kel::TKMobj *controller = form.KMobj();
    auto driverState = [&] { return controller->Driver() ? controller->Driver()->State : 0; };
    if (!RunUntil([&] { return driverState() == kel::HWS_HALTED; }, 60))
        return Fail(QStringLiteral("the simulated analyser did not connect"));
    form.ArmClick();
    if (!RunUntil([&] { return controller->InRun(); }, 10) ||
        !RunUntil([&] { return !controller->InRun(); }, 60))
        return Fail(QStringLiteral("the capture did not finish"));
    // Let the posted requests and the repaints run.
    RunUntil([] { return false; }, 1);
    if (!form.grab().save(output))
        return Fail(QStringLiteral("cannot write ") + output);
    std::printf("%s\n", qPrintable(output));
    return 0;
}
