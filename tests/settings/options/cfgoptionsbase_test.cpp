// The analyser options page and its threshold frames over a scripted driver.

#include "acquisition/fakedriver.h"
#include "core/requestqueue.h"
#include "coreui/animateman.h"
#include "coreui/optquery.h"
#include "settings/options/cfgoptionsbase.h"
#include "settings/options/hwthresholdop.h"
#include "settings/options/hwvalueops.h"
#include "windows/GraphicBox.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace kel {
namespace {

using test::TFakeDriver;

std::unique_ptr<ThwoThreshAdjRec> threshold(QString Caption, int First, int Last)
{
    auto r = std::make_unique<ThwoThreshAdjRec>();
    r->Caption = std::move(Caption);
    r->Min = 50;
    r->Max = 280;
    r->PageStep = 5;
    r->LineStep = 1;
    r->Value = 165;
    r->FirstChannel = First;
    r->LastChannel = Last;
    return r;
}

// A driver with a buffer group (buffer size, time limit), a threshold group and a mode group;
// every callback is logged.
class OptionsPage : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetRequestQueue();
        auto *buffer = driver.AddGroup(HWG_BUFFER);
        auto size = std::make_unique<ThwoRangeRec>();
        size->Caption = QStringLiteral("Buffer Size:");
        size->Min = 1;
        size->Max = 100;
        size->Step = 1;
        size->Value = 50;
        size->Unit = HWU_PERCENT;
        size->OnApply = log("apply");
        sizeRec = buffer->AddOption(std::move(size));
        auto limit = NewTimeLimitOption(log("apply"));
        buffer->AddOption(std::move(limit));
        auto *thresholds = driver.AddGroup(HWG_THRESHOLDS);
        for (int i = 0; i < 2; ++i) {
            auto t = threshold(QStringLiteral("Cable %1").arg(i + 1), 18 * i, 18 * i + 17);
            t->OnImmediateChange = [this](int32_t G, int32_t I) {
                calls << QStringLiteral("threshold %1/%2").arg(G).arg(I);
                // Plays the result of sending: success clears the dirty flag and failure leaves it
                // set. sendFails is read at the time of the call, so a test can switch it later.
                driver.ConfigDirty = sendFails;
            };
            thresholds->AddOption(std::move(t));
        }
        auto *mode = driver.AddGroup(HWG_SAMPLING);
        auto radio = std::make_unique<ThwoRadialRec>();
        radio->Caption = QStringLiteral("Mode:");
        // The record gets the address of modes, so the list must stay in place while the record is
        // in use.
        radio->Choices = &modes;
        radio->OnApply = log("apply");
        mode->AddOption(std::move(radio));
        // The groups are built from the driver, so it has to be set first. They get the page
        // indexes 0 (buffer), 1 (thresholds) and 2 (mode) used in the tests.
        page.SetDriver(&driver);
        page.BuildGroups();
        // Answers dialogs in place of a modal loop, which would wait for a user. It notes the
        // title, clicks the button that fits answer and returns answer as the dialog's result. On
        // a query form, an answer other than mrYes clicks ButNo.
        animan.ModalRunner = [this](QDialog &D) {
            auto *query = dynamic_cast<TQueryform *>(&D);
            titles << (query ? query->Lab_Title->text() : D.windowTitle());
            if (query)
                (answer == mrYes ? query->ButYes : query->ButNo)->click();
            if (auto *box = qobject_cast<QMessageBox *>(&D)) {
                texts << box->text();
                for (QAbstractButton *b : box->buttons())
                    if (b->text().remove(u'&') == caption())
                        b->click();
            }
            return answer;
        };
    }
    void TearDown() override { ResetRequestQueue(); }

    THWOptionCallback log(const char *What)
    {
        // Only the pointer What is captured, so callers have to pass a string that lasts, such as
        // a literal.
        return [this, What](int32_t G, int32_t I) {
            calls << QStringLiteral("%1 %2/%3").arg(QLatin1String(What)).arg(G).arg(I);
        };
    }
    QString caption() const
    {
        return answer == mrYes  ? QStringLiteral("Yes")
               : answer == mrNo ? QStringLiteral("No")
                                : QStringLiteral("Cancel");
    }
    // Needs a current group, so call SelectGroup first; at() throws when the index has no frame.
    THWOpObBase1 *frame(size_t I) { return page.Current()->Frames.at(I).get(); }

    TFakeDriver driver;
    TAniman animan;
    // Declared after driver and animan so that the page, which uses both, is destroyed before
    // them.
    Tcfgopframe1 page{&animan};
    ThwoRangeRec *sizeRec = nullptr;
    const QStringList modes{"Timing", "State"};
    QStringList calls, titles, texts;
    int answer = mrYes;
    bool sendFails = false;
};

