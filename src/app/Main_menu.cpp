// The main menu: the menu tree, the rebuilt window, search, signal and export lists, the
// window-pick command and the recent-projects list.

#include "app/Main.h"
#include "app/Main_search.h"

#include "acquisition/hwif_controller.h"
#include "app/kmprefs.h"
#include "core/cfgclass.h"
#include "core/foldermacros.h"
#include "core/requestqueue.h"
#include "core/textfile.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "waveview/kmwavegridwin.h"
#include "windows/WinManClass.h"
#include "windows/dockdrag.h"
#include "windows/dynmeasurewin.h"
#include "windows/markerwin.h"
#include "windows/tabform.h"
#include "windows/thememenustyle.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

namespace kel {

namespace {

// Window classes of the window lists, in the order of their blocks.
const char *const WindowListClasses[] = {"Tsplashnote",  "TTableForm1",    "Tkmdecodelist1",
                                         "Tautosrchwin", "Tmarkertimewin", "Tkmdynameasure",
                                         "TSSearch",     "Tstatuswin",     "Twavegridwin"};
// Classes a picked window is printed for.
const char *const PrintableClasses[] = {"Twavegridwin",   "Tstatuswin",    "Tmarkertimewin",
                                        "Tkmdynameasure", "TSSearch",      "Tautosrchwin",
                                        "TTableForm1",    "Tkmdecodelist1"};

// The new-window items: item name, caption, window class, hidden.
struct TNewItem
{
    // Object name of the item. It is also the key under which a command in MenuCommands can take
    // the item over.
    const char *Name;
    const char *Caption;
    // Null marks an item that is a submenu filled per signal. Such an item has no window class and
    // no click of its own.
    const char *Class;
    // A hidden item is still created, so it can be found by name and shown later.
    bool Hidden;
};

// Legend rows: caption left part, tab count, explanation.
struct TLegendRow
{
    const char *Left;
    // Tab characters put between Left and the bar before Text. Shorter left parts get more of them
    // so that the bars line up.
    int Tabs;
    const char *Text;
};
// The order matters: the index becomes the object name ("Legend0" to "Legend10"), and
// BuildMainMenu hides the rows from index 7 on, which are the four clock domain rows.
const TLegendRow LegendRows[] = {
    {"Signal Error", 2, "Possible missing bits in Signal Definition or General Error"},
    {"Plugin Error", 1, "Plugin failed to load or other critical error"},
    {"Parser Error", 2, "Error while parsing data for decoding"},
    {"Ignored Signal", 2, "Options Configured to Ignore this signal"},
    {"Data Mis-Match", 2, "Current Capture Data Incompatible with Signal Configuration"},
    {"Warning", 3, "No Data or Non-Critical Warning"},
    {"Disabled", 3, "Signal Definition Disabled or Incompatibility"},
    {"Domain - Timing", 2, "Clock Domain based on Sample Clock"},
    {"Domain - Change", 2, "Both edges of a State Clock"},
    {"Domain - Rising", 2, "Rising edge of a State Clock"},
    {"Domain - Falling", 2, "Falling edge of a State Clock"},
};

// The object name is the item's identity: MenuItem finds the action by it and MenuCommands is
// keyed by it. The caption can change freely. Menu owns the action.
QAction *addItem(QMenu *Menu, const QString &Name, const QString &Caption)
{
    auto *a = Menu->addAction(Caption);
    a->setObjectName(Name);
    return a;
}

// The submenu and its action in the parent menu get the same name, so SubMenu finds the QMenu and
// MenuItem finds the entry that is enabled or hidden.
QMenu *addSub(QMenu *Menu, const QString &Name, const QString &Caption)
{
    auto *m = Menu->addMenu(Caption);
    m->setObjectName(Name);
    m->menuAction()->setObjectName(Name);
    return m;
}

// A separator with a name serves as a marker: the rebuilt lists keep what stands before it and
// replace what follows.
QAction *addSeparator(QMenu *Menu, const QString &Name = {})
{
    QAction *a = Menu->addSeparator();
    if (!Name.isEmpty())
        a->setObjectName(Name);
    return a;
}

QAction *addTitle(QMenu *Menu, const QString &Name, const QString &Caption)
{
    QAction *a = addItem(Menu, Name, Caption);
    a->setCheckable(true);
    a->setChecked(true);
    QFont f = a->font();
    f.setBold(true); // a default item
    a->setFont(f);
    // The title is painted and measured by these two handlers instead of the menu style.
    SetMenuItemHandlers(a, {&MenuCaptionDraw, &MenuCaption1MeasureItem});
    return a;
}

// Removes and frees the actions of Menu after Marker (all of them without a marker).
void clearAfter(QMenu *Menu, QAction *Marker)
{
    // A copy of the list, because removeAction changes the menu's own list while the loop runs.
    const QList<QAction *> all = Menu->actions();
    // A marker that is not in Menu gives -1 + 1 = 0, so everything is cleared, as without a
    // marker. With the marker at index 2 clearing starts at 3.
    qsizetype from = Marker ? all.indexOf(Marker) + 1 : 0;
    for (qsizetype i = from; i < all.size(); ++i) {
        Menu->removeAction(all[i]);
        // The action of a submenu belongs to that submenu, so the QMenu is deleted and takes its
        // action and items along. The parent checks spare menus and actions that merely appear
        // here but are owned elsewhere.
        if (QMenu *m = all[i]->menu(); m && m->parent() == Menu)
            delete m;
        else if (all[i]->parent() == Menu)
            delete all[i];
    }
}

// Inserts Item into Menu at position Pos (appended when Pos is at or beyond the end).
void insertAt(QMenu *Menu, qsizetype Pos, QAction *Item)
{
    // Pos counts all actions, hidden ones and separators included.
    const QList<QAction *> now = Menu->actions();
    if (Pos >= now.size())
        Menu->addAction(Item);
    else
        Menu->insertAction(now[Pos], Item);
}

} // namespace

// Searches the main menu with all its submenus. Items of NewWinPopupMenu1 are not found, since
// that menu is a child of the form. Returns null before BuildMainMenu has run or for an unknown
// name.
QAction *TForm1::MenuItem(const QString &Name) const
{
    if (!MainPopupMenu)
        return nullptr;
    // Returns on the first match; the loop body runs at most once.
    for (QAction *a : MainPopupMenu->findChildren<QAction *>(Name))
        return a;
    return nullptr;
}

QMenu *TForm1::SubMenu(const QString &Name) const
{
    return MainPopupMenu ? MainPopupMenu->findChild<QMenu *>(Name) : nullptr;
}

// Registers the window classes first, then builds the menus, then connects the enabling of the
// seam items. The order counts: items look up their window class when they are built, and the last
// step only reaches submenus that exist by then.
void TForm1::BuildMainMenu()
{
    // New waveform views are made by the window manager over the form's managers.
    if (FWinMan && !FWinMan->FindWindowClass(typeid(Twavegridwin))) {
        TWindowClass c = TWindowClass::Of<Twavegridwin>(QStringLiteral("Twavegridwin"));
        // Gives a view the form's markers, capture store and search. The lambda keeps the form
        // pointer, so the form has to outlive the registered class.
        c.Setup = [this](QWidget &Form, TWinMan &, int32_t) {
            auto &view = static_cast<Twavegridwin &>(Form);
            view.Model().Markers = Markers();
            view.Model().Store = LAData();
            AttachSearchToView(*this, view);
        };
        FWinMan->RegisterWindowClass<Twavegridwin>(std::move(c));
    }
    if (FWinMan && !FWinMan->FindWindowClass(typeid(TTabForm)))
        RegisterTabWindows();
    // The controller only borrows the pointer; the window manager stays owned by the form.
    TDragDockController::Instance().WinMan = FWinMan.get();
    // The program docks windows dragged by their free areas.
    if (FOptions.StartTimers)
        qApp->installEventFilter(&TDragDockController::Instance());
    // BuildWinMenus calls this hook after its own entries and passes its click handler on, so
    // windows inside tabs react to a pick like the others.
    TabWindowMenuHook = [this](QMenu *Menu, const TMenuCommand &Click) {
        BuildTabWinMenu(Menu, Click);
    };
    // Made once, and only when there is a top bar. Without the button BappmenuClick does nothing.
    if (TopBar1 && !Bappmenu) {
        Bappmenu = new QToolButton(TopBar1);
        Bappmenu->setObjectName(QStringLiteral("Bappmenu"));
        Bappmenu->setText(QStringLiteral("Menu"));
        Bappmenu->setToolTip(QStringLiteral("Main Menu"));
        Bappmenu->setFixedWidth(100);
        // Index 0 puts the button before the other widgets of the bar.
        if (auto *bar = qobject_cast<QBoxLayout *>(TopBar1->layout()))
            bar->insertWidget(0, Bappmenu);
        QObject::connect(Bappmenu, &QToolButton::clicked, this, [this] { BappmenuClick(); });
    }
    MainPopupMenu = new QMenu(this);
    MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
    QMenu *m = MainPopupMenu;
    // A command of a subsystem above the shell: enabled while one is registered.
    const auto seam = [this](QMenu *Menu, const char *Name, const char *Caption) {
        // The command is looked up by name at the click, not here, so a subsystem may register it
        // after the menu is built. An entry holding an empty function is ignored.
        QAction *a = addItem(Menu, QLatin1String(Name), QLatin1String(Caption));
        // This property is what enableSeams looks for further down; an item without it keeps its
        // enabled state.
        a->setProperty("kelSeam", true);
        const QString name = QLatin1String(Name);
        QObject::connect(a, &QAction::triggered, this, [this, a, name] {
            if (const auto it = MenuCommands.find(name); it != MenuCommands.end() && it->second)
                it->second(a);
        });
        return a;
    };
    // An item the form handles itself. It carries no seam property, so it stays enabled without a
    // registered command.
    const auto own = [this](QMenu *Menu, const char *Name, const char *Caption, auto Fn) {
        QAction *a = addItem(Menu, QLatin1String(Name), QLatin1String(Caption));
        QObject::connect(a, &QAction::triggered, this, Fn);
        return a;
    };

    addTitle(m, QStringLiteral("MenuCaption1"), QStringLiteral("Kelmorat Main Menu"));

    QMenu *project = addSub(m, QStringLiteral("FileMen1"), QStringLiteral("&Project"));
    own(project, "ProjectSelections1", "&Project Selections ...",
        [this] { StartupSelection(false, true, false, false); });
    own(project, "CloneSettings1", "&Clone Settings ...", [this] {
        // A running acquisition is aborted before the settings are cloned.
        if (FKMobj)
            FKMobj->Command(RUNCMD_ABORT);
        // Compared in upper case, so "new.kmdat" counts as well. Only the file name is tested, not
        // the folder.
        if (QFileInfo(Prefs.ProjectPath).fileName().toUpper() == QLatin1String("NEW.KMDAT"))
            UntitledProject = true;
        // Posted as a request, so the cloning is not done inside the menu click.
        PostRequest(REQ_CLONESETTINGS);
    });
    addSeparator(project);
    seam(project, "SaveProject1", "&Save Project");
    seam(project, "SaveProjectAs1", "Save Project &As ...");
    addSeparator(project);
    seam(project, "SaveasTemplate1", "Save as Template ...");
    seam(project, "ManageTemplates1", "Manage Templates ...");
    QObject::connect(project, &QMenu::aboutToShow, this, [this] { BuildExportMenus(); });

    QMenu *configure = addSub(m, QStringLiteral("Configure1"), QStringLiteral("&Configure"));
    // Pages of the project settings: 3 acquisition, 2 analyser, 0 signals, 1 triggers.
    own(configure, "Acquisition1", "Ac&quisition", [this] { FSettings->ShowPage(3); });
    own(configure, "Analyzer1", "&Analyzer", [this] { FSettings->ShowPage(2); });
    own(configure, "signalsetup1", "&Signals", [this] { FSettings->ShowPage(0); });
    own(configure, "Triggers1", "&Triggers", [this] { FSettings->ShowPage(1); });
    addSeparator(configure);
    seam(configure, "ColorTheme1", "&Color Theme");
    seam(configure, "Environment1", "&Environment");

    QMenu *search = addSub(m, QStringLiteral("Search1"), QStringLiteral("&Search"));
    addSub(search, QStringLiteral("NewSrch1"), QStringLiteral("&New Search"));
    // BuildSearchMenus puts the existing searches after this marker and clears only from there on,
    // so the "New Search" submenu survives each rebuild.
    addSeparator(search, QStringLiteral("ExSrchndx1"));
    QObject::connect(search, &QMenu::aboutToShow, this, [this] { BuildSearchMenus(); });

    QMenu *window = addSub(m, QStringLiteral("Window1"), QStringLiteral("&Window"));
    BuildNewWindowItems(addSub(window, QStringLiteral("New1"), QStringLiteral("&New")), false);
    QMenu *existing = addSub(window, QStringLiteral("Existing1"), QStringLiteral("Existing"));
    // The marker starts hidden; BuildWinMenus shows it once something stands after it.
    addSeparator(existing, QStringLiteral("ExWinndx1"))->setVisible(false);
    addSeparator(window);
    // The group is exclusive: checking one of the two views unchecks the other. Window1Click sets
    // the check marks each time the menu opens.
    auto *views = new QActionGroup(window);
    QAction *one =
        addItem(window, QStringLiteral("OneWaveformView1"), QStringLiteral("One Waveform View"));
    QAction *split = addItem(window, QStringLiteral("SplitWaveformView1"),
                             QStringLiteral("Split Waveform View"));
    for (QAction *a : {one, split}) {
        a->setCheckable(true);
        views->addAction(a);
        // Marked like the items made by seam, so both are disabled until their command is
        // registered.
        a->setProperty("kelSeam", true);
        const QString name = a->objectName();
        QObject::connect(a, &QAction::triggered, this, [this, a, name] {
            if (const auto it = MenuCommands.find(name); it != MenuCommands.end() && it->second)
                it->second(a);
        });
    }
    addSeparator(window);
    // The framed window (title bar included) spans the work area's width or height.
    const auto fitFrame = [this](bool Width) {
        QRect r;
        GetFormMonitorRect(this, r);
        // setGeometry takes the client rectangle while the work area has to hold the frame, so the
        // frame's offsets and extra size are measured first.
        const QRect frame = frameGeometry(), client = geometry();
        const int left = client.left() - frame.left(), top = client.top() - frame.top();
        const int dw = frame.width() - client.width(), dh = frame.height() - client.height();
        // With a frame 1016 wide around a client of 1000, dw is 16, and a work area of 1920 gives
        // a client width of 1904. It starts at the work area's left edge plus the left border. The
        // lower limit of 1 keeps the size positive.
        if (Width)
            setGeometry(r.left() + left, client.top(), std::max(r.width() - dw, 1),
                        client.height());
        else
            setGeometry(client.left(), r.top() + top, client.width(), std::max(r.height() - dh, 1));
    };
    own(window, "FitScreenWidth1", "Fit Screen Width", [fitFrame] { fitFrame(true); });
    own(window, "FitScreenHeight1", "Fit Screen Height", [fitFrame] { fitFrame(false); });
    QObject::connect(window, &QMenu::aboutToShow, this, [this] { Window1Click(); });

    addSeparator(m);
    QMenu *exportMenu = addSub(m, QStringLiteral("Export3"), QStringLiteral("&Export"));
    seam(exportMenu, "RawExport1", "&Undecoded Capture (Raw)...");
    addSub(exportMenu, QStringLiteral("ExportSignal1"), QStringLiteral("&Signal"));
    addSub(exportMenu, QStringLiteral("ExportTableList1"), QStringLiteral("&Export Table/List"));
    QObject::connect(exportMenu, &QMenu::aboutToShow, this, [this] { BuildExportMenus(); });

    // Print and Save Image are the same submenu built twice; only the names and the image flag
    // differ.
    for (const bool image : {false, true}) {
        QMenu *pick = addSub(m, image ? QStringLiteral("SaveImage1") : QStringLiteral("Print1"),
                             image ? QStringLiteral("Save &Image") : QStringLiteral("P&rint"));
        seam(pick, image ? "ImageMainView1" : "PrintMainView1", "&Main View");
        QAction *marker = addSeparator(pick, image ? QStringLiteral("ImageWinndx1")
                                                   : QStringLiteral("PrintWinndx1"));
        marker->setVisible(false);
        QObject::connect(pick, &QMenu::aboutToShow, this, [this, pick, marker, image] {
            // All window lists share one click handler, so the flags tell it what a pick means.
            // They are set each time the submenu opens, because opening the Window menu or a
            // finished pick resets them.
            WindowPickPrint = true;
            WindowPickToImage = image;
            BuildWinMenus(pick, marker, {});
        });
    }

    addSeparator(m);
    QMenu *help = addSub(m, QStringLiteral("Help1"), QStringLiteral("&Help"));
    seam(help, "About1", "&About");
    // The help files lie in the program folder.
    const auto helpPath = [](const char *File) {
        // ProgramFolder is used as it stands and must end with a separator. Only the fallback path
        // adds one: "/opt/app" becomes "/opt/app/km.chm".
        const QString folder = ProgramFolder.isEmpty()
                                   ? QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                   : ProgramFolder;
        return folder + QLatin1String(File);
    };
    const auto helpFile = [this, helpPath](const char *File) {
        // The returned handler keeps only the pointer File, so the argument has to be a string
        // that lives as long as the menu, such as a literal.
        return [this, File, helpPath] {
            const QString path = helpPath(File);
            // Checked at the click, so a help file that is added or removed while the program runs
            // is noticed.
            if (!QFileInfo::exists(path)) {
                if (FAniman)
                    FAniman->TitledMessageDlg(
                        QStringLiteral("The help file \"%1\" is not installed with this program.")
                            .arg(QLatin1String(File)),
                        QStringLiteral("Help"), mtInformation, mbOK);
                return;
            }
            // A set OpenHelpFile takes precedence; otherwise the desktop opens the file with its
            // associated program.
            if (OpenHelpFile)
                OpenHelpFile(path);
            else
                QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        };
    };
    own(help, "HelpFile1", "&Help", helpFile("km.chm"));
    own(help, "PluginHelp1", "&Plug-in Help File", helpFile("plugin-guide.chm"));
    seam(help, "GettingStarted1", "&Getting Started Hints");
    addSeparator(help);
    QMenu *legend = addSub(help, QStringLiteral("Legend1"), QStringLiteral("&Legend"));
    for (size_t i = 0; i < std::size(LegendRows); ++i) {
        const TLegendRow &row = LegendRows[i];
        // For "Warning" with 3 tabs the caption is "Warning", three tab characters, "| " and the
        // explanation.
        QAction *a = addItem(legend, QStringLiteral("Legend%1").arg(i),
                             QLatin1String(row.Left) + QString(row.Tabs, QLatin1Char('\t')) +
                                 QStringLiteral("| ") + QLatin1String(row.Text));
        if (i >= 7) {
            a->setVisible(false);
            a->setEnabled(false);
        }
    }
    // The plug-in guide is optional: its item is shown only while the file exists, tested each
    // time Help opens.
    QObject::connect(help, &QMenu::aboutToShow, this, [this, helpPath] {
        const QString guide = helpPath("plugin-guide.chm");
        if (QAction *a = MenuItem(QStringLiteral("PluginHelp1")))
            a->setVisible(QFileInfo::exists(guide));
    });

    own(m, "Exit1", "E&xit", [this] { close(); });

    // The pop-up of the add-window button: the same new-window items.
    NewWinPopupMenu1 = new QMenu(this);
    NewWinPopupMenu1->setObjectName(QStringLiteral("NewWinPopupMenu1"));
    addTitle(NewWinPopupMenu1, QStringLiteral("MenuCaption4"),
             QStringLiteral("Open New Feature Window Menu"));
    BuildNewWindowItems(NewWinPopupMenu1, true);

    // Seam items follow their commands each time a menu opens.
    const auto enableSeams = [this](QMenu *Menu) {
        // Looks only at the direct items of Menu. Each submenu gets its own connection below and
        // updates itself when it opens.
        for (QAction *a : Menu->actions())
            if (a->property("kelSeam").toBool())
                a->setEnabled(MenuCommands.count(a->objectName()) > 0);
    };
    // Has to come after all submenus are made, since only those present now are connected. Slots
    // run in the order of connection, so a submenu's own rebuild is done before its seam items are
    // updated.
    for (QMenu *sub : MainPopupMenu->findChildren<QMenu *>())
        QObject::connect(sub, &QMenu::aboutToShow, this, [sub, enableSeams] { enableSeams(sub); });
    // This pop-up is not a child of MainPopupMenu, so the loop above does not reach it. Its items
    // and signal submenus are refreshed here too.
    QObject::connect(NewWinPopupMenu1, &QMenu::aboutToShow, this, [this, enableSeams] {
        enableSeams(NewWinPopupMenu1);
        BuildNewWindowItems(NewWinPopupMenu1, true);
    });
    // A first pass over both menus, so the states are right before any menu has been opened.
    for (QMenu *menu : {MainPopupMenu, NewWinPopupMenu1}) {
        enableSeams(menu);
        for (QMenu *sub : menu->findChildren<QMenu *>())
            enableSeams(sub);
        ApplyThemedMenu(menu);
    }
}

// The first call for a menu creates the items; later calls only refresh the enabled states and the
// two signal submenus. Popup must be the same in each call for a menu, because it decides the
// names that are looked for.
void TForm1::BuildNewWindowItems(QMenu *Menu, bool Popup)
{
    static const TNewItem items[] = {
        {"NewDecodedList1", "Decoded &List", "Tkmdecodelist1", true},
        {"TabularView1", "Tabular View", nullptr, false},
        {"Table1", "&Table", nullptr, false},
        {"WaveFormView1", "&WaveForm View", "Twavegridwin", false},
        {"AutoSearch1", "&Auto Search", "Tautosrchwin", false},
        {"SearchManager1", "&Search Manager", "TSSearch", true},
        {"Measurements1", "Measurements", "Tkmdynameasure", false},
        {"MarkerTimeDelta1", "Marker Time/Delta", "Tmarkertimewin", false},
        {"Status1", "Stat&us", "Tstatuswin", false},
    };
    // The pop-up has the same items (without the search manager, with "&Measurements"),
    // under names of their own. Both menus are built once and refreshed each time they open.
    const QString suffix = Popup ? QStringLiteral("_p") : QString();
    // The presence of the tabular submenu tells whether the items were already made. Without this
    // test every opening would add them again.
    if (!Menu->findChild<QMenu *>(QStringLiteral("TabularView1") + suffix)) {
        for (const TNewItem &it : items) {
            if (Popup && QLatin1String(it.Name) == QLatin1String("SearchManager1"))
                continue;
            const QString name = QLatin1String(it.Name) + suffix;
            QString caption = QLatin1String(it.Caption);
            if (Popup && caption == QLatin1String("Measurements"))
                caption = QStringLiteral("&Measurements");
            if (!it.Class) {
                addSub(Menu, name, caption);
                continue;
            }
            QAction *a = addItem(Menu, name, caption);
            a->setVisible(!it.Hidden);
            // The name without the suffix, so that a click in the pop-up finds the same command as
            // one in the main menu.
            const QString item = QLatin1String(it.Name);
            const QString cls = QLatin1String(it.Class);
            QObject::connect(a, &QAction::triggered, this,
                             [this, item, cls] { NewWindowClick(item, cls); });
        }
    }
    // Enabled while a command or the window class is there.
    for (const TNewItem &it : items) {
        if (!it.Class)
            continue;
        // In the pop-up "Status1" is looked up as "Status1_p", while the command is still looked
        // up as "Status1". The search manager is missing there, so null is possible.
        if (QAction *a = Menu->findChild<QAction *>(QLatin1String(it.Name) + suffix))
            a->setEnabled(MenuCommands.count(QLatin1String(it.Name)) > 0 ||
                          (FWinMan && FWinMan->FindWindowClassByName(QLatin1String(it.Class))));
    }
    if (QMenu *tabular = Menu->findChild<QMenu *>(QStringLiteral("TabularView1") + suffix)) {
        // The data of the clicked action is passed on as the signal index for the new decode list.
        TSigMan::BuildSignalMenu(
            FSigMan.get(), tabular,
            [this](QAction *A) {
                if (FWinMan)
                    FWinMan->OpenDecodeList(A->data().toInt());
            },
            nullptr, -1, 0);
        if (!FWinMan || !FWinMan->DecodeListClass)
            tabular->menuAction()->setEnabled(false);
    }
    if (QMenu *table = Menu->findChild<QMenu *>(QStringLiteral("Table1") + suffix)) {
        // The table submenu has no window class to fall back on: the picked action goes to the
        // "Table1" command, which reads the choice from it.
        TSigMan::BuildSignalMenu(
            FSigMan.get(), table,
            [this](QAction *A) {
                if (const auto it = MenuCommands.find(QStringLiteral("Table1"));
                    it != MenuCommands.end() && it->second)
                    it->second(A);
            },
            nullptr, -2, 0);
        if (!MenuCommands.count(QStringLiteral("Table1")))
            table->menuAction()->setEnabled(false);
    }
}

// A registered command has precedence over the window class. Without one the window manager
// creates the window, which is then filled, moved into the work area and shown, in that order.
void TForm1::NewWindowClick(const QString &Item, const QString &ClassName)
{
    if (const auto it = MenuCommands.find(Item); it != MenuCommands.end() && it->second) {
        // MenuItem searches the main menu only, so the command gets the main menu's action even
        // when the click came from the pop-up.
        it->second(MenuItem(Item));
        return;
    }
    if (!FWinMan)
        return;
    // A new waveform view starts as a copy of the last focused one.
    Tcfg copy;
    bool haveCopy = false;
    // Saved before the new window is created, so the source cannot be the new view itself.
    if (ClassName == QLatin1String("Twavegridwin") && FFocusMan)
        if (auto *last = dynamic_cast<Tbasekmform *>(FFocusMan->LastWaveView())) {
            last->SaveToCfg(copy, QString());
            haveCopy = true;
        }
    QWidget *w = FWinMan->CreateWindowByName(ClassName);
    if (!w)
        return;
    if (auto *b = dynamic_cast<Tbasekmform *>(w); b && haveCopy)
        b->LoadFromCfg(copy, QString());
    // Sized now: the window with a frame like the form's lies inside the work area.
    if (w->isWindow()) {
        // The new window has not been shown and has no frame to measure yet, so the frame of the
        // main form stands in for it. A window docked into another one is left where it is.
        const QRect outer = frameGeometry(), client = geometry();
        const QSize frame(outer.width() - client.width(), outer.height() - client.height());
        QRect r;
        GetFormMonitorRect(this, r);
        const QRect wanted(w->pos(), w->size() + frame);
        QPoint at = wanted.topLeft();
        // right() is the last column inside. In a work area of columns 0 to 1919, a window 800
        // wide at 1500 ends at 2299 and moves to 1919 - 800 + 1 = 1120.
        if (wanted.right() > r.right())
            at.setX(r.right() - wanted.width() + 1);
        if (wanted.bottom() > r.bottom())
            at.setY(r.bottom() - wanted.height() + 1);
        // The left and top limits are applied last: for a window larger than the work area the
        // title bar stays reachable and the overhang goes right and down.
        w->move(std::max(at.x(), r.left()), std::max(at.y(), r.top()));
    }
    w->show();
    // A new measurement or marker window asks at once what it should show.
    if (auto *m = dynamic_cast<Tkmdynameasure *>(w))
        m->SelectMeasurements();
    else if (auto *t = dynamic_cast<Tmarkertimewin *>(w))
        t->ChooseMarkerPair();
}

void TForm1::BappmenuClick()
{
    if (!MainPopupMenu || !Bappmenu)
        return;
    // The menu opens at the button's left edge, lowered by the height of the bar. popup returns at
    // once; the picks arrive through the actions.
    const QPoint at = Bappmenu->mapToGlobal(QPoint(0, TopBar1 ? TopBar1->height() : 0));
    MainPopupMenu->popup(at);
}

void TForm1::Window1Click()
{
    // A pick from this menu only shows the window. Without the reset, flags left by an opened but
    // unused Print or Save Image list would print it.
    WindowPickPrint = false;
    WindowPickToImage = false;
    // Without the callback the split view is taken as shown.
    const bool split = SecondaryViewShown ? SecondaryViewShown() : true;
    if (QAction *a = MenuItem(QStringLiteral("OneWaveformView1")))
        a->setChecked(!split);
    if (QAction *a = MenuItem(QStringLiteral("SplitWaveformView1")))
        a->setChecked(split);
    if (QMenu *n = SubMenu(QStringLiteral("New1")))
        BuildNewWindowItems(n, false);
    if (QMenu *existing = SubMenu(QStringLiteral("Existing1")))
        BuildWinMenus(existing, existing->findChild<QAction *>(QStringLiteral("ExWinndx1")), {});
}

// Rebuilds the window list after Marker, or the whole menu without one. An empty Click means that
// a pick shows the window. The entries carry the index into the window manager's list, which is
// valid only until that list changes, so the menu is rebuilt each time it opens.
void TForm1::BuildWinMenus(QMenu *Menu, QAction *Marker, const TMenuCommand &Click)
{
    if (!FWinMan || !Menu)
        return;
    clearAfter(Menu, Marker);
    const auto &list = FWinMan->Windows();
    const auto showHandler = [this](QAction *A) {
        const int32_t i = A->data().toInt();
        // The index is checked again at the click, since windows may have been closed after the
        // menu was built.
        if (FWinMan && i >= 0 && i < FWinMan->Count())
            if (QWidget *w = FWinMan->Windows()[static_cast<size_t>(i)])
                ShowWindowFromMenu(w);
    };
    const TMenuCommand click = Click ? Click : showHandler;
    bool added = false;
    for (const char *name : WindowListClasses) {
        const TWindowClass *c = FWinMan->FindWindowClassByName(QLatin1String(name));
        // Waveform views are listed even when their class is not registered; their exact type is
        // then compared directly.
        const bool wave = QLatin1String(name) == QLatin1String("Twavegridwin");
        if (!c && !wave)
            continue;
        // Every window of this class is inserted at the same position, so the later ones come
        // first: windows with the indexes 2 and 5 appear as 5, 2.
        const qsizetype start = Menu->actions().size();
        for (size_t i = 0; i < list.size(); ++i) {
            QWidget *w = list[i];
            if (!w)
                continue;
            // Exact type, not derived ones: a window of a derived class must not show up in the
            // block of its base class too.
            const bool exact =
                c && c->IsExactly ? c->IsExactly(*w) : (wave && typeid(*w) == typeid(Twavegridwin));
            if (!exact)
                continue;
            const QString n = w->objectName();
            if (n == QLatin1String("wavegridwin") || n == QLatin1String("wavegridwin_1"))
                continue;
            auto *b = dynamic_cast<Tbasekmform *>(w);
            QWidget *site = b ? b->HostDockSite() : nullptr;
            // Windows inside tabs are left out here, because the tab window entries list them.
            if (site && (qobject_cast<QTabWidget *>(site) ||
                         site->objectName() == QLatin1String("PageControl1")))
                continue;
            QString caption = w->windowTitle();
            // For a docked window the title of its host follows after a tab character.
            if (site)
                caption += QStringLiteral("\t| ") + site->windowTitle();
            auto *a = new QAction(caption, Menu);
            a->setData(static_cast<int>(i));
            // The action is its own receiver, so the connection ends when clearAfter deletes it.
            // The handler is captured by value, because the local one is gone by the time of the
            // click.
            QObject::connect(a, &QAction::triggered, a, [click, a] { click(a); });
            insertAt(Menu, start, a);
            added = true;
        }
    }
    // Tab windows come after a separator; they are listed even when no other window is, so
    // that windows inside tabs can always be reached.
    if (added)
        addSeparator(Menu);
    if (TabWindowMenuHook)
        TabWindowMenuHook(Menu, click);
    const QList<QAction *> all = Menu->actions();
    const qsizetype from = Marker ? all.indexOf(Marker) + 1 : 0;
    const bool any = all.size() > from;
    if (Marker)
        Marker->setVisible(any);
    // When the hook added no tab windows, the separator stands last with nothing to divide:
    // marker, window, separator becomes marker, window.
    if (any && all.back()->isSeparator()) {
        Menu->removeAction(all.back());
        delete all.back();
    }
    if (Marker) {
        // Read again, because the earlier list is a copy from before the separator was removed.
        // The marker is visible only with an entry after it.
        const QList<QAction *> now = Menu->actions();
        Marker->setVisible(now.size() > now.indexOf(Marker) + 1);
    }
    ApplyThemedMenu(Menu);
}

// Adds one submenu per tab window with its pages as items. Called through TabWindowMenuHook from
// BuildWinMenus, which has already checked FWinMan; this method relies on that.
void TForm1::BuildTabWinMenu(QMenu *Menu, const TMenuCommand &Click)
{
    const auto &list = FWinMan->Windows();
    for (const QPointer<QWidget> &w : list) {
        // An entry whose window is gone is null, and the cast then gives null as well.
        auto *tab = qobject_cast<TTabForm *>(w.data());
        if (!tab)
            continue;
        QString caption = QStringLiteral("TAB Window: ") + QString::number(tab->Tag);
        if (tab->IsDocked())
            caption += QStringLiteral("\t| Docked");
        QMenu *sub = Menu->addMenu(caption);
        for (QWidget *page : tab->Pages()) {
            // The click handlers expect an index into the window manager's list, not a page
            // number, so the page is looked up there by object name. With equal names the last one
            // counts.
            int32_t index = -1;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] && list[i]->objectName() == page->objectName())
                    index = static_cast<int32_t>(i);
            // A page the window manager does not know has no index to hand to the handler.
            if (index < 0)
                continue;
            auto *a = new QAction(page->windowTitle(), sub);
            a->setData(index);
            QObject::connect(a, &QAction::triggered, a, [Click, a] { Click(a); });
            sub->addAction(a);
        }
    }
}

