#include "wavewindowfixture.h"

#include "core/shellglobals.h"
#include "windows/parrot.h"

#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace kel {
namespace {

class WaveKeysTest : public test::WaveWindowFixture
{
protected:
    void SetUp() override
    {
        WaveWindowFixture::SetUp();
        win->Parrot = &parrot;
        win->Axis().SetCenterTime(0);
    }
    void TearDown() override
    {
        win->Parrot = nullptr;
        WaveWindowFixture::TearDown();
    }
    void key(int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        QTest::keyClick(win->CRTbox, Qt::Key(Key), Mods);
    }
    void text(char C) { QTest::keyClick(win->CRTbox, C); }
    int64_t div() const { return win->Axis().Span / 10; }
    int64_t center() const { return win->Axis().CenterTime; }

    TParrot parrot;
};

TEST_F(WaveKeysTest, NavigationAndCharacterKeysScrollAndJump)
{
    const int64_t d = div();
    const struct
    {
        int key;
        Qt::KeyboardModifiers mods;
        char ch; // a character key instead of key
        int64_t moved;
    } cases[] = {
        {Qt::Key_Right, Qt::NoModifier, 0, d},
        {Qt::Key_Left, Qt::NoModifier, 0, -d},
        {Qt::Key_Right, Qt::ShiftModifier, 0, 5 * d},
        {Qt::Key_Left, Qt::ShiftModifier, 0, -5 * d},
        {0, Qt::NoModifier, '.', d},
        {0, Qt::NoModifier, ',', -d},
        {0, Qt::NoModifier, '>', 5 * d},
        {0, Qt::NoModifier, '<', -5 * d},
    };
    for (const auto &c : cases) {
        const int64_t before = center();
        if (c.ch)
            text(c.ch);
        else
            key(c.key, c.mods);
        EXPECT_EQ(center() - before, c.moved) << c.key << c.ch;
    }
    text('[');
    EXPECT_EQ(center(), -3000);
    text('}');
    EXPECT_EQ(center(), 3000);
    key(Qt::Key_T);
    EXPECT_EQ(center(), 0); // the trigger marker
    // Home and End step through the view history.
    key(Qt::Key_Home);
    EXPECT_EQ(center(), 3000);
    key(Qt::Key_End);
    EXPECT_EQ(center(), 0);
}

TEST_F(WaveKeysTest, ZoomKeys)
{
    const int32_t zoom = win->Axis().ZoomIndex;
    key(Qt::Key_I);
    EXPECT_LT(win->Axis().ZoomIndex, zoom);
    key(Qt::Key_O);
    key(Qt::Key_O);
    EXPECT_GT(win->Axis().ZoomIndex, zoom);
    key(Qt::Key_O, Qt::ShiftModifier); // the whole capture
    EXPECT_EQ(center(), 0);
    EXPECT_GE(win->Axis().Span, 6000);
    key(Qt::Key_I, Qt::ShiftModifier); // one sample either side: the finest zoom
    EXPECT_EQ(win->Axis().ZoomIndex, 0);
    // Without capture data only Escape is looked at.
    CaptureDataValid = false;
    key(Qt::Key_O);
    key(Qt::Key_Right);
    EXPECT_EQ(win->Axis().ZoomIndex, 0);
    CaptureDataValid = true;
}

TEST_F(WaveKeysTest, NumberKeysAddressMarkers)
{
    win->Axis().SetCenterTime(500);
    key(Qt::Key_3, Qt::ShiftModifier); // placed at the centre
    const TMarker *m3 = markers.GetMarker(3);
    EXPECT_TRUE(m3->enabled);
    EXPECT_EQ(m3->time, 500);
    win->Axis().SetCenterTime(-800);
    key(Qt::Key_3); // goes to the marker
    EXPECT_EQ(center(), 500);
    key(Qt::Key_3, Qt::ControlModifier); // split, the complement half active
    EXPECT_TRUE(m3->shadow);
    EXPECT_TRUE(m3->shadowactive);
    markers.SetMarkerTime(3, false, 1500);
    win->Axis().SetCenterTime(-2000);
    key(Qt::Key_3, Qt::AltModifier); // zoom to the pair without centring on M3 first
    EXPECT_EQ(center(), 1000);
    EXPECT_LE(win->Axis().Span, 2000);
    key(Qt::Key_7); // not a marker key
    EXPECT_FALSE(markers.GetMarker(0)->shadow);
}

TEST_F(WaveKeysTest, ToolbarButtonsStepOnceOrRepeatWhileHeld)
{
    // Scroll buttons move by divisions; the start/end button goes to the data's ends.
    const struct
    {
        int32_t tag;
        Qt::MouseButton button;
        int64_t divisions, at;
    } clicks[] = {
        {10, Qt::LeftButton, -1, 0}, {10, Qt::RightButton, 1, 0},   {9, Qt::LeftButton, -10, 0},
        {9, Qt::RightButton, 10, 0}, {8, Qt::LeftButton, 0, -3000}, {8, Qt::RightButton, 0, 3000},
    };
    const int64_t d = div();
    for (const auto &c : clicks) {
        const int64_t before = center();
        QTest::mouseClick(win->ToolButton(c.tag), c.button);
        EXPECT_EQ(center(), c.divisions ? before + c.divisions * d : c.at) << c.tag;
    }
    // Zoom buttons.
    QTest::mouseClick(win->ToolButton(6), Qt::LeftButton);
    EXPECT_EQ(win->Axis().ZoomIndex, 0);
    QTest::mouseClick(win->ToolButton(6), Qt::RightButton);
    EXPECT_GE(win->Axis().Span, 6000);
    const int32_t zoom = win->Axis().ZoomIndex;
    QTest::mouseClick(win->ToolButton(7), Qt::LeftButton);
    EXPECT_EQ(win->Axis().ZoomIndex, zoom - 1);

    // Held with the right button: nothing for four ticks, then a division per tick; the
    // release adds nothing and no window menu opens.
    win->Axis().SetCenterTime(0);
    SkipNextContextMenu = false;
    QTest::mousePress(win->ToolButton(10), Qt::RightButton);
    EXPECT_TRUE(SkipNextContextMenu);
    for (int i = 0; i < 4; ++i)
        parrot.Tick();
    EXPECT_EQ(center(), 0);
    parrot.Tick();
    parrot.Tick();
    EXPECT_EQ(center(), 2 * div());
    QTest::mouseRelease(win->ToolButton(10), Qt::RightButton);
    EXPECT_EQ(center(), 2 * div());
    EXPECT_FALSE(parrot.Active());

    // The instant-measurement toggle and its hint.
    QToolButton *im = win->ToolButton(11);
    EXPECT_EQ(im->toolTip(), QStringLiteral("Hide Instant Measurements"));
    QTest::mouseClick(im, Qt::LeftButton);
    EXPECT_FALSE(win->Model().InstantMeasure);
    EXPECT_EQ(im->toolTip(), QStringLiteral("Show Instant Measurements"));
}

TEST_F(WaveKeysTest, RowScrollZoomToThePairAndEscape)
{
    win->Model().SetDefaultRowHeight(120, false); // the rows no longer fit
    key(Qt::Key_Down);
    EXPECT_EQ(win->VertOffset, 12);
    key(Qt::Key_Up);
    EXPECT_EQ(win->VertOffset, 0);
    // The scroll bar's line steps are half a default row, its page steps one row.
    QScrollBar *bar = win->VScrollBar;
    ASSERT_GE(bar->maximum(), 120);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(win->VertOffset, 60);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(win->VertOffset, std::min(180, bar->maximum()));
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(win->VertOffset, 0);

    // Z zooms to the active marker's pair; Shift+Z first switches to the other half.
    markers.PlaceMarker(4, true, false, -1000);
    markers.ActivateMarker(4, win->LinkGroup(), true);
    markers.SetMarkerTime(4, false, 1000);
    win->Model().ActiveMarkerIndex = 4;
    win->Axis().SetCenterTime(-2500);
    key(Qt::Key_Z);
    EXPECT_EQ(center(), 0);
    EXPECT_LE(win->Axis().Span, 3000);
    const TMarker *m4 = markers.GetMarker(4);
    ASSERT_TRUE(m4->shadowactive);
    key(Qt::Key_Z, Qt::ShiftModifier);
    EXPECT_FALSE(m4->shadowactive);

    // Escape dismisses a shown quick measurement and is consumed; a second one is not.
    win->Model().Quick.Shown = true;
    EXPECT_TRUE(win->CRTboxKeyDown(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(win->Model().Quick.Shown);
    EXPECT_FALSE(win->CRTboxKeyDown(Qt::Key_Escape, Qt::NoModifier));
    CaptureDataValid = false;
    EXPECT_FALSE(win->CRTboxKeyDown(Qt::Key_Z, Qt::NoModifier)); // ignored without data
    CaptureDataValid = true;
}

TEST_F(WaveKeysTest, SpaceShowsTheNextEnabledPlotSeriesOfTheRowUnderTheMouse)
{
    TSignal *bus = list().GetSignal(1);
    bus->ShowAsPlot = true;
    for (size_t i = 0; i < bus->PlotSeries.size(); ++i)
        bus->PlotSeries[i].enabled = i == 0 || i == 2;
    win->HotRow = 2;
    key(Qt::Key_Space);
    EXPECT_EQ(row(1)->Plotndx, 2);
    key(Qt::Key_Space);
    EXPECT_EQ(row(1)->Plotndx, 0);
    win->HotRow = 1; // a Boolean row: nothing
    key(Qt::Key_Space);
    EXPECT_EQ(row(0)->Plotndx, 0);
}

} // namespace
} // namespace kel
