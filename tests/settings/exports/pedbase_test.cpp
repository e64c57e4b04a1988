/*
 * Runs the export dialog of one signal against a fake disk and clock and checks the file's bytes,
 * the status text and the message boxes. A test prepares the signal, the free space and the answer
 * to questions, then opens the dialog, which makes its size estimate at once, and calls Export().
 * Rows come either from FakeRows, which hands out fixed text, or from a loaded capture, whose bus
 * rows are made in blocks unless a row hook asks for them one by one. Several tests export both
 * ways and compare the results. Lowered file size limits and /dev/full provide real write errors.
 */
#include "exportdialogfixture.h"

#include "common/filesizelimit.h"

#include "core/quantitytexts.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace kel;
using namespace kel::test;

namespace {

// A signal that hands out fixed rows, and an estimate of its own in the size pass.
class FakeRows : public TSignal
{
public:
    FakeRows() : TSignal(QStringLiteral("Boolean"), false) { Name = QStringLiteral("CLK"); }
    // With Exporting false this is the size pass: one call of OnExportRow with the estimate in
    // place of a time, and no row text. With it true, each row goes into ExportRow and then to the
    // example hook or the export hook, depending on ExampleMode.
    void ExportData(int32_t, bool Exporting, int64_t, int64_t, int64_t, bool &Abort) override
    {
        if (!Exporting) {
            // Copies, because the hook takes both by reference; Estimate and the caller's Abort
            // stay as they were.
            int64_t e = Estimate;
            bool local = false;
            if (OnExportRow)
                OnExportRow(e, local);
            return;
        }
        for (const QString &r : Rows) {
            ExportRow = r;
            int64_t t = 0;
            if (ExampleMode) {
                if (OnShowExample)
                    OnShowExample(t, Abort);
            } else if (OnExportRow) {
                OnExportRow(t, Abort);
            }
            // Looked at after the row was handed out, so an abort raised at the second of three
            // rows still delivers two.
            if (Abort)
                return;
        }
    }
    // The end time comes before the start time in this parameter list, the other way round from
    // ExportData. ExampleMode is set only for the length of the call, so that a later export
    // reaches OnExportRow again.
    void ExportExample(bool &Abort, int32_t Zoom, int64_t, int64_t To, int64_t From) override
    {
        ExampleMode = true;
        ExportData(Zoom, true, From, To, To, Abort);
        ExampleMode = false;
    }
    QStringList Rows{"Line#,Time,CLK", "0,100,1", "1,250,0"};
    // Independent of Rows, so a test can claim any size without making the text for it.
    int64_t Estimate = 40;
};

// The Boolean "Clk" (channel 4) and the bus "Bus" (channels 0-3) over a capture of -500..3000.
const std::vector<std::pair<int64_t, int64_t>> kCapture = {
    {-500, 0x00}, {0, 0x13}, {250, 0x0A}, {1250, 0x1A}, {1700, 0x15}, {2600, 0x55}, {3000, 0x55},
};

// Starts each test with the small capture above. A test that needs more data loads its own entries
// before it takes a signal from the capture.
class ExportDialogTest : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        capture.Load(kCapture);
    }
    ExportCapture capture;
    FakeRows fake;
};

void setCustomRange(TSignal &S, int64_t From, int64_t To)
{
    // Index 0 is the Custom entry of the table of time references, so both ends follow the two
    // times given here and not a marker or the data buffer.
    S.ExFromNdx = S.ExToNdx = 0;
    S.CustExFrom = From;
    S.CustExTo = To;
    S.CBFromUNdx = S.CBToUNdx = 0;
}

} // namespace

