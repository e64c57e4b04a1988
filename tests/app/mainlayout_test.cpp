/*
 * Tests how the main window shares its space: the pure limit functions for splitters, the docking
 * panels around the centre, the one or split waveform view, the linking of waveform groups, and
 * the window's own placement. Shown() has to run before make(), since it registers the Panel class
 * that make() creates. The later tests save the layout into keys or a project file, change the
 * live window, load again and compare, so that a value which was never restored is noticed. A
 * collapsed panel is 8 pixels in these checks, and a splitter dragged below 60 shuts its panel.
 */
#include "appfixture.h"

#include "app/mainlayout.h"
#include "app/projectstore.h"
#include "core/NotifyListClass.h"
#include "core/cfgclass.h"
#include "windows/WinManClass.h"
#include "windows/docksite.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(MainLayoutLimits, SplittersKeepTheCentreAndSnapShut)
{
    // A main panel of 600: top, bottom and wave panels collapsed, the secondary view 200.
    TMainLayoutSizes s;
    s.MainPanelHeight = 600;
    // Two collapsed panels and two splitters take 8 each, which leaves 568 for the centre and,
    // less another 32, 536 for the waveform area. The minimums build on one another in the same
    // way: 200 + 16 = 216, 216 + 32 = 248 and 248 + 32 = 280.
    s.PancenterHeight = 600 - 8 - 8 - 8 - 8;
    s.PancenterWidth = 900;
    s.WCpanelHeight = s.PancenterHeight - 32;
    s.WCDock2 = 200;
    EXPECT_EQ(MinWCpanelHeight(s), 216);
    EXPECT_EQ(MinPancenterHeight(s), 248);
    EXPECT_EQ(MinMainPanelHeight(s), 280);

    // The cases lie on both sides of each rule: 50 and 59 snap to 8, while 60 is kept. For RSplit
    // the centre of 900 can give up 300 before it reaches 600, so a collapsed panel of 8 may grow
    // to 308.
    struct Case
    {
        TMainSplitter Splitter;
        int32_t NewSize;
        int32_t Expected;
    } cases[] = {
        {TMainSplitter::TSplit, 50, 8}, // snaps shut below 60
        {TMainSplitter::TSplit, 60, 60},
        {TMainSplitter::TSplit, 500, 328}, // 600 - 248 - 8 - 8 - 8
        {TMainSplitter::BSplit, 400, 328},
        {TMainSplitter::WTsplit, 400, 328}, // 568 - 216 - 8 - 8 - 8
        {TMainSplitter::WBsplit, 59, 8},
        {TMainSplitter::WCsplit, 900, 520}, // 536 - 8 - 8
        {TMainSplitter::LSplit, 40, 8},
        {TMainSplitter::LSplit, 200, 200},
        {TMainSplitter::RSplit, 400, 308}, // growing stops at a 600-pixel centre
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Splitter));
        SCOPED_TRACE(c.NewSize);
        EXPECT_EQ(SplitterLimit(c.Splitter, c.NewSize, s), c.Expected);
    }
    // With windows in both wave panels, neither squeezes the waveform area.
    s.WTdock = 150;
    // The other wave panel now takes 150 where the earlier case counted 8, so the limit falls by
    // 142, from 328 to 186.
    s.WBdock = 150;
    EXPECT_EQ(SplitterLimit(TMainSplitter::WTsplit, 300, s), 186); // 568 - 216 - 150 - 16
    // A shrinking side panel is not cut, even past the centre's limit.
    s.Rdock = 500;
    // The centre is already below 600, and the growth rule would allow just 500 + 500 - 600 = 400.
    // The request for 450 passes because it is less than the present 500 and gives room back to
    // the centre.
    s.PancenterWidth = 500;
    EXPECT_EQ(SplitterLimit(TMainSplitter::RSplit, 450, s), 450);
}

// A dockable window that records the wheel direction it receives, true for down, so that a test
// can tell which wheel events reached it.
class Panel : public Tbasekmform
{
public:
    using Tbasekmform::Tbasekmform;
    void WheelScroll(bool Down) override { wheel.push_back(Down); }
    std::vector<bool> wheel;
    void InitWindow() override
    {
        Tbasekmform::InitWindow();
        FClassTitle = QStringLiteral("TABLE");
    }
    void DoCommand(int32_t) override {}
};

