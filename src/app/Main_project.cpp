// Project open and save commands of the main form: open modes, the protected locations,
// Save As and the recent-project list.

#include "app/Main.h"

#include "acquisition/Captureman.h"
#include "acquisition/hwfactory.h"
#include "acquisition/hwif_controller.h"
#include "app/kmprefs.h"
#include "app/usbcounts.h"
#include "core/foldermacros.h"
#include "core/foldertools.h"
#include "core/inifile.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "coreui/dualoptform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace kel {

namespace {

// The section holds one recent project per numbered key, "0" being the newest. AddRecentFile
// rewrites it as a whole.
const QString MruSection = QStringLiteral("MRU");
// Keys run from "0" to "26"; an entry pushed past that is dropped on the next rewrite.
constexpr int32_t MruEntries = 27;

QString namePart(const QString &Path)
{
    return QFileInfo(NormalizeSeparators(Path)).fileName();
}

// Only the file name counts, in any folder and any letter case, so "/work/New.KMDAT" is reserved
// as well.
bool reservedName(const QString &Path)
{
    return namePart(Path).toUpper() == QLatin1String("NEW.KMDAT");
}

// There is a single temporary project path, so preparing a new, example or template project
// replaces the previous untitled one.
QString tempProjectFile()
{
    return ExpandFolderMacros(TempFolder + QStringLiteral("new.kmdat"));
}

// The folder part of Path contains the expanded folder, ignoring case.
bool inFolder(const QString &Path, const QString &FolderMacro)
{
    const QString folder = NormalizeSeparators(ExpandFolderMacros(FolderMacro));
    const QString p = NormalizeSeparators(Path);
    // Cutting after the last slash keeps the file name out of the match. A path without a slash
    // gives lastIndexOf -1, so left(0) yields an empty part that matches nothing.
    const QString part = p.left(p.lastIndexOf(u'/') + 1);
    // An empty folder would be contained in every path, and a leading brace means the macro was
    // not expanded. Both count as no match.
    return !folder.isEmpty() && !folder.startsWith(u'{') &&
           part.contains(folder, Qt::CaseInsensitive);
}

// {winDir}, {sysDir} and {programs}.
bool inSystemFolder(const QString &Path)
{
    // The bounds depend on the order of the folder macro table; inserting an entry ahead of these
    // three would shift them.
    const int32_t index = FindFolderMacroIndex(Path);
    return index >= 8 && index <= 10;
}

// Path made absolute (from the working folder) and clean; an empty path stays empty.
QString AbsoluteProjectPath(const QString &Path)
{
    if (Path.isEmpty())
        return Path;
    // With /work as the working folder, "a/../b.kmdat" becomes "/work/b.kmdat". The file does not
    // have to exist.
    return QDir::cleanPath(QFileInfo(NormalizeSeparators(Path)).absoluteFilePath());
}

// Compares absolute path text only: symbolic links are not resolved and neither file has to exist.
bool sameFile(const QString &A, const QString &B)
{
    return QFileInfo(NormalizeSeparators(A)).absoluteFilePath() ==
           QFileInfo(NormalizeSeparators(B)).absoluteFilePath();
}

// "Caption (*.a)|*.a|..." as a Qt filter list.
QString qtFilter(const QString &Filter)
{
    // "Kelmorat Project (*.dat, *.kmdat)|*.dat;*.kmdat" splits into a caption and a pattern part,
    // and comes out as "Kelmorat Project (*.dat *.kmdat)".
    const QStringList parts = Filter.split(u'|');
    QStringList out;
    // Steps over caption and pattern pairs; a last caption without a pattern is ignored.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString caption = parts[i];
        // The caption's own pattern list is cut off because Qt takes the patterns from the
        // parentheses. Testing for > 0 keeps a caption that starts with a parenthesis from
        // becoming empty.
        if (const qsizetype open = caption.indexOf(u'('); open > 0)
            caption = caption.left(open).trimmed();
        out << caption + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') +
                   QStringLiteral(")");
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace

// Returns the chosen path, or an empty string when the user cancels, which callers treat as "do
// nothing". A hook, when set, replaces the dialog entirely.
QString TForm1::RunFileDialog(const TFileDialogSpec &Spec)
{
    if (FileDialogHook)
        return FileDialogHook(Spec);
    QFileDialog dialog(this, Spec.Title, Spec.Folder, qtFilter(Spec.Filter));
    dialog.setAcceptMode(Spec.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(Spec.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // SaveProjectAs asks its own overwrite question, so Qt's would be a second one.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!Spec.DefaultExt.isEmpty())
        dialog.setDefaultSuffix(Spec.DefaultExt);
    // A name such as "*.kmdat" is a pattern, not a file that can be preselected.
    if (!Spec.FileName.isEmpty() && !Spec.FileName.contains(u'*'))
        dialog.selectFile(Spec.FileName);
    // exec() returns QDialog::Accepted on success, so the test below relies on mrOk having that
    // same value.
    const int result = FAniman ? FAniman->ShowModal(dialog) : dialog.exec();
    if (result != mrOk || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// Repeats the choice until a project opens, the user cancels, or dialogs are not allowed. Passing
// Failed as true brings up the dialog even when the preference has it switched off.
void TForm1::StartupSelection(bool Failed, bool AllowDialog, bool StartupLayout, bool AtStartup)
{
    (void)StartupLayout;
    // The stored preference matters only at startup; a later call shows the dialog regardless.
    bool show = AtStartup ? Prefs.StartUpSel : true;
    // Writes the flag back to the preferences on whichever return is taken. It holds a reference,
    // so a change made by the dialog hook is what gets stored.
    struct Store
    {
        bool &Show;
        ~Store() { Prefs.StartUpSel = Show; }
    } store{show};
    for (;;) {
        bool cancelled = false;
        if ((show || Failed) && AllowDialog) {
            // Without a dialog the choice is a new project.
            int32_t mode = 2;
            QString path;
            const int result =
                StartupDialogHook ? StartupDialogHook(AtStartup, mode, path, show) : mrOk;
            if (result == mrOk) {
                // Mode 6 takes its file from ReopenFile, so the path must be in place before
                // OpenProject runs.
                if (mode == 6)
                    ReopenFile = path;
                // Proposes the attached analyser for a new project. SelectAnalyzerForProject reads
                // OtherModelId first, and a model already set there is kept.
                if ((mode == 2 || mode == 0) && OtherModelId == 0)
                    OtherModelId = FirstAttachedId();
                // OpenProject returns true when nothing was opened, so its result can be assigned
                // to Failed directly.
                Failed = OpenProject(mode);
            } else {
                Failed = true;
                cancelled = true;
            }
        } else if (AllowDialog) {
            // No dialog wanted: reopen the last project. If that file is gone, the next pass shows
            // the dialog.
            Failed = OpenProject(5);
        }
        if (!Failed)
            return;
        // Cancelling at startup leaves no project to work with, so the event loop is ended; later
        // on, the open project simply stays.
        if (cancelled) {
            if (AtStartup)
                QCoreApplication::exit(0);
            return;
        }
        if (!AllowDialog)
            return;
        // Failed alone would bring the dialog back. This also hands the hook a set flag, which is
        // then stored unless the hook clears it.
        show = true;
    }
}

// Discards the previous untitled project together with its history files. Call it only once the
// user has settled on the replacement, since nothing here can bring the old work back.
void TForm1::PrepareNewProjectFile()
{
    const QString temp = tempProjectFile();
    ForceFolder(QFileInfo(temp).path());
    // QFile::copy refuses to overwrite, so the callers that copy onto this path need the old file
    // gone.
    if (QFile::exists(temp))
        QFile::remove(temp);
    if (FCapman)
        FCapman->RemoveHistoryFiles(QFileInfo(temp).path() + QStringLiteral("/new/"), 0);
}

// Turns the open mode into a file and a set of flags, checks the location where the mode asks for
// it, and hands over to LoadProject. Returns false on success and true when no project was opened,
// which includes a cancelled dialog and the template commands 11 and 12.
bool TForm1::OpenProject(int32_t OpenMode)
{
    if (OpenProjectHook)
        return OpenProjectHook(OpenMode);
    const QString current = ExpandFolderMacros(Prefs.ProjectPath);
    // A remembered path that is the temporary project means the open work has no name yet. Mode 4
    // and LoadProject both rely on this flag.
    if (reservedName(current))
        UntitledProject = true;

    QString file;
    bool fromTemplate = false;
    bool addToRecent = false;
    bool isNew = false;
    bool checkLocation = false;
    // A copy left waiting by an earlier attempt must not be picked up by this one.
    FPendingCopy.clear();
    // Copies a chosen file over the temporary project, which is then opened untitled.
    const auto copyToTemp = [this](const QString &Source, QString &File) {
        PrepareNewProjectFile();
        const QString temp = tempProjectFile();
        if (!QFile::copy(Source, temp)) {
            if (FAniman)
                FAniman->MessageDlg(QStringLiteral("Error copying the project file: \r") + Source,
                                    mtWarning, mbOK);
            return false;
        }
        // Assigned last on purpose: the location check calls copyToTemp(file, file), so Source and
        // File can be one string, and Source must stay intact until the copy and its message are
        // done.
        File = temp;
        return true;
    };

    switch (OpenMode) {
    case 1: {
        if (!ConfirmSaveChanges(false))
            return true;
        TFileDialogSpec spec;
        spec.Title = QStringLiteral("Select Example Project to Copy");
        spec.Filter = QStringLiteral("Kelmorat Project (*.dat, *.kmdat)|*.dat;*.kmdat");
        spec.Folder = ExpandFolderMacros(ExamplesFolder);
        spec.FileName = QStringLiteral("*.kmdat");
        spec.DefaultExt = QStringLiteral("kmdat");
        const QString chosen = RunFileDialog(spec);
        // A cancelled dialog stops the test before copyToTemp, so the temporary project is not
        // emptied for nothing.
        if (chosen.isEmpty() || !copyToTemp(chosen, file))
            return true;
        break;
    }
    // The only mode that loads a file without asking about unsaved changes or checking its
    // location; the caller must have dealt with both.
    case 3:
        file = ReopenFile;
        addToRecent = true;
        break;
    case 4: {
        if (!ConfirmSaveChanges(false))
            return true;
        QString proposed = current;
        // Untitled work lives in the temporary folder, which is no useful starting point, so the
        // default project is proposed instead.
        if (UntitledProject || proposed.isEmpty() || reservedName(proposed))
            proposed = ExpandFolderMacros(DefaultProjectFile);
        TFileDialogSpec spec;
        spec.Title = QStringLiteral("Load Kelmorat Project");
        spec.Filter = QStringLiteral("Kelmorat Project (*.kmdat)|*.kmdat|dat Files (*.dat)|*.dat");
        spec.Folder = QFileInfo(proposed).path();
        spec.FileName = QFileInfo(proposed).fileName();
        spec.DefaultExt = QStringLiteral("kmdat");
        file = RunFileDialog(spec);
        if (file.isEmpty())
            return true;
        checkLocation = true;
        break;
    }
    case 5:
        if (!ConfirmSaveChanges(false))
            return true;
        // Returning true here is what makes StartupSelection fall back to its dialog when the last
        // project no longer exists.
        if (current.isEmpty() || !QFileInfo::exists(current))
            return true;
        file = current;
        checkLocation = true;
        break;
    case 6:
        if (!ConfirmSaveChanges(false))
            return true;
        file = ReopenFile;
        checkLocation = true;
        break;
    case 7:
        if (FStartupPath.isEmpty())
            return true;
        // isFile() also turns down a folder given as the path.
        if (!QFileInfo(FStartupPath).isFile()) {
            if (FAniman)
                FAniman->TitledMessageDlg(
                    QStringLiteral("The project file named on the command line does not "
                                   "exist:\r%1")
                        .arg(QDir::toNativeSeparators(FStartupPath)),
                    QStringLiteral("Project Not Found"), mtWarning, mbOK);
            return true;
        }
        file = FStartupPath;
        checkLocation = true;
        break;
    case 10: {
        if (!ConfirmSaveChanges(false))
            return true;
        const QString chosen = SelectTemplateHook ? SelectTemplateHook() : QStringLiteral("plain");
        if (chosen.isEmpty())
            return true;
        if (chosen.compare(QLatin1String("plain"), Qt::CaseInsensitive) == 0) {
            // "NEW" is a marker, not a path. LoadProject recognises it and puts the temporary
            // project file in its place, and the isNew flag keeps it from being made absolute
            // below.
            isNew = true;
            file = QStringLiteral("NEW");
        } else {
            // Copied over the temporary project once the analyser has been chosen.
            fromTemplate = true;
            FPendingCopy = chosen;
            file = tempProjectFile();
        }
        break;
    }
    case 11:
        if (!ConfirmSaveChanges(false))
            return true;
        if (CreateTemplateHook)
            CreateTemplateHook();
        return true;
    case 12:
        if (ManageTemplatesHook)
            ManageTemplatesHook();
        return true;
    default: // 0, 2 and any mode not listed: a new empty project
        if (!ConfirmSaveChanges(false))
            return true;
        isNew = true;
        file = QStringLiteral("NEW");
        break;
    }

    // A path given relatively is kept absolute and clean, so one file has one name in the
    // caption and the recent list.
    if (!isNew && !file.isEmpty())
        file = AbsoluteProjectPath(file);
    if (checkLocation) {
        // The first matching location wins, and a caption left empty means an ordinary folder
        // whose file is opened in place.
        QString caption, text;
        if (inFolder(file, TemplatesFolder)) {
            caption = QStringLiteral("Possible Template File");
            text = QStringLiteral("Files in the Template directory are incomplete project files "
                                  "that will prompt you to select the Analyzer model.\r\rA New "
                                  "Project will be created from this file");
            fromTemplate = true;
        } else if (inFolder(file, ExamplesFolder)) {
            caption = QStringLiteral("Protected Examples Location");
            text = QStringLiteral("Files located in the Example directory can not be modified.\r\r"
                                  "A copy of the selected example will be created instead. ");
        } else if (inSystemFolder(file)) {
            caption = QStringLiteral("System Protected Location");
            text = QStringLiteral("Files located in System Protected directories can not be "
                                  "modified.\r\rA copy of the selected project will be created "
                                  "instead. ");
        }
        if (!caption.isEmpty()) {
            if (FAniman)
                FAniman->TitledMessageDlg(text, caption, mtInformation, mbOK);
            // A template needs an analyser first, so its copy is left to LoadProject. An example
            // or a file from a system folder is copied right away.
            if (fromTemplate) {
                FPendingCopy = file;
                file = tempProjectFile();
            } else if (!copyToTemp(file, file)) {
                return true;
            }
        } else {
            // Only a file opened in place is listed as recent; copies live at the temporary path.
            addToRecent = true;
        }
    }

    // Polling stops before the project changes, and the hardware reset is posted whether or not
    // the load succeeds, so a refused file does not skip it.
    FKMobj->SuspendPolling();
    const bool failed = LoadProject(fromTemplate, addToRecent, file, isNew);
    PostRequest(REQ_RESETHW);
    if (!failed && OpenMode == 3)
        UntitledProject = false;
    return failed;
}

// Settles the device and mode for a new or template project; false means the user backed out.
// Without a hook the order is the model asked for, the current device, the first attached one,
// then HWID_KMC20.
bool TForm1::SelectAnalyzerForProject(uint32_t &Id, int32_t &Mode)
{
    if (SelectAnalyzerHook) {
        const bool ok = SelectAnalyzerHook(Id, Mode);
        if (!ok)
            if (TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr)
                driver->ApplyModeSettings();
        return ok;
    }
    if (OtherModelId != 0 && IsKnownHardwareId(OtherModelId)) {
        Id = OtherModelId;
        // The mode passed in belonged to the previous device, so a change of device starts again
        // at 1.
        Mode = 1;
    } else if (IsKnownHardwareId(Id)) {
        // The same device keeps its mode, with 1 as the lowest: 3 stays 3, while 0 becomes 1.
        Mode = Mode > 0 ? Mode : 1;
    } else if (const uint32_t first = FirstAttachedId(); first != 0 && IsKnownHardwareId(first)) {
        Id = first;
        Mode = 1;
    } else {
        Id = HWID_KMC20;
        Mode = 1;
    }
    return true;
}

// Settles the analyser, fills the temporary project if one is needed, then reads the file. Returns
// true on failure, like OpenProject but unlike LoadProjectFile.
bool TForm1::LoadProject(bool FromTemplate, bool AddToRecent, const QString &FileName, bool IsNew)
{
    uint32_t id = CurrentHardwareId;
    int32_t mode = CurrentHwMode;
    // The flag is cleared for the file about to load; the old value is kept so that a failure can
    // restore it.
    const bool wasUntitled = UntitledProject;
    UntitledProject = false;
    QString file = FileName;
    const auto fail = [&] {
        // Nothing was opened: the current project stays as it was.
        UntitledProject = wasUntitled;
        FPendingCopy.clear();
        ProjectLoading = false;
        update();
        return true;
    };
    // A template is kept out of this branch by its flag, since it has a file to copy.
    if ((IsNew && !FromTemplate) || FileName.toUpper() == QLatin1String("NEW")) {
        if (!SelectAnalyzerForProject(id, mode))
            return fail();
        // The temporary project is emptied only now that the choice is made.
        PrepareNewProjectFile();
        file = tempProjectFile();
        Prefs.ProjectPath = CollapseFolderMacros(file);
        // This flag is passed to LoadProjectFile as NewProject, and without a reader hook only new
        // projects are accepted there.
        UntitledProject = true;
    } else if (FromTemplate) {
        if (!SelectAnalyzerForProject(id, mode))
            return fail();
        if (!FPendingCopy.isEmpty()) {
            // Taken into a local and cleared before use, so one request leads to one copy at most.
            const QString source = FPendingCopy;
            FPendingCopy.clear();
            // A missing template leaves the untitled work alone.
            const bool present = QFileInfo::exists(source);
            if (present)
                PrepareNewProjectFile();
            if (!present || !QFile::copy(source, file)) {
                if (FAniman)
                    FAniman->MessageDlg(QStringLiteral("Template file is missing: \r") + source,
                                        mtWarning, mbOK);
                return fail();
            }
        }
    }
    // This method clears the flag itself only on failure. After a success it posts
    // REQ_PROJECTLOADED, whose handler calls ProjectLoaded.
    ProjectLoading = true;
    const bool loaded = LoadProjectFile(id, mode, UntitledProject, file);
    if (!loaded) {
        // A refused file leaves the open project (untitled or not), or a new untitled one.
        UntitledProject = UntitledProject || wasUntitled;
        ProjectLoading = false;
        update();
        return true;
    }
    if (AddToRecent)
        AddRecentFile(file);
    update();
    PostRequest(REQ_DELAY, nullptr, QStringLiteral("Finishing File Loading"), 20);
    PostRequest(REQ_PROJECTLOADED);
    return false;
}

// Returns true on success, the opposite of LoadProject. A hook does the real reading.
bool TForm1::LoadProjectFile(uint32_t DeviceId, int32_t Mode, bool NewProject,
                             const QString &FileName)
{
    if (LoadProjectFileHook)
        return LoadProjectFileHook(DeviceId, Mode, NewProject, FileName);
    // Without a reader only new projects can be made.
    if (!NewProject)
        return false;
    UntitledProject = true;
    // The device is passed as eight upper-case hex digits after a dollar sign: 0x2a becomes
    // "$0000002A". A mode of 0 or less is sent as "1".
    const bool ok =
        CreateHardware(QStringLiteral("$%1").arg(DeviceId, 8, 16, QLatin1Char('0')).toUpper(),
                       QString::number(Mode > 0 ? Mode : 1));
    LayoutRestoring = false;
    SetModified(false);
    setWindowTitle(QStringLiteral("Kelmorat - {Untitled Project}"));
    return ok;
}

// Writes the project, or a template when SaveKind is 1. A refused name or folder leads to the Save
// As dialog, and the result then tells whether that save succeeded. FinishSaveAs calls back into
// this method, so the two can nest.
bool TForm1::SaveProjectFile(const QString &Path, int32_t SaveKind)
{
    if (SaveKind == 1)
        return SaveTemplateFileHook && SaveTemplateFileHook(Path);
    // Names and places a project is never written to: the Save-As dialog instead.
    const auto saveAs = [this](const char *Title) {
        SaveProjectAs(QString::fromLatin1(Title), false, false);
        return FSaveAsSaved;
    };
    // The reserved name is refused only for untitled work; a titled project that happens to have
    // it is saved normally.
    if (UntitledProject && reservedName(Path))
        return saveAs("Save (Untitled) Project As....");
    if (inFolder(Path, ExamplesFolder))
        return saveAs("Examples - Choose another Location for saving....");
    // SaveProjectAs does not turn this folder down itself, so a name chosen there arrives here
    // through FinishSaveAs and opens a second, nested Save As.
    if (inFolder(Path, TemplatesFolder))
        return saveAs("Templates - Choose another Location for saving....");
    if (inSystemFolder(Path))
        return saveAs("Invalid Location -  Please Save to another Location....");
    if (!SaveProjectFileHook) {
        SetModified(false);
        return true;
    }
    if (!SaveProjectFileHook(Path))
        return false;
    // Reached only after a successful write, so a failed save does not enter the recent list.
    AddRecentFile(Path);
    SavePreferences();
    return true;
}

// Asks for a name until one is saved or the user cancels. There is no return value; callers read
// FSaveAsSaved.
void TForm1::SaveProjectAs(const QString &Title, bool Deferred, bool Clone)
{
    // Reset first, so each early return below reports that nothing was saved.
    FSaveAsSaved = false;
    TFileDialogSpec spec;
    spec.Save = true;
    spec.Filter = QStringLiteral("Kelmorat Project (*.kmdat)|*.kmdat");
    spec.Title = Title.isEmpty() ? QStringLiteral("Save Kelmorat Project") : Title;
    const QString current = ExpandFolderMacros(Prefs.ProjectPath);
    if (UntitledProject || current.isEmpty()) {
        spec.Folder = ExpandFolderMacros(DefaultCaptureFolder);
        spec.FileName = QStringLiteral("*.kmdat");
    } else {
        const QFileInfo info(current);
        spec.Folder = info.path();
        // completeBaseName drops only the last extension: "run.v2.dat" is proposed as
        // "run.v2.kmdat".
        spec.FileName = info.completeBaseName() + QStringLiteral(".kmdat");
    }
    const auto notice = [this](const QString &Text, const QString &Caption) {
        if (FAniman)
            FAniman->TitledMessageDlg(Text, Caption, mtInformation, mbOK);
    };
    for (;;) {
        QString name = RunFileDialog(spec);
        if (name.isEmpty())
            return;
        name = NormalizeSeparators(name);
        const QString fileName = namePart(name);
        // Searching the file name alone keeps dots in folder names out of it. "scan" gains the
        // extension, while "scan.v2" has ".v2" replaced and becomes "scan.kmdat". The comparison
        // is case-sensitive, so ".KMDAT" is rewritten too.
        const qsizetype dot = fileName.lastIndexOf(u'.');
        const QString ext = dot >= 0 ? fileName.mid(dot) : QString();
        const QString base = name.left(name.size() - ext.size());
        if (!ext.isEmpty() && ext != QLatin1String(".kmdat")) {
            name = base + QStringLiteral(".kmdat");
            if (FAniman)
                FAniman->TitledMessageDlg(
                    QStringLiteral("The Filename will be changed to: \r") + name,
                    QStringLiteral("Invalid File Extention: [") + ext + QStringLiteral("]"),
                    mtWarning, mbOK);
        } else if (ext.isEmpty()) {
            name += QStringLiteral(".kmdat");
        }
        // If the name is refused below, the next dialog opens with this choice filled in.
        spec.Folder = QFileInfo(name).path();
        spec.FileName = namePart(name);
        // Tested after the extension is settled, so "new" and "new.txt" are caught as well.
        if (UntitledProject && reservedName(name)) {
            notice(QStringLiteral("The Filename \"New.kmdat\" is reserved for temporary storage."
                                  "\r\rPlease select a new filename. "),
                   QStringLiteral("Reserved Temporary Filename"));
            continue;
        }
        if (inFolder(name, ExamplesFolder)) {
            notice(QStringLiteral("Files can not be saved to Example directories.\r\rPlease select "
                                  "a new file directory. "),
                   QStringLiteral("Reserved Storage Locations"));
            continue;
        }
        if (inSystemFolder(name)) {
            notice(QStringLiteral("Projects can not be saved to system protected directories.\r\r"
                                  "Please select a new location. "),
                   QStringLiteral("System Protected Location"));
            continue;
        }
        if (!QFileInfo::exists(name)) {
            FSaveAsSaved = FinishSaveAs(name, Deferred, Clone);
            return;
        }
        // Saving a titled project over its own file is a plain save: no history copy, no move and
        // no reopening.
        const bool own = !UntitledProject && sameFile(name, current);
        // 0 is the first option, Overwrite; the other answer goes round the loop for a new name.
        // With no FAniman to ask, the result is a cancel, so an existing file is not overwritten
        // unasked.
        int32_t choice = 0;
        const int result =
            FAniman ? FAniman->OptionQuery(this,
                                           own ? QStringLiteral("This Project is already open...")
                                               : QStringLiteral("This Project Already Exists..."),
                                           QStringLiteral("Overwrite"),
                                           QStringLiteral("Select a new name"), choice)
                    : mrCancel;
        if (result == mrCancel)
            return;
        if (choice == 0) {
            const bool saved = own ? SaveProjectFile(name, 0) : FinishSaveAs(name, Deferred, Clone);
            FSaveAsSaved = saved;
            return;
        }
    }
}

// Copies the history, writes the project, and only then moves the path and capture location to the
// new file. Returns true when the project ended up saved, even under a name chosen in a nested
// Save As.
bool TForm1::FinishSaveAs(const QString &Given, bool Deferred, bool Clone)
{
    // Saved at once whatever Deferred says: only a save that succeeded moves the project.
    (void)Deferred;
    const QString Name = AbsoluteProjectPath(Given);
    // Taken before the save, because UntitledProject may have changed by the time it is needed at
    // the end.
    const bool wasTitled = !UntitledProject;
    if (!Clone) {
        if (FCapman) {
            // The history goes first, so a failed copy stops the command before the project file
            // is written.
            if (!FCapman->CopyHistoryTo(Name))
                return false;
        } else if (!FAniman ||
                   FAniman->TitledMessageDlg(
                       QStringLiteral("Capture Manager not running.\rContinue saving without the "
                                      "Capture History?\r\r - Select YES to Ignore Error."),
                       QStringLiteral("Memory Error"), mtWarning, mbYesNo) != mrYes) {
            return false;
        }
    }
    // The path, the history folder and the caption stay as they were until the project is
    // in its new file; a failed save leaves it where it was, still modified.
    const QString before = Prefs.ProjectPath;
    const bool wasUntitled = UntitledProject;
    // Counts completed moves. If it is 4 here and a nested Save As finishes, it reads 5 after the
    // save, and this call must not move the project back to the name that was refused.
    const int32_t moves = FSaveAsMoves;
    if (!SaveProjectFile(Name, 0)) {
        Prefs.ProjectPath = before;
        UntitledProject = wasUntitled;
        return false;
    }
    // A Save As started by that save (its file could not be created) moved the project.
    if (FSaveAsMoves != moves)
        return true;
    ++FSaveAsMoves;
    Prefs.ProjectPath = CollapseFolderMacros(Name);
    if (FCapman) {
        // The location is switched before the track file is saved, so the save happens with the
        // new project in place.
        FCapman->SetLocation(Name, QString(), false);
        FCapman->SaveTrackFile();
    }
    // A clone is reopened with 3, other titled projects with 6. Work that was untitled is already
    // open under its new name and is not reloaded.
    if (Clone)
        PostRequest(REQ_OPENPROJECT, nullptr, Name, 3);
    else if (wasTitled)
        PostRequest(REQ_OPENPROJECT, nullptr, Name, 6);
    return true;
}

// Puts the project at the head of the list and removes its older entry: adding B to A, B, C gives
// B, A, C. Temporary project names are not listed.
void TForm1::AddRecentFile(const QString &Name)
{
    const QString upper = namePart(Name).toUpper();
    if (upper == QLatin1String("NEW.KMDAT") || upper == QLatin1String("NEW"))
        return;
    const QString FileName = AbsoluteProjectPath(Name);
    const QString path = PrefsFileName();
    IniFile ini;
    // The whole file is loaded first, because Save writes it back and the other sections have to
    // survive.
    ini.Load(path);
    QStringList list{FileName};
    for (const QString &key : ini.Keys(MruSection)) {
        const QString stored = ExpandFolderMacros(ini.ReadString(MruSection, key));
        // Stored entries may contain folder macros, so they are expanded and made absolute before
        // comparing; otherwise one file could appear twice.
        if (!stored.isEmpty() && AbsoluteProjectPath(stored) != FileName)
            list << stored;
    }
    // Must follow the reading loop. Erasing first also keeps old keys from lingering behind a
    // shorter list.
    ini.EraseSection(MruSection);
    for (int32_t i = 0; i < MruEntries && i < list.size(); ++i)
        ini.WriteString(MruSection, QString::number(i), CollapseFolderMacros(list[i]));
    QString error;
    const bool saved = ini.Save(path, &error);
    PrefsWritten(path, saved, error);
}

// Connects queued requests to the project commands. The handlers capture this form, so they must
// not run after it is gone.
void TForm1::RegisterProjectRequests()
{
    TRequestTable &t = FRequests;
    t.Register(REQ_OPENPROJECT, [this](TRequerecord &Req, int32_t) { ReopenProject(Req); });
    t.Register(REQ_SAVEPROJECT, [this](TRequerecord &Req, int32_t) {
        // Other values are ignored; 9 is the save made before closing.
        if (Req.Value != 8 && Req.Value != 9)
            return;
        const bool saved = SaveProjectFile(Req.Text);
        // A failed save before closing keeps the program open.
        if (!saved && Req.Value == 9) {
            // Both requests have to go, or the program would still close with the project unsaved.
            CancelRequests(REQ_CLOSEAPP);
            CancelRequests(REQ_TERMINATE);
        }
    });
    t.Register(REQ_CHANGEHWMODE, [this](TRequerecord &Req, int32_t) {
        // The pending flag and new mode are set before the reopen is posted, so they are in place
        // when the project loads again.
        ModeChangePending = true;
        NewHwMode = static_cast<int32_t>(Req.Value);
        FSettings->BuildSignalIndexMap(ProjectFileFormat < 5);
        FSettings->UpgradeMatchUnits();
        FKMobj->SuspendPolling();
        // The preference stores the path with folder macros, so it is expanded before being sent
        // as the file to reopen.
        PostRequest(REQ_OPENPROJECT, nullptr, ExpandFolderMacros(Prefs.ProjectPath), 6);
        PostRequest(REQ_NONE);
        PostRequest(REQ_RESETHW);
    });
    t.Register(REQ_CLONESETTINGS, [this](TRequerecord &, int32_t) {
        if (CloneSettingsHook)
            CloneSettingsHook();
    });
    t.Register(REQ_SIGNALSINCOMPLETE, [this](TRequerecord &, int32_t) {
        if (FAniman)
            FAniman->MessageDlg(
                QStringLiteral("Some Signal Definitions are incomplete and have been disabled \r"
                               "due to a Plugin error or change in the number of available "
                               "channels.\r\rPlease Verify Signal Definitions and Trigger "
                               "Settings."),
                mtInformation, mbOK);
        FSettings->ShowPage(0);
        FSettings->SetChangesPending(true);
    });
    t.Register(REQ_PROJECTLOADED, [this](TRequerecord &, int32_t) { ProjectLoaded(); });
}

} // namespace kel
