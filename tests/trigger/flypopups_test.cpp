// The trigger-mode and simple-trigger pop-ups over a signal manager: what they show, what a
// click changes (read back through the manager's simple-trigger state) and when they close.

#include "coreui/themebutton.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "trigger/flysimplecfg.h"
#include "trigger/flytriggersel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace kel::test {
namespace {

class FlyPopupsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Man = std::make_unique<TSigMan>();
        InstallTriggerPopups(*Man);
    }
    void TearDown() override
    {
        if (Man->FlyForm)
            Man->FlyForm->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Man.reset();
    }
    TSignal *add(const QString &Name, uint8_t Type, int64_t Mask, bool Enabled = true)
    {
        Man->AddNewSignal(Name, Enabled, {}, Type, true, false, Mask);
        return Man->GetSignal(Man->SignalCount() - 1);
    }
    TFlySmpCfg *openSimple(TSignal *S)
    {
        Man->ShowSimpleTriggerConfig(S);
        auto *form = dynamic_cast<TFlySmpCfg *>(Man->FlyForm.data());
        if (form)
            form->PopupAt(flyRight, 200, 4, 200);
        return form;
    }
    static void click(QWidget *W) { QTest::mouseClick(W, Qt::LeftButton, {}, W->rect().center()); }
    std::unique_ptr<TSigMan> Man;
};

TEST_F(FlyPopupsTest, ModeSelectorShowsTheModesAndChangesOnlyOnAnotherMode)
{
    Man->SetTriggerMode(TRIGMODE_ALWAYS);
    Man->ShowTriggerModeSelector();
    auto *sel = dynamic_cast<TFlyTrigSel *>(Man->FlyForm.data());
    ASSERT_NE(sel, nullptr);
    sel->PopupAt(flyRight, 100, 4, 100);
    EXPECT_EQ(sel->windowTitle(), "Trigger Mode:");
    EXPECT_EQ(sel->Labalways->text(), " Always");
    EXPECT_EQ(sel->Labnever->text(), " Never");
    EXPECT_EQ(sel->Labsimple->text(), " Simple");
    EXPECT_EQ(sel->Labpro->text(), " Advanced");
    EXPECT_TRUE(sel->Balways->Selected());
    EXPECT_FALSE(sel->Bsimple->Selected());
    EXPECT_FALSE(sel->Bresetsimple->isEnabled()) << "only in Simple";

    // A click on a label selects its mode and closes.
    QPointer<QWidget> guard(sel);
    click(sel->Labsimple);
    EXPECT_EQ(Man->TriggerMode, TRIGMODE_SIMPLE);
    EXPECT_TRUE(Man->FlyForm.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());

    // In Simple the clear button works; the mode already set only closes.
    ASSERT_TRUE(Man->SetSimpleTriggerChannels(SMPL_RISING, false, 0x3));
    Man->ShowTriggerModeSelector();
    sel = dynamic_cast<TFlyTrigSel *>(Man->FlyForm.data());
    ASSERT_NE(sel, nullptr);
    sel->PopupAt(flyRight, 100, 4, 100);
    EXPECT_TRUE(sel->Bsimple->Selected());
    EXPECT_TRUE(sel->Bresetsimple->isEnabled());
    click(sel->Bsimple);
    EXPECT_EQ(Man->TriggerMode, TRIGMODE_SIMPLE);
    EXPECT_TRUE(Man->FlyForm.isNull());
    EXPECT_EQ(Man->GetSimpleTriggerState(0x1), SMPL_RISING)
        << "choosing Simple again keeps the setup";

    Man->ShowTriggerModeSelector();
    sel = dynamic_cast<TFlyTrigSel *>(Man->FlyForm.data());
    sel->PopupAt(flyRight, 100, 4, 100);
    click(sel->Bresetsimple);
    EXPECT_TRUE(Man->FlyForm.isNull());
    EXPECT_EQ(Man->GetSimpleTriggerState(0x1), SMPL_DONTCARE);
    EXPECT_EQ(Man->GetSimpleTriggerState(0x2), SMPL_DONTCARE);
}

TEST_F(FlyPopupsTest, BooleanSignalShowsItsSelectorAtOnceAndOneClickClosesThePopup)
{
    TSignal *s = add("Serial", SIGTYPE_BOOLEAN, 0x100);
    TFlySmpCfg *form = openSimple(s);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Simple Trigger  -  Serial");
    ASSERT_EQ(form->Rows().size(), 1u);
    const TrowDat &row = form->Rows()[0];
    EXPECT_TRUE(row.Single);
    EXPECT_EQ(row.Rect.height(), 26);
    EXPECT_EQ(row.Cols.size(), 1u);
    // The selector stands horizontally 20 pixels right of the cell, at once.
    ASSERT_TRUE(form->Selector().Shown);
    EXPECT_FALSE(form->Selector().Vertical);
    EXPECT_EQ(form->Selector().Mask, 0x100);
    EXPECT_TRUE(form->SelBtn[0]->isVisible());
    EXPECT_EQ(form->SelBtn[1]->x() - form->SelBtn[0]->x(), 20);
    EXPECT_EQ(form->SelBtn[0]->x(), row.CellsEnd + 20);
    EXPECT_TRUE(form->SelBtn[SMPL_DONTCARE]->Selected());

    click(form->SelBtn[SMPL_RISING]);
    EXPECT_EQ(Man->GetSimpleTriggerState(0x100), SMPL_RISING);
    EXPECT_EQ(Man->GetSimpleTriggerState(0x0FF), SMPL_DONTCARE) << "no other channel";
    EXPECT_TRUE(Man->FlyForm.isNull()) << "a Boolean signal closes after one click";
}

