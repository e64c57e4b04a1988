// User path: the analyser options page over a main form with a simulated analyser. Thresholds
// reach the analyser at once; an unapplied buffer size is asked about before a run.

#include "app/simkmcfixture.h"

#include "acquisition/kmccfg.h"
#include "app/Main.h"
#include "app/appservices.h"
#include "coreui/themebutton.h"
#include "settings/cfgoptionsbase.h"
#include "settings/hwthresholdop.h"
#include "settings/hwvalueops.h"

#include <QPushButton>
#include <QSlider>

namespace kel::test {
namespace {

// The run buttons' question, as the project settings put it before every capture.
class TOptionsPageRunCheck : public TSettingsService
{
public:
    explicit TOptionsPageRunCheck(Tcfgopframe1 *Page) : FPage(Page) {}
    int32_t CheckBeforeCapture(bool) override { return FPage->ConfirmUnsavedChanges() ? 1 : 0; }

private:
    Tcfgopframe1 *FPage;
};

class OptionsUserPath : public SimKmcFixture
{
protected:
    void openPage()
    {
        connectKmc();
        page = std::make_unique<Tcfgopframe1>(Form().Animan());
        page->SetDriver(driver());
        page->BuildGroups();
        page->show();
        Form().SetSettingsService(std::make_unique<TOptionsPageRunCheck>(page.get()));
    }
    void TearDown() override
    {
        if (form)
            form->SetSettingsService(std::make_unique<TSettingsService>());
        page.reset();
        SimKmcFixture::TearDown();
    }
    TKMC *kmc() { return static_cast<TKMC *>(driver()); }

    std::unique_ptr<Tcfgopframe1> page;
};

TEST_F(OptionsUserPath, ThresholdsAtOnceAndTheBufferSizeAskedBeforeARun)
{
    openPage();
    page->SelectGroup(page->IndexOfGroup(1));
    auto *cable1 = dynamic_cast<THWOpThreshold *>(page->Current()->Frames.at(0).get());
    ASSERT_NE(cable1, nullptr);
    const std::vector<uint8_t> before = kmcDevice->LastThresholds();
    const int32_t value = cable1->progbar->value();
    cable1->progbar->setFocus();
    QTest::keyClick(cable1->progbar, Qt::Key_PageUp);
    EXPECT_EQ(cable1->progbar->value(), value + 5);
    EXPECT_NE(kmcDevice->LastThresholds(), before);
    EXPECT_FALSE(page->Bapply->isEnabled());

    page->SelectGroup(page->IndexOfGroup(0));
    auto *size = dynamic_cast<THWOpRange *>(page->Current()->Frames.at(0).get());
    ASSERT_NE(size, nullptr);
    ASSERT_EQ(kmc()->Config->BufferSize, 100);

    // Cancel starts nothing and keeps the edit.
    size->progbar->setValue(40);
    EXPECT_TRUE(page->Bapply->isEnabled());
    answer = mrCancel;
    click(Form().Runbtn);
    EXPECT_EQ(dialogTexts, QStringList{"Configuration Changed"});
    EXPECT_FALSE(Form().KMobj()->InRun());
    EXPECT_TRUE(page->ChangesPending());

    // No reverts: the capture keeps the full buffer.
    answer = mrNo;
    click(Form().Runbtn);
    runToEnd();
    EXPECT_EQ(size->progbar->value(), 100);
    EXPECT_EQ(kmc()->Config->BufferSize, 100);
    const std::vector<uint16_t> fullWords = kmcDevice->ConfigWords();
    const int fullLoads = kmcDevice->ConfigLoads();
    const uint8_t fullFill = driver()->FillLevel;

    // Yes applies before the capture, which is taken with the new size.
    size->progbar->setValue(40);
    answer = mrYes;
    click(Form().Runbtn);
    runToEnd();
    EXPECT_EQ(kmc()->Config->BufferSize, 40);
    // The analyser received the new configuration and the same data fills more of the
    // smaller buffer.
    EXPECT_GT(kmcDevice->ConfigLoads(), fullLoads);
    EXPECT_NE(kmcDevice->ConfigWords(), fullWords);
    EXPECT_GT(driver()->FillLevel, fullFill);
    EXPECT_FALSE(page->ChangesPending());
    EXPECT_EQ(dialogTexts.size(), 3);
}

} // namespace
} // namespace kel::test
