#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace kel {

// Stored paths begin with a folder macro such as "{userDocs}" instead of the user's real
// folder, so projects and settings move between users and machines. Stored paths keep
// their macro; both "\" and "/" are read as separators, "/" is written.

struct TFolderMacro
{
    const char *Macro;
    int32_t Csidl; // shell folder number; 0 is the program's own folder
};

// Entry order matters: collapsing tries entries 14 down to 1, the more specific folder
// first where folders nest.
extern const std::array<TFolderMacro, 16> FolderMacros;

// The current path of a shell folder by its number; empty when the platform has none.
// The default maps onto the XDG folders; tests install their own.
using TShellFolderSource = std::function<QString(int32_t Csidl)>;
void SetShellFolderSource(TShellFolderSource Source);
QString ShellFolderPath(int32_t Csidl);

// Default paths, set by InitDefaultFolders; macro form unless said otherwise.
extern QString ProgramFolder;       // real folder of the program, ends with "/"
extern QString ProgramPluginFolder; // real
extern QString UserPluginFolder;    // expanded
extern QString DefaultCaptureFolder;
extern QString DefaultProjectFile;
extern QString DefaultExportFile;
extern QString DefaultImageFile;
extern QString TempFolder;
extern QString ExamplesFolder;
extern QString TemplatesFolder;

// Fills the default paths and makes sure the plug-in, capture, export and image folders
// exist. Run once at start-up, before any path is expanded.
void InitDefaultFolders();

// The folder number of an exactly matching macro name; -1 when unknown.
int32_t FolderMacroCsidl(const QString &Macro);

// A path that begins with a known macro whose folder is available becomes that folder,
// one "/" and the rest (one separator after the macro is skipped, "\" becomes "/").
// Anything else, including an unknown macro and braces inside real folder names, is
// returned as it is.
QString ExpandFolderMacros(const QString &Path);

// A path that begins with a known folder, ending there or at a separator, becomes the
// macro followed by the rest of the path. "{EXE}" and "{Admin}" are never produced.
QString CollapseFolderMacros(const QString &Path);

// The entry (14 down to 1) of the first folder, in collapse order, that the path lies in;
// -1 when none.
int32_t FindFolderMacroIndex(const QString &Path);

// "\" read as a separator: the path with every "\" turned into "/".
QString NormalizeSeparators(const QString &Path);

} // namespace kel
