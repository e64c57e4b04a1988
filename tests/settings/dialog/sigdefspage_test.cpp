// The signal definitions page: grid geometry, the press-and-release actions of its cells,
// the row colours and the signal type list, over a real signal manager.

#include "core/channelmodes.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "settings/dialog/sigdefspage.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"

#include "windows/ChanSelhdr.h"
#include "windows/GraphicBox.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace kel::test {
namespace {

// The page runs here without the real dialog. A bare QObject takes the dialog's place as the
// sender named in requests, and the two callbacks are served from members of the fixture.
class SigDefsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Channel modes, shell values and the request queue are global, so they are reset before
        // the page is built and can read them.
        ResetChannelModes();
        ResetShellGlobals();
        ResetRequestQueue();
        Page = std::make_unique<TSigDefsPage>(&Man, &Dialog);
        // The list is read each time the page asks, so a test can change Parsers and call
        // FillTypeList again.
        Page->ParserNames = [this](QStringList &Names) { Names = Parsers; };
        // Only announcements of pending changes are counted. A call with false leaves the count
        // alone.
        Page->OnChangesPending = [this](bool P) { Pending += P ? 1 : 0; };
    }
    void TearDown() override
    {
        // The page goes first, so a request it might post while being destroyed is cleared by the
        // reset after it.
        Page.reset();
        ResetRequestQueue();
        ResetChannelModes();
    }
    void add(const QString &Name, int64_t Mask, uint8_t Type = SIGTYPE_BOOLEAN)
    {
        Man.AddNewSignal(Name, true, {}, Type, true, false, Mask);
        Page->RefreshSignalGrid();
    }
    // Rows count from the first signal. The column header is a separate widget, so row 0 is signal
    // 0.
    QPoint cellCentre(int Col, int Row) { return Page->PodGrid1->CellRect(Col, Row).center(); }
    void press(int Col, int Row)
    {
        QTest::mousePress(Page->PodGrid1, Qt::LeftButton, {}, cellCentre(Col, Row));
    }
    void moveTo(int Col, int Row)
    {
        // A drag in Qt is a move event with no button as its cause and the left button among those
        // held, which is what the two button arguments say.
        QMouseEvent move(QEvent::MouseMove, cellCentre(Col, Row),
                         Page->PodGrid1->mapToGlobal(cellCentre(Col, Row)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Page->PodGrid1, &move);
    }
    void release(int Col, int Row)
    {
        QTest::mouseRelease(Page->PodGrid1, Qt::LeftButton, {}, cellCentre(Col, Row));
    }
    // Returns the row whose editor was asked for, or -1 when no such request is queued. Row 0 is a
    // valid answer, so compare with -1 and not with zero.
    int64_t editRequest()
    {
        const int32_t slot = FindRequest(REQ_EDITSIGNAL);
        return slot < 0 ? -1 : RequestRing[size_t(slot)].Value;
    }

    // Declared before Page, which holds a pointer to it. Members are destroyed in reverse order,
    // so the manager outlives the page.
    TSigMan Man;
    QObject Dialog;
    std::unique_ptr<TSigDefsPage> Page;
    QStringList Parsers;
    int Pending = 0;
};

TEST(PodGridGeometry, ColumnsFollowTheChannelsAndChannelsRunFromTheLeft)
{
    // Six fixed columns come before one column per channel: 2 * 18 + 6 = 42 and 1 * 18 + 6 = 24.
    EXPECT_EQ(PodGridColumnCount(2, 18), 42);
    EXPECT_EQ(PodGridColumnCount(1, 18), 24);
    // The highest channel stands on the left. With 42 columns the channel is 41 minus the column,
    // so column 6 gives 35 and column 41 gives 0.
    EXPECT_EQ(PodGridChannel(42, 6), 35);
    EXPECT_EQ(PodGridChannel(42, 41), 0);
    // Fifteen spare rows follow the signals, so 3 signals make 18 rows.
    EXPECT_EQ(PodGridRowCount(3), 18);
    EXPECT_EQ(PodGridColumnLeft(6), podgrid::HeaderStripX) << "the header strip stands above";
    const int widths[] = {16, 150, 60, 25, 25, 25, 16};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(PodGridColumnWidth(c), widths[c]) << c;
    EXPECT_EQ(PodGridHint(0), "Drag to re-arrange");
    EXPECT_EQ(PodGridHint(3), "Click to Delete Waveform");
    EXPECT_EQ(PodGridHint(9), "Assigned Channels");
}

