#include "core/quantitytexts.h"
#include "core/radixformat.h"
#include "core/timetexts.h"
#include "parsedfixture.h"
#include "signals/exportrows.h"
#include "signals/measureitems.h"

#include <gtest/gtest.h>

using namespace kel;

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

class ParsedReadTest : public test::ParsedStoreFixture
{
protected:
    void TearDown() override
    {
        CaptureDataValid = false;
        test::ParsedStoreFixture::TearDown();
    }

    // Fields 100-150-300 | 400-420, then a frame idle at 600 and the end marker at 1000.
    void FillMeasured()
    {
        Fill({{PREC_FRAMESTART, 0, 5, 100},
              {PREC_FIELD, 0, 9, 150},
              {PREC_FIELD, 0, 2, 300},
              {PREC_FRAMESTART, 0, 7, 400},
              {PREC_FIELD, 0, 1, 420},
              {PREC_FRAMEIDLE, 0, 0, 600},
              {PREC_END, 0, 0, 1000}});
        ASSERT_EQ(s.Store.RecordCount, 7);
        ASSERT_EQ(s.Store.FrameCount, 2);
    }

    QString Measure(uint8_t Id, int64_t From, int64_t To, int64_t *Mark = nullptr)
    {
        bool done = false;
        QString text;
        int64_t mark = kMin;
        s.ComputeMeasurement(0, 0, From, To, 0xFF, MSRC_DECODED, Id, 0, done, text, mark);
        if (Mark)
            *Mark = mark;
        return text;
    }

    std::vector<std::string> ExportRows(bool Exporting, int64_t From, int64_t Stop, bool &Abort)
    {
        std::vector<std::string> rows;
        s.OnExportRow = [&](int64_t &, bool &) { rows.push_back(s.ExportRow.toStdString()); };
        s.OnShowExample = s.OnExportRow;
        s.ExportData(1, Exporting, From, Stop, Stop, Abort);
        return rows;
    }
};

QString TimeText(int64_t T)
{
    QString t;
    FormatTimeValue(false, t, T);
    return t;
}

QString FullTime(int64_t T)
{
    QString t;
    FormatTimeValueFull(t, true, T);
    return t;
}

} // namespace

TEST_F(ParsedReadTest, SkipEdgesCountsFieldsOrFrames)
{
    struct Case
    {
        int32_t kind, count;
        int64_t time;
        int64_t start, end;
    };
    for (const Case &c :
         {Case{1, 1, 0, 100, 200}, Case{1, 2, 150, 200, 500}, Case{1, 10, 0, 100, 500},
          Case{0, 1, 0, 100, 300}, Case{0, 2, 0, 100, 1000}, Case{0, 1, 150, 400, 1000}}) {
        int64_t time = c.time, end = 0;
        s.SkipEdges(c.kind, c.count, end, time);
        EXPECT_EQ(std::pair(time, end), std::pair(c.start, c.end))
            << c.kind << " " << c.count << " " << c.time;
    }
}

