#pragma once

#include <QString>

namespace kel {

// The path exists and is a directory.
bool FolderExists(const QString &Path);

// Creates every missing folder along Path. True when the folder exists afterwards;
// otherwise shows "Error Creating File Location:" with the path and the system's reason.
bool ForceFolder(const QString &Path);

// The name with each of " ' * , / : ; < > ? \ | and a final "." or blank made "_".
QString SanitizeFileName(const QString &Name);

} // namespace kel
