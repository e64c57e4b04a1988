/*
 * Runs the export of a whole series of stored captures from a signal's export dialog and checks
 * that each capture gets its own CSV file. A test fills the history with store(), makes one
 * capture current with show(), then opens the dialog with dialog(); the run starts from the
 * current capture, so that order matters. The history, the bus and the dialog environment all
 * point at one shared data object, so loading a capture changes what the bus exports. Results are
 * read from the folder, the memo, the status text, the recorded messages and the history's current
 * id.
 */
#include "exportdialogfixture.h"

#include "acquisition/Captureman.h"
#include "core/cfgclass.h"
#include "core/requestqueue.h"
#include "signals/sigtypebus.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTest>

using namespace kel;
using namespace kel::test;

namespace {

// A capture history in the temporary folder holding captures with the given ids; capture n
// has the bus value n at time 100 and ends at 1000 + n.
class HistoryExportTest : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ResetRequestQueue();
        buff = data.CreateBuffer(DeviceIdKMCFirst);
        // The limits below are set after this load, so they hold whatever an empty configuration
        // leaves behind. The count limit of 1000 must stay above the 405 captures that the largest
        // test stores.
        man.LoadFromCfg(Tcfg(), dir.path() + "/proj.kmdat", true, "$5A3C1001-$00");
        man.lmtnum = man.lmtsize = man.lmtfree = false;
        man.CountLimit = 1000;
        man.SizeLimit = int64_t(1) << 40;
        man.FreeLimit = 0;
        man.CaptureData = &data;
        env.History = &man;
        env.CaptureData = &data;
        env.RefreshTimeSpans = [] { FillTimeSpans(CaptureFirstTime, CaptureLastTime); };
        // The export run reports each capture it loads through this hook. The bus status is
        // refreshed here so that the next file is written from the new data, and the counter lets
        // a test tell whether anything was loaded at all.
        env.CaptureDataChanged = [this](int64_t) {
            ++dataChanged;
            bus.UpdateStatus();
        };
        bus.Name = "Bus1";
        bus.SetBitMask(0xFF);
        bus.LAData = &data;
        bus.SetEnabled(true);
        bus.SetDataValid(true);
        // Format 1 writes decimal values, so with the time column capture 16 ends in the row
        // "1016,16". The two references span the whole data of whichever capture is current, which
        // gives each file its own end time.
        bus.ExportFormat = 1;
        bus.ExTimeStamp = true;
        bus.ExFromNdx = RefDataStart;
        bus.ExToNdx = RefDataEnd;
    }
    void TearDown() override
    {
        // The queue outlives the fixture, so it is emptied on both sides of a test; a request left
        // over would satisfy a later FindRequest check.
        ResetRequestQueue();
        DialogTest::TearDown();
    }
    // Consecutive ids from the first on.
    void store(const std::vector<int64_t> &Ids)
    {
        // SaveCapture gives out the next id itself. For {15, 16, 17} the counter starts at 14, and
        // a gap in the list fails the id check below. The list must not be empty, because its
        // first element is read here.
        man.LastId = Ids.front() - 1;
        for (int64_t id : Ids) {
            buff->SetCapacity(4);
            buff->Clear();
            buff->Append(-100, 0);
            buff->Append(0, 1);
            buff->Append(100, id);
            buff->Append(1000 + id, id);
            // The second argument matches the number of samples just appended. SaveCapture then
            // returns false on success, hence the inverted assertion.
            buff->FinishCapture(1, 4);
            int32_t flags = 0;
            ASSERT_FALSE(man.SaveCapture(&data, flags, -1, false, true, 0xFF)) << id;
            ASSERT_EQ(man.CurrentId, id);
        }
    }
    void show(int64_t Id)
    {
        // Loading directly on the history bypasses the CaptureDataChanged hook, so the bus is
        // updated by hand and dataChanged stays at 0 until an export run loads something.
        ASSERT_TRUE(man.LoadCapture(false, Id));
        ASSERT_EQ(man.CurrentId, Id);
        bus.UpdateStatus();
        ASSERT_EQ(bus.StatusCode(), SIGSTAT_READY);
    }
    std::unique_ptr<TPEDsignal> dialog()
    {
        auto d = std::make_unique<TPEDsignal>(env);
        // This is only the base name: a history run puts the capture id before the extension, as
        // in "Bus1(16).csv".
        d->xpath = path("Bus1.csv");
        d->SetSignal(&bus);
        d->show();
        settle();
        return d;
    }
    QStringList files() const
    {
        // Sorting is by name, not by number, so "Bus1(10).csv" would come before "Bus1(2).csv".
        // Expected lists have to follow that order.
        return QDir(dir.path()).entryList({"Bus1*.csv"}, QDir::Files, QDir::Name);
    }
    QString lastMemoLine(const TPEDform &D) const
    {
        return D.Memo1->toPlainText().split('\n').last();
    }

    // Declared before the history and the bus because both keep a pointer to it; members are
    // destroyed in reverse order, so the data goes last.
    TLAData data{4000000};
    TLADataBuff *buff = nullptr;
    TCapman man;
    TBusSig bus;
    int dataChanged = 0;
};

} // namespace

