/*
 * Pins down the behaviour shared by dock windows: message numbers and routing, link groups, saved
 * settings, the window menu and the placement of the tool strip. A notification is built with
 * MakeMessage and handed to DispatchNotify, after which the spy window shows where it went:
 * received, schemes, others or nowhere. Link group tests go one step further and check which other
 * windows hear of a change. The message table and the tool strip geometry are plain data and
 * functions, so they are tested without a window. Global flags such as ProjectLoading and
 * CaptureProcessing steer several results and are switched on just around the call they concern.
 */
#include "windowfixture.h"

#include "core/cfgclass.h"
#include "windows/kmmessageroute.h"
#include "windows/toolstrip.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <set>

namespace kel::test {
namespace {

TEST(KmMessages, TableMapsEveryNameToItsNumber)
{
    const std::pair<const char *, uint32_t> expected[] = {
        {"WM_KM_CENTERTIME", 1124},       {"WM_KM_REFRESH", 1125},
        {"WM_KM_FOCUSCHANGED", 1126},     {"WM_KM_REBUILDSIGNALS", 1127},
        {"WM_KM_THEMECHANGED", 1128},     {"WM_KM_RESYNC", 1129},
        {"WM_KM_TIMERANGECHANGED", 1130}, {"WM_KM_SEARCHDONE", 1131},
        {"WM_KM_SEARCHEDITED", 1132},     {"WM_KM_SEARCHSELECTED", 1133},
        {"WM_KM_SEARCHDELETED", 1134},    {"WM_KM_SEARCHADDED", 1135},
        {"WM_KM_SEARCHLINKS", 1136},      {"WM_KM_MARKERSIGNAL", 1154},
        {"WM_KM_SHOWMARKERSIGNAL", 1155}, {"WM_KM_ACTIVEMARKER", 1156},
        {"WM_KM_SETROWHEIGHT", 1157},     {"WM_KM_VIEWSPANCHANGED", 1158},
        {"WM_KM_MOUSETIMECHANGED", 1159}, {"WM_KM_HOTSIGNALCHANGED", 1160},
        {"WM_KM_ROWHEIGHTSTEP", 1161},    {"WM_KM_DYNMEASURE", 1162},
        {"WM_KM_DYNMEASURELOCK", 1163},   {"WM_KM_DYNMEASURELOCKED", 1164},
        {"WM_KM_CHANNELLEVELS", 1224},    {"WM_KM_SETUPCHANGED", 1225},
        {"WM_KM_NEWCAPTURE", 1226},       {"WM_KM_CLEARRESULTS", 1227},
        {"WM_KM_DELETEIMAGE", 1324},      {"WM_KM_SIGNALEVENT", 1325},
    };
    // Has to hold before the loop, which indexes both tables by the length of expected.
    ASSERT_EQ(std::size(KmMessageTable), std::size(expected));
    // Compared position by position, so the order of the table is fixed too: a message inserted in
    // the middle fails here even when its number is right.
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_STREQ(KmMessageTable[i].Name, expected[i].first);
        EXPECT_EQ(KmMessageTable[i].Msg, expected[i].second);
        // WM_USER is 1024, so the lowest entry, 1124, sits exactly on this limit.
        EXPECT_EQ(KmMessageTable[i].Msg - WM_USER >= 100, true);
    }
    EXPECT_EQ(WM_KM_SEARCHLINKS, 0x470u);
    EXPECT_EQ(WM_KM_SIGNALEVENT, WM_USER + 301);
}

TEST(KmMessages, SixtyFourBitParametersTravelSplit)
{
    // The upper 32 bits travel in WParam and the lower 32 in LParam. For -2 these are 0xFFFFFFFF
    // and 0xFFFFFFFE, read as -1 and -2, so the sign survives the split.
    const TMessage m = MakeMessage(WM_KM_CENTERTIME, -2);
    EXPECT_EQ(m.WParam, -1);
    EXPECT_EQ(m.LParam, -2);
    // Splits into 0x12 and 0x3456789A, a value that would be cut short if one half were lost.
    EXPECT_EQ(MessageParam64(MakeMessage(1, 0x123456789ALL)), 0x123456789ALL);
}

using WindowBase = WindowFixture;

// Per message, with and without linkable and CaptureProcessing, what reaches HandleNotify
// and ApplyColorScheme.
TEST_F(WindowBase, RoutingMatrix)
{
    // Messages the base window has no route for; they are expected in others, whatever the two
    // flags say.
    const std::set<uint32_t> unrouted = {
        WM_KM_REBUILDSIGNALS, WM_KM_TIMERANGECHANGED, WM_KM_SHOWMARKERSIGNAL,
        WM_KM_ACTIVEMARKER,   WM_KM_SETROWHEIGHT,     WM_KM_ROWHEIGHTSTEP,
        WM_KM_CHANNELLEVELS,  WM_KM_SETUPCHANGED,     WM_KM_DELETEIMAGE};
    // These are dropped while a capture is being processed: they show up neither in received nor
    // in others.
    const std::set<uint32_t> blockedWhileCapturing = {WM_KM_MOUSETIMECHANGED,
                                                      WM_KM_HOTSIGNALCHANGED, WM_KM_DYNMEASURE};
    // The table has 30 entries and 9 of them are unrouted, which leaves 21 routes. A new message
    // needs either a route or a place in unrouted, or the sum no longer fits.
    EXPECT_EQ(BaseRoutes().size() + unrouted.size(), std::size(KmMessageTable));
    for (const TMessageName &entry : KmMessageTable) {
        for (bool linkable : {false, true}) {
            for (bool capturing : {false, true}) {
                SCOPED_TRACE(std::string(entry.Name) + (linkable ? " linkable" : "") +
                             (capturing ? " capturing" : ""));
                // A new window for each combination, so the counters start from zero.
                auto w = makeWindow<SpyWindow>();
                w->linkable = linkable;
                CaptureProcessing = capturing;
                TMessage m = MakeMessage(entry.Msg, 7);
                w->DispatchNotify(m);
                // The flag is global, so it goes off again before the checks and before the next
                // window is built.
                CaptureProcessing = false;
                const bool theme = entry.Msg == WM_KM_THEMECHANGED;
                // Works out the expected outcome from the rules. A theme change goes to
                // ApplyColorScheme instead of HandleNotify, and a centre time needs a linkable
                // window. WM_KM_DYNMEASURE during a capture, for example, leaves received, schemes
                // and others all empty.
                bool handled = !unrouted.count(entry.Msg) && !theme;
                if (entry.Msg == WM_KM_CENTERTIME && !linkable)
                    handled = false;
                if (capturing && blockedWhileCapturing.count(entry.Msg))
                    handled = false;
                EXPECT_EQ(w->received.size(), handled ? 1u : 0u);
                EXPECT_EQ(w->schemes, theme ? 1 : 0);
                EXPECT_EQ(w->others.size(), unrouted.count(entry.Msg) ? 1u : 0u);
                if (handled) {
                    EXPECT_EQ(MessageParam64(w->received[0]), 7);
                }
            }
        }
    }
}

TEST_F(WindowBase, CentreTimeReachesTheGroupOnceClampedAndRepeatsReachNobody)
{
    auto a = makeWindow<SpyWindow>();
    auto b = makeWindow<SpyWindow>();
    auto c = makeWindow<SpyWindow>();
    for (auto *w : {a.get(), b.get(), c.get()}) {
        w->linkable = true;
        w->SetFocusMan(focus.get());
    }
    a->SetLinkGroup(0);
    b->SetLinkGroup(0);
    c->SetLinkGroup(1); // another group hears nothing
    // Joining a group can itself send a focus message, so the records are emptied and the counts
    // below concern Setcentertime alone.
    for (auto *w : {a.get(), b.get(), c.get()})
        w->received.clear();

    // Beyond the limit on purpose: the group is told 151'200'000'000'000'001, while the sender
    // keeps the full value it was given. The clamping applies to the message, not to the window's
    // own state.
    a->Setcentertime(200'000'000'000'000'000LL);
    ASSERT_EQ(b->received.size(), 1u);
    EXPECT_EQ(b->received[0].Msg, WM_KM_CENTERTIME);
    EXPECT_EQ(MessageParam64(b->received[0]), 151'200'000'000'000'001LL);
    EXPECT_TRUE(a->received.empty()); // the sender is skipped
    EXPECT_TRUE(c->received.empty());
    EXPECT_EQ(a->centertime(), 200'000'000'000'000'000LL);

    // The value a already holds, although b was told a smaller one. It still counts as a repeat,
    // and b stays at one message.
    a->Setcentertime(200'000'000'000'000'000LL);
    EXPECT_EQ(b->received.size(), 1u);
}

TEST_F(WindowBase, SetLinkGroupMovesBetweenGroupsAndTellsTheFocusList)
{
    auto a = makeWindow<SpyWindow>();
    auto other = makeWindow<SpyWindow>();
    for (auto *w : {a.get(), other.get()})
        w->SetFocusMan(focus.get());
    a->SetLinkGroup(2); // not linkable: nothing
    EXPECT_EQ(a->LinkGroup(), -1);

    a->linkable = true;
    // A number no group here has, so told can become 2 through the hook alone.
    int told = -9;
    a->dolinkgroup = [&](int32_t g) { told = g; };
    a->SetLinkGroup(2);
    EXPECT_TRUE(LinkGroups[2]->Contains(a.get()));
    EXPECT_EQ(told, 2);
    EXPECT_EQ(focus->FocusedLinkGroup(), 2);
    // This window never joins a group, so the message reaches it through the focus list. One
    // message in total also shows that the refused call above sent nothing.
    ASSERT_EQ(other->received.size(), 1u);
    EXPECT_EQ(other->received[0].Msg, WM_KM_FOCUSCHANGED);
    EXPECT_TRUE(a->LinkHighlight());

    a->SetLinkGroup(0);
    EXPECT_FALSE(LinkGroups[2]->Contains(a.get()));
    EXPECT_TRUE(LinkGroups[0]->Contains(a.get()));

    // The lock refuses a change of group outright, and the window stays in group 0. It does not
    // keep a destroyed window in the list, as the reset below shows.
    a->SetLinkGroupLocked(true);
    a->SetLinkGroup(1);
    EXPECT_EQ(a->LinkGroup(), 0);

    a.reset(); // a window that goes leaves its group
    EXPECT_EQ(LinkGroups[0]->Count(), 0);
}

TEST_F(WindowBase, NeedRepaintIsIgnoredWhileAProjectLoads)
{
    auto w = makeWindow<SpyWindow>();
    // A request made during loading leaves neither the flag nor an invalidation behind; the one
    // invalidation counted at the end belongs to the second call.
    ProjectLoading = true;
    w->SetNeedRepaint(true);
    EXPECT_FALSE(w->NeedRepaint);
    EXPECT_EQ(w->invalidations, 0);
    ProjectLoading = false;
    w->SetNeedRepaint(true);
    EXPECT_TRUE(w->NeedRepaint);
    EXPECT_EQ(w->invalidations, 1);
}

TEST_F(WindowBase, PersistenceRoundTrip)
{
    auto w = makeWindow<SpyWindow>();
    w->linkable = true;
    // The last two arguments are bold and italic, in that order: this font reads back as italic
    // and not bold.
    w->SetWindowFont(QStringLiteral("Courier"), 11, false, true);
    w->Autobar = false;
    w->Baralign = 1;
    w->BarHide = true;
    w->ShowHints = false;
    w->SetLinkGroup(3);
    w->Setcentertime(-1234567890123LL);
    Tcfg cfg;
    w->SaveToCfg(cfg, QStringLiteral("Win0"));
    // The style is saved as a count followed by numbered entries. Italic alone gives a count of 1
    // and one entry, number 0, with the value 1.
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("Win0FontStylenum"), -1), 1);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("Win0FontStyle0"), -1), 1);
    EXPECT_EQ(cfg.ReadStr(QStringLiteral("Win0FontName"), {}), QStringLiteral("Courier"));
    EXPECT_FALSE(cfg.ReadBool(QStringLiteral("win0nohints"), true)); // names ignore case

    auto r = makeWindow<SpyWindow>();
    // Set by hand before loading, because a window that is not linkable is refused a group.
    r->linkable = true;
    r->LoadFromCfg(cfg, QStringLiteral("Win0"));
    EXPECT_TRUE(r->font().italic());
    EXPECT_FALSE(r->font().bold());
    EXPECT_EQ(r->font().pointSize(), 11);
    EXPECT_EQ(r->FontName(), QStringLiteral("Courier"));
    EXPECT_FALSE(r->Autobar);
    EXPECT_EQ(r->Baralign, 1);
    EXPECT_TRUE(r->BarHide);
    EXPECT_FALSE(r->ShowHints);
    EXPECT_EQ(r->LinkGroup(), 3);
    EXPECT_EQ(r->centertime(), -1234567890123LL);
    // The group number alone could be right without the window being in the list, so membership is
    // checked as well.
    EXPECT_TRUE(LinkGroups[3]->Contains(r.get()));

    // Missing keys: Arial 8, no style, hints shown, the tool strip visible.
    auto d = makeWindow<SpyWindow>();
    // Both settings start out opposite to their defaults, so the load has to write them and cannot
    // pass by leaving them alone.
    d->ShowHints = false;
    d->BarHide = true;
    d->LoadFromCfg(Tcfg(), QStringLiteral("X"));
    EXPECT_TRUE(d->ShowHints);
    EXPECT_FALSE(d->BarHide);
    EXPECT_EQ(d->FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(d->font().pointSize(), 8);
}

TEST_F(WindowBase, WindowMenuDependsOnNameLinkableAndLock)
{
    // The last three fields steer or describe the menu. link is true where linkable is set and
    // locked is not. undockDelete is false for the two names beginning with wavegridwin, whatever
    // follows, and decides about the delete item. fonts says whether a font hook is installed,
    // without which the font items stay hidden.
    struct Case
    {
        const char *name;
        bool linkable, locked, fonts, undockDelete, link;
    } cases[] = {
        {"wavegridwin", true, false, false, false, true},
        {"wavegridwin_1", true, true, true, false, false},
        {"Table1", false, false, false, true, false},
        {"Decode2", true, false, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = makeWindow<SpyWindow>();
        w->setObjectName(QString::fromLatin1(c.name));
        w->linkable = c.linkable;
        w->SetLinkGroupLocked(c.locked);
        if (c.fonts)
            w->onFontChange = [] {};
        // Item visibility is settled when the menu pops up, so name, flags and font hook have to
        // be in place before this call and the items are read after it.
        w->PopupMenu2Popup();
        EXPECT_EQ(w->FindMenuItem(QStringLiteral("DeleteWindow1"))->isVisible(), c.undockDelete);
        // Floating: Undock is never offered.
        EXPECT_FALSE(w->FindMenuItem(QStringLiteral("Undock1"))->isVisible());
        EXPECT_EQ(w->FindMenuItem(QStringLiteral("SelLinkGroup1"))->isVisible(), c.link);
        EXPECT_EQ(w->FindMenuItem(QStringLiteral("ChangeFont1"))->isVisible(), c.fonts);
        EXPECT_EQ(w->FindMenuItem(QStringLiteral("ResetFont1"))->isVisible(), c.fonts);
    }
}

TEST_F(WindowBase, DeleteWindowPostsAGuardedRequest)
{
    auto w = makeWindow<SpyWindow>();
    w->setObjectName(QStringLiteral("Table1"));
    w->DeleteWindow1Click();
    w.reset(); // the window goes before the dispatcher runs the request
    TRequerecord req;
    int32_t slot = -1;
    ASSERT_TRUE(FetchRequest(req, slot));
    EXPECT_EQ(req.Code, REQ_CLOSEWINDOW);
    // The text was put together when the request was posted, as it still names a window that no
    // longer exists. The object pointer, in contrast, has turned null.
    EXPECT_EQ(req.Text, QStringLiteral("Delete Table1"));
    EXPECT_EQ(req.Obj.data(), nullptr);
}

TEST_F(WindowBase, LinkPanelShowsTheGroupAndStaysClosedWhileLocked)
{
    auto w = makeWindow<SpyWindow>();
    w->linkable = true;
    w->UpdateLinkGroupPanel();
    // Without a group the panel shows an asterisk. A group is shown counting from one, so group 2
    // reads 3.
    EXPECT_EQ(w->PanLinkGroup->text(), QStringLiteral("*"));
    w->SetLinkGroup(2);
    w->UpdateLinkGroupPanel();
    EXPECT_EQ(w->PanLinkGroup->text(), QStringLiteral("3"));
    w->show();
    // Locking hides the selection picture and makes a click on the panel do nothing; unlocking
    // brings the click back without any other call.
    w->SetLinkGroupLocked(true);
    EXPECT_TRUE(w->ImageSelGroup->isHidden());
    w->PanLinkGroupClick();
    EXPECT_FALSE(w->PopupGroupMenu->isVisible());
    w->SetLinkGroupLocked(false);
    w->PanLinkGroupClick();
    EXPECT_TRUE(w->PopupGroupMenu->isVisible());
    w->PopupGroupMenu->hide();
}

TEST(ToolStrip, SideTable)
{
    struct Case
    {
        bool autobar;
        TAlign host;
        uint8_t baralign;
        int w, h;
        TAlign side;
    } cases[] = {
        {true, TAlign::alNone, 5, 500, 200, TAlign::alTop},      // wide: controls at the left
        {true, TAlign::alNone, 5, 300, 400, TAlign::alLeft},     // tall: controls at the top
        {true, TAlign::alBottom, 5, 300, 400, TAlign::alBottom}, // a bottom dock panel
        {true, TAlign::alClient, 3, 500, 200, TAlign::alLeft},   // manual code decides
        {false, TAlign::alTop, 3, 500, 200, TAlign::alLeft},
        {false, TAlign::alNone, 1, 300, 400, TAlign::alTop},
    };
    // With autobar on, a real dock side beats the shape: 300 by 400 gives alBottom in a bottom
    // panel but alLeft when floating. alClient is no such side, so the manual code decides, with 3
    // for left and 1 for top. With autobar off the code decides alone, and the fifth row comes out
    // as alLeft despite a host at the top and a wide shape.
    for (const Case &c : cases) {
        EXPECT_EQ(ChooseToolbarSide(c.autobar, c.host, c.baralign, c.w, c.h), c.side);
    }
    // The side is not where the controls end up: a strip at the bottom has its controls at the
    // left, one at the left has them at the top.
    EXPECT_TRUE(ControlsAtLeft(TAlign::alBottom));
    EXPECT_FALSE(ControlsAtLeft(TAlign::alLeft));
}

TEST(ToolStrip, FlowWrapsAtTheAvailableLength)
{
    const std::vector<QSize> sizes = {{10, 10}, {30, 30}, {30, 30}, {30, 30}};
    // True fills rows, false fills columns. The controls start at 0, 10 and 40; the fourth would
    // end at 100, so it opens a second row at 30, the height of the tallest control in the first.
    // Two rows of 30 give the extent of 60.
    const TToolFlow top = FlowToolControls(sizes, 75, true);
    EXPECT_EQ(top.Positions[1], QPoint(10, 0));
    EXPECT_EQ(top.Positions[2], QPoint(40, 0));
    EXPECT_EQ(top.Positions[3], QPoint(0, 30)); // 70 + 30 passes 75
    EXPECT_EQ(top.Extent, 60);
    const TToolFlow left = FlowToolControls(sizes, 75, false);
    EXPECT_EQ(left.Positions[3], QPoint(30, 0));
    EXPECT_EQ(left.Extent, 60);
    // An empty strip still has an extent of 1, not 0.
    EXPECT_EQ(FlowToolControls({}, 10, true).Extent, 1);
}

TEST_F(WindowBase, FloatingWindowPlacesItsControlsByShape)
{
    auto wide = makeWindow<SpyWindow>(500, 200);
    wide->show();
    EXPECT_TRUE(wide->ToolbarAtLeft());
    // There is one toolbar for both docks, and the layout moves it to the dock that suits the
    // shape. The dock left without it shrinks to a single pixel.
    EXPECT_EQ(wide->kmtoolbar->parentWidget(), wide->tooldockleft);
    EXPECT_GE(wide->tooldockleft->width(), 32);
    EXPECT_EQ(wide->tooldocktop->height(), 1);
    // The menu button starts 10 pixels along the strip, which is downwards here and to the right
    // in the tall window.
    EXPECT_EQ(wide->Bmenu->pos(), QPoint(0, 10));

    auto tall = makeWindow<SpyWindow>(300, 400);
    tall->show();
    EXPECT_FALSE(tall->ToolbarAtLeft());
    EXPECT_EQ(tall->kmtoolbar->parentWidget(), tall->tooldocktop);
    EXPECT_EQ(tall->Bmenu->pos(), QPoint(10, 0));
    EXPECT_EQ(tall->tooldocktop->height(), 32);
    EXPECT_GT(tall->ClientArea()->y(), 32);

    tall->HideToolbar1Click(); // only the show/hide picture stays
    EXPECT_TRUE(tall->Bmenu->isHidden());
    EXPECT_EQ(tall->tooldocktop->height(), 12);
    EXPECT_EQ(pending(REQ_VIEWCHANGED), 1);
}

TEST_F(WindowBase, NavigationKeysGoToTheHandlerOrAreDropped)
{
    auto w = makeWindow<SpyWindow>();
    // No handler is installed yet. The key must be accepted all the same, because Qt passes an
    // ignored key event on to the parent widget, which a docked window has.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(QApplication::sendEvent(w.get(), &down)); // dropped, but taken
    EXPECT_TRUE(down.isAccepted());

    int key = 0;
    Qt::KeyboardModifiers mods;
    w->OnNavigateKeyDown = [&](QWidget *, int &K, Qt::KeyboardModifiers M) {
        key = K;
        mods = M;
    };
    QKeyEvent pgup(QEvent::KeyPress, Qt::Key_PageUp, Qt::ShiftModifier);
    QApplication::sendEvent(w.get(), &pgup);
    EXPECT_EQ(key, int(Qt::Key_PageUp));
    EXPECT_EQ(mods, Qt::ShiftModifier);
}

TEST_F(WindowBase, RightPressOnTheMenuButtonSwallowsTheNextContextMenu)
{
    auto w = makeWindow<SpyWindow>();
    // The press sets a global flag that works once: the next context menu event uses it up and
    // opens no menu.
    w->BmenuMouseDown(Qt::RightButton);
    EXPECT_TRUE(SkipNextContextMenu);
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(w.get(), &e);
    EXPECT_FALSE(SkipNextContextMenu);
    EXPECT_FALSE(w->PopupMenu2->isVisible());
}

TEST_F(WindowBase, CaptionFromTitleAndNumber)
{
    auto w = makeWindow<SpyWindow>();
    w->Tag = 2;
    // An empty text builds the caption from class title and Tag. A given text, as further down,
    // replaces both, though Tag is still 2.
    w->SetWindowCaption({});
    EXPECT_EQ(w->windowTitle(), w->ClassTitle() + QStringLiteral(": 2"));
    EXPECT_EQ(w->Bmenu->toolTip(), QStringLiteral("Menu: ") + w->windowTitle());
    w->SetWindowCaption(QStringLiteral("Table: a,b"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Table: a,b"));
}

} // namespace
} // namespace kel::test
