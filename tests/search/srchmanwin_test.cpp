/*
 * Tests the search manager window by painting it and sending mouse events to its cells. Searches
 * with a fixed status stand in the list, so the tests can see which buttons work, what each cell's
 * hint says and when an edit is refused. The click helpers work out a cell's position by painting
 * first, then call the window's mouse handlers in the order of a real click. Refusals are read
 * from the global request queue, which is emptied beforehand.
 */
#include "search/srchmanwin.h"

#include "core/kmmessages.h"
#include "core/shellglobals.h"
#include "search/searchfixture.h"
#include "windows/parrot.h"

#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

// A search whose state the test sets; it counts its runs.
class StateSearch : public TSearch
{
public:
    StateSearch(TSigMan *M, int32_t Status, const QString &Text) : TSearch(M)
    {
        FStatus = Status;
        FStatusText = Text;
        Name = QStringLiteral("State");
    }
    void SigManEvent(uint8_t, int32_t) override {}
    void ApplyStoredCfg() override {}
    int32_t GetSearchType() override { return 0; }
    QWidget *CreateEditor(TSearchMan *) override { return nullptr; }
    void ApplyTheme() override {}
    void FreeEditor() override {}
    // Left empty so that a validation cannot replace the status and text given to the constructor.
    void Validate() override {}
    void GetDescription(QString &Text) override { Text = QStringLiteral("desc"); }
    int64_t FindNext(uint8_t Direction, uint8_t, int64_t Start, uint8_t) override
    {
        // Notes the direction of each run, 0 for left and 1 for right. Returning Start means that
        // no match was found, so a run moves nothing.
        Runs.push_back(Direction);
        return Start;
    }
    std::vector<int> Runs;
};

class SearchManagerWindowTest : public SearchFixture
{
protected:
    void SetUp() override
    {
        SearchFixture::SetUp();
        W = Tbasekmform::Create<TSSearch>();
        W->Parrot = &Parrot;
        W->markerlist = &Markers;
        W->resize(300, 200);
        W->SetSearchMan(Searches.get());
        W->show();
        // This flag is global and a right click sets it, so a value left by an earlier test must
        // be cleared.
        SkipNextContextMenu = false;
    }
    void TearDown() override
    {
        // The window goes first, because it still points to the manager and markers that the
        // fixture's TearDown deals with.
        delete W;
        SearchFixture::TearDown();
    }
    StateSearch &add(int32_t Status, const QString &Text = {})
    {
        auto s = std::make_unique<StateSearch>(&Man, Status, Text);
        // The reference is taken before the move. Moving the unique_ptr hands over ownership but
        // leaves the object where it is, so the reference stays good while the manager keeps the
        // search.
        StateSearch &ref = *s;
        Searches->AdoptSearch(std::move(s));
        W->RefreshContents();
        return ref;
    }
    // The point of a cell (the columns are laid out by painting).
    QPoint cell(int32_t Col, int32_t Row)
    {
        QImage painted;
        W->RenderToBitmap(painted);
        QRect r;
        W->GetCellRect(Col, Row, r);
        // The cell's rectangle is relative to the grid, while the mouse handlers expect a point in
        // the whole box, so the grid's corner is added.
        return r.center() + W->GridRect.topLeft();
    }
    void click(Qt::MouseButton B, int32_t Col, int32_t Row)
    {
        const QPoint p = cell(Col, Row);
        W->CRTboxMouseMove(W->CRTbox, {}, p.x(), p.y());
        W->CRTboxMouseDown(W->CRTbox, B, {}, p.x(), p.y());
        W->CRTboxMouseUp(W->CRTbox, B, {}, p.x(), p.y());
    }
    TParrot Parrot;
    TSSearch *W = nullptr;
};

} // namespace

TEST_F(SearchManagerWindowTest, EmptyManagerShowsNoSearchesWithCopyAndDeleteDisabled)
{
    EXPECT_EQ(W->RowCount, 1);
    EXPECT_FALSE(W->bcopy->isEnabled());
    EXPECT_FALSE(W->Bdelete->isEnabled());
    EXPECT_FALSE(W->CopySearchItem->isEnabled());
    QImage img;
    W->RenderToBitmap(img);
    EXPECT_FALSE(img.isNull());

    add(0);
    // Copy and delete need a selected search to work on, so both buttons are checked after the
    // selection.
    Searches->SelectSearch(0);
    EXPECT_TRUE(W->bcopy->isEnabled());
    EXPECT_TRUE(W->Bdelete->isEnabled());
}

