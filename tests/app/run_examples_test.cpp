// The example projects shipped in the Examples folder: each opens without error with its
// signals over the simulator's stimulus, and a capture of the third-generation example
// decodes the serial line's text.

#include "simkmcfixture.h"

#include "app/mainlayout.h"
#include "app/projectfile.h"
#include "app/projectstore.h"
#include "decoding/sigtypeparse.h"
#include "decoding/sigtypeparse_store.h"
#include "windows/WinManClass.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>

namespace kel::test {
namespace {

class RunExamplesTest : public SimKmcFixture
{
protected:
    void SetUp() override
    {
        SimKmcFixture::SetUp();
        RegisterParsedSignalKind();
    }
    void TearDown() override
    {
        SimKmcFixture::TearDown();
        ResetSignalKinds();
    }
    // Opens a copy of the example, as the program does.
    void open(const QString &Name)
    {
        const QString copy = root + "/Documents/" + Name;
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(QStringLiteral(KEL_EXAMPLES_DIR "/") + Name, copy));
        TProjectStore store(Form());
        QString error, warning;
        ASSERT_TRUE(store.Load(copy, error, warning)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
        // What the load pipeline does once the file is read: enables the signals.
        Form().ProjectLoaded();
    }
};

TEST_F(RunExamplesTest, EveryShippedExampleOpensWithItsSignals)
{
    const QStringList names = QDir(KEL_EXAMPLES_DIR).entryList({"*.kmdat"}, QDir::Files);
    ASSERT_EQ(names.size(), 4);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        Form().resize(1280, 800);
        Form().show();
        QCoreApplication::processEvents();
        open(name);
        // Saved from a laid-out window: both waveform views open with a usable height, and
        // so does a split after one view was chosen.
        EXPECT_GE(Form().WCDock1->height(), UsableWaveViewHeight);
        EXPECT_GE(Form().WCDock2->height(), UsableWaveViewHeight);
        EXPECT_GE(Form().LastSplitHeight, UsableWaveViewHeight);
        // Named after the analyser it was made for.
        EXPECT_TRUE(Form().LabConfigType->text().startsWith(name.section(' ', 0, 0)))
            << Form().LabConfigType->text().toStdString();
        TSigMan *man = Form().SigMan();
        ASSERT_EQ(man->SignalCount(), 3);
        EXPECT_EQ(man->GetSignal(0)->Name, "Counter");
        EXPECT_EQ(man->GetSignal(0)->BitMask, 0xFF);
        EXPECT_EQ(man->GetSignal(1)->Name, "Serial");
        EXPECT_EQ(man->GetSignal(1)->BitMask, 0x100);
        auto *decoded = dynamic_cast<TParsedSignal *>(man->GetSignal(2));
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->TypeName, "ASYNC");
        EXPECT_TRUE(decoded->IsBound()) << decoded->LoadError.toStdString();
        EXPECT_EQ(decoded->BitMask, 0x100);
        form.reset();
    }
}

TEST_F(RunExamplesTest, ACaptureOfAnExampleDecodesTheSerialText)
{
    backend.Plug(std::make_shared<TSimKmcAnalyser>(*SimKmcModel("KMC20")));
    open("KMC20 Counter and Serial.kmdat");
    Form().KMobj()->Wait = [](int32_t) {};
    auto *kmc = dynamic_cast<TKMC *>(driver());
    ASSERT_NE(kmc, nullptr);
    kmc->Pause = [](int32_t) {};
    Form().LAData()->Buffer()->SetCapacity(1 << 16);
    for (int i = 0; i < 40 && driver()->State != HWS_HALTED; ++i)
        Form().KMobj()->PollTimer();
    ASSERT_EQ(driver()->State, HWS_HALTED);
    click(Form().Runbtn);
    runToEnd();

    auto *decoded = dynamic_cast<TParsedSignal *>(Form().SigMan()->GetSignal(2));
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(decoded->DataValid);
    std::string text;
    for (int32_t n = 0; n < decoded->Store.RecordCount; ++n) {
        const TParsedRecord &r = decoded->Store.Record(n);
        if (IsDataRecord(r))
            text.push_back(char(r.Value()));
    }
    EXPECT_NE(text.find("Kelmorat\r\nKelmorat"), std::string::npos) << text;
}

