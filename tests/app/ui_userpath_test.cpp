#include "appfixture.h"

#include "app/projectstore.h"
#include "core/canvas.h"
#include "coreui/formpos.h"
#include "signals/marker.h"
#include "signals/sigman.h"
#include "windows/WinManClass.h"
#include "windows/docksite.h"
#include "windows/kmdockwin.h"
#include "windows/markerwin.h"
#include "windows/thememenustyle.h"

#include <QAction>
#include <QFontMetricsF>
#include <QMenu>
#include <QPointer>
#include <QTest>

namespace kel::test {
namespace {

using MainUiUserPath = AppFixture;

TEST_F(MainUiUserPath, ThemedMenuItemsGetTheirOwnWidthBeforeTheMenuShows)
{
    // Items of very different widths; each is as wide as the widest needs and as tall as
    // its own kind, the first time the menu is laid out.
    QMenu menu;
    QAction *title = menu.addAction(QStringLiteral("Open New Feature Window Menu"));
    MakeMenuTitle(title);
    menu.addAction(QStringLiteral("A"));
    QAction *wide = menu.addAction(QStringLiteral("&Getting Started Hints and a long tail"));
    menu.addSeparator();
    QAction *bus = menu.addAction(QStringLiteral("Data\t| Bus"));
    SetMenuItemHandlers(bus, {&MenuItemDrawTheme, &MenuItemMeasure});
    ApplyThemedMenu(&menu);
    menu.ensurePolished();
    const QSize hint = menu.sizeHint();

    QImage scratch(1, 1, QImage::Format_RGB32);
    TCanvas canvas(&scratch);
    int needed = 0, height = 0;
    for (QAction *a : menu.actions()) {
        int w = 0, h = 0;
        (a == title ? MenuCaption1MeasureItem : MenuItemMeasure)(&canvas, a, w, h);
        SCOPED_TRACE(a->text().toStdString());
        EXPECT_EQ(menu.actionGeometry(a).height(), h);
        needed = std::max(needed, w);
        height += h;
    }
    EXPECT_GE(menu.actionGeometry(wide).width(), needed);
    // The widest caption fits its text box (glyph column at the left, 20 px at the right)
    // without being elided.
    const QFontMetricsF fm(MakeFont(QStringLiteral("Arial"), 9), &scratch);
    EXPECT_LE(fm.horizontalAdvance(StripMnemonic(wide->text())),
              menu.actionGeometry(wide).width() - 60);
    EXPECT_EQ(menu.actionGeometry(bus).width(), menu.actionGeometry(wide).width());
    EXPECT_LE(hint.height(), height + 2);
    // No extra column for the text after a tab: the painters draw it inside the item.
    EXPECT_LT(hint.width(), needed + 40);
    // The right-hand "(Bus)" part has room beside the name.
    int w = 0, h = 0;
    MenuItemMeasure(&canvas, bus, w, h);
    canvas.Font = MakeFont(QStringLiteral("Arial"), 9);
    EXPECT_GT(w, canvas.TextWidth(QStringLiteral("Data")) +
                     canvas.TextWidth(QStringLiteral("( Bus)")) + 40);
}

TEST_F(MainUiUserPath, TheCaptionButtonOfADockedWindowClosesIt)
{
    TForm1 &f = Form();
    f.resize(1000, 700);
    f.show();
    QPointer<QWidget> w = f.WinMan()->CreateWindowByName(QStringLiteral("Tstatuswin"));
    ASSERT_TRUE(w);
    const int before = f.WinMan()->Count();
    f.Rdock->DockClient(w);
    TDockFrame *frame = f.Rdock->FrameOf(w);
    ASSERT_NE(frame, nullptr);
    frame->resize(300, 200);
    const QRect button = frame->CaptionButton();
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(frame, Qt::LeftButton, {}, button.center());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(f.WinMan()->Count(), before - 1);
    EXPECT_EQ(f.Rdock->FrameOf(w), nullptr);
}

TEST_F(MainUiUserPath, FloatingWindowsAreToolWindowsOfTheMainForm)
{
    TForm1 &f = Form();
    f.show();
    emit f.SubMenu("Window1")->aboutToShow();
    f.MenuItem("Status1")->trigger();
    QWidget *w = f.WinMan()->Windows().back();
    ASSERT_NE(w, nullptr);
    const auto owned = [&f](QWidget *W) {
        return W->isWindow() && W->windowType() == Qt::Tool && W->parentWidget() == &f;
    };
    EXPECT_TRUE(owned(w));
    // Docked, then floated again from its site.
    f.Rdock->DockClient(w);
    ASSERT_FALSE(w->isWindow());
    ASSERT_TRUE(FloatFromSite(w));
    EXPECT_TRUE(owned(w));
}

TEST_F(MainUiUserPath, AReopenedMarkerDeltaWindowShowsAndFollowsItsPair)
{
    TForm1 &f = Form();
    ASSERT_FALSE(f.OpenProject(2));
    f.show();
    auto *w = dynamic_cast<Tmarkertimewin *>(
        f.WinMan()->CreateWindowByName(QStringLiteral("Tmarkertimewin")));
    ASSERT_NE(w, nullptr);
    w->show();
    f.Markers()->PlaceMarker(1, true, true, 5000);
    ASSERT_TRUE(w->AddPair(0, 1));
    TProjectStore store(f);
    QString error, warning;
    const QString file = root + "/Documents/m.kmdat";
    ASSERT_TRUE(store.Save(file, TProjectStore::Project, error)) << error.toStdString();
    ASSERT_TRUE(store.Load(file, error, warning)) << error.toStdString();

    Tmarkertimewin *again = nullptr;
    for (QWidget *x : f.WinMan()->Windows())
        if (auto *m = dynamic_cast<Tmarkertimewin *>(x))
            again = m;
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Pairs().size(), 1u);
    EXPECT_EQ(again->PairTime(0), 5000);
    // The delta follows the marker.
    f.Markers()->PlaceMarker(1, true, true, 7000);
    QCoreApplication::sendPostedEvents();
    again->grab();
    EXPECT_EQ(again->PairTime(0), 7000);
    // The row has room for its time after the two marker boxes.
    EXPECT_GE(again->Columns[0].width, 6 * again->ColUnit + 60);
}

TEST_F(MainUiUserPath, FitScreenWidthAndHeightKeepTheFrameOnTheWorkArea)
{
    const QRect work(0, 0, 1280, 800);
    SetMonitorSource([work] { return std::vector<TMonitorInfo>{{work, work}}; });
    TForm1 &f = Form();
    f.setGeometry(100, 100, 900, 600);
    f.show();
    f.MenuItem("FitScreenHeight1")->trigger();
    EXPECT_EQ(f.frameGeometry().top(), work.top());
    EXPECT_EQ(f.frameGeometry().bottom(), work.bottom());
    f.MenuItem("FitScreenWidth1")->trigger();
    EXPECT_EQ(f.frameGeometry(), work);
    SetMonitorSource({});
}

TEST_F(MainUiUserPath, ANewWindowOpensInsideTheWorkArea)
{
    const QRect work(0, 0, 1280, 800);
    SetMonitorSource([work] { return std::vector<TMonitorInfo>{{work, work}}; });
    TForm1 &f = Form();
    f.setGeometry(100, 100, 900, 600);
    f.show();
    f.WinMan()->CursorPos = [] { return QPoint(1270, 795); };
    emit f.SubMenu("Window1")->aboutToShow();
    f.MenuItem("Status1")->trigger();
    QWidget *w = f.WinMan()->Windows().back();
    SetMonitorSource({});
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(work.contains(w->frameGeometry()))
        << w->frameGeometry().x() << "," << w->frameGeometry().y();
}

} // namespace
} // namespace kel::test