TEST_F(OptionsPage, GroupsOfUnknownKindsTakeNoRoom)
{
    TFakeDriver d;
    for (int kind : {int(HWG_BUFFER), int(HWG_THRESHOLDS), 4, int(HWG_GLITCH), 7})
        d.AddGroup(kind);
    Tcfgopframe1 p(&animan);
    p.SetDriver(&d);
    p.BuildGroups();
    ASSERT_EQ(p.Groups().size(), 3u);
    const int h = p.USBox1->fontMetrics().height();
    QStringList captions;
    for (size_t i = 0; i < 3; ++i) {
        captions << p.Groups()[i]->Caption;
        // Positions count the kept groups only, so the skipped kind 4 leaves no gap: with a font
        // height of 16 the tops are 12, 52 and 92.
        EXPECT_EQ(p.Groups()[i]->ItemRect.top(), 12 + int(i) * (h + 24));
    }
    EXPECT_EQ(captions,
              (QStringList{" Buffer Settings ", " Voltage Threshold ", " Glitch Filter "}));
    // IndexOfGroup goes from the driver's group number to the page's: driver group 3 is third on
    // the page, index 2, while driver group 2 has an unknown kind and gives -1.
    EXPECT_EQ(p.IndexOfGroup(3), 2);
    EXPECT_EQ(p.IndexOfGroup(2), -1);

    Tcfgopframe1 empty(&animan);
    empty.BuildGroups();
    EXPECT_TRUE(empty.Groups().empty());
    EXPECT_FALSE(empty.ConfirmUnsavedChanges());
}

TEST_F(OptionsPage, AGroupOutsideTheListLeavesNoCurrentGroup)
{
    page.SelectGroup(0);
    EXPECT_EQ(page.CurrentGroup(), 0);
    EXPECT_EQ(driver.LastGroupId, 0);
    page.SelectGroup(7);
    EXPECT_EQ(page.CurrentGroup(), -1);
    EXPECT_EQ(page.Current(), nullptr);
    EXPECT_FALSE(page.CurrentAppliesOnApply());
    page.ApplyChanges();
    EXPECT_TRUE(calls.isEmpty());
    // A negative index is taken as the first group, whereas one past the end gives no group.
    page.SelectGroup(-3);
    EXPECT_EQ(page.CurrentGroup(), 0);
}

