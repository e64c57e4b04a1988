#include "core/foldermacros.h"

#include "core/foldertools.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace kel {

const std::array<TFolderMacro, 16> FolderMacros = {{
    {"{EXE}", 0},
    {"{userDocs}", 5},
    {"{userRAppDat}", 26},
    {"{userAppDat}", 28},
    {"{userTempNet}", 32},
    {"{userRCookies}", 33},
    {"{userHistory}", 34},
    {"{alluserAppDat}", 35},
    {"{winDir}", 36},
    {"{sysDir}", 37},
    {"{programs}", 38},
    {"{userRPics}", 39},
    {"{common}", 43},
    {"{alluserDocs}", 46},
    {"{commonAdmin}", 47},
    {"{Admin}", 48},
}};

QString ProgramFolder;
QString ProgramPluginFolder;
QString UserPluginFolder;
QString DefaultCaptureFolder;
QString DefaultProjectFile;
QString DefaultExportFile;
QString DefaultImageFile;
QString TempFolder;
QString ExamplesFolder;
QString TemplatesFolder;
QString UserTemplatesFolder;

namespace {

TShellFolderSource s_source;

// The XDG counterparts of the shell folders. Folders without one (the Windows, system
// and program-files folders, cookies, history, the all-users and admin folders) give
// nothing, so their macros stay unexpanded.
QString xdgFolder(int32_t Csidl)
{
    switch (Csidl) {
    case 0:
        return QCoreApplication::applicationDirPath();
    case 5:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case 26:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case 28:
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    case 32:
        return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    case 39:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    default:
        return {};
    }
}

bool isSeparator(QChar C)
{
    return C == u'/' || C == u'\\';
}

// The shell folder without trailing separators; empty when unavailable or the root.
QString folderForMatch(int32_t Csidl)
{
    QString f = NormalizeSeparators(ShellFolderPath(Csidl));
    while (f.endsWith(u'/')) {
        f.chop(1);
    }
    return f;
}

// Whether Path lies in Folder: Folder at its start, ending there or at a separator.
// Paths are case-sensitive here.
bool liesIn(const QString &Path, const QString &Folder)
{
    return !Folder.isEmpty() && Path.startsWith(Folder) &&
           (Path.size() == Folder.size() || isSeparator(Path[Folder.size()]));
}

} // namespace

void SetShellFolderSource(TShellFolderSource Source)
{
    s_source = std::move(Source);
}

QString ShellFolderPath(int32_t Csidl)
{
    return s_source ? s_source(Csidl) : xdgFolder(Csidl);
}

QString NormalizeSeparators(const QString &Path)
{
    QString p = Path;
    p.replace(u'\\', u'/');
    return p;
}

int32_t FolderMacroCsidl(const QString &Macro)
{
    for (int i = static_cast<int>(FolderMacros.size()) - 1; i >= 0; --i) {
        if (Macro == QLatin1String(FolderMacros[i].Macro)) {
            return FolderMacros[i].Csidl;
        }
    }
    return -1;
}

QString ExpandFolderMacros(const QString &Path)
{
    if (!Path.startsWith(u'{')) {
        return Path;
    }
    const qsizetype close = Path.indexOf(u'}');
    if (close < 0) {
        return Path;
    }
    const int32_t csidl = FolderMacroCsidl(Path.left(close + 1));
    if (csidl < 0) {
        return Path;
    }
    QString folder;
    if (csidl == 0) {
        folder = ProgramFolder.isEmpty() ? ShellFolderPath(0) : ProgramFolder;
    } else {
        folder = ShellFolderPath(csidl);
    }
    if (folder.isEmpty()) {
        return Path;
    }
    qsizetype restStart = close + 1;
    if (restStart < Path.size() && isSeparator(Path[restStart])) {
        ++restStart;
    }
    folder = NormalizeSeparators(folder);
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    return folder + NormalizeSeparators(Path.mid(restStart));
}

int32_t FindFolderMacroIndex(const QString &Path)
{
    for (int i = 14; i >= 1; --i) {
        if (liesIn(Path, folderForMatch(FolderMacros[i].Csidl))) {
            return i;
        }
    }
    return -1;
}

QString CollapseFolderMacros(const QString &Path)
{
    for (int i = 14; i >= 1; --i) {
        const QString folder = folderForMatch(FolderMacros[i].Csidl);
        if (liesIn(Path, folder)) {
            return QLatin1String(FolderMacros[i].Macro) +
                   NormalizeSeparators(Path.mid(folder.size()));
        }
    }
    return Path;
}

void InitDefaultFolders()
{
    ProgramFolder = NormalizeSeparators(ShellFolderPath(0));
    if (!ProgramFolder.endsWith(u'/')) {
        ProgramFolder += u'/';
    }
    ProgramPluginFolder = ProgramFolder + "Plugins/";
    const QString base = "{userDocs}Quorbanix/Kelmorat/";
    UserPluginFolder = ExpandFolderMacros(base + "Plugins/");
    DefaultCaptureFolder = base + "Captures/";
    DefaultProjectFile = DefaultCaptureFolder + "Kelmorat.kmdat";
    const QString exportFolder = base + "Export/";
    const QString imageFolder = base + "Images/";
    DefaultExportFile = exportFolder + "newexport.csv";
    DefaultImageFile = imageFolder + "Kelmorat.jpg";
    TempFolder = base + "Tempfiles/";
    ExamplesFolder = "{EXE}Examples/";
    TemplatesFolder = "{EXE}Templates/";
    UserTemplatesFolder = "{userRAppDat}Quorbanix/Kelmorat/Templates/";

    for (const QString &f : {UserPluginFolder, ExpandFolderMacros(DefaultCaptureFolder),
                             ExpandFolderMacros(exportFolder), ExpandFolderMacros(imageFolder)}) {
        // Without a documents folder the macro stays; never create it relative to the
        // current directory.
        if (f.startsWith(u'/')) {
            ForceFolder(f);
        }
    }
}

} // namespace kel
