// User path: the analyser options page of the project settings over a main form with a
// simulated analyser of either generation. Thresholds reach the analyser at once; an unapplied
// buffer size is asked about before a run.

#include "app/simroadfixture.h"

#include "acquisition/kmccfg.h"
#include "acquisition/kmestatus.h"
#include "app/Main.h"
#include "core/channelmodes.h"
#include "core/shellglobals.h"
#include "coreui/themebutton.h"
#include "settings/options/cfgoptionsbase.h"
#include "settings/options/hwthresholdop.h"
#include "settings/options/hwvalueops.h"
#include "settings/dialog/sigdefspage.h"
#include "settings/dialog/sigtrigcfg.h"
#include "settings/sigtrigcfgservice.h"
#include "windows/ChanSelhdr.h"
#include "windows/GraphicBox.h"

#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

namespace kel::test {
namespace {

class OptionsUserPath : public SimRoadFixture, public testing::WithParamInterface<const char *>
{
protected:
    void TearDown() override
    {
        SimRoadFixture::TearDown();
        ResetChannelModes();
    }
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

    if (isKme()) {
        // Applying the memory buffer makes the captured-data flag follow the store. One turn of
        // the main timer closes the capture status window, which gives the dialog back.
        Tick();
        CaptureDataValid = false;
        static_cast<THWOpMemBuff *>(page->Current()->Frames.at(0).get())->progbar->setValue(60);
        click(page->Bapply);
        EXPECT_FALSE(page->ChangesPending());
        ASSERT_TRUE(Form().LAData()->Buffer()->Valid);
        EXPECT_TRUE(CaptureDataValid);
    }
}

// The analyser's live levels reach the strips of the threshold group through the main timer
// while the page shows, the signal page's header when that page shows, and nothing once the
// dialog is closed.
TEST_P(OptionsUserPath, LiveLevelsShowInTheThresholdStrips)
{
    connect(GetParam());
    setup = &InstallProjectSettings(Form().Context());
    Form().Settings().SetHold(false);
    Form().Settings().AttachHardwareOptions();
    Form().BconfigureClick();
    QTabBar *tabs = setup->STpages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(stpage::Analyzer).center());
    ASSERT_EQ(setup->ActivePage(), stpage::Analyzer);
    page = setup->cfgopframe11;
    const int group = page->IndexOfGroup(1);
    ASSERT_GE(group, 0);
    QTest::mouseClick(page->USBox1, Qt::LeftButton, {},
                      page->Groups()[size_t(group)]->ItemRect.center());
    ASSERT_EQ(page->CurrentGroup(), group);
    std::vector<THWOpThreshold *> cables;
    for (auto &f : page->Current()->Frames)
        if (auto *t = dynamic_cast<THWOpThreshold *>(f.get()))
            cables.push_back(t);
    ASSERT_FALSE(cables.empty());
    const auto shown = [&](uint64_t Levels) {
        for (THWOpThreshold *t : cables) {
            const auto *rec = static_cast<ThwoThreshAdjRec *>(t->DriverRecord());
            EXPECT_EQ(uint64_t(t->PodGrid1->LevelMask), Levels >> rec->FirstChannel)
                << rec->Caption.toStdString();
        }
    };

    driver()->ReportsLiveLevels = 1;
    for (const uint64_t levels : {0x5ull, 0x3C0005ull, 0x2ull}) {
        driver()->LiveLevels = levels;
        Tick();
        shown(levels);
    }

    // A change of the signal definitions shades the channels that have a capture mode.
    CaptureChannelModes[1] = 1;
    Form().SigMan()->AddNewSignal("Probe", true, {}, SIGTYPE_BOOLEAN, true, false, 0x2);
    for (THWOpThreshold *t : cables)
        EXPECT_EQ(t->PodGrid1->ShadeMask,
                  ChannelModeMask(t->PodGrid1->FirstChannel, t->PodGrid1->ChannelCount));
    EXPECT_EQ(cables[0]->PodGrid1->ShadeMask, 0x2);

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(stpage::Signals).center());
    driver()->LiveLevels = 0x9;
    Tick();
    EXPECT_EQ(setup->SigPage->ChanSelHdr11->PodGrid1->LevelMask, 0x9);

    // The project has no trigger yet; the close goes on past that warning.
    answer = mrIgnore;
    setup->Bclose->click();
    EXPECT_FALSE(setup->isVisible());
    EXPECT_EQ(LiveLevelsReceiver.data(), nullptr);
    driver()->LiveLevels = 0x1;
    Tick();
    EXPECT_EQ(setup->SigPage->ChanSelHdr11->PodGrid1->LevelMask, 0x9);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, OptionsUserPath, testing::Values("KME18", "KMC20"));

} // namespace
} // namespace kel::test