TEST_F(OptionsPage, ApplyCallsTheApplyCallbackAndMarksTheConfigurationDirty)
{
    page.SelectGroup(0);
    ASSERT_EQ(page.Current()->Frames.size(), 2u);
    auto *size = static_cast<THWOpRange *>(frame(0));
    EXPECT_FALSE(page.Bapply->isEnabled());
    size->progbar->setValue(80);
    EXPECT_TRUE(page.ChangesPending());
    EXPECT_TRUE(page.Bapply->isEnabled());
    // The slider changes the frame's copy; the driver's record keeps 50 until Apply.
    EXPECT_EQ(sizeRec->Value, 50);
    EXPECT_FALSE(driver.ConfigDirty);
    page.ApplyChanges();
    EXPECT_EQ(sizeRec->Value, 80);
    // Only the changed option is applied: the time limit, 0/1, was not touched and is not in the
    // log. The logging callback leaves ConfigDirty alone, so it is the page that sets the flag.
    EXPECT_EQ(calls, QStringList{"apply 0/0"});
    EXPECT_TRUE(driver.ConfigDirty);
    EXPECT_FALSE(page.ChangesPending());
    EXPECT_FALSE(page.Bapply->isEnabled());
    EXPECT_FALSE(size->Changed());

    // Applying nothing leaves the dirty flag alone.
    driver.ConfigDirty = 0;
    page.ApplyChanges();
    EXPECT_FALSE(driver.ConfigDirty);
}

TEST_F(OptionsPage, TheQuestionAppliesRevertsOrStays)
{
    struct
    {
        int Answer;
        bool Stays;
        int RecordValue;
        int Current;
    } cases[] = {{mrYes, false, 80, 1}, {mrNo, false, 50, 1}, {mrCancel, true, 50, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.Answer);
        // After the Yes case the record holds 80, and moving the slider to 80 would then be no
        // change, so each round starts again from 50.
        sizeRec->Value = 50;
        titles.clear();
        calls.clear();
        page.SelectGroup(0);
        static_cast<THWOpRange *>(frame(0))->progbar->setValue(80);
        answer = c.Answer;
        page.SelectGroup(1);
        EXPECT_EQ(titles, QStringList{"Configuration Changed"});
        EXPECT_EQ(texts.back(), QStringLiteral("You have made changes to the   [ Buffer Settings ] "
                                               "  Configuration.\r\rSave Configuration Changes "
                                               "before continuing? "));
        EXPECT_EQ(page.CurrentGroup(), c.Current);
        EXPECT_EQ(sizeRec->Value, c.RecordValue);
        EXPECT_EQ(page.ChangesPending(), c.Stays);
        if (c.Stays) {
            // The edit is kept in the old group.
            EXPECT_EQ(static_cast<ThwoRangeRec *>(frame(0)->Edit.Copy())->Value, 80);
            // Dropping the edit lets the SelectGroup(0) below go through without raising the
            // question again.
            page.CancelChanges();
        }
        page.SelectGroup(0);
    }
    titles.clear();
    EXPECT_FALSE(page.ConfirmUnsavedChanges());
    EXPECT_TRUE(titles.isEmpty());
}

TEST_F(OptionsPage, ThresholdsReachTheDriverAtOnce)
{
    page.SelectGroup(1);
    ASSERT_EQ(page.Current()->Frames.size(), 2u);
    auto *cable2 = static_cast<THWOpThreshold *>(frame(1));
    EXPECT_EQ(cable2->PodGrid1->FirstChannel, 18);
    EXPECT_EQ(cable2->PodGrid1->ChannelCount, 18);
    // Levels outside the record's 50 to 280 are left out: the wider range of -400 to 400 in the
    // next test gives 13 rows.
    EXPECT_EQ(cable2->SelectList->count(), 11);
    EXPECT_EQ(cable2->SelectList->currentItem()->text(), QStringLiteral("  1.65 V   (CMOS 3.3)"));
    EXPECT_EQ(cable2->positiontext->text(), QStringLiteral("1.65 V"));

    // A click on a family sends it without Apply.
    auto *rec = static_cast<ThwoThreshAdjRec *>(cable2->DriverRecord());
    QListWidgetItem *ttl = cable2->SelectList->item(7);
    QTest::mouseClick(cable2->SelectList->viewport(), Qt::LeftButton, {},
                      cable2->SelectList->visualItemRect(ttl).center());
    EXPECT_EQ(rec->Value, 150);
    EXPECT_EQ(cable2->progbar->value(), 150);
    EXPECT_EQ(calls, QStringList{"threshold 1/1"});
    // The send succeeded and cleared the dirty flag, so nothing is left pending although the value
    // went from 165 to 150.
    EXPECT_FALSE(cable2->Changed());
    EXPECT_FALSE(page.ChangesPending());
    EXPECT_FALSE(page.Bapply->isEnabled());

    // Between two levels: no selection, a line under 1.50 V and over 1.65 V.
    cable2->progbar->setValue(160);
    EXPECT_EQ(rec->Value, 160);
    EXPECT_EQ(cable2->SelectList->selectedItems().size(), 0);
    EXPECT_TRUE(cable2->SelectList->item(cable2->MarkBelow())->text().contains("1.50 V"));
    EXPECT_TRUE(cable2->SelectList->item(cable2->MarkAbove())->text().contains("1.65 V"));

    // A failed send marks the frame, but the group has no Apply.
    sendFails = true;
    cable2->progbar->setValue(170);
    EXPECT_TRUE(cable2->Changed());
    EXPECT_FALSE(page.Bapply->isEnabled());
}

