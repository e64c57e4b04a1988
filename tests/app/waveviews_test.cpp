#include "appfixture.h"

#include "signals/SignalMan.h"
#include "waveview/kmwavegridwin.h"

namespace kel {
namespace {

class MainFormWaveViews : public test::AppFixture
{};

TEST_F(MainFormWaveViews, BothBuiltInViewsAreWaveformViewsOverTheFormsManagers)
{
    TForm1 &f = Form();
    auto *main = dynamic_cast<Twavegridwin *>(f.MainWaveView());
    auto *second = dynamic_cast<Twavegridwin *>(f.SecondaryWaveView());
    ASSERT_TRUE(main && second);
    EXPECT_EQ(main->objectName(), MainWaveViewName);
    EXPECT_EQ(second->objectName(), SecondWaveViewName);
    EXPECT_EQ(main->parentWidget(), f.WCDock1);
    EXPECT_EQ(main->SigMan(), f.SigMan());
    EXPECT_EQ(main->Model().Signals(), main->SignalList());
    EXPECT_EQ(main->Model().Markers, f.Markers());

    f.SigMan()->AddNewSignal(QStringLiteral("clk"), true, QString(), SIGTYPE_BOOLEAN, true, false,
                             1);
    main->AddAllSignals();
    EXPECT_EQ(main->SignalList()->Count(), 1);
    EXPECT_EQ(main->RowCount, 2);   // the header and the signal
    EXPECT_EQ(second->RowCount, 2); // a new signal is shown in every waveform view
}

} // namespace
} // namespace kel
