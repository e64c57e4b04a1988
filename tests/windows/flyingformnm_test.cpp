/*
 * Checks the geometry of fly-out pop-ups as plain functions first, then on live forms.
 * PlaceFlyPopup turns a target point, a size and a preferred side into bounds and the side used;
 * FlyBalloonOutline gives the balloon shape for such a side. The fixture replaces the monitor list
 * and the polling hooks, so that showing, closing and dragging do not depend on real screens or
 * hardware. A form is created, shown with PopupAt, and ends either by delete or by its own
 * deferred deletion after closing.
 */
#include "windows/flyingformnm.h"

#include "core/shellglobals.h"
#include "coreui/formpos.h"
#include "coreui/themebutton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace kel {
namespace {

// The point, width and preferred side go in; Bounds, Side and Fitted must come out. Fitted is
// false when no side had room and the bounds are just the last attempt.
struct PlaceCase
{
    const char *Name;
    int32_t X, Y, W, Preferred;
    TFlyRect Bounds;
    int32_t Side;
    bool Fitted;
};

// Work area 1000 x 800, pop-ups 100 high, margin 10, gap 4.
TEST(FlyPopupPlacement, TriesTheSidesInOrderFromThePreferredOne)
{
    const TFlyRect area{0, 0, 1000, 800};
    // Right and Bottom are exclusive, so 105 to 305 is a width of 200. Right of x = 100 the left
    // edge is 100 + 4 + 1 = 105. At x = 900 the pop-up would end at 1105, past 1000, so another
    // side is tried; above comes before left there, although left (695 to 895) would fit too.
    const PlaceCase cases[] = {
        {"right fits", 100, 400, 200, flyRight, {105, 349, 305, 449}, flyRight, true},
        {"near the right edge: above, centred and pushed in",
         900,
         400,
         200,
         flyRight,
         {799, 295, 999, 395},
         flyAbove,
         true},
        {"near the top: pulled down, tail at the point",
         100,
         20,
         200,
         flyRight,
         {105, 1, 305, 101},
         flyRight,
         true},
        {"below right from its corner",
         100,
         100,
         200,
         flyBelowRight,
         {104, 104, 304, 204},
         flyBelowRight,
         true},
        {"left of a point at the right edge",
         990,
         400,
         200,
         flyLeft,
         {785, 350, 985, 450},
         flyLeft,
         true},
        {"larger than every region: the last side tried",
         100,
         400,
         2000,
         flyRight,
         {104, 404, 2104, 504},
         flyBelowRight,
         false},
    };
    for (const PlaceCase &c : cases) {
        const TFlyPlacement p = PlaceFlyPopup(area, c.X, c.Y, c.W, 100, c.Preferred, 4, 10);
        EXPECT_EQ(p.Bounds, c.Bounds) << c.Name << " got " << p.Bounds.Left << "," << p.Bounds.Top
                                      << "," << p.Bounds.Right << "," << p.Bounds.Bottom;
        EXPECT_EQ(p.Side, c.Side) << c.Name;
        EXPECT_EQ(p.Fitted, c.Fitted) << c.Name;
    }
}

TEST(FlyPopupPlacement, BalloonOutlinePointsAtTheTarget)
{
    // Right of the point: the tip on the left edge at the tail height, the body inset by m.
    const TFlyOutline right = FlyBalloonOutline(flyRight, 200, 100, 10, 51);
    const TFlyOutline wantRight = {QPoint(0, 51),   QPoint(10, 46), QPoint(10, 10), QPoint(190, 10),
                                   QPoint(190, 90), QPoint(10, 90), QPoint(10, 56)};
    EXPECT_EQ(right, wantRight);
    // Below right: the top-left corner is cut by the tail and the tip repeated.
    const TFlyOutline corner = FlyBalloonOutline(flyBelowRight, 200, 100, 10, 0);
    const TFlyOutline wantCorner = {QPoint(0, 0),    QPoint(20, 10), QPoint(190, 10),
                                    QPoint(190, 90), QPoint(10, 90), QPoint(10, 20),
                                    QPoint(0, 0)};
    EXPECT_EQ(corner, wantCorner);
}

class FlyFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two monitors side by side, the second starting at x = 1000, so a point's x alone decides
        // which one applies.
        SetMonitorSource([] {
            return std::vector<TMonitorInfo>{{QRect(0, 0, 1000, 800), QRect(0, 0, 1000, 760)},
                                             {QRect(1000, 0, 800, 600), QRect(1000, 0, 800, 600)}};
        });
        FlyPollingHooks.Suspend = [this] { ++suspends; };
        FlyPollingHooks.Resume = [this] { ++resumes; };
        savedReady = HardwareReady;
    }
    // The hooks capture this fixture and must be cleared before it is destroyed. The monitor
    // source and HardwareReady are global too and would otherwise carry over into later tests.
    void TearDown() override
    {
        SetMonitorSource(nullptr);
        FlyPollingHooks = {};
        HardwareReady = savedReady;
    }
    // deleteLater normally waits for an event loop; this delivers the pending deletions at once.
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    int suspends = 0, resumes = 0;
    bool savedReady = false;
};

