/*
 * Tests the acquisition options page, which edits a working copy of the history limits and writes
 * other settings straight to shared globals. Clicks on the limit list and typed numbers change the
 * working copy; Apply posts a request, and the limits reach OnApplyLimits, which here records
 * them, when that request is run. SetUp resets the globals and the request queue before the page
 * is refreshed, as tests count requests and read the globals directly.
 */
#include "settings/options/acqoptions.h"

#include "acquisition/Captureman.h"
#include "acquisition/hwif_controller.h"
#include "core/beep.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "coreui/kmploadani.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kel;

namespace {

class AcqOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetShellGlobals();
        ResetRequestQueue();
        // The beep hook holds this fixture's address, so TearDown has to clear it before the
        // fixture goes.
        SetDefaultBeep([this] { ++Beeps; });
        Page.SetHistory(&History);
        // The fixed answer of 5 GiB stands in for the real disk. The cast comes before the shift
        // because 5 << 30 does not fit a 32-bit int.
        Page.FreeSpace = [](const QString &) { return int64_t(5) << 30; };
        Page.OnApplyLimits = [this](TCapman &, const THistoryLimits &L) { Applied.push_back(L); };
        Page.RefreshAcquisitionPage();
    }
    void TearDown() override
    {
        SetDefaultBeep({});
        ResetRequestQueue();
        ResetShellGlobals();
    }
    // Emitting the signal involves no mouse event, so the view itself ticks nothing; a tick seen
    // afterwards was set by the page.
    void clickItem(QListWidget *List, int Row) { emit List->itemClicked(List->item(Row)); }
    bool ticked(QListWidget *List, int Row) { return List->item(Row)->checkState() == Qt::Checked; }
    // Runs the page's deferred Apply.
    void runCall()
    {
        TRequerecord req;
        int32_t slot = 0;
        // Empties the whole queue; requests with another code are taken out and dropped.
        while (FetchRequest(req, slot))
            if (req.Code == REQ_CALL)
                req.Proc.Invoke(req.Text, req.Value);
    }

    TCapman History;
    TAcqOptionsPage Page;
    std::vector<THistoryLimits> Applied;
    int Beeps = 0;
};

} // namespace

TEST_F(AcqOptionsTest, HaltAndOverwriteExcludeEachOtherAndApplyEnables)
{
    ASSERT_FALSE(Page.BupdateCapOp->isEnabled());
    clickItem(Page.CapOpList, 3);
    EXPECT_TRUE(ticked(Page.CapOpList, 3));
    EXPECT_FALSE(ticked(Page.CapOpList, 4));
    EXPECT_TRUE(Page.BupdateCapOp->isEnabled());
    clickItem(Page.CapOpList, 4);
    EXPECT_FALSE(ticked(Page.CapOpList, 3));
    EXPECT_TRUE(ticked(Page.CapOpList, 4));
    EXPECT_FALSE(Page.Limits().Halt);
    EXPECT_FALSE(History.lmthalt) << "only Apply changes the history";
}

TEST_F(AcqOptionsTest, NumberFieldsTakeOnlyOneUpToTheirMaximum)
{
    struct Case
    {
        const char *Typed;
        const char *Shown;
        int32_t Value;
        bool Beep;
    };
    // The cases run in order on one field: refused text goes back to the last accepted number, so
    // 00, 1x and 123456 show the 25 entered before them. A 0, an empty field or a lone minus
    // becomes 1 without a beep.
    const Case cases[] = {
        {"0", "1", 1, false},    {"", "1", 1, false},
        {"25", "25", 25, false}, {"00", "25", 25, true},
        {"1x", "25", 25, true},  {"123456", "25", 25, true},
        {"-", "1", 1, false},    {"99999", "99999", 99999, false},
    };
    for (const Case &c : cases) {
        Beeps = 0;
        Page.Editmaxfiles->setText(QString::fromLatin1(c.Typed));
        // setText does not emit textEdited, so the test sends it to play the user.
        emit Page.Editmaxfiles->textEdited(Page.Editmaxfiles->text());
        EXPECT_EQ(Page.Editmaxfiles->text(), QString::fromLatin1(c.Shown)) << c.Typed;
        EXPECT_EQ(Page.Limits().MaxCount, c.Value) << c.Typed;
        EXPECT_EQ(Beeps > 0, c.Beep) << c.Typed;
    }
    Page.Editmaxfiles->setText("7");
    emit Page.Editmaxfiles->textEdited("7");
    Page.Editmaxfiles->setText("0");
    emit Page.Editmaxfiles->textEdited("0");
    EXPECT_EQ(Page.Editmaxfiles->selectedText(), QStringLiteral("1"));
    Beeps = 0;
    QTest::keyClick(Page.Editmaxfiles, Qt::Key_A);
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(Page.Editmaxfiles->text(), QStringLiteral("1"));
}

