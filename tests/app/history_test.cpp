/*
 * Makes real captures with the simulated analyser and then works the history through its buttons,
 * menu, jump dialog and bar. Most actions post a request to a global queue, and Tick lets the form
 * carry it out; a test that wants to see the request itself drains the queue before the next Tick.
 * Results are read from the capture manager, its index of ids, the files on disk and the label
 * texts. Dialogs do not block, because a replaceable runner answers them. Two tests build the bar
 * alone on a manager filled by hand, and the last two provoke a failed deletion and a nearly full
 * disk.
 */
#include "simkmcfixture.h"

#include "acquisitionui/capbuffbar.h"
#include "acquisitionui/capjumpform.h"
#include "app/Main_history.h"
#include "core/diskspace.h"
#include "core/quantitytexts.h"
#include "core/requestqueue.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/queryparts.h"
#include "coreui/themebutton.h"
#include "waveview/kmwavegridwin.h"

#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <functional>

namespace kel::test {
namespace {

// A history of captures made by the simulated analyser, driven through the history controls.
class HistoryTest : public SimKmcFixture
{
protected:
    void SetUp() override
    {
        SimKmcFixture::SetUp();
        connectKmc();
        // A history tag of the program's own form, as the file tools expect it.
        Form().Capman()->SetLocation(root + "/Documents/hist.kmdat", "$00C0FFEE-$01", true);
        GlobalSave = true;
        Controls = CapHistoryControls(Form());
        ASSERT_NE(Controls, nullptr);
    }
    // Runs one capture after the other, each to its end before the next click, then ticks so that
    // follow-up work is done. With N = 0 no run is started but the ticks still happen.
    void capture(int N)
    {
        for (int i = 0; i < N; ++i) {
            click(Form().Runbtn);
            runToEnd();
        }
        Tick(5);
    }
    TCapman &man() { return *Form().Capman(); }
    // Presses a history button with a mouse button (down and up).
    void press(QWidget *W, Qt::MouseButton B) { QTest::mouseClick(W, B, {}, W->rect().center()); }
    // Opens the history menu with the mouse; the menu is then visible.
    QMenu &openMenu()
    {
        press(Controls->BloadCapselect, Qt::LeftButton);
        EXPECT_TRUE(Controls->CapHisPopup->isVisible());
        return *Controls->CapHisPopup;
    }
    // The search goes through nested menus too, so entries of the submenus are found from the top.
    // Callers use the result at once, so Name has to match the object name exactly.
    QAction *entry(const char *Name)
    {
        return Controls->CapHisPopup->findChild<QAction *>(QLatin1String(Name));
    }
    QMenu *sub(const char *Name)
    {
        return Controls->CapHisPopup->findChild<QMenu *>(QLatin1String(Name));
    }
    // The requests posted since the last call, as (code, value).
    std::vector<std::pair<int, int64_t>> requests()
    {
        // Fetching takes the requests off the queue, so the form does not carry them out
        // afterwards. Tests use this both to read what an action posted and to throw away
        // leftovers before it.
        std::vector<std::pair<int, int64_t>> out;
        TRequerecord r;
        int32_t slot = -1;
        while (FetchRequest(r, slot)) {
            out.emplace_back(r.Code, r.Value);
            // Each fetch is entered with slot at -1, as the first one was.
            slot = -1;
        }
        return out;
    }
    // Sorted names of the files in the manager's folder. This may include files that are not
    // captures, so callers look at the numeric ending.
    QStringList historyFiles() { return QDir(man().Folder).entryList(QDir::Files, QDir::Name); }
    // A snapshot of the displayed capture: its count and the states of its first entries.
    std::vector<int64_t> shown()
    {
        TLADataBuff *b = Form().LAData()->Buffer();
        std::vector<int64_t> out{b->Count};
        // State and time are folded into one number per entry, at most 64 of them: state 5 at time
        // 3 gives 6. With the count in front, a buffer of 1000 entries yields 65 numbers.
        for (int32_t i = 0; i < std::min(b->Count, 64); ++i)
            out.push_back(b->GetState(i) ^ b->GetTime(i));
        return out;
    }