// A shown main form of a fixed size with a window class for docking.
class MainWindowLayout : public test::AppFixture
{
protected:
    // Registers the class first, because windows of it are created by the window manager. The size
    // is set before showing and the pending events are handled, so that panels and splitters have
    // real sizes when a test reads them. LayoutRestoring is cleared last, once the first layout is
    // done.
    TForm1 &Shown()
    {
        TForm1 &f = Form();
        f.WinMan()->RegisterWindowClass<Panel>(TWindowClass::Of<Panel>(QStringLiteral("TPanel")));
        f.resize(1200, 800);
        f.show();
        QCoreApplication::processEvents();
        f.LayoutRestoring = false;
        return f;
    }
    Panel *make(const char *Name)
    {
        auto *w = Form().WinMan()->CreateWindow<Panel>();
        w->setObjectName(QLatin1String(Name));
        w->resize(300, 220);
        return w;
    }
    // Qt numbers a splitter's handles by the widget that follows them, and handle 0 is never
    // visible. The first widget is therefore resized by handle 1 and a later one by the handle of
    // its own index. The site must sit directly in a QSplitter.
    static QSplitterHandle *handleOf(TDockSite *Site)
    {
        auto *split = qobject_cast<QSplitter *>(Site->parentWidget());
        const int i = split->indexOf(Site);
        return split->handle(i == 0 ? 1 : i);
    }
};

TEST_F(MainWindowLayout, DockingOpensAPanelAndTheLastUndockShutsIt)
{
    TForm1 &f = Shown();
    Panel *a = make("A");
    Panel *b = make("B");
    EXPECT_FALSE(handleOf(f.Bdock)->isEnabled()); // empty: the splitter does not move
    f.Bdock->DockClient(a);
    EXPECT_EQ(a->HostDockSite(), f.Bdock);
    EXPECT_TRUE(handleOf(f.Bdock)->isEnabled());
    // Fitted to the window's height less the 16 of its strip.
    EXPECT_EQ(f.Bdock->height(), 204);
    // A second window shares the panel without changing its height, 220 - 16 = 204 as before.
    f.Bdock->DockClient(b);
    EXPECT_EQ(f.Bdock->ClientCount(), 2);
    EXPECT_EQ(f.Bdock->height(), 204);

    // The floated window gets back the size it had before docking. The panel keeps its height
    // while b is still inside and shuts when b leaves too.
    f.FloatWindow(a);
    EXPECT_TRUE(a->isWindow());
    EXPECT_EQ(a->size(), QSize(300, 220));
    EXPECT_EQ(f.Bdock->height(), 204);
    f.FloatWindow(b);
    EXPECT_EQ(f.Bdock->height(), 8);
    EXPECT_FALSE(handleOf(f.Bdock)->isEnabled());

    // A window picked from a menu in a collapsed panel opens it to 100 pixels.
    f.Rdock->DockClient(a, -1, false);
    // The false given to DockClient keeps the panel shut although it now holds a window. In that
    // state it does not accept B; once the menu pick has opened it, it does.
    ASSERT_TRUE(f.Rdock->Collapsed());
    EXPECT_FALSE(f.DockModel().Accepts("Rdock", "B"));
    f.ShowWindowFromMenu(a);
    EXPECT_EQ(f.Rdock->width(), 100);
    EXPECT_TRUE(f.DockModel().Accepts("Rdock", "B"));
}

TEST_F(MainWindowLayout, DraggingASplitterBelowSixtyShutsThePanel)
{
    TForm1 &f = Shown();
    f.Tdock->DockClient(make("A"));
    ASSERT_GT(f.Tdock->height(), 100);
    QSplitterHandle *h = handleOf(f.Tdock);
    const QPoint grip(h->width() / 2, h->height() / 2);
    // The drag goes up by all but 50 pixels of the panel's height, so the size asked for is 50,
    // below the limit of 60, whatever the height was. A panel of 204 is dragged up by 154.
    const int lift = f.Tdock->height() - 50;
    QTest::mousePress(h, Qt::LeftButton, {}, grip);
    QTest::mouseMove(h, grip - QPoint(0, lift));
    QTest::mouseRelease(h, Qt::LeftButton, {}, grip - QPoint(0, lift));
    EXPECT_EQ(f.Tdock->height(), 8);
}

