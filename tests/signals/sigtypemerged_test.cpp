#include "signals/sigtypemerged.h"

#include "exportfixture.h"
#include "signals/SignalMan.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

const std::vector<std::pair<int64_t, int64_t>> kCapture = {
    {-500, 0x00}, {0, 0x13}, {250, 0x0A}, {1250, 0x1A}, {1700, 0x15}, {2600, 0x55}, {3000, 0x55},
};

// A manager with the built-in signal kinds over a small capture.
class MergedTest : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        ResetSignalKinds();
        Man.CaptureData = &Capture.Data();
        List = Man.AddSignalList(this);
    }
    void TearDown() override
    {
        Man.RemoveSignalList(this);
        ResetSignalKinds();
        ExportTest::TearDown();
    }

    void add(const char *Name, uint8_t Type, int64_t Mask)
    {
        Man.AddNewSignal(QString::fromLatin1(Name), true, QString(), Type, true, false, Mask);
        List->AddSignal(Man.SignalCount() - 1);
    }

    TMergedSig &merged()
    {
        List->SetMerged(true);
        auto *m = dynamic_cast<TMergedSig *>(List->MergedSignal());
        EXPECT_NE(m, nullptr);
        return *m;
    }

    ExportCapture Capture;
    TSigMan Man;
    TSignals *List = nullptr;
    RowRecorder Recorder;
};

} // namespace

TEST_F(MergedTest, TheMaskIsTheUnionOfTheRowsAndBooleansShowInBinary)
{
    add("Bus", SIGTYPE_BUS, 0x0F);
    add("B5", SIGTYPE_BOOLEAN, 0x20);
    List->SetRowRadix(0, 0);
    List->SetRowRadix(1, 0);
    TMergedSig &m = merged();
    EXPECT_EQ(m.BitMask, 0x2F);
    EXPECT_EQ(List->GetRowRadix(1), 2);
    EXPECT_EQ(List->GetRowRadix(0), 0);
    EXPECT_EQ(m.GetSigType(), 10);
    EXPECT_EQ(m.GetMinBits(), 0);
    QString type;
    m.GetSigTypeName(type);
    EXPECT_EQ(type, QStringLiteral("Merged Signals"));

    // Rows follow: removing the bus leaves the Boolean's channel.
    List->DeleteRow(0);
    EXPECT_EQ(m.BitMask, 0x20);
}

TEST_F(MergedTest, PatternSearchOverTheRowsPatternsIncludingHighChannels)
{
    PodCount = 2; // 36 channels
    Capture.Load({{-10, 0}, {0, 0x3LL << 32}, {40, 0x5LL << 32 | 1}, {90, 1}, {100, 0}});
    add("Hi", SIGTYPE_BUS, 0xFLL << 32);
    add("Lo", SIGTYPE_BOOLEAN, 0x1);
    Man.GetSignal(0)->SetPattern(0xF, 0x5);
    Man.GetSignal(1)->SetPattern(0x1, 0x1);
    TMergedSig &m = merged();
    int64_t found = 0, duration = 0;
    int32_t index = 0;
    ASSERT_TRUE(m.FindPattern(1, found, duration, index, -10));
    EXPECT_EQ(found, 40);
    EXPECT_EQ(duration, 50);
    EXPECT_EQ(index, 2);

    List->SetMerged(false);
    TMergedSig orphan;
    EXPECT_FALSE(orphan.FindPattern(1, found, duration, index, -10));
}

TEST_F(MergedTest, TableRowsHoldOneValuePerRowRowMajorByTime)
{
    Capture.Load(kCapture);
    add("Bus", SIGTYPE_BUS, 0x0F);
    add("Clk", SIGTYPE_BOOLEAN, 0x10);
    add("Six", SIGTYPE_BOOLEAN, 0x40);
    TMergedSig &m = merged();
    std::vector<int64_t> values, times;
    ASSERT_TRUE(m.GetValuesAround(0, 10, values, times, 250, 0));
    ASSERT_EQ(values.size(), 30u);
    ASSERT_EQ(times.size(), 10u);
    // Point 4 is the centre (250), then the transitions at 1250 and 1700.
    EXPECT_EQ(times[4], 250);
    EXPECT_EQ(times[5], 1250);
    EXPECT_EQ(std::vector<int64_t>(values.begin() + 12, values.begin() + 18),
              (std::vector<int64_t>{0xA, 0, 0, 0xA, 1, 0}));

    EXPECT_FALSE(m.GetValuesAround(0, 0, values, times, 250, 0));
    TMergedSig orphan;
    orphan.LAData = &Capture.Data();
    EXPECT_FALSE(orphan.GetValuesAround(0, 10, values, times, 250, 0));
}

TEST_F(MergedTest, ExportRowsMatchTheGoldenFiles)
{
    Capture.Load(kCapture);
    add("Bus", SIGTYPE_BUS, 0x0F);
    add("Clk", SIGTYPE_BOOLEAN, 0x10);
    TMergedSig &m = merged();
    Recorder.Attach(m);

    List->SetRowRadix(0, 0);
    m.OneRowPerStep = false;
    bool abort = false;
    m.ExportData(1, true, -500, 3000, 3000, abort);
    EXPECT_FALSE(abort);
    EXPECT_EQ(Recorder.Text, Golden(QStringLiteral("export/merged_on_lines_time_abs_comma.csv")));

    Recorder = RowRecorder();
    Recorder.Attach(m);
    List->SetRowRadix(0, 1);
    m.OneRowPerStep = true;
    m.DeltaTime = true;
    m.SeparatorKind = 2;
    m.ExportData(500, true, 0, 2000, 2000, abort);
    EXPECT_FALSE(abort);
    EXPECT_EQ(Recorder.Text, Golden(QStringLiteral("export/merged_step_lines_delta_tab.csv")));

    // The example is the export's first rows.
    RowRecorder example;
    example.Attach(m);
    m.ExportExample(abort, 500, 2, 2000, 0);
    EXPECT_FALSE(m.ExampleMode);
    EXPECT_EQ(example.Rows.mid(0, 3), Recorder.Rows.mid(0, 3));
}

TEST_F(MergedTest, TheHeaderWithTabsAndTheMessagesOfEmptyListsAndCaptures)
{
    add("A", SIGTYPE_BOOLEAN, 0x1);
    add("B", SIGTYPE_BOOLEAN, 0x2);
    TMergedSig &m = merged();
    Recorder.Attach(m);
    bool abort = false;
    m.ExportData(1, true, 0, 100, 100, abort); // no capture yet
    EXPECT_TRUE(abort);
    EXPECT_EQ(Recorder.Rows, QStringList{QStringLiteral("!- No Capture Data -!")});

    Capture.Load(kCapture);
    Recorder = RowRecorder();
    Recorder.Attach(m);
    m.SeparatorKind = 2;
    m.OneRowPerStep = false;
    abort = false;
    m.ExportData(1, true, 0, 100, 100, abort);
    ASSERT_FALSE(Recorder.Rows.isEmpty());
    EXPECT_EQ(Recorder.Rows[0], QStringLiteral("Line#\tTime\tA\tB"));

    List->Clear();
    Recorder = RowRecorder();
    Recorder.Attach(m);
    abort = false;
    m.ExportData(1, true, 0, 100, 100, abort);
    EXPECT_TRUE(abort);
    EXPECT_EQ(Recorder.Text, Golden(QStringLiteral("export/merged_no_signals.csv")));
}
