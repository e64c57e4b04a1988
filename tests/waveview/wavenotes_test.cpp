/*
 * Checks the two note windows of the waveform view. The placement and help note tests build what
 * they need directly: they compare positions with a fixed area, read topic lines, press the close
 * box and inspect a grabbed picture. The QuickNoteTest cases use the window fixture, because
 * measuring needs a signal and the help boxes need a view to click in. Closing a help note goes
 * through the shared request queue, and its size depends on the monitor source, so the tests that
 * touch these globals reset them at their end.
 */
#include "wavewindowfixture.h"

#include "core/requestqueue.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/formpos.h"
#include "waveview/QMnoteform.h"
#include "waveview/WFnoteform.h"

#include <QPointer>
#include <QTest>

namespace kel {
namespace {

// The note goes 30 pixels right of and below the anchor, then is pushed into the area. For the
// anchor (990, 790) that push alone would give (800, 700), which covers the anchor, so the note
// goes above it instead: 790 - 30 - 100 = 660. At (990, 400) the push to x = 800 is enough, since
// y = 430 is already below the anchor.
TEST(NotePlacement, BesideTheAnchorWithoutCoveringIt)
{
    const QRect area(0, 0, 1000, 800);
    struct Case
    {
        const char *Name;
        QPoint P;
        QSize Size;
        QPoint Pos;
    };
    const Case cases[] = {
        {"below right", {100, 100}, {200, 100}, {130, 130}},
        {"pushed up from the bottom, still clear of the anchor",
         {100, 780},
         {200, 100},
         {130, 700}},
        {"above right, fitted, at the bottom-right corner", {990, 790}, {200, 100}, {800, 660}},
        {"pushed in from the right edge, clear below the anchor",
         {990, 400},
         {200, 100},
         {800, 430}},
        {"larger than the area: pushed into it", {500, 400}, {1200, 900}, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlaceNoteNear(area, c.P, c.Size), c.Pos) << c.Name;
}

TEST(HelpNote, TopicsHoldTheirLines)
{
    const QStringList mouse = TWFnotes::TopicLines(0), keys = TWFnotes::TopicLines(1);
    // The sizes are asserted rather than expected because the checks below index into the lists.
    ASSERT_EQ(mouse.size(), 46);
    ASSERT_EQ(keys.size(), 43);
    EXPECT_EQ(mouse[1], "Mouse Functions in Waveform Area:");
    EXPECT_EQ(mouse[2], QString(57, QChar(0xAF)));
    EXPECT_EQ(mouse[5], QString::fromUtf8(" \u2022 Wheel Forward:   Zoom In"));
    EXPECT_EQ(mouse[35],
              QString::fromUtf8(" \u2022 Click-n-Drag \"@\":    Move Time Reference Center"));
    EXPECT_EQ(keys[5],
              QString::fromUtf8(
                  " \u2022 P:   Preview (Repeatedly displays a short example of signal activity)"));
    EXPECT_EQ(TWFnotes::TopicLines(2), QStringList{"No additional Help available"});
}

class NoteOwner : public QObject
{
public:
    void Closed() { ++calls; }
    int calls = 0;
};

// The close box does not call the owner directly but queues a REQ_CALL, so the owner can be
// deleted between the press and the call. Both orders are run here, with the test playing the part
// of the queue's reader.
TEST(HelpNote, CloseBoxCallsALiveOwnerOnly)
{
    for (bool freeOwner : {false, true}) {
        ResetRequestQueue();
        auto *owner = new NoteOwner;
        QPointer<NoteOwner> guard = owner;
        TWFnotes note;
        note.OnClose = TRequestProc::Bind(owner, &NoteOwner::Closed);
        note.ShowTopicAt(QPoint(100, 100), 0);
        const QPoint box = note.CloseRect.center();
        // The hover state is set by the move and is asserted before the press is sent to the same
        // point.
        QTest::mouseMove(note.notebox, box);
        ASSERT_TRUE(note.CloseHot);
        QTest::mousePress(note.notebox, Qt::LeftButton, Qt::NoModifier, box);
        EXPECT_TRUE(note.Closed);
        int calls = 0;
        // The delete has to come after the press and before the fetch, so that the queued request
        // outlives its target.
        if (freeOwner)
            delete owner;
        TRequerecord req;
        int32_t slot = -1;
        ASSERT_TRUE(FetchRequest(req, slot));
        EXPECT_EQ(req.Code, REQ_CALL);
        // Invoke reports whether the call was made, which is false once the bound owner is gone.
        EXPECT_EQ(req.Proc.Invoke(req.Text, req.Value), !freeOwner);
        // QPointer turns null when the owner is deleted, so the freed owner is neither read nor
        // deleted a second time, and calls stays 0.
        if (guard) {
            calls = guard->calls;
            delete guard.data();
        }
        EXPECT_EQ(calls, freeOwner ? 0 : 1);
    }
    ResetRequestQueue();
}

class QuickNoteTest : public test::WaveWindowFixture
{};

// ShowMeasure only fills the lines with a placeholder; the results arrive through Timer1Timer,
// which the test calls by hand instead of waiting for a timer.
TEST_F(QuickNoteTest, MeasuresItemByItemOnTimerSteps)
{
    TQMnotes note;
    note.SetMeasureSlot(7);
    // A slot beyond the last one ends at 4.
    EXPECT_EQ(note.Slot, 4);
    note.SetMeasureSlot(2);
    note.DataValid = true;
    note.DataStart = -3000;
    note.DataEnd = 3000;
    TSignal *clk = man.GetSignal(0);
    note.ShowMeasure(QPoint(200, 200), clk, -5000, 1000, false);
    EXPECT_EQ(note.Title, "Quick Measure - clk");
    EXPECT_EQ(note.RangeStart, -3000); // raised to the capture's first time
    ASSERT_GT(note.ItemCount, 0);
    ASSERT_EQ(note.Lines.size(), note.ItemCount);
    EXPECT_EQ(note.Lines[0], "Calculating.....");
    // The ItemIndex test keeps the loop going while the first item has not been passed, even if
    // Running is not set. The limit of 100 steps per item makes a measurement that never ends fail
    // instead of hang.
    for (int i = 0; i < 100 * note.ItemCount && (note.Running || note.ItemIndex == 0); ++i)
        note.Timer1Timer();
    EXPECT_FALSE(note.Running);
    for (const QString &l : note.Lines)
        EXPECT_FALSE(l.startsWith("Calculating")) << l.toStdString();

    struct Case
    {
        bool Valid;
        TSignal *Signal;
        const char *Title;
    };
    // Either missing input leaves a title and no lines, even though the same note held results
    // just before.
    for (const Case &c : {Case{false, clk, "Quick Measure - No Data to Measure"},
                          Case{true, nullptr, "Quick Measure - No Signal"}}) {
        note.DataValid = c.Valid;
        note.ShowMeasure(QPoint(200, 200), c.Signal, 0, 100, false);
        EXPECT_EQ(note.Title, c.Title);
        EXPECT_TRUE(note.Lines.isEmpty());
    }
}

TEST_F(QuickNoteTest, HelpBoxesOfTheViewOpenSwitchAndFreeTheHelpNote)
{
    // Cell of the first column in the first row, shifted by the grid's origin because the clicks
    // are sent in CRTbox coordinates.
    const QRect cell(win->GridRect.left() + win->Columns[0].left, win->GridRect.top() + rowY(0),
                     win->Columns[0].width, win->Rows[0].height);
    // The box near the cell's top opens topic 1, and the one near its bottom opens topic 0.
    const QPoint keys = cell.topLeft() + QPoint(8, 8);
    const QPoint mouse = QPoint(cell.left() + 8, cell.top() + cell.height() - 8);
    QTest::mouseClick(win->CRTbox, Qt::LeftButton, Qt::NoModifier, mouse);
    ASSERT_TRUE(win->HelpNote);
    EXPECT_EQ(win->HelpNote->Topic, 0);
    QTest::mouseClick(win->CRTbox, Qt::LeftButton, Qt::NoModifier, keys);
    ASSERT_TRUE(win->HelpNote);
    EXPECT_EQ(win->HelpNote->Topic, 1);
    // A click on the box of the topic already shown closes the note, and HelpNote becomes null
    // again.
    QTest::mouseClick(win->CRTbox, Qt::LeftButton, Qt::NoModifier, keys);
    EXPECT_FALSE(win->HelpNote);
}

TEST(HelpNote, FitsA1280x800ScreenAndDrawsInTheThemesFrameColours)
{
    SetMonitorSource([] {
        return std::vector<TMonitorInfo>{{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)}};
    });
    TWFnotes note;
    const int basePoints = note.notebox->font().pointSize();
    // Topic 0 comes round again after the one-line topic 2, so fitting is also checked on a note
    // that has just been small.
    for (int topic : {0, 1, 2, 0}) {
        SCOPED_TRACE(topic);
        note.ShowTopicAt(QPoint(200, 100), topic);
        EXPECT_LE(note.height(), 800);
        EXPECT_LE(note.width(), 1280);
        EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(note.geometry()));
    }
    note.ShowTopicAt(QPoint(200, 100), 2);
    EXPECT_EQ(note.notebox->font().pointSize(), basePoints); // a short topic keeps its font
    // Lines in the frame text colour on the frame colour.
    note.ShowTopicAt(QPoint(200, 100), 1);
    const QImage shot = note.notebox->grab().toImage();
    const QRgb text = ToQColor(GetThemeColor(tciFrameText)).rgb();
    const QRgb frame = ToQColor(GetThemeColor(tciFrame)).rgb();
    int textPixels = 0;
    const int top = note.LineHeight + 8;
    // Skips the first line and an 8-pixel border, so that only the topic's own lines are counted.
    for (int y = top; y < shot.height() - 8; ++y)
        for (int x = 8; x < shot.width() - 8; ++x)
            textPixels += shot.pixel(x, y) == text;
    EXPECT_GT(textPixels, 100);
    EXPECT_EQ(shot.pixel(4, shot.height() - 20), frame);
    SetMonitorSource({});
}

} // namespace
} // namespace kel
