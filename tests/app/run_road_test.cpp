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
#include "windows/WinManClass.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <set>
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

// Each capture a run leaves in the store is what both views draw on screen and what "Save
// Image" (and so a print) takes of them, however each view is zoomed and whichever has the
// focus: two Runs of different captures, a Run ended by Stop and an aborted Run that left the
// store cleared.
class RunRedrawTest : public RunRoadTest
{
protected:
    // scriptKmcSquare on either generation.
    void scriptSquare(int64_t Period, int Changes)
    {
        if (kme) {
            TKMESamples samples;
            for (int i = 0; i <= Changes; ++i)
                samples.push_back({i * Period, i & 1 ? 0x100u : 0u});
            // The newest sample ends the capture; the last change is held before it.
            samples.push_back({(Changes + 1) * Period, Changes & 1 ? 0x100u : 0u});
            kme->SetCapture(samples, Changes / 2);
            return;
        }
        scriptKmcSquare(Period, Changes);
    }
    // Columns of the serial row where the store changes channel 8 in View's time axis.
    static std::set<int> storeEdges(const TLADataBuff &Store, TWaveTimeAxis &Axis)
    {
        std::set<int> columns;
        for (int32_t i = 1; Store.Valid && i < Store.Count; ++i) {
            if (((Store.GetState(i) ^ Store.GetState(i - 1)) & 0x100) == 0)
                continue;
            const int32_t x = Axis.PixelOfTime(Store.GetTime(i));
            if (x != PixelLeftOfView && x != PixelRightOfView && Axis.WaveLeft + x < Axis.WaveRight)
                columns.insert(Axis.WaveLeft + x);
        }
        return columns;
    }
    static std::set<int> paintedEdgeColumns(const QImage &Image, const TWaveViewModel &M)
    {
        const int top = WaveHeaderHeight + M.DefaultRowHeight + GutterHeight;
        const int high = top + 3, low = WaveHeaderHeight + 2 * M.DefaultRowHeight - 3;
        std::set<int> columns;
        for (int x = M.Axis.WaveLeft; x < M.Axis.WaveRight && x < Image.width(); ++x)
            if (Image.pixel(x, high) == Wave && Image.pixel(x, low) == Wave)
                columns.insert(x);
        return columns;
    }
    // Every edge painted lies within a pixel of one the store holds, and the other way round.
    static void expectSameEdges(const std::set<int> &Painted, const std::set<int> &Stored,
                                const char *What)
    {
        const auto near = [](const std::set<int> &S, int X) {
            return S.count(X - 1) + S.count(X) + S.count(X + 1) > 0;
        };
        int missing = 0, extra = 0;
        for (int x : Stored)
            missing += near(Painted, x) ? 0 : 1;
        for (int x : Painted)
            extra += near(Stored, x) ? 0 : 1;
        EXPECT_EQ(missing, 0) << What << ": edges of the store not drawn, of " << Stored.size();
        EXPECT_EQ(extra, 0) << What << ": edges drawn the store does not hold, of "
                            << Painted.size();
    }
    // Each view at its own zoom, fine enough to tell the stimulus' serial edges apart: the
    // main one over 40 of them, the secondary one over 16.
    void zoomViewsToSerialEdges()
    {
        const TLADataBuff &store = *Form().LAData()->Buffer();
        std::vector<int64_t> edges;
        for (int32_t i = store.IndexOfTime(0); i > 0 && i < store.Count; ++i)
            if ((store.GetState(i) ^ store.GetState(i - 1)) & 0x100)
                edges.push_back(store.GetTime(i));
        ASSERT_GT(edges.size(), 40u);
        dynamic_cast<Twavegridwin *>(Form().MainWaveView())
            ->Axis()
            .ZoomToRange(-edges[20], edges[20]);
        dynamic_cast<Twavegridwin *>(Form().SecondaryWaveView())
            ->Axis()
            .ZoomToRange(-edges[8], edges[8]);
    }
    void expectViewsShowStore()
    {
        QCoreApplication::processEvents();
        const TLADataBuff &store = *Form().LAData()->Buffer();
        for (Tbasekmform *w : {Form().MainWaveView(), Form().SecondaryWaveView()}) {
            auto *view = dynamic_cast<Twavegridwin *>(w);
            ASSERT_NE(view, nullptr);
            SCOPED_TRACE(view->objectName().toStdString());
            const std::set<int> stored = storeEdges(store, view->Axis());
            const QImage screen = view->CRTbox->grab().toImage().copy(view->GridRect);
            expectSameEdges(paintedEdgeColumns(screen, view->Model()), stored, "on screen");
            QImage picture;
            Form().WinMan()->RunPrintPreview = [&](const TRenderToBitmap &Render, QWidget *,
                                                   int32_t, Tcfg &) {
                Render(picture);
                return 0;
            };
            view->MenuItem("imageitem")->trigger();
            ASSERT_FALSE(picture.isNull());
            expectSameEdges(paintedEdgeColumns(picture, view->Model()), stored, "Save Image");
        }
    }

