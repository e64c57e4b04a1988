/*
 * Checks the six text lines of the status window and how it displays them. BuildStatusLines is
 * first called directly with prepared facts; the other tests open a real window, which pulls its
 * facts from the global StatusWindowFacts function. Toggling the time format, saving and loading,
 * and moving the current line are then checked on that window.
 */
#include "windowfixture.h"

#include "core/cfgclass.h"
#include "core/quantitytexts.h"
#include "core/requestqueue.h"
#include "core/timetexts.h"
#include "windows/statuswin.h"

#include <QTest>

namespace kel::test {
namespace {

class StatusWindow : public WindowFixture
{
protected:
    void TearDown() override
    {
        // The global function may hold references to locals of the finished test, so it is emptied
        // before the next window could call it.
        StatusWindowFacts = {};
        WindowFixture::TearDown();
    }
    // The caller owns the window. A test that needs facts has to set StatusWindowFacts before
    // calling this.
    std::unique_ptr<Tstatuswin> open()
    {
        std::unique_ptr<Tstatuswin> w(Tbasekmform::Create<Tstatuswin>());
        w->resize(400, 300);
        w->show();
        return w;
    }
};

TEST_F(StatusWindow, LinesForEachStateOfTheCapture)
{
    struct Case
    {
        // The facts and the identification text vary independently of the date: a discarded
        // capture has lost its history number but still shows when it was made.
        const char *Name;
        TStatusFacts Facts;
        QString Id;
        bool DateShown;
    } cases[] = {
        {"no capture", {}, "Capture History ID:     <Not a Capture>", false},
        {"stored",
         {1500, -20, 980, true, 42, false, 45000000000LL, 7, 3, 4},
         "Capture History ID:   #42",
         true},
        {"discarded",
         {10, 0, 5, false, 0, true, 45000000000LL, 7, 3, 4},
         "Capture History ID:     <Discarded>",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const auto lines = BuildStatusLines(c.Facts, 0);
        // Stops here on a wrong count, since the lines are indexed without further checks.
        ASSERT_EQ(lines.size(), 6u);
        // The expected texts come from the same formatters that the window uses. The test
        // therefore pins the labels, the order and the subtraction of the first time from the
        // last, not the number formats.
        QString count, span, date;
        FormatCount(false, count, c.Facts.SampleCount);
        FormatTimeValue(false, span, c.Facts.LastTime - c.Facts.FirstTime);
        FormatCaptureDate(date, c.Facts.FetchDate);
        EXPECT_EQ(lines[0].Text, "Captured Samples:   " + count);
        EXPECT_EQ(lines[1].Text, "Total Timespan:        " + span);
        EXPECT_EQ(lines[2].Text, c.Id);
        EXPECT_EQ(lines[3].Text, c.DateShown ? date : QStringLiteral("(Capture Date Unavailable)"));
        EXPECT_EQ(lines[4].Text,
                  QStringLiteral("Files in History:        %1").arg(c.Facts.HistoryFiles));
        EXPECT_EQ(lines[5].Text, QStringLiteral("Saves / Captures this run: %1 / %2")
                                     .arg(c.Facts.RunSaves)
                                     .arg(c.Facts.RunCaptures));
    }
}

TEST_F(StatusWindow, WindowWithoutACaptureAndExpandedUnits)
{
    TStatusFacts facts;
    facts.LastTime = 90061000000000LL; // more than a day of ticks
    StatusWindowFacts = [&](TStatusFacts &F) { F = facts; };
    auto w = open();
    ASSERT_EQ(w->Lines().size(), 6u);
    EXPECT_EQ(w->RowCount, 6);
    EXPECT_EQ(w->Lines()[2].Text, QStringLiteral("Capture History ID:     <Not a Capture>"));
    EXPECT_FALSE(w->linkable);
    // A copy taken before the switch, to compare the lines with afterwards.
    const auto single = w->Lines();
    ResetRequestQueue();
    w->ExpandedTimeUnits1Click();
    EXPECT_EQ(w->TimeFormat(), 1);
    EXPECT_EQ(pending(REQ_VIEWCHANGED), 1);
    QString spelled;
    FormatTimeSpan(spelled, facts.LastTime);
    for (size_t i = 0; i < 6; ++i)
        if (i == 1)
            EXPECT_EQ(w->Lines()[i].Text, "Total Timespan:        " + spelled);
        else
            EXPECT_EQ(w->Lines()[i].Text, single[i].Text) << i;

    // The format and width are kept; a stored width narrower than the lines is widened.
    Tcfg cfg;
    w->SaveToCfg(cfg, QStringLiteral("W0"));
    EXPECT_EQ(cfg.ReadInt64("W0TimeFMT", -1), 1);
    // Overwrites the saved width with one too small for the text. After loading and refreshing,
    // the column must again fit the last line plus a margin of 10 pixels.
    cfg.SetInt64(QStringLiteral("W0c0width"), 100);
    auto v = open();
    v->LoadFromCfg(cfg, QStringLiteral("W0"));
    EXPECT_EQ(v->TimeFormat(), 1);
    v->RefreshContents();
    const QFontMetrics fm(v->CRTbox->font());
    EXPECT_GE(v->Columns[0].width, fm.horizontalAdvance(v->Lines()[5].Text) + 10);
}

// True scrolls down and false up, one line at a time, and both ends stop the movement instead of
// wrapping.
TEST_F(StatusWindow, WheelAndKeysStepTheCurrentLine)
{
    auto w = open();
    w->SetCurrentRow(5);
    w->WheelScroll(true); // on the last line: nothing
    EXPECT_EQ(w->CurrentRow, 5);
    w->SetCurrentRow(0);
    w->WheelScroll(false);
    EXPECT_EQ(w->CurrentRow, 0);
    w->WheelScroll(true);
    EXPECT_EQ(w->CurrentRow, 1);
    // While this global flag is set the wheel is ignored. It is cleared again before the keys are
    // tried, and so that it does not reach later tests.
    CaptureWindowLive = true;
    w->WheelScroll(true);
    EXPECT_EQ(w->CurrentRow, 1);
    CaptureWindowLive = false;
    w->CRTbox->setFocus();
    QTest::keyClick(w->CRTbox, Qt::Key_Down);
    EXPECT_EQ(w->CurrentRow, 2);
    QTest::keyClick(w->CRTbox, Qt::Key_Up);
    EXPECT_EQ(w->CurrentRow, 1);
    // Ctrl+Down is command 2, which the status window does nothing with.
    QTest::keyClick(w->CRTbox, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(w->CurrentRow, 1);
}

} // namespace
} // namespace kel::test