    // Found through the form in SetUp; the fixture does not delete it.
    TCapHistoryControls *Controls = nullptr;
};

} // namespace

// The user's road: three captures, back to the first, and its data is what the view shows.
TEST_F(HistoryTest, StepBackToTheFirstCaptureShowsItsData)
{
    capture(1);
    // The snapshot is copied now, because the following runs replace the content of the displayed
    // buffer.
    const auto first = shown();
    capture(2);
    EXPECT_EQ(man().StoredCount, 3);
    // The label shows the capture id, then position and total. Id and position agree here because
    // nothing has been deleted.
    EXPECT_EQ(Controls->Capbuffbar->LabCapViewCount->text(), "#3 (3/3) ");

    // One left press steps one capture back, so two lead from 3 to 1. The ticks in between let the
    // first step take effect before the second starts from it.
    press(Controls->Bloadcapview, Qt::LeftButton);
    Tick(3);
    press(Controls->Bloadcapview, Qt::LeftButton);
    Tick(3);
    EXPECT_EQ(man().Position, 1);
    EXPECT_EQ(Controls->Capbuffbar->LabCapViewCount->text(), "#1 (1/3) ");
    EXPECT_EQ(shown(), first);
    auto *view = dynamic_cast<Twavegridwin *>(Form().MainWaveView());
    ASSERT_NE(view, nullptr);
    // The view must point at the form's own store, so that comparing the store's content above
    // also speaks for what is drawn.
    EXPECT_EQ(view->Model().Store, Form().LAData());

    // A right click steps forward and swallows the context menu that follows it.
    press(Controls->Bloadcapview, Qt::RightButton);
    EXPECT_TRUE(SkipNextContextMenu);
    Tick(3);
    EXPECT_EQ(man().Position, 2);
}

TEST_F(HistoryTest, MenuEnablingFollowsTheHistory)
{
    struct Case
    {
        const char *Name;
        int Captures;
        bool Bookmark;
        bool Delete, Undisplayed, Displayed, Bookmarked;
    } cases[] = {
        {"empty", 0, false, false, false, false, false},
        {"one capture", 1, false, true, false, true, false},
        {"two with a bookmark", 1, true, true, true, true, true},
    };
    // The rows build on each other, since nothing clears the history between them: one capture in
    // the second row and one more in the third make two.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        capture(c.Captures);
        // The bookmark goes to the displayed capture, the newest. That leaves #1 as the
        // undisplayed and unbookmarked one, so all four delete entries have something to act on.
        if (c.Bookmark)
            press(Controls->Baddbookmark, Qt::LeftButton);
        openMenu();
        EXPECT_EQ(sub("CapHisDelete")->isEnabled(), c.Delete);
        if (c.Delete) {
            EXPECT_EQ(entry("CapHisDelUndisplayed")->isEnabled(), c.Undisplayed);
            EXPECT_EQ(entry("CapHisDelDisplayed")->isEnabled(), c.Displayed);
            EXPECT_EQ(entry("CapHisDelBookmarked")->isEnabled(), c.Bookmarked);
            // This entry follows the existence of a bookmark as well. In the second row it is
            // disabled although the only capture is not bookmarked.
            EXPECT_EQ(entry("CapHisDelUnbookmarked")->isEnabled(), c.Bookmarked);
        }
        EXPECT_EQ(sub("CapHisJumpBookmark")->actions().size(), c.Bookmark ? 1 : 0);
        EXPECT_EQ(sub("CapHisClearBookmark")->actions().size(), c.Bookmark ? 1 : 0);
        // The menu is closed here so that the visibility check of the next opening proves
        // something.
        Controls->CapHisPopup->hide();
    }
    // A right click opens it too, and the context menu that follows is swallowed.
    press(Controls->BloadCapselect, Qt::RightButton);
    EXPECT_TRUE(SkipNextContextMenu);
    EXPECT_TRUE(Controls->CapHisPopup->isVisible());
}

