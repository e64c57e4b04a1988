#include "exportfixture.h"

#include "core/shellglobals.h"
#include "coreui/animateman.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace kel;
using namespace kel::test;

namespace {

// Channels 0-3 form the bus "Bus", channel 4 the Boolean "Clk"; channel 6 changes alone at
// 2600 and the capture ends at 3000.
const std::vector<std::pair<int64_t, int64_t>> kCapture = {
    {-500, 0x00}, {0, 0x13}, {250, 0x0A}, {1250, 0x1A}, {1700, 0x15}, {2600, 0x55}, {3000, 0x55},
};

struct GoldenCase
{
    const char *file;
    const char *name;
    int64_t mask;
    uint8_t format; // 0 hex, 1 decimal, 2 binary
    bool lines, time, delta, stepMode;
    int32_t separator;
    int32_t zoom;
    int64_t from, stop;
    int32_t timeScale;
};

const GoldenCase kGoldenCases[] = {
    {"clk_on_lines_time_abs_comma.csv", "Clk", 0x10, 2, true, true, false, false, 0, 1, -500, 3000,
     1},
    {"bus_on_hex_delta_equal.csv", "Bus", 0x0F, 0, true, true, true, false, 1, 1, 100, 2000, 1},
    {"bus_on_dec_tab_time.csv", "Bus", 0x0F, 1, false, true, false, false, 2, 1, -500, 3000, 1},
    {"clk_on_name_only.csv", "Clk", 0x10, 2, false, false, false, false, 0, 1, -500, 3000, 1},
    {"clk_off_lines_time_abs_comma.csv", "Clk", 0x10, 2, true, true, false, true, 0, 100, 1000,
     1500, 1},
    {"bus_off_lines_delta_tab.csv", "Bus", 0x0F, 0, true, true, true, true, 2, 400, 0, 2000, 1},
    {"wide_off_lines_abs_scale2.csv", "Wide", 0x3F, 0, true, true, false, true, 0, 500, 0, 3000, 2},
};

void apply(TSignal &S, const GoldenCase &C)
{
    S.ExportFormat = C.format;
    S.ExLineNumbers = C.lines;
    S.ExTimeStamp = C.time;
    S.ExDeltaTime = C.delta;
    S.ExCompressionOff = C.stepMode;
    S.ExSeparator = C.separator;
}

class SignalExport : public ExportTest
{
protected:
    std::unique_ptr<TSignal> ready(const char *name, int64_t mask)
    {
        capture.Load(kCapture);
        auto s = capture.Signal(QString::fromLatin1(name), mask);
        recorder.Attach(*s);
        return s;
    }

    ExportCapture capture;
    RowRecorder recorder;
};

} // namespace

TEST_F(SignalExport, RowsMatchTheGoldenFiles)
{
    for (const GoldenCase &c : kGoldenCases) {
        SCOPED_TRACE(c.file);
        TimeScale = c.timeScale;
        recorder = RowRecorder();
        auto s = ready(c.name, c.mask);
        apply(*s, c);
        bool abort = false;
        s->ExportData(c.zoom, true, c.from, c.stop, c.stop, abort);
        EXPECT_FALSE(abort);
        EXPECT_EQ(recorder.Text, Golden(QStringLiteral("export/") + QLatin1String(c.file)));
    }
}

TEST_F(SignalExport, RowsInBlocksAreTheGoldenRowsWithCrLf)
{
    for (const GoldenCase &c : kGoldenCases) {
        SCOPED_TRACE(c.file);
        TimeScale = c.timeScale;
        auto s = ready(c.name, c.mask);
        apply(*s, c);
        BlockSink sink;
        s->ExportSink = &sink;
        bool abort = false;
        s->ExportData(c.zoom, true, c.from, c.stop, c.stop, abort);
        EXPECT_FALSE(abort);
        EXPECT_TRUE(recorder.Rows.isEmpty()); // no row went through the callback
        QString golden = Golden(QStringLiteral("export/") + QLatin1String(c.file));
        EXPECT_EQ(s->ExportRow, golden.section(u'\n', -2, -2)); // the last row stays there
        EXPECT_EQ(sink.Bytes, golden.replace(u'\n', QStringLiteral("\r\n")).toUtf8());
        EXPECT_EQ(sink.Blocks, 1);
        EXPECT_TRUE(sink.WholeRows);
    }
}

