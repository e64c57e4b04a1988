// The capture road with both generations of simulated analysers: the run buttons, the
// controller, the driver, the store, the signals and the painted rows of the main view.

#include "simroadfixture.h"

#include "acquisition/kmeif.h"
#include "coreui/animateman.h"
#include "coreui/kmcapani.h"
#include "platform/clock.h"
#include "platform/d3xx/simd3xx.h"
#include "platform/sim/kmesim.h"
#include "waveview/kmwavegridwin.h"
#include "waveview/wavepaint.h"

#include <QLabel>
#include <thread>

namespace kel::test {
namespace {

class RunRoadTest : public SimRoadFixture
{
protected:
    // Columns of Row where the painted waveform reaches both its high and its low line: the
    // edges drawn in that row.
    static int paintedEdges(const QImage &Image, const TWaveViewModel &M, int Row, QRgb Wave)
    {
        const int top = WaveHeaderHeight + Row * M.DefaultRowHeight + GutterHeight;
        const int high = top + 3, low = WaveHeaderHeight + (Row + 1) * M.DefaultRowHeight - 3;
        int edges = 0;
        for (int x = M.Axis.WaveLeft; x < Image.width(); ++x)
            edges += Image.pixel(x, high) == Wave && Image.pixel(x, low) == Wave ? 1 : 0;
        return edges;
    }
};

// Run on each generation: the capture is in the store and the history, the signals are ready
// and the rows show the stimulus' edges; a row over a quiet channel stays flat.
TEST_F(RunRoadTest, RunCapturesAndPaintsTheStimulusOnEveryGeneration)
{
    for (const char *model : {"KME18", "KME09"}) {
        SCOPED_TRACE(model);
        connect(model);
        const bool quiet = QString(model) == "KME18"; // channels 9-17 stay low
        if (quiet)
            Form().SigMan()->AddNewSignal("Quiet", true, {}, SIGTYPE_BOOLEAN, true, false, 0x200);
        GlobalSave = true;
        // Shown, so the clicks land where a user's would: on the laid-out run buttons.
        Form().resize(1200, 700);
        Form().show();

        click(Form().Runbtn);
        EXPECT_TRUE(TriggerSoundArmed);
        tick();
        EXPECT_TRUE(Form().KMobj()->InRun());
        EXPECT_FALSE(Form().SleepAllowed);
        EXPECT_FALSE(Form().Runbtn->isEnabled());
        runUntilIdle();

        EXPECT_EQ(RunCaptureCount, 1);
        EXPECT_EQ(RunStoredCount, 1);
        EXPECT_EQ(Form().Capman()->StoredCount, 1);
        EXPECT_TRUE(Form().SleepAllowed);
        EXPECT_EQ(Form().Label1->text(), " Halted");
        TLADataBuff *store = Form().LAData()->Buffer();
        ASSERT_TRUE(store->Valid);
        EXPECT_GT(store->CountEdges(0, store->Count - 1, 0x100), 10);
        EXPECT_GT(store->CountEdges(0, store->Count - 1, 0x01), 100);
        EXPECT_EQ(store->CountEdges(0, store->Count - 1, 0x200), 0);
        TSigMan *man = Form().SigMan();
        for (int i = 0; i < man->SignalCount(); ++i)
            EXPECT_TRUE(man->GetSignal(i)->DataValid) << i;

        // The rows of the main view: the serial line has edges, the quiet channel none.
        auto *view = dynamic_cast<Twavegridwin *>(Form().MainWaveView());
        ASSERT_NE(view, nullptr);
        const QRgb wave = 0xFF00FF00;
        for (int i = 0; i < man->SignalCount(); ++i)
            man->GetSignal(i)->Color = 0x0000FF00;
        view->RecalcLayout();
        TWaveViewModel &m = view->Model();
        m.Axis.SetCenterTime((store->FirstTime + store->LastTime) / 2);
        m.InvalidateRowCaches();
        QImage image(1200, WaveHeaderHeight + 4 * m.DefaultRowHeight, QImage::Format_RGB32);
        view->Painter().Render(image);
        EXPECT_GT(paintedEdges(image, m, 1, wave), 2) << "serial row";
        if (quiet) {
            EXPECT_EQ(paintedEdges(image, m, 2, wave), 0) << "quiet row";
        }

        Form().hide();
        form.reset();
        kme.reset();
        lib.RemoveDevice("KS000001");
        QDir(root + "/Documents/run").removeRecursively();
    }
}

// Stop and Abort in each run state, on both generations: the run ends, the run buttons come
// back, the capture-status window closes, and the label shows the halted analyser.
TEST_F(RunRoadTest, StopAndAbortInEachRunStateRestoreButtonsAndLabel)
{
    struct Start
    {
        const char *name;
        QWidget *TForm1::*button;
    };
    const Start starts[] = {{"Run Once", &TForm1::Runbtn},
                            {"Auto Run", &TForm1::AutoRunbtn},
                            {"Preview", &TForm1::PreviewBtn}};
    for (const char *model : {"KMC20", "KME18", "KME09"}) {
        connect(model);
        Form().resize(1200, 700);
        Form().show();
        if (kme)
            kme->SetNeverTrigger(true); // the run waits for its trigger until stopped
        for (const Start &s : starts)
            for (const bool abort : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << model << " " << s.name << (abort ? " abort" : " stop"));
                click(Form().*s.button);
                tick();
                tick();
                ASSERT_TRUE(Form().KMobj()->InRun());
                for (QWidget *b : {Form().PreviewBtn, Form().Runbtn, Form().AutoRunbtn})
                    EXPECT_FALSE(b->isEnabled());
                // The capture-status window shows the run and leaves the form usable: Abort
                // is pressed on the form, Stop on the status window.
                clock.advance(60);
                Tick();
                auto *status = dynamic_cast<TkmCaptureAnimate *>(
                    Form().Animan()->Windows().FindById(CaptureStatusId));
                ASSERT_NE(status, nullptr);
                EXPECT_TRUE(status->isVisible());
                EXPECT_TRUE(Form().isEnabled());
                ASSERT_TRUE(Form().Abortbtn->isEnabled());
                if (abort)
                    click(Form().Abortbtn);
                else
                    click(status->EventButton1);
                runUntilIdle();
                for (int i = 0; i < 10 && driver()->State != HWS_HALTED; ++i)
                    tick();
                // The capture-status window closes on the main timer's turns.
                for (int i = 0; i < 10 && Form().Animan()->Windows().Count() > 0; ++i) {
                    clock.advance(250);
                    Tick();
                }
                EXPECT_EQ(Form().Animan()->Windows().Count(), 0);
                EXPECT_TRUE(Form().isEnabled());
                EXPECT_FALSE(PreviewActive);
                EXPECT_EQ(CaptureStatusId, 0);
                EXPECT_FALSE(CaptureWindowLive);
                EXPECT_TRUE(Form().SleepAllowed);
                EXPECT_TRUE(Form().HistoryControlsEnabled);
                for (QWidget *b : {Form().PreviewBtn, Form().Runbtn, Form().AutoRunbtn})
                    EXPECT_TRUE(b->isEnabled());
                EXPECT_EQ(Form().Label1->text(), " Halted");
            }
        Form().hide();
        form.reset();
        if (kme) {
            kme.reset();
            lib.RemoveDevice("KS000001");
        } else {
            backend.UnplugAll();
        }
    }
}

} // namespace
} // namespace kel::test
