/*
 * Checks the list windows of the main form without any captured data: status, marker times,
 * measurements, table and decoded list. Most are opened through openFromMenu, which acts like a
 * user choosing from Window > New. Dialogs are answered by code through ModalRunner, and searches
 * go to a recording service instead of a real one, so the tests can compare what the user chose or
 * clicked with what the windows show or request.
 */
#include "appfixture.h"

#include "app/appservices.h"
#include "core/cfgclass.h"
#include "signals/marker.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "waveview/kmwavegridwin.h"
#include "windows/WinManClass.h"
#include "windows/decodelistwin.h"
#include "windows/dynmeasurewin.h"
#include "windows/listwinbuttons.h"
#include "windows/markerwin.h"
#include "windows/printpreview.h"
#include "windows/statuswin.h"
#include "windows/tablewin.h"

#include <QListWidget>
#include <QMenu>
#include <QTest>

namespace kel::test {
namespace {

// A search manager with one ready search that records the runs.
class RecordingSearch : public TSearchService
{
public:
    // The list is held by reference because the form takes ownership of the search; the test reads
    // the runs from its own vector afterwards.
    explicit RecordingSearch(std::vector<std::pair<int, int>> &Runs) : m_runs(Runs) {}
    bool CurrentSearchReady() const override { return true; }
    // The blanks are part of the name. They explain the hint expected in the search button test,
    // which has two spaces after the colon and one before the bracket.
    QString CurrentSearchName() const override { return QStringLiteral(" Find A "); }
    void RunSearch(uint8_t Direction, int32_t Index, int32_t LinkGroup) override
    {
        EXPECT_EQ(Index, -1); // the current search
        m_runs.push_back({Direction, LinkGroup});
    }

private:
    std::vector<std::pair<int, int>> &m_runs;
};

class ListWindows : public AppFixture
{
protected:
    // Updates the menu first, because the enabled state belongs to that update, then triggers the
    // item and takes the newest window. The result is null when the item does not exist or the
    // newest window is not a T, so callers assert on it before use.
    template <class T> T *openFromMenu(const char *Item)
    {
        emit Form().SubMenu("Window1")->aboutToShow();
        QAction *a = Form().MenuItem(Item);
        EXPECT_TRUE(a && a->isEnabled());
        if (!a)
            return nullptr;
        a->trigger();
        return dynamic_cast<T *>(Form().WinMan()->Windows().back().data());
    }
};

TEST_F(ListWindows, StatusWindowFromTheMenuShowsTheRunWithoutACapture)
{
    auto *w = openFromMenu<Tstatuswin>("Status1");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Lines().size(), 6u);
    EXPECT_EQ(w->Lines()[2].Text, QStringLiteral("Capture History ID:     <Not a Capture>"));
    EXPECT_EQ(w->Lines()[3].Text, QStringLiteral("(Capture Date Unavailable)"));
    RunCaptureCount = 3;
    RunStoredCount = 2;
    // The lines are text made earlier, so the new counters show up after a refresh. Stored
    // captures come first in the line: 2 stored of 3 captured reads "2 / 3".
    w->RefreshContents();
    EXPECT_EQ(w->Lines()[5].Text, QStringLiteral("Saves / Captures this run: 2 / 3"));