TEST_F(HistoryTest, BookmarksJumpAndClear)
{
    capture(1);
    press(Controls->Baddbookmark, Qt::LeftButton); // bookmark #1
    capture(2);
    EXPECT_EQ(man().BookMarks.size(), 1u);
    ASSERT_EQ(man().GetBookmarkPositions(), std::vector<int64_t>{1});
    // Leftovers of the captures are dropped, so the redisplay request checked below can only come
    // from the jump.
    requests();
    openMenu();
    QMenu *jump = sub("CapHisJumpBookmark");
    ASSERT_EQ(jump->actions().size(), 1);
    EXPECT_TRUE(jump->actions()[0]->text().startsWith("Capture ID: #1"));
    jump->actions()[0]->trigger();
    // The position changes at once, without a Tick; just the redisplay goes through the queue.
    EXPECT_EQ(man().Position, 1);
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int64_t>>{{REQ_REDISPLAY, 0}}));
    EXPECT_TRUE(Form().Settings().HistoryDisplayStale);

    // The menu's toggle removes the displayed capture's bookmark, the button adds it back.
    Controls->CapHisPopup->hide();
    openMenu();
    // The toggle acts on the current position, which the jump has moved to 1, and that capture
    // holds the only bookmark.
    entry("CapHisToggle")->trigger();
    EXPECT_TRUE(man().BookMarks.empty());
    press(Controls->Baddbookmark, Qt::LeftButton);
    EXPECT_EQ(man().BookMarks.size(), 1u);
    Controls->CapHisPopup->hide();
    // The menu is closed and opened again after each change, so its list of bookmarks is taken
    // from the present state.
    openMenu();
    sub("CapHisClearBookmark")->actions()[0]->trigger();
    EXPECT_TRUE(man().BookMarks.empty());
    press(Controls->Baddbookmark, Qt::LeftButton);
    Controls->CapHisPopup->hide();
    openMenu();
    entry("CapHisClearAll")->trigger();
    EXPECT_TRUE(man().BookMarks.empty());

    // While a project loads nothing of it acts.
    ProjectLoading = true;
    press(Controls->Baddbookmark, Qt::LeftButton);
    // The dialog is called directly here, so the loading flag has to stop it inside the function
    // and not merely through a disabled menu entry.
    Controls->JumpDialog(0);
    ProjectLoading = false;
    EXPECT_TRUE(man().BookMarks.empty());
    // No Tick has run since the queue was drained after the jump. An empty queue therefore also
    // shows that adding, toggling and clearing bookmarks posted nothing.
    EXPECT_TRUE(requests().empty());
}

TEST_F(HistoryTest, JumpDialogRangesAndResults)
{
    capture(3);
    press(Controls->Bloadcapview, Qt::LeftButton);
    Tick(3); // position 2, id 2
    // Mode, Range and Filled are what the dialog shows when it opens. Request and Value are what
    // it leaves in the queue, with Request 0 standing for nothing posted.
    struct Case
    {
        const char *Entry;
        const char *Mode, *Range, *Filled;
        int Action; // 0 OK as filled, 1 typed "3", 2 oldest, 3 newest, 4 not a number, 5 cancel
        int Request;
        int64_t Value;
    } cases[] = {
        {"CapHisJumpIndex", " Jump to Capture Index:", "  Range: 1 - 3", "2", 0,
         REQ_SHOWCAPTUREINDEX, 2},
        {"CapHisJumpIndex", " Jump to Capture Index:", "  Range: 1 - 3", "2", 3,
         REQ_SHOWCAPTUREINDEX, 3},
        {"CapHisJumpIndex", " Jump to Capture Index:", "  Range: 1 - 3", "2", 4,
         REQ_SHOWCAPTUREINDEX, 2},
        {"CapHisJumpId", " Jump to Capture ID:", "  Range: 1 - 3", "2", 1, REQ_SHOWCAPTUREID, 3},
        {"CapHisJumpId", " Jump to Capture ID:", "  Range: 1 - 3", "2", 2, REQ_SHOWCAPTUREID, 1},
        {"CapHisJumpId", " Jump to Capture ID:", "  Range: 1 - 3", "2", 5, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Entry << " " << c.Action);
        requests();
        QString mode, range, filled;
        // The runner stands in for the modal loop: it gets the finished dialog, plays the user and
        // returns the result. It refers to locals of this row and is therefore set anew for each
        // one.
        Form().Animan()->ModalRunner = [&](QDialog &D) {
            auto *d = dynamic_cast<TCapJumpSelect *>(&D);
            if (!d)
                return int(mrCancel);
            // The texts are read before any key or click, because the actions below change the
            // edit field.
            mode = d->LabMode->text();
            range = d->Labrange->text();
            filled = d->EditCapNumber->text();
            switch (c.Action) {
            case 1:
                d->EditCapNumber->setText("3");
                QTest::keyClick(d->EditCapNumber, Qt::Key_Return);
                break;
            case 2:
                QTest::mouseClick(d->Boldest, Qt::LeftButton);
                break;
            case 3:
                QTest::mouseClick(d->Bnewest, Qt::LeftButton);
                break;
            case 4:
                // Text that is no number falls back to the capture the dialog was opened with, so
                // the row expects 2 and not an error or a cancel.
                d->EditCapNumber->setText("x");
                QTest::mouseClick(d->Btn_ok, Qt::LeftButton);
                break;
            case 5:
                QTest::keyClick(d, Qt::Key_Escape);
                break;
            default:
                QTest::mouseClick(d->Btn_ok, Qt::LeftButton);
                break;
            }
            // The clicks and keys have already finished the dialog, so its stored result is passed
            // on as a modal run would return it.
            return d->result();
        };
        openMenu();
        entry(c.Entry)->trigger();
        Controls->CapHisPopup->hide();
        EXPECT_EQ(mode, c.Mode);
        EXPECT_EQ(range, c.Range);
        EXPECT_EQ(filled, c.Filled);
        // The request is taken off the queue and not carried out. Capture 2 thus stays displayed,
        // and each row finds the field filled with 2.
        const auto posted = requests();
        if (c.Request)
            EXPECT_EQ(posted, (std::vector<std::pair<int, int64_t>>{{c.Request, c.Value}}));
        else
            EXPECT_TRUE(posted.empty());
    }
}