TEST_F(MainWindowLayout, OneAndSplitViewAndTheirProjectKeys)
{
    TForm1 &f = Shown();
    // The height of the second view while split, kept because switching to one view and back has
    // to return exactly to it.
    const int shown = f.WCDock2->height();
    ASSERT_GT(shown, 8);
    // The check marks are read after this signal, emitted by hand because the menu is not opened
    // here.
    emit f.SubMenu("Window1")->aboutToShow();
    EXPECT_TRUE(f.MenuItem("SplitWaveformView1")->isChecked());
    f.MenuItem("OneWaveformView1")->trigger();
    EXPECT_EQ(f.WCDock2->height(), 8);
    EXPECT_FALSE(f.BsplitWaves->isChecked());
    EXPECT_EQ(f.BsplitWaves->toolTip(), "Click for Split Waveform Window");
    emit f.SubMenu("Window1")->aboutToShow();
    EXPECT_TRUE(f.MenuItem("OneWaveformView1")->isChecked());
    f.MenuItem("SplitWaveformView1")->trigger();
    EXPECT_EQ(f.WCDock2->height(), shown);
    EXPECT_TRUE(f.BsplitWaves->isChecked());

    Tcfg cfg;
    f.MenuItem("OneWaveformView1")->trigger();
    f.SaveMainViewLayout(cfg);
    EXPECT_TRUE(cfg.ReadBool("OneWave", false));
    // The keys are saved while one view is shown. The second view is then 8 high, so the height
    // for the next split has to be kept under a key of its own.
    EXPECT_EQ(cfg.ReadInt64("LastSplitY", 0), shown);
    // Splits again before loading, so that the return to one view can come only from the keys.
    f.SplitWaveView();
    f.LoadMainViewLayout(cfg);
    EXPECT_EQ(f.WCDock2->height(), 8);
    f.SplitWaveView();
    EXPECT_EQ(f.WCDock2->height(), shown);

    // Without keys: one view, and the split height is half the waveform area.
    f.LoadMainViewLayout(Tcfg());
    EXPECT_EQ(f.WCDock2->height(), 8);
    EXPECT_EQ(f.LastSplitHeight, (f.WCpanel->height() - 8) / 2);
    // Damaged heights are limited to the waveform area.
    Tcfg bad;
    bad.AddBool("OneWave", false);
    bad.AddInt64("SplitY", -5000);
    f.LoadMainViewLayout(bad);
    // The 16 pixels are the 8 the first view keeps at least and the 8 of the splitter between the
    // views.
    EXPECT_LE(f.WCDock2->height(), f.WCpanel->height() - 16);
    EXPECT_GE(f.WCDock1->height(), 8);
}

// Split gives both views a usable height whatever height was stored: a stored height that
// would leave either view smaller splits the room in half.
TEST_F(MainWindowLayout, SplitGivesBothViewsAUsableHeight)
{
    // The arguments are the stored height and the room for both views. 200 of 500 leaves 300 and
    // is kept; 8 is too small itself, and 492 leaves 8 for the other view, so both become 250.
    // With 60 of 100 the other view would have 40, so the room is halved.
    EXPECT_EQ(UsableSplitHeight(200, 500), 200);
    EXPECT_EQ(UsableSplitHeight(8, 500), 250);
    EXPECT_EQ(UsableSplitHeight(492, 500), 250);
    EXPECT_EQ(UsableSplitHeight(60, 100), 50); // a small room: only halves are usable
    EXPECT_EQ(UsableSplitHeight(8, 100), 50);

    TForm1 &f = Shown();
    const int32_t room = f.WCpanel->height() - f.WCsplit->handleWidth();
    // Both halves must be able to reach the usable height, or the checks in the loop could not be
    // met.
    ASSERT_GT(room, 2 * UsableWaveViewHeight);
    // The two stored heights fail at opposite ends: 8 squeezes the second view, and room - 8
    // leaves 8 for the first.
    for (const int64_t splitY : {int64_t(8), int64_t(room - 8)}) {
        SCOPED_TRACE(splitY);
        Tcfg cfg;
        cfg.AddBool("OneWave", false);
        cfg.AddInt64("SplitY", splitY);
        cfg.AddInt64("LastSplitY", 8);
        f.LoadMainViewLayout(cfg);
        EXPECT_GE(f.WCDock1->height(), UsableWaveViewHeight);
        EXPECT_GE(f.WCDock2->height(), UsableWaveViewHeight);
        f.MenuItem("OneWaveformView1")->trigger();
        // Overwritten while one view is shown, so the bad height is met by the split command
        // itself and not by the loading code. It falls back to exactly half the room.
        f.LastSplitHeight = 8;
        f.MenuItem("SplitWaveformView1")->trigger();
        EXPECT_EQ(f.WCDock2->height(), room / 2);
        f.OneWaveView();
        // The opposite extreme, which would leave the first view nothing, is tried through the
        // toolbar button so that this way of splitting is covered as well.
        f.LastSplitHeight = room;
        f.BsplitWaves->click();
        EXPECT_TRUE(f.BsplitWaves->isChecked());
        EXPECT_GE(f.WCDock1->height(), UsableWaveViewHeight);
        EXPECT_GE(f.WCDock2->height(), UsableWaveViewHeight);
    }
}

