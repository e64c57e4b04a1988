#include "decoding/parserman.h"
#include "encoders.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

// Decodes the list through ParseSpan in spans of `span` runs, storing into an array of `max`
// records that is emptied between calls; withBase uses the base class's loop.
std::vector<Rec> DecodeBySpans(Tbaseparser &p, const Transitions &list, int32_t span, int32_t max,
                               bool withBase)
{
    const int64_t last = list.back().time;
    p.SetRunParam(0, 0, 1);
    p.SetRunParam(1, 0, uint32_t(list.front().time));
    p.SetRunParam(1, 1, 0);
    p.SetRunParam(2, 0, uint32_t(last));
    p.SetRunParam(2, 1, 0);
    p.StartParse();
    std::vector<TSampleRun> runs;
    for (const Transition &t : list)
        runs.push_back({t.time, t.channels});
    std::vector<TParsedRecord> records(static_cast<size_t>(max));
    std::vector<TParsedRecord> out;
    for (size_t from = 0; from < runs.size(); from += size_t(span)) {
        const int32_t count = int32_t(std::min(runs.size() - from, size_t(span)));
        const bool end = from + size_t(count) == runs.size();
        for (int32_t done = 0; done < count;) {
            int32_t written = 0;
            const TSampleRun *at = runs.data() + from + size_t(done);
            const int32_t n =
                withBase
                    ? p.Tbaseparser::ParseSpan(at, count - done, end, records.data(), max, written)
                    : p.ParseSpan(at, count - done, end, records.data(), max, written);
            EXPECT_GT(n, 0);
            if (n <= 0)
                return Recs(out);
            out.insert(out.end(), records.begin(), records.begin() + written);
            done += n;
        }
    }
    return Recs(out);
}

Transitions MixedTraffic()
{
    I2CEncoder e;
    for (uint8_t b : {0xA0, 0x5A, 0xFF, 0x00}) {
        e.Start();
        e.Byte(b);
        e.Byte(uint8_t(b ^ 0x3C));
        e.Stop();
    }
    Transitions out = e.Finish();
    for (const uint32_t seed : {5u, 11u}) {
        const int64_t base = out.back().time + 1000;
        for (const Transition &t : RandomLineTraffic(seed, 2500, seed == 5 ? 80 : 9000))
            out.push_back({t.time + base, t.channels});
    }
    return out;
}

} // namespace

// The span entry point gives what the per-transition stages give, whatever the span length and
// however often a full record array makes it stop early.
TEST(DecoderSpans, GiveTheRecordsOfThePerTransitionStages)
{
    const Transitions traffic = MixedTraffic();
    struct Case
    {
        int32_t span;
        int32_t max;
        bool withBase;
    };
    const Case cases[] = {
        {1, PARSE_SPAN_RESERVE, false},
        {7, PARSE_SPAN_RESERVE, false},
        {1024, PARSE_SPAN_RESERVE + 5, false},
        {1024, PARSE_SPAN_RECORDS, false},
        {int32_t(traffic.size()), PARSE_SPAN_RECORDS, false},
        {333, PARSE_SPAN_RESERVE, true},
        {1024, PARSE_SPAN_RECORDS, true},
    };
    for (const char *name : {"STATE", "I2C", "SYNC", "ASYNC", "SPI", "I2S", "CAN", "RAW"}) {
        std::unique_ptr<Tbaseparser> plain = CreateParser(QString::fromLatin1(name));
        ASSERT_TRUE(plain) << name;
        const std::vector<Rec> expected = Recs(RunDecoder(*plain, traffic).frames);
        if (QLatin1String(name) != QLatin1String("RAW"))
            ASSERT_GT(expected.size(), 20u) << name;
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << name << " span " << c.span << " max " << c.max
                                            << (c.withBase ? " base" : ""));
            std::unique_ptr<Tbaseparser> dec = CreateParser(QString::fromLatin1(name));
            EXPECT_EQ(DecodeBySpans(*dec, traffic, c.span, c.max, c.withBase), expected);
        }
    }
}

// A record array without room for one more run's records takes none.
TEST(DecoderSpans, StopBeforeARunWhoseRecordsMightNotFit)
{
    std::unique_ptr<Tbaseparser> dec = CreateParser(QStringLiteral("I2C"));
    dec->StartParse();
    std::vector<TParsedRecord> records(static_cast<size_t>(PARSE_SPAN_RECORDS));
    const TSampleRun runs[] = {{0, 3}, {100, 1}, {200, 0}};
    int32_t written = PARSE_SPAN_RECORDS - PARSE_SPAN_RESERVE + 1;
    EXPECT_EQ(dec->ParseSpan(runs, 3, true, records.data(), PARSE_SPAN_RECORDS, written), 0);
    EXPECT_EQ(written, PARSE_SPAN_RECORDS - PARSE_SPAN_RESERVE + 1);
    written = 0;
    EXPECT_EQ(dec->ParseSpan(runs, 3, true, records.data(), PARSE_SPAN_RECORDS, written), 3);
}