TEST_F(SignalExport, LargeExportsInBlocksSpellEveryNumber)
{
    // Times of one to fourteen digits on both sides of zero; every entry changes the bus.
    std::vector<std::pair<int64_t, int64_t>> entries;
    const auto add = [&](int64_t From, int64_t To, int64_t Step) {
        for (int64_t t = From; t < To; t += Step)
            entries.push_back({t, (int64_t(entries.size()) * 40503 + 1) & 0xFFFF});
    };
    add(-4'000'000'000'000, -100'000, 398'765'432'1);
    add(-100'000, 100'000, 20); // holds 0, the trigger
    add(100'000, 90'000'000'000'000, 8'999'876'543'2);
    capture.Load(entries);
    for (const int32_t scale : {1, 2})
        for (const uint8_t format : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " format " << int(format));
            TimeScale = scale;
            auto s = capture.Signal(QStringLiteral("Bus"), 0xFFFF);
            s->ExportFormat = format;
            s->ExLineNumbers = s->ExTimeStamp = true;
            QByteArray expected = "Line#,Time,Bus\r\n";
            for (size_t i = 1; i < entries.size(); ++i) {
                const auto [t, v] = entries[i];
                const uint64_t m = t < 0 ? uint64_t(-t) : uint64_t(t);
                const QByteArray time =
                    scale == 1
                        ? QByteArray::number(t)
                        : (t < 0 ? "-" : "") + QByteArray::number(m / 2) + (m % 2 ? ".5" : ".0");
                const QByteArray value =
                    format == 1 ? QByteArray::number(v)
                    : format == 2
                        ? QByteArray::number(v, 2).rightJustified(16, '0')
                        : QByteArray::number(v, 16).toUpper().rightJustified(s->HexWidth, '0');
                expected += QByteArray::number(i - 1) + ',' + time + ',' + value + "\r\n";
            }
            BlockSink sink;
            s->ExportSink = &sink;
            bool abort = false;
            s->ExportData(1, true, entries.front().first, entries.back().first,
                          entries.back().first, abort);
            EXPECT_FALSE(abort);
            EXPECT_EQ(sink.Bytes, expected);
            EXPECT_EQ(sink.Rows, int64_t(entries.size()));
            EXPECT_GE(sink.Blocks, 2);
            EXPECT_TRUE(sink.WholeRows);

            // A sink that aborts takes no further block.
            BlockSink first;
            first.AbortAfter = 1;
            s->ExportSink = &first;
            s->ExportData(1, true, entries.front().first, entries.back().first,
                          entries.back().first, abort);
            EXPECT_TRUE(abort);
            EXPECT_EQ(first.Blocks, 1);
            EXPECT_TRUE(expected.startsWith(first.Bytes));
        }
}

