/*
 * Drives the search edit dialog through its widgets and checks the effect on the search behind it,
 * the marker, the request queue and the status windows. SetUp installs the dialog for the manager;
 * open then goes through EditSearch and fetches the dialog that belongs to that manager. Searches
 * run on a pulse train, where the distance marker 1 has moved tells how many runs were made. The
 * parameterized test at the end changes the signal under an open dialog.
 */
#include "search/searchedit.h"

#include "core/kmmessages.h"
#include "core/shellglobals.h"
#include "coreui/kmcapani.h"
#include "search/searchfixture.h"
#include "signals/sigevents.h"
#include "windows/parrot.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

class SearchEditTest : public SearchFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp comes first because it makes the manager that the dialog is installed on;
        // it also loads the capture through the override below.
        SearchFixture::SetUp();
        Searches->Parrot = &Parrot;
        InstallSearchEditDialog(*Searches, nullptr);
        Index = clkSearch();
        Searches->GetSearch(Index)->Name = QStringLiteral("Clock");
    }
    // Clk high for 50 at every 100 up to 10000: each run moves the marker by one pulse.
    void LoadCapture() override
    {
        std::vector<std::pair<int64_t, int64_t>> e{{-100, 0}};
        for (int64_t t = 0; t < 10000; t += 100) {
            e.emplace_back(t, 0x100);
            e.emplace_back(t + 50, 0);
        }
        Capture.Load(e);
    }
    Tsearcheditform &open(int32_t I)
    {
        Searches->EditSearch(I);
        Tsearcheditform *d = SearchEditDialog(*Searches);
        EXPECT_NE(d, nullptr);
        return *d;
    }
    // Runs to the left so far, by how far marker 1 moved from 5000.
    int runs() const { return int((5000 - Markers.GetMarker(1)->time) / 100); }

    TParrot Parrot;
    int32_t Index = -1;
};

} // namespace

TEST_F(SearchEditTest, NameEditRenamesUniquelyAndKeepsTheTypedText)
{
    const int32_t other = clkSearch();
    Searches->GetSearch(other)->Name = QStringLiteral("Search");
    Tsearcheditform &d = open(Index);
    TSearch *s = Searches->GetSearch(Index);
    ASSERT_EQ(d.NameEdit->text(), QStringLiteral("Clock"));

    // An empty name falls back to "Search", which the other search already has, hence "Search 1".
    // It is shown selected, so typing replaces it.
    d.NameEdit->setText(QString());
    EXPECT_EQ(s->Name, QStringLiteral("Search 1"));
    EXPECT_EQ(d.NameEdit->text(), QStringLiteral("Search 1"));
    EXPECT_EQ(d.NameEdit->selectedText(), QStringLiteral("Search 1"));

    Searches->GetSearch(other)->Name = QStringLiteral("Data");
    // The search takes a unique name while the box keeps the text as typed, so the two differ
    // here.
    d.NameEdit->setText(QStringLiteral("Data"));
    EXPECT_EQ(s->Name, QStringLiteral("Data 1"));
    EXPECT_EQ(d.NameEdit->text(), QStringLiteral("Data"));
    EXPECT_FALSE(only(Windows, {WM_KM_SEARCHEDITED}).empty());
}

TEST_F(SearchEditTest, MarkerOutsideTheListOpensOnM1AndChoicesGoIntoTheSearch)
{
    for (int32_t bad : {0, 9}) {
        Searches->GetSearch(Index)->SetMarkerNum(bad);
        Tsearcheditform &d = open(Index);
        EXPECT_EQ(d.MarkerSelect->currentText(), QStringLiteral("M1")) << bad;
    }
    Tsearcheditform &d = open(Index);
    // The list starts at M1, so entry 3 is marker 4.
    d.MarkerSelect->setCurrentIndex(3);
    d.StartFrom->setCurrentIndex(1);
    EXPECT_EQ(Searches->GetSearch(Index)->MarkerNum(), 4);
    EXPECT_FALSE(Searches->GetSearch(Index)->FromCenter);
}

TEST_F(SearchEditTest, QuickClickRunsOnceAndHoldRepeats)
{
    // With this off the runs start from the marker, so each one moves it on by another pulse.
    Searches->GetSearch(Index)->FromCenter = false;
    Tsearcheditform &d = open(Index);
    ASSERT_TRUE(d.Searchwf->isEnabled());
    Markers.SetMarkerTime(1, false, 5000);
    QTest::mouseClick(d.Searchwf, Qt::LeftButton);
    EXPECT_EQ(runs(), 1);

    Markers.SetMarkerTime(1, false, 5000);
    QTest::mousePress(d.Searchwf, Qt::LeftButton);
    // The ticks are given by hand, so no timer has to elapse; seven of them make three runs.
    for (int t = 0; t < 7; ++t)
        Parrot.Tick();
    const int held = runs();
    QTest::mouseRelease(d.Searchwf, Qt::LeftButton);
    EXPECT_EQ(held, 3);
    EXPECT_EQ(runs(), held) << "a release after repeats adds no run";
}

