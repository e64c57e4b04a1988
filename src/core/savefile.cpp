#include "core/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kel {

bool WriteFully(QIODevice &Device, const char *Data, qint64 Size)
{
    while (Size > 0) {
        const qint64 n = Device.write(Data, Size);
        if (n <= 0)
            return false;
        Data += n;
        Size -= n;
    }
    return true;
}

bool CommitSaveFile(QSaveFile &File, QString *Error)
{
    const auto fail = [&](const QString &Reason) {
        if (Error)
            *Error = Reason;
        // Discards the temporary file; the target is not touched.
        File.cancelWriting();
        File.commit();
        return false;
    };
    if (File.error() != QFileDevice::NoError)
        return fail(File.errorString());
    if (!File.flush()) {
        // A short write gives no reason; writing the rest of the buffer gives it.
        File.flush();
        return fail(File.errorString());
    }
    // Some file systems report a lack of space only when the data is synced.
    if (const int fd = File.handle();
        fd >= 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        return fail(qt_error_string(errno));
    if (!File.commit()) {
        if (Error)
            *Error = File.errorString();
        return false;
    }
    return true;
}

TWriteBehind::TWriteBehind(QIODevice &Device, int64_t Step)
    : FFile(qobject_cast<QFileDevice *>(&Device)), FStep(std::max<int64_t>(Step, 1))
{}

void TWriteBehind::Wrote(int64_t Bytes)
{
    FWritten += Bytes;
    if (!FFile || FWritten - FStarted < FStep)
        return;
    // What the device has passed on from a little before the last start to the end of the file
    // (it may have held small writes back then; pages already on their way are skipped). No
    // flush here: a failing write keeps its reason for the commit.
    if (const int fd = FFile->handle(); fd >= 0)
        ::sync_file_range(fd, std::max<int64_t>(FStarted - Margin, 0), 0, SYNC_FILE_RANGE_WRITE);
    FStarted = FWritten;
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

int RemoveStaleSaveFiles(const QString &Folder, const QStringList &Targets,
                         const QStringList &Leftovers, const QDateTime &Before)
{
    static const QRegularExpression temporary(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}$"));
    std::vector<QRegularExpression> targets;
    for (const QString &t : Targets)
        targets.emplace_back(QRegularExpression::fromWildcard(t, Qt::CaseInsensitive));
    int removed = 0;
    const QFileInfoList files = QDir(Folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : files) {
        const QString name = info.fileName();
        bool ours = Leftovers.contains(name);
        if (const QRegularExpressionMatch m = temporary.match(name); !ours && m.hasMatch())
            for (const QRegularExpression &t : targets)
                if (t.match(m.captured(1)).hasMatch()) {
                    ours = true;
                    break;
                }
        if (ours && info.lastModified() < Before && QFile::remove(info.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace kel
