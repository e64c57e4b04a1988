#include "appfixture.h"

#include "core/capturebuilder.h"
#include "core/channelmodes.h"
#include "signals/SignalMan.h"
#include "signals/marker.h"
#include "signals/signaltypes.h"
#include "waveview/kmwavegridwin.h"
#include "waveview/wavepaint.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

namespace kel {
namespace {

// The main window with a capture from -3000 to +3000 ticks (a clock on channel 0, a counter
// on channels 1-4) and its main waveform view, used the way a user would.
class WaveViewUserPath : public test::AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        std::vector<int64_t> times, states;
        for (int64_t t = -3000, i = 0; t <= 3000; t += 100, ++i) {
            times.push_back(t);
            states.push_back((i & 1) | ((i / 2 % 16) << 1));
        }
        builder.Load(times, states);
        CaptureChannelModes.fill(kAnyChannelMode);
        CaptureDataValid = true;
    }
    void TearDown() override
    {
        ResetChannelModes();
        AppFixture::TearDown();
    }
    void addSignal(const char *Name, uint8_t Type, int64_t Mask)
    {
        TSigMan *man = Form().SigMan();
        man->AddNewSignal(QString::fromLatin1(Name), true, QString(), Type, true, false, Mask);
        TSignal *s = man->GetSignal(man->SignalCount() - 1);
        s->SetDataValid(true);
        s->ProcessCapture();
        s->UpdateStatus();
    }
    // The shown main form with its main view reading the built capture (null without a view).
    Twavegridwin *showView()
    {
        TForm1 &f = Form();
        auto *view = dynamic_cast<Twavegridwin *>(f.MainWaveView());
        if (!view)
            return nullptr;
        f.SigMan()->CaptureData = &builder.Data();
        view->Model().Store = &builder.Data();
        f.resize(1400, 700);
        f.show();
        return view;
    }
    void menu(Twavegridwin &V, const char *Item)
    {
        V.MenuItem(QString::fromLatin1(Item))->trigger();
    }

    test::CaptureBuilder builder;
};

TEST_F(WaveViewUserPath, ExpandReorderNavigateAndPlaceMarkers)
{
    TForm1 &f = Form();
    Twavegridwin *view = showView();
    ASSERT_TRUE(view);
    addSignal("clk", SIGTYPE_BOOLEAN, 1);
    addSignal("count", SIGTYPE_BUS, 0x1E);
    TSignals &rows = *view->SignalList();
    ASSERT_EQ(rows.Count(), 2); // new signals appear as rows of the view
    view->RecalcLayout();
    view->RenderView();

    // Expand the bus from its signal menu, then drag the clock below it.
    view->PressedRow = 1;
    view->PrepareSignalMenu();
    menu(*view, "ExpandCollapse1");
    ASSERT_EQ(rows.Count(), 6);
    EXPECT_EQ(view->RowCount, 7);
    view->RowMoved(1, 2);
    EXPECT_EQ(rows.GetSignal(0)->Name, QStringLiteral("count"));
    EXPECT_EQ(rows.GetSignal(5)->Name, QStringLiteral("clk"));
    EXPECT_TRUE(rows.GetSignal(1)->IsChildRow);

    // Keys and toolbar: scroll one division, zoom in, one screen on, hold to repeat.
    TWaveTimeAxis &axis = view->Axis();
    axis.SetCenterTime(0);
    const int64_t div = axis.Span / 10;
    QTest::keyClick(view->CRTbox, Qt::Key_Right);
    EXPECT_EQ(axis.CenterTime, div);
    const int32_t zoom = axis.ZoomIndex;
    QTest::keyClick(view->CRTbox, Qt::Key_I);
    EXPECT_EQ(axis.ZoomIndex, zoom - 1);
    const int64_t screen = axis.Span;
    const int64_t before = axis.CenterTime;
    QTest::mouseClick(view->ToolButton(9), Qt::RightButton);
    EXPECT_EQ(axis.CenterTime, before + screen);
    QTest::mousePress(view->ToolButton(10), Qt::LeftButton);
    Tick(6); // the first step after four ticks, then one per tick
    QTest::mouseRelease(view->ToolButton(10), Qt::LeftButton);
    EXPECT_EQ(axis.CenterTime, before + screen - 2 * (screen / 10));
    QTest::mouseClick(view->ToolButton(6), Qt::RightButton); // the whole capture
    EXPECT_GE(axis.Span, 6000);

    // Markers through the window menu: set M1 at the centre, go there, clear it.
    axis.SetCenterTime(1200);
    menu(*view, "SetMarkerM1");
    const TMarker *m1 = f.Markers()->GetMarker(1);
    EXPECT_TRUE(m1->enabled);
    EXPECT_EQ(m1->time, 1200);
    axis.SetCenterTime(-500);
    menu(*view, "MarkerM1");
    EXPECT_EQ(axis.CenterTime, 1200);
    menu(*view, "ClrAllMarkers");
    EXPECT_FALSE(m1->enabled);

    view->RenderView();
    EXPECT_GT(view->Painter().DrawWaveCalls, 0);
    const QString path = qEnvironmentVariable("KEL_WAVEVIEW_PNG");
    if (!path.isEmpty())
        view->grab().save(path);
}