TEST_F(HistoryExportTest, ExportPlusFromTheShownCaptureAndExportPlusPlusOverAll)
{
    store({15, 16, 17});
    // Starting in the middle separates the two buttons: the first exports 16 and 17 and leaves 15
    // out, the second takes all three.
    show(16);
    auto d = dialog();
    QTest::mouseClick(d->Bexporthistory, Qt::LeftButton);
    settle();
    EXPECT_EQ(files(), (QStringList{"Bus1(16).csv", "Bus1(17).csv"}));
    EXPECT_EQ(man.CurrentId, 17); // the last capture exported stays shown
    EXPECT_EQ(lastMemoLine(*d), "*** Ready ***");
    // Each file holds its own capture's rows over its own data range.
    EXPECT_TRUE(fileBytes(path("Bus1(16).csv")).endsWith("1016,16\r\n"))
        << fileBytes(path("Bus1(16).csv")).toStdString();
    EXPECT_TRUE(fileBytes(path("Bus1(17).csv")).endsWith("1017,17\r\n"));
    EXPECT_GE(dataChanged, 1);

    // Cleared so that the count below covers the second run alone. Files 16 and 17 exist by then,
    // so a question per file would give two messages instead of one.
    messages.clear();
    QTest::mouseClick(d->Bexportall, Qt::LeftButton);
    settle();
    EXPECT_EQ(files(), (QStringList{"Bus1(15).csv", "Bus1(16).csv", "Bus1(17).csv"}));
    EXPECT_FALSE(QFileInfo::exists(path("Bus1.csv")));
    EXPECT_EQ(messages.filter("exist already").size(), 1); // asked once for the run
    EXPECT_TRUE(fileBytes(path("Bus1(15).csv")).endsWith("1015,15\r\n"));
    // The queue held while captures were made current was released again.
    EXPECT_GE(FindRequest(REQ_ENDHOLD), 0);
    EXPECT_FALSE(d->HistoryExporting());
}

TEST_F(HistoryExportTest, ExportPlusOnTheNewestCaptureWritesOneFile)
{
    store({15, 16, 17});
    show(17);
    auto d = dialog();
    d->ExportHistoryFromCurrent();
    EXPECT_EQ(files(), (QStringList{"Bus1(17).csv"}));
    // Capture 17 is already current and nothing follows it, so the run has no reason to load a
    // capture.
    EXPECT_EQ(dataChanged, 0);
}

