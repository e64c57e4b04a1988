/*
 * Checks the status windows that TAniman opens and the query dialogs that stand on their own. A
 * status window is opened by its kind number and then driven through SetValue and SetText, whose
 * first argument selects what is changed; the tests read the result from labels, bars, buttons and
 * window sizes. The capture window also depends on globals such as SamplePeriod, TimeScale and
 * CaptureSpan, and on the clock, so the fixture resets shared state and supplies a clock moved by
 * hand. The query dialogs are filled by Setup and checked for size, line breaks and choices.
 */
#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "coreui/dualoptform.h"
#include "coreui/formpos.h"
#include "coreui/kmbarani.h"
#include "coreui/kmbarcanani.h"
#include "coreui/kmcapani.h"
#include "coreui/kmploadani.h"
#include "coreui/kmprogress.h"
#include "coreui/kmspinani.h"
#include "coreui/kmwaitani.h"
#include "coreui/optquery.h"
#include "coreui/queryparts.h"
#include "coreui/themebutton.h"
#include "platform/clock.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace kel {
namespace {

class StatusWindowTest : public ::testing::Test
{
protected:
    // Tests here change globals that the windows read, so the fixture resets state on both sides
    // of each test and no test depends on the order in which they run.
    StatusWindowTest() { ResetStatusWindowGlobals(); }
    ~StatusWindowTest() override
    {
        ResetCaptureScale();
        CaptureSpan = 0;
    }

    // Opens a window without blocking and finds it again by its id. The cast is not checked, so T
    // has to match Kind: 0 spinner, 1 bar, 2 bar with Cancel, 4 wait, 5 capture, 6 load. The
    // pointer is borrowed from the manager's list and is not to be deleted by the caller.
    template <class T>
    T *open(uint8_t Kind, int32_t Max, int32_t Options, const QString &Message,
            const QString &Detail = QString())
    {
        const int32_t id = animan.Open(Kind, 0, Max, Options | aoNonBlocking, Message, Detail);
        return static_cast<T *>(animan.Windows().FindById(id));
    }

    // Declared before animan, so the clock is in place when the manager is built and is destroyed
    // after it.
    FakeClock clock;
    TAniman animan;
};

TEST_F(StatusWindowTest, KindsHaveTheirDesignedClientSizes)
{
    EXPECT_EQ(open<TkmSpinanimate>(0, 25, 0, "m")->size(), QSize(403, 53));
    EXPECT_EQ(open<TkmBaranimate>(1, 25, 0, "m")->size(), QSize(407, 80));
    EXPECT_EQ(open<TkmBarCananimate>(2, 25, 0, "m")->size(), QSize(445, 101));
    EXPECT_EQ(open<TkmWaitanimate>(4, 25, 0, "m")->height(), 76);
    EXPECT_EQ(open<TkmLoadAnimate>(6, 0, 0, "m")->size(), QSize(580, 114));
}

TEST_F(StatusWindowTest, SpinnerStepsUpToItsMaximumAndWraps)
{
    auto *w = open<TkmSpinanimate>(0, 3, 0, "Loading");
    EXPECT_EQ(w->LabMessage->text(), "Loading");
    EXPECT_EQ(w->LabWait->text(), "   Please Wait....  ");
    std::vector<int32_t> steps;
    for (int i = 0; i < 5; ++i) {
        w->Animate();
        steps.push_back(w->Position);
    }
    // The maximum itself is a step and wrapping goes to 0, not 1, so a maximum of 3 gives a cycle
    // of four positions.
    EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 3, 0, 1}));
    EXPECT_TRUE(w->isVisible()) << "animating shows the window";
    w->SetValue(0, 9);
    EXPECT_EQ(w->Gauge->Progress(), 0) << "a value above the maximum restarts";
    EXPECT_EQ(w->GetProgressWidth(), 35);
}

TEST_F(StatusWindowTest, WaitWindowStepsAndShowsTheMessage)
{
    auto *w = open<TkmWaitanimate>(4, 1, 0, "Removing");
    // With a maximum of 1, the first call goes to 1 and the second wraps to 0.
    w->Animate();
    w->Animate();
    EXPECT_EQ(w->Position, 0);
    w->SetText(7, "Other");
    EXPECT_EQ(w->LabMessage->text(), "Other");
}

