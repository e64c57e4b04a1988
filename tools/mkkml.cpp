// Writes the logic file of the simulated analysers: for the third generation images 1 to 10
// at the lengths the drivers expect, for the fifth (a file named kml2.bin) images 1 to 5.
// Usage: mkkml [output file, default kml.bin]

#include "platform/sim/kmesim.h"
#include "platform/sim/kmlimage.h"

#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("kml.bin");
    QFile file(path);
    const QByteArray bytes = path.endsWith(QStringLiteral("kml2.bin")) ? kel::BuildSimKmeLogicFile()
                                                                       : kel::BuildSimLogicFile();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "mkkml: cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}
