/*
 * Checks the docking rules as plain calculations, without creating a window. The first tests call
 * free functions that turn points, sizes and alignments into drop zones, frame rectangles and
 * panel extents. The later ones run TDockModel through docking, undocking, acceptance, saving and
 * loading, with clients and sites known only by name. A site of 8 pixels counts as collapsed
 * throughout, and several rules depend on that. The expected numbers are worked out from the small
 * sizes given in each test.
 */
#include "core/cfgclass.h"
#include "windows/dockmodel.h"

#include <gtest/gtest.h>

namespace kel::test {
namespace {

// A 500 x 400 target: fifths are 100 x 80.
TEST(DockZones, ZoneAndRectangleOfEachPoint)
{
    // The points sit on the zone borders. Left covers x up to 99 and right starts at 400; both win
    // over top and bottom, so (99, 5) is left although it also lies in the top fifth. Top ends at
    // y 79 and bottom starts at 320, which leaves (100, 80) to (399, 319) as centre. A border zone
    // previews half of the target, the centre its middle three fifths.
    struct Case
    {
        QPoint P;
        bool CentreAlways, Fallback;
        int32_t Zone;
        QRect Rect;
    } cases[] = {
        {{10, 200}, false, false, dzLeft, QRect(0, 0, 250, 400)},
        {{99, 5}, false, false, dzLeft, QRect(0, 0, 250, 400)},
        {{400, 5}, false, false, dzRight, QRect(250, 0, 250, 400)},
        {{250, 79}, false, false, dzTop, QRect(0, 0, 500, 200)},
        {{250, 320}, false, false, dzBottom, QRect(0, 200, 500, 200)},
        {{100, 80}, false, false, dzCentre, QRect(100, 80, 300, 240)},
        {{399, 319}, false, false, dzCentre, QRect(100, 80, 300, 240)},
        // Outside the area: no zone, unless a flag makes it centre.
        {{-5, 200}, false, false, dzNone, QRect()},
        {{600, 200}, false, true, dzCentre, QRect(100, 80, 300, 240)},
        {{250, 450}, true, false, dzCentre, QRect(100, 80, 300, 240)},
        // The border zones stay what they are with both flags.
        {{10, 10}, true, true, dzLeft, QRect(0, 0, 250, 400)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.P.x()).arg(c.P.y()).toStdString());
        // New for each case, so no rectangle from the case before can make a check pass.
        QRect r;
        EXPECT_EQ(DropZoneAt(QSize(500, 400), c.P, c.CentreAlways, c.Fallback, r), c.Zone);
        EXPECT_EQ(r, c.Rect);
    }
}

// Sets just the three values that the rules under test look at. The name counts as well as the
// alignment: the WCDock sites follow rules of their own.
TDockSiteGeometry site(const char *Name, TAlign Align, QSize Size)
{
    TDockSiteGeometry g;
    g.Name = QLatin1String(Name);
    g.Align = Align;
    g.Size = Size;
    return g;
}

TEST(DockRules, AdjustDockRectTakesTheGrabberSpace)
{
    const QRect frame(0, 0, 200, 100);
    // The grabber takes 18 pixels: from the top in left and bottom sites (100 - 18 = 82), from the
    // left in top sites (200 - 18 = 182). Hidden titles give the whole frame, but not in a
    // collapsed site: at 8 pixels the left site still loses 18, now at its left side, and the
    // bottom site loses the same as with titles. The WCDock sites keep the full frame.
    struct Case
    {
        TDockSiteGeometry Site;
        bool HideTitles;
        QRect Expected;
    } cases[] = {
        {site("LDock", TAlign::alLeft, {200, 300}), false, QRect(0, 18, 200, 82)},
        {site("LDock", TAlign::alLeft, {200, 300}), true, frame},
        {site("LDock", TAlign::alLeft, {8, 300}), true, QRect(18, 0, 182, 100)},
        {site("Tdock", TAlign::alTop, {600, 100}), false, QRect(18, 0, 182, 100)},
        {site("Tdock", TAlign::alTop, {600, 100}), true, frame},
        {site("Bdock", TAlign::alBottom, {600, 8}), false, QRect(0, 18, 200, 82)},
        {site("Bdock", TAlign::alBottom, {600, 8}), true, QRect(0, 18, 200, 82)},
        {site("WCDock1", TAlign::alClient, {600, 8}), false, frame},
        {site("WCDock2", TAlign::alBottom, {600, 200}), false, frame},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Site.Name.toStdString() + (c.HideTitles ? " hidden" : ""));
        EXPECT_EQ(AdjustDockRect(c.Site, frame, c.HideTitles), c.Expected);
    }
    // The painted strip: vertical in top sites, horizontal elsewhere, none when hidden.
    const QRect f(0, 0, 200, 100);
    // The strip is 16 pixels thick within the 18 reserved, and its first 18 pixels are left free
    // in a top site.
    EXPECT_EQ(DockCaptionStrip(site("Tdock", TAlign::alTop, {600, 100}), f, false),
              QRect(0, 18, 16, 82));
    EXPECT_EQ(DockCaptionStrip(site("Rdock", TAlign::alRight, {300, 300}), f, false),
              QRect(0, 0, 182, 16));
    EXPECT_TRUE(DockCaptionStrip(site("Rdock", TAlign::alRight, {300, 300}), f, true).isEmpty());
    // In a collapsed site the whole frame serves as the strip, even with titles hidden.
    EXPECT_EQ(DockCaptionStrip(site("Rdock", TAlign::alRight, {8, 300}), f, true), f);
    // The button fills the 18 pixels that the horizontal strip leaves at its right end: 200 - 18 +
    // 1 = 183, one pixel in from the edges.
    EXPECT_EQ(DockCaptionButton(site("Rdock", TAlign::alRight, {300, 300}), f),
              QRect(183, 1, 16, 16));
}

