// User path: a pattern search defined in the edit dialog decides, through an auto search
// window, which captures of an Auto Run are kept and on which capture the run halts.

#include "app/simkmcfixture.h"

#include "core/shellglobals.h"
#include "search/autosrchwin.h"
#include "search/pattsrch.h"
#include "search/pattsrchedit.h"
#include "search/searchedit.h"
#include "search/searchservice.h"
#include "search/srchmanwin.h"
#include "windows/WinManClass.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>

namespace kel::test {

namespace {

using SearchUserPathTest = SimKmcFixture;

} // namespace

TEST_F(SearchUserPathTest, AutoSearchKeepsTheCapturesItsConditionsKeepAndHaltsTheRun)
{
    connectKmc();
    TSearchMan &man = InstallSearchManager(Form().Context());
    GlobalSave = true;
    Form().resize(1200, 700);
    Form().show();

    // The Find button opens the Search Manager; a new search on "Counter" opens the edit dialog.
    click(Form().findChild<QWidget *>(QStringLiteral("Bsearchman")));
    auto *manager = dynamic_cast<TSSearch *>(
        Form().WinMan()->FindWindowOfClass(*Form().WinMan()->WindowClassTypeByName("TSSearch")));
    ASSERT_NE(manager, nullptr);
    manager->NewSearchForSignal(0);
    Tsearcheditform *edit = SearchEditDialog(man);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    edit->NameEdit->selectAll();
    QTest::keyClicks(edit->NameEdit, QStringLiteral("Zero"));
    auto *frame = edit->ObjPanel->findChild<TPattSrchEdit *>();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->patterns->rowCount(), 1);
    frame->patterns->item(0, 3)->setText(QStringLiteral("0x00"));
    QTest::mouseClick(edit->Bclose, Qt::LeftButton);
    auto &search = *static_cast<TSearchPatt *>(man.GetSearch(0));
    ASSERT_EQ(search.Name, QStringLiteral("Zero"));
    ASSERT_EQ(search.patterns, QStringList{QStringLiteral("0x00")});
    // No capture yet: ready once there is data.
    ASSERT_LE(search.Status(), 2) << search.StatusText().toStdString();

    // An Auto Search window: "Do Not Save if = 0", "Halt if >= 9", set in its options dialog.
    auto *autoSearch =
        dynamic_cast<Tautosrchwin *>(Form().WinMan()->CreateWindowByName("Tautosrchwin"));
    ASSERT_NE(autoSearch, nullptr);
    autoSearch->show();
    ASSERT_EQ(autoSearch->Search(), &search);
    autoSearch->RunOptions = [](Tautosrchop &D) {
        D.ClickItem(2);
        D.CBsavespec->setCurrentIndex(2);
        D.EditSaveCount->setText(QStringLiteral("0"));
        D.ClickItem(3);
        D.CBhaltspec->setCurrentIndex(3);
        D.EditHaltCount->setText(QStringLiteral("9"));
        return int(mrOk);
    };
    ASSERT_TRUE(autoSearch->EditOptions());
    ASSERT_TRUE(autoSearch->Options.NotSaveIf && autoSearch->Options.HaltIf);

    // Each capture is searched for its own pattern: "0x00" (some matches, kept), the same at
    // least a second long (none: not kept), then every even value (many: kept, halts).
    int capture = 0;
    std::vector<int32_t> counts;
    const auto shown = Form().OnNewCaptureShown;
    Form().OnNewCaptureShown = [&] {
        if (shown)
            shown();
        ++capture;
        search.patterns.back() =
            capture == 3 ? QStringLiteral("bxxxxxxx0") : QStringLiteral("0x00");
        search.Duration = capture == 2 ? 1000000000 : 0;
        search.Changed();
    };
    const int64_t before = Form().Capman()->StoredCount;
    ASSERT_TRUE(Form().AutoRunbtn->isEnabled()) << "building the edit dialog left the form usable";
    click(Form().AutoRunbtn);
    Form().KMobj()->PollTimer();
    ASSERT_TRUE(Form().KMobj()->InRun());
    for (int i = 0; i < 2000 && Form().KMobj()->InRun(); ++i) {
        Form().KMobj()->PollTimer();
        if (capture > int(counts.size()))
            counts.push_back(search.MatchCount());
        ASSERT_LE(capture, 3) << "the run goes on after the halt";
    }
    ASSERT_FALSE(Form().KMobj()->InRun());
    ASSERT_EQ(capture, 3);
    EXPECT_GT(counts[0], 0);
    EXPECT_LT(counts[0], 9);
    EXPECT_EQ(counts[1], 0);
    EXPECT_GE(counts[2], 9);
    EXPECT_EQ(Form().Capman()->StoredCount - before, 2) << "captures 1 and 3 kept, 2 not";
    EXPECT_EQ(autoSearch->RowCount, counts[2]);
    Form().OnNewCaptureShown = shown;
}

// After each Run the auto search window lists the match times of the capture in the store:
// two captures with as many matches at other times, the window's rows painted as a window
// opened afresh over the same capture paints them.
TEST_F(SearchUserPathTest, AutoSearchListsTheMatchesOfEachNewCapture)
{
    connectKmc();
    TSearchMan &man = InstallSearchManager(Form().Context());
    Form().resize(1200, 700);
    Form().show();
    auto &search = *static_cast<TSearchPatt *>(man.GetSearch(man.NewSearch(0, nullptr)));
    search.AssignSignal(1); // the serial line high
    search.patterns.back() = QStringLiteral("1");
    search.Changed();
    const auto openWindow = [&] {
        auto *w = dynamic_cast<Tautosrchwin *>(Form().WinMan()->CreateWindowByName("Tautosrchwin"));
        if (w) {
            w->resize(300, 500);
            w->show();
        }
        return w;
    };
    // The rows as painted; the frames of a focused and an unfocused window differ, and with
    // them the phase of the current row's dotted frame at the list's edges.
    const auto rows = [](Tautosrchwin &W) {
        QCoreApplication::processEvents();
        return W.CRTbox->grab().toImage().copy(W.GridRect);
    };
    Tautosrchwin *window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->Search(), &search);

    std::vector<int64_t> previous;
    for (const int64_t period : {150, 230}) {
        SCOPED_TRACE(period);
        scriptKmcSquare(period, 40);
        click(Form().Runbtn);
        runToEnd();
        ASSERT_EQ(search.Status(), SEARCHSTAT_READY);
        ASSERT_EQ(search.MatchCount(), 20);
        std::vector<int64_t> times;
        ASSERT_TRUE(search.GetMatchTimes(0, times, 20));
        EXPECT_NE(times, previous) << "each capture has its matches elsewhere";
        previous = times;

        Tautosrchwin *fresh = openWindow();
        ASSERT_NE(fresh, nullptr);
        ASSERT_EQ(fresh->Search(), &search);
        EXPECT_EQ(window->RowCount, 20);
        const QImage listed = rows(*window), afresh = rows(*fresh);
        int32_t width = 0;
        for (const TcolDat &c : window->Columns)
            width += c.width;
        const QRect common(1, 0, width - 2, std::min(listed.height(), afresh.height()));
        EXPECT_TRUE(listed.copy(common) == afresh.copy(common))
            << "the rows of the earlier capture stay listed";
        delete fresh;
    }
}

} // namespace kel::test
