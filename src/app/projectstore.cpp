#include "app/projectstore.h"

#include "acquisition/Captureman.h"
#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "app/Main.h"
#include "app/kmprefs.h"
#include "app/projectfile.h"
#include "core/LAData.h"
#include "core/NotifyListClass.h"
#include "core/dialogtypes.h"
#include "core/foldermacros.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "signals/marker.h"
#include "signals/sigman.h"
#include "windows/WinManClass.h"
#include "windows/kmdockwin.h"

#include <QFile>
#include <QFileInfo>

namespace kel {

namespace {

const QString LinkSection = QStringLiteral("Linkman%1");
// Sections of the window lists and of the layout; the subsystems that own their keys fill
// them, until then they are written empty so the file keeps its full set of sections.
const char *const WindowSections[] = {"Wavegrids",     "SearchesWin", "AutoSrch", "Status",
                                      "MarkerMeasure", "DynaWin",     "Export",   "ListViews",
                                      "TableViews",    "TabViews"};
const char *const DockSections[] = {"LeftDockSite",   "RightDockSite", "TopDockSite",
                                    "BottomDockSite", "WTDockSite",    "WBDockSite"};
const char *const DockPanels[] = {"LDock", "Rdock", "Tdock", "Bdock", "WTdock", "WBdock"};

QString hexId(uint32_t Value, int Digits)
{
    return QStringLiteral("$") + QString::number(Value, 16).toUpper().rightJustified(Digits, '0');
}

QString exceptionText(const std::exception &E)
{
    if (const auto *k = dynamic_cast<const Exception *>(&E))
        return k->message();
    return QString::fromLocal8Bit(E.what());
}

} // namespace

TProjectStore::TProjectStore(TForm1 &Form) : FForm(Form) {}

void TProjectStore::writeSections(TProjectFileWriter &W, bool Full)
{
    Tcfg cfg;
    auto section = [&](const QString &Name, const auto &Fill) {
        cfg.Clear();
        Fill(cfg);
        W.WriteSection(Name, cfg);
    };
    auto none = [](Tcfg &) {};
    for (int32_t g = 0; g < 4; ++g)
        section(LinkSection.arg(g + 1), [g](Tcfg &c) {
            if (TLinkMan *link = GetLinkGroup(g))
                link->SaveToCfg(c, QString());
        });
    if (Full)
        section("SigMan", [this](Tcfg &c) {
            if (FForm.SigMan())
                FForm.SigMan()->SaveToCfg(c);
        });
    section("Markers", [this](Tcfg &c) {
        if (FForm.Markers())
            FForm.Markers()->SaveToCfg(c);
    });
    if (Full)
        section("Searches", [this](Tcfg &c) { FForm.Search().SaveToCfg(c); });
    section("Wavegrid1", [this](Tcfg &c) {
        if (Tbasekmform *view = FForm.MainWaveView())
            view->SaveToCfg(c, QString());
    });
    section("Wavegrid2", [this](Tcfg &c) {
        if (Tbasekmform *view = FForm.SecondaryWaveView())
            view->SaveToCfg(c, QString());
    });
    TLADataBuff *buff = FForm.LAData() ? FForm.LAData()->Buffer() : nullptr;
    TKMHW *driver = FForm.KMobj() ? FForm.KMobj()->Driver() : nullptr;
    if (Full) {
        section("LABuffer", [buff](Tcfg &c) {
            if (buff)
                buff->SaveToCfg(c);
        });
        section("Triggers", none);
        if (FForm.Capman())
            section("Capman", [this](Tcfg &c) { FForm.Capman()->SaveToCfg(c, true); });
        if (driver && HardwareReady)
            section("KMHW", [driver](Tcfg &c) { driver->SaveToCfg(c); });
    }
    for (const char *name : WindowSections)
        section(QLatin1String(name), none);
    if (FForm.WinMan())
        W.WriteSection(QStringLiteral("PRNCOM"), FForm.WinMan()->PrintSettings());
    else
        section("PRNCOM", none);
    section("MainWindow", [this](Tcfg &c) { FForm.SaveMainViewLayout(c); });
    for (size_t i = 0; i < std::size(DockSections); ++i)
        section(QLatin1String(DockSections[i]),
                [this, i](Tcfg &c) { FForm.SaveDockPanel(QLatin1String(DockPanels[i]), c); });
}

bool TProjectStore::Save(const QString &Path, int32_t Kind, QString &Error,
                         const TCaptureProgress &Progress)
{
    const bool full = Kind == Project;
    TLADataBuff *buff = FForm.LAData() ? FForm.LAData()->Buffer() : nullptr;
    TKMHW *driver = FForm.KMobj() ? FForm.KMobj()->Driver() : nullptr;
    TProjectHeader header = TProjectHeader::ForTemplate();
    if (full) {
        const int64_t used = FForm.SigMan() ? FForm.SigMan()->GetUsedChannels() : 0;
        header =
            TProjectHeader::ForProject(driver ? driver->GetDeviceId() : 0,
                                       driver ? driver->Mode : 1, TCaptureFields::For(buff, used));
    }
    TProjectFileWriter writer;
    if (!writer.Open(Path, Error))
        return false;
    try {
        writer.WriteHeader(header);
        writeSections(writer, full);
        if (full) {
            writer.WriteSeparator();
            if (!EmbedCapture(writer.Output(), buff, header.Fields, Progress)) {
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
    if (full) {
        FForm.SetModified(false);
        FForm.UntitledProject = false;
        Prefs.ProjectPath = CollapseFolderMacros(Path);
        FForm.setWindowTitle(QStringLiteral("Kelmorat - ") + Path);
    }
    return true;
}

void TProjectStore::applySections(const TProjectFileReader &R)
{
    for (int32_t g = 0; g < 4; ++g)
        if (TLinkMan *link = GetLinkGroup(g))
            link->LoadFromCfg(R.Section(LinkSection.arg(g + 1)), QString());
    if (FForm.SigMan())
        FForm.SigMan()->LoadFromCfg(R.Section("SigMan"));
    if (FForm.Markers())
        FForm.Markers()->LoadFromCfg(R.Section("Markers"), false, 1);
    FForm.Search().LoadFromCfg(R.Section("Searches"));
    FForm.CreateMainWaveViews();
    if (Tbasekmform *view = FForm.MainWaveView())
        view->LoadFromCfg(R.Section("Wavegrid1"), QString());
    if (Tbasekmform *view = FForm.SecondaryWaveView())
        view->LoadFromCfg(R.Section("Wavegrid2"), QString());
    if (FForm.WinMan() && R.HasSection("PRNCOM")) {
        Tcfg &print = FForm.WinMan()->PrintSettings();
        print = R.Section("PRNCOM");
    }
    // The layout after every window exists.
    FForm.LoadDockPanels([&R](const QString &Name) { return R.Section(Name); });
    FForm.LoadMainViewLayout(R.Section("MainWindow"));
}

bool TProjectStore::Load(const QString &Path, QString &Error, QString &Warning)
{
    Warning.clear();
    if (!QFileInfo::exists(Path)) {
        Error = QStringLiteral("File Does Not Exist: \r\r") + Path;
        return false;
    }
    TProjectFileReader reader;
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
    TKMHW *driver = FForm.KMobj() ? FForm.KMobj()->Driver() : nullptr;
    QString product = reader.Product();
    const bool isTemplate = product == TemplateProduct;
    const int32_t format = reader.Format();
    if (isTemplate)
        product = hexId(driver ? driver->GetDeviceId() : 0, 8);
    if (const QString refusal = ProductRefusal(product); !refusal.isEmpty()) {
        Error = refusal;
        return false;
    }
    if (format < 1 || format > ProjectFormat) {
        Error =
            Path + QStringLiteral("\r: unknown format; Might be from a newer software version.");
        return false;
    }
    if (format == 1) {
        Error = Path + QStringLiteral("\r: version 1.0 project files can not be read.");
        return false;
    }
    QString mode = QStringLiteral("$01");
    if (isTemplate)
        mode = hexId(driver ? driver->Mode : 1, 2);
    else if (format >= 4)
        mode = reader.HeaderText(QStringLiteral("Smode"), mode);

    if (FForm.WinMan())
        FForm.WinMan()->CloseAllWindows();
    if (FForm.SigMan())
        FForm.SigMan()->DeleteAllSignals();
    if (!FForm.CreateHardware(product, mode)) {
        Error = QStringLiteral("Error Creating Hardware Configuration: ") + product;
        return false;
    }
    driver = FForm.KMobj() ? FForm.KMobj()->Driver() : nullptr;
    try {
        if (driver && HardwareReady)
            driver->LoadFromCfg(reader.Section("KMHW"));
        if (TLADataBuff *buff = FForm.LAData() ? FForm.LAData()->Buffer() : nullptr) {
            buff->LoadFromCfg(reader.Section("LABuffer"));
            const TCaptureRestore result =
                RestoreCapture(reader.Input(), *buff, reader.Layout(), reader.Fields(), buff->Count,
                               buff->TriggerIndex, Warning);
            if (result != TCaptureRestore::Refused)
                Warning.clear();
            CaptureDataValid = buff->Valid;
        }
        applySections(reader);
        if (FForm.Capman())
            FForm.Capman()->LoadFromCfg(reader.Section("Capman"), Path, false,
                                        product + QStringLiteral("-") + mode);
    } catch (const std::exception &e) {
        Error = QStringLiteral("Error reading from: \r") + Path + QStringLiteral("\r") +
                exceptionText(e);
        return false;
    }

    const bool untitled =
        isTemplate || QFileInfo(Path).fileName().toUpper() == QLatin1String("NEW.KMDAT");
    FForm.UntitledProject = untitled;
    Prefs.ProjectPath = CollapseFolderMacros(Path);
    FForm.setWindowTitle(untitled ? QStringLiteral("Kelmorat - {Untitled Project}")
                                  : QStringLiteral("Kelmorat - ") + Path);
    FForm.SetModified(false);
    return true;
}

void TProjectStore::Install()
{
    FForm.SaveProjectFileHook = [this](const QString &Path) {
        QString error;
        if (Save(Path, Project, error))
            return true;
        if (FForm.Animan())
            FForm.Animan()->MessageDlg(QStringLiteral("Error writing to File: \r") + Path +
                                           QStringLiteral("\r") + error,
                                       mtError, mbOK);
        return false;
    };
}

} // namespace kel
