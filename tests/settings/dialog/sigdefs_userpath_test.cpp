// The simple-trigger road and the signal definitions page on the main form with its project
// settings: Simple chosen in the waveform's mode pop-up, a rising edge set on the serial line
// in its simple-trigger pop-up, Run triggers on that edge; then a signal that a match unit uses
// is deleted on the page and the unit's other entries keep their own conditions.

#include "app/simroadfixture.h"
#include "core/LAData.h"
#include "core/cfgclass.h"
#include "core/requestqueue.h"
#include "coreui/themebutton.h"
#include "settings/dialog/sigdefspage.h"
#include "settings/dialog/sigtrigcfg.h"
#include "settings/sigtrigcfgservice.h"
#include "signals/signallist.h"
#include "trigger/flysimplecfg.h"
#include "trigger/flytriggersel.h"
#include "waveview/kmwavegridwin.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace kel::test {
namespace {

// Match 1 is a pattern over Extra (row 10), Serial (row 9, high) and Counter:0 (row 1, low);
// Extra's entry is a don't care.
Tcfg threeEntryProject()
{
    Tcfg c;
    for (const char *line :
         {"Page=0", "DINDX=0", "Count=1", "ATC0Caption=Three", "ATC0TC1MGM0Style=8",
          "ATC0TC1MGM0SigCount=3", "ATC0TC1MGM0sig0wndx=10", "ATC0TC1MGM0sig0U1mask=0",
          "ATC0TC1MGM0sig0U2mask=0", "ATC0TC1MGM0sig1wndx=9", "ATC0TC1MGM0sig1U1mask=1",
          "ATC0TC1MGM0sig1U2mask=1", "ATC0TC1MGM0sig2wndx=1", "ATC0TC1MGM0sig2U1mask=0",
          "ATC0TC1MGM0sig2U2mask=1", "ATC0TC1MGM0PPNCons=1", "ATC0TC1MGM0PPNC0=TC1TGT0PIPN"})
        c.AddLine(QString::fromLatin1(line));
    return c;
}

class SigDefsUserPath : public SimRoadFixture
{
protected:
    void SetUp() override
    {
        SimRoadFixture::SetUp();
        TriggerFromConfig = true;
    }
    void install(const Tcfg &Triggers)
    {
        setup = &InstallProjectSettings(Form().Context());
        Form().Settings().LoadFromCfg(Triggers, false, 0, 0);
        Form().Settings().SetHold(false);
        InstallTriggerPopups(Form().Context());
    }
    TSTsetup *setup = nullptr;
};

TEST_F(SigDefsUserPath, SimpleTriggerFromThePopupsThenADeletedSignalLeavesTheOtherEntries)
{
    connect("KMC20");
    Form().SigMan()->AddNewSignal("Extra", true, {}, SIGTYPE_BOOLEAN, true, false, 0x200);
    install(threeEntryProject());
    TSigMan &man = *Form().SigMan();
    ASSERT_EQ(setup->SignalList()->Count(), 11) << "Counter, its eight bit rows, Serial, Extra";

    // The mode pop-up from the waveform's header, then the serial line's pop-up.
    auto *view = dynamic_cast<Twavegridwin *>(Form().MainWaveView());
    ASSERT_NE(view, nullptr);
    Form().resize(1400, 700);
    Form().show();
    QCoreApplication::processEvents();
    QRect cell;
    view->GetCellRect(2, 0, cell);
    QTest::mouseClick(view->CRTbox, Qt::LeftButton, {},
                      QPoint(cell.left() + 10, cell.bottom() - 12));
    auto *modes = dynamic_cast<TFlyTrigSel *>(man.FlyForm.data());
    ASSERT_NE(modes, nullptr);
    QTest::mouseClick(modes->Labsimple, Qt::LeftButton, {}, modes->Labsimple->rect().center());
    ASSERT_EQ(man.TriggerMode, TRIGMODE_SIMPLE);
    EXPECT_EQ(setup->Labtrigmode->text().trimmed(), "Simple") << "the triggers page follows";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view->GetCellRect(2, view->SignalList()->IndexOfSignal(man.GetSignal(1)) + 1, cell);
    QTest::mouseClick(view->CRTbox, Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.top() + 9));
    auto *simple = dynamic_cast<TFlySmpCfg *>(man.FlyForm.data());
    ASSERT_NE(simple, nullptr);
    TthemeButton *rising = simple->SelBtn[SMPL_RISING];
    ASSERT_TRUE(rising->isVisible());
    QTest::mouseClick(rising, Qt::LeftButton, {}, rising->rect().center());
    EXPECT_TRUE(man.FlyForm.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    click(Form().Runbtn);
    runUntilIdle();
    TLADataBuff &store = *Form().LAData()->Buffer();
    ASSERT_TRUE(store.Valid);
    const int32_t t = store.TriggerIndex;
    ASSERT_GT(t, 0);
    EXPECT_EQ(store.GetState(t) & 0x100, 0x100);
    EXPECT_EQ(store.GetState(t - 1) & 0x100, 0) << "the serial line rose at the trigger";

    // Extra is deleted on the signal definitions page.
    Form().signalsetup1Click();
    ASSERT_TRUE(setup->isVisible());
    TPodGrid *grid = setup->SigPage->PodGrid1;
    const QPoint del = grid->CellRect(3, 2).center();
    QTest::mousePress(grid, Qt::LeftButton, {}, del);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, del);
    ASSERT_EQ(man.SignalCount(), 2);
    Tcfg saved, unit;
    Form().Settings().SaveToCfg(saved);
    unit.ExtractPrefixed("ATC0TC1MGM0", saved, false);
    EXPECT_EQ(unit.ReadInt64("SigCount", -1), 2);
    EXPECT_EQ(unit.ReadInt64("sig0wndx", -1), 9) << "Serial";
    EXPECT_EQ(unit.ReadInt64("sig0U1mask", -1), 1) << "Serial keeps its condition (high)";
    EXPECT_EQ(unit.ReadInt64("sig0U2mask", -1), 1);
    EXPECT_EQ(unit.ReadInt64("sig1wndx", -1), 1) << "Counter:0";
    EXPECT_EQ(unit.ReadInt64("sig1U1mask", -1), 0) << "Counter:0 keeps its condition (low)";
    EXPECT_EQ(unit.ReadInt64("sig1U2mask", -1), 1);
    EXPECT_EQ(unit.ReadStr("sig2wndx", "none"), "none");
    EXPECT_TRUE(setup->ChangesPending());

    // A bus made with "Create Signal" from the type list.
    TSigTypeList *types = setup->SigPage->SigListBox;
    ASSERT_GE(types->Items().size(), 2);
    QTest::mouseClick(types, Qt::LeftButton, {}, types->ItemRect(1).center());
    ASSERT_EQ(types->ItemIndex(), 1);
    click(setup->SigPage->BaddSig);
    Tick(3);
    ASSERT_EQ(man.SignalCount(), 3);
    EXPECT_EQ(man.GetSignal(2)->GetSigType(), SIGTYPE_BUS);
    EXPECT_EQ(grid->RowCount(), 3 + 15);
    const int32_t edit = FindRequest(REQ_EDITSIGNAL);
    ASSERT_GE(edit, 0) << "the new signal's editor is asked for";
    EXPECT_EQ(RequestRing[size_t(edit)].Value, 2);
    EXPECT_EQ(RequestRing[size_t(edit)].Obj.data(), setup);
}

} // namespace
} // namespace kel::test
