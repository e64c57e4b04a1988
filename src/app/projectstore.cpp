/*
 * Saves the program's state as a project or template and loads one in place of the open project.
 * write() sends a header, named sections and, for a project, the capture records to a
 * TProjectFileWriter; applySections() hands the sections back to their owners in a fixed order,
 * and importVersion1() does the same work for format 1. Load() checks the file first, then sets
 * the open project aside with snapshot(), so a failure can end in restore() or
 * fallBackToUntitled(). FKept carries sections that no owner took from a load to the next save.
 */
#include "app/projectstore.h"

#include "acquisition/Captureman.h"
#include "acquisition/caphiststatus.h"
#include "acquisition/hwfactory.h"
#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "app/Main.h"
#include "app/kmprefs.h"
#include "app/projectfile.h"
#include "app/usbcounts.h"
#include "core/LAData.h"
#include "core/NotifyListClass.h"
#include "core/capturescale.h"
#include "core/dialogtypes.h"
#include "core/foldermacros.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "signals/marker.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "waveview/kmwavegridwin.h"
#include "windows/WinManClass.h"
#include "windows/kmdockwin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <climits>
#include <optional>

namespace kel {

namespace {

// The number is the link group plus one: group 0 is stored in "Linkman1", group 3 in "Linkman4".
const QString LinkSection = QStringLiteral("Linkman%1");

// Window lists: the section and the window class it holds, in the order written.
struct TWindowSection
{
    const char *Section;
    const char *Class;
};
// "Wavegrids" must stay first: applySections() loads entry 0 by its index, ahead of the searches,
// and LoadedWindowSections does not name it.
const TWindowSection WindowSections[] = {
    {"Wavegrids", "Twavegridwin"},
    {"SearchesWin", "TSSearch"},
    {"AutoSrch", "Tautosrchwin"},
    {"Status", "Tstatuswin"},
    {"MarkerMeasure", "Tmarkertimewin"},
    {"DynaWin", "Tkmdynameasure"},
    {"Export", "TPEDmerged"},
    {"ListViews", "Tkmdecodelist1"},
    {"TableViews", "TTableForm1"},
    {"TabViews", "TTabForm"},
};
// The order they are read in after "Searches" ("MeasureWin", "MeasureStats" and
// "Measurements" are older names of the same lists).
const TWindowSection LoadedWindowSections[] = {
    {"SearchesWin", "TSSearch"},        {"AutoSrch", "Tautosrchwin"},
    {"DynaWin", "Tkmdynameasure"},      {"MeasureWin", "Tmarkertimewin"},
    {"MeasureStats", "Tmarkertimewin"}, {"MarkerMeasure", "Tmarkertimewin"},
    {"Measurements", "Tstatuswin"},     {"Status", "Tstatuswin"},
    {"Export", "TPEDmerged"},           {"ListViews", "Tkmdecodelist1"},
    {"TableViews", "TTableForm1"},      {"TabViews", "TTabForm"},
};
// Runs parallel to DockPanels: writeSections() uses one index for both, so an entry added or moved
// here needs the same change there.
const char *const DockSections[] = {"LeftDockSite",   "RightDockSite", "TopDockSite",
                                    "BottomDockSite", "WTDockSite",    "WBDockSite"};
const char *const DockPanels[] = {"LDock", "Rdock", "Tdock", "Bdock", "WTdock", "WBdock"};

// Pads with zeros but never cuts: hexId(1, 2) gives "$01", hexId(0x1A2, 8) gives "$000001A2",
// hexId(0x1A2, 2) gives "$1A2".
QString hexId(uint32_t Value, int Digits)
{
    return QStringLiteral("$") + QString::number(Value, 16).toUpper().rightJustified(Digits, '0');
}

QString exceptionText(const std::exception &E)
{
    // The program's own exceptions carry a QString; the what() text of others is read in the local
    // 8-bit encoding.
    if (const auto *k = dynamic_cast<const Exception *>(&E))
        return k->message();
    return QString::fromLocal8Bit(E.what());
}

// A negative stored count is damage, never "no capture".
QString negativeCount(int64_t Count)
{
    // An empty result stands for "no error", so zero, a project without a capture, passes.
    return Count < 0 ? QStringLiteral("The capture was not restored: the file gives a negative "
                                      "sample count (%1).")
                           .arg(Count)
                     : QString();
}

// The time scale a driver of the stored model publishes in the stored mode; 1 for a model
// no driver serves.
int32_t fileTimeScale(uint32_t StoredId, int32_t StoredMode)
{
    try {
        // The driver is created only to read its PeriodDen and is destroyed on return. A mode of 0
        // or less is tried as mode 1, and a creation that throws counts as no driver.
        if (std::unique_ptr<TKMHW> d =
                CreateHardwareDriver(StoredId, StoredMode > 0 ? StoredMode : 1))
            return d->PeriodDen > 0 ? int32_t(d->PeriodDen) : 1;
    } catch (const std::exception &) {
    }
    return 1;
}

// The project-load status window while a load runs (0: none). A save during loading and
// the capture readers write into it instead of opening their own.
int32_t loadWindow()
{
    return ProjectLoading ? CaptureStatusId : 0;
}

// The progress of a save: its steps on the information line of the load status window when
// one is open, otherwise in a bar window "Saving File" of its own.
class TSaveStatus
{
public:
    // When the load window is shared FOwn stays 0, which keeps the destructor from closing a
    // window that belongs to the load.
    explicit TSaveStatus(TAniman *Animan) : FAniman(Animan)
    {
        if (!FAniman)
            return;
        if (const int32_t shared = loadWindow())
            FAniman->SetText(shared, stSaveStatus, QStringLiteral("Saving File"), false);
        else
            FOwn = FAniman->Open(skBar, 100, 11, 0, QStringLiteral("Saving File"), QString());
    }
    ~TSaveStatus()
    {
        if (FAniman && FOwn != 0)
            FAniman->Close(FOwn, 500);
    }
    // A copy would close the same window a second time.
    TSaveStatus(const TSaveStatus &) = delete;
    TSaveStatus &operator=(const TSaveStatus &) = delete;