TEST_F(ExportDialogTest, AFakeSignalsRowsAreWrittenExactlyWithCrLf)
{
    auto d = open<TPEDsignal>(fake, "clk.csv");
    d->Export();
    EXPECT_EQ(fileBytes(path("clk.csv")), QByteArray("Line#,Time,CLK\r\n0,100,1\r\n1,250,0\r\n"));
    // 14 characters of heading and twice 7 of data, each with 2 bytes of line end: 16 + 9 + 9 =
    // 34. The estimate of 40 has no part in it.
    EXPECT_EQ(d->StatusText(), "34 Bytes Exported");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(ExportDialogTest, RowsOfBooleanAndBusSignalsMatchTheGoldenFiles)
{
    struct Case
    {
        const char *golden;
        const char *name;
        // Picks the channels: 0x10 is channel 4 alone, 0x0F channels 0 to 3. At 1250 the capture
        // goes from 0x0A to 0x1A, so Clk rises there while Bus stays at A. Between 100 and 2000
        // Bus changes at 250 (3 to A) and at 1700 (A to 5).
        int64_t mask;
        uint8_t format;
        bool delta, stepMode;
        int32_t separator, zoom;
        int64_t from, to;
    } cases[] = {
        // Compression off, zoom 100 from 1000 to 1500 around the transition at 1250.
        {"clk_off_lines_time_abs_comma.csv", "Clk", 0x10, 2, false, true, 0, 100, 1000, 1500},
        {"bus_on_hex_delta_equal.csv", "Bus", 0x0F, 0, true, false, 1, 1, 100, 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        auto s = capture.Signal(QString::fromLatin1(c.name), c.mask);
        s->ExportFormat = c.format;
        s->ExLineNumbers = s->ExTimeStamp = true;
        s->ExDeltaTime = c.delta;
        s->ExCompressionOff = c.stepMode;
        s->ExSeparator = c.separator;
        setCustomRange(*s, c.from, c.to);
        // Built by hand because open() leaves no place to set the zoom level before the signal is
        // given.
        auto d = std::make_unique<TPEDsignal>(env);
        d->zoomlevel = c.zoom;
        d->xpath = path(QString::fromLatin1(c.golden));
        d->SetSignal(s.get());
        d->show();
        settle();
        // Checked before the export, so that a range the dialog took over wrongly shows up here
        // and not as an unexplained difference in the file.
        EXPECT_EQ(d->TimeRange11->FromTime, c.from)
            << d->TimeRange11->EditFrom->text().toStdString() << " "
            << d->TimeRange11->Reference(false) << " "
            << d->TimeRange11->EditTo->text().toStdString();
        EXPECT_EQ(d->TimeRange11->ToTime, c.to);
        d->Export();
        EXPECT_EQ(fileBytes(d->CurrentFile()),
                  goldenCrLf(QStringLiteral("export/") + QLatin1String(c.golden)));
        EXPECT_TRUE(d->StatusText().endsWith(" Exported")) << d->StatusText().toStdString();
    }
}

TEST_F(ExportDialogTest, RowsInBlocksAreTheRowsOneByOneAlsoWhenTheSpaceRunsOut)
{
    // A bus over 30,000 transitions, about 500 KB: exported whole, and stopped by the space
    // checks when the 400 KB free of a disk that fills run short (with the question answered
    // OK).
    std::vector<std::pair<int64_t, int64_t>> entries;
    // Neighbouring values differ by 7 modulo 256, so each entry is a real change of the bus and
    // none can merge with the one before it.
    for (int64_t i = 0; i < 30000; ++i)
        entries.push_back({i * 10 - 1000, (i * 7 + 1) & 0xFF});
    capture.Load(entries);
    auto s = capture.Signal("Bus", 0xFF);
    s->ExLineNumbers = s->ExTimeStamp = true;
    setCustomRange(*s, -1000, entries.back().first);
    diskFills = true;
    // The blocks made in turn, and with ample space also made ahead in small pieces on three
    // threads (handed to the writer as they are).
    const TExportThreading saved = ExportThreading;
    for (const TExportThreading threading : {TExportThreading{1, 4096, 65536}, {3, 512, 0}})
        for (const int64_t free : {int64_t(1) << 40, int64_t(4096) * 100}) {
            // Leaves three of the four pairs: one thread with ample and with little space, three
            // threads with ample space only.
            if (threading.Threads > 1 && free < (int64_t(1) << 40))
                continue;
            SCOPED_TRACE(std::to_string(free) + " " + std::to_string(threading.Threads));
            freeBytes = free;
            // Indexed by rowHook: [0] holds the export in blocks, [1] the one row by row.
            QByteArray bytes[2];
            QString status[2];
            for (const bool rowHook : {true, false}) {
                // A global setting, so it is put back straight after the export, before anything
                // is compared.
                ExportThreading = threading;
                auto d = open<TPEDsignal>(*s, rowHook ? "rows.csv" : "blocks.csv");
                if (rowHook) // a row hook takes the rows one by one
                    d->OnDoExportCDat = [](int64_t &, bool &) {};
                d->Export();
                ExportThreading = saved;
                bytes[rowHook] = fileBytes(d->CurrentFile());
                status[rowHook] = d->StatusText();
                QFile::remove(d->CurrentFile()); // the next export has the same room
            }
            EXPECT_EQ(bytes[0], bytes[1]);
            EXPECT_EQ(status[0], status[1]);
            EXPECT_TRUE(bytes[0].endsWith("\r\n"));
            // Both sides must agree: with 2^40 bytes free the file is above 450,000 bytes, and
            // with 4096 * 100 = 409,600 free it has to stay below.
            EXPECT_EQ(bytes[0].size() > 450000, free > 450000)
                << bytes[0].size() << status[0].toStdString() << messages.join('|').toStdString();
        }
}

TEST_F(ExportDialogTest, AnExportNearAFullDiskStopsOnlyWhereTheNextRowsDoNotFit)
{
    // A bus of about 1.36 MB, written quickly (the clock stands), on a disk that fills as the
    // file grows and past whose free space the file cannot grow: whole with 2 MB and more free,
    // cut at the full disk with 1 MB free.
    std::vector<std::pair<int64_t, int64_t>> entries;
    for (int64_t i = 0; i < 83000; ++i)
        entries.push_back({i * 10 - 1000, (i * 7 + 1) & 0xFF});
    capture.Load(entries);
    auto s = capture.Signal("Bus", 0xFF);
    s->ExLineNumbers = s->ExTimeStamp = true;
    setCustomRange(*s, -1000, entries.back().first);
    diskFills = true;
    constexpr int64_t MB = 1 << 20;
    for (const bool rowHook : {false, true}) {
        QByteArray whole;
        // The ample space must come first: its file becomes the whole that the four smaller ones
        // are measured against.
        for (const int64_t free : {int64_t(1) << 40, 4 * MB, 3 * MB, 2 * MB, MB}) {
            SCOPED_TRACE(std::to_string(free) + (rowHook ? " rows" : " blocks"));
            freeBytes = free;
            messages.clear();
            // A file left from the last round would bring up the overwrite question and, as
            // diskFills counts the files in the folder, take blocks from the free space.
            QFile::remove(path("bus.csv"));
            auto d = open<TPEDsignal>(*s, "bus.csv");
            if (rowHook)
                d->OnDoExportCDat = [](int64_t &, bool &) {};
            {
                // The fake disk only reports its space; this limit makes writing past it really
                // fail. It is capped at 2^30 bytes for the round with 2^40 free, and its block
                // holds the export alone.
                TFileSizeLimit limit(rlim_t(std::min<int64_t>(free, int64_t(1) << 30)));
                d->Export();
            }
            const QByteArray file = fileBytes(path("bus.csv"));
            EXPECT_TRUE(file.endsWith("\r\n"));
            if (whole.isEmpty()) {
                whole = file;
                ASSERT_GT(whole.size(), 1300000);
                ASSERT_LT(whole.size(), 1400000);
            }
            if (free > MB) {
                EXPECT_EQ(file.size(), whole.size());
                QString size;
                FormatByteSize(size, whole.size());
                EXPECT_EQ(d->StatusText().toStdString(), (size + " Exported").toStdString());
                EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
            } else {
                // The first box is the question, which the harness answers with OK, so the export
                // goes on until the second box reports its end.
                EXPECT_EQ(messages.join('|').toStdString(),
                          "Insufficient Disk Space, some Data may not export.\r\rContinue to "
                          "Export while disk space is available?|Insufficient Disk Space ... "
                          "(Export Aborted)");
                EXPECT_TRUE(whole.startsWith(file));
                // Has to come within four blocks of the full disk: more than 1,048,576 - 16,384 =
                // 1,032,192 bytes.
                EXPECT_GT(file.size(), free - 4 * 4096);
                EXPECT_TRUE(d->StatusText().startsWith("!- Export Halted -!  "))
                    << d->StatusText().toStdString();
            }
        }
    }
}

TEST_F(ExportDialogTest, StopBetweenBlocksLeavesWholeRowsAndTheHaltStatus)
{
    std::vector<std::pair<int64_t, int64_t>> entries;
    for (int64_t i = 0; i < 30000; ++i)
        entries.push_back({i * 10 - 1000, i & 0xFF});
    capture.Load(entries);
    auto s = capture.Signal("Bus", 0xFF);
    s->ExLineNumbers = s->ExTimeStamp = true;
    setCustomRange(*s, -1000, entries.back().first);
    auto d = open<TPEDsignal>(*s, "bus.csv");
    // Handled with the events pending after the first block.
    QTimer::singleShot(0, d.get(), [&] { QTest::mouseClick(d->Babort, Qt::LeftButton); });
    d->Export();
    EXPECT_TRUE(d->StatusText().startsWith("!- Export Halted -!  "))
        << d->StatusText().toStdString();
    const QByteArray file = fileBytes(path("bus.csv"));
    // A block is closed once it holds at least 131,072 bytes, so a file of one block and not yet
    // two lies between these limits.
    EXPECT_GE(file.size(), 131072);
    EXPECT_LT(file.size(), 2 * 131072);
    EXPECT_TRUE(file.endsWith("\r\n"));
    // The first row is the second entry: 1 * 10 - 1000 = -990 with the value 1, shown as 01. The
    // entry at -1000, where the range starts, gets no row of its own.
    EXPECT_TRUE(file.startsWith("Line#,Time,Bus\r\n0,-990,01\r\n"));
}

TEST_F(ExportDialogTest, AMissingFolderIsReportedAndTheDialogStaysOpen)
{
    auto d = open<TPEDsignal>(fake, "none/clk.csv");
    d->Export();
    ASSERT_FALSE(messages.isEmpty());
    // Only the last box counts, so others may come before it.
    EXPECT_EQ(messages.last(),
              "Path or File Name may be Invalid.\rPlease Select the Export Destination.");
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(QFileInfo::exists(path("none/clk.csv")));
}

TEST_F(ExportDialogTest, StopEndsTheExportWithTheHaltStatusAndAClosedFile)
{
    auto s = capture.Signal("Bus", 0x0F);
    s->ExLineNumbers = true;
    auto d = open<TPEDsignal>(*s, "bus.csv");
    int rows = 0;
    // The click is sent from within the hook's third call, so the stop arrives in the middle of
    // the export at a known row, with no timing involved.
    d->OnDoExportCDat = [&](int64_t &, bool &) {
        if (++rows == 3)
            QTest::mouseClick(d->Babort, Qt::LeftButton);
    };
    QTest::mouseClick(d->Bexport, Qt::LeftButton);
    EXPECT_TRUE(d->StatusText().startsWith("!- Export Halted -!  "))
        << d->StatusText().toStdString() << messages.join('|').toStdString();
    // Three whole lines, the heading among them, and no partial row after the stop.
    EXPECT_EQ(fileBytes(path("bus.csv")).count("\r\n"), 3);
    EXPECT_FALSE(d->Babort->isEnabled());
    EXPECT_TRUE(d->Bexport->isEnabled());
}

TEST_F(ExportDialogTest, TheDiskPanelColoursFollowTheEstimateAndTheFreeSpace)
{
    const QColor theme = ToQColor(ThemeColors[tciWindow]);
    struct Case
    {
        // 40,960 bytes free are 10 blocks. An estimate of 36,865 bytes needs 10 blocks as well and
        // gets the warning colour, while 36,864 needs only 9 and keeps the theme's: one byte makes
        // the difference.
        int64_t free, estimate;
        QColor back;
    } cases[] = {
        {int64_t(1) << 40, 4096 * 10, theme},
        {int64_t(1) << 40, int64_t(2) << 30, ToQColor(0x91DFE3)},
        {4096 * 10, 4096 * 10, ToQColor(0x272BA3)},    // exactly the free space
        {4096 * 10, 4096 * 9 + 1, ToQColor(0x272BA3)}, // rounded up to whole blocks
        {4096 * 10, 4096 * 9, theme},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.estimate);
        // Set before the dialog opens, as the estimate and the panel's colour are ready when
        // open() returns.
        freeBytes = c.free;
        fake.Estimate = c.estimate;
        auto d = open<TPEDsignal>(fake, "clk.csv");
        EXPECT_EQ(d->Estimate(), c.estimate);
        EXPECT_EQ(d->Pandisksize->palette().color(QPalette::Window), c.back);
    }
}

TEST_F(ExportDialogTest, TooLittleSpaceOrNoOverwriteLeavesAnExistingFileUntouched)
{
    const QByteArray before("keep me\n");
    struct Case
    {
        const char *what;
        int64_t free, estimate;
        const char *status;
    } cases[] = {
        {"estimate above the free space", 4096 * 10, 4096 * 20, "!- Insufficient Disk Space -!"},
        {"less than a block free", 4096, 10, "!- Disk Space Critical -!"},
        {"overwrite declined", int64_t(1) << 40, 10, "!- Export Cancelled -!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(path("clk.csv"));
        // Written anew for each case, so a file spoilt in one case can't affect the next.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(before);
        f.close();
        freeBytes = c.free;
        fake.Estimate = c.estimate;
        // Declines whichever question the case brings up; the harness presses the button with the
        // caption Cancel.
        answer = mrCancel;
        auto d = open<TPEDsignal>(fake, "clk.csv");
        d->Export();
        EXPECT_EQ(d->StatusText(), c.status);
        EXPECT_EQ(fileBytes(path("clk.csv")), before);
        EXPECT_TRUE(d->isVisible());
    }
    // The messages gather over all three cases, so a count of one means that each question came up
    // in a single case.
    EXPECT_TRUE(messages.filter("Insufficient Disk Space, some Data may not export.").size() == 1);
    EXPECT_TRUE(messages.filter("Available Disk Space is less than 1 Cluster size (4096").size() ==
                1);
}

TEST_F(ExportDialogTest, AWriteErrorIsReportedWithTheBytesWritten)
{
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // 9000 rows of mostly 19 bytes with their line ends make about 170 KB, more than one block of
    // 131,072 bytes, so a write is already due while rows are still coming.
    fake.Rows.clear();
    for (int i = 0; i < 9000; ++i)
        fake.Rows << QString::number(i) + ",1234567890,1";
    // The rows of a bus come in blocks.
    std::vector<std::pair<int64_t, int64_t>> entries;
    for (int64_t i = 0; i < 30000; ++i)
        entries.push_back({i * 10 - 1000, i & 0xFF});
    capture.Load(entries);
    auto bus = capture.Signal("Bus", 0xFF);
    setCustomRange(*bus, -1000, entries.back().first);
    // The fake signal hands its rows over one by one and the bus in blocks, so both ways of
    // writing meet the error.
    for (TSignal *s : {static_cast<TSignal *>(&fake), bus.get()}) {
        SCOPED_TRACE(s->Name.toStdString());
        auto d = open<TPEDsignal>(*s, "x.csv");
        // The dialog opens on an ordinary file and is pointed at the device afterwards.
        d->Setxpath("/dev/full");
        d->Export();
        EXPECT_TRUE(d->StatusText().startsWith("Error writing /dev/full: "))
            << d->StatusText().toStdString() << messages.join('|').toStdString();
        EXPECT_FALSE(d->StatusText().contains("Exported"));
        // Rows were produced, but the device took none of them, and the status counts only what
        // was written.
        EXPECT_TRUE(d->StatusText().endsWith("  0 Bytes Written")) << d->StatusText().toStdString();
    }
}

TEST_F(ExportDialogTest, AWriteErrorPartWayCountsOnlyTheBlocksWritten)
{
    // The file may not grow beyond 300,000 bytes: its third block of about 128 KB fails.
    struct TFileLimit
    {
        rlimit old{};
        // By default SIGXFSZ ends the process when a write passes the limit; ignored, it lets the
        // write fail with EFBIG. This initializer runs before the constructor's body, so the
        // signal is ignored before the limit drops, and the destructor raises the limit before it
        // restores the handler.
        void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        TFileLimit()
        {
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit limit = old;
            // Only the soft limit is lowered. The hard limit stays, so the destructor can raise
            // the soft one again without special rights.
            limit.rlim_cur = 300000;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        ~TFileLimit()
        {
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, handler);
        }
    };
    std::vector<std::pair<int64_t, int64_t>> entries;
    for (int64_t i = 0; i < 30000; ++i)
        entries.push_back({i * 10 - 1000, i & 0xFF});
    capture.Load(entries);
    auto s = capture.Signal("Bus", 0xFF);
    s->ExLineNumbers = s->ExTimeStamp = true;
    setCustomRange(*s, -1000, entries.back().first);
    QString status[2];
    for (const bool rowHook : {true, false}) {
        SCOPED_TRACE(rowHook);
        auto d = open<TPEDsignal>(*s, "bus.csv");
        if (rowHook)
            d->OnDoExportCDat = [](int64_t &, bool &) {};
        {
            TFileLimit limit;
            d->Export();
        }
        status[rowHook] = d->StatusText();
        const QByteArray file = fileBytes(path("bus.csv"));
        // The failing third block still fills the file up to the limit, so the file holds more
        // bytes than the status reports.
        EXPECT_EQ(file.size(), 300000);
        const QString head = QStringLiteral("Error writing ") + path("bus.csv") +
                             QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EFBIG));
        ASSERT_TRUE(status[rowHook].startsWith(head)) << status[rowHook].toStdString();
        // The two whole blocks before the one that failed.
        const qsizetype first = file.indexOf("\r\n", 131070) + 2;
        // A block ends with the first row that brings it to 131,072 bytes or more; the search
        // starts 2 bytes earlier because the line end itself counts. With a first block of 131,080
        // bytes it starts at 262,150, so the second ends at 262,152 or later.
        const qsizetype second = file.indexOf("\r\n", first + 131070) + 2;
        QString size;
        FormatByteSize(size, second);
        EXPECT_TRUE(
            status[rowHook].endsWith(QStringLiteral("  ") + size + QStringLiteral(" Written")))
            << status[rowHook].toStdString() << " " << second;
    }
    // Rows and blocks must fail at the same place and with the same words.
    EXPECT_EQ(status[0], status[1]);
}