TEST_F(HistoryTest, EachDeleteEntryRemovesWhatItNames)
{
    // Left holds the captures that remain out of 1 to 4, where 1 is bookmarked and 3 is displayed.
    // Deleting the unbookmarked ones therefore takes the displayed capture too and leaves {1}.
    struct Case
    {
        const char *Entry;
        int Answer; // for the question of "&All"
        std::vector<int64_t> Left;
    } cases[] = {
        {"CapHisDelBookmarked", 0, {2, 3, 4}}, {"CapHisDelDisplayed", 0, {1, 2, 4}},
        {"CapHisDelUnbookmarked", 0, {1}},     {"CapHisDelUndisplayed", 0, {3}},
        {"CapHisDelAll", mrNo, {1, 2, 3, 4}},  {"CapHisDelAll", mrYes, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Entry << " " << c.Answer);
        QStringList asked;
        // The label texts are collected to recognise the question, and the row's answer is
        // returned for it. Rows with Answer 0 expect no such question.
        Form().Animan()->ModalRunner = [&](QDialog &D) {
            for (const QLabel *l : D.findChildren<QLabel *>())
                asked << l->text();
            return c.Answer;
        };
        // Each row starts from no bookmarks, an empty queue and an empty history, so that what the
        // previous row left does not count.
        man().ClearAllBookmarks();
        requests();
        PostRequest(REQ_CLEARHISTORY, nullptr, {}, 0);
        Tick(3);
        ASSERT_EQ(man().StoredCount, 0);
        capture(1);
        press(Controls->Baddbookmark, Qt::LeftButton); // the first one is bookmarked
        capture(3);
        // Ids need not restart at 1 after the history is cleared. If the first new id were 5, base
        // would be 4 and the ids 5 to 8 would compare as 1 to 4.
        const int64_t base = man().DB.FirstId - 1;
        // Capture 3 is displayed.
        PostRequest(REQ_SHOWCAPTUREINDEX, nullptr, {}, 3);
        Tick(3);
        // The track file is written now, so that its presence after the deletion means something.
        man().SaveTrackFile();
        ASSERT_TRUE(QFile::exists(man().TrackFilePath()));
        requests();
        openMenu();
        entry(c.Entry)->trigger();
        Controls->CapHisPopup->hide();
        // The deletion is completed by the form's ticks, so the index and the folder are read
        // after them.
        Tick(5);
        EXPECT_EQ(asked.filter("Capture File Count is 4").size(), c.Answer ? 1 : 0)
            << asked.join('|').toStdString();
        std::vector<int64_t> left;
        // Positions in the index count from 1 up to and including StoredCount.
        for (int64_t p = 1; p <= man().DB.StoredCount; ++p)
            left.push_back(man().DB.IndexToId(p) - base);
        EXPECT_EQ(left, c.Left);
        EXPECT_EQ(man().StoredCount, int64_t(c.Left.size()));
        // The index is true to the disk, and the track file stays.
        int64_t files = 0;
        // A name whose last dotted part is a positive number counts as a capture, so one ending in
        // .12 does. A part that is no number converts to 0 and is passed over.
        for (const QString &f : historyFiles())
            if (f.section('.', -1).toLongLong() > 0)
                ++files;
        EXPECT_EQ(files, int64_t(c.Left.size()));
        EXPECT_TRUE(QFile::exists(man().TrackFilePath()));
    }
}