TEST(DockRules, PositionDockRectHalvesOrStrips)
{
    const QRect drop(10, 20, 100, 60);
    const auto left = site("LDock", TAlign::alLeft, {200, 300});
    // With clients present, the drop rectangle is cut in half on the side given. The right half
    // starts at 10 + 50 = 60 and the bottom half at 20 + 30 = 50. Without a drop rectangle the
    // site's own area is halved, so 300 becomes 150.
    EXPECT_EQ(PositionDockRect(left, true, &drop, TAlign::alLeft), QRect(10, 20, 50, 60));
    EXPECT_EQ(PositionDockRect(left, true, &drop, TAlign::alRight), QRect(60, 20, 50, 60));
    EXPECT_EQ(PositionDockRect(left, true, &drop, TAlign::alBottom), QRect(10, 50, 100, 30));
    EXPECT_EQ(PositionDockRect(left, true, nullptr, TAlign::alTop), QRect(0, 0, 200, 150));
    // Empty sites: a 40-pixel strip along the inner edge.
    EXPECT_EQ(
        PositionDockRect(site("Tdock", TAlign::alTop, {600, 8}), false, nullptr, TAlign::alNone),
        QRect(0, 0, 600, 40));
    EXPECT_EQ(
        PositionDockRect(site("LDock", TAlign::alLeft, {8, 300}), false, nullptr, TAlign::alNone),
        QRect(0, 0, 40, 300));
    // Right and bottom panels grow towards the form, so the strip starts at -40 and also covers
    // the panel's own 8 pixels: 48 in all. Left and top strips start at 0 and are just 40.
    EXPECT_EQ(
        PositionDockRect(site("Rdock", TAlign::alRight, {8, 300}), false, nullptr, TAlign::alNone),
        QRect(-40, 0, 48, 300));
    EXPECT_EQ(
        PositionDockRect(site("Bdock", TAlign::alBottom, {600, 8}), false, nullptr, TAlign::alNone),
        QRect(0, -40, 600, 48));
    // A client-aligned site has no edge of its own. The last argument supplies one, and the result
    // equals that of the bottom site above.
    EXPECT_EQ(PositionDockRect(site("X", TAlign::alClient, {600, 8}), false, nullptr,
                               TAlign::alNone, TAlign::alBottom),
              QRect(0, -40, 600, 48));
}