TEST_F(SignalExport, RowsMadeInPiecesOnThreadsAreTheRowsMadeInTurn)
{
    // 4000 entries, most changing the bus, gaps of 1 to 40 ticks and every 50th of up to 5000
    // (many step rows in one gap); a second change at the time of the one before at entry 3500.
    std::vector<std::pair<int64_t, int64_t>> entries;
    uint32_t x = 1;
    for (int64_t i = 0, t = -20000; i < 4000; ++i) {
        x = x * 1103515245 + 12345;
        entries.push_back({t, (x >> 16) & 0x7});
        t += i == 3499 ? 0 : 1 + int64_t(x >> 8) % (i % 50 == 0 ? 5000 : 40);
    }
    entries[3500].second = (entries[3499].second + 1) & 0x7;
    const int64_t first = entries.front().first, last = entries.back().first;
    const int64_t mid = entries[1700].first, late = entries[3200].first;
    // 13000 entries, over three blocks of the planner's walk: gaps of 1 to 7 ticks, every 7th
    // entry changing channel 3 alone; gaps of 16 (a whole step of 16: no step row) and 17 (one
    // step row before the change) and every 3003rd of 5000; a second change at the time of the
    // one before at entry 11002.
    std::vector<std::pair<int64_t, int64_t>> large;
    for (int64_t i = 0, t = 0, v = 0; i < 13000; ++i) {
        x = x * 1103515245 + 12345;
        v = i % 7 == 3 ? v ^ 0x8 : (v & 0x8) | ((v + 1 + (x >> 16) % 7) & 0x7);
        t += i == 11002      ? 0
             : i % 3003 == 0 ? 5000
             : i % 7 != 0    ? 1 + int64_t(x >> 8) % 7
             : i % 2 == 0    ? 16
                             : 17;
        large.push_back({t, v});
    }
    const int64_t lfirst = large.front().first, llast = large.back().first;
    const int64_t in2 = large[6000].first, in3 = large[9500].first;
    struct Case
    {
        bool large, step, lines, time, delta;
        int32_t zoom;
        int64_t from, stop, pieceRows;
    };
    const Case cases[] = {
        {false, false, true, true, false, 1, first, last, 7}, // ends at the second change at a time
        {false, false, true, true, true, 1, mid, late, 100},  // from and stop inside the capture
        {false, false, false, false, false, 1, mid + 1, late, 1}, // a piece per row
        {false, true, true, true, false, 16, first, last, 50},
        {false, true, true, true, true, 16, mid, late + 7, 1},
        {false, true, false, true, false, 3, first, late, 1000}, // pieces end inside long gaps
        // Rows after the last change.
        {false, true, true, false, false, 1, last - 500, last + 3000, 64},
        // Pieces cut inside blocks of the walk, up to the second change at a time or Stop.
        {true, false, true, true, false, 1, lfirst, llast, 1000},
        {true, false, true, true, true, 1, lfirst + 1, in2, 333},
        {true, true, true, true, false, 16, lfirst, llast, 500},
        {true, true, true, false, true, 16, in2 - 3, in3 + 5, 77},
        {true, true, false, true, false, 6000, lfirst, llast, 1111}, // every change within a step
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "large " << c.large << " step " << c.step << " from " << c.from << " stop "
                     << c.stop << " piece " << c.pieceRows);
        capture.Load(c.large ? large : entries);
        auto s = capture.Signal(QStringLiteral("Bus"), 0x7);
        s->ExCompressionOff = c.step;
        s->ExLineNumbers = c.lines;
        s->ExTimeStamp = c.time;
        s->ExDeltaTime = c.delta;
        const auto run = [&](int32_t Threads, BlockSink &Sink) {
            ExportThreading = {Threads, c.pieceRows, 0};
            s->ExportSink = &Sink;
            bool abort = false;
            s->ExportData(c.zoom, true, c.from, c.stop, c.stop, abort);
            EXPECT_FALSE(abort);
            EXPECT_TRUE(Sink.WholeRows);
            return s->ExportRow;
        };
        BlockSink inTurn, inPieces;
        const QString lastRow = run(1, inTurn);
        EXPECT_EQ(run(3, inPieces), lastRow);
        EXPECT_EQ(inPieces.Bytes, inTurn.Bytes);
        EXPECT_EQ(inPieces.Rows, inTurn.Rows);
        EXPECT_GT(inTurn.Rows, 100);

        // A sink that stops takes no further block.
        BlockSink stopping;
        stopping.AbortAfter = 2;
        s->ExportSink = &stopping;
        ExportThreading.Threads = 3;
        bool abort = false;
        s->ExportData(c.zoom, true, c.from, c.stop, c.stop, abort);
        EXPECT_TRUE(abort);
        EXPECT_LE(stopping.Blocks, 2);
        EXPECT_TRUE(inTurn.Bytes.startsWith(stopping.Bytes));
    }
}