TEST_F(MainWindowLayout, LinkingGroupsOneAndTwo)
{
    TForm1 &f = Shown();
    f.MainWaveView()->Setcentertime(12345);
    // Index 0 is group 1 and index 1 is group 2. The group's time is set to something other than
    // the main view's 12345, so that linking has a difference to remove.
    GetLinkGroup(0)->SetCenterTime(nullptr, false, 5);
    f.Blinkedwf->click();
    EXPECT_TRUE(f.WaveGroupsLinked);
    EXPECT_EQ(GetLinkGroup(0)->Partner(), GetLinkGroup(1));
    EXPECT_EQ(GetLinkGroup(1)->Partner(), GetLinkGroup(0));
    EXPECT_EQ(GetLinkGroup(0)->CenterTime(), f.MainWaveView()->centertime());
    EXPECT_EQ(f.Blinkedwf->toolTip(), "Unlink Waveform Views");
    // Read while the groups are linked; unlinking must leave group 2 at this time and not put back
    // an earlier one.
    const int64_t g2 = GetLinkGroup(1)->CenterTime();
    f.Blinkedwf->click();
    EXPECT_EQ(GetLinkGroup(0)->Partner(), nullptr);
    EXPECT_EQ(GetLinkGroup(1)->CenterTime(), g2);
    EXPECT_EQ(f.Blinkedwf->toolTip(), "Link Waveform Groups 1 and 2");
}

TEST_F(MainWindowLayout, PanelKeysRoundTripAndADamagedLayoutFallsBack)
{
    TForm1 &f = Shown();
    Panel *a = make("A");
    Panel *b = make("B");
    f.LDock->DockClient(a);
    f.LDock->DockClient(b);
    // A width set by hand differs from the one docking gives, so 250 after loading can only come
    // from the saved keys.
    f.SetPanelExtent(*f.LDock, 250);
    Tcfg left;
    f.SaveDockPanel("LDock", left);
    f.FloatWindow(a);
    f.FloatWindow(b);
    // With both windows floating the panel is shut, so the load has to dock them again in their
    // saved order as well as restore the width.
    ASSERT_EQ(f.LDock->width(), 8);

    ASSERT_TRUE(f.LoadDockPanel("LDock", left));
    EXPECT_EQ(f.LDock->Clients(), (QList<QWidget *>{a, b}));
    EXPECT_EQ(f.LDock->width(), 250);
    EXPECT_TRUE(handleOf(f.LDock)->isEnabled());

    // A width beyond the window is cut to what leaves the centre its 600 pixels.
    Tcfg wide = left;
    wide.SetInt64("panelwidth", 99999);
    ASSERT_TRUE(f.LoadDockPanel("LDock", wide));
    // Shown() makes the window 1200 wide, so the panel may take at most 600 of it.
    EXPECT_LE(f.LDock->width(), f.width() - 600);

    Tcfg broken;
    // A negative count makes this one section unusable, while the callback gives empty keys for
    // the others. The fallback leaves both windows floating and the panel shut, with a single
    // message for the whole load.
    broken.AddStr("DockCount", "-3");
    answer = mrOk;
    f.LoadDockPanels(
        [&](const QString &Section) { return Section == "LeftDockSite" ? broken : Tcfg(); });
    EXPECT_TRUE(a->isWindow());
    EXPECT_TRUE(b->isWindow());
    EXPECT_EQ(f.LDock->width(), 8);
    EXPECT_EQ(dialogTexts.size(), 1u);
}

