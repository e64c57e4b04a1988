/*
 * Opens the Window menu's table and decoded list on data that was really captured: a decoded
 * signal is added, the simulator's serial line is recorded, and both windows are then picked
 * through their per-signal sub-menus. No menu is shown on screen, so aboutToShow is emitted by
 * hand before each pick, and the window just created is taken from the back of the window list.
 */
#include "simkmcfixture.h"

#include "core/capturescale.h"
#include "decoding/sigtypeparse.h"
#include "windows/WinManClass.h"
#include "windows/decodelistwin.h"
#include "windows/tablewin.h"

#include <QAction>
#include <QMenu>

namespace kel::test {
namespace {

using ListWindowsUserPath = SimKmcFixture;

// Triggers the entry of a signal in a signal sub-menu of Window > New.
void pickSignal(QMenu *Menu, int Signal)
{
    // A failed assertion leaves this helper but not the calling test, so the caller still checks
    // that the window it expects was created.
    ASSERT_NE(Menu, nullptr);
    for (QAction *a : Menu->actions())
        if (a->data().toInt() == Signal && !a->isSeparator()) {
            a->trigger();
            return;
        }
    FAIL() << "no entry for signal " << Signal;
}

TEST_F(ListWindowsUserPath, TheMainMenuOpensBothWindowsOnADecodedCapture)
{
    RegisterParsedSignalKind();
    connectKmc();
    TSigMan &man = *Form().SigMan();
    man.AddNewSignal("Uart", true, "ASYNC", SIGTYPE_DECODED, true, false, 0x100);
    auto *uart = dynamic_cast<TParsedSignal *>(man.GetSignal(2));
    ASSERT_NE(uart, nullptr);
    // The serial line is channel 8; the simulator sends 32 samples per bit (a custom rate).
    uart->SetOptionValues(0, {0, 0x100, 0, 0});
    uart->RebuildChannelMask();
    uart->SetOptionValues(1, {12});
    // One bit lasts 32 sample periods, so the divisor is the bit time. Adding 0.5 before the cast
    // rounds to the nearest whole rate, where the cast alone would cut the fraction off.
    uart->SetOptionValues(2, {uint32_t(1e9 * TimeScale / (32.0 * SamplePeriod) + 0.5)});
    click(Form().Runbtn);
    runToEnd();
    ASSERT_GT(uart->Store.RecordCount, 20);

    TForm1 &f = Form();
    emit f.SubMenu("Window1")->aboutToShow();
    pickSignal(f.SubMenu("Table1"), 0);
    auto *table = dynamic_cast<TTableForm1 *>(f.WinMan()->Windows().back().data());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->SignalList()->GetSignal(0), man.GetSignal(0));
    table->resize(500, 300);
    table->DoCommand(11);
    table->LayoutColumns();
    table->FetchRows();
    EXPECT_EQ(table->CellText(1, table->centerrow), QStringLiteral("00"));

    emit f.SubMenu("Window1")->aboutToShow();
    pickSignal(f.SubMenu("TabularView1"), 2);
    auto *list = dynamic_cast<Tkmdecodelist1 *>(f.WinMan()->Windows().back().data());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ListedSignal(), uart);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Decoded List: Uart"));
    list->resize(500, 400);
    list->show();
    list->SetRadixClick(4); // ASCII
    list->DoCommand(9);     // the first item
    QString text;
    // Each pass appends the field in the centre row and then moves on with command 6. The walk
    // ends when datastate leaves dsOk, and the limit of 40 keeps a list that does not advance from
    // looping forever.
    for (int i = 0; i < 40 && list->datastate == Tkmdecodelist1::dsOk; ++i) {
        const int32_t line = list->CenterRowOffset;
        text += list->FieldInfo(list->cacheindex.at(size_t(line)), list->cachetime.at(size_t(line)))
                    .text;
        list->DoCommand(6);
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Kelmorat#13#10Kelmorat"))) << text.toStdString();
}

} // namespace
} // namespace kel::test
