// The signal editors the way a user reaches them: a capture of the simulated analyser, the
// Edit command of a waveform row's menu, "+Sig", and the decoded list of an edited decoder.

#include "app/simkmcfixture.h"

#include "app/pinout.h"

#include "core/capturescale.h"
#include "decoding/sigtypeparse.h"
#include "settings/SEbitSel.h"
#include "settings/modeexframe.h"
#include "settings/sigeditparse.h"
#include "settings/signaleditbase.h"
#include "signals/sighooks.h"
#include "waveview/kmwavegridwin.h"
#include "windows/WinManClass.h"
#include "windows/cfgeditframes.h"
#include "windows/decodelistwin.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace kel::test {
namespace {

// Drives the signal editors through the main form's own menus and buttons while a scripted
// callback plays the user inside each editor. install() wires the editors to the form and wraps
// its modal runner. A test sets OnEdit, triggers a command and gives the main timer some turns. It
// then checks that opened went up and that the signal manager holds the expected state.
class SigEditorUserPath : public SimKmcFixture
{
protected:
    // The installed environment and the wrapped runner hold references to the main form, so the
    // editors are uninstalled before the base fixture tears down.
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
        // The earlier runner is kept, so dialogs that are not signal editors are still answered
        // the way the base fixture does it.
        auto boxes = f.Animan()->ModalRunner;
        f.Animan()->ModalRunner = [this, boxes](QDialog &D) {
            auto *d = dynamic_cast<TSigBaseEdit *>(&D);
            if (!d)
                return boxes(D);
            ++opened;
            // The editor is shown without an event loop of its own, so OnEdit can click and type
            // in it synchronously. Any result other than mrOk is returned as mrCancel, which
            // covers an OnEdit that is empty or returns early.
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
        // No mouse press happens here, so the row is set by hand before the menu is prepared for
        // it.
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
        // Emitting aboutToShow stands for the user opening the menu, and its handlers run before
        // the entries are read.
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
        // Each pass appends the text of the centre row, at most 40 times, and stops early once the
        // list's state is no longer dsOk.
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

    int opened = 0;
    // Runs while the editor is shown. A failed ASSERT inside it leaves only the callback, so the
    // OK click is skipped and the edit ends as a cancel.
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
    // Baseline for both edits: without channel 7 the same moment must read as this value less bit
    // 0x80, for example 0xC5 becomes 0x45.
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
        // The toggle reaches the signal itself while the editor is still open, which is why Cancel
        // has something to restore.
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
    // The signal is fetched again after each edit instead of relying on the earlier pointer.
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
        // Takes the mask from 0x7F to 0x7E until Cancel.
        D.BitSelectors[0]->ToggleChannel(0);
        D.ChkInvert->setChecked(true);
        EXPECT_EQ(counter->Name, "Other");
        D.Bcancel->click();
    };
    editRow(0);
    ASSERT_EQ(opened, 2);
    counter = Form().SigMan()->GetSignal(0);
    // Cancel returns to the state this editor opened with, so the rename and the mask accepted in
    // the first edit remain.
    EXPECT_EQ(counter->Name, "Low7");
    EXPECT_EQ(counter->BitMask, 0x7F);
    EXPECT_FALSE(counter->Inverted);
    EXPECT_EQ(counter->GetValueAt(t), before & 0x7F);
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
    // Still one above the start: the accepted Boolean stays and the cancelled bus is gone.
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
    // The channel option names the same channel mask, 0x100, that the signal was added with, and
    // the signal's mask is rebuilt from the options afterwards.
    uart->SetOptionValues(0, {0, 0x100, 0, 0});
    uart->RebuildChannelMask();
    uart->SetOptionValues(1, {12});
    // Makes one bit last 32 samples, rounded to the nearest whole rate. If 1e9 * TimeScale /
    // SamplePeriod were 100,000,000, the rate would be 3,125,000.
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
        // The frame is found by its option index, so the test does not depend on the order of the
        // frames.
        for (TCfgEditFrame *f : p->OptionFrames)
            if (f->OptionIndex == 2)
                rateFrame = f;
        ASSERT_NE(rateFrame, nullptr);
        ASSERT_TRUE(rateFrame->OnOptionChange);
        // Calls the frame's change handler directly in place of typing. At twice the rate a bit
        // spans 16 samples instead of 32.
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
    // Asks for more than one and a half times the old count, leaving room below an exact doubling:
    // 25 records before need at least 38 now.
    EXPECT_GT(uart->Store.RecordCount, records + records / 2);
    const QString second = decodedText(2);
    EXPECT_FALSE(second.contains("Kelmorat")) << second.toStdString();
    EXPECT_FALSE(second.isEmpty());
}

} // namespace
} // namespace kel::test
