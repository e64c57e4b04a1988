// The waveform view's menus: its items in the window menu, the signal menu, the marker and
// all-markers quick menus and the value-source menu.
#include "waveview/kmwavegridwin.h"

#include "core/NotifyListClass.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "signals/SignalMan.h"
#include "signals/marker.h"
#include "signals/sigevents.h"
#include "signals/signaltypes.h"
#include "windows/WinManClass.h"
#include "windows/thememenustyle.h"

#include <QActionGroup>
#include <QMenu>

namespace kel {

namespace {

// Slot 0 is the trigger, so loops over the placeable markers start at 1 and stop before this
// count. Menu tags from this value upward mean complement halves; see markerOfFlag.
constexpr int32_t MarkerCount = 7; // the trigger and M1..M6

// The object name is the key that MenuItem searches by, so captions can be rewritten at run time
// without breaking a lookup.
QAction *addItem(QMenu *Menu, const char *Name, const QString &Caption)
{
    QAction *a = Menu->addAction(Caption);
    a->setObjectName(QString::fromLatin1(Name));
    return a;
}

// The name goes on the submenu and on its menuAction, so a lookup succeeds whether it searches for
// an action or for a menu.
QMenu *addSubmenu(QMenu *Menu, const char *Name, const QString &Caption)
{
    QMenu *sub = Menu->addMenu(Caption);
    sub->setObjectName(QString::fromLatin1(Name));
    sub->menuAction()->setObjectName(QString::fromLatin1(Name));
    return sub;
}

// Separators get names too, because some of them are hidden or disabled together with the items
// they set apart.
void addSeparator(QMenu *Menu, const char *Name)
{
    Menu->addSeparator()->setObjectName(QString::fromLatin1(Name));
}

// The caption becomes the first action of the menu and carries its own name, which lets the
// Prepare methods rewrite it for the signal or marker at hand. Owner is the Qt parent and so
// deletes the menu.
QMenu *newMenu(QWidget *Owner, const char *Name, const char *CaptionName, const QString &Caption)
{
    auto *menu = new QMenu(Owner);
    menu->setObjectName(QString::fromLatin1(Name));
    MakeMenuTitle(addItem(menu, CaptionName, Caption));
    return menu;
}

// A null action gives -1. An action whose data was never set gives 0, because an empty QVariant
// converts to 0, so a tag must be set before a handler relies on it.
int32_t tagOf(const QAction *A)
{
    return A ? A->data().toInt() : -1;
}

// The meaning of the tag depends on the menu: a row in the signal menu, a marker flag in the
// marker menu, a list index in the refilled submenus.
void setTag(QAction *A, int32_t Tag)
{
    A->setData(Tag);
}

// A complement-half flag (7..12) stands for its marker.
int32_t markerOfFlag(int32_t Tag)
{
    // Tag 7 becomes 1 and tag 12 becomes 6, while 0 to 6 pass through. Negative tags also pass
    // through unchanged, so callers still have to check the range.
    return Tag >= MarkerCount ? Tag - (MarkerCount - 1) : Tag;
}

QString typeName(TSignal *S)
{
    QString text;
    S->GetSigTypeName(text);
    return text;
}

} // namespace

// Asks the base lookup first and then searches the view's own menus. An unknown name gives null,
// and the callers here use the result unchecked, so names must match the ones set at build time
// letter by letter.
QAction *Twavegridwin::MenuItem(const QString &Name) const
{
    if (QAction *a = FindMenuItem(Name))
        return a;
    // The view's own menus name their submenus like the submenus' items.
    for (QMenu *menu : {SigPOP1, PopupMarkerflag, PopupClearflag, PopupMarkerCol}) {
        // findChild searches recursively, so items inside submenus are found as well. Null menus
        // are skipped, which lets lookups run before all four menus have been built.
        QAction *a = menu ? menu->findChild<QAction *>(Name) : nullptr;
        QMenu *sub = menu && !a ? menu->findChild<QMenu *>(Name) : nullptr;
        if (a || sub)
            return a ? a : sub->menuAction();
    }
    return nullptr;
}

// Builds the waveform items in a temporary menu, moves them into PopupMenu2 behind its caption,
// then builds the signal and marker menus. The base must already have created PopupMenu2 and its
// MenuCaption1 item, since both are used without a check.
void Twavegridwin::buildWaveMenus()
{
    // The waveform items go before the window items of the base.
    QMenu *items = new QMenu(this);
    QAction *caption = FindMenuItem(QStringLiteral("MenuCaption1"));
    caption->setText(QStringLiteral("WaveView Menu"));
    // This submenu and MarkerBTC1 further down stay empty here. PrepareViewMenu fills them
    // whenever the window menu opens, because signals and markers can change between openings.
    QMenu *show = addSubmenu(items, "AddSignal1", QStringLiteral("S&how/Hide Signal Waveform"));
    connect(addItem(items, "ShowAllSig1", QStringLiteral("Show All Signal Waveforms")),
            &QAction::triggered, this, [this] { ShowAllSignals(); });
    connect(addItem(items, "HideAllSig1", QStringLiteral("Hide All Signal Waveforms")),
            &QAction::triggered, this, [this] { HideAllSignals(); });
    addSeparator(items, "N5");
    connect(addItem(items, "ResetRowHeights1", QStringLiteral("Resize rows to fit text height")),
            &QAction::triggered, this, [this] { FModel.SetDefaultRowHeight(DRowH, false); });
    QAction *lock = addItem(items, "oggleDynamicMeasurementsLock1",
                            QStringLiteral("Lock/Unlock Dynamic Measurements (Ctrl+L)"));
    lock->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // This context limits the shortcut to the time when the focus is in this window or one of its
    // children, so several open views don't compete for the same key.
    lock->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    lock->setToolTip(QStringLiteral("Ctrl+L"));
    addAction(lock); // the shortcut works while the menu is closed
    connect(lock, &QAction::triggered, this, [this] {
        // The hook is optional; without it the item does nothing. The link group travels with the
        // message as its first parameter.
        if (MarkerWindowHooks.SendToWindows)
            MarkerWindowHooks.SendToWindows(WM_KM_DYNMEASURELOCK, LinkGroup(), 0);
    });
    addSeparator(items, "POPdiv3");
    connect(addItem(items, "GotoTrigger1", QStringLiteral("Goto &Trigger")), &QAction::triggered,
            this, [this] { GotoMarker(0); });
    QMenu *gotoMenu = addSubmenu(items, "GotoMarker1", QStringLiteral("&Goto Marker"));
    addSeparator(items, "POPdiv1");
    QMenu *setMenu = addSubmenu(items, "SetMarker1", QStringLiteral("&Set Marker"));
    QMenu *clearMenu = addSubmenu(items, "ClearMarker1", QStringLiteral("Clea&r Marker"));
    // Each marker number gets an entry in the goto, set and clear submenus. The handlers capture n
    // by value, so they don't depend on the tag.
    for (int32_t n = 1; n < MarkerCount; ++n) {
        const QString digit = QString::number(n);
        QAction *g = addItem(gotoMenu, qPrintable(QStringLiteral("MarkerM") + digit), digit);
        QAction *s = addItem(setMenu, qPrintable(QStringLiteral("SetMarkerM") + digit), digit);
        QAction *c = addItem(clearMenu, qPrintable(QStringLiteral("ClearMarkerM") + digit), digit);
        for (QAction *a : {g, s, c})
            setTag(a, n);
        connect(g, &QAction::triggered, this, [this, n] { GotoMarker(n); });
        // A marker set from the menu lands on the time at the centre of the view, not at the
        // mouse.
        connect(s, &QAction::triggered, this, [this, n] {
            if (markerlist)
                markerlist->PlaceMarker(n, true, true, FModel.Axis.CenterTime);
        });
        connect(c, &QAction::triggered, this, [this, n] { ClearMarkerItem(n); });
    }
    addSeparator(clearMenu, "clrdiv1");
    connect(addItem(clearMenu, "ClrAllMarkers", QStringLiteral("A&LL")), &QAction::triggered, this,
            [this] { ClearAllMarkers(); });
    addSubmenu(items, "MarkerBTC1", QStringLiteral("Scroll to @ on Snap"));
    addSeparator(items, "POPdiv2");
    connect(addItem(items, "printitem", QStringLiteral("Print WaveView")), &QAction::triggered,
            this, [this] { PrintWindow(false); });
    connect(addItem(items, "imageitem", QStringLiteral("Save Image")), &QAction::triggered, this,
            [this] { PrintWindow(true); });
    (void)show;

    // Move them into the window menu after its caption.
    const QList<QAction *> actions = PopupMenu2->actions();
    // With only the caption present this is null, and insertAction then appends. Otherwise each
    // item is inserted before this same action, which keeps the items in the order they were
    // built.
    QAction *before = actions.size() > 1 ? actions.at(1) : nullptr;
    // actions() returns a copy of the list, so removing from the menu inside the loop doesn't
    // disturb the iteration.
    for (QAction *a : items->actions()) {
        items->removeAction(a);
        // The plain actions are children of the temporary menu and would be deleted along with it,
        // so ownership has to move to PopupMenu2 first.
        a->setParent(PopupMenu2);
        // setParent without flags would reset the window flags and turn the submenu into an
        // embedded widget. Passing the current flags keeps it a popup.
        if (QMenu *sub = a->menu())
            sub->setParent(PopupMenu2, sub->windowFlags());
        PopupMenu2->insertAction(before, a);
    }
    // Everything worth keeping has been reparented by now, so the deletion takes only the emptied
    // shell.
    items->deleteLater();
    connect(PopupMenu2, &QMenu::aboutToShow, this, &Twavegridwin::PrepareViewMenu);
    buildSignalMenu();
    buildMarkerMenus();
}

// Runs just before the window menu shows and rebuilds the signal list and the snap list from the
// current state. Without a signal manager or a signal list, the signal items are disabled.
void Twavegridwin::PrepareViewMenu()
{
    QMenu *show = MenuItem(QStringLiteral("AddSignal1"))->menu();
    // clear() deletes the entries this submenu owns, and their connections go with them, so
    // repeated openings don't pile up handlers.
    show->clear();
    TSignals *list = SignalList();
    const bool attached = SigMan() && list;
    for (int32_t i = 0; attached && i < SigMan()->SignalCount(); ++i) {
        // Here i is the signal's number in the manager, not its row in the view. The handler keeps
        // that number, and ToggleSignalRow resolves it again when the entry is clicked.
        TSignal *s = SigMan()->GetSignal(i);
        // Qt draws the text after a tab in the shortcut column, so the type names line up to the
        // right of the signal names.
        QString caption = s->Name + QLatin1Char('\t') + QStringLiteral("| ") + typeName(s);
        if (!s->Enabled)
            caption += QStringLiteral(" ( Disabled )");
        QAction *a = show->addAction(caption);
        setTag(a, i);
        a->setCheckable(true);
        // A tick means that the signal has a row in this view, which tells the user whether a
        // click will hide or show it.
        a->setChecked(list->IndexOfSignal(s) >= 0);
        connect(a, &QAction::triggered, this, [this, i] { ToggleSignalRow(i); });
    }
    show->menuAction()->setEnabled(attached && !show->isEmpty());
    MenuItem(QStringLiteral("ShowAllSig1"))->setEnabled(attached);
    MenuItem(QStringLiteral("HideAllSig1"))->setEnabled(attached);

    QMenu *snap = MenuItem(QStringLiteral("MarkerBTC1"))->menu();
    snap->clear();
    // The limit is the smaller of both counts: with four entries in the marker list, markers 1 to
    // 3 are offered. A null list ends the loop at once and leaves the submenu empty and disabled.
    for (int32_t n = 1; markerlist && n < std::min(markerlist->Count(), MarkerCount); ++n) {
        const TMarker *m = markerlist->GetMarker(n);
        // The ampersand turns the first character of the marker's key into its keyboard mnemonic.
        QAction *a = snap->addAction(QStringLiteral("&") + m->key);
        setTag(a, n);
        a->setCheckable(true);
        a->setChecked(m->sticky);
        // The marker list is tested again here because the click comes later than the filling of
        // the menu.
        connect(a, &QAction::triggered, this, [this, n] {
            if (markerlist)
                markerlist->ToggleScrollOnSnap(n);
        });
    }
    snap->menuAction()->setEnabled(!snap->isEmpty());
    // Comes last so that the entries just added are in the menu when the theme is applied.
    ApplyThemedMenu(PopupMenu2);
}

// Number counts in the signal manager. A signal that has a row loses it, and one without a row
// gets one; if the number yields no signal, nothing changes.
void Twavegridwin::ToggleSignalRow(int32_t Number)
{
    TSignals *list = SignalList();
    TSignal *s = SigMan() && list ? SigMan()->GetSignal(Number) : nullptr;
    if (!s)
        return;
    // A negative index means that the signal has no row yet. This test also prevents a second row
    // for the same signal.
    const int32_t row = list->IndexOfSignal(s);
    if (row < 0)
        FModel.AddSignalRow(Number, true, PressedRow, FModel.DefaultRowHeight, 0, 5, false);
    else
        list->DeleteRow(row);
    UpdateRows();
}

void Twavegridwin::ShowAllSignals()
{
    TSignals *list = SignalList();
    if (!SigMan() || !list)
        return;
    // Signals that already have a row are skipped, so none appears twice. The grid rows are
    // brought up to date once, after the loop.
    for (int32_t i = 0; i < SigMan()->SignalCount(); ++i)
        if (list->IndexOfSignal(SigMan()->GetSignal(i)) < 0)
            FModel.AddSignalRow(i, true, PressedRow, FModel.DefaultRowHeight, 0, 5, false);
    UpdateRows();
}

void Twavegridwin::HideAllSignals()
{
    TSignals *list = SignalList();
    if (!SigMan() || !list)
        return;
    // Walking from the last row upward keeps the numbers of the unvisited rows valid while rows
    // disappear.
    for (int32_t r = list->Count() - 1; r >= 0; --r) {
        // The count is read again in case a deletion removed more than one row: if five rows
        // shrink to two after row 4 goes, rows 3 and 2 are skipped. Rows whose signal the manager
        // doesn't know stay in the view.
        if (r >= list->Count() || SigMan()->IndexOfSignal(list->GetSignal(r)) < 0)
            continue;
        list->DeleteRow(r);
        UpdateRows();
    }
}

// Accepts a plain marker number or a flag tag, so 3 and 9 both clear marker 3. The trigger, number
// 0, falls outside the range and can't be cleared here.
void Twavegridwin::ClearMarkerItem(int32_t Tag)
{
    const int32_t n = markerOfFlag(Tag);
    if (!markerlist || n < 1 || n >= MarkerCount)
        return;
    // The active index is dropped before the marker is cleared, so the model doesn't go on
    // pointing at a cleared marker.
    if (n == FModel.ActiveMarkerIndex)
        FModel.ActiveMarkerIndex = -1;
    markerlist->ClearMarker(n, true);
}

// Clears markers 1 to 6, leaving the trigger alone, and then removes the active selection from the
// link groups and from the marker list itself.
void Twavegridwin::ClearAllMarkers()
{
    if (!markerlist)
        return;
    for (int32_t n = 1; n < MarkerCount; ++n)
        markerlist->ClearMarker(n, false);
    // Link groups hold an active marker index of their own, which would otherwise still name a
    // marker that has just been cleared. Empty group slots are skipped.
    for (const auto &group : LinkGroups)
        if (group)
            group->SetActiveMarkerIndex(-1);
    markerlist->ActivateMarker(-1, -1, false);
}

// The source is an index from 0 to 3 in the order of the PopupMarkerCol items. Anything else falls
// back to 0, the centre time, so 4 and -1 both select it.
void Twavegridwin::SetValueSource(int32_t Source)
{
    FModel.ColumnValueSource = Source >= 0 && Source <= 3 ? Source : 0;
    // Resetting the hot item removes the highlight left from before the change, ahead of the
    // repaint.
    FModel.HotItem = 0;
    FModel.HotItemRow = -1;
    repaint();
}

// ---------------------------------------------------------------------------------------
// Signal menu

void Twavegridwin::buildSignalMenu()
{
    // The actions are created and connected once. Their handlers read the row from the action's
    // tag when clicked, so PrepareSignalMenu must have set the tags for the row in question before
    // the menu is used.
    SigPOP1 = newMenu(this, "SigPOP1", "SignalMenu1", QStringLiteral("Signal"));
    QAction *editItem = addItem(SigPOP1, "EditSignal1", QStringLiteral("Edit"));
    connect(editItem, &QAction::triggered, this, [this, editItem] {
        TSignals *list = SignalList();
        // The tag is a row of this view while the request carries the manager's number, hence the
        // step through the signal itself. A signal that the manager doesn't know gives -1 and ends
        // the handler.
        const int32_t number =
            SigMan() && list ? SigMan()->IndexOfSignal(list->GetSignal(tagOf(editItem))) : -1;
        if (number < 0)
            return;
        // In a docked view the dock site stands in as the object of the request. The cast gives
        // both branches of the conditional one common pointer type.
        QObject *obj = IsDocked() && HostDockSite() ? static_cast<QObject *>(HostDockSite()) : this;
        PostRequest(REQ_EDITSIGNAL, obj, {}, number);
    });
    QAction *expand = addItem(SigPOP1, "ExpandCollapse1", QStringLiteral("Expand/Collapse"));
    connect(expand, &QAction::triggered, this,
            [this, expand] { FModel.ToggleExpand(tagOf(expand)); });
    QAction *swap = addItem(SigPOP1, "ChildReverse1", QStringLiteral("S&wap Expand Order"));
    connect(swap, &QAction::triggered, this, [this, swap] { FModel.SwapChildren(tagOf(swap)); });
    addSubmenu(SigPOP1, "DrawMode1", QStringLiteral("Radix"));
    QAction *measure = addItem(SigPOP1, "MeasureMode1", QStringLiteral("Show Custom Measurements"));
    // The tick only mirrors the model: a click flips the row's setting, and PrepareSignalMenu sets
    // the tick from it at the next opening.
    measure->setCheckable(true);
    connect(measure, &QAction::triggered, this,
            [this, measure] { FModel.ToggleRowMeasure(tagOf(measure)); });
    addSeparator(SigPOP1, "POPdiv5");
    QAction *hide = addItem(SigPOP1, "HideSignal1", QStringLiteral("Hide "));
    connect(hide, &QAction::triggered, this, [this, hide] {
        // The row is checked again at click time, since it may have left the list after the menu
        // was prepared.
        if (TSignals *list = SignalList(); list && list->GetSignal(tagOf(hide))) {
            list->DeleteRow(tagOf(hide));
            UpdateRows();
        }
    });
    QAction *disable = addItem(SigPOP1, "Disable1", QStringLiteral("Disable"));
    connect(disable, &QAction::triggered, this, [this, disable] {
        TSignals *list = SignalList();
        TSignal *s = list ? list->GetSignal(tagOf(disable)) : nullptr;
        // The number is looked up before anything is changed, so a signal unknown to the manager
        // keeps its enabled state.
        const int32_t number = s && SigMan() ? SigMan()->IndexOfSignal(s) : -1;
        if (number < 0)
            return;
        // The new state is set first, so that the setup callback, the revalidation and the repaint
        // that follow all see it.
        s->SetEnabled(!s->Enabled);
        if (OnSetupChangesPending)
            OnSetupChangesPending();
        SigMan()->RevalidateSignal(number, SIGEV_SIGNALCHANGED);
        repaint();
    });
    QAction *del = addItem(SigPOP1, "Delete1", QStringLiteral("&Delete"));
    connect(del, &QAction::triggered, this, [this, del] {
        TSignals *list = SignalList();
        TSignal *s = list ? list->GetSignal(tagOf(del)) : nullptr;
        if (!s || !SigMan() || SigMan()->IndexOfSignal(s) < 0)
            return;
        // The deletion is posted instead of done inside the menu handler. The name is kept beside
        // the pointer because the address alone could by then belong to another signal.
        FPendingDelete = {s, s->Name};
        PostRequest(REQ_CALL, this, {}, 0, TRequestProc::Bind(this, &Twavegridwin::deleteQueued));
    });
    addSeparator(SigPOP1, "N1");
    QAction *table =
        addItem(SigPOP1, "ViewinTabularFormat1", QStringLiteral("Create Tabular View ..."));
    connect(table, &QAction::triggered, this, [this, table] {
        TSignals *list = SignalList();
        const int32_t number =
            SigMan() && list ? SigMan()->IndexOfSignal(list->GetSignal(tagOf(table))) : -1;
        // The cast gives null when the window manager is of another type, and the item then has no
        // effect.
        if (auto *manager = dynamic_cast<TWinMan *>(WinMan); manager && number >= 0)
            manager->OpenDecodeList(number);
    });
    QAction *exportItem = addItem(SigPOP1, "ExportSignal1", QStringLiteral("Export"));
    connect(exportItem, &QAction::triggered, this, [this, exportItem] {
        TSignals *list = SignalList();
        TSignal *s = list ? list->GetSignal(tagOf(exportItem)) : nullptr;
        if (!s)
            return;
        // The abort callback, where one is set, runs before the export is queued.
        if (OnAbortCapture)
            OnAbortCapture();
        // Kept as pointer and name for the same reason as a pending deletion; exportQueued checks
        // both before it opens the export.
        FPendingExport = {s, s->Name};
        PostRequest(REQ_CALL, this, typeName(s), 0xFFFFF,
                    TRequestProc::Bind(this, &Twavegridwin::exportQueued));
    });
    connect(SigPOP1, &QMenu::aboutToShow, this, &Twavegridwin::PrepareSignalMenu);
    ApplyThemedMenu(SigPOP1);
}

// Emptying the pending entry first makes the request run once. If two exports were queued before
// either ran, the first callback takes the later signal and the second finds null.
void Twavegridwin::exportQueued(const QString &, int64_t)
{
    const auto [s, name] = std::exchange(FPendingExport, {nullptr, {}});
    TSignals *list = SignalList();
    // The pointer is only compared with the entries of the manager and the view's list, not
    // dereferenced, until one of them confirms that it still exists.
    const bool live = s && ((SigMan() && SigMan()->IndexOfSignal(s) >= 0) ||
                            (list && list->IndexOfSignal(s) >= 0));
    // A signal renamed since the click doesn't match any more, so its export is dropped.
    if (live && s->Name == name)
        s->OpenExport();
}

void Twavegridwin::deleteQueued(const QString &, int64_t)
{
    const auto [s, name] = std::exchange(FPendingDelete, {nullptr, {}});
    // The number is determined now and not at click time, because other signals may have been
    // added or removed in between and shifted it.
    const int32_t number = s && SigMan() ? SigMan()->IndexOfSignal(s) : -1;
    // The order of the tests matters: the name may be read only after the lookup has shown that
    // the signal still exists.
    if (number < 0 || s->Name != name)
        return;
    SigMan()->DeleteSignal(number);
    if (OnSignalGridChanged)
        OnSignalGridChanged();
    repaint();
}

// Sets visibility, enabled state and tags for one of three cases: no signals available, no row
// under the menu, or a row to work on. The handlers from buildSignalMenu depend on these tags.
void Twavegridwin::PrepareSignalMenu()
{
    QAction *caption = MenuItem(QStringLiteral("SignalMenu1"));
    // Returns the action so that a call can go straight on to its submenu, text or tick.
    const auto show = [this](const char *Name, bool Visible, bool Enabled, int32_t Tag) {
        QAction *a = MenuItem(QString::fromLatin1(Name));
        a->setVisible(Visible);
        a->setEnabled(Enabled);
        setTag(a, Tag);
        return a;
    };
    TSignals *list = SignalList();
    if (!SigMan() || !list) {
        // Edit and Export stay visible but greyed in this case, while the other items disappear.
        caption->setText(QStringLiteral("{no Signals to Select}"));
        show("EditSignal1", true, false, -1);
        for (const char *name : {"DrawMode1", "MeasureMode1", "ExpandCollapse1", "ChildReverse1",
                                 "HideSignal1", "Delete1", "Disable1", "ViewinTabularFormat1"})
            show(name, false, false, -1);
        show("ExportSignal1", true, false, -1);
        return;
    }
    // A menu opened without a pressed row applies to the first row if there is one, so the next
    // test fails only for an empty list or a row past its end.
    int32_t r = PressedRow;
    if (r < 0 && list->Count() > 0)
        r = 0;
    if (r < 0 || r >= list->Count()) {
        caption->setText(QStringLiteral("{not on a Signal}"));
        for (const char *name :
             {"HideSignal1", "EditSignal1", "DrawMode1", "ExpandCollapse1", "ChildReverse1"})
            show(name, false, false, -1);
        return;
    }
    // Two rows matter from here on. t is the top row, which the items acting on the whole signal
    // use. m takes the radix, measurement and expand settings: it is the pressed row itself, or
    // its parent when the pressed row is a child that can't expand. With such a child in row 4
    // below row 3, m is 3.
    const int32_t t = FModel.TopRowOf(r);
    TSignal *rs = list->GetSignal(r);
    const int32_t m = rs->IsChildRow && !rs->Expandable ? list->GetParentRow(r) : r;
    TSignal *top = list->GetSignal(t);
    TSignal *ms = list->GetSignal(m);
    // May be null, so each later use tests it first.
    const TGridSig *mg = FModel.RowData(m);
    for (const char *name : {"EditSignal1", "ViewinTabularFormat1", "HideSignal1", "Delete1",
                             "Disable1", "ExportSignal1"})
        show(name, true, true, t);
    // The caption names what a click will do, not the current state.
    MenuItem(QStringLiteral("Disable1"))
        ->setText(top->Enabled ? QStringLiteral("Disable") : QStringLiteral("Enable"));
    QMenu *radix = show("DrawMode1", true, true, m)->menu();
    radix->clear();
    // The position of an entry is the value stored in Dmode, so the order must stay that of
    // GetRadixName.
    for (int32_t i = 0; i < ms->GetRadixCount(); ++i) {
        QString name;
        ms->GetRadixName(i, name);
        QAction *a = radix->addAction(name);
        setTag(a, i);
        a->setCheckable(true);
        a->setChecked(mg && mg->Dmode == i);
        // The row data is fetched again at click time instead of keeping mg, which may be outdated
        // by then. The redraw mark is set before the cell is drawn, so that the new radix shows.
        connect(a, &QAction::triggered, this, [this, m, i] {
            if (TGridSig *g = FModel.RowData(m)) {
                g->Dmode = i;
                g->redraw = true;
                RedrawWaveCell(m);
                repaint();
            }
        });
    }
    QAction *measure = show("MeasureMode1", ms->HasMeasure, true, m);
    measure->setChecked(mg && mg->ShowMeasure);
    // When both rows are the same the title has one name. Otherwise it joins them, so a top signal
    // Bus with a row Data gives "Bus Data Menu".
    caption->setText(m == t ? top->Name + QStringLiteral(" Menu")
                            : top->Name + QLatin1Char(' ') + ms->Name + QStringLiteral(" Menu"));
    show("ExpandCollapse1", ms->Expandable, true, m);
    // Swapping is offered for expandable rows but enabled only while the row's exp flag is set.
    show("ChildReverse1", ms->Expandable, mg && mg->exp, m);
    ApplyThemedMenu(SigPOP1);
}

// ---------------------------------------------------------------------------------------
// Marker menus

void Twavegridwin::buildMarkerMenus()
{
    // The items of this menu share one marker tag. PrepareMarkerFlagMenu needs that tag as an
    // argument, so it can't hang on aboutToShow and must be called before the menu pops up.
    PopupMarkerflag =
        newMenu(this, "PopupMarkerflag", "MarkerQuickMenu1", QStringLiteral("Quick Menu - Marker"));
    const auto flagItem = [this](const char *Name, const QString &Caption, bool Checkable) {
        QAction *a = addItem(PopupMarkerflag, Name, Caption);
        a->setCheckable(Checkable);
        return a;
    };
    // Resolves an item's tag to its marker, for main and complement flags alike. The result is
    // null for the trigger, for a tag out of range or without a marker list, so one test in a
    // handler covers all of these. Handlers hold their own copy of this lambda, which therefore
    // outlives the build method.
    const auto marker = [this](const QAction *A) -> TMarker * {
        const int32_t n = markerOfFlag(tagOf(A));
        return markerlist && n >= 1 && n < MarkerCount ? markerlist->GetMarker(n) : nullptr;
    };
    QAction *clear = flagItem("Clear1", QStringLiteral("Clear"), false);
    connect(clear, &QAction::triggered, this, [this, clear] { ClearMarkerItem(tagOf(clear)); });
    QAction *sticky = flagItem("ScrolltoonSnap1", QStringLiteral("Scroll to @ on Snap"), true);
    connect(sticky, &QAction::triggered, this, [this, sticky, marker] {
        if (marker(sticky))
            markerlist->ToggleScrollOnSnap(markerOfFlag(tagOf(sticky)));
    });
    QAction *split = flagItem("Split1", QStringLiteral("Split"), true);
    connect(split, &QAction::triggered, this, [this, split, marker] {
        TMarker *m = marker(split);
        const int32_t n = markerOfFlag(tagOf(split));
        if (!m)
            return;
        // A marker that is already split loses its complement. An unsplit one is activated with
        // its complement half requested.
        if (m->shadow)
            markerlist->ClearComplement(n);
        else
            markerlist->ActivateMarker(n, LinkGroup(), true);
    });
    addSeparator(PopupMarkerflag, "N3");
    QAction *lock =
        flagItem("LockwithCompliment1", QStringLiteral("   Lock with Complement"), true);
    connect(lock, &QAction::triggered, this, [this, lock, marker] {
        if (marker(lock))
            markerlist->ToggleLockWithComplement(markerOfFlag(tagOf(lock)));
    });
    QAction *other = flagItem("GotoCompliment1", QStringLiteral("   Goto Complement"), false);
    connect(other, &QAction::triggered, this, [this, other, marker] {
        TMarker *m = marker(other);
        if (!m || !m->shadow)
            return;
        // The jump goes to the half opposite the clicked flag. Tag 3 activates the complement of
        // marker 3 and centres on otime; tag 9 activates its main half and centres on time.
        const bool toComplement = tagOf(other) < MarkerCount;
        markerlist->ActivateMarker(markerOfFlag(tagOf(other)), LinkGroup(), toComplement);
        CenterOnTime(toComplement ? m->otime : m->time);
    });
    QAction *zoom = flagItem("ZoomtoSplitPair1", QStringLiteral("   Zoom to Split Pair"), false);
    connect(zoom, &QAction::triggered, this, [this, zoom, marker] {
        if (TMarker *m = marker(zoom))
            FModel.Axis.ZoomToRange(m->otime, m->time);
    });

    PopupClearflag = newMenu(this, "PopupClearflag", "AllMarkersQuickMenu1",
                             QStringLiteral("Quick Menu - All Markers"));
    QAction *scroll =
        addItem(PopupClearflag, "EnableScrollnView1", QStringLiteral("Enable Scroll-n-View"));
    scroll->setToolTip(QStringLiteral("Scrolls associated Waveform into view on Marker Selection"));
    scroll->setCheckable(true);
    // The handler flips the model's flag and ignores the tick that Qt has just toggled.
    // PrepareClearFlagMenu brings both together at the next opening.
    connect(scroll, &QAction::triggered, this,
            [this] { FModel.SetScrollNView(!FModel.ScrollNView); });
    QAction *statics = addItem(PopupClearflag, "ShowStaticMeasurements1",
                               QStringLiteral("Show Static Measurements"));
    statics->setToolTip(QStringLiteral("Displays Waveform Marker Measurements"));
    statics->setCheckable(true);
    connect(statics, &QAction::triggered, this,
            [this] { FModel.SetStaticMeasure(!FModel.StaticMeasure); });
    addSeparator(PopupClearflag, "N4");
    connect(addItem(PopupClearflag, "ClearAll1", QStringLiteral("Clear All")), &QAction::triggered,
            this, [this] { ClearAllMarkers(); });
    // Applies a change to markers 1 to 6, enabled or not, and notifies once afterwards instead of
    // once for each marker.
    const auto forMarkers = [this](auto Change) {
        if (!markerlist)
            return;
        for (int32_t n = 1; n < MarkerCount; ++n)
            if (TMarker *m = markerlist->GetMarker(n))
                Change(*m, n);
        markerlist->NotifyMarkersChanged();
    };
    connect(
        addItem(PopupClearflag, "SetScrolltoonSnap1", QStringLiteral("Set Scroll to @ on Snap")),
        &QAction::triggered, this,
        [forMarkers] { forMarkers([](TMarker &M, int32_t) { M.sticky = true; }); });
    connect(addItem(PopupClearflag, "ClearScrolltoonSnap1",
                    QStringLiteral("Clear Scroll to @ on Snap")),
            &QAction::triggered, this,
            [forMarkers] { forMarkers([](TMarker &M, int32_t) { M.sticky = false; }); });
    addSeparator(PopupClearflag, "N2");
    QAction *complements =
        addItem(PopupClearflag, "ClearCompliments1", QStringLiteral("Clear Complements"));
    complements->setToolTip(QStringLiteral("Clear the Compliment Marker of Split Pairs"));
    connect(complements, &QAction::triggered, this, [this] {
        // Only markers that are enabled and split are touched. The list is part of the loop
        // condition, so a missing one ends the loop at once.
        for (int32_t n = 1; markerlist && n < MarkerCount; ++n)
            if (const TMarker *m = markerlist->GetMarker(n); m && m->enabled && m->shadow)
                markerlist->ClearComplement(n);
    });
    connect(addItem(PopupClearflag, "LockAllSplitPairs1", QStringLiteral("Lock All Split Pairs")),
            &QAction::triggered, this, [forMarkers] {
                forMarkers([](TMarker &M, int32_t) {
                    // Markers without a complement keep their lock state, as they have no pair to
                    // lock.
                    if (M.shadow)
                        M.locked = true;
                });
            });
    connect(
        addItem(PopupClearflag, "UnLockAllSplitPairs1", QStringLiteral("UnLock All Split Pairs")),
        &QAction::triggered, this, [forMarkers] {
            forMarkers([](TMarker &M, int32_t) {
                if (M.shadow)
                    M.locked = false;
            });
        });

    PopupMarkerCol = newMenu(this, "PopupMarkerCol", "QuickMenuSourceofColumnValues1",
                             QStringLiteral("Quick Menu - Source of Column Values"));
    // The group makes the four ticks exclusive, so choosing one source clears the previous tick.
    auto *sources = new QActionGroup(PopupMarkerCol);
    // The position in this table is the source number passed to SetValueSource: 0 centre, 1 active
    // marker, 2 mouse, 3 trigger. Reordering it means changing the names in PrepareMarkerColMenu
    // as well.
    const struct
    {
        const char *name;
        const char *caption;
    } sourceItems[] = {
        {"CenterTimeReference1", "(@) - Center Time Reference"},
        {"ActiveMarkerPosition1", "(A) -  Active Marker Position"},
        {"MousePosition1", "(M) - Mouse Position"},
        {"riggerPosition1", "(T) -  Trigger Position"},
    };
    for (int32_t i = 0; i < 4; ++i) {
        QAction *a = addItem(PopupMarkerCol, sourceItems[i].name,
                             QString::fromLatin1(sourceItems[i].caption));
        a->setCheckable(true);
        sources->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { SetValueSource(i); });
    }
    connect(PopupClearflag, &QMenu::aboutToShow, this, &Twavegridwin::PrepareClearFlagMenu);
    connect(PopupMarkerCol, &QMenu::aboutToShow, this, &Twavegridwin::PrepareMarkerColMenu);
    for (QMenu *menu : {PopupMarkerflag, PopupClearflag, PopupMarkerCol})
        ApplyThemedMenu(menu);
}

