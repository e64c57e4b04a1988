/*
 * Checks the main menu's captions and what its items do, without opening a menu on screen: each
 * test emits aboutToShow where the form is to update a menu, then reads captions or triggers
 * actions. Fake window classes and a fake search service take the place of the real ones and
 * record what reaches them. The window lists, the print picks, the search list and the recent
 * projects are all compared in exact order, so a change in sorting or numbering fails here.
 */
#include "appfixture.h"

#include "core/textfile.h"
#include "signals/SignalMan.h"
#include "waveview/kmwavegridwin.h"
#include "windows/WinManClass.h"
#include "windows/tabform.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTabWidget>

namespace kel {
namespace {

// A table window as the window lists see it; counts its print requests.
class FakeTable : public Tbasekmform
{
public:
    using Tbasekmform::Tbasekmform;
    // The title is the start of this window's caption in the lists; the numbers seen there, as in
    // "TABLE: 1", are not set here.
    void InitWindow() override
    {
        Tbasekmform::InitWindow();
        FClassTitle = QStringLiteral("TABLE");
    }
    void DoCommand(int32_t) override {}
    void PrintWindow(bool ToImage) override { prints.push_back(ToImage); }
    std::vector<bool> prints;
};
// A type of its own, so that it can be registered as another window class and told apart by a
// cast. It inherits the title, which is why a status window is also listed as "TABLE".
class FakeStatus : public FakeTable
{
public:
    using FakeTable::FakeTable;
};

// Supplies the names for the search menu and keeps the index of the search last opened for
// editing; -1 means none was.
class FakeSearch : public TSearchService
{
public:
    bool Available() const override { return true; }
    QStringList GetNames() const override { return names; }
    void EditSearch(int32_t Index) override { edited = Index; }
    QStringList names;
    int32_t edited = -1;
};

class MainMenu : public test::AppFixture
{
protected:
    // "depth caption" per item, separators as "-", hidden items marked.
    static void walk(QMenu *Menu, int Depth, QStringList &Out)
    {
        // Lists a parent before its children and indents by two blanks per level, so an item at
        // depth 2 starts with four. Sub-menus of hidden items are followed as well.
        for (QAction *a : Menu->actions()) {
            QString line = QString(Depth * 2, u' ') + (a->isSeparator() ? "-" : a->text());
            if (!a->isVisible())
                line += " [hidden]";
            Out << line;
            if (a->menu())
                walk(a->menu(), Depth + 1, Out);
        }
    }
    // Covers one level only. A hidden separator is written as "(-)", but other hidden items look
    // like visible ones.
    static QStringList captions(QMenu *Menu)
    {
        QStringList out;
        for (QAction *a : Menu->actions())
            out << (a->isSeparator() ? (a->isVisible() ? "-" : "(-)") : a->text());
        return out;
    }
    // Registers the fakes under the names of the real table and status windows, so the same menu
    // items now create fakes. It has to run before a test creates a window of either type.
    void registerTables()
    {
        Form().WinMan()->RegisterWindowClass<FakeTable>(
            TWindowClass::Of<FakeTable>(QStringLiteral("TTableForm1")));
        Form().WinMan()->RegisterWindowClass<FakeStatus>(
            TWindowClass::Of<FakeStatus>(QStringLiteral("Tstatuswin")));
    }
};

TEST_F(MainMenu, TreeHoldsThePartsCaptions)
{
    QStringList tree;
    // Walks the menu without emitting aboutToShow, so the expected tree is the state before any
    // update, including the items that start hidden.
    walk(Form().MainPopupMenu, 0, tree);
    const QStringList expected = {
        "Kelmorat Main Menu",
        "&Project",
        "  &Project Selections ...",
        "  &Clone Settings ...",
        "  -",
        "  &Save Project",
        "  Save Project &As ...",
        "  -",
        "  Save as Template ...",
        "  Manage Templates ...",
        "&Configure",
        "  Ac&quisition",
        "  &Analyzer",
        "  &Signals",
        "  &Triggers",
        "  -",
        "  &Color Theme",
        "  &Environment",
        "&Search",
        "  &New Search",
        "  -",
        "&Window",
        "  &New",
        "    Decoded &List [hidden]",
        "    Tabular View",
        "    &Table",
        "    &WaveForm View",
        "    &Auto Search",
        "    &Search Manager [hidden]",
        "    Measurements",
        "    Marker Time/Delta",
        "    Stat&us",
        "  Existing",
        "    - [hidden]",
        "  -",
        "  One Waveform View",
        "  Split Waveform View",
        "  -",
        "  Fit Screen Width",
        "  Fit Screen Height",
        "-",
        "&Export",
        "  &Undecoded Capture (Raw)...",
        "  &Signal",
        "  &Export Table/List",
        "P&rint",
        "  &Main View",
        "  - [hidden]",
        "Save &Image",
        "  &Main View",
        "  - [hidden]",
        "-",
        "&Help",
        "  &About",
        "  &Help",
        "  &Plug-in Help File",
        "  &Getting Started Hints",
        "  -",
        "  &Legend",
        "    Signal Error\t\t| Possible missing bits in Signal Definition or General Error",
        "    Plugin Error\t| Plugin failed to load or other critical error",
        "    Parser Error\t\t| Error while parsing data for decoding",
        "    Ignored Signal\t\t| Options Configured to Ignore this signal",
        "    Data Mis-Match\t\t| Current Capture Data Incompatible with Signal Configuration",
        "    Warning\t\t\t| No Data or Non-Critical Warning",
        "    Disabled\t\t\t| Signal Definition Disabled or Incompatibility",
        "    Domain - Timing\t\t| Clock Domain based on Sample Clock [hidden]",
        "    Domain - Change\t\t| Both edges of a State Clock [hidden]",
        "    Domain - Rising\t\t| Rising edge of a State Clock [hidden]",
        "    Domain - Falling\t\t| Falling edge of a State Clock [hidden]",
        "E&xit",
    };
    EXPECT_EQ(tree, expected);
    // This popup is a separate menu with captions of its own, such as "&Measurements" with an
    // access key. The hidden mark is missing because captions() does not write it for ordinary
    // items.
    EXPECT_EQ(captions(Form().NewWinPopupMenu1),
              (QStringList{"Open New Feature Window Menu", "Decoded &List", "Tabular View",
                           "&Table", "&WaveForm View", "&Auto Search", "&Measurements",
                           "Marker Time/Delta", "Stat&us"}));
}

TEST_F(MainMenu, ItemsFollowTheirCommandsAndWindowClasses)
{
    TForm1 &f = Form();
    QMenu *project = f.SubMenu("FileMen1");
    emit project->aboutToShow();
    // The shell's project saving and templates are registered; a seam without its command
    // is disabled.
    EXPECT_TRUE(f.MenuItem("SaveProject1")->isEnabled());
    EXPECT_TRUE(f.MenuItem("SaveasTemplate1")->isEnabled());
    EXPECT_TRUE(f.MenuItem("ManageTemplates1")->isEnabled());
    // Removing the command does not touch the action; the item turns disabled at the next
    // aboutToShow. Adding a command again needs the same update before the item can be triggered.
    f.MenuCommands.erase("SaveasTemplate1");
    emit project->aboutToShow();
    EXPECT_FALSE(f.MenuItem("SaveasTemplate1")->isEnabled());
    EXPECT_TRUE(f.MenuItem("ProjectSelections1")->isEnabled());
    int saved = 0;
    f.MenuCommands["SaveasTemplate1"] = [&](QAction *) { ++saved; };
    emit project->aboutToShow();
    ASSERT_TRUE(f.MenuItem("SaveasTemplate1")->isEnabled());
    f.MenuItem("SaveasTemplate1")->trigger();
    EXPECT_EQ(saved, 1);

    // New windows: the waveform view is the shell's own; others need their class.
    emit f.SubMenu("Window1")->aboutToShow();
    EXPECT_TRUE(f.MenuItem("WaveFormView1")->isEnabled());
    // No window class for the automatic search is registered in this test, so its item stays
    // disabled.
    EXPECT_FALSE(f.MenuItem("AutoSearch1")->isEnabled());
    // The list windows of the window framework are registered with the form.
    EXPECT_TRUE(f.MenuItem("Status1")->isEnabled());
    EXPECT_TRUE(f.MenuItem("Measurements1")->isEnabled());
    EXPECT_TRUE(f.MenuItem("MarkerTimeDelta1")->isEnabled());
    registerTables();
    emit f.SubMenu("Window1")->aboutToShow();
    ASSERT_TRUE(f.MenuItem("Status1")->isEnabled());
    // Counted first, because the check is that one pick adds exactly one window. The cast below
    // then shows that the fake registered last is the class being created.
    const int before = f.WinMan()->Count();
    f.MenuItem("Status1")->trigger();
    ASSERT_EQ(f.WinMan()->Count(), before + 1);
    EXPECT_NE(dynamic_cast<FakeStatus *>(f.WinMan()->Windows().back().data()), nullptr);
    f.MenuItem("WaveFormView1")->trigger();
    EXPECT_NE(dynamic_cast<Twavegridwin *>(f.WinMan()->Windows().back().data()), nullptr);

    // Configure items open their settings pages; the help file opens through the seam.
    // A help file that is not installed is reported, not opened.
    QString opened;
    f.OpenHelpFile = [&](const QString &P) { opened = P; };
    // Points into the test's own folder, where the help file does not exist yet, so the first
    // attempt has to end in a message.
    ProgramFolder = root + "/opt/kel/";
    f.MenuItem("HelpFile1")->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(dialogTexts, QStringList{"Help"});
    // An empty file is enough, since the path is handed to the replaced opener and never read. The
    // count of dialogs stays at 1, so the second attempt reports nothing.
    QFile chm(ProgramFolder + "km.chm");
    ASSERT_TRUE(chm.open(QIODevice::WriteOnly));
    chm.close();
    f.MenuItem("HelpFile1")->trigger();
    EXPECT_EQ(opened, ProgramFolder + "km.chm");
    EXPECT_EQ(dialogTexts.size(), 1);
    emit f.SubMenu("Help1")->aboutToShow();
    EXPECT_FALSE(f.MenuItem("PluginHelp1")->isVisible());
}

TEST_F(MainMenu, WindowNewKeepsOneCopyOfItsItemsWhenReopened)
{
    TForm1 &f = Form();
    QMenu *window = f.SubMenu("Window1");
    emit window->aboutToShow();
    const QStringList first = captions(f.SubMenu("New1"));
    // Each update could add the items again; the list must stay equal to the first one, with its
    // single "&Auto Search".
    for (int i = 0; i < 3; ++i)
        emit window->aboutToShow();
    EXPECT_EQ(captions(f.SubMenu("New1")), first);
    EXPECT_EQ(first.count("&Auto Search"), 1);
    EXPECT_FALSE(f.MenuItem("AutoSearch1")->isEnabled());
}

TEST_F(MainMenu, WindowListsOrderDockSuffixesAndPrintPicks)
{
    TForm1 &f = Form();
    QMenu *existing = f.SubMenu("Existing1");
    // Without windows: the marker stays hidden and nothing follows it.
    emit f.SubMenu("Window1")->aboutToShow();
    EXPECT_EQ(captions(existing), QStringList{"(-)"});

    registerTables();
    auto *a = f.WinMan()->CreateWindow<FakeTable>();
    auto *b = f.WinMan()->CreateWindow<FakeTable>();
    auto *s = f.WinMan()->CreateWindow<FakeStatus>();
    // Plays the dock panel: a parent with a title is all the list needs for the suffix after the
    // tab.
    QWidget site;
    site.setWindowTitle("Right Dock");
    s->setParent(&site); // docked: its host is its parent
    emit f.SubMenu("Window1")->aboutToShow();
    // The later table comes before the earlier one, and the docked window follows with its host's
    // title. The second table carries the number 1, while the first has none.
    EXPECT_EQ(captions(existing), (QStringList{"-", "TABLE: 1", "TABLE", "TABLE\t| Right Dock"}));

    // A pick from "P&rint" prints once; the next pick from "Existing" does not.
    QMenu *print = f.SubMenu("Print1");
    emit print->aboutToShow();
    // The five entries are the main view, the separator and three windows, so the windows start at
    // index 2. In "Existing" only the separator precedes them, and there they start at index 1.
    ASSERT_EQ(captions(print).size(), 5);
    print->actions()[2]->trigger(); // "TABLE: 1"
    EXPECT_EQ(b->prints, std::vector<bool>{false});
    emit f.SubMenu("SaveImage1")->aboutToShow();
    // Index 3 is the second window, a. The recorded true shows that this menu asks for an image,
    // where printing recorded false.
    f.SubMenu("SaveImage1")->actions()[3]->trigger();
    EXPECT_EQ(a->prints, std::vector<bool>{true});
    emit f.SubMenu("Window1")->aboutToShow();
    // Picks b once more. Its single print request from before must remain the only one, so the
    // print mode of the earlier menu may not carry over.
    existing->actions()[1]->trigger();
    EXPECT_EQ(b->prints.size(), 1u);
    EXPECT_FALSE(f.WindowPickPrint);
    // A QWidget deletes its children, so s is taken out of the local parent first and then deleted
    // here by the test itself.
    s->setParent(nullptr);
    delete s;
}

TEST_F(MainMenu, WindowsInsideATabWindowAreListedUnderIt)
{
    TForm1 &f = Form();
    registerTables();
    auto *a = f.WinMan()->CreateWindow<FakeTable>();
    auto *b = f.WinMan()->CreateWindow<FakeTable>();
    // With this size the drop point (200, 150) is the exact middle of a, and dropping b there
    // joins both in a tab window.
    a->resize(400, 300);
    TTabForm *tab = DockOntoWindow(b, *a, QPoint(200, 150), *f.WinMan());
    ASSERT_NE(tab, nullptr);
    emit f.SubMenu("Window1")->aboutToShow();
    QMenu *existing = f.SubMenu("Existing1");
    // Both tables have left the top level, where the tab window stands for them; its sub-menu
    // lists them in page order, a and then b.
    ASSERT_EQ(captions(existing), (QStringList{"-", "TAB Window: 0"}));
    QMenu *pages = existing->actions()[1]->menu();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(captions(pages), (QStringList{"TABLE", "TABLE: 1"}));
    // Picking a page brings its tab forward.
    tab->PageControl1->setCurrentIndex(0);
    // The first page was brought forward just before, so b can be in front only through this pick.
    pages->actions()[1]->trigger();
    EXPECT_EQ(tab->PageControl1->currentWidget(), b);
}

TEST_F(MainMenu, SearchListIsNewestFirstAndItsSeparatorFollowsIt)
{
    auto search = std::make_unique<FakeSearch>();
    // The form takes over the service below, so this plain pointer is kept to change the names and
    // read the result. It is usable while the form holds the service.
    FakeSearch *fake = search.get();
    Form().SetSearchService(std::move(search));
    QMenu *menu = Form().SubMenu("Search1");
    emit menu->aboutToShow();
    // Without names nothing follows the separator, so it is hidden; it appears with the first
    // entries.
    EXPECT_EQ(captions(menu), (QStringList{"&New Search", "(-)"}));
    fake->names = {"A", "B", "C"};
    emit menu->aboutToShow();
    EXPECT_EQ(captions(menu), (QStringList{"&New Search", "-", "C", "B", "A"}));
    // "C" is the first name in the menu but the last in the service's list, so the index passed on
    // must be 2, its place in that list, and not 0, its place in the menu.
    menu->actions()[2]->trigger();
    EXPECT_EQ(fake->edited, 2);
}

TEST_F(MainMenu, RecentProjectsStopAtTwentyFour)
{
    // The file begins with a foreign section and a line without an equals sign, so reading has to
    // find [MRU] and pass over what is not an entry.
    QString text = "[Other]\nx=1\n[MRU]\nbroken line\n";
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("File%1={userDocs}p%1.kmdat\n").arg(i);
    // The folder has to exist before the file can be written into it.
    QDir().mkpath(QFileInfo(PrefsFileName()).path());
    ASSERT_TRUE(WriteFileAtomically(PrefsFileName(), text.toUtf8()));
    // The old entry must be gone afterwards, since the list has to start with p0. Of the 30 files
    // written, p0 to p23 are kept and the last six are dropped.
    QStringList list{"old"};
    Form().FillRecentProjects(list);
    ASSERT_EQ(list.size(), 24);
    EXPECT_EQ(list.front(), ExpandFolderMacros("{userDocs}p0.kmdat"));
    // Checks the result apart from the expansion function: if that function left the macro as it
    // was, the comparison above would still pass.
    EXPECT_FALSE(list.front().contains('{'));
    EXPECT_TRUE(list.back().endsWith("p23.kmdat"));
}

} // namespace
} // namespace kel
