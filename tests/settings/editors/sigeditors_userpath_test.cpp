// The signal editors the way a user reaches them: a capture of the simulated analyser, the
// Edit command of a waveform row's menu, "+Sig", and the decoded list of an edited decoder.

#include "app/simkmcfixture.h"

#include "app/pinout.h"

#include "core/capturescale.h"
#include "core/tcolor.h"
#include "decoding/sigtypeparse.h"
#include "platform/clock.h"
#include "settings/editors/SEbitSel.h"
#include "settings/editors/modeexframe.h"
#include "settings/editors/sigeditparse.h"
#include "settings/editors/signaleditbase.h"
#include "signals/sighooks.h"
#include "waveview/kmwavegridwin.h"
#include "windows/WinManClass.h"
#include "windows/cfgeditframes.h"
#include "windows/decodelistwin.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace kel::test {
namespace {

class SigEditorUserPath : public SimKmcFixture
{
protected:
    void TearDown() override
    {
        UninstallSignalEditors();
        SimKmcFixture::TearDown();
    }
    void install()
    {
        TForm1 &f = Form();
        TSigEditEnvironment env = SigEditEnvironmentOf(f.Context());
        env.ShowPinout = [&f]() -> QWidget * { return ShowPinoutWindow(&f); };
        env.ClosePinout = [] { delete PinoutWindow(); };
        env.PreviewView = [&f] { return SignalEditorPreviewView(f.FocusMan(), f.MainWaveView()); };
        InstallSignalEditors(env);
        auto boxes = f.Animan()->ModalRunner;
        f.Animan()->ModalRunner = [this, boxes](QDialog &D) {
            auto *d = dynamic_cast<TSigBaseEdit *>(&D);
            if (!d)
                return boxes(D);
            ++opened;
            D.show();
            if (OnEdit)
                OnEdit(*d);
            D.hide();
            return d->result() == int(mrOk) ? int(mrOk) : int(mrCancel);
        };
    }
    Twavegridwin &view() { return *dynamic_cast<Twavegridwin *>(Form().MainWaveView()); }
    // The Edit command of the main view's row menu.
    void editRow(int32_t Row)
    {
        view().PressedRow = Row;
        view().PrepareSignalMenu();
        view().MenuItem("EditSignal1")->trigger();
        Tick(3);
    }
    QString valueAt(TSignal &S, int64_t Time)
    {
        QString t;
        S.GetValueTextAt(t, Time);
        return t;
    }

    // The decoded list of the signal, opened from the main menu; its ASCII text from the first
    // item.
    QString decodedText(int32_t Signal)
    {
        TForm1 &f = Form();
        emit f.SubMenu("Window1")->aboutToShow();
        for (QAction *a : f.SubMenu("TabularView1")->actions())
            if (a->data().toInt() == Signal && !a->isSeparator()) {
                a->trigger();
                break;
            }
        auto *list = dynamic_cast<Tkmdecodelist1 *>(f.WinMan()->Windows().back().data());
        if (!list)
            return "<no list>";
        list->resize(500, 400);
        list->show();
        list->SetRadixClick(4); // ASCII
        list->DoCommand(9);     // the first item
        QString text;
        for (int i = 0; i < 40 && list->datastate == Tkmdecodelist1::dsOk; ++i) {
            const int32_t line = list->CenterRowOffset;
            text +=
                list->FieldInfo(list->cacheindex.at(size_t(line)), list->cachetime.at(size_t(line)))
                    .text;
            list->DoCommand(6);
        }
        list->close();
        return text;
    }

