/*
 * Moves the program's settings between an ini file and memory, where they live partly in Prefs and
 * partly in global variables. PrefsFileName finds the file and may first copy one over from an
 * older settings folder. LoadPreferences and SavePreferences handle the file itself and leave the
 * keys to ReadPreferences and WritePreferences, which must agree on names, sections and formats.
 * The order inside those two matters, because some values limit others and one section is erased
 * before it is written again.
 */
#include "app/kmprefs.h"

#include "acquisition/hwif_controller.h"
#include "core/foldermacros.h"
#include "core/foldertools.h"
#include "core/inifile.h"
#include "core/shellglobals.h"
#include "core/themes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPrinterInfo>

namespace kel {

Q_LOGGING_CATEGORY(lcPrefs, "kel.prefs")

TPreferences Prefs;

// The count sits behind a replaceable function; an empty one is treated as no printers.
std::function<int32_t()> PrinterCountSource = [] {
    return static_cast<int32_t>(QPrinterInfo::availablePrinterNames().size());
};

void ResetPreferences()
{
    // Only the members of Prefs return to their defaults. Settings kept in separate globals, such
    // as PlaySounds or DRowH, are untouched.
    Prefs = TPreferences();
}

namespace {

const QString sPrefs = QStringLiteral("prefs");
const QString sMisc = QStringLiteral("Misc");
const QString sWView = QStringLiteral("WView");
const QString sTheme = QStringLiteral("Theme");
const QString iniName = QStringLiteral("KM.ini");
const QString vendorFolder = QStringLiteral("{userAppDat}Quorbanix/Kelmorat/");

// Integers with a "$" prefix are hexadecimal (the colour keys).
int64_t readInt(const IniFile &Ini, const QString &Section, const QString &Key, int64_t Def)
{
    // "$000000FF" gives 255, while a "$" followed by something that isn't hexadecimal gives Def.
    // Text without the prefix is left to ReadInteger.
    const QString text = Ini.ReadString(Section, Key).trimmed();
    if (text.startsWith(u'$')) {
        bool ok = false;
        const qulonglong v = text.mid(1).toULongLong(&ok, 16);
        return ok ? static_cast<int64_t>(v) : Def;
    }
    return Ini.ReadInteger(Section, Key, Def);
}

QString colorText(TColor C)
{
    // Eight digits padded with zeros, so 255 becomes "$000000FF", the form that readInt takes
    // back.
    return QStringLiteral("$%1").arg(C, 8, 16, QLatin1Char('0')).toUpper();
}

QString themeKey(int32_t Theme, const char *Rest)
{
    // Theme 1 with "MSndx" gives "THM1MSndx".
    return QStringLiteral("THM%1%2").arg(Theme).arg(QLatin1String(Rest));
}

QString levelKey(int32_t Theme, int32_t Set, const char *Which)
{
    // Theme 1, set 2 and "ML" give "THM1MS2ML". Reading and writing both build their keys here,
    // which keeps them in step.
    return QStringLiteral("THM%1MS%2%3").arg(Theme).arg(Set).arg(QLatin1String(Which));
}

bool fileIn(const QString &Folder, QString &File)
{
    // File is set even when nothing exists there, so callers have to clear it after a false
    // result.
    File = Folder + iniName;
    return QFileInfo::exists(File);
}

// The default row height is at least 20, or 36 (gutter step 16 + 20) with the gutter.
int32_t limitRowHeight(int64_t H)
{
    // The result depends on UseGutter, which must therefore be read before the height. A stored 25
    // becomes 36 with the gutter and stays 25 without it. The limits are applied to the 64-bit
    // value, so the cast can't overflow.
    const int32_t minimum = UseGutter ? 36 : 20;
    if (H < minimum)
        return minimum;
    return H > 10000 ? 10000 : static_cast<int32_t>(H);
}

} // namespace

QString PrefsRelativeFolder()
{
    return vendorFolder + QStringLiteral("8.0/");
}

QString PrefsFileName()
{
    const QString folder = ExpandFolderMacros(PrefsRelativeFolder());
    const QString path = folder + iniName;
    // An existing current file ends the search, so older settings are taken over only while there
    // is none.
    if (QFileInfo::exists(path))
        return path;
    // The folder must exist before the copy below, and it is created only when the expanded path
    // is absolute.
    if (!FolderExists(folder) && folder.startsWith(u'/'))
        ForceFolder(folder);
    // The newest older version that has a file; a 4.0 folder ends the search even
    // without one, and only without it is the program folder tried.
    QString source;
    for (const char *version : {"7.0/", "5.0/"}) {
        const QString old = ExpandFolderMacros(vendorFolder + QLatin1String(version));
        // A folder without the file doesn't stop this loop: if 7.0 has no file, 5.0 is still
        // tried.
        if (FolderExists(old) && fileIn(old, source))
            break;
        source.clear();
    }
    if (source.isEmpty()) {
        const QString v4 = ExpandFolderMacros(vendorFolder + QStringLiteral("4.0/"));
        if (FolderExists(v4)) {
            if (!fileIn(v4, source))
                source.clear();
        } else if (!ProgramFolder.isEmpty() && !fileIn(ProgramFolder, source)) {
            source.clear();
        }
    }
    // A failed copy is only logged. The path is returned all the same, and LoadPreferences copes
    // with a file that isn't there.
    if (!source.isEmpty() && !QFile::copy(source, path))
        qCWarning(lcPrefs) << "could not copy" << source << "to" << path;
    return path;
}

void ReadPreferences(const IniFile &Ini)
{
    // The last argument is the value for a missing key. Where it is the variable itself, as for
    // RunClear or HideTitles, a missing key leaves the present value alone.
    Prefs.AutoSave = Ini.ReadBool(sPrefs, "autosave", false);
    Prefs.StartUpSel = Ini.ReadBool(sPrefs, "StartUpSel", true);
    Prefs.FileAssocCheck = Ini.ReadBool(sPrefs, "FileAssocCheck", true);
    PlaySounds = Ini.ReadBool(sPrefs, "PlaySounds", false);
    Prefs.PlayTrigger = Ini.ReadBool(sPrefs, "PlayTrigger", true);
    DebugPlugins = Ini.ReadBool(sPrefs, "DBPlugins", false);
    Prefs.RunClear = Ini.ReadBool(sPrefs, "RunClear", Prefs.RunClear);
    Prefs.ShowTemplates = Ini.ReadBool(sPrefs, "showtps", true);
    Prefs.TemplateAcq = Ini.ReadBool(sPrefs, "TPSACQ", true);
    HideTitles = Ini.ReadBool(sPrefs, "HideTitles", HideTitles);
    Prefs.SlideStart = Ini.ReadBool(sPrefs, "SlideStart", true);
    Prefs.SlideIndex = static_cast<int32_t>(Ini.ReadInteger(sMisc, "slidendx", Prefs.SlideIndex));
    SignalEditPreview = Ini.ReadBool(sPrefs, "SEP", true);

    // These three aren't read from the file; each read sets them back to fixed values.
    CapJmp = 1;
    CapJmpMkr = 1;
    CaptureTimeLimit = DefaultCaptureTimeLimit;

    // A project path already in Prefs comes before the general default, but a stored "openpath"
    // comes before both. Paths are kept in their collapsed macro form.
    const QString project = Prefs.ProjectPath.isEmpty() ? DefaultProjectFile : Prefs.ProjectPath;
    Prefs.ProjectPath = CollapseFolderMacros(Ini.ReadString(sPrefs, "openpath", project));
    DefaultExportFile =
        CollapseFolderMacros(Ini.ReadString(sPrefs, "exportpath", DefaultExportFile));
    DefaultImageFile = CollapseFolderMacros(Ini.ReadString(sPrefs, "jpgpath", DefaultImageFile));

    ShowHGrids = Ini.ReadBool(sWView, "ShowHGrids", true);
    ShowVGrids = Ini.ReadBool(sWView, "ShowVGrids", true);
    ShowGCenter = Ini.ReadBool(sWView, "ShowGCenter", true);
    UseGutter = Ini.ReadBool(sWView, "UseGutter", true);
    // UseGutter was read just above because limitRowHeight looks at it. The default of 36 is valid
    // with and without the gutter.
    DRowH = limitRowHeight(Ini.ReadInteger(sWView, "DRowH", 36));
    SnapToFrames = Ini.ReadBool(sWView, "snapto", false);
    SnapToBooleanCycle = Ini.ReadBool(sWView, "snapcycle", false);
    AMhideOSD = Ini.ReadBool(sWView, "AMhideOSD", false);

    Prefs.MMdm = static_cast<int32_t>(Ini.ReadInteger(sTheme, "MMdm", 0));
    GradientMode = static_cast<int32_t>(Ini.ReadInteger(sTheme, "GRDmode", GradientMode));
    SetMarkerDimLevel(static_cast<int32_t>(Ini.ReadInteger(sTheme, "MAL", MarkerLevel)));
    SetMarkerTextDimLevel(static_cast<int32_t>(Ini.ReadInteger(sTheme, "MFAL", MarkerTextLevel)));
    for (int32_t i = 0; i < ThemeColorCount; ++i) {
        const QString key = QLatin1String(ThemeColorKeys[static_cast<size_t>(i)]);
        // A colour missing from the file falls back to what GetThemeColor returns at this moment,
        // which is before the stored theme is selected below.
        const int64_t v = readInt(Ini, sTheme, key, GetThemeColor(i));
        SetCustomThemeColor(i, static_cast<TColor>(v) & 0xFFFFFFFFu);
    }
    for (int32_t t = 0; t < ThemeCount; ++t) {
        int32_t &set = ThemeMarkerSets[static_cast<size_t>(t)];
        set = static_cast<int32_t>(Ini.ReadInteger(sTheme, themeKey(t, "MSndx"), set));
        // The set number is checked because an index outside the marker sets must not be kept; it
        // falls back to set 0.
        if (set < 0 || set >= MarkerSetCount)
            set = 0;
        for (int32_t s = 0; s < MarkerSetCount; ++s) {
            TMarkerLevelPair &p = ThemeMarkerLevels[static_cast<size_t>(t)][static_cast<size_t>(s)];
            p.ColorLevel =
                static_cast<int32_t>(Ini.ReadInteger(sTheme, levelKey(t, s, "ML"), p.ColorLevel));
            p.TextLevel =
                static_cast<int32_t>(Ini.ReadInteger(sTheme, levelKey(t, s, "FL"), p.TextLevel));
        }
    }
    int64_t theme = Ini.ReadInteger(sTheme, "THMndx", 1);
    // The range is checked on the 64-bit value before the cast. An index out of range selects
    // theme 1, the same as a missing key.
    if (theme < 0 || theme >= ThemeCount)
        theme = 1;
    // Selection comes after the colours, marker sets and levels so that it works on the loaded
    // values.
    SelectTheme(static_cast<int32_t>(theme), true);

    // The printer query may throw. It stands last and has its own handler, so everything read
    // above is kept.
    try {
        const int32_t printers = PrinterCountSource ? PrinterCountSource() : 0;
        if (printers > 0) {
            const int64_t index = Ini.ReadInteger(sPrefs, "printindex", -1);
            // With 3 printers an index of 3 or more is ignored and PrintIndex keeps its value,
            // while the default of -1 passes.
            if (index < printers)
                Prefs.PrintIndex = static_cast<int32_t>(index);
            Prefs.Landscape = Ini.ReadBool(sPrefs, "landscape", true);
        }
    } catch (const std::exception &e) {
        qCWarning(lcPrefs) << "printer preferences:" << e.what();
    }
}

void WritePreferences(IniFile &Ini)
{
    // This must be read before the section is erased, as it is the fallback for the project path
    // further down.
    const QString stored = CollapseFolderMacros(Ini.ReadString(sPrefs, "openpath"));
    // Erasing drops keys no longer in use, but it also means that a preference in this section is
    // lost unless it is written again below. The other sections are not erased.
    Ini.EraseSection(sPrefs);
    Ini.WriteBool(sPrefs, "autosave", Prefs.AutoSave);
    Ini.WriteBool(sPrefs, "StartUpSel", Prefs.StartUpSel);
    Ini.WriteBool(sPrefs, "FileAssocCheck", Prefs.FileAssocCheck);
    Ini.WriteBool(sPrefs, "PlaySounds", PlaySounds);
    Ini.WriteBool(sPrefs, "DBPlugins", DebugPlugins);
    Ini.WriteBool(sPrefs, "RunClear", Prefs.RunClear);
    Ini.WriteBool(sPrefs, "showtps", Prefs.ShowTemplates);
    Ini.WriteBool(sPrefs, "TPSACQ", Prefs.TemplateAcq);
    Ini.WriteBool(sPrefs, "HideTitles", HideTitles);
    Ini.WriteBool(sPrefs, "PlayTrigger", Prefs.PlayTrigger);
    Ini.WriteInteger(sMisc, "slidendx", Prefs.SlideIndex);
    Ini.WriteBool(sPrefs, "SlideStart", Prefs.SlideStart);
    Ini.WriteBool(sPrefs, "SEP", SignalEditPreview);

    // The temporary new-project file is never remembered.
    const QString current = Prefs.ProjectPath;
    // The name is compared in upper case, so "new.kmdat" counts as well, and macros are expanded
    // first so that the real file name is tested.
    const bool temporary =
        QFileInfo(ExpandFolderMacros(current)).fileName().toUpper() == QStringLiteral("NEW.KMDAT");
    // An empty or temporary path leaves the earlier remembered project in place. If there was none
    // either, the key stays absent.
    if (!current.isEmpty() && !temporary)
        Ini.WriteString(sPrefs, "openpath", CollapseFolderMacros(current));
    else if (!stored.isEmpty())
        Ini.WriteString(sPrefs, "openpath", stored);
    if (!DefaultExportFile.isEmpty())
        Ini.WriteString(sPrefs, "exportpath", DefaultExportFile);
    if (!DefaultImageFile.isEmpty())
        Ini.WriteString(sPrefs, "jpgpath", DefaultImageFile);

    Ini.WriteBool(sWView, "ShowHGrids", ShowHGrids);
    Ini.WriteBool(sWView, "ShowVGrids", ShowVGrids);
    Ini.WriteBool(sWView, "ShowGCenter", ShowGCenter);
    Ini.WriteInteger(sWView, "DRowH", DRowH);
    Ini.WriteBool(sWView, "snapto", SnapToFrames);
    Ini.WriteBool(sWView, "snapcycle", SnapToBooleanCycle);
    Ini.WriteBool(sWView, "AMhideOSD", AMhideOSD);
    Ini.WriteBool(sWView, "UseGutter", UseGutter);

    Ini.WriteInteger(sTheme, "MMdm", Prefs.MMdm);
    Ini.WriteInteger(sTheme, "GRDmode", GradientMode);
    Ini.WriteInteger(sTheme, "MAL", MarkerLevel);
    Ini.WriteInteger(sTheme, "MFAL", MarkerTextLevel);
    // The colours come from theme 0 whichever theme is selected, since these keys are read back
    // through SetCustomThemeColor.
    for (int32_t i = 0; i < ThemeColorCount; ++i)
        Ini.WriteString(sTheme, QLatin1String(ThemeColorKeys[static_cast<size_t>(i)]),
                        colorText(GetThemeColorOf(0, i)));
    for (int32_t t = 0; t < ThemeCount; ++t) {
        Ini.WriteInteger(sTheme, themeKey(t, "MSndx"), ThemeMarkerSets[static_cast<size_t>(t)]);
        for (int32_t s = 0; s < MarkerSetCount; ++s) {
            const TMarkerLevelPair &p =
                ThemeMarkerLevels[static_cast<size_t>(t)][static_cast<size_t>(s)];
            Ini.WriteInteger(sTheme, levelKey(t, s, "ML"), p.ColorLevel);
            Ini.WriteInteger(sTheme, levelKey(t, s, "FL"), p.TextLevel);
        }
    }
    // The selected theme is stored as an index, which ReadPreferences checks against ThemeCount.
    Ini.WriteInteger(sTheme, "THMndx", CurrentTheme);

    // A throwing printer query is logged here, so the settings gathered above can still be saved.
    try {
        if (PrinterCountSource && PrinterCountSource() > 0) {
            Ini.WriteInteger(sPrefs, "printindex", Prefs.PrintIndex);
            Ini.WriteBool(sPrefs, "landscape", Prefs.Landscape);
        }
    } catch (const std::exception &e) {
        qCWarning(lcPrefs) << "printer preferences:" << e.what();
    }
}

void LoadPreferences(const QString &Path)
{
    IniFile ini;
    if (QFileInfo::exists(Path)) {
        QString error;
        if (!ini.Load(Path, &error))
            qCWarning(lcPrefs) << "preferences not read:" << error;
    }
    // Runs even when the file is missing or couldn't be read, so the settings still receive their
    // defaults.
    ReadPreferences(ini);
}

bool SavePreferences(const QString &Path, QString *Error)
{
    IniFile ini;
    // The existing file is loaded first so that entries WritePreferences doesn't touch are carried
    // over into the saved one.
    if (QFileInfo::exists(Path))
        ini.Load(Path);
    WritePreferences(ini);
    QString error;
    if (!ini.Save(Path, &error)) {
        qCWarning(lcPrefs) << "preferences not saved:" << error;
        // Error is optional; the failure is logged in either case and *Error is left alone on
        // success.
        if (Error)
            *Error = error;
        return false;
    }
    return true;
}

} // namespace kel