// Brings a window to the front wherever it lives: free, docked or on a tab page. If the pick came
// from the Print or Save Image list, the window is printed after it has been shown.
void TForm1::ShowWindowFromMenu(QWidget *Window)
{
    if (!Window)
        return;
    // A splash note is only raised: it skips the dock handling and the printing below.
    if (FWinMan)
        if (const TWindowClass *c = FWinMan->FindWindowClassByName(QStringLiteral("Tsplashnote"));
            c && c->IsKindOf && c->IsKindOf(*Window)) {
            Window->raise();
            Window->activateWindow();
            return;
        }
    auto *b = dynamic_cast<Tbasekmform *>(Window);
    QWidget *site = b ? b->HostDockSite() : nullptr;
    if (auto *tabs = site ? qobject_cast<QTabWidget *>(site) : nullptr) {
        // The window holding the tabs is shown first and the page selected next; a page cannot be
        // seen while its host is hidden or another tab is current.
        QWidget *host = tabs->window();
        KeepFormOnScreen(host, true);
        host->show();
        host->raise();
        const int page = tabs->indexOf(Window);
        // indexOf gives -1 when Window is not itself a page of the tabs; the current page then
        // stays.
        if (page >= 0)
            tabs->setCurrentIndex(page);
        Window->show();
        Window->raise();
        Window->setFocus();
        if (WindowPickPrint)
            PrintPickedWindow(Window, WindowPickToImage);
        return;
    }
    QWidget *top = Window->window();
    // The main form is not moved when the picked window is docked in it.
    if (top != this)
        KeepFormOnScreen(top, true);
    top->show();
    Window->show();
    Window->raise();
    Window->activateWindow();
    Window->setFocus();
    if (site && ExpandDockSite)
        ExpandDockSite(site);
    if (WindowPickPrint)
        PrintPickedWindow(Window, WindowPickToImage);
}

