/*
 * Connects the status, marker, print and search features to the main form through callbacks that
 * ask the form for its managers each time they run. The callbacks are kept in shared variables,
 * the window manager and the form's menu map. They hold the form through a QPointer, so a call
 * after the form is destroyed leaves its arguments alone or returns empty texts. The print header
 * and the status facts judge the capture alike, by CaptureDataValid and then by the capture
 * manager's Position.
 */
#include "app/listwindowlinks.h"

#include "acquisition/Captureman.h"
#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "app/Main.h"
#include "app/Main_search.h"
#include "app/kmprefs.h"
#include "core/LAData.h"
#include "core/foldermacros.h"
#include "core/quantitytexts.h"
#include "core/shellglobals.h"
#include "waveview/kmwavegridwin.h"
#include "windows/WinManClass.h"
#include "windows/markerwin.h"
#include "windows/printpreview.h"
#include "windows/statuswin.h"

#include <QFileInfo>
#include <QPointer>

namespace kel {

namespace {

// The first registered waveform view of a link group.
Twavegridwin *waveViewOf(TWinMan *Manager, int32_t Group)
{
    if (!Manager)
        return nullptr;
    // An entry is null once its window is destroyed; the cast then fails and the search goes on.
    for (const QPointer<QWidget> &w : Manager->Windows())
        if (auto *v = dynamic_cast<Twavegridwin *>(w.data()); v && v->LinkGroup() == Group)
            return v;
    return nullptr;
}

TPrintHeaderTexts headerTexts(TForm1 &Form)
{
    TPrintHeaderTexts t;
    t.Maker = QStringLiteral("Quorbanix Kelmorat");
    if (TKMobj *c = Form.KMobj(); c && c->Driver())
        c->Driver()->GetModelName(t.Model);
    const TCapman *cap = Form.Capman();
    // Validity is tested first because Position counts only while a capture is displayed; valid
    // data at Position 0 prints as discarded.
    if (!CaptureDataValid)
        t.Capture = QStringLiteral("  <No Capture Displayed>");
    else if (cap && cap->Position > 0)
        t.Capture = QStringLiteral("  #") + QString::number(cap->DisplayedId);
    else
        t.Capture = QStringLiteral("  <Discarded>");
    FormatCaptureDate(t.CaptureDate);
    t.ProjectFile = QStringLiteral("  ") + (cap ? cap->ProjectName : QString());
    // The open project's folder; the default project folder for an untitled project.
    const bool titled = !Form.UntitledProject && !Prefs.ProjectPath.isEmpty();
    // Macros are expanded before the folder is taken, since ProjectPath is kept in macro form.
    const QString project = ExpandFolderMacros(titled ? Prefs.ProjectPath : DefaultProjectFile);
    t.ProjectLocation = QFileInfo(project).absolutePath();
    return t;
}

} // namespace

void WireListWindows(TForm1 &Form)
{
    TWinMan *wm = Form.WinMan();
    if (!wm)
        return;
    QPointer<TForm1> form(&Form);
    StatusWindowFacts = [form](TStatusFacts &F) {
        if (!form)
            return;
        // Without valid capture data the count and times keep the values the caller passed in.
        if (TLAData *d = form->LAData(); d && d->Buffer() && CaptureDataValid) {
            F.SampleCount = d->Buffer()->Count;
            F.FirstTime = d->Buffer()->FirstTime;
            F.LastTime = d->Buffer()->LastTime;
        }
        if (const TCapman *c = form->Capman()) {
            F.Stored = CaptureDataValid && c->Position > 0;
            F.CaptureId = c->DisplayedId;
            // Needs Stored from the line above: a valid capture is either stored or discarded, and
            // without one both are false.
            F.Discarded = CaptureDataValid && !F.Stored;
            F.HistoryFiles = c->StoredCount;
        }
        F.FetchDate = CaptureFetchDate;
        F.RunSaves = RunStoredCount;
        F.RunCaptures = RunCaptureCount;
    };
    MarkerViewLink.ViewCenter = [form](int32_t Group, int64_t &Center) {
        Twavegridwin *v = form ? waveViewOf(form->WinMan(), Group) : nullptr;
        // Center stays unchanged when the group has no waveform view, and the result is then
        // false.
        if (v)
            Center = v->centertime();
        return v != nullptr;
    };
    MarkerViewLink.ZoomToRange = [form](int32_t Group, int64_t A, int64_t B) {
        // The two times may come in either order: 900 and 200 zoom to 200..900.
        if (Twavegridwin *v = form ? waveViewOf(form->WinMan(), Group) : nullptr)
            v->Axis().ZoomToRange(std::min(A, B), std::max(A, B));
    };
    wm->RunPrintPreview =
        MakePrintPreviewRunner([form] { return form ? headerTexts(*form) : TPrintHeaderTexts(); });
    AttachSearchToListWindows(Form);
    Form.MenuCommands[QStringLiteral("PrintMainView1")] = [form](QAction *) {
        if (form)
            form->PrintMainView(false);
    };
    Form.MenuCommands[QStringLiteral("ImageMainView1")] = [form](QAction *) {
        if (form)
            form->PrintMainView(true);
    };
}

} // namespace kel