TEST_F(WaveViewUserPath, DragAMarkerOntoAnEdgeAndReadTheQuickMeasurement)
{
    TForm1 &f = Form();
    Twavegridwin *view = showView();
    ASSERT_TRUE(view);
    addSignal("clk", SIGTYPE_BOOLEAN, 1);
    view->RecalcLayout();
    view->Axis().ZoomToRange(1000, -1000);
    view->Axis().SetCenterTime(0);
    view->RenderView();
    QWidget *box = view->CRTbox;
    auto y = [&] {
        return view->GridRect.top() + view->GetRowEdge(1, true) - view->VertOffset + 10;
    };
    auto move = [&](int64_t Time, Qt::MouseButtons Held) {
        const QPoint p(view->MouseXOfTime(Time), y());
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(box->mapToGlobal(p)), Qt::NoButton,
                      Held, Qt::NoModifier);
        QApplication::sendEvent(box, &e);
    };

    // Shift+2 puts M2 at the centre; dragging it right lets it land on the next edge.
    QTest::keyClick(box, Qt::Key_2, Qt::ShiftModifier);
    const TMarker *m2 = f.Markers()->GetMarker(2);
    ASSERT_TRUE(m2->enabled);
    ASSERT_EQ(m2->time, 0);
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(view->MouseXOfTime(0), y()));
    for (int64_t t = 20; t <= 240; t += 20)
        move(t, Qt::LeftButton);
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(view->MouseXOfTime(240), y()));
    EXPECT_EQ(m2->time, 300);

    // A middle click on the clock from that edge, then the pointer two edges on: the quick
    // measurement note lists the clock's measurements over the range.
    QTest::mousePress(box, Qt::MiddleButton, Qt::NoModifier, QPoint(view->MouseXOfTime(302), y()));
    QTest::mouseRelease(box, Qt::MiddleButton, Qt::NoModifier,
                        QPoint(view->MouseXOfTime(302), y()));
    move(508, Qt::NoButton);
    ASSERT_TRUE(view->QuickNote);
    TQMnotes &note = *view->QuickNote;
    EXPECT_EQ(note.Title, QStringLiteral("Quick Measure - clk"));
    EXPECT_EQ(note.RangeStart, 300);
    EXPECT_EQ(note.RangeEnd, 500);
    for (int i = 0; i < 1000 && (note.Running || note.ItemIndex == 0); ++i)
        note.Timer1Timer();
    ASSERT_FALSE(note.Lines.isEmpty());
    for (const QString &line : note.Lines)
        EXPECT_FALSE(line.trimmed().isEmpty() || line.startsWith(QStringLiteral("Calculating")))
            << line.toStdString();
    // Any click ends it.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(view->MouseXOfTime(508), y()));
    EXPECT_FALSE(view->QuickNote);
    EXPECT_EQ(view->Axis().CenterTime, 0);
}

// The trigger-mode button in the view's header, as on the screen after each change of the
// mode, against the button painted afresh from the mode the signal manager holds.
TEST_F(WaveViewUserPath, TriggerModeButtonShowsTheModeAsSoonAsItChanges)
{
    TForm1 &f = Form();
    Twavegridwin *view = showView();
    ASSERT_TRUE(view);
    addSignal("clk", SIGTYPE_BOOLEAN, 1);
    view->RecalcLayout();
    view->CRTbox->grab();
    const TWaveViewModel &m = view->Model();
    const std::vector<TWaveColumn> &c = m.Axis.Columns;
    const QRect cell(c[0].Width + c[1].Width, 0, c[2].Width, view->Painter().RowHeight(0));
    const QRect button(cell.left(), cell.bottom() + 1 - 22, 20, 20);
    const auto fresh = [&] {
        QImage image(view->GridRect.size(), QImage::Format_RGB32);
        view->Painter().Render(image);
        return image.copy(button);
    };
    QImage previous = fresh();
    for (const uint8_t mode :
         {TRIGMODE_NEVER, TRIGMODE_SIMPLE, TRIGMODE_ADVANCED, TRIGMODE_ALWAYS}) {
        SCOPED_TRACE(int(mode));
        f.SigMan()->SetTriggerMode(mode);
        const QImage expected = fresh();
        ASSERT_FALSE(expected == previous); // each mode has its own symbol
        const QImage shown = view->CRTbox->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(shown.copy(button.translated(view->GridRect.topLeft())) == expected);
        previous = expected;
    }
}

} // namespace
} // namespace kel