// A capture outlives the signals that showed it: saved with none, reopened, a Boolean signal
// added afterwards on a channel that toggled finds every transition.
TEST_F(RunExamplesTest, ACaptureSavedWithoutSignalsKeepsItsChannels)
{
    backend.Plug(std::make_shared<TSimKmcAnalyser>(*SimKmcModel("KMC20")));
    open("KMC20 Counter and Serial.kmdat");
    Form().KMobj()->Wait = [](int32_t) {};
    auto *kmc = dynamic_cast<TKMC *>(driver());
    ASSERT_NE(kmc, nullptr);
    kmc->Pause = [](int32_t) {};
    Form().LAData()->Buffer()->SetCapacity(1 << 16);
    for (int i = 0; i < 40 && driver()->State != HWS_HALTED; ++i)
        Form().KMobj()->PollTimer();
    ASSERT_EQ(driver()->State, HWS_HALTED);
    click(Form().Runbtn);
    runToEnd();

    // The edges of the serial line (channel 8) and of the counter's lowest bit (channel 0),
    // before the capture's end.
    const auto edges = [](const TLADataBuff &B, int64_t Bit) {
        std::vector<int64_t> out;
        for (int32_t i = 1; i < B.Count - 1; ++i)
            if ((B.GetState(i) ^ B.GetState(i - 1)) & Bit)
                out.push_back(B.GetTime(i));
        return out;
    };
    const TLADataBuff &captured = *Form().LAData()->Buffer();
    const std::vector<int64_t> serial = edges(captured, 0x100);
    const std::vector<int64_t> counter = edges(captured, 0x1);
    ASSERT_GT(serial.size(), 10u);
    ASSERT_GT(counter.size(), 10u);

    // Every signal deleted through the toolbar's menu.
    QList<QMenu *> popped;
    Form().PopupMenuHook = [&](QMenu *Menu, const QPoint &) { popped << Menu; };
    while (Form().SigMan()->SignalCount() > 0) {
        const int32_t before = Form().SigMan()->SignalCount();
        Form().BdeletesigClick();
        ASSERT_GE(popped.last()->actions().size(), 2);
        popped.last()->actions()[1]->trigger(); // the first signal after the title
        ASSERT_EQ(Form().SigMan()->SignalCount(), before - 1);
    }

    // Saved, then reopened.
    TProjectStore store(Form());
    store.Install();
    const QString saved = root + "/Documents/saved.kmdat";
    ASSERT_TRUE(Form().SaveProjectFile(saved));
    Form().LAData()->Buffer()->Clear();
    QString error, warning;
    ASSERT_TRUE(store.Load(saved, error, warning)) << error.toStdString();
    EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
    Form().ProjectLoaded();
    EXPECT_EQ(Form().SigMan()->SignalCount(), 0);

    for (const auto &[bit, expected] :
         {std::pair{int64_t(0x100), serial}, std::pair{int64_t(0x1), counter}}) {
        SCOPED_TRACE(bit);
        Form().SigMan()->AddNewSignal(QStringLiteral("Ch%1").arg(bit), true, {}, SIGTYPE_BOOLEAN,
                                      true, false, bit);
        TSignal *s = Form().SigMan()->GetSignal(Form().SigMan()->SignalCount() - 1);
        const TLADataBuff &restored = *Form().LAData()->Buffer();
        std::vector<int64_t> found;
        for (int64_t t = restored.GetTime(0);;) {
            const int64_t next = s->FindEdge(1, t);
            if (next <= t || next >= restored.GetTime(restored.Count - 1))
                break;
            found.push_back(t = next);
        }
        EXPECT_EQ(found, expected);
    }
}

// A decoded list over a capture keeps its centre time through load and save: the line it
// scrolls to while the project loads does not replace it.
TEST_F(RunExamplesTest, ADecodedListKeepsItsCentreTimeOverLoadAndSave)
{
    backend.Plug(std::make_shared<TSimKmcAnalyser>(*SimKmcModel("KMC20")));
    open("KMC20 Counter and Serial.kmdat");
    Form().KMobj()->Wait = [](int32_t) {};
    auto *kmc = dynamic_cast<TKMC *>(driver());
    ASSERT_NE(kmc, nullptr);
    kmc->Pause = [](int32_t) {};
    Form().LAData()->Buffer()->SetCapacity(1 << 16);
    for (int i = 0; i < 40 && driver()->State != HWS_HALTED; ++i)
        Form().KMobj()->PollTimer();
    ASSERT_EQ(driver()->State, HWS_HALTED);
    click(Form().Runbtn);
    runToEnd();
    Form().WinMan()->OpenDecodeList(2);
    Form().MainWaveView()->Setcentertime(1520); // the list follows its link group
    Tick(20);

    TProjectStore store(Form());
    const QString path = root + "/Documents/list.kmdat";
    QString error, warning;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(store.Save(path, TProjectStore::Project, error)) << error.toStdString();
        TProjectFileReader r;
        ASSERT_TRUE(r.Open(path, error));
        r.ReadText();
        EXPECT_EQ(r.Section("ListViews").ReadInt64("Win0centertime", -1), 1520);
        ASSERT_TRUE(store.Load(path, error, warning)) << error.toStdString();
        Form().ProjectLoaded();
        Tick(40);
    }
}

} // namespace
} // namespace kel::test