void TForm1::PrintPickedWindow(QWidget *Window, bool ToImage)
{
    // Cleared before anything can return, so one pick prints at most once, and a window that
    // cannot be printed leaves no flag behind. ToImage is a copy and keeps its value although the
    // caller passed WindowPickToImage.
    WindowPickPrint = false;
    WindowPickToImage = false;
    auto *b = dynamic_cast<Tbasekmform *>(Window);
    if (!b)
        return;
    // Waveform views are recognised by type, so they print even without a window manager or a
    // registered class.
    bool printable = dynamic_cast<Twavegridwin *>(b) != nullptr;
    for (const char *name : PrintableClasses) {
        if (printable || !FWinMan)
            break;
        const TWindowClass *c = FWinMan->FindWindowClassByName(QLatin1String(name));
        // Derived classes count here, unlike in the window list, which asks for the exact class.
        printable = c && c->IsKindOf && c->IsKindOf(*b);
    }
    if (printable)
        b->PrintWindow(ToImage);
}

// Runs each time the Search menu opens. The new-search submenu lists the signals; the entries
// after the marker are the existing searches, whose data is their index in GetNames.
void TForm1::BuildSearchMenus()
{
    QMenu *search = SubMenu(QStringLiteral("Search1"));
    QMenu *newSearch = SubMenu(QStringLiteral("NewSrch1"));
    QAction *marker = search ? search->findChild<QAction *>(QStringLiteral("ExSrchndx1")) : nullptr;
    if (!search || !newSearch || !marker)
        return;
    // The signal manager is tested first, so the search is not asked without one.
    const bool available = FSigMan && FSearch->Available();
    search->menuAction()->setEnabled(available);
    if (!available) {
        // The old entries are removed too, so no search can be picked while searching is
        // unavailable.
        clearAfter(search, marker);
        marker->setVisible(false);
        return;
    }
    TSigMan::BuildSignalMenu(
        FSigMan.get(), newSearch,
        [this](QAction *A) {
            const int32_t i = A->data().toInt();
            // The signals may have changed since the submenu was built, so the index is checked
            // again.
            if (FSigMan && i >= 0 && i < FSigMan->SignalCount())
                FSearch->NewSearchForSignal(i);
        },
        nullptr, -1, 0);
    clearAfter(search, marker);
    const QStringList names = FSearch->GetNames();
    for (int32_t i = 0; i < names.size(); ++i) {
        auto *a = new QAction(names[i], search);
        a->setData(i);
        QObject::connect(a, &QAction::triggered, this, [this, a] {
            if (a->data().toInt() >= 0)
                FSearch->EditSearch(a->data().toInt());
        });
        // Each right after the separator: the last search comes first.
        insertAt(search, search->actions().indexOf(marker) + 1, a);
    }
    marker->setVisible(!names.isEmpty());
    ApplyThemedMenu(search);
}