TEST_F(StatusWindowTest, ProgressBarFillsItsShareOfTheWidth)
{
    struct Case
    {
        int32_t Max, Position, Filled;
    };
    // The filled part is Position / Max of the 391 pixels: 100 of 200 gives 195.5, rounded up to
    // 196. A maximum of 0 must give an empty bar instead of a division by zero, and a negative
    // position counts as empty.
    const Case cases[] = {{200, 100, 196}, {0, 50, 0}, {100, 0, 0}, {100, -5, 0}, {100, 100, 391}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Max * 1000 + c.Position);
        auto *w = open<TkmBaranimate>(1, c.Max, 0, "Saving");
        ASSERT_EQ(w->GetProgressWidth(), 391);
        w->SetValue(0, c.Position);
        EXPECT_EQ(w->ProgressBar1->FilledWidth(), c.Filled);
    }
}

TEST_F(StatusWindowTest, ProgressBarPaintsTheGradientOnlyOverItsFilledPart)
{
    auto *w = open<TkmBaranimate>(1, 4, 0, "Saving");
    w->SetValue(0, 1);
    QImage img(w->ProgressBar1->size(), QImage::Format_RGB32);
    w->ProgressBar1->render(&img);
    // The pixel near the right end gives the unfilled colour. At 1 of 4 the fill ends at a quarter
    // of the width, so two pixels beyond that must already match it, while pixel 5 must not.
    const QRgb empty = img.pixel(img.width() - 2, 8);
    EXPECT_NE(img.pixel(5, 8), empty);
    EXPECT_EQ(img.pixel(img.width() / 4 + 2, 8), empty);
}

TEST_F(StatusWindowTest, BarWithCancelWithoutButtonsWidensTheSecondLine)
{
    auto *with = open<TkmBarCananimate>(2, 10, 0, "Copying");
    EXPECT_EQ(with->LabBytes->width(), 336);
    EXPECT_FALSE(with->ButCancel->isHidden());
    EXPECT_EQ(with->ButCancel->size(), QSize(81, 27));
    with->SetText(3, "12 of 40 files");
    EXPECT_EQ(with->LabBytes->text(), "12 of 40 files");
    EXPECT_EQ(with->LabMessage->text(), "Copying");

    auto *without = open<TkmBarCananimate>(2, 10, aoNoButtons, "Copying");
    // Hiding Cancel frees 100 pixels for the second line, from 336 to 436.
    EXPECT_EQ(without->LabBytes->width(), 436);
    EXPECT_TRUE(without->ButCancel->isHidden());
    QTest::keyClick(without, Qt::Key_Escape);
    EXPECT_EQ(without->CheckAbort(), 0) << "no Cancel to press";
}

// ---- capture status window -------------------------------------------------------------

TEST_F(StatusWindowTest, CaptureWindowHeightsWithAndWithoutButtons)
{
    auto *w = open<TkmCaptureAnimate>(5, 0, 0, "Capture Mode: ", "Run Once");
    EXPECT_EQ(w->LabTitle->text(), "  Capture Mode: Run Once");
    EXPECT_EQ(w->EventButton1->y(), 123);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge before
    // the margin of 8.
    EXPECT_EQ(w->height(), w->EventButton1->geometry().bottom() + 1 + 8);
    EXPECT_TRUE(w->Button1Available);
    w->SetText(13, "Saving Capture");
    // The first text for slot 13 opens the save panel, which pushes the button down by 102 pixels,
    // from 123 to 225. The window without buttons grows by the same 102 pixels further down, from
    // 123 to 225.
    EXPECT_EQ(w->EventButton1->y(), 225);
    const int grown = w->height();
    EXPECT_EQ(grown, 225 + 25 + 8);
    w->SetText(13, "Saving Capture again");
    EXPECT_EQ(w->height(), grown) << "grows only the first time";
    EXPECT_EQ(w->LabSaveCaption->text(), "Saving Capture again");
    EXPECT_FALSE(w->pansave->isHidden());

    auto *bare = open<TkmCaptureAnimate>(5, 0, aoNoButtons, "Status: ");
    EXPECT_EQ(bare->height(), 123);
    EXPECT_TRUE(bare->EventButton1->isHidden());
    EXPECT_TRUE(bare->Bclose->isHidden());
    EXPECT_FALSE(bare->Button1Available);
    bare->SetText(13, "x");
    EXPECT_EQ(bare->height(), 225);
}