    // Saving its image through the window manager's print preview keeps the settings.
    w->PrintWindow(true);
    EXPECT_TRUE(dialogTexts.contains(QStringLiteral("Image Preview")));
    EXPECT_EQ(Form().WinMan()->PrintSettings().ReadStr("comsbj", {}), QStringLiteral("Comments:"));
}

TEST_F(ListWindows, MarkerPairShownInTheLinkedWaveformView)
{
    auto *w = openFromMenu<Tmarkertimewin>("MarkerTimeDelta1");
    ASSERT_NE(w, nullptr);
    Twavegridwin *view = nullptr;
    // Takes the first waveform view in the same link group as the marker window, since that is the
    // view expected to follow the pair.
    for (const QPointer<QWidget> &p : Form().WinMan()->Windows())
        if (auto *v = dynamic_cast<Twavegridwin *>(p.data());
            v && v->LinkGroup() == w->LinkGroup()) {
            view = v;
            break;
        }
    ASSERT_NE(view, nullptr);
    TMarkers *markers = Form().Markers();
    markers->Loading = false;
    markers->PlaceMarker(1, true, false, 2000);
    ASSERT_TRUE(w->AddPair(1, 2));
    EXPECT_FALSE(markers->GetMarker(2)->enabled);
    // Read before the command runs, because the command moves the view. Marker 2 is placed at this
    // old centre, and the new centre is the middle of the pair: an old centre of 6000 with marker
    // 1 at 2000 would give 4000.
    const int64_t centre = view->centertime();
    w->DoCommand(8);
    // M2 comes on at the view's centre, and the view zooms onto the pair.
    EXPECT_TRUE(markers->GetMarker(2)->enabled);
    EXPECT_EQ(markers->GetMarker(2)->time, centre);
    EXPECT_EQ(view->centertime(), (centre + 2000) / 2);
}

TEST_F(ListWindows, NewMeasurementAndMarkerWindowsAskWhatToShow)
{
    Form().BuildGlobalTables(); // the measurement items (a start-up step)
    // The user picks every measurement of the shown group, then the pair M1-M3.
    std::array<std::vector<int32_t>, 4> chosen;
    int runs = 0;
    // Stands in for the modal loop: it fills in the dialog it is handed and returns mrOk as if the
    // user had confirmed. The counter shows how many dialogs were asked for, and a dialog of
    // another type would be confirmed untouched but still counted.
    Form().Animan()->ModalRunner = [&](QDialog &D) {
        ++runs;
        if (auto *m = dynamic_cast<TDMedit *>(&D)) {
            m->BselectallClick();
            chosen = m->Selections();
        } else if (auto *c = dynamic_cast<Taddmrkrtime *>(&D)) {
            // Rows count from 0, and the pair read back below is {1, 3}, so a row's number is also
            // the marker's number in the pair.
            c->SpanListFrom->setCurrentRow(1);
            c->SpanListTo->setCurrentRow(3);
            c->PickPair();
        }
        return int(mrOk);
    };
    auto *measure = openFromMenu<Tkmdynameasure>("Measurements1");
    ASSERT_NE(measure, nullptr);
    EXPECT_EQ(runs, 1);
    // Guards the comparison that follows: if the dialog had offered nothing, two empty selections
    // would be equal and prove nothing.
    EXPECT_TRUE(
        std::any_of(chosen.begin(), chosen.end(), [](const auto &G) { return !G.empty(); }));
    EXPECT_EQ(measure->Selections(), chosen);

    auto *marker = openFromMenu<Tmarkertimewin>("MarkerTimeDelta1");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(marker->Pairs(), (std::vector<Tmarkertimewin::TPair>{{1, 3}}));

    // Status windows ask nothing.
    ASSERT_NE(openFromMenu<Tstatuswin>("Status1"), nullptr);
    EXPECT_EQ(runs, 2);
}

TEST_F(ListWindows, SearchButtonsOfTheListWindowsRunTheCurrentSearch)
{
    std::vector<std::pair<int, int>> runs;
    Form().SetSearchService(std::make_unique<RecordingSearch>(runs));
    Form().SigMan()->AddNewSignal("clk", true, {}, SIGTYPE_BOOLEAN, true, false, 1);
    emit Form().SubMenu("Window1")->aboutToShow();
    QMenu *tables = Form().SubMenu("Table1");
    ASSERT_TRUE(tables && !tables->actions().isEmpty());
    tables->actions().back()->trigger();
    auto *table = dynamic_cast<TTableForm1 *>(Form().WinMan()->Windows().back().data());
    ASSERT_NE(table, nullptr);
    Form().WinMan()->OpenDecodeList(0);
    auto *list = dynamic_cast<Tkmdecodelist1 *>(Form().WinMan()->Windows().back().data());
    ASSERT_NE(list, nullptr);

    struct Case
    {
        const char *Window;
        QWidget *Button;
        int Group;
    } cases[] = {{"table", table->Bsearch1, table->LinkGroup()},
                 {"decoded list", list->bsearch, list->LinkGroup()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Window);
        ASSERT_NE(c.Button, nullptr);
        // Cleared for each window, so the expected list holds just this button's two clicks: left
        // records direction 0 and right records direction 1, both with the link group of the
        // window that owns the button.
        runs.clear();
        QTest::mouseClick(c.Button, Qt::LeftButton);
        QTest::mouseClick(c.Button, Qt::RightButton);
        EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{0, c.Group}, {1, c.Group}}));
    }
    // The hint names the current search once a search was edited.
    TMessage m{};
    // The message is handed straight to the table instead of being sent round, so the hint is
    // checked on the table alone.
    m.Msg = WM_KM_SEARCHEDITED;
    table->DispatchNotify(m);
    EXPECT_EQ(table->Bsearch1->toolTip(), QStringLiteral("Search:  Find A (Left/Right Click)"));
}

} // namespace
} // namespace kel::test