void TForm1::BuildExportMenus()
{
    if (QMenu *signal = SubMenu(QStringLiteral("ExportSignal1")))
        TSigMan::BuildSignalMenu(
            FSigMan.get(), signal,
            [this](QAction *A) {
                const int32_t i = A->data().toInt();
                // Checked at the click, as the number of signals may have shrunk since the menu
                // was built.
                if (!FSigMan || i < 0 || i >= FSigMan->SignalCount())
                    return;
                if (FKMobj)
                    FKMobj->Command(RUNCMD_ABORT);
                TSignal *s = FSigMan->GetSignal(i);
                QString type;
                s->GetSigTypeName(type);
                // The signal is only remembered here. The posted request calls ExportPendingSignal
                // later, which checks that the signal still exists.
                FPendingExport = s;
                PostRequest(REQ_CALL, this, type, 0xFFFFF,
                            TRequestProc::Bind(this, &TForm1::ExportPendingSignal));
            },
            nullptr, -1, 0);
    QMenu *list = SubMenu(QStringLiteral("ExportTableList1"));
    if (!list || !FWinMan)
        return;
    // Without a marker the whole list is emptied and built anew.
    clearAfter(list, nullptr);
    const TWindowClass *table = FWinMan->FindWindowClassByName(QStringLiteral("TTableForm1"));
    const TWindowClass *decode = FWinMan->FindWindowClassByName(QStringLiteral("Tkmdecodelist1"));
    const auto &windows = FWinMan->Windows();
    for (size_t i = 0; i < windows.size(); ++i) {
        QWidget *w = windows[i];
        if (!w)
            continue;
        // Derived classes count as well. A window of neither kind is skipped, and one matching
        // both is exported as a table.
        const bool isTable = table && table->IsKindOf && table->IsKindOf(*w);
        const bool isList = decode && decode->IsKindOf && decode->IsKindOf(*w);
        if (!isTable && !isList)
            continue;
        QString caption = w->windowTitle();
        auto *b = dynamic_cast<Tbasekmform *>(w);
        if (QWidget *site = b ? b->HostDockSite() : nullptr)
            caption += qobject_cast<QTabWidget *>(site) ? QStringLiteral("\t| Tabbed")
                                                        : QStringLiteral("\t| Docked");
        auto *a = new QAction(caption, list);
        a->setData(static_cast<int>(i));
        const QString command =
            isTable ? QStringLiteral("ExportTable") : QStringLiteral("ExportList");
        QObject::connect(a, &QAction::triggered, this, [this, a, command] {
            if (FKMobj)
                FKMobj->Command(RUNCMD_ABORT);
            if (const auto it = MenuCommands.find(command); it != MenuCommands.end() && it->second)
                it->second(a);
        });
        // The state is fixed when the list is built, while the click looks the command up once
        // more.
        a->setEnabled(MenuCommands.count(command) > 0);
        list->addAction(a);
    }
    // With no table or list open the submenu itself is disabled, so it cannot open empty.
    list->menuAction()->setEnabled(!list->actions().isEmpty());
    ApplyThemedMenu(list);
}