TEST_F(HistoryTest, HistoryBarShowsAndPicksCaptures)
{
    // Size and layouts are set by hand, so that the paint box has a definite width for the scale
    // to be worked out from.
    Form().resize(1000, 600);
    Form().centralWidget()->resize(1000, 600);
    Form().centralWidget()->layout()->activate();
    Form().bottombar->layout()->activate();
    auto *bar = Controls->Capbuffbar;
    bar->Manager = &man();
    bar->UpdateBar();
    EXPECT_EQ(bar->LabCapViewCount->text(), " [Stored Captures = 0]");
    EXPECT_EQ(bar->LabCapViewCount->toolTip(),
              "Use Run, Preview or AutoRun buttons to capture Data");
    // With nothing stored the scale is 1.0, as width divided by a count of 0 has no value.
    EXPECT_DOUBLE_EQ(bar->Scale(), 1.0);
    EXPECT_FALSE(bar->Bdeletethiscap->isEnabled());

    capture(4);
    const int width = bar->PaintBox1->width();
    ASSERT_GT(width, 40);
    // The scale is the number of pixels per capture: a width of 800 with four captures would give
    // 200.
    EXPECT_DOUBLE_EQ(bar->Scale(), width / 4.0);
    EXPECT_EQ(bar->Bdeletethiscap->ButtonCaption(), "Delete This Capture");
    // Dragging picks a position; past the right end it picks the one after the last.
    requests();
    QTest::mousePress(bar->PaintBox1, Qt::LeftButton, {}, QPoint(int(bar->Scale() * 2), 6));
    EXPECT_TRUE(bar->Dragging());
    EXPECT_EQ(bar->HoverPosition(), 2);
    // Four captures are stored, so 50 pixels past the right end stops at 5, however far the
    // pointer goes.
    bar->PaintBox1MouseMove(width + 50, 6);
    EXPECT_EQ(bar->HoverPosition(), 5);
    bar->PaintBox1MouseMove(int(bar->Scale() / 2), 6);
    QTest::mouseRelease(bar->PaintBox1, Qt::LeftButton, {}, QPoint(int(bar->Scale() / 2), 6));
    // One request for the whole drag: the positions passed on the way post nothing, and the
    // release at half a scale asks for capture 1.
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int64_t>>{{REQ_SHOWCAPTUREINDEX, 1}}));
    // The pointer of the displayed (last) capture is drawn in the frame text colour.
    const QImage &img = bar->Bitmap();
    EXPECT_EQ(img.pixelColor(bar->CurrentX(), 1), ToQColor(GetThemeColor(tciFrameText)));
    EXPECT_EQ(img.pixelColor(2, 1), ToQColor(GetThemeColor(tciFrame)));
    // The label asks for the displayed id; the button deletes the displayed capture.
    QTest::mouseClick(bar->LabCapViewCount, Qt::LeftButton);
    QTest::mouseClick(bar->Bdeletethiscap, Qt::LeftButton);
    // The request to show capture 1 was drained and not carried out, so capture 4 is still the
    // displayed one and the label offers its id.
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int64_t>>{{REQ_SHOWCAPTUREID, 4},
                                                                {REQ_DELETEDISPLAYED, 0}}));
}

