#pragma once

// The program-wide preferences file KM.ini: its location with the migration from older
// version folders, and reading and writing every key.
//
// KM.ini lives in {userAppDat}Quorbanix/Kelmorat/8.0/ and is copied on first start from the 7.0,
// 5.0 or 4.0 folder or the program folder. Preferences read by lower subsystems live in
// core/shellglobals.h (view switches, PlaySounds, HideTitles, SignalEditPreview) and core/themes.h;
// the shell's own in Prefs. The printer count is injectable.

#include <QString>
#include <cstdint>
#include <functional>

namespace kel {

class IniFile;

// Preferences that only the shell reads (the ones the lower subsystems read live in
// core/shellglobals.h and core/themes.h).
struct TPreferences
{
    bool AutoSave = false;      // "autosave"
    bool StartUpSel = true;     // "StartUpSel"
    bool FileAssocCheck = true; // "FileAssocCheck"
    bool PlayTrigger = true;    // "PlayTrigger"
    bool RunClear = false;      // "RunClear"
    bool ShowTemplates = true;  // "showtps"
    bool TemplateAcq = true;    // "TPSACQ"
    bool SlideStart = true;     // "SlideStart"
    int32_t SlideIndex = 0;     // [Misc] "slidendx"
    QString ProjectPath;        // "openpath", the current project (macro form)
    int32_t PrintIndex = -1;    // "printindex"
    bool Landscape = true;      // "landscape"
    int32_t MMdm = 0;           // [Theme] "MMdm", kept as read
};

extern TPreferences Prefs;
void ResetPreferences();

// Number of printers of the system; replaceable for tests.
extern std::function<int32_t()> PrinterCountSource;

// The location of KM.ini in the current version folder, and the older ones it is copied
// from on a first start.
QString PrefsRelativeFolder();
// Path of KM.ini. When it does not exist yet, the version folder is created and the
// newest older KM.ini is copied into it (the older file stays).
QString PrefsFileName();

// Reads (writes) every preference from (into) the INI file at Path; a missing or
// unreadable file gives the defaults.
void LoadPreferences(const QString &Path);
bool SavePreferences(const QString &Path, QString *Error = nullptr);
// The same on an INI object (tests).
void ReadPreferences(const IniFile &Ini);
void WritePreferences(IniFile &Ini);

} // namespace kel
