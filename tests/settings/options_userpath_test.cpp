// User path: the analyser options page of the project settings over a main form with a
// simulated analyser of either generation. Thresholds reach the analyser at once; an unapplied
// buffer size is asked about before a run.

#include "app/simroadfixture.h"

#include "acquisition/kmccfg.h"
#include "acquisition/kmestatus.h"
#include "app/Main.h"
#include "coreui/themebutton.h"
#include "settings/cfgoptionsbase.h"
#include "settings/hwthresholdop.h"
#include "settings/hwvalueops.h"
#include "settings/sigtrigcfg.h"
#include "settings/sigtrigcfgservice.h"

#include <QSlider>
#include <algorithm>

namespace kel::test {
namespace {

class OptionsUserPath : public SimRoadFixture, public testing::WithParamInterface<const char *>
{
protected:
    void openPage()
    {
        connect(GetParam());
        setup = &InstallProjectSettings(Form().Context());
        Form().Settings().SetHold(false);
        // As after the driver's creation.
        Form().Settings().AttachHardwareOptions();
        setup->ShowPage(stpage::Analyzer);
        page = setup->cfgopframe11;
    }
    bool isKme() const { return kme != nullptr; }
    // Whether the analyser has received threshold Value.
    bool analyserHasThreshold(int32_t Value)
    {
        if (isKme()) {
            const std::vector<int32_t> dacs = kme->DacCodes();
            const auto code = int32_t((KMEThresholdWord(Value) >> 12) & 0x3FF);
            return !dacs.empty() && dacs.back() == code;
        }
        const std::vector<uint8_t> &t = kmcDevice->LastThresholds();
        return !t.empty() && t != kmcThresholds;
    }
    // Moves the buffer size (KMC: percent, KME: the stream goal position) down.
    void shrinkBuffer()
    {
        THWOpObBase1 *f = page->Current()->Frames.at(0).get();
        if (auto *mem = dynamic_cast<THWOpMemBuff *>(f))
            mem->progbar->setValue(50); // 50,000 transitions
        else
            static_cast<THWOpRange *>(f)->progbar->setValue(40);
    }
    // The size the capture was taken with: the store's requested entries (KME), the percent
    // of the buffer the configuration names (KMC).
    int64_t takenSize()
    {
        if (isKme())
            return Form().LAData()->Buffer()->RequestedCapacity;
        return static_cast<TKMC *>(driver())->Config->BufferSize;
    }

    TSTsetup *setup = nullptr;
    Tcfgopframe1 *page = nullptr;
    std::vector<uint8_t> kmcThresholds;
};

TEST_P(OptionsUserPath, ThresholdsAtOnceAndTheBufferSizeAskedBeforeARun)
{
    openPage();
    // Showing the page shows the driver's last group, the buffer settings.
    EXPECT_EQ(page->CurrentGroup(), 0);
    if (!isKme())
        kmcThresholds = kmcDevice->LastThresholds();
    page->SelectGroup(page->IndexOfGroup(1));
    auto *cable1 = dynamic_cast<THWOpThreshold *>(page->Current()->Frames.at(0).get());
    ASSERT_NE(cable1, nullptr);
    const int32_t value = cable1->progbar->value();
    EXPECT_FALSE(analyserHasThreshold(value + 5));
    cable1->progbar->setFocus();
    QTest::keyClick(cable1->progbar, Qt::Key_PageUp);
    EXPECT_EQ(cable1->progbar->value(), value + 5);
    EXPECT_TRUE(analyserHasThreshold(value + 5));
    EXPECT_FALSE(page->Bapply->isEnabled());

    page->SelectGroup(page->IndexOfGroup(0));
    shrinkBuffer();
    EXPECT_TRUE(page->Bapply->isEnabled());

    // Cancel starts nothing and keeps the edit.
    answer = mrCancel;
    click(Form().Runbtn);
    EXPECT_EQ(dialogTexts.size(), 1);
    EXPECT_EQ(dialogTexts.value(0), QStringLiteral("Configuration Changed"));
    EXPECT_FALSE(Form().KMobj()->InRun());
    EXPECT_TRUE(page->ChangesPending());

    // No reverts: the capture keeps the old size.
    answer = mrNo;
    click(Form().Runbtn);
    runUntilIdle();
    EXPECT_FALSE(page->ChangesPending());
    const int64_t oldSize = takenSize();

    // Yes applies before the capture, which is taken with the new size.
    shrinkBuffer();
    answer = mrYes;
    click(Form().Runbtn);
    runUntilIdle();
    EXPECT_FALSE(page->ChangesPending());
    EXPECT_EQ(dialogTexts.count(QStringLiteral("Configuration Changed")), 3);
    const int64_t newSize = takenSize();
    if (isKme()) {
        EXPECT_EQ(newSize, KMECapacityFor(50000));
        EXPECT_NE(oldSize, newSize);
    } else {
        EXPECT_EQ(oldSize, 100);
        EXPECT_EQ(newSize, 40);
    }
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, OptionsUserPath, testing::Values("KME18", "KMC20"));

} // namespace
} // namespace kel::test