TEST_F(HistoryExportTest, DecliningTheOverwriteQuestionWritesNothing)
{
    store({1, 2});
    show(1);
    QFile f(path("Bus1(2).csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    // Only the second file exists, yet the first must not appear either: the overwrite question
    // has to come before any file of the run is written.
    answer = mrCancel;
    auto d = dialog();
    d->ExportWholeHistory();
    EXPECT_EQ(files(), (QStringList{"Bus1(2).csv"}));
    EXPECT_EQ(fileBytes(path("Bus1(2).csv")), "old");
    EXPECT_EQ(d->StatusText(), "!- Export Cancelled -!");
}

TEST_F(HistoryExportTest, StopInTheThirdOfTenCapturesLeavesThreeFiles)
{
    store({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    show(1);
    auto d = dialog();
    int rows = 0;
    // The exporting test keeps calls made outside an export from counting, and the short-circuit
    // means rows grows only in the third file. Comparing with exactly 2 sends the stop key once,
    // in the middle of that file.
    d->OnDoExportCDat = [&](int64_t &, bool &) {
        if (d->exporting && d->CurrentFile().endsWith("(3).csv") && ++rows == 2)
            QTest::keyClick(d->Memo1, Qt::Key_S);
    };
    QTest::mouseClick(d->Bexportall, Qt::LeftButton);
    settle();
    EXPECT_EQ(files(), (QStringList{"Bus1(1).csv", "Bus1(2).csv", "Bus1(3).csv"}));
    EXPECT_EQ(fileBytes(path("Bus1(3).csv")).count("\r\n"), 2)
        << fileBytes(path("Bus1(3).csv")).toStdString(); // partial
    const QStringList memo = d->Memo1->toPlainText().split('\n');
    EXPECT_EQ(memo.last(), "*** Ready ***");
    EXPECT_TRUE(memo.filter("3. ").first().contains("!- Export History Halted -!  "));
    // The run stops where it was, with capture 3 still loaded, instead of returning to capture 1.
    // The abort flag must be cleared again, or it would carry over into the next run.
    EXPECT_EQ(man.CurrentId, 3);
    EXPECT_FALSE(d->abortAll);
    EXPECT_TRUE(d->Bexportall->isEnabled());
}

TEST_F(HistoryExportTest, TheSummaryKeepsAtMostFourHundredLines)
{
    std::vector<int64_t> ids(405);
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = int64_t(i) + 1;
    store(ids);
    show(1);
    auto d = dialog();
    d->ExportWholeHistory();
    const QStringList memo = d->Memo1->toPlainText().split('\n');
    EXPECT_LE(memo.size(), 400);
    // The oldest lines are dropped first: capture 1 is gone while 405 and the closing line remain.
    // The patterns are anchored because a plain "1. " would also match "11. " or "401. ".
    EXPECT_TRUE(memo.filter(QRegularExpression("^1\\. ")).isEmpty());
    EXPECT_TRUE(memo.filter(QRegularExpression("^405\\. ")).size() == 1);
    EXPECT_EQ(memo.last(), "*** Ready ***");
    EXPECT_EQ(files().size(), 405);
}

TEST_F(HistoryExportTest, ACustomRangeKeepsItsTimesForEveryCapture)
{
    // Captures 1 to 3 end at 1001, 1002 and 1003; the range ends at 1002.
    store({1, 2, 3});
    show(1);
    SamplePeriod = 1;
    // One range meets three cases: capture 1 ends before it at 1001, capture 2 exactly on it, and
    // capture 3 after it. If the clamp to 1001 were kept, the second file would end too early.
    // Capture 3 has no sample at 1002, so its last row repeats the value held since time 100.
    bus.ExFromNdx = bus.ExToNdx = RefCustom;
    bus.CustExFrom = 0;
    bus.CustExTo = 1002;
    auto d = dialog();
    d->ExportWholeHistory();
    const struct
    {
        const char *file;
        const char *lastRow;
    } cases[] = {
        {"Bus1(1).csv", "1001,1\r\n"}, // clamped to its own data
        {"Bus1(2).csv", "1002,2\r\n"}, // not to the first capture's end
        {"Bus1(3).csv", "1002,3\r\n"}, // the range's end, not the data's
    };
    for (const auto &c : cases) {
        const QByteArray bytes = fileBytes(path(c.file));
        EXPECT_TRUE(bytes.endsWith(c.lastRow)) << c.file << ": " << bytes.toStdString();
    }
    EXPECT_EQ(bus.CustExFrom, 0);
    EXPECT_EQ(bus.CustExTo, 1002); // the user's setting, never the clamp
    EXPECT_EQ(d->TimeRange11->ToTime, 1002);
}

TEST_F(HistoryExportTest, NothingStoredToExportSaysWhy)
{
    const struct
    {
        const char *what;
        bool stored;
        bool all;
        const char *reason;
    } cases[] = {
        {"Export + on an empty history", false, false, "holds no stored captures"},
        {"Export ++ on an empty history", false, true, "holds no stored captures"},
        {"Export + from a capture not stored", true, false, "capture shown is not stored"},
    };
    // The order of the cases matters: the first two need an empty history, and the third fills it
    // for good.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored) {
            store({1, 2});
            // Captures 1 and 2 exist, but id 0 is neither of them, so the run has no stored
            // capture to start from.
            man.CurrentId = 0;
        }
        messages.clear();
        auto d = dialog();
        QTest::mouseClick(c.all ? d->Bexportall : d->Bexporthistory, Qt::LeftButton);
        settle();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.front().startsWith("No Captures to Export:"));
        EXPECT_TRUE(messages.front().contains(c.reason)) << messages.front().toStdString();
        EXPECT_EQ(d->StatusText(), "!- No Stored Captures -!");
        EXPECT_TRUE(files().isEmpty());
    }
}

TEST_F(HistoryExportTest, AFullDiskInOneCaptureEndsTheRunAndTheStatusNamesTheCutFile)
{
    // Three captures of about 20 KB of rows each on a disk that fills as the files grow, with
    // room for about one and a half of them.
    man.LastId = 0;
    // store() is not used because its captures have only four samples. Here the last value is
    // (1999 + id) & 0xFF, so capture 1 ends in 208 and capture 2 would end in 209 if it were
    // complete.
    for (int64_t id = 1; id <= 3; ++id) {
        buff->SetCapacity(2000);
        buff->Clear();
        for (int64_t i = 0; i < 2000; ++i)
            buff->Append(i * 10, (i + id) & 0xFF);
        buff->FinishCapture(1, 2000);
        int32_t flags = 0;
        ASSERT_FALSE(man.SaveCapture(&data, flags, -1, false, true, 0xFF)) << id;
    }
    show(1);
    diskFills = true;
    freeBytes = 4096 * 10;
    auto d = dialog();
    QTest::mouseClick(d->Bexportall, Qt::LeftButton);
    settle();
    EXPECT_EQ(files().join('|').toStdString(), "Bus1(1).csv|Bus1(2).csv");
    const QByteArray whole = fileBytes(path("Bus1(1).csv"));
    EXPECT_TRUE(whole.endsWith(",208\r\n")) << whole.right(40).toStdString();
    EXPECT_GE(whole.count("\r\n"), 2000);
    const QByteArray cut = fileBytes(path("Bus1(2).csv"));
    // The cut falls between rows: the file ends in a full line, has more than 4096 bytes, and
    // lacks its final 209 row.
    EXPECT_TRUE(cut.endsWith("\r\n"));
    EXPECT_GT(cut.size(), 4096);
    EXPECT_FALSE(cut.endsWith(",209\r\n"));
    // The question comes once for the run and is answered by going on; the second message appears
    // when space really runs out. No third file is started.
    EXPECT_EQ(messages.join('|').toStdString(),
              "Insufficient Disk Space, some Data may not export.\r\rContinue to Export while "
              "disk space is available?|Insufficient Disk Space ... (Export Aborted)");
    EXPECT_TRUE(d->StatusText().startsWith("!- Insufficient Disk Space -!  Bus1(2).csv incomplete"))
        << d->StatusText().toStdString();
    EXPECT_TRUE(lastMemoLine(*d) == "*** Ready ***");
    EXPECT_TRUE(d->Memo1->toPlainText().contains(d->StatusText()));
    EXPECT_EQ(man.CurrentId, 2);
    EXPECT_FALSE(d->abortAll);
}