TEST_F(SearchManagerWindowTest, RightClickOnTheSearchButtonRunsRightOnceWithoutAMenu)
{
    StateSearch &s = add(0);
    click(Qt::RightButton, 1, 0);
    EXPECT_EQ(s.Runs, std::vector<int>{1});
    EXPECT_TRUE(SkipNextContextMenu);

    s.Runs.clear();
    // Holding the left button repeats the search through the parrot's ticks. Six ticks give two
    // runs to the left, and the release must not add a third.
    const QPoint p = cell(1, 0);
    W->CRTboxMouseMove(W->CRTbox, {}, p.x(), p.y());
    W->CRTboxMouseDown(W->CRTbox, Qt::LeftButton, {}, p.x(), p.y());
    for (int t = 0; t < 6; ++t)
        Parrot.Tick();
    W->CRTboxMouseUp(W->CRTbox, Qt::LeftButton, {}, p.x(), p.y());
    EXPECT_EQ(s.Runs, (std::vector<int>{0, 0})) << "held: repeats, no extra run on release";
}

TEST_F(SearchManagerWindowTest, NotReadySearchesExplainInsteadOfEditing)
{
    // Status 1 blocks the run but not the edit, so the dialog opens once. Status 3 blocks the edit
    // as well, and the count stays at 1.
    StateSearch &noData = add(1, QStringLiteral("No Data"));
    add(3, QStringLiteral("Signal Error"));
    int opened = 0;
    Searches->EditDialogHook = [&](TSearchMan &, TSearch &, int32_t) { ++opened; };

    click(Qt::LeftButton, 1, 0);
    EXPECT_TRUE(noData.Runs.empty()) << "status 1: the search button does nothing";
    click(Qt::LeftButton, 2, 0);
    EXPECT_EQ(opened, 1);

    ResetRequestQueue();
    click(Qt::LeftButton, 2, 1);
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(RequestCount, 2);
    const TRequerecord &delay = RequestRing[RequestHead];
    // The queue is a ring, so the second request is found one place after the head, with the index
    // wrapped at the ring's size.
    const TRequerecord &msg = RequestRing[(RequestHead + 1) % RequestRingSize];
    EXPECT_EQ(delay.Code, REQ_DELAY);
    EXPECT_EQ(msg.Code, REQ_MESSAGE);
    EXPECT_TRUE(msg.Text.startsWith(QStringLiteral(
        "The Selected Search can not be edited at this time.\r\rReason: Signal Error")));
}

TEST_F(SearchManagerWindowTest, HintsFollowTheCellAndTheSearchState)
{
    add(0);
    add(3);
    struct Case
    {
        int32_t Col, Row;
        const char *Want;
    };
    // Row 0 is a ready search, and its two button cells explain their action. Row 1 has status 3,
    // so the search button shows the description and the edit button points to the signals
    // instead. Row 2 does not exist and gives an empty hint.
    const Case cases[] = {
        {1, 0, "Search Left/Right"},
        {2, 0, "Click to Edit Search"},
        {0, 0, "desc"},
        {3, 0, "desc"},
        {1, 1, "desc"},
        {2, 1, "desc\rClick to Edit Project Signals"},
        {3, 1, "desc"},
        {1, 2, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(W->CellHint(c.Col, c.Row), QString::fromLatin1(c.Want)) << c.Col << "," << c.Row;
}

TEST_F(SearchManagerWindowTest, NewSearchOnADisabledSignalIsRefusedWithItsReason)
{
    Man.GetSignal(1)->SetEnabled(false);
    // The status text has to be worked out again after the signal is disabled, since the refusal
    // quotes it as its reason.
    Man.GetSignal(1)->UpdateStatus();
    ResetRequestQueue();
    W->NewSearchForSignal(1);
    EXPECT_EQ(Searches->GetCount(), 0);
    ASSERT_EQ(RequestCount, 2);
    const TRequerecord &msg = RequestRing[(RequestHead + 1) % RequestRingSize];
    EXPECT_TRUE(msg.Text.contains(QStringLiteral("Reason: Clk Signal is DISABLED")))
        << msg.Text.toStdString();

    W->NewSearchForSignal(0);
    EXPECT_EQ(Searches->GetCount(), 1);
}