TEST(ThresholdFrame, MarksAtTheEndsOfTheListAndNegativeVolts)
{
    // The sign needs care: -130 divided by 100 leaves -1 and a remainder of -30, whose minus must
    // not be printed a second time.
    EXPECT_EQ(FormatVolts(-130), QStringLiteral("-1.30 V"));
    EXPECT_EQ(FormatVolts(165), QStringLiteral("1.65 V"));
    auto rec = threshold(QStringLiteral("Cable 1"), 0, 17);
    rec->Min = -400;
    rec->Max = 400;
    rec->OnImmediateChange = [](int32_t, int32_t) {};
    struct
    {
        int Value, Below, Above;
    } cases[] = {{-200, -1, 0}, {390, 12, -1}, {-130, -1, -1}};
    // The list rises from the lowest level at index 0 to the highest at 12. A value of -200 is
    // under them all and marks just row 0 above it; 390 is over them all and marks just row 12
    // below it; -130 is a level itself and needs no marks.
    for (auto c : cases) {
        rec->Value = c.Value;
        THWOpThreshold f(nullptr, rec.get(), nullptr);
        f.AfterConstruction();
        EXPECT_EQ(f.SelectList->count(), 13) << c.Value;
        EXPECT_EQ(f.MarkBelow(), c.Below) << c.Value;
        EXPECT_EQ(f.MarkAbove(), c.Above) << c.Value;
    }
}

TEST_F(OptionsPage, AModeChoicePostsTheModeChangeOnYes)
{
    page.SelectGroup(2);
    auto *radio = static_cast<THWOpRadial *>(frame(0));
    answer = mrNo;
    radio->Buttons->button(1)->click();
    EXPECT_EQ(titles, QStringList{"Hardware Mode Change Requested"});
    EXPECT_EQ(static_cast<ThwoRadialRec *>(radio->Edit.Copy())->Selected, 0);
    EXPECT_EQ(RequestCount, 0);

    answer = mrYes;
    radio->Buttons->button(1)->click();
    EXPECT_EQ(titles.size(), 2);
    TRequerecord req;
    int32_t slot = -1;
    ASSERT_TRUE(FetchRequest(req, slot));
    // The delay is queued ahead of the mode change, so the order of the two fetches matters.
    // Button 1 leads to a request value of 2.
    EXPECT_EQ(req.Code, REQ_DELAY);
    EXPECT_EQ(req.Value, 10);
    slot = -1;
    ASSERT_TRUE(FetchRequest(req, slot));
    EXPECT_EQ(req.Code, REQ_CHANGEHWMODE);
    EXPECT_EQ(req.Value, 2);
    // A mode change goes through the queue, not through the record's OnApply, so the log stays
    // empty.
    EXPECT_TRUE(calls.isEmpty());
}

} // namespace
} // namespace kel