TEST_F(ExportDialogTest, UnknownFreeSpaceSkipsTheChecksAndSaysSo)
{
    // A negative value makes the harness's disk source report an error instead of a size.
    freeBytes = -1;
    auto d = open<TPEDsignal>(fake, "clk.csv");
    EXPECT_EQ(d->LABDsize->text(), "Unknown");
    d->Export();
    EXPECT_EQ(fileBytes(path("clk.csv")).size(), 34);
    EXPECT_EQ(d->StatusText(), "34 Bytes Exported  (Free Space Unknown: Not Checked)");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(ExportDialogTest, LetterKeysActOnlyWhileNoTextFieldHasTheFocus)
{
    auto d = open<TPEDsignal>(fake, "clk.csv");
    // Typed into the time field, S must not stop the export and C must not close the dialog. The
    // same keys are then sent to widgets that are no text fields, with C last because it closes
    // the window.
    QTest::keyClick(d->TimeRange11->EditFrom, Qt::Key_S);
    EXPECT_FALSE(d->abortAll);
    QTest::keyClick(d->TimeRange11->EditFrom, Qt::Key_C);
    EXPECT_TRUE(d->isVisible());
    QTest::keyClick(d->Bexport, Qt::Key_S);
    EXPECT_TRUE(d->abortAll);
    QTest::keyClick(d->Memo1, Qt::Key_C); // the read-only example is no text field
    EXPECT_FALSE(d->isVisible());
}

TEST(ExportPaths, SignalNamesMakeSafeFileNamesAndNulIsTheOnlyMendedCharacter)
{
    // Each ".." turns into "_." and each slash into "_", so no part of the result can lead out of
    // the folder: "_." "_" "_." "_" "etc" "_" "passwd".
    EXPECT_EQ(TPEDform::FileNameOf("../../etc/passwd"), "_.__._etc_passwd");
    EXPECT_EQ(TPEDform::FileNameOf("a\\b"), "a_b");
    EXPECT_EQ(TPEDform::FileNameOf(".."), "_.");
    // An empty name would give a file with no name, so a fixed one takes its place.
    EXPECT_EQ(TPEDform::FileNameOf(""), "export");
    EXPECT_EQ(TPEDform::FileNameOf("Bus:1?*"), "Bus:1?*");
    // A whole path keeps its slashes; only the NUL is replaced. It is added as a QChar because a
    // string literal would end at it.
    EXPECT_EQ(TPEDform::CleanPath(QString("/tmp/a") + QChar(0) + "b?.csv"), "/tmp/a_b?.csv");
    EXPECT_EQ(TPEDform::CleanPath("/tmp/C:x.csv"), "/tmp/C:x.csv");
}

// A long destination keeps its file name in sight and does not widen the dialog.
TEST_F(ExportDialogTest, ALongDestinationIsCutInTheMiddle)
{
    auto d = open<TPEDsignal>(fake, "clk.csv");
    const int width = d->width();
    // 12 folders of 22 characters with their slashes, 264 in all, far more than the label can
    // show, while each single folder name stays short enough for the file system.
    const QString deep = dir.path() + "/" + QString("very long folder name/").repeated(12);
    ASSERT_TRUE(QDir().mkpath(deep));
    d->Setxpath(deep + "last.csv");
    // Lets the pending layout work run first; otherwise the width would be compared before the new
    // text could have any effect on it.
    QCoreApplication::processEvents();
    auto *label = dynamic_cast<TPathLabel *>(d->Labdestination);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), deep + "last.csv");
    EXPECT_EQ(d->width(), width);
    // text() keeps the full path, and only the painted form is cut: it ends with the file name and
    // has the ellipsis character 0x2026 where the middle was.
    const QString shown = label->ShownText();
    EXPECT_TRUE(shown.endsWith("/last.csv")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
}