TEST_F(MainWindowLayout, TheWheelGoesToTheFocusedWindowUnlessTheCaptureWindowIsLive)
{
    TForm1 &f = Shown();
    Panel *a = make("A");
    f.FocusMan()->SetFocused(a);
    // The event is sent to the main form and not to the panel, so what the panel records was
    // passed on by the form. A negative angle delta turns the wheel down, recorded as true.
    const auto wheel = [&](int Delta) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), {}, QPoint(0, Delta), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&f, &e);
    };
    wheel(-120);
    wheel(120);
    CaptureWindowLive = true;
    wheel(-120);
    EXPECT_EQ(a->wheel, (std::vector<bool>{true, false}));
}

TEST_F(MainWindowLayout, LayoutKeysTravelWithTheProject)
{
    TForm1 &f = Shown();
    ASSERT_FALSE(f.OpenProject(2));
    f.SetWaveGroupsLinked(true);
    f.OneWaveView();
    // Taken after switching to one view, so it is the height kept for the next split. The value 77
    // set after saving makes a missing restore visible.
    const int32_t split = f.LastSplitHeight;
    TProjectStore store(f);
    QString error, warning;
    const QString file = root + "/Documents/layout.kmdat";
    ASSERT_TRUE(store.Save(file, TProjectStore::Project, error)) << error.toStdString();
    f.SetWaveGroupsLinked(false);
    f.SplitWaveView();
    f.LastSplitHeight = 77;
    ASSERT_TRUE(store.Load(file, error, warning)) << error.toStdString();
    EXPECT_TRUE(f.WaveGroupsLinked);
    EXPECT_EQ(f.WCDock2->height(), 8);
    EXPECT_EQ(f.LastSplitHeight, split);
    EXPECT_TRUE(dialogTexts.isEmpty()); // a sound layout loads without a message
    EXPECT_EQ(f.Rdock->width(), 8);
}

// The main window's placement goes into the project's "MainWindow" section with the layout
// keys and comes back on loading; a file without it leaves the window where it is.
TEST_F(MainWindowLayout, WindowPlacementTravelsWithTheProject)
{
    // A fixed screen with a 40-pixel bar at the bottom makes the placement independent of the real
    // monitors. The source is set outside the form, so it is put back at the end.
    SetMonitorSource([] {
        return std::vector<TMonitorInfo>{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}};
    });
    TForm1 &f = Shown();
    ASSERT_FALSE(f.OpenProject(2));
    f.move(40, 50);
    f.resize(1100, 600);
    QCoreApplication::processEvents();
    const QRect placed = f.frameGeometry();

    Tcfg keys;
    f.SaveMainFormPos(keys);
    f.SaveMainViewLayout(keys);
    QStringList names;
    // Keeps the part before the first equals sign of each line. The comparison covers the order
    // too: the placement keys come first and the view keys after them.
    for (const QString &line : keys.Lines())
        names << line.section(u'=', 0, 0);
    EXPECT_EQ(names,
              (QStringList{"Infovalid", "Open", "Active", "State", "Left", "Top", "Width", "Height",
                           "width2", "height2", "OneWave", "LinkedWF", "SplitY", "LastSplitY"}));
    // The client's place and size.
    EXPECT_EQ(keys.ReadInt64("Width", 0), f.width());
    EXPECT_EQ(keys.ReadInt64("Left", 0), f.geometry().left());

    TProjectStore store(f);
    QString error, warning;
    const QString file = root + "/Documents/placed.kmdat";
    ASSERT_TRUE(store.Save(file, TProjectStore::Project, error)) << error.toStdString();
    // Moves and shrinks the window after saving, so that the matching frame below proves the load
    // put it back.
    f.move(300, 200);
    f.resize(980, 500);
    QCoreApplication::processEvents();
    ASSERT_TRUE(store.Load(file, error, warning)) << error.toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.frameGeometry(), placed);

    f.move(300, 200);
    QCoreApplication::processEvents();
    f.LoadMainFormPos(Tcfg());
    EXPECT_EQ(f.pos(), QPoint(300, 200));
    // A stored size below the window's minimum is raised to it.
    Tcfg small = keys;
    small.SetInt64("Width", 200);
    small.SetInt64("Height", 100);
    f.LoadMainFormPos(small);
    QCoreApplication::processEvents();
    EXPECT_GE(f.width(), MainFormMinWidth);
    EXPECT_GE(f.height(), MainFormMinHeight);
    SetMonitorSource({});
}