TEST_F(SignalExport, RowsInBlocksAreTheRowsHandedOnOneByOne)
{
    // 14000 entries over 64 channels (several walk blocks, up to 300 KB of rows), gaps of
    // 1 to 30 ticks and every 40th of up to 3000, and a run of equal states.
    std::vector<std::pair<int64_t, int64_t>> entries;
    uint64_t x = 88172645463325252u;
    for (int64_t i = 0, t = -70000; i < 14000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        entries.push_back({t, i >= 5000 && i < 5100 ? 0x5 : int64_t(x)});
        t += 1 + int64_t(x >> 40) % (i % 40 == 0 ? 3000 : 30);
    }
    capture.Load(entries);
    const int64_t first = entries.front().first, last = entries.back().first;
    const int64_t mid = entries[2000].first, late = entries[11000].first;
    struct Case
    {
        int64_t mask;
        uint8_t format;
        bool step, lines, time, delta;
        int32_t zoom, scale;
        int64_t from, stop;
    };
    const Case cases[] = {
        {0xFF, 0, false, true, true, false, 1, 1, first, last},   // a state per slot
        {0xF0, 1, false, true, true, true, 1, 2, mid, late},      // channels above 0
        {0x1FF, 2, false, false, true, false, 1, 1, first, last}, // more states than slots
        {int64_t(3) << 61, 0, false, true, false, false, 1, 1, first, last}, // top channels
        {0x7, 0, true, true, true, false, 7, 1, first, last},
        {0xF00, 1, true, true, true, true, 16, 2, mid, late + 5},
        {0x1, 2, true, false, true, false, 3, 2, mid + 1, last + 400}, // rows after the end
        {0xFFFF, 0, true, true, false, false, 1, 1, first, late},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " step " << c.step << " zoom "
                                        << c.zoom << " scale " << c.scale);
        TimeScale = c.scale;
        auto s = capture.Signal(QStringLiteral("S"), c.mask);
        s->ExportFormat = c.format;
        s->ExCompressionOff = c.step;
        s->ExLineNumbers = c.lines;
        s->ExTimeStamp = c.time;
        s->ExDeltaTime = c.delta;
        recorder = RowRecorder();
        recorder.Attach(*s);
        bool abort = false;
        s->ExportData(c.zoom, true, c.from, c.stop, c.stop, abort);
        const QByteArray oneByOne = (recorder.Rows.join(QStringLiteral("\r\n")) + "\r\n").toUtf8();
        ASSERT_GT(recorder.Rows.size(), 6000);
        for (const int32_t threads : {1, 3}) {
            ExportThreading = {threads, 333, 0};
            BlockSink sink;
            s->ExportSink = &sink;
            s->ExportData(c.zoom, true, c.from, c.stop, c.stop, abort);
            s->ExportSink = nullptr;
            EXPECT_FALSE(abort);
            EXPECT_EQ(sink.Bytes, oneByOne) << "threads " << threads;
            EXPECT_EQ(s->ExportRow, recorder.Rows.back());
        }
    }
}