TEST(DockRules, FitAndShrinkPanels)
{
    // One client: needed = 150 + 0 - 16 = 134 < half 300 and above the client height.
    EXPECT_EQ(FitPanelHeight(600, 8, 8, 0, 1, TAlign::alTop, 150), 134);
    // Too tall for half the room: half.
    EXPECT_EQ(FitPanelHeight(600, 8, 8, 0, 1, TAlign::alBottom, 400), 300);
    // -1 means that the panel keeps its size: height is not fitted for side panels, nor width for
    // top and bottom ones.
    EXPECT_EQ(FitPanelHeight(600, 8, 8, 0, 1, TAlign::alLeft, 150), -1);
    // Two clients: the panel's own height counts.
    EXPECT_EQ(FitPanelHeight(1000, 120, 120, 0, 2, TAlign::alTop, 150), 254);
    // The width is taken without the 16 pixels that the height loses: 200 stays 200, as half the
    // room is 500.
    EXPECT_EQ(FitPanelWidth(1000, 8, 8, 0, 1, TAlign::alRight, 200), 200);
    EXPECT_EQ(FitPanelWidth(1000, 8, 8, 0, 1, TAlign::alTop, 200), -1);

    const auto top = site("Tdock", TAlign::alTop, {600, 200});
    // A client across the whole width in a row of its own goes with its height.
    EXPECT_EQ(ShrinkPanelAfterUndock(top, QRect(18, 100, 582, 100), {QRect(18, 0, 300, 90)}), 100);
    // Here the neighbour stands beside the client and still needs the full height of 200, so the
    // panel does not shrink.
    EXPECT_EQ(ShrinkPanelAfterUndock(top, QRect(18, 0, 300, 200), {QRect(336, 0, 264, 200)}), -1);
}

TEST(DockModelTest, UndockingTheLastClientCollapsesThePanel)
{
    TDockModel m;
    m.AddSite("Bdock", TAlign::alBottom, {800, 8});
    m.AddSite("Rdock", TAlign::alRight, {8, 500});
    m.AddSite("WCDock2", TAlign::alBottom, {800, 200}, {8, 8}, false);
    // The -1 puts the client at the end of the site's list. The first client also turns the
    // splitter on.
    m.Dock("A", "Bdock", -1, 300);
    EXPECT_TRUE(m.Site("Bdock")->SplitterEnabled);
    m.Site("Bdock")->SetExtent(150);
    m.Dock("B", "Bdock", -1, 300);
    // With two clients the panel keeps its height.
    EXPECT_TRUE(m.Undock("A").Allow);
    EXPECT_EQ(m.Site("Bdock")->Extent(), 150);
    EXPECT_TRUE(m.Site("Bdock")->SplitterEnabled);
    // The answer tells the caller to disable the splitter, and the model has already done the same
    // to its own state. The panel drops from 150 to its minimum of 8 while its width of 800 stays.
    const TUndockDecision last = m.Undock("B");
    EXPECT_TRUE(last.Allow);
    EXPECT_TRUE(last.DisableSplitter);
    EXPECT_FALSE(m.Site("Bdock")->SplitterEnabled);
    EXPECT_EQ(m.Site("Bdock")->Geometry.Size, QSize(800, 8));
    EXPECT_TRUE(m.Site("Bdock")->Geometry.Collapsed());
    // A right panel collapses in width.
    m.Site("Rdock")->SetExtent(250);
    m.Dock("C", "Rdock");
    m.Undock("C");
    EXPECT_EQ(m.Site("Rdock")->Geometry.Size.width(), 8);
    // Docking moves a client out of its former site.
    m.Dock("D", "Rdock");
    // There is no Undock call in between: Dock itself removes the client from its old site, so a
    // name is in one site at a time.
    m.Dock("D", "Bdock");
    EXPECT_EQ(m.Site("Rdock")->Clients.size(), 0u);
    EXPECT_EQ(m.SiteOf("D"), m.Site("Bdock"));
}