// Tag is 1 to 6 for a main flag and 7 to 12 for a complement flag. The ticks, the texts and the
// visible items all follow from it.
void Twavegridwin::PrepareMarkerFlagMenu(int32_t Tag)
{
    // All actions get the tag, caption and separators included, so no handler can still act on the
    // marker of an earlier opening.
    for (QAction *a : PopupMarkerflag->actions())
        setTag(a, Tag);
    const int32_t n = markerOfFlag(Tag);
    const bool complement = Tag >= MarkerCount;
    const TMarker *m = markerlist && n >= 1 && n < MarkerCount ? markerlist->GetMarker(n) : nullptr;
    // Tag 3 gives the title "M3" and tag 9 gives "M3c".
    MenuItem(QStringLiteral("MarkerQuickMenu1"))
        ->setText(QStringLiteral("Quick Menu - M") + QString::number(n) +
                  (complement ? QStringLiteral("c") : QString()));
    const bool split = m && m->shadow;
    MenuItem(QStringLiteral("ScrolltoonSnap1"))->setChecked(m && m->sticky);
    MenuItem(QStringLiteral("Split1"))->setChecked(split);
    // These items need a pair to work on, so they disappear with their separator while the marker
    // isn't split.
    for (const char *name : {"N3", "LockwithCompliment1", "GotoCompliment1", "ZoomtoSplitPair1"})
        MenuItem(QString::fromLatin1(name))->setVisible(split);
    QAction *lock = MenuItem(QStringLiteral("LockwithCompliment1"));
    lock->setText(complement ? QStringLiteral("   Lock with Main Marker")
                             : QStringLiteral("   Lock with Complement"));
    lock->setChecked(m && m->locked);
    MenuItem(QStringLiteral("GotoCompliment1"))
        ->setText(complement ? QStringLiteral("   Goto Main Marker")
                             : QStringLiteral("   Goto Complement"));
    ApplyThemedMenu(PopupMarkerflag);
}