TEST_F(StatusWindowTest, CaptureWindowBufferLabels)
{
    struct Case
    {
        int32_t Options;
        const char *Buffer, *Count;
    };
    // Only aoStreamBuffer without aoStreamTrans selects the hardware wording; with aoStreamTrans
    // both labels are the same whether or not aoStreamBuffer is set. The strings must match the
    // labels letter for letter.
    const Case cases[] = {
        {aoStreamBuffer | aoStreamTrans, "Stream Buffer", "Transistions"},
        {aoStreamBuffer, "Hardware Buffer", "Bytes Used"},
        {aoStreamTrans, "Stream Buffer", "Transistions"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Buffer);
        auto *w = open<TkmCaptureAnimate>(5, 0, c.Options, "m");
        EXPECT_EQ(w->labStream->text(), c.Buffer);
        EXPECT_EQ(w->Labtrans->text(), c.Count);
    }
    auto *w = open<TkmCaptureAnimate>(5, 0, aoStreamBuffer, "m");
    // Value 19 carries option bits, so a window that is already open can change its wording.
    w->SetValue(19, aoStreamBuffer | aoStreamTrans);
    EXPECT_EQ(w->labStream->text(), "Stream Buffer");
}

TEST_F(StatusWindowTest, CaptureWindowCountersAndSampleEstimate)
{
    // 5 / 2 gives the 2.5 ns per sample that the estimate below divides by.
    SamplePeriod = 5;
    TimeScale = 2;
    auto *w = open<TkmCaptureAnimate>(5, 0, 0, "m");
    w->SetValue(4, 42);
    EXPECT_EQ(w->Labstreampercent->text(), "42%");
    EXPECT_EQ(w->ProgressBar1->Position(), 42);
    w->SetValue(6, 0);
    EXPECT_EQ(w->Labsamplecount->text(), "0") << "no estimate before transitions are shown";
    w->SetValue(5, 1500);
    EXPECT_EQ(w->Labtranscount->text(), "1.5 K");
    // The clock has not been advanced since the window was opened, so the 25 ms that follow are
    // the whole elapsed time.
    w->SetValue(6, 0);
    clock.advance(25);
    w->SetValue(6, 0);
    // 25 ms / 2.5 ns per sample, in millions.
    EXPECT_EQ(w->Labsamplecount->text(), "10.000 Million");
    CaptureSpan = 777;
    // The final count comes from CaptureSpan, not from the argument, so the global has to be set
    // before value 7 is sent.
    w->SetValue(7, 0);
    EXPECT_EQ(w->Labsamplecount->text(), "777");
    clock.advance(25);
    w->SetValue(6, 0);
    EXPECT_EQ(w->Labsamplecount->text(), "777") << "the final count stops the estimate";
    // Value 1 puts the counters back to zero for a new run.
    w->SetValue(1, 0);
    EXPECT_EQ(w->Labtranscount->text(), "0");
    EXPECT_EQ(w->Labstreampercent->text(), "0%");
}

TEST_F(StatusWindowTest, CaptureWindowButtonsAndKeys)
{
    auto *w = open<TkmCaptureAnimate>(5, 0, 0, "m");
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(w->EventButton1->isEnabled()) << "nothing happens without a handler";
    int clicks = 0;
    w->Button1Click = [&](Tkmanimate *) { ++clicks; };
    // A click disables the button, so it is enabled again before each key. Escape and S press it
    // and X does not, which makes two clicks from three keys.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_S, Qt::Key_X}) {
        w->EventButton1->SetEnabled(true);
        QTest::keyClick(w, key);
    }
    EXPECT_EQ(clicks, 2);
    w->EventButton1->SetEnabled(true);
    // The close button goes through the same handler and also leaves the event button disabled.
    w->Bclose->OnClick();
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(w->EventButton1->isEnabled());
}