TEST(DockModelTest, AcceptRules)
{
    TDockModel m;
    m.AddSite("Tdock", TAlign::alTop, {800, 8});
    m.AddSite("WCDock1", TAlign::alClient, {800, 400}, {8, 8}, false);
    m.AddSite("WCDock2", TAlign::alBottom, {800, 200}, {8, 8}, false);
    EXPECT_TRUE(m.Accepts("Tdock", "A"));  // empty: always
    // Docking alone does not open the panel. It stays at 8 pixels and refuses further clients
    // until SetExtent gives it room.
    m.Dock("A", "Tdock");                  // still collapsed at 8
    EXPECT_FALSE(m.Accepts("Tdock", "B")); // collapsed with clients
    m.Site("Tdock")->SetExtent(120);
    EXPECT_TRUE(m.Accepts("Tdock", "B"));
    // WCDock1 takes wavegridwin and refuses A although it is empty, so the rule for empty sites
    // does not hold here. An unknown site name gives false.
    EXPECT_TRUE(m.Accepts("WCDock1", "wavegridwin"));
    EXPECT_FALSE(m.Accepts("WCDock2", "wavegridwin"));
    EXPECT_FALSE(m.Accepts("WCDock1", "A"));
    EXPECT_FALSE(m.Accepts("Nowhere", "A"));
}

TEST(DockModelTest, SitesRoundTripAndDamagedLayoutsAreRefused)
{
    TDockModel m;
    m.AddSite("LDock", TAlign::alLeft, {8, 600});
    m.AddSite("Tdock", TAlign::alTop, {900, 8});
    m.Dock("TableForm1", "LDock", -1, 200);
    m.Dock("Statuswin", "LDock", -1, 380);
    m.Site("LDock")->SetExtent(240);
    Tcfg cfg;
    m.SaveSite("LDock", cfg);

    TDockModel back;
    back.AddSite("LDock", TAlign::alLeft, {8, 600});
    back.AddSite("Tdock", TAlign::alTop, {900, 8});
    // Statuswin starts in another site, so that loading LDock has to fetch it from there and not
    // list it twice.
    back.Dock("Statuswin", "Tdock");
    // Tells LoadSite which names can be docked; here all but "Gone".
    const auto known = [](const QString &N) { return N != QLatin1String("Gone"); };
    ASSERT_TRUE(back.LoadSite("LDock", cfg, 500, known));
    const TDockSiteState &l = *back.Site("LDock");
    ASSERT_EQ(l.Clients.size(), 2u);
    EXPECT_EQ(l.Clients[0].Name, "TableForm1");
    // Each client's own extent is saved along with the order, besides the panel width of 240.
    EXPECT_EQ(l.Clients[1].Extent, 380);
    EXPECT_EQ(l.Geometry.Size.width(), 240);
    EXPECT_TRUE(l.SplitterEnabled);
    EXPECT_TRUE(back.Site("Tdock")->Clients.empty()); // moved over

    // Sizes are limited to the window; unknown names are skipped.
    Tcfg big;
    // Far above the limit of 500 passed to LoadSite, so the width ends at 500. Loading replaces
    // the client list: the two clients from before give way to the one known name.
    big.AddInt64("panelwidth", 99999);
    big.AddInt64("DockCount", 2);
    big.AddStr("DockClient0", "Gone");
    big.AddStr("DockClient1", "TableForm1");
    ASSERT_TRUE(back.LoadSite("LDock", big, 500, known));
    EXPECT_EQ(back.Site("LDock")->Geometry.Size.width(), 500);
    EXPECT_EQ(back.Site("LDock")->Clients.size(), 1u);

    // Damaged: nothing changes.
    for (const char *count : {"-1", "100000"}) {
        Tcfg bad;
        // Neither a negative count nor one as large as 100000 is accepted, and LoadSite reports
        // false.
        bad.AddStr("DockCount", QLatin1String(count));
        EXPECT_FALSE(back.LoadSite("LDock", bad, 500, known));
    }
    Tcfg hole;
    // The count promises two clients but the second name is missing. Unlike an unknown name, which
    // is skipped, this refuses the whole layout, and the single client and the width of 500 from
    // the last good load remain.
    hole.AddInt64("DockCount", 2);
    hole.AddStr("DockClient0", "TableForm1");
    EXPECT_FALSE(back.LoadSite("LDock", hole, 500, known));
    EXPECT_EQ(back.Site("LDock")->Clients.size(), 1u);
    EXPECT_EQ(back.Site("LDock")->Geometry.Size.width(), 500);
}

} // namespace
} // namespace kel::test
