/*
 * Drives the pattern search's editor with real key presses and mouse clicks, then checks both the
 * widgets and the search behind them. Each test starts with a new search from the manager, and
 * open() creates and shows the editor for it, so anything the editor should display on opening is
 * set before that call. The other helpers work on the open frame and can't be used earlier. The
 * search also owns its frame, which matters when either one is deleted.
 */
#include "search/pattsrchedit.h"

#include "core/beep.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "search/searchfixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kel;
using namespace kel::test;

namespace {

class PattSrchEditTest : public SearchFixture
{
protected:
    void SetUp() override
    {
        SearchFixture::SetUp();
        // Counts beeps instead of sounding them. The handler holds this fixture's pointer, so
        // TearDown replaces it with an empty one.
        SetDefaultBeep([this] { ++Beeps; });
        Index = Searches->NewSearch(0, nullptr);
        // The cast is unchecked and relies on NewSearch(0, ...) making a pattern search.
        Search = static_cast<TSearchPatt *>(Searches->GetSearch(Index));
    }
    void TearDown() override
    {
        // Frame is null if the test never opened the editor or the search has already freed it;
        // deleting null does nothing.
        delete Frame;
        SetDefaultBeep({});
        SearchFixture::TearDown();
    }

    TPattSrchEdit &open()
    {
        Frame = dynamic_cast<TPattSrchEdit *>(Search->CreateEditor(Searches.get()));
        Frame->resize(520, 200);
        // The frame has to be visible, because typePattern finds the cell editor by its
        // visibility.
        Frame->show();
        return *Frame;
    }
    // Drops the selector down and picks the signal Downs items below the first signal.
    void addSignal(int Downs)
    {
        Frame->SigSelect->showPopup();
        QAbstractItemView *list = Frame->SigSelect->view();
        for (int i = 0; i < Downs; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
    }
    void typePattern(int Row, const QString &Text)
    {
        QTableWidget *grid = Frame->patterns;
        grid->setCurrentCell(Row, 3);
        grid->editItem(grid->item(Row, 3));
        QLineEdit *editor = nullptr;
        // The grid may hold more than one line edit, so the visible one is taken as the open cell
        // editor.
        for (QLineEdit *e : grid->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, Text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the grid commits the edit on a queued call
    }
    // Reads one column from top to bottom; each cell in it must have an item.
    QStringList column(int C) const
    {
        QStringList out;
        for (int r = 0; r < Frame->patterns->rowCount(); ++r)
            out << Frame->patterns->item(r, C)->text();
        return out;
    }

    int32_t Index = -1;
    TSearchPatt *Search = nullptr;
    TPattSrchEdit *Frame = nullptr;
    int Beeps = 0;
};

} // namespace

TEST_F(PattSrchEditTest, SignalsAndPatternsThroughTheGrid)
{
    open();
    addSignal(1); // the first signal is highlighted: one down is "Clk"
    addSignal(0); // "Bus"
    addSignal(1); // "Clk" again: not a second row
    // The selector goes back to "(add)" after each pick, so addSignal can count from the first
    // signal every time.
    EXPECT_EQ(Frame->SigSelect->currentText(), QStringLiteral("(add)"));
    // The first row has no joining word and the next one shows "and": all rows must hold at once.
    EXPECT_EQ(column(0), (QStringList{QString(), QStringLiteral("and")}));
    EXPECT_EQ(column(1), (QStringList{QStringLiteral("Clk"), QStringLiteral("Bus")}));
    EXPECT_EQ(column(3), (QStringList{QStringLiteral("0"), QStringLiteral("0")}));
    // Only the pattern column can be edited.
    EXPECT_FALSE(Frame->patterns->item(0, 1)->flags() & Qt::ItemIsEditable);

    typePattern(0, QStringLiteral("1"));
    // The surrounding blanks are trimmed before the text is stored. "0x0x" fixes the high digit at
    // 0 and leaves the low one free.
    typePattern(1, QStringLiteral(" 0x0x "));
    EXPECT_EQ(Search->patterns, (QStringList{QStringLiteral("1"), QStringLiteral("0x0x")}));
    EXPECT_EQ(Search->Status(), 0) << Search->StatusText().toStdString();
    EXPECT_EQ(Search->MatchCount(), 2);   // Clk high while the bus is below 0x10
    typePattern(1, QStringLiteral("B1")); // not readable: the bus matches any value
    EXPECT_EQ(Search->Status(), 0) << Search->StatusText().toStdString();
    EXPECT_EQ(Search->MatchCount(), 2);

    // Remove the current row: its pattern goes with it.
    Frame->patterns->setCurrentCell(0, 3);
    QTest::mouseClick(Frame->Bless, Qt::LeftButton);
    EXPECT_EQ(column(1), QStringList{QStringLiteral("Bus")});
    EXPECT_EQ(Search->patterns, QStringList{QStringLiteral("B1")});
    // The remaining row has become the current one, so this click removes it without a new
    // selection.
    QTest::mouseClick(Frame->Bless, Qt::LeftButton);
    EXPECT_EQ(Frame->patterns->rowCount(), 0);
    EXPECT_EQ(Search->StatusText(), QStringLiteral("No Signal Defined"));
}

TEST_F(PattSrchEditTest, DurationKeysUnitsAndSense)
{
    SamplePeriod = 4;
    open();
    addSignal(1);
    Frame->SetDur->selectAll();
    QTest::keyClicks(Frame->SetDur, QStringLiteral("5+-a"));
    EXPECT_EQ(Frame->SetDur->text(), QStringLiteral("5"));
    // One beep for each of the refused characters "+", "-" and "a"; only the 5 reaches the field
    // and the search.
    EXPECT_EQ(Beeps, 3);
    EXPECT_EQ(Search->Duration, 5);
    QTest::keyClick(Frame->DurUnits, Qt::Key_Down); // "us": the typed 5 now means 5 us
    EXPECT_EQ(Frame->DurUnits->currentText(), QStringLiteral("us"));
    EXPECT_EQ(Search->Duration, 5000);

    // Back to nanoseconds first: 1 us would be 1000 ns, well above the minimum of 4 that is tested
    // below.
    QTest::keyClick(Frame->DurUnits, Qt::Key_Up);
    QTest::keyClick(Frame->DurType, Qt::Key_Down);
    EXPECT_TRUE(Search->DurationAtMost);
    Frame->SetDur->selectAll();
    QTest::keyClick(Frame->SetDur, Qt::Key_Backspace);
    QTest::keyClicks(Frame->SetDur, QStringLiteral("1"));
    EXPECT_EQ(Search->Duration, 4); // raised to the sample period
}

// The rows are added as Clk then Bus, and the duration of 2500 ns must appear as 2.5 because the
// stored unit is microseconds.
TEST_F(PattSrchEditTest, OpensOnTheStoredDefinitionAndPaintsTheCurrentCell)
{
    Search->AssignSignal(1);
    Search->AssignSignal(0);
    Search->Duration = 2500;
    Search->DurationUnit = 1;
    Search->DurationAtMost = true;
    open();
    EXPECT_EQ(Frame->SetDur->text(), QStringLiteral("2.5"));
    EXPECT_EQ(Frame->DurUnits->currentText(), QStringLiteral("us"));
    EXPECT_EQ(Frame->DurType->currentText(), QStringLiteral("<="));
    const int widths[] = {60, 100, 30, 140};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(Frame->patterns->columnWidth(c), widths[c]);
    // The editor opens with the first row's pattern cell current, which is the cell whose colour
    // is checked below.
    EXPECT_EQ(Frame->patterns->currentRow(), 0);
    EXPECT_EQ(Frame->patterns->currentColumn(), 3);

    const QImage shot = Frame->grab().toImage();
    const QRect cell = Frame->patterns->visualRect(Frame->patterns->model()->index(0, 3));
    const QRect fixed = Frame->patterns->visualRect(Frame->patterns->model()->index(1, 0));
    // visualRect gives positions within the viewport, while the picture covers the whole frame, so
    // this offset is added.
    const QPoint origin = Frame->patterns->viewport()->mapTo(Frame, QPoint(0, 0));
    // Samples four pixels in from the right edge at half height, to hit the background and not the
    // short text.
    const QPoint inCell = origin + cell.topLeft() + QPoint(cell.width() - 4, cell.height() / 2);
    const QPoint inFixed = origin + fixed.topLeft() + QPoint(fixed.width() - 4, fixed.height() / 2);
    EXPECT_EQ(shot.pixelColor(inCell), ToQColor(GetThemeColor(tciTitle)));
    EXPECT_EQ(shot.pixelColor(inFixed), ToQColor(GetThemeColor(tciFrame)));

    // The search frees its frame when it goes.
    QPointer<QWidget> guard(Frame);
    Searches->DeleteSearch(Index);
    EXPECT_TRUE(guard.isNull());
    // The frame is already gone, so the pointer is cleared to keep TearDown from deleting it a
    // second time.
    Frame = nullptr;
}
