#include "dockfixture.h"

#include "core/cfgclass.h"
#include "core/tcolor.h"

#include <QAction>
#include <QTabWidget>

namespace kel::test {
namespace {

class TabWindows : public DockFixture
{
protected:
    Pane *pane(const char *Name) { return DockFixture::pane(Name, QRect(100, 100, 400, 300)); }
    static void turn()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QPoint centre() { return QPoint(200, 150); }
    int tabWindows() const
    {
        int n = 0;
        for (const auto &w : wm->Windows())
            n += qobject_cast<TTabForm *>(w.data()) != nullptr;
        return n;
    }
};

TEST_F(TabWindows, MenuRulesOfPositionAndStyle)
{
    TTabForm tab;
    struct Case
    {
        const char *Step;
        std::function<void()> Do;
        bool Left, Bottom, Right, Buttons, Flat, Rows, Multi;
    } cases[] = {
        {"Left", [&] { tab.MenuItem("Left1")->trigger(); }, true, true, true, false, false, false,
         true},
        {"Top", [&] { tab.MenuItem("Top1")->trigger(); }, true, true, true, true, true, true, true},
        {"Buttons", [&] { tab.MenuItem("Buttons1")->trigger(); }, false, false, false, true, true,
         true, true},
        {"Tabs", [&] { tab.MenuItem("abs1")->trigger(); }, true, true, true, true, true, true,
         true},
        {"Bottom", [&] { tab.MenuItem("Bottom1")->trigger(); }, true, true, true, false, false,
         true, true},
        {"Single", [&] { tab.MenuItem("Single1")->trigger(); }, true, true, true, false, false,
         true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Step);
        c.Do();
        EXPECT_EQ(tab.MenuItem("Left1")->isEnabled(), c.Left);
        EXPECT_EQ(tab.MenuItem("Bottom1")->isEnabled(), c.Bottom);
        EXPECT_EQ(tab.MenuItem("Right1")->isEnabled(), c.Right);
        EXPECT_EQ(tab.MenuItem("Buttons1")->isEnabled(), c.Buttons);
        EXPECT_EQ(tab.MenuItem("Flat1")->isEnabled(), c.Flat);
        EXPECT_EQ(tab.MenuItem("tabRows1")->isEnabled(), c.Rows);
        EXPECT_EQ(tab.MultiLine(), c.Multi);
        EXPECT_EQ(tab.MenuItem("Mutiple1")->isChecked(), c.Multi);
    }
    tab.PopTabMenu1Popup();
    EXPECT_FALSE(tab.MenuItem("Undock1")->isEnabled());
}

TEST_F(TabWindows, ThemeChangesReachTabWindows)
{
    auto *tab = wm->CreateWindow<TTabForm>();
    const QColor before = tab->palette().color(QPalette::Window);
    const int32_t was = CurrentTheme;
    for (int32_t t = 0; t < ThemeCount && CurrentTheme == was; ++t)
        if (GetThemeColorOf(t, tciWindow) != GetThemeColorOf(was, tciWindow))
            CurrentTheme = t;
    ASSERT_NE(CurrentTheme, was);
    wm->BroadcastColorScheme();
    EXPECT_EQ(tab->palette().color(QPalette::Window), ToQColor(GetThemeColor(tciWindow)));
    EXPECT_NE(tab->palette().color(QPalette::Window), before);
}

TEST_F(TabWindows, DropOntoTheCentreMakesARegisteredTabWindowThatCountsItsChanges)
{
    Pane *a = pane("A");
    Pane *b = pane("B");
    EXPECT_EQ(DockOntoWindow(b, *a, QPoint(10, 150), *wm), nullptr); // left fifth
    TTabForm *tab = DockOntoWindow(b, *a, centre(), *wm);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(wm->IsRegistered(tab));
    EXPECT_EQ(tab->Pages(), (QList<QWidget *>{a, b}));
    EXPECT_EQ(tab->windowTitle(), "A,B");
    EXPECT_TRUE(a->IsDocked());
    EXPECT_EQ(TabWindowOf(b), tab);
    // Made by a drop: its layout changes mark the project modified.
    ResetRequestQueue();
    tab->MenuItem("Left1")->trigger();
    EXPECT_GE(pending(REQ_VIEWCHANGED), 1);

    // A third window goes onto the tab window as a page.
    Pane *c = pane("C");
    EXPECT_TRUE(DockOntoTabWindow(c, *tab, QPoint(tab->width() / 2, tab->height() / 2)));
    EXPECT_EQ(tab->PageCount(), 3);
}

TEST_F(TabWindows, ADockedTargetIsReplacedByTheTabWindow)
{
    TDockModel model;
    QWidget form;
    TDockSite site(model, "Rdock", "Right Dock", TAlign::alRight, true, &form);
    form.resize(800, 600);
    site.resize(300, 600);
    form.show();
    Pane *a = pane("A");
    Pane *b = pane("B");
    site.DockClient(a);
    TTabForm *tab = DockOntoWindow(b, *a, centre(), *wm);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(site.Clients(), QList<QWidget *>{tab});
    EXPECT_EQ(model.Site("Rdock")->Clients.front().Name, tab->objectName());
    EXPECT_EQ(tab->Pages(), (QList<QWidget *>{a, b}));

    // Closing it with two pages floats it; with one left the page takes its place.
    tab->close();
    turn();
    ASSERT_TRUE(tab->isWindow());
    site.DockClient(tab);
    tab->TakePage(b);
    b->setParent(nullptr);
    QPointer<TTabForm> guard(tab);
    turn(); // the close posted when one page would remain
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(site.Clients(), QList<QWidget *>{a});
    delete b;
}

TEST_F(TabWindows, ATabWindowDroppedOnAnotherHandsOverItsPages)
{
    TTabForm *one = DockOntoWindow(pane("B"), *pane("A"), centre(), *wm);
    TTabForm *two = DockOntoWindow(pane("D"), *pane("C"), centre(), *wm);
    ASSERT_TRUE(one && two);
    QPointer<TTabForm> gone(two);
    EXPECT_TRUE(DockOntoTabWindow(two, *one, QPoint(one->width() / 2, one->height() / 2)));
    EXPECT_EQ(one->PageCount(), 4);
    turn();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(tabWindows(), 1);
    EXPECT_FALSE(TTabForm::MovingTabs);
}

TEST_F(TabWindows, CloseRulesOfFloatingTabWindows)
{
    // The second-to-last page leaving closes the tab window; the last page floats.
    Pane *a = pane("A");
    Pane *b = pane("B");
    QPointer<TTabForm> tab(DockOntoWindow(b, *a, centre(), *wm));
    tab->TakePage(b);
    b->setParent(owner.get(), Qt::Window);
    turn();
    EXPECT_TRUE(tab.isNull());
    EXPECT_TRUE(a->isWindow());
    EXPECT_TRUE(a->isVisible());

    // Closing one with three pages closes all three.
    QPointer<Pane> x = pane("X"), y = pane("Y"), z = pane("Z");
    QPointer<TTabForm> three(DockOntoWindow(y, *x, centre(), *wm));
    DockOntoTabWindow(z, *three, QPoint(three->width() / 2, three->height() / 2));
    three->close();
    turn();
    EXPECT_TRUE(three.isNull());
    EXPECT_TRUE(x.isNull() && y.isNull() && z.isNull());
}

TEST_F(TabWindows, LayoutRoundTripSkipsPagesThatAreGone)
{
    Pane *a = pane("A");
    Pane *b = pane("B");
    Pane *c = pane("C");
    TTabForm *tab = DockOntoWindow(b, *a, centre(), *wm);
    DockOntoTabWindow(c, *tab, QPoint(tab->width() / 2, tab->height() / 2));
    tab->SetTabPosition(3);
    Tcfg cfg;
    tab->SaveLayout(cfg, "Win0");
    EXPECT_EQ(cfg.ReadInt64("Win0controlcount", 0), 3);
    EXPECT_EQ(cfg.ReadStr("Win0ClientName1", ""), "B");

    tab->BeginMoveTabs();
    for (QWidget *w : tab->Pages()) {
        tab->TakePage(w);
        w->setParent(owner.get(), Qt::Window);
    }
    tab->EndMoveTabs();
    delete b; // "ClientName1" names no window now
    auto *back = wm->CreateWindow<TTabForm>();
    back->LoadLayout(cfg, "Win0");
    EXPECT_EQ(back->Pages(), (QList<QWidget *>{a, c}));
    EXPECT_EQ(back->TabPosition(), 3);
    EXPECT_TRUE(back->MultiLine());
    EXPECT_FALSE(back->Restoring);
}

} // namespace
} // namespace kel::test
