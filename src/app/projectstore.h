#pragma once

// Applies a file to the main form in the reader's fixed order. Window-list sections go through the
// window manager by class name (TWinMan::WindowClassTypeByName: "Wavegrids" holds Twavegridwin,
// "SearchesWin" TSSearch, ...), "Searches" and "Triggers" through the search and settings services,
// "MainWindow" and the dock sites through the main window's layout. A section nobody of this build
// keeps is held as read and written back unchanged, so a project never loses what another subsystem
// or writer put there. The header, product and format are checked before anything is torn down; a
// failure after that puts the open project back from a copy written before it was torn down; only
// when there was none, or it cannot be read back, a new untitled project (the temporary
// "new.kmdat") is left, never a path like "File Error".

#include "app/projectcapture.h"
#include "core/cfgclass.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>

namespace kel {

class TForm1;
class TProjectFileReader;

// Writes the main form's project into a project file through the managers' own sections,
// and loads one back. The form's project hooks (`SaveProjectFileHook`,
// `LoadProjectFileHook`) call it.
class TProjectStore
{
public:
    explicit TProjectStore(TForm1 &Form);

    enum TKind
    {
        Project = 0,  // every section, the separator and the capture
        Template = 1, // the layout sections only
    };

    // False with Error when nothing was saved: the previous file is then unchanged and the
    // project stays modified. A project save clears the modified and untitled flags.
    bool Save(const QString &Path, int32_t Kind, QString &Error,
              const TCaptureProgress &Progress = {});
    // True when the last Save failed because its file could not be created.
    bool NotCreated() const { return FNotCreated; }

    // What a load is for: a new project or a template is made for DeviceId in Mode.
    struct TTarget
    {
        uint32_t DeviceId = 0; // 0: the current driver's
        int32_t Mode = 0;
        bool NewProject = false; // no file: every manager takes its defaults
    };
    // The header, product and format are checked before anything of the current project
    // changes: false with Error then. A capture that could not be restored (or a negative
    // count) leaves an empty store and its reason in Warning, as does a project cut inside its
    // text part; the rest of the project loads, and the save hook asks before it replaces
    // that file. A failure after the current project was torn down puts it back as it was,
    // and says so in Error; without a copy of it a new untitled project with its own history
    // is left.
    bool Load(const QString &Path, QString &Error, QString &Warning);
    bool Load(const QString &Path, const TTarget &Target, QString &Error, QString &Warning);

    // Fills the form's save and load hooks: failures are reported in message boxes.
    void Install();

    // Sections that no manager of this program keeps (their subsystem is not there): the
    // lines last read, written back as they were.
    const std::map<QString, Tcfg> &KeptSections() const { return FKept; }

private:
    // Step names each group of sections before it is written.
    void writeSections(class TProjectFileWriter &Writer, bool Full,
                       const std::function<void(const char *Step)> &Step);
    void applySections(TProjectFileReader &Reader, const QString &Path, bool Template, bool Convert,
                       int32_t FileScale, uint32_t TargetId, uint32_t StoredId,
                       const QString &HistoryTag, QString &Warning);
    void importVersion1(TProjectFileReader &Reader, const QString &Path, const QString &HistoryTag,
                        QString &Warning);
    void keep(const QString &Name, const Tcfg &Cfg);
    // The step on the information line of the load status window, when one is open.
    void status(const char *Text);
    TCaptureRestore restoreCapture(TProjectFileReader &Reader, TLADataBuff &Buffer,
                                   TCaptureLayout Layout, const TCaptureFields &Fields,
                                   QString &Warning);
    // The open project as a load found it, written to a file so that a load that fails once
    // the project was torn down can put it back.
    struct TSnapshot
    {
        QString File;  // the written project
        QString Path;  // the project's own file
        QString Title; // the main form's caption
        QString Tag;   // the history tag of the analyser and mode
        bool Untitled = false;
        bool GlobalSave = false;
        int32_t Format = 0;
        std::map<QString, Tcfg> Kept;
        QString DamagedPath;
    };
    bool snapshot(TSnapshot &S);
    bool restore(const TSnapshot &S);
    // The writer's part of Save: the file only, no flag of the open project changes. A file that
    // is not Durable (the snapshot, read back only by this process) is not synced.
    bool write(const QString &Path, bool Full, QString &Error, const TCaptureProgress &Progress,
               bool Durable = true);
    void finishLoad(const QString &Path, bool Untitled);
    void fallBackToUntitled(uint32_t DeviceId, int32_t Mode);
    // Pending project-settings changes, and the notice of disabled signal definitions.
    void validateSignals();

    TForm1 &FForm;
    std::map<QString, Tcfg> FKept;
    bool FNotCreated = false;
    // A project was loaded (or made): a further load keeps it until the new one stands.
    bool FOpen = false;
    // The file of the open project when it was read only in part (a cut file, a capture
    // that could not be read): the save hook asks before it is replaced.
    QString FDamagedPath;
};

} // namespace kel
