#pragma once

// Saving a file through QSaveFile without losing the previous one. Qt 6.4's QSaveFile takes
// writes into its own buffer as done, and when the flush inside commit() then fails (a full
// disk, a file-size limit) it still renames the truncated file over the target. Every writer
// of the program commits through CommitSaveFile instead.

#include <QDateTime>
#include <QStringList>
#include <cstdint>

class QFileDevice;
class QIODevice;
class QSaveFile;

namespace kel {

// Writes all Size bytes; false when that fails, with the reason in Device's errorString.
// A write cut short by a full disk returns a short count without a reason: the rest is
// written again, which gives it.
bool WriteFully(QIODevice &Device, const char *Data, qint64 Size);

// Flushes File (open for writing), syncs it, and only when every byte written is stored
// renames it over the target. Otherwise the temporary file is discarded, the target stays
// as it was, and Error gets the system's reason ("No space left on device").
bool CommitSaveFile(QSaveFile &File, QString *Error = nullptr);

// Starts the disk writes of a file being saved as it grows, every Step bytes, so that the sync
// of its commit waits only for the last of them while the rest of the file is still being
// made. Devices that are not files are left alone.
class TWriteBehind
{
public:
    static constexpr int64_t DefaultStep = int64_t(1) << 20;

    explicit TWriteBehind(QIODevice &Device, int64_t Step = DefaultStep);
    // Bytes were written to the device.
    void Wrote(int64_t Bytes);

private:
    static constexpr int64_t Margin = 65536;
    QFileDevice *const FFile;
    const int64_t FStep;
    int64_t FWritten = 0;
    int64_t FStarted = 0;
};

// A file-size limit (RLIMIT_FSIZE) sends SIGXFSZ, which ends the process; ignored, the
// write fails with "File too large" like any other failed write.
void IgnoreFileSizeSignal();

// Removes what interrupted saves left in Folder: the temporary files of QSaveFile beside
// the targets matching one of Targets (wildcards, "KM.ini" leaves "KM.ini.AbC123"), and
// the files named in Leftovers. Only files last changed before Before go, so a save still
// running in another instance keeps its file. Returns how many were removed.
int RemoveStaleSaveFiles(const QString &Folder, const QStringList &Targets,
                         const QStringList &Leftovers, const QDateTime &Before);

} // namespace kel