TEST_F(SigDefsPageTest, GridTakesTheChannelGeometryAndShowsRowsOnlyWithSignals)
{
    PodCount = 2;
    ProbesPerPod = 18;
    Page->RefreshSignalGrid();
    EXPECT_EQ(Page->PodGrid1->ColCount(), 42);
    // The spare rows are counted even without signals. Only the visibility of the scroll area
    // shows that the list is empty.
    EXPECT_EQ(Page->PodGrid1->RowCount(), 15);
    EXPECT_TRUE(Page->GridScroll->isHidden());
    EXPECT_FALSE(Page->NoSignals->isHidden());
    // Bit 35 is the highest of the 2 * 18 = 36 channels, so it needs the 64-bit shift.
    add("A", int64_t(1) << 35);
    EXPECT_EQ(Page->PodGrid1->RowCount(), 16);
    EXPECT_FALSE(Page->GridScroll->isHidden());
    EXPECT_TRUE(Page->NoSignals->isHidden());
    EXPECT_EQ(Page->ChanSelHdr11->PodGrid1->x(), podgrid::HeaderStripX);
    EXPECT_EQ(Page->ChanSelHdr11->PodGrid1->ChannelCount, 36);
}

TEST_F(SigDefsPageTest, CellsActOnlyWhenReleasedOverThePressedCell)
{
    add("A", 0x1);
    add("B", 0x2);
    add("C", 0x4);
    // Sliding off the delete cell cancels.
    press(3, 1);
    moveTo(4, 1);
    // The release lands on the edit cell of the same row, so a matching row alone is not enough to
    // act.
    release(4, 1);
    EXPECT_EQ(Man.SignalCount(), 3);
    // Pressed and released on it: deleted, without a question.
    press(3, 1);
    release(3, 1);
    ASSERT_EQ(Man.SignalCount(), 2);
    // B is gone and C has moved up from index 2 to 1.
    EXPECT_EQ(Man.GetSignal(1)->Name, "C");
    EXPECT_EQ(Page->PodGrid1->RowCount(), 17);
    // A row past the last signal does nothing.
    press(3, 5);
    // Two signals give 17 rows, so row 5 exists in the grid but has no signal behind it.
    release(3, 5);
    EXPECT_EQ(Man.SignalCount(), 2);

    // Edit posts the request with the dialog and the row.
    press(4, 1);
    release(4, 1);
    EXPECT_EQ(editRequest(), 1);
    EXPECT_EQ(RequestRing[size_t(FindRequest(REQ_EDITSIGNAL))].Obj.data(), &Dialog);
    // Clears the edit request, so the -1 expected after the bulb click cannot be spoiled by this
    // one.
    ResetRequestQueue();

    // The bulb changes the enabled state.
    press(5, 0);
    release(5, 0);
    EXPECT_FALSE(Man.GetSignal(0)->Enabled);
    EXPECT_EQ(Pending, 1);
    EXPECT_EQ(editRequest(), -1);
}

TEST_F(SigDefsPageTest, TheBulbOfASignalWithADefinitionErrorOpensItsEditor)
{
    add("A", 0x1);
    Man.GetSignal(0)->SetSignalError(true);
    // The state is remembered because the click must open the editor instead of toggling it.
    const bool enabled = Man.GetSignal(0)->Enabled;
    press(5, 0);
    release(5, 0);
    EXPECT_EQ(editRequest(), 0);
    EXPECT_EQ(Man.GetSignal(0)->Enabled, enabled);
    EXPECT_EQ(Pending, 0);
}

