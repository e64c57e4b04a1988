#pragma once

// Saving a file through QSaveFile without losing the previous one. Qt 6.4's QSaveFile takes
// writes into its own buffer as done, and when the flush inside commit() then fails (a full
// disk, a file-size limit) it still renames the truncated file over the target. Every writer
// of the program commits through CommitSaveFile instead.

#include <QDateTime>
#include <QStringList>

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
