#include "platform/sim/kmcsim.h"
#include "platform/sim/kmesim.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelmorat"));
    // Analysers named in KELMORAT_SIMULATE appear attached for the whole run.
    const auto simulated = kel::PlugSimulatedKmcFromEnvironment();
    const auto simulatedKme = kel::PlugSimulatedKmeFromEnvironment();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kelmorat"));
    window.resize(1024, 700);
    window.show();
    return QApplication::exec();
}