void TForm1::ShowRawExport()
{
    // The merged export window of the window manager: the one there is, or a new one.
    const std::type_info *type =
        FWinMan ? FWinMan->WindowClassTypeByName(QStringLiteral("TPEDmerged")) : nullptr;
    // A type is found only with a window manager, so FWinMan can be used below without another
    // check.
    if (!type)
        return;
    QWidget *w = FWinMan->FindWindowOfClass(*type);
    if (!w)
        w = FWinMan->CreateWindow(*type);
    // A window that could not be created, or one that is no dialog, gives null and nothing is
    // shown.
    if (auto *d = qobject_cast<QDialog *>(w))
        FAniman ? FAniman->ShowModal(*d) : d->exec();
}

void TForm1::ExportPendingSignal()
{
    // The signal is looked up again: it may have been deleted since the pick.
    TSignal *s = FPendingExport;
    // Cleared before the export opens, so a signal is exported once per pick and no old pointer
    // stays behind.
    FPendingExport = nullptr;
    // The pointer is only compared until the signal manager confirms it; a deleted signal must not
    // be touched.
    if (s && FSigMan && FSigMan->IndexOfSignal(s) >= 0)
        s->OpenExport();
}

// Fills List with the projects of the [MRU] section of the preferences file, with folder macros
// expanded. The list is emptied first, so it stays empty when the file cannot be read.
void TForm1::FillRecentProjects(QStringList &List) const
{
    if (!List.isEmpty())
        List.clear();
    QString text;
    if (!ReadTextFile(PrefsFileName(), text))
        return;
    // The lines of the section in file order; a line without "=" is no entry.
    bool inSection = false;
    // The pair "\r\n" comes first in the pattern, so it counts as one line end and not two.
    for (const QString &raw : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            // Any other section header ends the list; a second [MRU] section would be read as
            // well.
            inSection = line.compare(QStringLiteral("[MRU]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inSection || eq < 0)
            continue;
        // The text before "=" is ignored: "File1=demo.kmdat" has the sign at 5 and gives the text
        // from 6 on, "demo.kmdat".
        List.append(ExpandFolderMacros(line.mid(eq + 1)));
        // At most 24 entries are taken; later lines are not read.
        if (List.size() >= 24)
            break;
    }
}

} // namespace kel