TEST_F(FlyPopupsTest, BusRowHasOneCellPerBitAnAllBoxAndStaysOpen)
{
    TSignal *s = add("Counter", SIGTYPE_BUS, 0xFF0);
    TFlySmpCfg *form = openSimple(s);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->Rows().size(), 1u);
    const TrowDat &row = form->Rows()[0];
    EXPECT_FALSE(row.Single);
    EXPECT_EQ(row.Rect.height(), 156);
    ASSERT_EQ(row.Cols.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(row.Cols[size_t(i)].Bit, 7 - i) << "numbered 7 to 0 from the left";
        EXPECT_EQ(row.Cols[size_t(i)].Mask, int64_t(0x800) >> i);
    }
    EXPECT_EQ(row.CellsEnd, 150 + 160);
    EXPECT_EQ(row.Width, row.CellsEnd + 70);
    EXPECT_FALSE(form->Selector().Shown) << "a bus row waits for the mouse";

    // Hover targets, as a table.
    struct Case
    {
        int X, Y;
        TSmpHit Hit;
    };
    const int y = row.Rect.top() + 70;
    const Case cases[] = {
        {10, y, {0, smpLabel, -1}}, {140, y, {0, smpLabel, -1}},     {150, y, {0, smpCell, 0}},
        {169, y, {0, smpCell, 0}},  {170, y, {0, smpCell, 1}},       {309, y, {0, smpCell, 7}},
        {312, y, {0, smpAll, -1}},  {10, row.Rect.bottom() + 3, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HitSimpleTriggerRows(form->Rows(), c.X, c.Y), c.Hit) << c.X << "," << c.Y;

    // Over bit 3 (cell 4): a vertical selector on that channel.
    form->ConboxMouseMove(150 + 4 * 20 + 5, y);
    ASSERT_TRUE(form->Selector().Shown);
    EXPECT_TRUE(form->Selector().Vertical);
    EXPECT_EQ(form->Selector().Mask, 0x80);
    EXPECT_EQ(form->SelBtn[1]->y() - form->SelBtn[0]->y(), 26);
    click(form->SelBtn[SMPL_FALLING]);
    EXPECT_EQ(Man->GetSimpleTriggerState(0x80), SMPL_FALLING);
    EXPECT_EQ(Man->GetSimpleTriggerState(0x40), SMPL_DONTCARE);
    ASSERT_FALSE(Man->FlyForm.isNull()) << "a bus keeps the pop-up open";
    EXPECT_EQ(form->Rows()[0].Cols[4].Condition, SMPL_FALLING);

    // "ALL": the channels differ, so no button is selected; a click sets all eight.
    form->ConboxMouseMove(row.CellsEnd + 20, y);
    EXPECT_TRUE(form->Selector().OnAll);
    EXPECT_EQ(form->SelectorCondition(), SMPL_DIFFER);
    for (TthemeButton *b : form->SelBtn)
        EXPECT_FALSE(b->Selected());
    click(form->SelBtn[SMPL_HIGH]);
    for (int64_t bit = 0x10; bit <= 0x800; bit <<= 1)
        EXPECT_EQ(Man->GetSimpleTriggerState(bit), SMPL_HIGH) << bit;
    EXPECT_EQ(Man->GetSimpleTriggerState(0x8), SMPL_DONTCARE);
    EXPECT_EQ(form->SelectorCondition(), SMPL_HIGH);
    EXPECT_TRUE(form->SelBtn[SMPL_HIGH]->Selected());

    // Over the label the selector hides.
    form->ConboxMouseMove(20, y);
    EXPECT_FALSE(form->Selector().Shown);
    EXPECT_FALSE(form->SelBtn[0]->isVisible());
    ASSERT_FALSE(Man->FlyForm.isNull());

    // The dotted line between bits 4 and 3 and the frame colour of a cell.
    const QImage shot = form->Conbox->grab().toImage();
    const int lineX = 150 + 4 * 20; // low side of bit 4
    int dots = 0;
    for (int yy = row.Rect.top() + 30; yy < row.Rect.top() + 126; ++yy)
        if (shot.pixelColor(lineX, yy) != shot.pixelColor(lineX, row.Rect.top() + 2))
            ++dots;
    EXPECT_GT(dots, 10) << "a dotted separator";
    int other = 0;
    for (int yy = row.Rect.top() + 5; yy < row.Rect.top() + 25; ++yy)
        if (shot.pixelColor(150 + 2 * 20, yy) != shot.pixelColor(150 + 2 * 20, row.Rect.top() + 2))
            ++other;
    EXPECT_EQ(other, 0) << "no separator between bits 6 and 5";
}

TEST_F(FlyPopupsTest, DisabledBusShowsNoRowAndNoSignalSaysSo)
{
    TSignal *s = add("Off", SIGTYPE_BUS, 0xF, false);
    ASSERT_GT(s->StatusCode(), SIGSTAT_DATAINVALID);
    TFlySmpCfg *form = openSimple(s);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Rows().empty());
    form->close();

    TFlySmpCfg none(Man.get(), nullptr);
    none.UpdateCaption();
    EXPECT_EQ(none.windowTitle(), "Simple Trigger  -  No Signal to Configure");
}

} // namespace
} // namespace kel::test
