#include "core/historyfiles.h"

#include "core/dialogtypes.h"
#include "core/foldermacros.h"
#include "core/folderstatus.h"
#include "core/foldertools.h"
#include "core/utils_messages.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace kel {

namespace {

const QString HistoryMask = QStringLiteral("{$\?\?\?\?\?\?\?\?-$\?\?}.*");

struct TMaskedFolder
{
    QString folder;
    QRegularExpression pattern;
};

// Splits a mask into its folder and a pattern for the file names; "*" and "?" are the
// only wildcards, and a final ".*" also matches a name without an extension.
TMaskedFolder splitMask(const QString &Mask)
{
    const QString mask = NormalizeSeparators(Mask);
    const qsizetype cut = mask.lastIndexOf(u'/');
    TMaskedFolder m;
    m.folder = cut < 0 ? QStringLiteral(".") : mask.left(cut + 1);
    QString name = mask.mid(cut + 1);
    const bool anyExtension = name.endsWith(QLatin1String(".*"));
    if (anyExtension) {
        name.chop(2);
    }
    QString rx;
    for (const QChar c : name) {
        rx += c == u'*'   ? QStringLiteral(".*")
              : c == u'?' ? QStringLiteral(".")
                          : QRegularExpression::escape(QString(c));
    }
    if (anyExtension) {
        rx += QStringLiteral("(\\..*)?");
    }
    m.pattern.setPattern(QRegularExpression::anchoredPattern(rx));
    m.pattern.setPatternOptions(QRegularExpression::DotMatchesEverythingOption);
    return m;
}

// Names of the files (not folders) of the folder that match, in name order.
QStringList matchingFiles(const TMaskedFolder &M)
{
    QStringList out;
    const QStringList names = QDir(M.folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &n : names) {
        if (M.pattern.match(n).hasMatch()) {
            out << n;
        }
    }
    return out;
}

// The capture number of a file name: its extension as a decimal number of 0 or more.
std::optional<int64_t> captureNumber(const QString &Name)
{
    const qsizetype dot = Name.lastIndexOf(u'.');
    if (dot < 0) {
        return std::nullopt;
    }
    const QStringView ext = QStringView(Name).mid(dot + 1);
    if (ext.isEmpty() ||
        !std::all_of(ext.begin(), ext.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong v = ext.toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return v;
}

bool inKeep(const TBMarray &Keep, int64_t Number)
{
    return std::any_of(Keep.begin(), Keep.end(),
                       [Number](const TBMrecord &r) { return r.Id == Number; });
}

bool shouldDelete(int32_t Mode, const QString &Name, const TBMarray &Keep, int64_t Number)
{
    if (Mode == 0) {
        return true;
    }
    const std::optional<int64_t> n = captureNumber(Name);
    if (!n) {
        return false; // the track file, the discard file, anything else
    }
    switch (Mode) {
    case 1:
        return inKeep(Keep, *n);
    case 2:
        return !inKeep(Keep, *n);
    case 3:
        return *n != Number;
    case 4:
        return *n == Number;
    default:
        return false;
    }
}

} // namespace

int32_t CountNumberedFiles(const QString &Mask)
{
    int32_t count = 0;
    for (const QString &n : matchingFiles(splitMask(Mask))) {
        if (captureNumber(n)) {
            ++count;
        }
        if (count % 1000 == 0) {
            ProcessPendingMessages();
        }
    }
    return count;
}

bool DeleteHistoryFiles(const QString &Folder, const QString &Caption, const TBMarray &Keep,
                        int32_t Mode, bool RemoveFolder, int64_t Number, int32_t *Failed)
{
    if (Failed) {
        *Failed = 0;
    }
    QString folder = NormalizeSeparators(Folder);
    if (!FolderExists(folder)) {
        return true;
    }
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    TFolderStatusHook *status = FolderStatusHook();
    const QString mask = folder + HistoryMask;

    int32_t id =
        status ? status->Open(skSpinner, 1500, 0, 0, QStringLiteral("Analyzing Files"), {}) : 0;
    const int32_t counted = CountNumberedFiles(mask);
    if (status) {
        status->Close(id, 1000);
        id = status->Open(skBarCancel, 1500, counted, 0, Caption, {});
    }
    ProcessPendingMessages();

    int32_t deleted = 0;
    int32_t failed = 0;
    int32_t seen = 0;
    bool cancelled = false;
    QDir dir(folder);
    for (const QString &name : matchingFiles(splitMask(mask))) {
        if (shouldDelete(Mode, name, Keep, Number)) {
            if (dir.remove(name)) {
                ++deleted;
            } else {
                ++failed;
            }
        }
        ++seen;
        if (status && seen % 10 == 0) {
            cancelled = status->SetValue(id, svPosition, deleted, false) || cancelled;
        }
        if (status && seen % 50 == 0) {
            cancelled =
                status->SetText(id, stDetail,
                                QStringLiteral("Deleted: %1 of %2 Files").arg(deleted).arg(counted),
                                false) ||
                cancelled;
        }
        ProcessPendingMessages();
        if (cancelled) {
            break;
        }
    }
    if (status) {
        status->Close(id, 1000);
    }
    if (RemoveFolder) {
        QDir().rmdir(folder);
    }
    if (failed > 0) {
        FolderMessage(QStringLiteral("%1 of the History Files in\n%2\ncould not be deleted.")
                          .arg(failed)
                          .arg(folder),
                      0);
    }
    if (Failed) {
        *Failed = failed;
    }
    return cancelled;
}

} // namespace kel
