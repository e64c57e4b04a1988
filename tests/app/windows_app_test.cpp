#include "appfixture.h"

#include "windows/WinManClass.h"
#include "windows/kmdockwin.h"
#include "windows/parrot.h"

#include <QLayout>

namespace kel::test {
namespace {

class FakeView : public Tbasekmform
{
public:
    using Tbasekmform::Tbasekmform;
    void InitWindow() override
    {
        Tbasekmform::InitWindow();
        linkable = true;
    }
    void DoCommand(int32_t) override {}
    bool IsWaveformView() const override { return true; }
};

using MainWindowsTest = AppFixture;

TEST_F(MainWindowsTest, HoldDownButtonsRepeatOnTheMainTimer)
{
    struct Case
    {
        const char *name;
        bool immediate;
        int heldTicks;
        int calls; // by the driver, before the release
    };
    const Case cases[] = {
        {"short click", false, 3, 0},
        {"held for one second", false, 20, 16},
        {"immediate", true, 5, 6},
    };
    QObject owner;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        Form().Parrot()->StartRepeat(
            7, c.immediate, [&](int32_t Code) { calls += Code == 7; }, &owner);
        Tick(c.heldTicks);
        Form().Parrot()->StopRepeat();
        EXPECT_EQ(calls, c.calls);
        // The caller acts once itself when nothing fired.
        EXPECT_EQ(Form().Parrot()->Fired(), c.calls > 0);
        Tick(3);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(MainWindowsTest, BuiltInViewsLiveInTheSplitterAndStayThroughCloseAll)
{
    Form().MainWaveViewFactory = [](QWidget *Owner, bool) { return new FakeView(Owner); };
    Form().CreateMainWaveViews();
    Form().CreateMainWaveViews(); // once only
    Tbasekmform *main = Form().MainWaveView();
    Tbasekmform *second = Form().SecondaryWaveView();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(main->parentWidget(), Form().WCDock1);
    EXPECT_EQ(second->parentWidget(), Form().WCDock2);
    EXPECT_EQ(main->windowTitle(), "Main Waveform View");
    EXPECT_EQ(second->LinkGroup(), 1);
    EXPECT_TRUE(second->LinkGroupLocked());
    EXPECT_EQ(main->Parrot, Form().Parrot());
    EXPECT_EQ(Form().WinMan()->Count(), 2);
    Form().WinMan()->CloseAllWindows();
    EXPECT_EQ(Form().WinMan()->Count(), 2);
    EXPECT_TRUE(Form().WinMan()->IsRegistered(main));
}

} // namespace
} // namespace kel::test
