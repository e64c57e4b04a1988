/*
 * Checks how a window's placement is stored, read back, corrected and applied. A TFormPosRec
 * travels from a form through GetFormPos and SaveFormPos into a Tcfg, and back through LoadFormPos
 * and ApplyFormPos onto a form. The fixture replaces the real monitors with two fixed ones, so
 * exact positions can be expected on any machine. KeepFormOnScreen, GetFormMonitorRect and
 * FitFormPosToWorkArea are tested against the same two rectangles.
 */
#include "core/cfgclass.h"
#include "coreui/formpos.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

// Two monitors side by side; each work area leaves 40 pixels for a panel at the bottom.
class FormPosTest : public ::testing::Test
{
protected:
    // The expected positions in the tests are worked out from these rectangles and the 400 x 300
    // form, so changing either means recalculating them. The monitor source lives outside the
    // fixture, so the destructor has to clear it for later tests.
    FormPosTest()
    {
        SetMonitorSource([] {
            return std::vector<TMonitorInfo>{
                {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
                {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 984)},
            };
        });
        form.resize(400, 300);
    }
    ~FormPosTest() override { SetMonitorSource({}); }

    QWidget form;
};

TEST_F(FormPosTest, SavedPlacementReadsBackWithSize)
{
    TFormPosRec saved;
    saved.Valid = true;
    saved.Active = true;
    saved.Visible = true;
    saved.State = 2;
    saved.Left = -12;
    saved.Top = 34;
    saved.Width = 640;
    saved.Height = 480;
    saved.UndockWidth = 320;
    saved.UndockHeight = 240;
    Tcfg cfg;
    SaveFormPos(cfg, "wf1", saved);
    // Ten fields are set above and ten entries are stored, the validity flag first, each key
    // starting with the given name.
    EXPECT_EQ(cfg.Count(), 10);
    EXPECT_TRUE(cfg.Lines().front().startsWith("wf1Infovalid="));
    TFormPosRec read;
    LoadFormPos(cfg, "wf1", read, true);
    EXPECT_EQ(read.Valid, saved.Valid);
    EXPECT_EQ(read.Active, saved.Active);
    EXPECT_EQ(read.Visible, saved.Visible);
    EXPECT_EQ(read.State, saved.State);
    EXPECT_EQ(QRect(read.Left, read.Top, read.Width, read.Height), QRect(-12, 34, 640, 480));
    EXPECT_EQ(QSize(read.UndockWidth, read.UndockHeight), QSize(320, 240));
}

TEST_F(FormPosTest, EmptyStoreGivesAnInvalidDefaultPlacement)
{
    Tcfg cfg;
    TFormPosRec pos;
    pos.Valid = true;
    LoadFormPos(cfg, "x", pos, true);
    EXPECT_FALSE(pos.Valid);
    EXPECT_EQ(QSize(pos.Width, pos.Height), QSize(900, 700));
    EXPECT_EQ(QSize(pos.UndockWidth, pos.UndockHeight), QSize(900, 700));

    pos.Width = 5;
    pos.State = 2;
    // A stored state of 1 reads back as 0, whereas 2 survives a round trip in the test above. The
    // last argument, false, is what keeps the sizes from being loaded.
    cfg.AddInt64("xState", 1);
    LoadFormPos(cfg, "x", pos, false);
    EXPECT_EQ(pos.Width, 5) << "sizes are left as they were";
    EXPECT_EQ(pos.State, 0);
}

TEST_F(FormPosTest, OutOfRangeStoredNumbersAreLimited)
{
    Tcfg cfg;
    // Numbers too large for their field must stop at its limit instead of losing their high bits:
    // cut to 32 bits, 1 << 40 would become 0, and 300 cut to a byte would become 44.
    cfg.AddInt64("pLeft", int64_t(1) << 40);
    cfg.AddInt64("pState", 300);
    TFormPosRec pos;
    LoadFormPos(cfg, "p", pos, true);
    EXPECT_EQ(pos.Left, INT32_MAX);
    EXPECT_EQ(pos.State, 255);

    // Flags that are not numbers take their defaults.
    cfg.AddStr("pInfovalid", "yes");
    cfg.AddStr("pOpen", "x");
    ASSERT_NO_THROW(LoadFormPos(cfg, "p", pos, true));
    EXPECT_FALSE(pos.Valid);
    EXPECT_FALSE(pos.Visible);
}