TEST_F(ParsedReadTest, FieldMatchBackFindsTheLastRecordTheForwardTestTakes)
{
    // From every record back to the start, against the forward test anchored at each record.
    struct Case
    {
        int32_t format, op, value;
    };
    for (const Case &c : {Case{0, 5, 0x43}, Case{0, 2, 0x43}, Case{-1, 0, 0}, Case{0, 6, 0x41},
                          Case{0, 5, 0x99}, Case{1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.op << " " << c.value);
        const std::vector<int64_t> values{c.value};
        const std::vector<int32_t> ops{c.op};
        for (int32_t from = -1; from <= s.Store.RecordCount; ++from) {
            int32_t want = -1;
            for (int32_t q = 0; q <= std::min(from, s.Store.RecordCount - 1); ++q) {
                int32_t at = q;
                if (s.FindFieldMatch(at, q, values, 0, ops, c.format))
                    want = q;
            }
            int32_t record = from;
            EXPECT_EQ(s.FindFieldMatchBack(record, 0, values, 0, ops, c.format), want >= 0) << from;
            if (want >= 0) {
                EXPECT_EQ(record, want) << from;
            }
        }
    }
}

TEST_F(ParsedReadTest, FieldMatchOperators)
{
    // Data records 0..4 hold 0x41, 0x42, (idle), 0x43, 0x44 in format 0.
    struct Case
    {
        int32_t from, last, format, op, value;
        bool found;
        int32_t record;
    };
    for (const Case &c : {Case{0, 6, 0, 5, 0x43, true, 3}, Case{0, 6, 0, 1, 0x42, true, 3},
                          Case{0, 6, 0, 2, 0x42, true, 0}, Case{0, 6, 0, 3, 0x44, true, 4},
                          Case{0, 6, 0, 4, 0x41, true, 0}, Case{0, 6, 0, 6, 0x41, true, 1},
                          Case{2, 6, -1, 0, 0, true, 3}, Case{0, 6, 0, 9, 0, true, 0},
                          Case{0, 6, 0, 5, 0x99, false, -1}, Case{0, 3, 0, 5, 0x44, false, -1},
                          Case{0, 6, 1, 0, 0, false, -1}, Case{0, 6, 0, 1000, 0, false, -1}}) {
        int32_t record = c.from;
        const std::vector<int32_t> values{c.value}, ops{c.op};
        EXPECT_EQ(s.FindFieldMatch(record, c.last, values, 0, ops, c.format), c.found)
            << c.op << " " << c.value;
        if (c.found) {
            EXPECT_EQ(record, c.record) << c.op << " " << c.value;
        }
    }

    // Table slices (format 2, table 0): 1000 + table with entry + 1, 0 for any entry.
    Fill({{PREC_FIELD, 2, 0, 100}, {PREC_FIELD, 2, 1, 200}, {PREC_END, 0, 0, 1000}});
    struct TableCase
    {
        int32_t op, value, record;
    };
    for (const TableCase &c : {TableCase{1000, 0, 0}, TableCase{1000, 2, 1}, TableCase{1000, 1, 0},
                               TableCase{1001, 0, -1}, TableCase{5, 1, -1}}) {
        int32_t record = 0;
        const std::vector<int32_t> values{c.value}, ops{c.op};
        EXPECT_EQ(s.FindFieldMatch(record, 10, values, 0, ops, 2), c.record >= 0) << c.op;
        if (c.record >= 0) {
            EXPECT_EQ(record, c.record) << c.op << " " << c.value;
        }
    }

    // Two slices must both hold (format 3: high nibble, low nibble).
    Fill({{PREC_FIELD, 3, 0x12, 100}, {PREC_FIELD, 3, 0x13, 200}, {PREC_END, 0, 0, 1000}});
    int32_t record = 0;
    EXPECT_TRUE(
        s.FindFieldMatch(record, 10, std::vector<int32_t>{1, 3}, 1, std::vector<int32_t>{5, 5}, 3));
    EXPECT_EQ(record, 1);
}

TEST_F(ParsedReadTest, LookupItemsAndNumericValues)
{
    QStringList items;
    s.GetLookupTableItems(0, items);
    EXPECT_EQ(items, QStringList({"Any", "S", "Sr"}));
    s.GetLookupTableItems(5, items);
    EXPECT_EQ(items.size(), 3);

    int64_t v = 0;
    EXPECT_TRUE(s.GetFieldNumericValue(TParsedRecord::Make(0x5A, 3, PRF_FIELD, 0), v));
    EXPECT_EQ(v, 5 + 0xA);
    EXPECT_FALSE(s.GetFieldNumericValue(TParsedRecord::Make(1, 2, PRF_FIELD, 0), v));
    EXPECT_FALSE(s.GetFieldNumericValue(TParsedRecord::Make(1, 0, PRF_FIELDIDLE, 0), v));
}

TEST_F(ParsedReadTest, PlotFieldsValuesAndMap)
{
    QString error;
    s.FieldFormats.emplace_back();
    s.SliceFormats.emplace_back();
    ASSERT_TRUE(ParseFieldFormat(4, "END,,,{7:0}!", s.LookupTables, s.FieldFormats.back(),
                                 s.SliceFormats.back(), error));
    QStringList names;
    std::vector<std::vector<int32_t>> slices;
    s.GetPlotFields(names, slices);
    EXPECT_EQ(names, QStringList({"DATA    (%1)", "BIT    (%1)", "TAB    (T%1)", "PAIR    (%1.%2)",
                                  "END    (%1!)"}));
    EXPECT_EQ(slices, (std::vector<std::vector<int32_t>>{{-1}, {-1}, {0}, {-1, -1}, {-1}}));

    Fill({{PREC_FRAMESTART, 3, 0xC3, 100},
          {PREC_FIELD, 3, 0x42, 200},
          {PREC_FIELDIDLE, 3, 0, 300},
          {PREC_FRAMESTART, 3, 0x21, 400},
          {PREC_FIELD, 3, 0x44, 500},
          {PREC_FRAMEIDLE, 3, 0, 600},
          {PREC_END, 0, 0, 1000}});
    int64_t value = 0, time = 0;
    s.GetPlotValue(0, 0, true, value, time, 0);
    EXPECT_EQ(std::pair(value, time), std::pair(int64_t(0xC), int64_t(100)));
    s.GetPlotValue(3, 1, true, value, time, 0);
    EXPECT_EQ(value, 1);
    // Two's complement over the slice's 4 bits.
    s.PlotSeries[0].signFormat = 1;
    s.GetPlotValue(0, 0, false, value, time, 0);
    EXPECT_EQ(value, -4);
    s.PlotSeries[0].signFormat = 0;

    // Only fields and frame starts are fed; reset at frame restarts the sequence.
    struct MapCase
    {
        const char *sequence;
        bool sync;
        std::vector<int32_t> points;
    };
    for (const MapCase &c : {MapCase{"P", false, {0, 1, 3, 4}}, MapCase{"PSS", false, {0, 4}},
                             MapCase{"PSS", true, {0, 3}}}) {
        s.PlotSeries[0].sequence = c.sequence;
        s.PlotSeries[0].sync = c.sync;
        s.PlotSeries[0].fieldSelection = 3;
        s.PlotSeries[0].compileState = 0;
        s.PlotMap()->SetNeedsRebuild(true);
        s.BuildPlotMap();
        EXPECT_EQ(s.PlotSeries[0].compileState, 1);
        std::vector<int32_t> points;
        for (int32_t r = 0; r < s.Store.RecordCount; ++r)
            if (s.PlotMap()->IsPoint(0, r))
                points.push_back(r);
        EXPECT_EQ(points, c.points) << c.sequence << " " << c.sync;
    }
    s.PlotSeries[0].sequence = "PX";
    s.PlotSeries[0].compileState = 0;
    s.PlotMap()->SetNeedsRebuild(true);
    s.BuildPlotMap();
    EXPECT_EQ(s.PlotSeries[0].compileState, 2);
    EXPECT_FALSE(s.PlotSeries[0].compileError.isEmpty());

    // Point lookups read stored records, not frames: at 450 the point is record 3.
    s.PlotSeries[0].sequence = "P";
    s.PlotSeries[0].compileState = 0;
    s.PlotSeries[0].sliceSelection = 1;
    s.PlotMap()->SetNeedsRebuild(true);
    s.ShowAsPlot = true;
    QString text;
    s.GetPlotValueTextAt(1, 0, text, true, 450);
    EXPECT_EQ(text, "1");
    s.GetPlotValueTextAt(1, 0, text, true, 520);
    EXPECT_EQ(text, "4");
}

TEST_F(ParsedReadTest, ExportRows)
{
    s.DataValid = true;
    s.UpdateStatus();
    ASSERT_EQ(s.StatusCode(), SIGSTAT_READY);
    bool abort = false;
    s.ExLineNumbers = s.ExTimeStamp = s.ExFieldNames = true;
    EXPECT_EQ(ExportRows(true, 0, 1000, abort),
              (std::vector<std::string>{"1,100,DATA,41", "2,200,DATA,42", "3,400,DATA,43",
                                        "4,500,DATA,44"}));
    EXPECT_FALSE(abort);
    // A range bound on a field's time starts at that field and ends before it.
    EXPECT_EQ(ExportRows(true, 200, 500, abort),
              (std::vector<std::string>{"1,200,DATA,42", "2,400,DATA,43"}));

    // One row per frame, idles left out, ASCII, tab separated, no names or numbers.
    s.ExFieldMode = s.ExFieldNames = s.ExLineNumbers = false;
    s.ExParsedRadix = 4;
    s.ExSeparator = 2;
    EXPECT_EQ(ExportRows(true, 0, 1000, abort),
              (std::vector<std::string>{"100\tA\tB", "400\tC\tD"}));
    // The same rows as bytes in a block, as the export dialog takes them.
    struct : TExportSink
    {
        std::string Bytes;
        int64_t Rows = 0;
        size_t TakeExportRows(std::string_view Block, int64_t N, bool &) override
        {
            Bytes += Block;
            Rows += N;
            return Block.size();
        }
    } sink;
    s.ExportSink = &sink;
    s.ExportData(1, true, 0, 1000, 1000, abort);
    s.ExportSink = nullptr;
    EXPECT_EQ(sink.Bytes, "100\tA\tB\r\n400\tC\tD\r\n");
    EXPECT_EQ(sink.Rows, 2);
    EXPECT_EQ(s.ExportRow, "400\tC\tD");

    // The size pass reports its estimate once: each row and its line end.
    s.ExFieldMode = true;
    s.ExSeparator = 0;
    std::vector<int64_t> estimates;
    s.OnExportRow = [&](int64_t &Estimate, bool &) { estimates.push_back(Estimate); };
    s.ExportData(1, false, 0, 1000, 1000, abort);
    EXPECT_EQ(estimates, std::vector<int64_t>{4 * int64_t(std::string("100,A").size() + 2)});

    // Nothing in the range, and a signal that is not ready.
    EXPECT_EQ(ExportRows(true, 600, 1000, abort),
              std::vector<std::string>{"!- Nothing to Export -!"});
    EXPECT_TRUE(abort);
    abort = false;
    s.Enabled = false;
    s.UpdateStatus();
    EXPECT_EQ(
        ExportRows(true, 0, 1000, abort),
        std::vector<std::string>{"!-" + SignalStatusText(SIGSTAT_DISABLED).toStdString() + " -!"});
    EXPECT_TRUE(abort);
}

TEST_F(ParsedReadTest, ExampleStopsAtTwentyRows)
{
    std::vector<In> records;
    for (int64_t k = 0; k < 30; ++k)
        records.push_back({PREC_FIELD, 0, uint64_t(k), 10 + 10 * k});
    records.push_back({PREC_END, 0, 0, 1000});
    Fill(records);
    s.DataValid = true;
    s.UpdateStatus();
    int32_t rows = 0, exported = 0;
    s.OnShowExample = [&](int64_t &, bool &) { ++rows; };
    s.OnExportRow = [&](int64_t &, bool &) { ++exported; };
    bool abort = false;
    s.ExportExample(abort, 1, 100, 1000, 0);
    EXPECT_EQ(rows, 20);
    EXPECT_EQ(exported, 0);
    EXPECT_FALSE(s.ExampleMode);
}

TEST_F(ParsedReadTest, FieldAndFrameMeasurements)
{
    FillMeasured();
    struct Case
    {
        uint8_t id;
        int64_t from, to;
        QString text;
        int64_t mark;
    };
    QString avg, hi, lo;
    Int64ToRadixText(cfHex, true, avg, 4);
    Int64ToRadixText(cfHex, true, hi, 9);
    Int64ToRadixText(cfHex, true, lo, 1);
    QString fieldFreq, frameFreq;
    FormatFrequency(fieldFreq, true, 1.0 / 100);
    FormatFrequency(frameFreq, true, 1.0 / 400);
    for (const Case &c : {
             Case{MM_FIELDCOUNT, 0, 1000, "5", kMin},
             Case{MM_FIELDCOUNT, 0, 350, "2", kMin},
             Case{MM_FRAMECOUNT, 0, 1000, "2", kMin},
             Case{MM_FRAMECOUNT, 0, 350, "1", kMin},
             Case{MM_DURATIONAVERAGE, 0, 1000, TimeText(100), kMin},
             Case{MM_DURATIONMIN, 0, 1000, TimeText(20), 400},
             Case{MM_DURATIONMAX, 0, 1000, TimeText(180), 420},
             Case{MM_FIELDFREQUENCY, 0, 1000, fieldFreq, kMin},
             // The last frame ends at the data end: it is the longest, never the shortest.
             Case{MM_FRAMEDURATIONMIN, 0, 1000, TimeText(200), 100},
             Case{MM_FRAMEDURATIONMAX, -50, 5000, TimeText(600), 400},
             Case{MM_FRAMEDURATIONAVERAGE, 0, 1000, TimeText(400), kMin},
             Case{MM_FRAMEFREQUENCY, 0, 1000, frameFreq, kMin},
             Case{MM_VALUEAVERAGE, 0, 1000, avg, kMin},
             Case{MM_VALUEMAXMIN, 0, 1000, hi + " / " + lo, kMin},
             Case{MM_VALUEHIGHEST, 0, 1000, hi, 150},
             Case{MM_VALUELOWEST, 0, 1000, lo, 420},
             Case{MM_VALUEMAXMIN, 700, 1000, "- / -", kMin},
             Case{MM_DURATIONMIN, 700, 1000, " - ", kMin},
             Case{MM_TIMEPERIOD, 0, 1000, TimeText(1000), kMin},
         }) {
        int64_t mark = 0;
        EXPECT_EQ(Measure(c.id, c.from, c.to, &mark), c.text) << int(c.id) << " " << c.to;
        EXPECT_EQ(mark, c.mark) << int(c.id);
    }

    // Inverted: values are flipped within the mask, highest and lowest change places.
    s.Inverted = true;
    s.BitMask = 0xFF;
    s.ParsedMeasures.fill(TParsedMeasure());
    int64_t mark = 0;
    QString flipped;
    Int64ToRadixText(cfHex, true, flipped, 0xFE);
    EXPECT_EQ(Measure(MM_VALUEHIGHEST, 0, 1000, &mark), flipped);
    EXPECT_EQ(mark, 420);

    // Fewer than three records measure nothing.
    Fill({{PREC_FIELD, 0, 1, 100}, {PREC_END, 0, 0, 1000}});
    s.ParsedMeasures.fill(TParsedMeasure());
    for (uint8_t id : {MM_FIELDCOUNT, MM_FRAMECOUNT, MM_DURATIONAVERAGE, MM_VALUEHIGHEST,
                       MM_VALUEMAXMIN, MM_FRAMEDURATIONMAX})
        EXPECT_EQ(Measure(id, 0, 1000), " - ") << int(id);
}

TEST_F(ParsedReadTest, QuickMeasureOfAFrameOrARecord)
{
    FillMeasured();
    s.BitMask = 0xFF;
    int64_t t1 = 0, t2 = 0, t3 = 0;
    QString text;
    EXPECT_EQ(s.QuickMeasureAt(t1, text, t3, t2, 5, 402), 0); // no valid capture data
    CaptureDataValid = true;
    EXPECT_EQ(s.QuickMeasureAt(t1, text, t3, t2, 5, 402), 2);
    EXPECT_EQ(text, FullTime(600) + " / 2 fields");
    EXPECT_EQ(std::pair(t1, t2), std::pair(int64_t(400), int64_t(1000)));
    EXPECT_EQ(s.QuickMeasureAt(t1, text, t3, t2, 5, 410), 2);
    EXPECT_EQ(text, FullTime(20));
    EXPECT_EQ(std::pair(t1, t2), std::pair(int64_t(400), int64_t(420)));
    EXPECT_EQ(s.QuickMeasureAt(t1, text, t3, t2, 5, 1001), 0);

    std::vector<int32_t> ids;
    for (int32_t i = -1; i <= s.GetQuickMeasureCount(); ++i)
        ids.push_back(s.GetQuickMeasureId(i));
    EXPECT_EQ(ids, (std::vector<int32_t>{-1, 20, 4, 6, 5, 21, 26, 25, 24, -1}));
    s.GetQuickMeasureText(0, MM_FIELDCOUNT, text, 0, 1000);
    EXPECT_EQ(text, "State/Field Count: 5");

    s.ShowAsPlot = true;
    EXPECT_EQ(s.GetQuickMeasureCount(), 6);
    EXPECT_EQ(s.GetQuickMeasureId(0), MM_CYCLECOUNT);
    EXPECT_EQ(s.QuickMeasureAt(t1, text, t3, t2, 5, 402), 0);
    EXPECT_TRUE(s.QuickAnchorSet);
    EXPECT_EQ(s.QuickAnchorTime, 402);
}
