#include "acquisition/logicfile.h"

#include "acquisition/devicestatus.h"
#include "core/dialogtypes.h"

#include <QFile>

namespace kel {

namespace {

void warn(const QString &Text)
{
    DeviceMessage(Text, mtWarning, mbOK, mrOk);
}

const QString reinstall = QStringLiteral("Please Disconnect USB cable and re-install Software.");

uint32_t le32(const char *B)
{
    const auto *u = reinterpret_cast<const uint8_t *>(B);
    return uint32_t{u[0]} | uint32_t{u[1]} << 8 | uint32_t{u[2]} << 16 | uint32_t{u[3]} << 24;
}

} // namespace

int32_t FindLogicFileImage(const QString &Path, uint32_t ImageIndex, uint32_t &Offset,
                           uint32_t &Length)
{
    Offset = Length = 0;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) {
        warn(QStringLiteral("Error Opening File: \r") + Path + QStringLiteral("\r\r") +
             QStringLiteral("Please Disconnect USB cable and verify file is accessable."));
        return 2;
    }
    try {
        const QByteArray head = file.read(130 * 4);
        if (head.size() < 130 * 4 || (le32(head.constData() + 128 * 4) >> 16) != 1) {
            warn(QStringLiteral("Wrong File Version for this release: \r") + Path +
                 QStringLiteral("\r\r") + reinstall);
            return 3;
        }
        const uint32_t images = le32(head.constData() + 129 * 4);
        QByteArray entry;
        if (images < ImageIndex || ImageIndex == 0 ||
            !file.seek(qint64{128 + 2 * ImageIndex} * 4) || (entry = file.read(8)).size() < 8) {
            warn(QStringLiteral("Required file appears damaged:\r") + Path +
                 QStringLiteral("\r\r") + reinstall);
            return 4;
        }
        Offset = le32(entry.constData());
        Length = le32(entry.constData() + 4);
        return 0;
    } catch (...) {
        Offset = Length = 0;
        warn(QStringLiteral("Unknown File Access Error: \r") + Path + QStringLiteral("\r\r") +
             QStringLiteral("Please Disconnect USB cable and re-install Software") +
             QStringLiteral("\r") + QStringLiteral("or reboot the Operating System."));
        throw;
    }
}

} // namespace kel
