/*
 * Connects the main form's template and analyser hooks to modal dialogs and carries out what the
 * user chose. The Install functions only store callbacks; the work starts when the form calls one.
 * Template selection returns a path, template creation saves the project under a chosen name, and
 * cloning picks an analyser and then runs Save As. Cloning communicates with the later reopen
 * through Cloning, NewHwMode and CloneTargetId on the main form, so these must be set before the
 * save and cleared if no reopen was queued.
 */
#include "app/Main_templates.h"

#include "acquisition/hwif_controller.h"
#include "app/Main.h"
#include "app/analyserselect.h"
#include "app/templateed.h"
#include "app/templatesel.h"
#include "app/usbcounts.h"
#include "core/foldermacros.h"
#include "core/foldertools.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "windows/WinManClass.h"
#include "windows/kmdockwin.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace kel {

namespace {

QString templatesFolder()
{
    return ExpandFolderMacros(TemplatesFolder);
}

// Where "Save as Template" writes: the user's data folder, as the program's own folder may
// not be writable; the program's folder when the user has none.
QString userTemplatesFolder()
{
    const QString folder = ExpandFolderMacros(UserTemplatesFolder);
    // Only an absolute path counts as a user folder. An empty result, or one that does not start
    // with a slash, falls back to the program's folder.
    return folder.startsWith(u'/') ? folder : templatesFolder();
}

int showModal(TForm1 &Main, QDialog &Form)
{
    // The animation manager may be absent, in which case the dialog runs its own modal loop.
    // Callers compare either result with mrOk.
    return Main.Animan() ? Main.Animan()->ShowModal(Form) : Form.exec();
}

} // namespace

void RegisterTemplateCommands(TForm1 &Main)
{
    // The callbacks are stored in Main itself, so the reference they capture stays valid as long
    // as Main holds them.
    Main.MenuCommands[QStringLiteral("SaveasTemplate1")] = [&Main](QAction *) {
        Main.SaveasTemplate1Click();
    };
    Main.MenuCommands[QStringLiteral("ManageTemplates1")] = [&Main](QAction *) {
        Main.ManageTemplates1Click();
    };
}

void InstallTemplateDialogs(TForm1 &Main)
{
    Main.SelectTemplateHook = [&Main] { return SelectTemplateFile(Main); };
    Main.CreateTemplateHook = [&Main] { CreateTemplateFromProject(Main); };
    Main.ManageTemplatesHook = [&Main] { ManageTemplates(Main); };
}

void InstallAnalyserSelection(TForm1 &Main)
{
    // Id and Mode are both input and output: they supply the initial selection and are overwritten
    // only after OK, so a cancelled dialog leaves the caller's values alone.
    Main.SelectAnalyzerHook = [&Main](uint32_t &Id, int32_t &Mode) {
        TFormCDS form(&Main);
        form.setWindowTitle(QStringLiteral("Kelmorat Analyzer Selection"));
        // A nonzero OtherModelId takes precedence over the caller's Id and also forces mode 1;
        // with 0 the caller's pair is proposed unchanged.
        form.SelectedDeviceId = OtherModelId != 0 ? OtherModelId : Id;
        form.SelectedMode = OtherModelId != 0 ? 1 : Mode;
        if (showModal(Main, form) != mrOk)
            return false;
        Id = form.SelectedDeviceId;
        Mode = form.SelectedMode;
        return true;
    };
    Main.CloneSettingsHook = [&Main] { CloneSettings(Main); };
}

QString SelectTemplateFile(TForm1 &Main)
{
    const QString plain = QStringLiteral("plain");
    Ttemplatesel form(&Main, userTemplatesFolder(), templatesFolder());
    // Failure to load templates is not a cancel: the user still gets a plain project, without
    // seeing the dialog.
    if (!form.LoadTemplates())
        return plain;
    // AutoUse takes the choice already held by the form and skips the dialog. An empty path again
    // means "plain", because an empty return value is reserved for cancel.
    if (form.AutoUse)
        return form.ChosenPath.isEmpty() ? plain : form.ChosenPath;
    if (showModal(Main, form) != mrOk)
        return {};
    return form.ChosenPath.isEmpty() ? plain : form.ChosenPath;
}

void ManageTemplates(TForm1 &Main)
{
    Ttemplatesel form(&Main, userTemplatesFolder(), templatesFolder());
    // Must be set before LoadTemplates and before the dialog runs. The dialog's result is not
    // needed here, since no template is handed back.
    form.ManageMode = true;
    if (form.LoadTemplates())
        showModal(Main, form);
}

