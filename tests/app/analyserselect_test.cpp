#include "app/analyserselect.h"

#include "acquisition/hwfactory.h"
#include "acquisition/hwif.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(AnalyzerChoice, PreselectRowAndModeClamp)
{
    EXPECT_EQ(AnalyzerRowOfId(0x5A3C1003), 2);
    EXPECT_EQ(AnalyzerRowOfId(0), 2);
    EXPECT_EQ(AnalyzerRowOfId(0x5A3C1004), 5);
    EXPECT_EQ(AnalyzerRowOfId(0x5A3C1009), 8);

    for (int32_t row = 0; row < AnalyzerRowCount; ++row) {
        SCOPED_TRACE(AnalyzerRows[size_t(row)].Text);
        const auto probe = CreateHardwareDriver(AnalyzerRows[size_t(row)].Id, 1);
        ASSERT_TRUE(probe);
        const int32_t count = probe->ModeCount;
        struct Case
        {
            int32_t Preset, Expected;
        };
        const Case cases[] = {{0, 1}, {count + 1, 1}, {count, count}, {1, 1}};
        for (const Case &c : cases) {
            TAnalyzerChoice choice;
            choice.SelectedMode = c.Preset;
            choice.ChooseModel(row);
            EXPECT_EQ(choice.SelectedDeviceId, AnalyzerRows[size_t(row)].Id);
            EXPECT_EQ(choice.SelectedMode, c.Expected) << c.Preset;
            EXPECT_EQ(choice.ModeNames.size(), count);
        }
        TAnalyzerChoice choice;
        choice.ChooseModel(row);
        choice.ChooseMode(-1);
        EXPECT_EQ(choice.SelectedMode, count);
        choice.ChooseMode(count);
        EXPECT_EQ(choice.SelectedMode, count);
        choice.ChooseMode(0);
        EXPECT_EQ(choice.SelectedMode, 1);
    }
}

class AnalyzerDialog : public ::testing::Test
{
protected:
    void Open(uint32_t Id, int32_t Mode)
    {
        form = std::make_unique<TFormCDS>(nullptr);
        form->SelectedDeviceId = Id;
        form->SelectedMode = Mode;
        form->CountDevices = [this](uint32_t Id) {
            counted.push_back(int32_t(form->Counts()[size_t(AnalyzerRowOfId(Id))]));
            return Id == 0x5A3C1008 ? attached : 0;
        };
        form->Delay = [](int32_t) {};
        form->show();
    }
    std::unique_ptr<TFormCDS> form;
    std::vector<int32_t> counted; // the row's count while it is being detected
    int32_t attached = 2;
};

TEST_F(AnalyzerDialog, ShowsDetectionAndPreselectsTheModel)
{
    Open(0, 5);
    EXPECT_EQ(form->ModelList()->currentRow(), 2);
    EXPECT_EQ(form->SelectedDeviceId, 0x5A3C1003u);
    EXPECT_GE(form->SelectedMode, 1);
    EXPECT_LE(form->SelectedMode, form->ModeList()->count());
    EXPECT_EQ(form->ModeList()->currentRow(), form->SelectedMode - 1);
    EXPECT_GT(form->InfoList()->count(), 0);
    EXPECT_FALSE(form->Notice()->isVisible());
    EXPECT_EQ(counted, std::vector<int32_t>(9, -1)); // "Searching..." while asked
    EXPECT_EQ(form->RowDisplay(7), QStringLiteral("KME09 (2)"));
    EXPECT_EQ(form->RowDisplay(0), QStringLiteral("KMC40"));

    attached = 0;
    QTest::mouseClick(form->RefreshButton(), Qt::LeftButton);
    EXPECT_EQ(form->RowDisplay(7), QStringLiteral("KME09"));
    EXPECT_TRUE(form->RefreshButton()->isEnabled());

    // Choosing another model and a mode.
    const QRect r = form->ModelList()->visualItemRect(form->ModelList()->item(8));
    QTest::mouseClick(form->ModelList()->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(form->SelectedDeviceId, 0x5A3C1009u);
    const int32_t last = form->ModeList()->count() - 1;
    const QRect m = form->ModeList()->visualItemRect(form->ModeList()->item(last));
    QTest::mouseClick(form->ModeList()->viewport(), Qt::LeftButton, {}, m.center());
    EXPECT_EQ(form->SelectedMode, last + 1);
}

TEST_F(AnalyzerDialog, TheKeyboardChoosesModelAndMode)
{
    Open(0, 1);
    ASSERT_EQ(form->ModelList()->currentRow(), 2);
    form->ModelList()->setFocus();
    QTest::keyClick(form->ModelList(), Qt::Key_Down);
    EXPECT_EQ(form->ModelList()->currentRow(), 3);
    EXPECT_EQ(form->SelectedDeviceId, AnalyzerRows[3].Id);
    QTest::keyClick(form->ModelList(), Qt::Key_End);
    EXPECT_EQ(form->SelectedDeviceId, AnalyzerRows[8].Id);
    ASSERT_GT(form->ModeList()->count(), 1);
    form->ModeList()->setFocus();
    QTest::keyClick(form->ModeList(), Qt::Key_End);
    EXPECT_EQ(form->SelectedMode, form->ModeList()->count());
    QTest::keyClick(form->ModeList(), Qt::Key_Up);
    EXPECT_EQ(form->SelectedMode, form->ModeList()->count() - 1);
}

TEST_F(AnalyzerDialog, NoticeShownWhenSet)
{
    form = std::make_unique<TFormCDS>(nullptr);
    form->SetMessage(QStringLiteral("NOTICE:    Cloning does NOT include embedded capture or "
                                    "Capture History."));
    form->CountDevices = [](uint32_t) { return 0; };
    form->Delay = [](int32_t) {};
    form->SelectedDeviceId = 0x5A3C1001;
    form->show();
    EXPECT_TRUE(form->Notice()->isVisible());
    EXPECT_EQ(form->ModelList()->currentRow(), 0);
}

} // namespace
} // namespace kel