    // The share of the pixel columns between the capture's first and last time where Image
    // shows Colour between the rows Top and Bottom: 1 when the whole capture is drawn.
    static double drawnShare(const QImage &Image, QRgb Colour, int Top, int Bottom, int Left,
                             int Right)
    {
        Left = std::max(Left, 0);
        Right = std::min(Right, Image.width());
        int drawn = 0;
        for (int x = Left; x < Right; ++x)
            for (int y = std::max(Top, 0); y < std::min(Bottom, Image.height()); ++y)
                if (Image.pixel(x, y) == Colour) {
                    ++drawn;
                    break;
                }
        return Right > Left ? double(drawn) / (Right - Left) : 0;
    }
    // How much of the capture in the store the row of S shows in View, as painted on the
    // screen, zoomed onto the whole capture.
    double drawnShare(Twavegridwin &View, TSignal &S)
    {
        const int32_t row = View.SignalList()->IndexOfSignal(&S);
        if (row < 0 || !S.CapturePresent())
            return -1;
        View.ZoomToData();
        View.ScrollRowIntoView(row + 1);
        const QImage image = View.CRTbox->grab().toImage();
        const int top = View.GridRect.top() + View.GetRowEdge(row + 1, true) - View.VertOffset;
        const int bottom = View.GridRect.top() + View.GetRowEdge(row + 1, false) - View.VertOffset;
        const TWaveTimeAxis &axis = View.Axis();
        const TLADataBuff &b = *S.Buffer();
        const int64_t from = std::max(b.FirstTime, axis.ViewStart);
        const int64_t to = std::min(b.LastTime, axis.ViewStart + axis.Span);
        EXPECT_GT(to - from, (b.LastTime - b.FirstTime) / 2); // most of the capture is in view
        return drawnShare(image, ToQColor(S.Color).rgb(), top, bottom, View.MouseXOfTime(from) + 2,
                          View.MouseXOfTime(to) - 2);
    }
    // The preview strip of an open editor, as painted, against what its signal holds: the
    // share of the strip's window that the signal's display index covers is drawn, and the
    // preview decodes a first stretch at least.
    static void expectPreviewDrawn(TSigBaseEdit &D)
    {
        const QImage image = D.PreviewStrip->ModeBox1->grab().toImage();
        const Tmodeframe1 &strip = *D.PreviewStrip;
        const TSignal &s = *D.Signal;
        const int64_t from = std::max(strip.Start, s.Buffer()->FirstTime);
        const int64_t to = std::min(strip.End, s.DisplayIndex.empty() ? from : s.IndexLastTime);
        const double covered = double(to - from) / double(strip.End - strip.Start);
        EXPECT_GT(covered, 0.2);
        EXPECT_GT(drawnShare(image, ToQColor(s.Color).rgb(), 0, image.height(), 0, image.width()),
                  covered - 0.05);
    }
    // The main timer and the controller run until the analyser is idle and Run can be pressed.
    void settle()
    {
        for (int i = 0; i < 200 && !(Form().Runbtn->isEnabled() && driver()->State == HWS_HALTED);
             ++i) {
            Tick();
            Form().KMobj()->PollTimer();
            clock.advance(10); // status windows keep their least showing time
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(Form().Runbtn->isEnabled());
    }
    void run()
    {
        settle();
        click(Form().Runbtn);
        runToEnd();
        Tick(5);
    }

    FakeClock clock;
    int opened = 0;
    std::function<void(TSigBaseEdit &)> OnEdit;
};

TEST_F(SigEditorUserPath, EditTheCounterFromItsRowMenuThenCancelRestoresIt)
{
    connectKmc();
    install();
    Form().resize(1200, 700);
    Form().show();
    click(Form().Runbtn);
    runToEnd();
    Tick(5);
    TSignal *counter = Form().SigMan()->GetSignal(0);
    ASSERT_EQ(counter->Name, "Counter");
    const int64_t t = counter->GetIndexTime(40, 0, true);
    const int64_t before = counter->GetValueAt(t);

    // Rename it, drop its top channel, preview: OK keeps all of it.
    OnEdit = [&](TSigBaseEdit &D) {
        EXPECT_EQ(D.windowTitle(), "Edit Bus Signal Properties");
        ASSERT_NE(D.PreviewStrip, nullptr);
        EXPECT_EQ(D.PreviewStrip->View(), &view());
        D.EditName->selectAll();
        QTest::keyClicks(D.EditName, "Low7");
        ASSERT_EQ(D.BitSelectors.size(), 1u);
        D.BitSelectors[0]->ToggleChannel(7);
        EXPECT_EQ(counter->BitMask, 0x7F);
        D.Brefresh->click();
        // The pin-out window opens beside the editor and goes with it.
        D.Bpinout->click();
        ASSERT_NE(PinoutWindow(), nullptr);
        EXPECT_TRUE(PinoutWindow()->isVisible());
        D.Btn_ok->click();
    };
    editRow(0);
    ASSERT_EQ(opened, 1);
    counter = Form().SigMan()->GetSignal(0);
    EXPECT_EQ(counter->Name, "Low7");
    EXPECT_EQ(counter->BitMask, 0x7F);
    EXPECT_EQ(counter->GetValueAt(t), before & 0x7F);
    EXPECT_EQ(view().SignalList()->GetSignal(0)->Name, "Low7");
    EXPECT_FALSE(counter->PreviewDecoding);
    EXPECT_EQ(PinoutWindow(), nullptr);

    // The same edits with Cancel: the name, the channels and the values come back.
    OnEdit = [&](TSigBaseEdit &D) {
        D.EditName->selectAll();
        QTest::keyClicks(D.EditName, "Other");
        D.BitSelectors[0]->ToggleChannel(0);
        D.ChkInvert->setChecked(true);
        EXPECT_EQ(counter->Name, "Other");
        D.Bcancel->click();
    };
    editRow(0);
    ASSERT_EQ(opened, 2);
    counter = Form().SigMan()->GetSignal(0);
    EXPECT_EQ(counter->Name, "Low7");
    EXPECT_EQ(counter->BitMask, 0x7F);
    EXPECT_FALSE(counter->Inverted);
    EXPECT_EQ(counter->GetValueAt(t), before & 0x7F);
}

// The counter's row after its channels are changed with OK, after the next Run, and after an
// edit is cancelled: the row shows the whole capture in the store, not the preview's part.
TEST_F(SigEditorUserPath, EditedBusIsDrawnOverTheWholeCaptureAfterOkRunAndCancel)
{
    connectKmc();
    install();
    Form().resize(1200, 700);
    Form().show();
    run();
    TSigMan &man = *Form().SigMan();
    ASSERT_GT(man.GetSignal(0)->Buffer()->Count, 2000); // more than the preview walks
    EXPECT_GT(drawnShare(view(), *man.GetSignal(0)), 0.95);

    struct Step
    {
        const char *name;
        bool run;
        std::function<void(TSigBaseEdit &)> edit;
    };
    const Step steps[] = {
        {"channel 7 off, OK", false,
         [](TSigBaseEdit &D) {
             D.BitSelectors[0]->ToggleChannel(7);
             D.Btn_ok->click();
         }},
        {"then Run", true, {}},
        {"channel 0 off, Cancel", false,
         [](TSigBaseEdit &D) {
             D.BitSelectors[0]->ToggleChannel(0);
             D.Bcancel->click();
         }},
        {"channel 6 off, Refresh, OK", false,
         [](TSigBaseEdit &D) {
             D.BitSelectors[0]->ToggleChannel(6);
             D.Brefresh->click();
             D.Btn_ok->click();
         }},
        {"channel 0 off and on, Cancel", false,
         [](TSigBaseEdit &D) {
             D.BitSelectors[0]->ToggleChannel(0);
             D.BitSelectors[0]->ToggleChannel(0);
             D.Bcancel->click();
         }},
        {"nothing changed, Cancel", false, [](TSigBaseEdit &D) { D.Bcancel->click(); }},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.run) {
            run();
        } else {
            OnEdit = s.edit;
            editRow(0);
        }
        TSignal &counter = *man.GetSignal(0);
        EXPECT_EQ(counter.StatusCode(), SIGSTAT_READY);
        EXPECT_GT(drawnShare(view(), counter), 0.95);
        // The display index reaches the end of the capture.
        EXPECT_EQ(counter.IndexLastTime, counter.Buffer()->LastTime);
    }
    EXPECT_EQ(man.GetSignal(0)->BitMask, 0x3F);
}

// Signals made after a capture show it at once: in the editor's preview (also after
// Refresh), in both views, and over the whole capture the value column reads.
TEST_F(SigEditorUserPath, SignalMadeAfterACaptureShowsItAtOnce)
{
    connectKmc();
    install();
    Form().resize(1200, 700);
    Form().show();
    TSigMan &man = *Form().SigMan();
    // Channel 9, the one a new signal takes first, is in the capture but in no signal.
    man.AddNewSignal("Spare", true, {}, SIGTYPE_BOOLEAN, true, false, 0x200);
    run();
    man.DeleteSignal(2);
    struct Case
    {
        const char *name;
        uint8_t type;
        int64_t mask;
    };
    const Case cases[] = {{"Boolean", SIGTYPE_BOOLEAN, 0x100}, {"Bus", SIGTYPE_BUS, 0x180}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OnEdit = [&](TSigBaseEdit &D) {
            EXPECT_EQ(D.Signal->BitMask, 0x200);
            expectPreviewDrawn(D);
            for (int ch = 0; ch < 36; ++ch)
                if (((D.Signal->BitMask ^ c.mask) >> ch) & 1)
                    D.BitSelectors[0]->ToggleChannel(ch);
            ASSERT_EQ(D.Signal->BitMask, c.mask);
            expectPreviewDrawn(D);
            D.Brefresh->click();
            expectPreviewDrawn(D);
            D.Btn_ok->click();
        };
        const int32_t count = man.SignalCount();
        man.CreateSignal(&Form(), c.type, c.name);
        Tick(3);
        ASSERT_EQ(man.SignalCount(), count + 1);
        TSignal &s = *man.GetSignal(count);
        EXPECT_EQ(s.StatusCode(), SIGSTAT_READY);
        QString value;
        s.FormatValueAtTime(0, false, value, s.Buffer()->LastTime);
        EXPECT_FALSE(value.isEmpty());
        EXPECT_GT(drawnShare(view(), s), 0.95);
        auto *second = dynamic_cast<Twavegridwin *>(Form().SecondaryWaveView());
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(second->isVisible());
        EXPECT_GT(drawnShare(*second, s), 0.95);
    }
}

TEST_F(SigEditorUserPath, NewSignalStaysWithOkAndGoesWithCancel)
{
    connectKmc();
    install();
    TSigMan &man = *Form().SigMan();
    const int32_t count = man.SignalCount();
    OnEdit = [](TSigBaseEdit &D) { D.Btn_ok->click(); };
    man.CreateSignal(&Form(), SIGTYPE_BOOLEAN, "Boolean");
    Tick(3);
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(man.SignalCount(), count + 1);
    OnEdit = [](TSigBaseEdit &D) {
        EXPECT_EQ(D.windowTitle(), "Edit Bus Signal Properties");
        D.Bcancel->click();
    };
    man.CreateSignal(&Form(), SIGTYPE_BUS, "Bus");
    Tick(3);
    ASSERT_EQ(opened, 2);
    EXPECT_EQ(man.SignalCount(), count + 1);
}

TEST_F(SigEditorUserPath, EditTheSerialDecoderBitRateAndTheListShowsTheNewDecode)
{
    RegisterParsedSignalKind();
    connectKmc();
    install();
    TSigMan &man = *Form().SigMan();
    man.AddNewSignal("Uart", true, "ASYNC", SIGTYPE_DECODED, true, false, 0x100);
    auto *uart = dynamic_cast<TParsedSignal *>(man.GetSignal(2));
    ASSERT_NE(uart, nullptr);
    uart->SetOptionValues(0, {0, 0x100, 0, 0});
    uart->RebuildChannelMask();
    uart->SetOptionValues(1, {12});
    const uint32_t rate = uint32_t(1e9 * TimeScale / (32.0 * SamplePeriod) + 0.5);
    uart->SetOptionValues(2, {rate});
    click(Form().Runbtn);
    runToEnd();
    Tick(5);
    const int32_t records = uart->Store.RecordCount;
    ASSERT_GT(records, 20);
    const QString first = decodedText(2);
    ASSERT_TRUE(first.contains("Kelmorat#13#10Kelmorat")) << first.toStdString();

    // The bit rate doubled: the serial line reads as other characters, about twice as many.
    OnEdit = [&](TSigBaseEdit &D) {
        auto *p = dynamic_cast<TSigParseEdit *>(&D);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(D.windowTitle(), "Edit ASYNC Signal Properties");
        EXPECT_TRUE(D.Panstateclock->isHidden());
        EXPECT_GT(p->InfoBox1->count(), 0);
        TCfgEditFrame *rateFrame = nullptr;
        for (TCfgEditFrame *f : p->OptionFrames)
            if (f->OptionIndex == 2)
                rateFrame = f;
        ASSERT_NE(rateFrame, nullptr);
        ASSERT_TRUE(rateFrame->OnOptionChange);
        rateFrame->OnOptionChange(2, {2 * rate});
        D.Btn_ok->click();
    };
    view().PressedRow = 2;
    view().PrepareSignalMenu();
    view().MenuItem("EditSignal1")->trigger();
    Tick(3);
    ASSERT_EQ(opened, 1);
    uart = dynamic_cast<TParsedSignal *>(man.GetSignal(2));
    ASSERT_NE(uart, nullptr);
    TValArray values;
    uint8_t kind = 0;
    QString name;
    uart->GetOption(2, kind, values, name);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values[0], 2 * rate);
    EXPECT_GT(uart->Store.RecordCount, records + records / 2);
    const QString second = decodedText(2);
    EXPECT_FALSE(second.contains("Kelmorat")) << second.toStdString();
    EXPECT_FALSE(second.isEmpty());
}

} // namespace
} // namespace kel::test