TEST_F(FlyFormTest, PopupSizesToContentAndPlacesOnTheMonitorOfThePoint)
{
    QPointer<TFlyFormNM> form = new TFlyFormNM;
    // PopupAt treats the current size as the content size, so it has to be set first.
    form->resize(120, 60);
    form->PopupAt(flyRight, 1500, 4, 300);
    // Content 120 x 60 plus margins, padding and the close button.
    EXPECT_EQ(form->width(), 120 + 20 + 16);
    EXPECT_EQ(form->height(), 18 + 60 + 20 + 16);
    // x = 1500 lies on the second monitor; with a width of 156 the pop-up ends at 1661, inside
    // that monitor's right edge at 1800.
    EXPECT_EQ(form->PlacedBounds.Left, 1505);
    EXPECT_EQ(form->geometry().topLeft(), QPoint(1505, form->PlacedBounds.Top));
    EXPECT_EQ(form->PreferredSide, flyRight);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("NOTE:"));
    EXPECT_TRUE(form->isVisible());
    delete form;
}

TEST_F(FlyFormTest, EscapeClosesOnceAndResumesWhatWasSuspended)
{
    struct Case
    {
        const char *Name;
        bool ReadyAtShow, ReadyAtClose;
        int Suspends, Resumes;
    };
    // Resuming follows what was done at show time, not the state at closing: a ready state lost
    // meanwhile still resumes once, one gained meanwhile resumes nothing.
    const Case cases[] = {{"ready throughout", true, true, 1, 1},
                          {"ready lost while open", true, false, 1, 1},
                          {"ready gained while open", false, true, 0, 0}};
    for (const Case &c : cases) {
        suspends = resumes = 0;
        HardwareReady = c.ReadyAtShow;
        // The form deletes itself after closing. QPointer turns null at that moment, which makes
        // the deletion visible to the test.
        QPointer<TFlyFormNM> form = new TFlyFormNM;
        int closed = 0;
        form->OnPopupClosed = [&](TFlyFormNM *Sender) {
            EXPECT_EQ(Sender, form.data());
            ++closed;
        };
        form->PopupAt(flyRight, 200, 4, 300);
        HardwareReady = c.ReadyAtClose;
        QTest::keyClick(form, Qt::Key_Escape);
        flushDeletes();
        EXPECT_TRUE(form.isNull()) << c.Name;
        EXPECT_EQ(closed, 1) << c.Name;
        EXPECT_EQ(suspends, c.Suspends) << c.Name;
        EXPECT_EQ(resumes, c.Resumes) << c.Name;
    }
}

TEST_F(FlyFormTest, LeftDragOnTheFreeAreaMovesThePopup)
{
    auto *form = new TFlyFormNM;
    form->resize(120, 60);
    form->PopupAt(flyRight, 200, 4, 300);
    const QPoint start = form->pos();
    const QPoint p(4, form->height() / 2);
    QTest::mousePress(form->flybox, Qt::LeftButton, Qt::NoModifier, p);
    // A move names no button as its cause and lists the held left button separately. The global
    // position is worked out before the form moves.
    QMouseEvent e(QEvent::MouseMove, QPointF(p + QPoint(30, 5)),
                  QPointF(form->flybox->mapToGlobal(p + QPoint(30, 5))), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->flybox, &e);
    // The form has already moved, so this local point now lies a further (30, 5) along on screen;
    // the release must not count as another move.
    QTest::mouseRelease(form->flybox, Qt::LeftButton, Qt::NoModifier, p + QPoint(30, 5));
    EXPECT_EQ(form->pos(), start + QPoint(30, 5));
    form->Timer1Timer(); // the late position check keeps where the user put it
    EXPECT_EQ(form->pos(), start + QPoint(30, 5));
    delete form;
}

} // namespace
} // namespace kel