// A resize by the user marks the project modified; the placement a load applies does not.
TEST_F(MainWindowLayout, AResizedWindowIsAChangedViewButALoadedPlacementIsNot)
{
    TForm1 &f = Shown();
    ASSERT_FALSE(f.OpenProject(2));
    TProjectStore store(f);
    QString error, warning;
    const QString file = root + "/Documents/resized.kmdat";
    ASSERT_TRUE(store.Save(file, TProjectStore::Project, error)) << error.toStdString();
    Tick(40); // the opening's own requests, its delayed clear of the modified state among them
    // Starts from a known unmodified state, so that the flag checked below can only come from the
    // resize.
    f.SetModified(false);

    f.resize(1100, 640);
    QCoreApplication::processEvents();
    Tick(8);
    EXPECT_TRUE(f.Modified());

    // Reopening the project applies its placement, and the opening ends unmodified.
    f.resize(1000, 520);
    QCoreApplication::processEvents();
    f.SetModified(false);
    store.Install();
    // Here the file is loaded by OpenProject through ReopenFile, with the store installed first,
    // and not by a direct call to the store as in the tests above.
    f.ReopenFile = file;
    ASSERT_FALSE(f.OpenProject(6)) << dialogTexts.join(" | ").toStdString();
    QCoreApplication::processEvents();
    Tick(40);
    // Shows that the placement really was applied; without this, an unmodified project could just
    // mean that nothing had been resized.
    EXPECT_NE(f.size(), QSize(1000, 520));
    EXPECT_FALSE(f.Modified());
}

TEST_F(MainWindowLayout, TheWindowKeepsItsMinimumAndMovesByItsLogo)
{
    TForm1 &f = Shown();
    EXPECT_EQ(f.minimumSize(), QSize(MainFormMinWidth, MainFormMinHeight));
    // Both values are below the minimum, so width and height are each raised to it.
    f.resize(900, 400);
    EXPECT_EQ(f.size(), QSize(MainFormMinWidth, MainFormMinHeight));

    ASSERT_NE(f.kmlogobar, nullptr);
    f.move(100, 100);
    QCoreApplication::processEvents();
    const QPoint start = f.pos();
    // The local position is worked out afresh for each event, because the logo moves with the
    // window while the global pointer position is what the drag follows.
    const auto send = [&](QEvent::Type Type, QPoint Global, Qt::MouseButtons Buttons) {
        const QPointF local = f.kmlogobar->mapFromGlobal(Global);
        QMouseEvent e(Type, local, local, Global, Qt::LeftButton, Buttons, Qt::NoModifier);
        QApplication::sendEvent(f.kmlogobar, &e);
        QCoreApplication::processEvents();
    };
    // Taken once in screen coordinates, so the offsets count from the press and do not add up:
    // (10, 5) followed by (30, 20) moves the window by (30, 20), not by (40, 25).
    const QPoint grip = f.kmlogobar->mapToGlobal(f.kmlogobar->rect().center());
    // Moving without a press does nothing; a held drag follows the pointer step by step.
    send(QEvent::MouseMove, grip + QPoint(50, 50), Qt::NoButton);
    EXPECT_EQ(f.pos(), start);
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    send(QEvent::MouseMove, grip + QPoint(10, 5), Qt::LeftButton);
    send(QEvent::MouseMove, grip + QPoint(30, 20), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grip + QPoint(30, 20), Qt::NoButton);
    EXPECT_EQ(f.pos(), start + QPoint(30, 20));
    // After the release the same kind of movement must leave the window where it was dropped.
    send(QEvent::MouseMove, grip + QPoint(80, 80), Qt::NoButton);
    EXPECT_EQ(f.pos(), start + QPoint(30, 20));
}

} // namespace
} // namespace kel