TEST_F(SigDefsPageTest, RowsShowTheirStateInTheirColours)
{
    PodCount = 1;
    ProbesPerPod = 18;
    add("On", 0x1);
    add("Off", 0x2);
    Man.GetSignal(0)->SetDataValid(true);
    Man.GetSignal(1)->SetEnabled(false);
    Page->RefreshSignalGrid();
    // grab() paints the widget into an image without showing it on a screen. The samples below are
    // taken a few pixels inside the cell, away from its border.
    const QImage shot = Page->PodGrid1->grab().toImage();
    // Channel 17's cell (column 6) is unused in both rows; sample its background.
    const QRect on = Page->PodGrid1->CellRect(6, 0), off = Page->PodGrid1->CellRect(6, 1);
    EXPECT_EQ(shot.pixelColor(off.left() + 4, off.top() + 6), QColor(236, 241, 249));
    EXPECT_EQ(shot.pixelColor(on.left() + 4, on.top() + 6), QColor(255, 255, 255));
    // The colour table.
    EXPECT_EQ(SigRowColors(true, false, false).CellBack, 0xEFEBF3u);
    EXPECT_EQ(SigRowColors(false, false, false).Fill, 0xECD7CAu);
    EXPECT_EQ(SigRowColors(false, true, false).Pen, 0x9AD7DCu);
    EXPECT_FALSE(SigRowColors(false, true, true).Dimmed);
    EXPECT_EQ(ChanCellState(true, true), 3);
    EXPECT_EQ(ChanCellState(false, true), 2);
}

TEST_F(SigDefsPageTest, TypeListStartsWithBooleanAndBusAndCreatesEachKind)
{
    Page->FillTypeList();
    EXPECT_EQ(Page->SigListBox->Items(), QStringList({"Boolean", "Bus"}));
    EXPECT_EQ(Page->SigListBox->ItemIndex(), 0);
    EXPECT_TRUE(Page->BaddSig->isEnabled());
    Parsers = {"I2C", "SPI"};
    Page->FillTypeList();
    EXPECT_EQ(Page->SigListBox->Items(), QStringList({"Boolean", "Bus", "I2C", "SPI"}));
    Page->SigListBox->SetItemIndex(-1);
    // Setting the index alone is not relied on to update the button. The refresh brings it in line
    // with the selection.
    Page->RefreshSignalGrid();
    EXPECT_FALSE(Page->BaddSig->isEnabled()) << "only while no item is selected";

    // "Create Signal" posts the creation; the request makes the signal of the item's kind.
    Page->SigListBox->SetItemIndex(1);
    Page->BaddSigClick();
    const int32_t slot = FindRequest(REQ_CALL);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(RequestRing[size_t(slot)].Text, "Bus");
    EXPECT_EQ(RequestRing[size_t(slot)].Value, 1);
    // No queue is pumped in this test, so the stored call is invoked by hand with the text and
    // value that were posted. Until then no signal exists.
    RequestRing[size_t(slot)].Proc.Invoke(RequestRing[size_t(slot)].Text,
                                          RequestRing[size_t(slot)].Value);
    ASSERT_EQ(Man.SignalCount(), 1);
    EXPECT_EQ(Man.GetSignal(0)->GetSigType(), SIGTYPE_BUS);
    EXPECT_EQ(editRequest(), 0) << "the new signal's editor is asked for";
    EXPECT_EQ(Page->PodGrid1->RowCount(), 16);
    // Called directly, without the queue, to cover the other built-in kind.
    Page->CreateSignalOfType("Boolean", 0);
    EXPECT_EQ(Man.GetSignal(1)->GetSigType(), SIGTYPE_BOOLEAN);
}

} // namespace
} // namespace kel::test