QImage TemplateScreenPicture(TForm1 &Main)
{
    const QRect mainRect(Main.mapToGlobal(QPoint(0, 0)), Main.size());
    // The union of all monitors may start at negative coordinates. With a monitor at x = -1920
    // beside one at 0, a window at x = 100 is drawn at picture x = 2020, hence the subtraction of
    // desktop.topLeft() below.
    QRect desktop;
    for (const QScreen *s : QGuiApplication::screens())
        desktop = desktop.united(s->geometry());
    // A main window reaching past the monitors is kept whole.
    desktop = desktop.united(mainRect);
    QImage picture(desktop.size(), QImage::Format_RGB32);
    picture.fill(ToQColor(GetThemeColor(tciFrame)));
    {
        // The inner scope ends this painter before PaintFloatingWindows draws on the same image;
        // two painters cannot be active on one QImage.
        QPainter p(&picture);
        p.setPen(QPen(ToQColor(GetThemeColor(tciWindow)), 8));
        for (const QScreen *s : QGuiApplication::screens())
            p.drawRect(s->geometry().translated(-desktop.topLeft()));
        p.drawImage(mainRect.topLeft() - desktop.topLeft(), Main.grab().toImage());
    }
    QRect bound = mainRect;
    QPoint origin = desktop.topLeft();
    if (TWinMan *wm = Main.WinMan()) {
        // The list may hold null pointers to destroyed windows, which the cast rejects. Docked and
        // hidden windows do not extend the crop.
        for (const QPointer<QWidget> &w : wm->Windows())
            if (auto *b = dynamic_cast<Tbasekmform *>(w.data());
                b && b->isWindow() && b->isVisible())
                bound = bound.united(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
        // The picture grows to cover the floating windows too.
        wm->PaintFloatingWindows(picture, desktop);
        // The picture's origin moves with its growth. If the desktop starts at x = 0 and a
        // floating window at -200, the origin becomes -200 and the crop shifts right by 200.
        origin = desktop.united(bound).topLeft();
    }
    return picture.copy(bound.translated(-origin));
}

void CreateTemplateFromProject(TForm1 &Main)
{
    const QString folder = userTemplatesFolder();
    // The order matters: the folder has to exist before the save, the existing templates are
    // loaded before a name is entered, and the screen picture is set before MakePreview uses it.
    ForceFolder(folder);
    Ttemplateed form(&Main, folder, Main.Animan());
    form.LoadTemplates();
    form.ScreenPicture = TemplateScreenPicture(Main);
    form.MakePreview();
    if (showModal(Main, form) != mrOk || form.ChosenFile.isEmpty())
        return;
    Main.SaveProjectFile(folder + form.ChosenFile + QStringLiteral(".kmdat"), 1);
}

void CloneSettings(TForm1 &Main)
{
    // Clears leftovers of an earlier clone first, so that leaving at any point before the save
    // cannot cause a conversion.
    Main.NewHwMode = 0;
    Main.Cloning = false;
    if (!Main.ConfirmSaveChanges(false))
        return;
    Main.SetModified(false);
    TKMHW *driver = Main.KMobj() ? Main.KMobj()->Driver() : nullptr;
    // Used when the user cancels the selection, to put the current mode settings back on the
    // hardware. It does nothing without ready hardware and a driver.
    const auto reapply = [&] {
        if (HardwareReady && driver)
            driver->ApplyModeSettings();
    };
    uint32_t id = 0;
    int32_t mode = 1;
    try {
        TFormCDS form(&Main);
        form.setWindowTitle(QStringLiteral("Kelmorat Analyzer selection for Cloned Project"));
        form.SetMessage(QStringLiteral(
            "NOTICE:    Cloning does NOT include embedded capture or Capture History."));
        if (HardwareReady && driver) {
            form.SelectedDeviceId = OtherModelId != 0 ? OtherModelId : driver->GetDeviceId();
            form.SelectedMode = 1;
        }
        if (showModal(Main, form) != mrOk) {
            reapply();
            return;
        }
        id = form.SelectedDeviceId;
        mode = form.SelectedMode;
    } catch (const std::exception &) {
        // An exception ends the clone before Cloning is set, so the open project stays as it is.
        if (Main.Animan())
            Main.Animan()->TitledMessageDlg(
                QStringLiteral("An error occurred while preparing for Cloning.\r\rPlease close "
                               "any unnecessary applications and try again."),
                QStringLiteral("Error Preparing for Conversion"), mtInformation, mbOK);
        return;
    }
    Main.CloneTargetId = id;
    Main.NewHwMode = mode;
    // From here on the clone is committed: polling stops before the settings are converted, and a
    // running capture is aborted before the save.
    if (Main.KMobj())
        Main.KMobj()->SuspendPolling();
    Main.Cloning = true;
    // Passes true for formats below 5: format 4 gives true, format 5 gives false.
    Main.Settings().BuildSignalIndexMap(ProjectFileFormat < 5);
    Main.Settings().UpgradeMatchUnits();
    if (Main.KMobj())
        Main.KMobj()->Command(RUNCMD_ABORT);
    Main.SaveProjectAs(QStringLiteral("Save Cloned Project As...."), false, true);
    // Only the posted reopen of the saved copy converts; without it (cancelled, or saved over
    // the open project's own file) no later load may.
    if (FindRequest(REQ_OPENPROJECT) < 0) {
        Main.Cloning = false;
        Main.NewHwMode = 0;
    }
    PostRequest(REQ_DELAYEDMODIFIED, nullptr, {}, 20);
    PostRequest(REQ_NONE);
    PostRequest(REQ_RESETHW);
}

} // namespace kel
