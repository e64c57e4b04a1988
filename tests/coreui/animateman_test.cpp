#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "coreui/kmbarcanani.h"
#include "coreui/kmcapani.h"
#include "coreui/kmploadani.h"
#include "coreui/themebutton.h"
#include "platform/clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <bit>
#include <gtest/gtest.h>

namespace kel {
namespace {

class AnimanTest : public ::testing::Test
{
protected:
    AnimanTest()
    {
        ResetStatusWindowGlobals();
        mainForm.resize(800, 600);
        mainForm.move(100, 100);
        mainForm.show();
        animan.SetMainForm(&mainForm);
    }
    ~AnimanTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    Tkmanimate *window(int32_t Id) { return animan.Windows().FindById(Id); }
    // Advances the clock and runs one service tick.
    void tickAfter(int64_t Ms)
    {
        clock.advance(Ms);
        animan.Tick();
    }

    FakeClock clock;
    QWidget mainForm;
    TAniman animan;
};

TEST_F(AnimanTest, IdsCountEveryRegistrationAndAreNeverReused)
{
    const int32_t a = animan.Open(1, 0, 10, aoNonBlocking, "a", "");
    const int32_t b = animan.Open(0, 0, 10, aoNonBlocking, "b", "");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    animan.Close(a, 0);
    tickAfter(10);
    EXPECT_EQ(window(a), nullptr);
    EXPECT_EQ(animan.Open(4, 0, 10, aoNonBlocking, "c", ""), 3);
    EXPECT_EQ(animan.Open(3, 0, 0, 0, "host", ""), 0);
    EXPECT_EQ(animan.Open(7, 0, 0, 0, "none", ""), 0);
    EXPECT_EQ(animan.Windows().Registrations(), 3);
}

TEST_F(AnimanTest, UnknownIdsAnswerAsNoWindow)
{
    EXPECT_TRUE(animan.SetText(42, 2, "x", false));
    EXPECT_TRUE(animan.SetValue(42, 1, 5, true));
    EXPECT_EQ(animan.CheckAbort(42), 0x7FFFFFFF);
    EXPECT_FALSE(animan.SetButton(42, 1, "Stop", [](Tkmanimate *) {}));
    EXPECT_EQ(animan.Close(42, 100), 0);
    EXPECT_EQ(animan.Close(0, 100), 0);
}

TEST_F(AnimanTest, WindowClosedBeforeItsDelayNeverShows)
{
    const int32_t id = animan.Open(0, 1500, 25, aoNonBlocking, "Loading", "");
    QPointer<Tkmanimate> w = window(id);
    tickAfter(500);
    tickAfter(500);
    EXPECT_FALSE(w->Shown);
    animan.Close(id, 500);
    tickAfter(50);
    EXPECT_EQ(window(id), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(AnimanTest, WindowShowsOnceItsDelayHasPassed)
{
    const int32_t id = animan.Open(1, 100, 25, aoNonBlocking, "Saving", "");
    Tkmanimate *w = window(id);
    tickAfter(100);
    EXPECT_FALSE(w->Shown);
    tickAfter(1);
    EXPECT_TRUE(w->Shown);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(AnimanTest, MinimumDisplayTimeCountsFromShowing)
{
    const int32_t id = animan.Open(0, 0, 25, aoNonBlocking, "Working", "");
    Tkmanimate *w = window(id);
    tickAfter(1);
    ASSERT_TRUE(w->Shown);
    tickAfter(200);
    const int32_t before = w->Position;
    animan.Close(id, 1000);
    tickAfter(750);
    ASSERT_EQ(window(id), w) << "kept for the rest of the minimum time";
    EXPECT_NE(w->Position, before) << "keeps animating meanwhile";
    tickAfter(49);
    EXPECT_EQ(window(id), w);
    tickAfter(1);
    EXPECT_EQ(window(id), nullptr);
}

TEST_F(AnimanTest, ShownWindowClosedWithoutMinimumGoesAtNextTick)
{
    const int32_t id = animan.Open(4, 0, 25, aoNonBlocking, "Working", "");
    tickAfter(1);
    animan.Close(id, 0);
    EXPECT_EQ(animan.CheckAbort(id), 0);
    tickAfter(1);
    EXPECT_EQ(window(id), nullptr);
}

TEST_F(AnimanTest, BlockingWindowsKeepTheMainFormDisabledUntilTheLastCloses)
{
    const int32_t a = animan.Open(1, 0, 100, 0, "first", "");
    EXPECT_FALSE(mainForm.isEnabled());
    EXPECT_TRUE(window(a)->isVisible()) << "a blocking window with no delay shows at once";
    const int32_t b = animan.Open(2, 500, 100, 0, "second", "");
    EXPECT_TRUE(window(b)->isEnabled());
    animan.Close(a, 0);
    tickAfter(10);
    EXPECT_EQ(window(a), nullptr);
    EXPECT_FALSE(mainForm.isEnabled());
    animan.Close(b, 0);
    tickAfter(10);
    EXPECT_TRUE(mainForm.isEnabled());
    EXPECT_TRUE(DisabledWindows.empty());
}

TEST_F(AnimanTest, NonBlockingWindowLeavesTheApplicationEnabled)
{
    const int32_t id = animan.Open(1, 0, 100, aoNonBlocking, "quiet", "");
    EXPECT_TRUE(mainForm.isEnabled());
    EXPECT_FALSE(window(id)->isVisible()) << "shown by the tick, not at registration";
}

TEST_F(AnimanTest, EscapeCancelsABarWithCancel)
{
    const int32_t id = animan.Open(2, 0, 100, aoNonBlocking, "Deleting", "");
    tickAfter(1);
    EXPECT_FALSE(animan.SetValue(id, 1, 10, false));
    QTest::keyClick(window(id), Qt::Key_Escape);
    EXPECT_TRUE(animan.SetValue(id, 1, 20, false));
    EXPECT_TRUE(animan.SetText(id, 2, "next", false));
    EXPECT_EQ(animan.CheckAbort(id), 2);
    auto *bar = static_cast<TkmBarCananimate *>(window(id));
    EXPECT_FALSE(bar->ButCancel->isEnabled());
}

TEST_F(AnimanTest, PumpedUpdatesReportTheTerminatedFlag)
{
    bool terminated = false;
    animan.Terminated = [&] { return terminated; };
    const int32_t id = animan.Open(1, 0, 100, aoNonBlocking, "Loading", "");
    EXPECT_FALSE(animan.SetValue(id, 1, 1, true));
    terminated = true;
    EXPECT_FALSE(animan.SetValue(id, 1, 2, false)) << "without pumping the flag is not read";
    EXPECT_TRUE(animan.SetValue(id, 1, 3, true));
    EXPECT_TRUE(animan.SetText(id, 1, "t", true));
}

TEST_F(AnimanTest, SetButtonOnlyForOfferedButtons)
{
    const int32_t cap = animan.Open(5, 0, 0, aoNonBlocking, "Capture Mode: ", "Run Once");
    const int32_t bare = animan.Open(5, 0, 0, aoNonBlocking | aoNoButtons, "Status: ", "");
    const int32_t bar = animan.Open(1, 0, 0, aoNonBlocking, "bar", "");
    int clicks = 0;
    Tkmanimate *sender = nullptr;
    auto handler = [&](Tkmanimate *S) {
        ++clicks;
        sender = S;
    };
    EXPECT_TRUE(animan.SetButton(cap, 1, "Stop", handler));
    EXPECT_FALSE(animan.SetButton(cap, 2, "Other", handler));
    EXPECT_FALSE(animan.SetButton(bare, 1, "Stop", handler));
    EXPECT_FALSE(animan.SetButton(bar, 1, "Stop", handler));
    auto *w = static_cast<TkmCaptureAnimate *>(window(cap));
    EXPECT_EQ(w->EventButton1->ButtonCaption(), "Stop");
    w->EventButton1Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sender, w);
}

TEST_F(AnimanTest, WindowClosedFromItsOwnHandlerIsFreedAfterTheHandler)
{
    const int32_t id = animan.Open(5, 0, 0, aoNonBlocking, "Capture", "");
    QPointer<Tkmanimate> w = window(id);
    bool aliveInHandler = false;
    animan.SetButton(id, 1, "Stop", [&](Tkmanimate *) {
        animan.Close(id, 0);
        tickAfter(50); // as a dialog's loop would
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveInHandler = !w.isNull() && window(id) == w;
    });
    static_cast<TkmCaptureAnimate *>(w.data())->EventButton1Click();
    EXPECT_TRUE(aliveInHandler);
    tickAfter(50);
    EXPECT_EQ(window(id), nullptr);
}

TEST_F(AnimanTest, SecondCloseReplacesTheMinimumTime)
{
    const int32_t id = animan.Open(0, 0, 25, aoNonBlocking, "w", "");
    tickAfter(1);
    animan.Close(id, 100);
    animan.Close(id, 400);
    tickAfter(200);
    EXPECT_NE(window(id), nullptr);
    tickAfter(200);
    EXPECT_EQ(window(id), nullptr);
    EXPECT_EQ(animan.Close(id, 100), 0);
}

TEST_F(AnimanTest, SuppressBringToFrontNests)
{
    animan.SuppressBringToFront(true);
    animan.SuppressBringToFront(true);
    animan.SuppressBringToFront(false);
    EXPECT_TRUE(animan.BringToFrontSuppressed());
    animan.SuppressBringToFront(false);
    EXPECT_FALSE(animan.BringToFrontSuppressed());
    animan.SuppressBringToFront(false);
    animan.SuppressBringToFront(true);
    EXPECT_TRUE(animan.BringToFrontSuppressed()) << "a negative count starts again at 0";
    animan.SuppressBringToFront(false);
    EXPECT_FALSE(animan.BringToFrontSuppressed());
}

// A short step writes into the running capture's or load's window instead of opening its own.
TEST_F(AnimanTest, StepStatusGoesIntoTheOpenCaptureOrLoadWindow)
{
    const struct
    {
        const char *Name;
        int Open; // kind of the window CaptureStatusId names, -1 none
        bool AlsoCapture;
        bool Inside;
    } cases[] = {
        {"no window", -1, true, false},
        {"load window", skLoadStatus, false, true},
        {"load window, capture too", skLoadStatus, true, true},
        {"capture window", skCaptureStatus, false, false},
        {"capture window, capture too", skCaptureStatus, true, true},
        {"a bar", skBar, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const int32_t running =
            c.Open < 0 ? 0 : animan.Open(uint8_t(c.Open), 0, 10, 0, "Loading Project: ", "");
        CaptureStatusId = running;
        const int32_t before = animan.Windows().Count();
        const int32_t id = animan.OpenStepStatus("Doing", "Doing...", 100, c.AlsoCapture);
        if (c.Inside) {
            EXPECT_EQ(id, 0);
            EXPECT_EQ(animan.Windows().Count(), before);
            QLabel *info = c.Open == skLoadStatus
                               ? static_cast<TkmLoadAnimate *>(window(running))->LabInfo
                               : static_cast<TkmCaptureAnimate *>(window(running))->LabInfo;
            EXPECT_EQ(info->text(), "Doing...");
        } else {
            ASSERT_NE(window(id), nullptr);
            EXPECT_EQ(window(id)->Kind, skSpinner);
            EXPECT_EQ(window(id)->DelayMs, 100);
            EXPECT_EQ(window(id)->Message, "Doing");
            EXPECT_FALSE(window(id)->Blocking);
            animan.Close(id, 0);
        }
        if (running)
            animan.Close(running, 0);
        CaptureStatusId = 0;
        tickAfter(10);
    }
}

TEST_F(AnimanTest, CaptureWindowOpensWhereTheUserLeftIt)
{
    CaptureWindowPos = QPoint(321, 222);
    const int32_t cap = animan.Open(5, 0, 0, aoNonBlocking, "Capture", "");
    EXPECT_EQ(window(cap)->pos(), QPoint(321, 222));
    const int32_t bar = animan.Open(1, 0, 0, aoNonBlocking, "bar", "");
    const QPoint centre = window(bar)->frameGeometry().center();
    EXPECT_LE(std::abs(centre.x() - mainForm.frameGeometry().center().x()), 1);
    EXPECT_LE(std::abs(centre.y() - mainForm.frameGeometry().center().y()), 1);
}

// ---- modal display ---------------------------------------------------------------------

class AnimanModalTest : public AnimanTest
{
protected:
    // Runs in place of the modal loop: records what the dialog looks like, then answers.
    void answerWith(std::function<void(QDialog &)> Answer)
    {
        animan.ModalRunner = [this, Answer](QDialog &D) {
            ++runs;
            mainEnabledDuringDialog = mainForm.isEnabled();
            dialogEnabled = D.isEnabled();
            Answer(D);
            return D.result();
        };
    }

    int runs = 0;
    bool mainEnabledDuringDialog = true;
    bool dialogEnabled = false;
};

TEST_F(AnimanModalTest, ShowModalDisablesTheApplicationUntilTheNextTick)
{
    QDialog dialog(&mainForm);
    dialog.setWindowTitle("Edit");
    answerWith([](QDialog &D) { D.done(mrOk); });
    EXPECT_EQ(animan.ShowModal(dialog), mrOk);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(mainEnabledDuringDialog);
    EXPECT_TRUE(dialogEnabled) << "a dialog owned by the main form stays usable";
    EXPECT_FALSE(mainForm.isEnabled());
    tickAfter(50);
    EXPECT_TRUE(mainForm.isEnabled());
    EXPECT_EQ(animan.Windows().Count(), 0);
}

TEST_F(AnimanModalTest, HostedDialogKeepsItsOwnPlacement)
{
    QDialog placed(&mainForm);
    placed.move(33, 44);
    QPoint at;
    bool moved = true;
    answerWith([&](QDialog &D) {
        at = D.pos();
        moved = D.testAttribute(Qt::WA_Moved);
        D.accept();
    });
    animan.ShowModal(placed);
    EXPECT_EQ(at, QPoint(33, 44));
    QDialog unplaced(&mainForm);
    animan.ShowModal(unplaced);
    EXPECT_FALSE(moved) << "left to the platform's centring on its parent";
}

TEST_F(AnimanModalTest, RejectedDialogIsCancel)
{
    QDialog dialog;
    answerWith([](QDialog &D) { D.reject(); });
    EXPECT_EQ(animan.ShowModal(dialog), mrCancel);
}

TEST_F(AnimanModalTest, MessageDlgReturnsTheClickedButton)
{
    struct Case
    {
        TMsgDlgButtons Buttons;
        const char *Click;
        int Result;
    };
    const Case cases[] = {
        {mbYesNo, "&No", mrNo},
        {mbYesNoCancel, "Cancel", mrCancel},
        {mbOK, "OK", mrOk},
        {mbAbort | mbRetry | mbIgnore, "&Ignore", mrIgnore},
        {mbYes | mbYesToAll, "Yes to &All", mrYesToAll},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Click);
        QString caption;
        answerWith([&](QDialog &D) {
            caption = D.windowTitle();
            for (QAbstractButton *b : static_cast<QMessageBox &>(D).buttons())
                if (b->text() == QLatin1String(c.Click))
                    b->click();
        });
        EXPECT_EQ(animan.MessageDlg("Save changes?", mtConfirmation, c.Buttons), c.Result);
        EXPECT_EQ(caption, "Confirm");
    }
    answerWith([](QDialog &D) { D.done(0); });
    EXPECT_EQ(animan.TitledMessageDlg("x", "Problem Loading Signal", mtWarning, mbOK), mrCancel);
}

TEST_F(AnimanModalTest, MessageDlgEscapeAnswersCancel)
{
    answerWith([](QDialog &D) { QTest::keyClick(&D, Qt::Key_Escape); });
    EXPECT_EQ(animan.MessageDlg("Go on?", mtWarning, mbYesNoCancel), mrCancel);
}

// Escape and the close box answer Cancel in every box, also where no button is Cancel (a box
// of OK and Ignore, Abort and Ignore), and no box keeps a button the user cannot see.
TEST_F(AnimanModalTest, ClosingAnyMessageBoxIsCancel)
{
    const TMsgDlgButtons sets[] = {
        mbOK,    mbOK | mbIgnore, mbAbort | mbIgnore, mbRetry | mbAbort,
        mbYesNo, mbYesNoCancel,   mbOKCancel,         mbYes | mbYesToAll};
    for (const TMsgDlgButtons buttons : sets) {
        for (const bool escape : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "buttons " << buttons << (escape ? " Esc" : " close"));
            QStringList shown;
            answerWith([&](QDialog &D) {
                D.show();
                for (QAbstractButton *b : static_cast<QMessageBox &>(D).buttons())
                    if (b->isVisible())
                        shown << b->text();
                if (escape)
                    QTest::keyClick(&D, Qt::Key_Escape);
                else
                    D.close();
            });
            EXPECT_EQ(animan.MessageDlg("Go on?", mtWarning, buttons), mrCancel);
            EXPECT_EQ(shown.size(), std::popcount(uint32_t(buttons)))
                << shown.join(',').toStdString();
        }
    }
}

TEST_F(AnimanModalTest, QueryReturnsTheAnswerAndTheCheckBox)
{
    QString sound;
    animan.PlaySound = [&](const QString &Alias) { sound = Alias; };
    bool checked = false;
    answerWith([](QDialog &D) {
        D.findChild<QCheckBox *>()->setChecked(true);
        for (QPushButton *b : D.findChildren<QPushButton *>())
            if (b->text() == "&Yes")
                b->click();
    });
    EXPECT_EQ(animan.Query(nullptr, "Overwrite", "The file exists.", checked, "Don't ask again"),
              mrYes);
    EXPECT_TRUE(checked);
    EXPECT_EQ(sound, "KMQuery");
}

TEST_F(AnimanModalTest, QueryWithoutCheckCaptionHidesTheCheckBox)
{
    bool checked = true;
    bool checkVisible = true;
    answerWith([&](QDialog &D) {
        checkVisible = !D.findChild<QCheckBox *>()->isHidden();
        QTest::keyClick(&D, Qt::Key_Escape);
    });
    EXPECT_EQ(animan.Query(nullptr, "Title", "Message", checked, ""), mrNo);
    EXPECT_FALSE(checkVisible);
    EXPECT_TRUE(checked);
}

TEST_F(AnimanModalTest, OptionQueryKeepsSelectedWhenCancelled)
{
    int32_t selected = 5;
    answerWith([](QDialog &D) { QTest::keyClick(&D, Qt::Key_Escape); });
    EXPECT_EQ(animan.OptionQuery(nullptr, "Export", "All", "Visible", selected), mrCancel);
    EXPECT_EQ(selected, 5);

    answerWith([](QDialog &D) {
        for (QPushButton *b : D.findChildren<QPushButton *>())
            if (b->text() == "&OK")
                b->click();
    });
    EXPECT_EQ(animan.OptionQuery(nullptr, "Export", "All", "Visible", selected), mrOk);
    EXPECT_EQ(selected, 1) << "any value other than 0 starts on the second choice";
}

TEST_F(AnimanModalTest, StatusWindowsKeepRunningDuringADialog)
{
    const int32_t id = animan.Open(0, 0, 25, aoNonBlocking, "busy", "");
    tickAfter(1);
    int32_t during = -1;
    answerWith([&](QDialog &D) {
        const int32_t before = window(id)->Position;
        tickAfter(50);
        during = window(id)->Position - before;
        D.done(mrOk);
    });
    QDialog dialog;
    animan.ShowModal(dialog);
    EXPECT_EQ(during, 1);
}

TEST_F(AnimanModalTest, DialogEndingByExceptionStillReleasesTheHost)
{
    answerWith([](QDialog &) { throw std::runtime_error("dialog failed"); });
    QDialog dialog;
    EXPECT_THROW(animan.ShowModal(dialog), std::runtime_error);
    tickAfter(50);
    EXPECT_TRUE(mainForm.isEnabled());
    EXPECT_EQ(animan.Windows().Count(), 0);
}

} // namespace
} // namespace kel