// Enables the bulk items only where they would change something, based on counts over the enabled
// markers.
void Twavegridwin::PrepareClearFlagMenu()
{
    int32_t enabled = 0, sticky = 0, loose = 0, split = 0, locked = 0, unlocked = 0;
    for (int32_t n = 1; markerlist && n < std::min(markerlist->Count(), MarkerCount); ++n) {
        const TMarker *m = markerlist->GetMarker(n);
        if (!m || !m->enabled)
            continue;
        ++enabled;
        // The conditional picks which counter to raise, so sticky and loose add up to enabled. In
        // the same way locked and unlocked add up to split.
        ++(m->sticky ? sticky : loose);
        if (m->shadow) {
            ++split;
            ++(m->locked ? locked : unlocked);
        }
    }
    const bool any = enabled > 0;
    const auto enable = [this](const char *Name, bool On) {
        MenuItem(QString::fromLatin1(Name))->setEnabled(On);
    };
    enable("ClearAll1", any);
    enable("N4", any);
    enable("ClearCompliments1", any && split > 0);
    enable("N2", any && split > 0);
    // With two split pairs that are both locked, unlocked is 0: locking is greyed and unlocking is
    // available. One pair of each kind enables both items.
    enable("LockAllSplitPairs1", any && split > 0 && unlocked > 0);
    enable("UnLockAllSplitPairs1", any && split > 0 && locked > 0);
    enable("ClearScrolltoonSnap1", any && sticky > 0);
    enable("SetScrolltoonSnap1", any && loose > 0);
    MenuItem(QStringLiteral("EnableScrollnView1"))->setChecked(FModel.ScrollNView);
    MenuItem(QStringLiteral("ShowStaticMeasurements1"))->setChecked(FModel.StaticMeasure);
}

// The names stand in the order of the source numbers, so the index can be compared directly with
// ColumnValueSource.
void Twavegridwin::PrepareMarkerColMenu()
{
    const char *names[] = {"CenterTimeReference1", "ActiveMarkerPosition1", "MousePosition1",
                           "riggerPosition1"};
    const int32_t source = FModel.ColumnValueSource;
    for (int32_t i = 0; i < 4; ++i)
        MenuItem(QString::fromLatin1(names[i]))->setChecked(i == source);
}

} // namespace kel