TEST_F(StatusWindowTest, DraggingTheCaptureWindowStoresItsPosition)
{
    auto *w = open<TkmCaptureAnimate>(5, 0, 0, "m");
    w->move(100, 100);
    // The local position is worked out from where the window is at that moment, because it moves
    // during the drag. As in Qt's own events, a move names no button that changed but still lists
    // the one held down.
    auto send = [&](QEvent::Type Type, QPoint Global, Qt::MouseButtons Buttons) {
        QMouseEvent e(Type, QPointF(Global - w->pos()), QPointF(Global), QPointF(Global),
                      Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, QPoint(150, 110), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(180, 150), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(180, 150), Qt::NoButton);
    // The pointer travels 30 right and 40 down, so the window goes from 100, 100 to 130, 140.
    EXPECT_EQ(w->pos(), QPoint(130, 140));
    EXPECT_EQ(CaptureWindowPos, QPoint(130, 140));

    // The load window can be dragged too, here by 20 pixels to the right, but must leave the
    // stored position alone.
    auto *load = open<TkmLoadAnimate>(6, 0, 0, "m");
    load->move(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(15, 15), QPointF(15, 15),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(load, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 5), QPointF(35, 15), QPointF(35, 15),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(load, &move);
    EXPECT_EQ(load->pos(), QPoint(30, 10));
    EXPECT_EQ(CaptureWindowPos, QPoint(130, 140)) << "only the capture window is remembered";
}

TEST_F(StatusWindowTest, CaptureWindowPaintsItsOutlineInTheThemeColours)
{
    auto *w = open<TkmCaptureAnimate>(5, 0, 0, "m");
    QImage img(w->size(), QImage::Format_RGB32);
    w->render(&img);
    // The corners at the top left and bottom right have different colours, and the frame colour is
    // found one pixel in from the left edge.
    EXPECT_EQ(QColor(img.pixel(0, 0)), ToQColor(ThemeColors[tciMarkerText]));
    EXPECT_EQ(QColor(img.pixel(img.width() - 1, img.height() - 1)),
              ToQColor(ThemeColors[tciMarker]));
    EXPECT_EQ(QColor(img.pixel(1, img.height() / 2)), ToQColor(ThemeColors[tciFrame]));
}

// ---- load/save status window -----------------------------------------------------------

TEST_F(StatusWindowTest, LoadWindowSwitchesItsHeight)
{
    auto *w = open<TkmLoadAnimate>(6, 0, 0, "Loading ", "project.kmdat");
    EXPECT_EQ(w->LabTitle->text(), "  Loading project.kmdat");
    // Slot 3 replaces only the detail; the message "Loading " given at opening stays in front of
    // it.
    w->SetText(3, "other.kmdat");
    EXPECT_EQ(w->LabTitle->text(), "  Loading other.kmdat");
    w->SetValue(7, 0);
    EXPECT_EQ(w->height(), 74);
    w->SetText(13, "not in save mode");
    EXPECT_EQ(w->height(), 74);
    w->SetValue(9, 50);
    EXPECT_EQ(w->height(), 114);
    // Value 9 set the maximum to 50, so 25 fills half of the bar, 282 pixels.
    w->SetValue(10, 25);
    EXPECT_EQ(w->SaveProgBar->FilledWidth(), 282);
    // Value 11 enters save mode and empties the bar. Only in this mode does text 13 enlarge the
    // window, to 170; value 8 leaves the mode and returns to the small height of 74.
    w->SetValue(11, 10);
    EXPECT_TRUE(w->SaveMode());
    EXPECT_EQ(w->SaveProgBar->FilledWidth(), 0);
    w->SetText(13, "Saving Capture");
    EXPECT_EQ(w->height(), 170);
    w->SetValue(8, 0);
    EXPECT_EQ(w->height(), 74);
    EXPECT_FALSE(w->SaveMode());
}

// ---- query forms -----------------------------------------------------------------------

int textWidth(const QLabel *L)
{
    // QFontMetrics::size() breaks the text at newlines and gives the width of the widest line,
    // which is what the form has to fit.
    return L->fontMetrics().size(0, L->text()).width();
}

TEST_F(StatusWindowTest, QueryFormSizesToItsTexts)
{
    TQueryform form;
    EXPECT_EQ(form.windowTitle(), "Kelmorat Query");
    const QString longMessage(120, QChar('W'));
    form.Setup("Title", longMessage + "\nsecond line", false, "Remember");
    const int lineHeight = form.Label1->fontMetrics().lineSpacing();
    // The long message decides the width here. In the second setup the message is short, so the
    // check box caption does, with its own allowance of 155 + 50.
    EXPECT_EQ(form.width(), textWidth(form.Label1) + 50 + 16);
    EXPECT_GE(form.height(), 2 * lineHeight + 50 + 49 + 16);
    EXPECT_FALSE(form.CBoption->isHidden());

    form.Setup("T", "short", true, QString(60, QChar('x')));
    EXPECT_EQ(form.width(), textWidth(form.CBlabel) + 155 + 50);
    EXPECT_TRUE(form.IsChecked());
    form.CBlabel->OnClick();
    EXPECT_FALSE(form.IsChecked()) << "the caption toggles the check box";
}

// Messages break their lines with carriage returns, as the program's texts are written.
TEST_F(StatusWindowTest, QueryFormBreaksLinesAtCarriageReturns)
{
    struct Case
    {
        const char *Message;
        const char *Shown;
    };
    // A lone carriage return becomes a newline, a pair of them leaves an empty line, and a
    // carriage return followed by a newline counts as one break, not two.
    const Case cases[] = {
        {"one\rtwo", "one\ntwo"},
        {"one\r\rthree\r", "one\n\nthree\n"},
        {"one\r\ntwo", "one\ntwo"},
        {"one\ntwo", "one\ntwo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Message);
        TQueryform form;
        form.Setup("Title", c.Message, false, QString());
        EXPECT_EQ(form.Label1->text(), c.Shown);
    }
    TQueryform form;
    const QString line(60, QChar('W'));
    form.Setup("Title", line + "\r" + line + "\r" + line, false, QString());
    // Left on one line, the text would need at least three times the width of a single part, so a
    // limit of twice that width tells the two cases apart.
    EXPECT_LT(form.width(), 2 * form.Label1->fontMetrics().horizontalAdvance(line))
        << "three lines, not one";
}

TEST_F(StatusWindowTest, DualOptionFormChoosesByRadioOrCaption)
{
    Tdualoptionform form;
    EXPECT_EQ(form.windowTitle(), "Kelmorat Option Query");
    form.Setup("Choose", "First", QString(90, QChar('W')), 0);
    EXPECT_EQ(form.height(), 155);
    EXPECT_GE(form.width(), textWidth(form.opcap2) + 2 * form.opcap1->x() - 16);
    EXPECT_TRUE(form.RadioButton1->isChecked());
    // Clicking a caption must act like clicking its radio button, which also clears the other one.
    form.opcap2->OnClick();
    EXPECT_EQ(form.Choice(), 1);
    EXPECT_FALSE(form.RadioButton1->isChecked());
    form.RadioButton1->click();
    EXPECT_EQ(form.Choice(), 0);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.result(), mrCancel);
}

// A query with short texts stays wide enough for its caption in a title bar.
TEST_F(StatusWindowTest, QueryFormsLeaveRoomForTheirCaption)
{
    TQueryform query;
    query.Setup("T", "ok", false, QString());
    Tdualoptionform options;
    options.Setup("T", "a", "b", 0);
    QDialog *const forms[] = {&query, &options};
    for (QDialog *form : forms) {
        SCOPED_TRACE(form->windowTitle().toStdString());
        // The caption is measured in bold, which usually needs more room than the dialog's own
        // font, and CaptionChrome is added for the rest of the title bar.
        QFont bold = form->font();
        bold.setBold(true);
        const int caption = QFontMetrics(bold).horizontalAdvance(form->windowTitle());
        EXPECT_GE(form->width(), caption + CaptionChrome);
        form->show();
        EXPECT_GE(form->width(), caption + CaptionChrome) << "after the relayout on showing";
        form->hide();
    }
}

} // namespace
} // namespace kel