    static constexpr QRgb Wave = 0xFF00FF00;
};

TEST_F(RunRedrawTest, EveryRunStopAndAbortIsDrawnByBothViewsAndTheirImage)
{
    for (const char *model : {"KMC20", "KME18"}) {
        SCOPED_TRACE(model);
        connect(model);
        Form().resize(1200, 700);
        Form().show();
        TSigMan *man = Form().SigMan();
        for (int i = 0; i < man->SignalCount(); ++i)
            man->GetSignal(i)->Color = 0x0000FF00;
        auto *second = dynamic_cast<Twavegridwin *>(Form().SecondaryWaveView());
        ASSERT_NE(second, nullptr);
        second->CRTbox->setFocus();

        struct Step
        {
            const char *name;
            int64_t period; // of the scripted capture, 0: the stimulus
            bool stop, abort;
        };
        const Step steps[] = {
            {"first Run", 0, false, false},
            {"second Run, another capture", 150, false, false},
            {"third Run, a third capture", 230, false, false},
            {"Run ended by Stop", 310, true, false},
            {"Run cleared and aborted", 0, false, true},
        };
        std::set<int> before;
        bool zoomed = false;
        for (const Step &s : steps) {
            SCOPED_TRACE(s.name);
            if (s.period > 0)
                scriptSquare(s.period, 64);
            Prefs.RunClear = s.abort;
            if (kme)
                kme->SetNeverTrigger(s.stop || s.abort);
            click(Form().Runbtn);
            tick();
            if (s.stop || s.abort) {
                tick();
                clock.advance(60);
                Tick();
                if (s.abort) {
                    click(Form().Abortbtn);
                } else {
                    auto *status = dynamic_cast<TkmCaptureAnimate *>(
                        Form().Animan()->Windows().FindById(CaptureStatusId));
                    ASSERT_NE(status, nullptr);
                    click(status->EventButton1);
                }
            }
            runUntilIdle();
            const TLADataBuff &store = *Form().LAData()->Buffer();
            if (!zoomed) {
                zoomed = true;
                zoomViewsToSerialEdges();
            }
            const std::set<int> now = storeEdges(store, second->Axis());
            if (s.abort && kme) // the third generation has its capture before the Abort
                EXPECT_TRUE(now.empty()) << "the cleared store";
            else
                EXPECT_NE(now, before) << "each step leaves another capture";
            before = now;
            expectViewsShowStore();
        }
        Prefs.RunClear = false;
        Form().hide();
        form.reset();
        if (kme) {
            kme.reset();
            lib.RemoveDevice("KS000001");
        } else {
            backend.UnplugAll();
        }
        QDir(root + "/Documents/run").removeRecursively();
    }
}

// Run pressed while the analyser is still being connected is not lost: it starts once the
// analyser is ready, and both views show that capture. When the connection finds no
// analyser, the run buttons are disabled and nothing runs.
TEST_F(RunRedrawTest, RunPressedWhileTheAnalyserConnectsStartsWhenItIsReady)
{
    for (const bool plugged : {true, false}) {
        SCOPED_TRACE(plugged ? "analyser plugged in" : "no analyser");
        createKmc(plugged);
        Form().resize(1200, 700);
        Form().show();
        for (int i = 0; i < Form().SigMan()->SignalCount(); ++i)
            Form().SigMan()->GetSignal(i)->Color = 0x0000FF00;
        ASSERT_EQ(driver()->State, HWS_NODEVICE);
        ASSERT_TRUE(Form().Runbtn->isEnabled());
        click(Form().Runbtn);
        for (int i = 0; i < 40 && !Form().KMobj()->InRun(); ++i) {
            Form().KMobj()->PollTimer();
            Tick();
        }
        if (!plugged) {
            EXPECT_FALSE(Form().KMobj()->InRun());
            EXPECT_EQ(Form().Label1->text(), " No Device");
            for (QWidget *b : {Form().PreviewBtn, Form().Runbtn, Form().AutoRunbtn})
                EXPECT_FALSE(b->isEnabled());
            break;
        }
        ASSERT_TRUE(Form().KMobj()->InRun()) << "the Run pressed while connecting";
        runToEnd();
        EXPECT_EQ(RunCaptureCount, 1);
        const TLADataBuff &store = *Form().LAData()->Buffer();
        ASSERT_TRUE(store.Valid);
        EXPECT_GT(store.CountEdges(0, store.Count - 1, 0x100), 10);
        zoomViewsToSerialEdges();
        expectViewsShowStore();
        Form().hide();
        form.reset();
        backend.UnplugAll();
        QDir(root + "/Documents/run").removeRecursively();
    }
}

} // namespace
} // namespace kel::test