TEST_F(FormPosTest, KeepFormOnScreenMovesFormsBackIntoTheWorkArea)
{
    struct Case
    {
        QPoint From, To;
    };
    // A form that is moved ends flush with an edge: 2800 is 1920 + 1280 - 400 and 740 is 1040 -
    // 300. Off every monitor the full desktop of 3200 x 1080 counts instead of a work area, so the
    // lowest top is 1080 - 300 = 780.
    const Case cases[] = {
        {QPoint(3190, 100), QPoint(2800, 100)},  // 10 px from the right edge
        {QPoint(100, -3), QPoint(100, -3)},      // 3 px above the top stays
        {QPoint(100, -5), QPoint(100, 0)},       // 5 px above is moved
        {QPoint(5, 1020), QPoint(5, 740)},       // below bottom - 30
        {QPoint(-5, 500), QPoint(0, 500)},       // 5 px left of the edge
        {QPoint(2000, 100), QPoint(2000, 100)},  // inside the second monitor
        {QPoint(1910, 100), QPoint(1920, 100)},  // spanning both: the second one holds it
        {QPoint(9000, 9000), QPoint(2800, 780)}, // nowhere: the whole desktop
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1,%2").arg(c.From.x()).arg(c.From.y()).toStdString());
        form.move(c.From);
        KeepFormOnScreen(&form, false);
        EXPECT_EQ(form.pos(), c.To);
    }
}

TEST_F(FormPosTest, ExtremeStoredPlacementsStillLandOnTheDesktop)
{
    // With these values in both position and size, a sum such as left plus width does not fit in
    // 32 bits, so the placement code must not wrap around on the way to a visible position.
    const int64_t values[] = {INT32_MAX, INT32_MIN, int64_t(1) << 40, -(int64_t(1) << 40)};
    for (int64_t v : values) {
        for (bool withSize : {true, false}) {
            SCOPED_TRACE(testing::Message() << v << " " << withSize);
            form.resize(400, 300);
            Tcfg cfg;
            cfg.AddBool("pInfovalid", true);
            for (const char *key : {"pLeft", "pTop", "pWidth", "pHeight", "pwidth2", "pheight2"})
                cfg.AddInt64(key, v);
            TFormPosRec pos;
            LoadFormPos(cfg, "p", pos, true);
            ApplyFormPos(&form, pos, false, withSize);
            const QRect f = form.frameGeometry();
            // The limits are the box around both monitors: 1920 + 1280 = 3200 wide and 1080 high,
            // the height of the taller one.
            EXPECT_TRUE(f.x() >= 0 && f.y() >= 0 && f.x() + f.width() <= 3200 &&
                        f.y() + f.height() <= 1080)
                << f.x() << "," << f.y() << " " << f.width() << "x" << f.height();
        }
    }
}

TEST_F(FormPosTest, KeepFormOnScreenShrinksWhenAsked)
{
    form.resize(400, 1200);
    form.move(100, 0);
    // A height of 1200 exceeds the 1040 of the work area. Moving alone cannot cure that, and the
    // size may change only when the second argument is true.
    KeepFormOnScreen(&form, false);
    EXPECT_EQ(form.height(), 1200);
    KeepFormOnScreen(&form, true);
    EXPECT_EQ(form.height(), 1040);
}

TEST_F(FormPosTest, MonitorOfAFormSpanningTwoMonitors)
{
    QRect r;
    form.move(1900, 100); // top-left on the first monitor, 20 px from its right edge
    GetFormMonitorRect(&form, r);
    EXPECT_EQ(r, QRect(1920, 0, 1280, 984)) << "the later monitor holding its far corner wins";
    form.move(1000, 100);
    GetFormMonitorRect(&form, r);
    EXPECT_EQ(r, QRect(0, 0, 1920, 1040));
}