TEST(ExportNumbers, DecimalHexAndBinaryTextsAtTheirEdges)
{
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    char buf[80];
    for (const int64_t v :
         {int64_t(0), int64_t(9), int64_t(10), int64_t(99'999'999), int64_t(100'000'000),
          int64_t(-100'000'000), int64_t(9'999'999'999'999'999), int64_t(10'000'000'000'000'000),
          kMax, kMin, int64_t(-1)})
        EXPECT_EQ(std::string(buf, PutDecimal(buf, v)), std::to_string(v));

    struct Case
    {
        uint64_t value;
        int32_t width;
        const char *hex, *binary;
    } cases[] = {
        {0, 0, "0", "\xE2\x80\xA6"}, // no binary digits: an ellipsis
        {0, 3, "000", "000"},
        {0x5, 1, "5", "1"},
        {0x1F, 1, "1F", "1"},
        {0xABC, 2, "ABC", "00"},
        {0x123, 20, "00000000000000000123", "00000000000100100011"},
        {~uint64_t(0), 0, "FFFFFFFFFFFFFFFF", "\xE2\x80\xA6"},
        {0x8000000000000001, 64, "0000000000000000000000000000000000000000000000008000000000000001",
         "1000000000000000000000000000000000000000000000000000000000000001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(std::string(buf, PutHexDigits(buf, c.value, c.width)), c.hex);
        EXPECT_EQ(std::string(buf, PutBinaryDigits(buf, c.value, c.width)), c.binary);
    }
}

TEST_F(SignalExport, ASignalThatIsNotReadyExportsItsStatusAndAborts)
{
    // No capture in the store.
    auto empty = capture.Signal(QStringLiteral("Clk"), 0x10);
    recorder.Attach(*empty);
    bool abort = false;
    empty->ExportData(1, true, 0, 100, 100, abort);
    EXPECT_TRUE(abort);
    EXPECT_EQ(recorder.Text, Golden(QStringLiteral("export/status_no_capture.csv")));
    EXPECT_EQ(recorder.Times, std::vector<int64_t>{0});

    recorder = RowRecorder();
    auto disabled = ready("Clk", 0x10);
    disabled->SetEnabled(false);
    abort = false;
    disabled->ExportData(1, false, 0, 100, 100, abort); // the size pass too
    EXPECT_TRUE(abort);
    EXPECT_EQ(recorder.Text, Golden(QStringLiteral("export/status_disabled.csv")));
}

TEST_F(SignalExport, SeparatorsAndFormatsOfTheValueColumn)
{
    struct Case
    {
        int32_t separator;
        uint8_t format;
        int64_t mask;
        const char *firstRow;
    } cases[] = {
        {0, 0, 0x0F, "0,0,3"},  {1, 0, 0x0F, "0=0=3"},   {2, 0, 0x0F, "0\t0\t3"},
        {7, 0, 0x0F, "0,0,3"},  {0, 2, 0x07, "0,0,011"}, {0, 1, 0x0F, "0,0,3"},
        {0, 9, 0x3F, "0,0,13"}, {0, 2, 0x10, "0,0,1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firstRow);
        recorder = RowRecorder();
        auto s = ready("S", c.mask);
        s->ExSeparator = c.separator;
        s->ExportFormat = c.format;
        s->ExLineNumbers = true;
        s->ExTimeStamp = true;
        bool abort = false;
        s->ExportData(1, true, -500, 3000, 3000, abort);
        ASSERT_GE(recorder.Rows.size(), 2);
        EXPECT_EQ(recorder.Rows[1], QString::fromLatin1(c.firstRow));
    }
}

TEST_F(SignalExport, AnUnchangingSignalGivesOneRowAtTheEndOfTheDataOrAtStop)
{
    auto s = ready("Hi", 0x100); // channel 8 never changes
    s->ExTimeStamp = true;
    bool abort = false;
    s->ExportData(1, true, 0, 5000, 5000, abort);
    EXPECT_EQ(recorder.Rows, QStringList({QStringLiteral("Time,Hi"), QStringLiteral("3000,0")}));

    recorder = RowRecorder();
    recorder.Attach(*s);
    s->ExportData(1, true, 0, 2000, 2000, abort);
    EXPECT_EQ(recorder.Rows, QStringList({QStringLiteral("Time,Hi"), QStringLiteral("2000,0")}));
}

TEST_F(SignalExport, DeltaTimesAtTheEndsOfTheTimeRangeDoNotOverflow)
{
    // A reversed range (the custom range comes from the project): the row at stop lies far
    // before the start of the run it closes.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    capture.Load({{-100, 0}, {0, 0}, {200, 1}, {300, 1}});
    auto s = capture.Signal(QStringLiteral("D"), 0x1);
    recorder.Attach(*s);
    s->ExTimeStamp = true;
    s->ExDeltaTime = true;
    bool abort = false;
    s->ExportData(1, true, 250, kMin, kMin, abort);
    EXPECT_EQ(recorder.Rows,
              QStringList({QStringLiteral("Time,D"), QStringLiteral("-9223372036854775808,1")}));

    recorder = RowRecorder();
    recorder.Attach(*s);
    s->ExportData(1, false, 250, kMin, kMin, abort);
    EXPECT_EQ(recorder.Times, std::vector<int64_t>{6 + 20 + 1 + 1 + 2});
}

TEST_F(SignalExport, StepRowsKeepTheirColumnsWhenTransitionsAddRows)
{
    // Nine steps of 1000 ticks, but a transition every 100 ticks from 100 to 2000: the rows
    // outnumber the steps, so the line numbers need two digits, also in the step rows
    // rewritten in place after the last transition.
    std::vector<std::pair<int64_t, int64_t>> entries;
    for (int64_t t = -2000; t <= 10000; t += 100)
        entries.push_back({t, t > 0 && t < 2000 ? (t / 100) & 1 : 0});
    capture.Load(entries);
    auto s = capture.Signal(QStringLiteral("D"), 0x1);
    recorder.Attach(*s);
    s->ExLineNumbers = true;
    s->ExTimeStamp = true;
    s->ExCompressionOff = true;
    bool abort = false;
    s->ExportData(1000, true, 0, 8000, 8000, abort);
    ASSERT_EQ(recorder.Rows.size(), 28);
    for (qsizetype r = 1; r < recorder.Rows.size(); ++r) {
        const QString &row = recorder.Rows[r];
        SCOPED_TRACE(row.toStdString());
        EXPECT_EQ(row.indexOf(u','), 2);
        EXPECT_EQ(row.left(2).trimmed().toInt(), r - 1);
        EXPECT_EQ(row.mid(3, 5).trimmed().toLongLong(), recorder.Times[size_t(r)]);
    }
}

TEST_F(SignalExport, SizePassEstimates)
{
    // Step mode: 15-character header, 20-character first row, ten steps: 15 + 22 x 10.
    auto wide = ready("ABCDEFGHIJKLMNO", 0xFFFFF);
    wide->ExportFormat = 2; // binary: one digit per channel
    wide->ExCompressionOff = true;
    bool abort = false;
    wide->ExportData(100, false, 1000, 1900, 1900, abort);
    EXPECT_FALSE(abort);
    EXPECT_TRUE(recorder.Rows.size() == 1);
    EXPECT_EQ(recorder.Times, std::vector<int64_t>{235});

    // Transition rows with fixed-width values: the estimate is the exported text with two
    // characters per line end, but none after the header.
    for (const bool delta : {false, true}) {
        recorder = RowRecorder();
        auto s = ready("Bus", 0x0F);
        s->ExLineNumbers = true;
        s->ExTimeStamp = true;
        s->ExDeltaTime = delta;
        s->ExportData(1, true, -500, 2000, 2000, abort);
        int64_t bytes = -2;
        for (const QString &row : recorder.Rows)
            bytes += row.size() + 2;
        recorder = RowRecorder();
        recorder.Attach(*s);
        s->ExportData(1, false, -500, 2000, 2000, abort);
        EXPECT_EQ(recorder.Times, std::vector<int64_t>{bytes});
    }

    // Without a row callback the size pass aborts.
    auto bare = ready("Bus", 0x0F);
    bare->OnExportRow = nullptr;
    bare->ExportData(1, false, 0, 2000, 2000, abort);
    EXPECT_TRUE(abort);
}

TEST_F(SignalExport, CallbacksStopTheExport)
{
    auto s = ready("Bus", 0x0F);
    int rows = 0;
    s->OnExportRow = [&](int64_t &, bool &Abort) { Abort = ++rows == 2; };
    bool abort = false;
    s->ExportData(1, true, -500, 3000, 3000, abort);
    EXPECT_TRUE(abort);
    EXPECT_EQ(rows, 2);

    // An export pass with abort already set does nothing.
    rows = 0;
    s->ExportData(1, true, -500, 3000, 3000, abort);
    EXPECT_EQ(rows, 0);

    // A missing callback aborts after the header.
    s->OnExportRow = nullptr;
    abort = false;
    s->ExportData(1, true, -500, 3000, 3000, abort);
    EXPECT_TRUE(abort);
}

TEST_F(SignalExport, TheExampleShowsTheFirstRowsOfTheExport)
{
    for (const bool stepMode : {false, true}) {
        SCOPED_TRACE(stepMode);
        recorder = RowRecorder();
        auto s = ready("Bus", 0x0F);
        s->ExLineNumbers = true;
        s->ExTimeStamp = true;
        s->ExCompressionOff = stepMode;
        bool abort = false;
        s->ExportData(200, true, 0, 3000, 3000, abort);
        const QStringList all = recorder.Rows;

        RowRecorder example;
        example.Attach(*s);
        s->OnExportRow = nullptr; // the example uses only its own callback
        s->ExportExample(abort, 200, 3, 3000, 0);
        EXPECT_FALSE(abort);
        EXPECT_FALSE(s->ExampleMode);
        // The header and three transitions, or three steps (0, 200, 400) with the
        // transition at 250 among them; the row at the end of the example is cut there.
        const qsizetype n = stepMode ? 5 : 4;
        ASSERT_EQ(example.Rows.size(), n);
        EXPECT_EQ(example.Rows.mid(0, n - 1), all.mid(0, n - 1));
        EXPECT_EQ(example.Times.back(), stepMode ? 400 : 1700);
    }
}

TEST_F(SignalExport, TheSizePassShowsItsWorkInTheCaptureWindowOrAWaitWindow)
{
    TAniman animan;
    auto s = ready("Bus", 0x0F);
    bool abort = false;
    s->ExportData(1, false, -500, 3000, 3000, abort);
    EXPECT_EQ(animan.Windows().Registrations(), 1); // a wait window of its own

    CaptureStatusId = animan.Open(5, 0, 0, aoNonBlocking, QStringLiteral("Status: "), QString());
    s->ExportData(1, false, -500, 3000, 3000, abort);
    EXPECT_EQ(animan.Windows().Registrations(), 2); // none besides the capture window
    animan.Close(CaptureStatusId, 0);
    CaptureStatusId = 0;
}