    void Step(const char *Text)
    {
        if (!FAniman)
            return;
        const QString t = QString::fromLatin1(Text);
        // Looked up at each step instead of being remembered, so the text goes to whichever window
        // is current.
        if (const int32_t shared = loadWindow()) {
            FAniman->SetText(shared, stInfoLine, t, true);
        } else if (FOwn != 0) {
            FAniman->SetText(FOwn, stLine, t, false);
            FAniman->SetValue(FOwn, svPosition, ++FSteps, true);
        }
    }

private:
    TAniman *FAniman;
    int32_t FOwn = 0;
    int32_t FSteps = 0;
};

// The progress of the embedded capture's records: the secondary bar of the load status
// window (no Cancel there), or a window of its own with Cancel, titled Title. Shown while
// Total records are written or read.
class TRecordStatus
{
public:
    // With no Animan or no records both ids stay 0: Update() then reports "go on" and the
    // destructor closes nothing.
    TRecordStatus(TAniman *Animan, int64_t Total, const QString &Title, const QString &Verb,
                  bool Cancel)
        : FAniman(Animan), FTotal(Total)
    {
        FRate.Verb = Verb;
        if (!FAniman || Total <= 0)
            return;
        // The bar takes 32-bit values. For 3,000,000,000 records it ends at 2,147,483,647, while
        // the text still uses the full 64-bit counts.
        const int32_t max = int32_t(std::min<int64_t>(Total, INT32_MAX));
        if (const int32_t shared = loadWindow()) {
            FShared = shared;
            FAniman->SetValue(shared, svSaveStart, max, false);
            FAniman->SetText(shared, stSaveCaption, Title, false);
            FAniman->SetText(shared, stSaveStatus, FRate.FirstText(Total), true);
        } else {
            // Cancel matters only for a window of its own; inside the load window it is ignored.
            FOwn = FAniman->Open(Cancel ? skBarCancel : skBar, Cancel ? 0 : 100, max, 0, Title,
                                 QString());
            FAniman->SetText(FOwn, stDetail, ownLine(FRate.FirstText(Total)), false);
        }
    }
    ~TRecordStatus()
    {
        if (!FAniman)
            return;
        if (FShared != 0) {
            // The window shrinks back to its information line; a caption left would show
            // cut in half below it.
            FAniman->SetValue(FShared, svBarHide, 0, false);
            FAniman->SetText(FShared, stSaveCaption, QString(), false);
            FAniman->SetText(FShared, stSaveStatus, QString(), false);
        }
        // FOwn is set only when no load window was shared, so at most one of the two branches
        // runs.
        if (FOwn != 0)
            FAniman->Close(FOwn, 500);
    }
    TRecordStatus(const TRecordStatus &) = delete;
    TRecordStatus &operator=(const TRecordStatus &) = delete;

