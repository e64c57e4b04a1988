#include "core/foldertools.h"

#include "core/foldermacros.h"
#include "core/folderstatus.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace kel {

bool FolderExists(const QString &Path)
{
    return !Path.isEmpty() && QFileInfo(NormalizeSeparators(Path)).isDir();
}

bool ForceFolder(const QString &Path)
{
    const QString path = NormalizeSeparators(Path);
    std::error_code ec;
    if (!path.isEmpty()) {
        std::filesystem::create_directories(QFile::encodeName(path).toStdString(), ec);
    } else {
        ec = std::make_error_code(std::errc::invalid_argument);
    }
    if (FolderExists(path)) {
        return true;
    }
    if (!ec) {
        ec = std::make_error_code(std::errc::not_a_directory);
    }
    FolderMessage("Error Creating File Location:\n\n" + path + "\n" +
                      QString::fromStdString(ec.message()),
                  0);
    return false;
}

QString SanitizeFileName(const QString &Name)
{
    static const QString bad = QStringLiteral("\"'*,/:;<>?\\|");
    QString s = Name;
    for (QChar &c : s) {
        if (bad.contains(c)) {
            c = u'_';
        }
    }
    if (!s.isEmpty() && (s.back() == u'.' || s.back() == u' ')) {
        s.back() = u'_';
    }
    return s;
}

} // namespace kel
