// Writes the logic file of the simulated third-generation analysers: images 1 to 10 at
// the lengths the drivers expect. Usage: mkkml [output file, default kml.bin]

#include "platform/sim/kmlimage.h"

#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("kml.bin");
    QFile file(path);
    const QByteArray bytes = kel::BuildSimLogicFile();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "mkkml: cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}