TEST_F(AcqOptionsTest, ApplyPassesTheWorkingCopyLater)
{
    TCapman none;
    none.lmtnum = true;
    none.lmtsize = false;
    none.lmtfree = false;
    none.lmtnumval = 10;
    none.lmtsizeval = 50;
    none.lmtfreeval = 100;
    none.lmtsizeu = 1;
    none.lmtfreeu = 1;
    Page.SetHistory(&none);
    Page.RefreshAcquisitionPage();
    // Two clicks tick and untick row 1, so the limits end as they began, yet Apply stays enabled,
    // without which click() would do nothing.
    clickItem(Page.CapOpList, 1);
    clickItem(Page.CapOpList, 1);
    ResetRequestQueue();
    Page.BupdateCapOp->click();
    EXPECT_TRUE(Applied.empty()) << "applied in the request turn";
    EXPECT_FALSE(Page.BupdateCapOp->isEnabled());
    runCall();
    ASSERT_EQ(Applied.size(), 1u);
    const THistoryLimits &l = Applied[0];
    EXPECT_EQ((std::array<int32_t, 9>{l.Count, l.Size, l.Free, l.Halt, l.MaxCount, l.MaxSize,
                                      l.MinFree, l.SizeUnit, l.FreeUnit}),
              (std::array<int32_t, 9>{1, 0, 0, 0, 10, 50, 100, 1, 1}));

    // The page keeps a pointer to its history, and none is destroyed before Page, so the pointer
    // is dropped here. The working copy stays as it was: MaxCount is still 10.
    Page.SetHistory(nullptr);
    Page.RefreshAcquisitionPage();
    EXPECT_EQ(Page.Limits().MaxCount, 10);
    Page.BupdateCapOp->click();
    runCall();
    EXPECT_EQ(Applied.size(), 1u) << "without a history manager Apply changes nothing";
}

TEST_F(AcqOptionsTest, HistoryButtonsFollowTheStoredCaptures)
{
    struct Case
    {
        int64_t Stored;
        int64_t Position;
        bool Marks;
        std::array<bool, 5> Want; // clear, bookmarked, keep bookmarked, displayed, keep displayed
    };
    // Clear needs a stored capture, the two bookmark buttons a bookmark, and the displayed button
    // a stored position. With a single capture at position 1, keeping only the displayed one would
    // remove nothing, so that button stays off.
    const Case cases[] = {
        {0, 0, false, {false, false, false, false, false}},
        {1, 1, false, {true, false, false, true, false}},
        {2, 2, true, {true, true, true, true, true}},
        {2, -1, false, {true, false, false, false, false}}, // the displayed one was not stored
    };
    for (const Case &c : cases) {
        History.StoredCount = c.Stored;
        History.Position = c.Position;
        History.BookMarks.clear();
        if (c.Marks)
            History.BookMarks.push_back({});
        Page.UpdateHistoryButtons();
        const std::array<bool, 5> got{Page.BclearCapOp->isEnabled(), Page.BclearBMCAP->isEnabled(),
                                      Page.BclearNonBMCAP->isEnabled(),
                                      Page.BclearDisplayed->isEnabled(),
                                      Page.Bclearnotdisplay->isEnabled()};
        EXPECT_EQ(got, c.Want) << c.Stored << " stored";
    }
    ResetRequestQueue();
    History.StoredCount = 0;
    // The page turns the button off when nothing is stored, so it is enabled by hand to let the
    // click through.
    Page.BclearCapOp->setEnabled(true);
    Page.BclearCapOp->click();
    ASSERT_EQ(RequestCount, 1) << "nothing stored: no question";
    EXPECT_EQ(RequestRing[RequestHead].Code, REQ_CLEARHISTORY);
}

TEST_F(AcqOptionsTest, ImmediateSettingsTakeEffectAtOnce)
{
    clickItem(Page.TriggerOpList, 2);
    EXPECT_EQ(CapJmp, 2);
    EXPECT_TRUE(Page.PanMarkeroption->isEnabled());
    clickItem(Page.TriggerOpList, 0);
    EXPECT_EQ(CapJmp, 0);
    EXPECT_FALSE(Page.PanMarkeroption->isEnabled());
    clickItem(Page.MarkerOpList, 3);
    // The marker is stored one above its row, unlike CapJmp, which takes the row itself.
    EXPECT_EQ(CapJmpMkr, 4);
    clickItem(Page.CapSaveOpList, 1);
    EXPECT_FALSE(GlobalSave == ticked(Page.CapSaveOpList, 1));
    EXPECT_EQ(ticked(Page.CapSaveOpList, 0), GlobalSave);
    EXPECT_EQ(Page.labDFS->text().isEmpty(), false);
}

// Inside a project load the Apply writes into the load's window; otherwise it has its own
// spinner, shown after 100 ms and for at least 500 ms once shown.
TEST_F(AcqOptionsTest, ApplyWritesIntoAnOpenLoadWindowOrOpensASpinner)
{
    TAniman animan;
    for (const bool loading : {false, true}) {
        SCOPED_TRACE(loading ? "loading" : "not loading");
        const int32_t load =
            loading ? animan.Open(skLoadStatus, 0, 0, 0, "Loading Project: ", "") : 0;
        CaptureStatusId = load;
        // Counted after the load window opens, so a rise is due to the Apply. Applied is not
        // cleared between rounds and so holds 1 entry, then 2.
        const int32_t before = animan.Windows().Count();
        Page.ApplyHistoryLimits();
        ASSERT_EQ(Applied.size(), loading ? 2u : 1u);
        if (loading) {
            EXPECT_EQ(animan.Windows().Count(), before);
            EXPECT_EQ(
                static_cast<TkmLoadAnimate *>(animan.Windows().FindById(load))->LabInfo->text(),
                "Updating Capture Settings...");
        } else {
            ASSERT_EQ(animan.Windows().Count(), before + 1);
            const Tkmanimate *w = animan.Windows().Item(before);
            EXPECT_EQ(w->Kind, skSpinner);
            EXPECT_EQ(w->Message, "Updating Capture Files");
            EXPECT_EQ(w->DelayMs, 100);
            // The limits have been applied by the time the call returns, so the spinner has
            // already been asked to close.
            EXPECT_TRUE(w->CloseRequested);
            EXPECT_EQ(w->MinShowMs, 500);
        }
    }
}