// The bar runs here on a bare manager without form or analyser, so combinations of flags can be
// set directly.
TEST(HistoryBarStates, LabelButtonAndRequestsByHistoryState)
{
    struct Case
    {
        const char *Name;
        int Stored;
        int64_t Position;
        // Position -1 with Veto means the displayed capture is not in the history. NotSaveable
        // then takes the save offer away, but Preview brings it back, as the last row shows.
        bool Veto, NotSaveable, Preview;
        const char *Label, *Button;
        bool Enabled;
        std::vector<std::pair<int, int64_t>> Click;
    } cases[] = {
        {"stored displayed",
         3,
         2,
         false,
         false,
         false,
         "#2 (2/3) ",
         "Delete This Capture",
         true,
         {{REQ_DELETEDISPLAYED, 0}}},
        {"discarded",
         3,
         -1,
         true,
         false,
         false,
         "Discarded Capture Displayed, [Stored Captures = 3]",
         "Save this Capture",
         true,
         {{REQ_SAVECAPTURE, -1}}},
        {"discarded, not saveable",
         3,
         -1,
         true,
         true,
         false,
         " [Stored Captures = 3]",
         "No Capture Displayed",
         false,
         {}},
        {"previewed discard",
         0,
         -1,
         true,
         true,
         true,
         "Discarded Capture Displayed, [Stored Captures = 0]",
         "Save this Capture",
         true,
         {{REQ_SAVECAPTURE, -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ResetRequestQueue();
        TCapman man;
        for (int i = 1; i <= c.Stored; ++i)
            man.DB.Append(i);
        // The manager keeps a count besides that of its index, so it is brought into line by hand
        // after the appends.
        man.StoredCount = man.DB.StoredCount;
        man.Position = c.Position;
        man.DisplayedId = man.CurrentId = c.Position;
        man.Veto = c.Veto;
        man.NotSaveable = c.NotSaveable;
        PreviewDisplayed = c.Preview;
        Tbbuffbar bar;
        bar.Manager = &man;
        bar.UpdateBar();
        EXPECT_EQ(bar.LabCapViewCount->text(), c.Label);
        EXPECT_EQ(bar.Bdeletethiscap->ButtonCaption(), c.Button);
        EXPECT_EQ(bar.Bdeletethiscap->isEnabled(), c.Enabled);
        // The handler is called directly, because a mouse click would not reach a disabled button.
        // The row that is not saveable thus shows that the handler itself posts nothing.
        bar.BdeletethiscapClick();
        std::vector<std::pair<int, int64_t>> posted;
        TRequerecord r;
        for (int32_t slot = -1; FetchRequest(r, slot); slot = -1)
            posted.emplace_back(r.Code, r.Value);
        EXPECT_EQ(posted, c.Click);
        // While previewing, disabling the bar says so and the button waits.
        if (c.Preview) {
            bar.SetBarEnabled(false);
            EXPECT_EQ(bar.LabCapViewCount->text(), "Previewing, [Stored Captures = 0]");
            EXPECT_FALSE(bar.Bdeletethiscap->isEnabled());
        }
    }
    // The preview flag and the queue are global and would otherwise carry over into later tests.
    PreviewDisplayed = false;
    ResetRequestQueue();
}

TEST(HistoryBarScale, PositionsTicksAndBands)
{
    // 200 captures on 400 pixels give 2.0 pixels each and a half tick of 1, and x = 101 falls on
    // position 51. With 50 on 300 pixels the scale is 6.0: x = 0 gives the lowest position, 1, and
    // x = 320 lies beyond the end and gives 51, one after the last.
    struct Case
    {
        int Stored, Width, X;
        double Scale;
        int Half;
        int64_t Position;
    } cases[] = {
        {200, 400, 101, 2.0, 1, 51},
        {50, 300, 0, 6.0, 3, 1},
        {50, 300, 320, 6.0, 3, 51},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Stored);
        TCapman man;
        for (int i = 1; i <= c.Stored; ++i)
            man.DB.Append(i);
        man.StoredCount = man.DB.StoredCount;
        Tbbuffbar bar;
        bar.Manager = &man;
        // The bar is not shown, so the paint box is held to the wanted width explicitly; the scale
        // depends on it.
        bar.PaintBox1->setFixedWidth(c.Width);
        bar.resize(c.Width + 2, 30);
        bar.PaintBox1->resize(c.Width, 12);
        bar.UpdateBar();
        bar.HoverAt(c.X, 6);
        EXPECT_DOUBLE_EQ(bar.Scale(), c.Scale);
        EXPECT_EQ(bar.HalfTick(), c.Half);
        EXPECT_EQ(bar.HoverPosition(), c.Position);
    }
}

} // namespace kel::test

namespace kel::test {

// A capture file that cannot be deleted (made immutable; skipped where the file system or the
// user cannot do that): the failure is reported and the index keeps what is still on disk.
TEST_F(HistoryTest, ADeleteThatFailsIsReportedAndTheIndexStaysTrue)
{
    capture(3);
    const QString file = man().Folder + man().FilePrefix + QString::number(man().DB.IndexToId(2));
    ASSERT_TRUE(QFile::exists(file));
    // Gives the exit code of the tool. A tool that cannot be started yields a negative number, so
    // comparing with 0 covers that case too.
    const auto attr = [&](const char *Flag) {
        return QProcess::execute(QStringLiteral("chattr"), {QLatin1String(Flag), file});
    };
    if (attr("+i") != 0)
        GTEST_SKIP() << "chattr +i is not available here";
    // Takes the immutable flag off when the test is left, also through a failed ASSERT. Otherwise
    // the file would stay behind undeletable. It is created after the skip, so it exists only when
    // the flag was set.
    struct Release
    {
        std::function<void()> Undo;
        ~Release() { Undo(); }
    } release{[&] { attr("-i"); }};
    QStringList boxes;
    Form().Animan()->ModalRunner = [&](QDialog &D) {
        for (const QLabel *l : D.findChildren<QLabel *>())
            boxes << l->text();
        return int(mrOk);
    };
    openMenu();
    // Capture 3 is displayed, so 1 and 2 are to go. The file of 1 can be removed and that of 2
    // cannot, which leaves the ids 2 and 3 in the index.
    entry("CapHisDelUndisplayed")->trigger();
    Controls->CapHisPopup->hide();
    Tick(5);
    EXPECT_EQ(boxes.filter("could not be deleted").size(), 1) << boxes.join('|').toStdString();
    ASSERT_EQ(man().DB.StoredCount, 2);
    EXPECT_EQ(man().DB.IndexToId(1), 2);
    EXPECT_EQ(man().DB.IndexToId(2), 3);
}

// On a disk far smaller than the free-space limit the limit notice names no more than the
// history holds.
TEST_F(HistoryTest, TheLimitNoticeNamesNoMoreThanTheHistoryHolds)
{
    capture(2);
    QStringList boxes;
    Form().Animan()->ModalRunner = [&](QDialog &D) {
        if (auto *box = qobject_cast<QMessageBox *>(&D))
            boxes << box->text();
        return int(mrOk);
    };
    // The simulated disk has 160 clusters of 1024 bytes free, 163840 bytes in all, out of 204800.
    SetDiskSpaceSource([](const QString &, TDiskGeometry &G, QString &) {
        G.SectorsPerCluster = 1;
        G.BytesPerSector = 1024;
        G.FreeClusters = 160;
        G.TotalClusters = 200;
        return true;
    });
    man().lmthalt = man().lmtfree = true;
    // 100 << 20 is 104857600 bytes, more than the whole simulated disk. No deletion could reach
    // that limit, so the amount named has to be capped by the size of the history.
    man().FreeLimit = 100 << 20;
    PostRequest(REQ_SAVECAPTURE, nullptr, {}, 1);
    Tick(5);
    // The source is global, so it is put back before the ASSERT lines, which may leave the test
    // early.
    SetDiskSpaceSource({});
    const QStringList notices = boxes.filter("Capture History Limitations");
    ASSERT_EQ(notices.size(), 1) << boxes.join('|').toStdString();
    ASSERT_GT(man().HistorySize, 0);
    QString held;
    // The expected text is made with the formatter from the core, so the comparison does not
    // depend on how sizes are written.
    FormatByteSize(held, man().HistorySize);
    // The free-space limit and the safety minimum.
    EXPECT_EQ(notices[0].count("\r     " + held + " may be deleted.\r"), 2)
        << notices[0].toStdString() << " / " << held.toStdString();
}

} // namespace kel::test