    // False when the user cancelled.
    bool Update(int64_t Done)
    {
        if (!FAniman)
            return true;
        const int32_t done = int32_t(std::min<int64_t>(Done, INT32_MAX));
        const QString text = FRate.Text(Done, FTotal);
        if (FShared != 0) {
            FAniman->SetValue(FShared, svSavePosition, done, false);
            FAniman->SetText(FShared, stSaveStatus, text, true);
            // The load window offers no Cancel, so sharing it can never stop the work.
            return true;
        }
        if (FOwn == 0)
            return true;
        FAniman->SetValue(FOwn, svPosition, done, false);
        // A stop may show up in SetText's result or in CheckAbort; either one makes Update()
        // return false.
        const bool stop = FAniman->SetText(FOwn, stDetail, ownLine(text), true);
        return !stop && FAniman->CheckAbort(FOwn) != 2;
    }
    // The window of its own has one line for the text: the counts and the rate.
    static QString ownLine(const QString &Text) { return Text.section(QLatin1Char('\r'), 0, 0); }
    // The callback points back to this object, which must therefore outlive the read or write it
    // is passed to. The total it receives is ignored in favour of FTotal.
    TCaptureProgress Progress()
    {
        return [this](int64_t Done, int64_t) { return Update(Done); };
    }
    int32_t Shared() const { return FShared; }

private:
    TAniman *FAniman;
    int64_t FTotal;
    caphist::TRecordRate FRate;
    int32_t FShared = 0;
    int32_t FOwn = 0;
};

// The project-load status window of a load ("Loading Project: " and the file's name): kept
// open for the steps after a successful load, which close it; closed at once on a failure.
class TLoadWindow
{
public:
    TLoadWindow(TAniman *Animan, const QString &Path) : FAniman(Animan)
    {
        // Opens only during a project load and only when no status window is set already; an outer
        // owner's window is left alone.
        if (!FAniman || !ProjectLoading || CaptureStatusId != 0)
            return;
        FOwn = FAniman->Open(skLoadStatus, 0, 0, 0, QStringLiteral("Loading Project: "),
                             QFileInfo(Path).fileName());
        // Publishing the id makes loadWindow() return it, which steers status(), TSaveStatus and
        // TRecordStatus into this window.
        CaptureStatusId = FOwn;
        FAniman->SetText(FOwn, stInfoLine, QStringLiteral("Reading Data..."), true);
    }
    ~TLoadWindow()
    {
        if (FOwn == 0 || FKept)
            return;
        FAniman->Close(FOwn, 0);
        // The shared id is cleared only while it still names this window, so one set by someone
        // else in between survives.
        if (CaptureStatusId == FOwn)
            CaptureStatusId = 0;
    }
    TLoadWindow(const TLoadWindow &) = delete;
    TLoadWindow &operator=(const TLoadWindow &) = delete;
    // After this the window and CaptureStatusId outlive the object; closing them falls to the
    // steps that follow the load.
    void Keep() { FKept = true; }

private:
    TAniman *FAniman;
    int32_t FOwn = 0;
    bool FKept = false;
};

} // namespace

TProjectStore::TProjectStore(TForm1 &Form) : FForm(Form) {}

// Does nothing outside a load, so the restoring methods can call it without a check.
void TProjectStore::status(const char *Text)
{
    if (TAniman *a = FForm.Animan(); a && loadWindow() != 0)
        a->SetText(loadWindow(), stInfoLine, QString::fromLatin1(Text), true);
}

// Count and TriggerIndex are taken from Buffer, so its LoadFromCfg must have run before. The
// status object lives until the return, which keeps the progress callback valid during the read.
TCaptureRestore TProjectStore::restoreCapture(TProjectFileReader &R, TLADataBuff &Buffer,
                                              TCaptureLayout Layout, const TCaptureFields &Fields,
                                              QString &Warning)
{
    status("Restoring Compressed Capture Data");
    TRecordStatus shown(FForm.Animan(), Buffer.Count,
                        QStringLiteral("Loading Embedded Capture Records"),
                        QStringLiteral("Extracted"), true);
    return RestoreCapture(R.Input(), Buffer, Layout, Fields, Buffer.Count, Buffer.TriggerIndex,
                          Warning, shown.Progress());
}

void TProjectStore::validateSignals()
{
    status("Validating Signals Definitions");
    FForm.Settings().SetChangesPending(true);
    // Signals whose channels the analyser lacks or whose plug-in failed are disabled.
    const TSigMan *sm = FForm.SigMan();
    // One request covers all faulty signals, so the loop ends at the first; without a signal
    // manager it never starts.
    for (int32_t i = 0; sm && i < sm->SignalCount(); ++i)
        if (const TSignal *s = sm->GetSignal(i); s && (s->SignalError || s->ParserCfgError)) {
            PostRequest(REQ_SIGNALSINCOMPLETE);
            return;
        }
}

// Remembers the lines of a section nobody could load, for writeSections() to write back. An empty
// section also erases an older entry, so stale lines do not return to the file.
void TProjectStore::keep(const QString &Name, const Tcfg &Cfg)
{
    if (Cfg.Count() > 0)
        FKept[Name] = Cfg;
    else
        FKept.erase(Name);
}

void TProjectStore::writeSections(TProjectFileWriter &W, bool Full,
                                  const std::function<void(const char *Step)> &Step)
{
    Tcfg cfg;
    // Fill returns False when nothing of this program keeps the section: the lines read
    // last are written back.
    auto section = [&](const QString &Name, const auto &Fill) {
        // One cfg serves every section, so it is emptied first, and again when Fill declines,
        // since Fill may have added lines before it gave up.
        cfg.Clear();
        if (!Fill(cfg)) {
            cfg.Clear();
            if (const auto it = FKept.find(Name); it != FKept.end())
                cfg = it->second;
        }
        // Reached in every case, so a section with nothing to store is still passed to the writer,
        // empty.
        W.WriteSection(Name, cfg);
    };
    Step("Saving Link Manager info");
    // The lambda returns true even for a null link group, so an empty section is written and no
    // kept lines are looked up.
    for (int32_t g = 0; g < 4; ++g)
        section(LinkSection.arg(g + 1), [g](Tcfg &c) {
            if (TLinkMan *link = GetLinkGroup(g))
                link->SaveToCfg(c, QString());
            return true;
        });
    if (Full) {
        Step("Saving Signal Manager");
        section("SigMan", [this](Tcfg &c) {
            if (FForm.SigMan())
                FForm.SigMan()->SaveToCfg(c);
            return true;
        });
    }
    Step("Saving Marker info");
    section("Markers", [this](Tcfg &c) {
        if (FForm.Markers())
            FForm.Markers()->SaveToCfg(c);
        return true;
    });
    if (Full) {
        Step("Saving Search Manager info");
        section("Searches", [this](Tcfg &c) {
            FForm.Search().SaveToCfg(c);
            return true;
        });
    }
    section("Wavegrid1", [this](Tcfg &c) {
        if (Tbasekmform *view = FForm.MainWaveView())
            view->SaveToCfg(c, QString());
        return true;
    });
    section("Wavegrid2", [this](Tcfg &c) {
        if (Tbasekmform *view = FForm.SecondaryWaveView())
            view->SaveToCfg(c, QString());
        return true;
    });
    TLADataBuff *buff = FForm.LAData() ? FForm.LAData()->Buffer() : nullptr;
    TKMHW *driver = FForm.KMobj() ? FForm.KMobj()->Driver() : nullptr;
    if (Full) {
        Step("Saving Buffer info");
        section("LABuffer", [buff](Tcfg &c) {
            if (buff)
                buff->SaveToCfg(c);
            return true;
        });
        Step("Saving Trigger info");
        // A false result here falls back to the trigger lines applySections() kept when the
        // settings could not take them.
        section("Triggers", [this](Tcfg &c) { return FForm.Settings().SaveToCfg(c); });
    }
    // Repeats the conditions of the two sections below, so the step shows once if at least one of
    // them is written; change them together.
    if ((FForm.Capman() && (Full || Prefs.TemplateAcq)) || (Full && driver && HardwareReady))
        Step("Saving Analyzer Settings");
    if (FForm.Capman() && (Full || Prefs.TemplateAcq))
        section("Capman", [this, Full](Tcfg &c) {
            FForm.Capman()->SaveToCfg(c, Full);
            return true;
        });
    // Settings of hardware that is not ready are not written; the section is then absent, not
    // empty.
    if (Full && driver && HardwareReady)
        section("KMHW", [driver](Tcfg &c) {
            driver->SaveToCfg(c);
            return true;
        });
    TWinMan *wm = FForm.WinMan();
    Step("Saving All Window Features");
    for (const TWindowSection &ws : WindowSections)
        section(QLatin1String(ws.Section), [wm, &ws](Tcfg &c) {
            // A window class unknown to the manager declines the section. Its lines from the last
            // load are then written back, so saving does not lose windows this program cannot
            // show.
            const std::type_info *type =
                wm ? wm->WindowClassTypeByName(QLatin1String(ws.Class)) : nullptr;
            if (!type)
                return false;
            wm->SaveWindows(c, *type);
            return true;
        });
    if (wm)
        W.WriteSection(QStringLiteral("PRNCOM"), wm->PrintSettings());
    else
        section("PRNCOM", [](Tcfg &) { return false; });
    // Position and view layout share one section; applySections() likewise hands "MainWindow" to
    // both loaders.
    section("MainWindow", [this](Tcfg &c) {
        FForm.SaveMainFormPos(c);
        FForm.SaveMainViewLayout(c);
        return true;
    });
    Step("Saving Docking Information");
    for (size_t i = 0; i < std::size(DockSections); ++i)
        section(QLatin1String(DockSections[i]), [this, i](Tcfg &c) {
            FForm.SaveDockPanel(QLatin1String(DockPanels[i]), c);
            return true;
        });
}

// Only a saved project changes the form's state. A template is written as a side copy, so the
// project's path, title and modified flag stay as they were.
bool TProjectStore::Save(const QString &Path, int32_t Kind, QString &Error,
                         const TCaptureProgress &Progress)
{
    const bool full = Kind == Project;
    if (!write(Path, full, Error, Progress))
        return false;
    if (full) {
        // The file now holds all that is in memory, so later saves to it need no question about a
        // damaged original.
        FDamagedPath.clear();
        FForm.SetModified(false);
        FForm.UntitledProject = false;
        Prefs.ProjectPath = CollapseFolderMacros(Path);
        ProjectFileFormat = ProjectFormat;
        FForm.setWindowTitle(QStringLiteral("Kelmorat - ") + Path);
    }
    return true;
}

// Does the writing without touching path, title or modified flag, which lets snapshot() use it for
// the temporary copy. Returns false with Error set on failure or cancel.
bool TProjectStore::write(const QString &Path, bool Full, QString &Error,
                          const TCaptureProgress &Progress, bool Durable)
{
    const bool full = Full;
    TLADataBuff *buff = FForm.LAData() ? FForm.LAData()->Buffer() : nullptr;
    TKMHW *driver = FForm.KMobj() ? FForm.KMobj()->Driver() : nullptr;
    TProjectHeader header = TProjectHeader::ForTemplate();
    if (full) {
        const int64_t used = FForm.SigMan() ? FForm.SigMan()->GetUsedChannels() : 0;
        // Without a driver the header gets id 0 and mode 1. The capture fields depend on the
        // channels the signals use.
        header =
            TProjectHeader::ForProject(driver ? driver->GetDeviceId() : 0,
                                       driver ? driver->Mode : 1, TCaptureFields::For(buff, used));
    }
    TSaveStatus status(FForm.Animan());
    TProjectFileWriter writer;
    // Tells a failed Open from a later failure; Install() reads it right after Save() to decide
    // whether to offer another file name. Each write resets it.
    FNotCreated = false;
    if (!writer.Open(Path, Error, Durable)) {
        FNotCreated = true;
        return false;
    }
    // Anything thrown while sections or records are written becomes the Error text; no exception
    // derived from std::exception leaves this method.
    try {
        writer.WriteHeader(header);
        writeSections(writer, full, [&status](const char *Step) { status.Step(Step); });
        if (full) {
            status.Step("Saving Embedded Capture");
            writer.WriteSeparator();
            // Counts as zero without a buffer or without fields to store, so no record window
            // opens for an empty capture.
            const int64_t records = buff && !header.Fields.Empty() ? buff->Count : 0;
            std::optional<TRecordStatus> shown;
            // A caller that passes its own Progress gets no window here; its callback is used
            // instead.
            if (!Progress && records > 0)
                shown.emplace(FForm.Animan(), records, QStringLiteral("Embedding Current Capture"),
                              QStringLiteral("Translated"), true);
            // The callback is the caller's, else the window's, else the empty one. A false result
            // means the user cancelled, and the method returns before Commit.
            if (!EmbedCapture(writer.Output(), buff, header.Fields,
                              Progress ? Progress
                              : shown  ? shown->Progress()
                                       : Progress)) {
                Error = QStringLiteral("The save was cancelled; the file was not changed.");
                return false;
            }
        }
        if (!writer.Commit(Error))
            return false;
    } catch (const std::exception &e) {
        Error = exceptionText(e);
        return false;
    }
    return true;
}

// Hands each section to its owner; the order matters. Hardware comes first, signals before the
// markers and views, and the window layout last. A new project passes an unopened reader. With
// Convert set the capture is dropped, and the file's time scale goes to the markers and wave
// views.
void TProjectStore::applySections(TProjectFileReader &R, const QString &Path, bool Template,
                                  bool Convert, int32_t FileScale, uint32_t TargetId,
                                  uint32_t StoredId, const QString &HistoryTag, QString &Warning)
{
    TKMHW *driver = FForm.KMobj() ? FForm.KMobj()->Driver() : nullptr;
    if (driver && HardwareReady)
        driver->LoadFromCfg(R.Section("KMHW"));
    status("Restoring Buffer Data");
    if (TLADataBuff *buff = FForm.LAData() ? FForm.LAData()->Buffer() : nullptr) {
        if (Convert || !R.IsOpen()) {
            // Another model or mode: the capture of the file does not fit.
            buff->Clear();
        } else {
            const Tcfg header = R.Section("LABuffer");
            // The buffer must take its header first, because restoreCapture() reads the record
            // count and trigger position from it.
            buff->LoadFromCfg(header);
            QString error = negativeCount(header.ReadInt64(QStringLiteral("SampleCount"), 0));
            // A negative count clears the buffer without reading records. Otherwise
            // restoreCapture() may fill in error, and only a refused capture keeps that text as a
            // warning.
            if (!error.isEmpty())
                buff->Clear();
            else if (restoreCapture(R, *buff, R.Layout(), R.Fields(), error) !=
                     TCaptureRestore::Refused)
                error.clear();
            // Appended after a blank line, so an earlier warning is not lost.
            if (!error.isEmpty())
                Warning += (Warning.isEmpty() ? QString() : QStringLiteral("\r\r")) + error;
        }
        CaptureDataValid = buff->Valid;
    }
    for (int32_t g = 0; g < 4; ++g)
        if (TLinkMan *link = GetLinkGroup(g))
            link->LoadFromCfg(R.Section(LinkSection.arg(g + 1)), QString());
    status("Restoring Signals");
    if (FForm.SigMan())
        FForm.SigMan()->LoadFromCfg(R.Section("SigMan"));
    status("Restoring Markers");
    if (FForm.Markers())
        FForm.Markers()->LoadFromCfg(R.Section("Markers"), Convert, FileScale);
    status("Restoring Main Waveform Views");
    FForm.CreateMainWaveViews();
    // A wave grid takes the conversion data; a main view of another type loads its section without
    // it.
    if (auto *view = dynamic_cast<Twavegridwin *>(FForm.MainWaveView()))
        view->LoadMainViewFromCfg(R.Section("Wavegrid1"), Convert, FileScale);
    else if (Tbasekmform *other = FForm.MainWaveView())
        other->LoadFromCfg(R.Section("Wavegrid1"), QString());
    if (Tbasekmform *second = FForm.SecondaryWaveView()) {
        // The second view is set to link group 1 before its section is loaded.
        second->SetLinkGroup(1);
        if (auto *view = dynamic_cast<Twavegridwin *>(second))
            view->LoadMainViewFromCfg(R.Section("Wavegrid2"), Convert, FileScale);
        else
            second->LoadFromCfg(R.Section("Wavegrid2"), QString());
    }
    status("Restoring Capture History");
    if (FForm.Capman())
        FForm.Capman()->LoadFromCfg(R.Section("Capman"), Path, Template && !Prefs.TemplateAcq,
                                    HistoryTag);
    status("Restoring Trigger Configurations");
    {
        const Tcfg triggers = R.Section("Triggers");
        // Triggers that the settings do not accept are kept as raw lines; writeSections() writes
        // them back if the settings again have none to save.
        if (!FForm.Settings().LoadFromCfg(triggers, Convert, TargetId, StoredId))
            keep(QStringLiteral("Triggers"), triggers);
    }
    TWinMan *wm = FForm.WinMan();
    // The loading half of the window lists: a known class gets its windows, an unknown one has its
    // lines kept under the section's name.
    const auto windows = [&](const TWindowSection &WS) {
        const Tcfg cfg = R.Section(QLatin1String(WS.Section));
        const std::type_info *type =
            wm ? wm->WindowClassTypeByName(QLatin1String(WS.Class)) : nullptr;
        if (type)
            wm->LoadWindows(cfg, *type);
        else
            keep(QLatin1String(WS.Section), cfg);
    };
    status("Restoring additional Windows");
    // Entry 0, "Wavegrids", is loaded before the searches; the remaining window lists follow them.
    windows(WindowSections[0]);
    status("Restoring Search Definitions");
    FForm.Search().LoadFromCfg(R.Section("Searches"));
    // Several sections can feed one window class. Windows read from "MeasureWin" are later saved
    // under "MarkerMeasure", those from "Measurements" under "Status".
    for (const TWindowSection &ws : LoadedWindowSections)
        windows(ws);
    // The layout after every window exists; its changes do not mark the project modified.
    FForm.LayoutRestoring = true;
    status("Restoring Docking Panels");
    FForm.LoadDockPanels([&R](const QString &Name) { return R.Section(Name); });
    FForm.LoadMainFormPos(R.Section("MainWindow"));
    FForm.LoadMainViewLayout(R.Section("MainWindow"));
    // If something above throws, the flag stays set until finishLoad() clears it, which both ways
    // of recovering from a failed load run through.
    FForm.LayoutRestoring = false;
    // Without this section in the file the print settings in use stay as they are.
    if (wm && R.HasSection("PRNCOM"))
        wm->PrintSettings() = R.Section("PRNCOM");
}

// Format 1 keeps its values as header lines. They are copied into sections with the names the
// present loaders read, so signals, buffer and links go through the same LoadFromCfg calls as
// newer files.
void TProjectStore::importVersion1(TProjectFileReader &R, const QString &Path,
                                   const QString &HistoryTag, QString &Warning)
{
    status("Restoring v.1.0 Dat File...");
    const int64_t center = R.HeaderInt64(QStringLiteral("CenterTime"), 0);
    for (int32_t g = 0; g < 4; ++g)
        if (TLinkMan *link = GetLinkGroup(g)) {
            // All four link groups get the same centre time from the file.
            Tcfg c;
            c.AddInt64(QStringLiteral("CT"), center);
            c.AddInt64(QStringLiteral("AMI"), 0);
            link->LoadFromCfg(c, QString());
        }
    FForm.Search().LoadFromCfg(Tcfg());
    if (TMarkers *markers = FForm.Markers()) {
        markers->LoadFromCfg(Tcfg(), false, TimeScale);
        // The two cursors become markers 1 and 2; a file without them places the markers at -40
        // and 40.
        markers->SetMarkerTime(1, false, R.HeaderInt64(QStringLiteral("CursorXTime"), -40));
        markers->SetMarkerTime(2, false, R.HeaderInt64(QStringLiteral("CursorYTime"), 40));
    }
    if (TLADataBuff *buff = FForm.LAData() ? FForm.LAData()->Buffer() : nullptr) {
        Tcfg header;
        // "samples" and "trigsample" are the old names for SampleCount and TriggerSample.
        const int64_t samples = R.HeaderInt64(QStringLiteral("samples"), 0);
        header.AddInt64(QStringLiteral("SampleCount"), samples);
        header.AddInt64(QStringLiteral("TriggerSample"),
                        R.HeaderInt64(QStringLiteral("trigsample"), 0));
        buff->LoadFromCfg(header);
        QString error = negativeCount(samples);
        if (error.isEmpty() &&
            restoreCapture(R, *buff, TCaptureLayout::Word18, {}, error) != TCaptureRestore::Refused)
            error.clear();
        if (!error.isEmpty())
            Warning += (Warning.isEmpty() ? QString() : QStringLiteral("\r\r")) + error;
        CaptureDataValid = buff->Valid;
    }
    Tcfg sig;
    // Signals are numbered from WF0 without gaps: the first number with no name ends the list, so
    // a WF3 after a missing WF2 is not read.
    for (int32_t n = 0;; ++n) {
        const QString p = QStringLiteral("WF") + QString::number(n);
        const QString name = R.HeaderText(p + QStringLiteral("name"), QString());
        if (name.isEmpty())
            break;
        const int64_t mask = R.HeaderInt64(p + QStringLiteral("bitmask"), 1);
        sig.AddStr(p + QStringLiteral("name"), name);
        sig.AddInt64(p + QStringLiteral("bitmask"), mask);
        sig.AddInt64(p + QStringLiteral("color"), R.HeaderInt64(p + QStringLiteral("color"), 2));
        // The old file stores flags as integers; anything but 0 is true. A missing "enabled"
        // counts as on, a missing "inverted" as off.
        sig.AddBool(p + QStringLiteral("isenabled"),
                    R.HeaderInt64(p + QStringLiteral("enabled"), 1) != 0);
        sig.AddBool(p + QStringLiteral("inverted"),
                    R.HeaderInt64(p + QStringLiteral("inverted"), 0) != 0);
        // One bit in the mask gives type 0, any other number gives 1: mask 0x08 is type 0, mask
        // 0x0C is type 1. The cast is there because popcount takes only unsigned types.
        sig.AddInt64(p + QStringLiteral("sigtype"), std::popcount(uint64_t(mask)) == 1 ? 0 : 1);
    }
    if (FForm.SigMan())
        FForm.SigMan()->LoadFromCfg(sig);
    FForm.CreateMainWaveViews();
    if (auto *view = dynamic_cast<Twavegridwin *>(FForm.MainWaveView())) {
        view->Setcentertime(center);
        // Needs the signals loaded above, and the view that CreateMainWaveViews() has just
        // provided.
        view->AddAllSignals();
    }
    TKMHW *driver = FForm.KMobj() ? FForm.KMobj()->Driver() : nullptr;
    if (driver && HardwareReady)
        driver->LoadFromCfg(R.Section("KMHW"));
    if (FForm.Capman())
        FForm.Capman()->LoadFromCfg(Tcfg(), Path, false, HistoryTag);
    FForm.Settings().LoadFromCfg(R.Section("Triggers"), false, 0, 0);
}

// Writes the open project to a temporary file and copies the state a file does not hold, such as
// title, kept sections and damaged path. It must run before Load() changes anything. False,
// without a driver or when the write fails, means there is nothing to go back to.
bool TProjectStore::snapshot(TSnapshot &S)
{
    TKMHW *driver = FForm.KMobj() ? FForm.KMobj()->Driver() : nullptr;
    if (!driver)
        return false;
    S.File = ExpandFolderMacros(TempFolder + QStringLiteral("open.kmdat"));
    S.Path = ExpandFolderMacros(Prefs.ProjectPath);
    S.Title = FForm.windowTitle();
    // Same form as the tag Load() builds: id 0x20 in mode 1 gives "$00000020-$01".
    S.Tag = hexId(driver->GetDeviceId(), 8) + QStringLiteral("-") +
            hexId(uint32_t(driver->Mode > 0 ? driver->Mode : 1), 2);
    S.Untitled = FForm.UntitledProject;
    S.GlobalSave = GlobalSave;
    S.Format = ProjectFileFormat;
    S.Kept = FKept;
    S.DamagedPath = FDamagedPath;
    QString error;
    // The result is not tested; without the folder the write below fails and the snapshot is
    // reported as not made.
    QDir().mkpath(QFileInfo(S.File).absolutePath());
    // Only a failed load of this run reads it back.
    if (write(S.File, true, error, {}, false))
        return true;

    // Removes what a failed write may have left.
    QFile::remove(S.File);
    return false;
}

// Reads the snapshot back after a failed load. False leaves the program partly loaded, and Load()
// must then call fallBackToUntitled().
bool TProjectStore::restore(const TSnapshot &S)
{
    TProjectFileReader reader;
    QString error, warning;
    if (!reader.Open(S.File, error))
        return false;
    try {
        reader.ReadText();
        const QString product = reader.Product();
        int64_t id = 0, mode = 1;
        ParseProjectInt(product, id);
        ParseProjectInt(reader.HeaderText(QStringLiteral("Smode"), QStringLiteral("$01")), mode);
        // Windows and signals of the failed load go first, in the same order as in Load().
        if (FForm.WinMan())
            FForm.WinMan()->CloseAllWindows();
        if (!FForm.CreateHardware(product, hexId(uint32_t(mode), 2)))
            return false;
        if (FForm.SigMan())
            FForm.SigMan()->DeleteAllSignals();
        // Drops lines kept from the failed file; the snapshot's own set is put back further down.
        FKept.clear();
        // Target and stored model are the same, so nothing is converted.
        applySections(reader, S.Path, false, false, TimeScale, uint32_t(id), uint32_t(id), S.Tag,
                      warning);
    } catch (const std::exception &) {
        return false;
    }
    finishLoad(S.Path, S.Untitled);
    validateSignals();
    // These follow finishLoad() because it sets a title of its own, and because applySections()
    // may have added to FKept.
    FKept = S.Kept;
    FDamagedPath = S.DamagedPath;
    GlobalSave = S.GlobalSave;
    ProjectFileFormat = S.Format;
    FForm.setWindowTitle(S.Title);
    // The steps after a load, as for a file that opened.
    PostRequest(REQ_DELAY, nullptr, QStringLiteral("Finishing File Loading"), 20);
    PostRequest(REQ_PROJECTLOADED);
    return true;
}

// The common end of a load, a restore and the fallback. Setting FOpen makes the next Load() take a
// snapshot first.
void TProjectStore::finishLoad(const QString &Path, bool Untitled)
{
    FOpen = true;
    status("Updating Theme Colors...");
    if (FForm.SigMan())
        FForm.SigMan()->ApplyDefaultColors(false, false, false);
    if (FForm.WinMan())
        FForm.WinMan()->BroadcastColorScheme();
    FForm.UntitledProject = Untitled;
    FForm.LayoutRestoring = false;
    Prefs.ProjectPath = CollapseFolderMacros(Path);
    FForm.setWindowTitle(Untitled ? QStringLiteral("Kelmorat - {Untitled Project}")
                                  : QStringLiteral("Kelmorat - ") + Path);
    // Comes last, so changes made by the colour and title steps above do not leave the project
    // marked as modified.
    FForm.SetModified(false);
}

// The last resort when a load fails and the old project cannot be put back: signals, capture and
// kept sections are emptied and the temporary new.kmdat becomes the project.
void TProjectStore::fallBackToUntitled(uint32_t DeviceId, int32_t Mode)
{
    // Never a path like "File Error": the temporary project takes over.
    if (FForm.SigMan())
        FForm.SigMan()->DeleteAllSignals();
    if (TLADataBuff *buff = FForm.LAData() ? FForm.LAData()->Buffer() : nullptr)
        buff->Clear();
    CaptureDataValid = false;
    // Creates hardware only if none is ready and the id is known; a mode of 0 or less becomes mode
    // 1.
    if (!HardwareReady && IsKnownHardwareId(DeviceId))
        FForm.CreateHardware(hexId(DeviceId, 8), hexId(uint32_t(Mode > 0 ? Mode : 1), 2));
    FKept.clear();
    FDamagedPath.clear();
    FForm.CreateMainWaveViews();
    const QString path = ExpandFolderMacros(TempFolder + QStringLiteral("new.kmdat"));
    // The untitled project keeps its own history, never the replaced project's.
    if (FForm.Capman())
        FForm.Capman()->LoadFromCfg(Tcfg(), path, true,
                                    hexId(DeviceId, 8) + QStringLiteral("-") +
                                        hexId(uint32_t(Mode > 0 ? Mode : 1), 2));
    finishLoad(path, true);
}

bool TProjectStore::Load(const QString &Path, QString &Error, QString &Warning)
{
    return Load(Path, TTarget(), Error, Warning);
}

// Works in three stages: check the file, set the open project aside, replace it. Returns before
// the snapshot leave the open project untouched; later failures go through failed(). Warning may
// be set even when the result is true, for a project read only in part.
bool TProjectStore::Load(const QString &Path, const TTarget &Target, QString &Error,
                         QString &Warning)
{
    Warning.clear();
    Error.clear();
    TKMHW *driver = FForm.KMobj() ? FForm.KMobj()->Driver() : nullptr;
    // A target id of 0 means the present driver's model and mode, or HWID_KMC20 in mode 1 when
    // there is no driver.
    const uint32_t deviceId =
        Target.DeviceId != 0 ? Target.DeviceId : (driver ? driver->GetDeviceId() : HWID_KMC20);
    const int32_t deviceMode = Target.DeviceId != 0 ? Target.Mode : (driver ? driver->Mode : 1);
    TProjectFileReader reader;
    QString product = hexId(deviceId, 8);
    QString mode = hexId(uint32_t(deviceMode > 0 ? deviceMode : 1), 2);
    bool isTemplate = false;
    int32_t format = ProjectFormat;
    bool convert = false;
    int32_t scale = TimeScale;
    uint32_t storedId = deviceId;
    // Declared out here so it lasts until the method ends: each failing return closes the window
    // through its destructor, and only success calls Keep().
    std::optional<TLoadWindow> window;

    if (!Target.NewProject) {
        if (!QFileInfo::exists(Path)) {
            Error = QStringLiteral("File Does Not Exist: \r\r") + Path;
            return false;
        }
        window.emplace(FForm.Animan(), Path);
        QString system;
        if (!reader.Open(Path, system)) {
            Error = QStringLiteral("Error Opening File: \r") + Path;
            return false;
        }
        try {
            reader.ReadText();
        } catch (const std::exception &) {
            Error = QStringLiteral("Error reading from: \r") + Path;
            return false;
        }
        // Everything is checked before the current project is touched.
        product = reader.Product();
        isTemplate = product == TemplateProduct;
        format = reader.Format();
        // A template names no model, so it loads for the wanted one; its stored id below is
        // therefore that model's id too.
        if (isTemplate)
            product = hexId(deviceId, 8);
        if (const QString refusal = ProductRefusal(product); !refusal.isEmpty()) {
            Error = refusal;
            return false;
        }
        // Formats from 1 up to the one this program writes are accepted; 0 and anything newer are
        // refused.
        if (format < 1 || format > ProjectFormat) {
            Error = Path +
                    QStringLiteral("\r: unknown format; Might be from a newer software version.");
            return false;
        }
        // Mode is "$01" unless the file says otherwise, and only projects from format 4 on are
        // asked for Smode: a format 3 project always gets "$01".
        mode = QStringLiteral("$01");
        if (isTemplate)
            mode = hexId(uint32_t(deviceMode > 0 ? deviceMode : 1), 2);
        else if (format >= 4)
            mode = reader.HeaderText(QStringLiteral("Smode"), mode);
        int64_t stored = 0;
        ParseProjectInt(product, stored);
        storedId = uint32_t(stored);
        int64_t storedMode = 1;
        ParseProjectInt(mode, storedMode);
        // A clone or a mode change loads the file for another model or mode.
        convert = FForm.Cloning || FForm.ModeChangePending;
        if (convert) {
            scale = fileTimeScale(storedId, int32_t(storedMode));
            // A clone goes to its target model; a mode change keeps the stored model and only
            // takes the new mode.
            const uint32_t target =
                FForm.Cloning && FForm.CloneTargetId != 0 ? FForm.CloneTargetId : storedId;
            product = hexId(target, 8);
            // A NewHwMode of 0 or less leaves the stored mode in place.
            mode = hexId(uint32_t(FForm.NewHwMode > 0 ? FForm.NewHwMode : storedMode), 2);
        }
    }
    const QString tag = product + QStringLiteral("-") + mode;
    int64_t targetId = 0;
    ParseProjectInt(product, targetId);

    // From here on the open project is replaced: it is written aside first, and a failure
    // puts it back (or, when it cannot, leaves a new untitled project).
    TSnapshot open;
    // Must precede the closing of windows below, or the copy would lack them. With no project open
    // there is nothing to keep.
    const bool kept = FOpen && snapshot(open);

    // Ends a load that had already begun to replace the project. It always returns false so
    // callers can return it directly. restore() validates the signals itself, so only the fallback
    // does it here, and the temporary file is removed after restore() has read it.
    const auto failed = [&](uint32_t DeviceId, int32_t Mode) {
        if (kept && restore(open)) {
            Error += QStringLiteral("\r\rThe open project was kept.");
        } else {
            fallBackToUntitled(DeviceId, Mode);
            validateSignals();
        }
        if (kept)
            QFile::remove(open.File);
        return false;
    };
    if (FForm.WinMan())
        FForm.WinMan()->CloseAllWindows();
    if (!FForm.CreateHardware(product, mode)) {
        Error = QStringLiteral("Error Creating Hardware Configuration: ") + product;
        // The request counts as used up whether the hardware could be created or not; convert
        // already holds its value.
        FForm.ModeChangePending = false;
        return failed(deviceId, deviceMode);
    }
    ProjectFileFormat = format;
    if (FForm.SigMan())
        FForm.SigMan()->DeleteAllSignals();
    // Emptied before the sections are applied, because keep() collects the new file's lines during
    // that step.
    FKept.clear();
    FForm.ModeChangePending = false;
    try {
        if (Target.NewProject) {
            GlobalSave = GlobalSaveDefault;
            // A reader that was never opened stands for a new project; applySections() sees
            // IsOpen() false and clears the buffer.
            TProjectFileReader none;
            applySections(none, Path, false, false, TimeScale, uint32_t(targetId), storedId, tag,
                          Warning);
        } else if (format == 1) {
            importVersion1(reader, Path, tag, Warning);
        } else {
            applySections(reader, Path, isTemplate, convert, scale, uint32_t(targetId), storedId,
                          tag, Warning);
        }
    } catch (const std::exception &e) {
        Error = QStringLiteral("Error reading from: \r") + Path + QStringLiteral("\r") +
                exceptionText(e);
        // Falls back with the file's target model, since its hardware was created above; the
        // earlier failure used the model wanted before the load.
        return failed(uint32_t(targetId), deviceMode);
    }
    if (kept)
        QFile::remove(open.File);
    // A project cut inside its text part: what was read is there, the rest is not.
    if (!Target.NewProject && !isTemplate && !reader.HasSeparator())
        Warning = QStringLiteral("The project file ends inside its settings: \r") + Path +
                  QStringLiteral("\r\rThe settings after the cut and the capture were not read.") +
                  (Warning.isEmpty() ? QString() : QStringLiteral("\r\r") + Warning);
    // Any warning marks the file as read in part, and the save hook then asks before writing over
    // it. The absolute path lets the two be compared however each was given.
    FDamagedPath = Warning.isEmpty() ? QString() : QFileInfo(Path).absoluteFilePath();
    // New projects, templates and a file called new.kmdat in any folder and letter case have no
    // name of their own yet.
    const bool untitled = Target.NewProject || isTemplate ||
                          QFileInfo(Path).fileName().toUpper() == QLatin1String("NEW.KMDAT");
    finishLoad(Path, untitled);
    validateSignals();
    if (window)
        window->Keep();
    return true;
}

// Puts the three file hooks into the form. They hold this object's address, so it must live as
// long as the form may call them.
void TProjectStore::Install()
{
    // Makes one save function per kind, with Kind copied into it; true means the file was written.
    const auto saver = [this](int32_t Kind) {
        return [this, Kind](const QString &Path) {
            // The file a damaged project was read from is replaced only when the user says so.
            if (Kind == Project && !FDamagedPath.isEmpty() &&
                QFileInfo(Path).absoluteFilePath() == FDamagedPath) {
                TAniman *a = FForm.Animan();
                // With no Animan to ask through, the save is refused and the file stays as it is.
                if (!a || a->MessageDlg(QStringLiteral("This project was read only in part from: "
                                                       "\r") +
                                            Path +
                                            QStringLiteral("\r\rReplace the file with what was "
                                                           "read?"),
                                        mtConfirmation, mbYesNo) != mrYes)
                    return false;
            }
            QString error;
            if (Save(Path, Kind, error))
                return true;
            // Only a project whose file could not be opened gets the offer of another name;
            // templates and failures during writing end in the plain error message.
            if (Kind == Project && FNotCreated) {
                // Nothing was written; the old file is untouched. OK picks another name.
                if (!FForm.Animan() ||
                    FForm.Animan()->MessageDlg(
                        QStringLiteral("Error Saving File: \r\r") + Path + QStringLiteral("\r") +
                            error +
                            QStringLiteral("\r\r  - Select OK to choose another file name.\r  - "
                                           " Select Cancel to abort the save."),
                        mtInformation, mbOKCancel) != mrOk)
                    return false;
                FForm.SaveProjectAs(QStringLiteral("Error - Choose another Name or Location...."),
                                    false, false);
                // The result is that of the save under the new name, not of the attempt that
                // failed.
                return FForm.SaveAsSaved();
            }
            if (FForm.Animan())
                FForm.Animan()->MessageDlg(QStringLiteral("Error writing to File: \r") + Path +
                                               QStringLiteral("\r") + error,
                                           mtError, mbOK);
            return false;
        };
    };
    FForm.SaveProjectFileHook = saver(Project);
    FForm.SaveTemplateFileHook = saver(Template);
    FForm.LoadProjectFileHook = [this](uint32_t DeviceId, int32_t Mode, bool NewProject,
                                       const QString &Path) {
        QString error, warning;
        const bool ok = Load(Path, {DeviceId, Mode, NewProject}, error, warning);
        if (TAniman *a = FForm.Animan()) {
            // The icon follows the start of the error text: "File Does Not Exist" is a warning,
            // "Error " an error, and refusals or unknown formats are information. Rewording a
            // message in Load() can change its icon.
            if (!ok)
                a->MessageDlg(error,
                              error.startsWith(QLatin1String("File Does Not Exist")) ? mtWarning
                              : error.startsWith(QLatin1String("Error "))            ? mtError
                                                                          : mtInformation,
                              mbOK);
            else if (!warning.isEmpty())
                a->MessageDlg(warning, mtWarning, mbOK);
        }
        return ok;
    };
}

} // namespace kel
