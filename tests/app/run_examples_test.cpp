// The example projects shipped in the Examples folder: each opens without error with its
// signals over the simulator's stimulus, and a capture of the third-generation example
// decodes the serial line's text.

#include "simkmcfixture.h"

#include "app/projectstore.h"
#include "decoding/sigtypeparse.h"
#include "decoding/sigtypeparse_store.h"

#include <QLabel>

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
        open(name);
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

} // namespace
} // namespace kel::test
