#pragma once

// Notes on this unit:
//
// foldermacros: the 16-entry macro table and the default paths. Shell folders come from a
// TShellFolderSource (tests install one): {EXE} the executable's folder, {userDocs} documents,
// {userAppDat} the configuration folder, {userRAppDat} the data folder (~/.local/share),
// {userTempNet} the cache folder, {userRPics} pictures; the others (Windows, system,
// program-files, cookies, history, all-users, admin folders) have no Linux counterpart, so their
// macros stay unexpanded.
//
// Expansion takes only a known macro at the start whose folder exists; anything else (unknown
// macro, braces in a real name, text before the brace) stays as it is. Collapse matches a folder
// at the start of the path, ending there or at a separator, case-sensitively (Linux file names
// are). "\" is read as "/"; "/" is written. InitDefaultFolders never creates a folder whose macro
// could not be expanded.
//
// folderstatus.h: TFolderStatusHook, the slice of the status-window service these routines use
// (status windows by kind and id, message boxes). By default it forwards to Animan(); tests
// install a fake. With no service at all nothing is shown, messages go to the log (category
// kel.folders) and nothing cancels.
//
// historyfiles: DeleteHistoryFiles in modes 1 to 4 considers only files whose extension is a
// decimal capture number (never the ".kmch" track file or the ".discard" file; a name without
// extension is skipped); mode 0 deletes every file of the mask. A file that cannot be deleted is
// counted (optional Failed) and reported in one warning after the run.
//
// diskspace: QueryDiskSpace takes a folder instead of a drive letter and asks statvfs on its
// nearest existing folder (injectable TDiskSpaceSource); cluster size = fragment size, free =
// blocks available to the user.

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
// The user's own templates, in the user's data folder.
extern QString UserTemplatesFolder;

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