TEST_F(SearchEditTest, DeleteCarriesTheSearchIdentityAndADeletedSearchIsReleased)
{
    const int32_t second = clkSearch();
    Tsearcheditform &d = open(second);
    const uint32_t id = Searches->SearchId(Searches->GetSearch(second));
    // Answers the question the delete button asks with yes, so that the click gets as far as the
    // queue.
    Animan.ModalRunner = [](QDialog &) { return int(mrYes); };
    ResetRequestQueue();
    d.Bdeletesearch->click();
    ASSERT_EQ(RequestCount, 1);
    // The click only queues the deletion and detaches the dialog from the search. The request
    // carries the id, which still names the same search if the indexes shift before the queue is
    // handled.
    EXPECT_EQ(RequestRing[RequestHead].Code, REQ_DELETESEARCH);
    EXPECT_EQ(uint32_t(RequestRing[RequestHead].Value), id);
    EXPECT_EQ(d.Search(), nullptr);

    // The queued request has not been carried out, so the search still exists and can be opened
    // again.
    Tsearcheditform &again = open(second);
    Searches->DeleteSearch(second);
    EXPECT_EQ(again.Search(), nullptr);
    EXPECT_FALSE(again.isVisible());

    open(0);
    // References to the dialog are dead after this call, so the check asks for the dialog anew.
    Searches->LoadFromCfg(Tcfg());
    EXPECT_EQ(SearchEditDialog(*Searches), nullptr) << "a project load frees the dialog first";
}

// Building the dialog shows its status after 100 ms for at least 500 ms, or inside the window
// of a running capture.
TEST_F(SearchEditTest, BuildingTheDialogShowsItsStatusOrWritesIntoTheCaptureWindow)
{
    for (const bool capturing : {false, true}) {
        SCOPED_TRACE(capturing ? "capturing" : "idle");
        const int32_t capture =
            capturing ? Animan.Open(skCaptureStatus, 0, 0, aoNonBlocking, "Capture", "") : 0;
        CaptureStatusId = capture;
        // Taken after the capture window is opened, so that only a window added by the dialog
        // makes a difference.
        const int32_t before = Animan.Windows().Count();
        open(Index);
        if (capturing) {
            EXPECT_EQ(Animan.Windows().Count(), before);
            EXPECT_EQ(static_cast<TkmCaptureAnimate *>(Animan.Windows().FindById(capture))
                          ->LabInfo->text(),
                      "Building Search Sequence...");
            Animan.Close(capture, 0);
        } else {
            ASSERT_EQ(Animan.Windows().Count(), before + 1);
            const Tkmanimate *w = Animan.Windows().Item(before);
            EXPECT_EQ(w->Kind, skSpinner);
            EXPECT_EQ(w->Message, "Building Search Sequence");
            EXPECT_EQ(w->DelayMs, 100);
            EXPECT_TRUE(w->CloseRequested);
            EXPECT_EQ(w->MinShowMs, 500);
        }
        // The id is a global and would otherwise lead later code to a window that is closed.
        CaptureStatusId = 0;
    }
}

// A signal event that leaves the search unusable closes an open dialog; one that leaves it
// usable keeps it open and sets its Search button.
namespace {

enum class SignalChange
{
    Touched,
    Disabled,
    Deleted
};

const struct SignalEventCase
{
    const char *Name;
    SignalChange What;
    bool Open;
} SignalEventCases[] = {{"changed", SignalChange::Touched, true},
                        {"disabled", SignalChange::Disabled, false},
                        {"deleted", SignalChange::Deleted, false}};

class SearchEditSignalEvent : public SearchEditTest, public ::testing::WithParamInterface<int>
{};

} // namespace

TEST_P(SearchEditSignalEvent, ClosesTheDialogOfAnUnusableSearch)
{
    const SignalEventCase &c = SignalEventCases[GetParam()];
    Tsearcheditform &d = open(Index);
    ASSERT_TRUE(d.isVisible());
    switch (c.What) {
    case SignalChange::Touched:
        Man.SignalChanged(1, SIGEV_SIGNALCHANGED);
        break;
    case SignalChange::Disabled:
        Man.GetSignal(1)->SetEnabled(false);
        // The signal is disabled first, so that the revalidation finds it in its new state.
        Man.RevalidateSignal(1, SIGEV_SIGNALCHANGED);
        break;
    case SignalChange::Deleted:
        Man.DeleteSignal(1);
        break;
    }
    // A status up to 2 counts as usable. The search outlives its deleted signal, and the dialog is
    // hidden rather than freed, so both can still be queried.
    EXPECT_EQ(Searches->GetSearch(Index)->Status() <= 2, c.Open);
    EXPECT_EQ(d.isVisible(), c.Open);
    if (c.Open) {
        EXPECT_TRUE(d.Searchwf->isEnabled());
    }
}

// The Name of a case becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Changes, SearchEditSignalEvent,
                         ::testing::Range(0, int(std::size(SignalEventCases))),
                         [](const auto &Info) {
                             return std::string(SignalEventCases[Info.param].Name);
                         });
