#pragma once

#include <QByteArray>
#include <QString>

namespace kel {

// Text files are written as UTF-8. On reading, bytes that are not valid UTF-8 are taken
// as Windows-1252, so files written by older Windows versions still load.
QString DecodeFileText(const QByteArray &bytes);

// Reads a whole text file; false (and *error set) when it cannot be read.
bool ReadTextFile(const QString &path, QString &text, QString *error = nullptr);

// Writes through a temporary file renamed over the target, so a failed save never
// destroys the previous file; *error then gets the system's reason.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace kel