TEST_F(FormPosTest, FitFormPosKeepsAMarginOf16)
{
    QPoint fitted;
    // 1700 + 400 passes the right edge at 1920 and 900 + 300 the bottom at 1040, so the form is
    // pulled back to 1504, 724. The margin of 16 shows only on these two sides; at the left and
    // top the form goes to 0.
    FitFormPosToWorkArea(QPoint(1700, 900), &form, fitted);
    EXPECT_EQ(fitted, QPoint(1920 - 400 - 16, 1040 - 300 - 16));
    FitFormPosToWorkArea(QPoint(-50, -50), &form, fitted);
    EXPECT_EQ(fitted, QPoint(0, 0));
    FitFormPosToWorkArea(QPoint(-5000, -5000), &form, fitted);
    EXPECT_EQ(fitted, QPoint(0, 0)) << "off every monitor: the primary one";
}

TEST_F(FormPosTest, ApplyingAnInvalidPlacementStillKeepsOnScreenAndSetsTheState)
{
    form.move(5000, 100);
    TFormPosRec pos;
    pos.Valid = false;
    // The state is applied whether or not the record is valid; 2 stands for maximized.
    pos.State = 2;
    ApplyFormPos(&form, pos, false, true);
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
}

TEST_F(FormPosTest, ApplyingAValidPlacementSetsSizeWithinConstraints)
{
    form.setMinimumSize(200, 150);
    form.setMaximumSize(800, 600);
    TFormPosRec pos;
    pos.Valid = true;
    pos.Left = 50;
    pos.Top = 60;
    // The width lies above the maximum of 800 and the height below the minimum of 150, so each is
    // brought to its own limit.
    pos.Width = 1000;
    pos.Height = 100;
    ApplyFormPos(&form, pos, false, true);
    EXPECT_EQ(form.geometry(), QRect(50, 60, 800, 150));
    EXPECT_EQ(form.windowState(), Qt::WindowNoState);

    pos.Width = 300;
    ApplyFormPos(&form, pos, false, false);
    EXPECT_EQ(form.width(), 800) << "without WithSize only the position is applied";
}

// Lets a plain widget carry an undocked size. It starts at 0 x 0, which makes GetFormPos fall back
// to the current size.
class UndockForm : public QWidget, public TUndockSize
{
public:
    QSize UndockSize() const override { return undock; }
    void SetUndockSize(const QSize &Size) override { undock = Size; }
    QSize undock{0, 0};
};

TEST_F(FormPosTest, GetFormPosRecordsAShownForm)
{
    UndockForm f;
    f.setMinimumSize(100, 80);
    f.setMaximumHeight(500);
    f.resize(300, 200);
    f.move(40, 50);
    f.show();
    TFormPosRec pos;
    GetFormPos(&f, pos, false);
    EXPECT_TRUE(pos.Valid && pos.Active && pos.Visible);
    EXPECT_EQ(QRect(pos.Left, pos.Top, pos.Width, pos.Height), f.geometry())
        << "the client's place and size, not the frame's place";
    // Without a frame, pos() and geometry() would be equal and the check above could not tell
    // which of them was recorded.
    ASSERT_NE(f.geometry().topLeft(), f.pos()) << "the platform gives the window a frame";
    EXPECT_EQ(QSize(pos.UndockWidth, pos.UndockHeight), f.size())
        << "an undocked size of 0 takes the current size";

    // A window opened again from the record has its old client size, not that plus the frame.
    UndockForm again;
    ApplyFormPos(&again, pos, false, true);
    again.show();
    EXPECT_EQ(again.geometry(), f.geometry());
    // Saved and reopened again and again, it stays where it is.
    for (int i = 0; i < 3; ++i) {
        GetFormPos(&again, pos, false);
        UndockForm next;
        ApplyFormPos(&next, pos, false, true);
        next.show();
        EXPECT_EQ(next.geometry(), f.geometry()) << i;
    }

    // Asking for compact changes the form itself as well as the record: its height drops from 200
    // to 80.
    GetFormPos(&f, pos, true);
    EXPECT_EQ(f.height(), 80) << "compact folds a form with a maximum height to its minimum";
    EXPECT_EQ(f.width(), 300) << "no maximum width: the width stays";
    EXPECT_TRUE(pos.Compact);

    TFormPosRec hidden;
    QWidget notShown;
    GetFormPos(&notShown, hidden, false);
    EXPECT_TRUE(hidden.Valid);
    EXPECT_FALSE(hidden.Visible);
    EXPECT_EQ(hidden.Width, 0) << "a hidden form records no geometry";
}

} // namespace
} // namespace kel
