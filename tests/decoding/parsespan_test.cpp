#include "decoding/parserman.h"
#include "encoders_can.h"
#include "encoders_clocked.h"

#include <gtest/gtest.h>

#include <random>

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

// Decodes the traffic by the per-transition stages (at least MinRecords records) and by spans of
// 1, 7 and 1024 transitions with parsers from Make, and expects the same records from each.
template <class MakeParser>
void ExpectSpansGiveThePerTransitionRecords(const MakeParser &Make, const Transitions &Traffic,
                                            size_t MinRecords)
{
    const std::vector<Rec> expected = Recs(RunDecoder(*Make(), Traffic).frames);
    ASSERT_GT(expected.size(), MinRecords);
    for (const int32_t span : {1, 7, 1024}) {
        SCOPED_TRACE(testing::Message() << "span " << span);
        EXPECT_EQ(DecodeBySpans(*Make(), Traffic, span, PARSE_SPAN_RECORDS, false), expected);
    }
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

// Random I2C traffic: clock stretching, SDA changing soon after the falling clock (inside the
// glitch filter or not), NAKs, special addresses, repeated STARTs, STOPs and STARTs inside a
// byte, short pulses on either line and changes on a channel the decoder does not read.
Transitions RandomI2CTraffic(uint32_t seed, int transactions)
{
    constexpr int64_t Scl = 1;
    constexpr int64_t Sda = 2;
    constexpr int64_t Other = 4;
    std::mt19937 rng(seed);
    const auto pick = [&rng](int64_t lo, int64_t hi) {
        return lo + int64_t(rng() % uint64_t(hi - lo + 1));
    };
    const auto oneIn = [&rng](uint32_t n) { return rng() % n == 0; };
    LineBuilder b(Scl | Sda);
    b.Wait(500);
    const auto bit = [&](bool level) {
        b.Wait(pick(1, 60));
        b.Set(Sda, level);
        if (oneIn(8))
            b.Set(Other, (rng() & 1) != 0);
        b.Wait(pick(8, 200));
        b.Set(Scl, true);
        b.Wait(pick(8, 200));
        if (oneIn(32)) { // a pulse on SDA while the clock is high
            b.Set(Sda, !level);
            b.Wait(pick(1, 60));
            b.Set(Sda, level);
            b.Wait(pick(1, 30));
        }
        b.Set(Scl, false);
        if (oneIn(32)) { // a pulse on the clock
            b.Wait(pick(1, 60));
            b.Set(Scl, true);
            b.Wait(pick(1, 60));
            b.Set(Scl, false);
        }
    };
    const auto start = [&] {
        b.Wait(pick(8, 100));
        b.Set(Sda, true);
        b.Wait(pick(8, 100));
        b.Set(Scl, true);
        b.Wait(pick(8, 100));
        b.Set(Sda, false);
        b.Wait(pick(8, 100));
        b.Set(Scl, false);
    };
    const auto stop = [&] {
        b.Wait(pick(1, 60));
        b.Set(Sda, false);
        b.Wait(pick(8, 100));
        b.Set(Scl, true);
        b.Wait(pick(8, 100));
        b.Set(Sda, true);
        b.Wait(pick(8, 300));
    };
    const uint32_t special[] = {0x00, 0x01, 0x02, 0x05, 0x0A, 0xF0, 0xF9, 0xFE};
    for (int n = 0; n < transactions; ++n) {
        start();
        const int bytes = 1 + int(rng() % 5);
        for (int k = 0; k < bytes; ++k) {
            const uint32_t v = k == 0 && oneIn(4) ? special[rng() % 8] : rng() & 0xFF;
            const int sent = oneIn(12) ? int(rng() % 8) : 8;
            for (int j = 7; j >= 8 - sent; --j)
                bit(((v >> j) & 1) != 0);
            if (sent < 8)
                break;
            bit(oneIn(4));
            if (oneIn(10))
                start();
        }
        if (!oneIn(8))
            stop();
    }
    return b.Finish(100);
}

// Random SPI traffic in one mode: selects and deselects, pauses, transfers of 1 to 30 bits,
// changes on a channel the decoder does not read and short pulses on the clock.
Transitions RandomSpiTraffic(uint32_t seed, int steps)
{
    constexpr int64_t Other = 16;
    std::mt19937 rng(seed);
    SpiEncoder e(int(seed % 4));
    std::vector<int64_t> pulses;
    for (int n = 0; n < steps; ++n) {
        const uint32_t k = rng() % 8;
        if (k == 0) {
            e.Select((rng() % 4) != 0);
        } else if (k == 1) {
            e.Idle(int64_t(rng() % 1500));
        } else {
            if (rng() % 8 == 0)
                pulses.push_back(e.Now() + 1 + int64_t(rng() % 150));
            e.Transfer(rng(), rng(), 1 + int(rng() % 30));
        }
    }
    Transitions out = e.Finish();
    for (const int64_t at : pulses)
        out = AddPulse(out, SpiEncoder::CLK, at, 1 + int64_t(rng() % 20));
    for (size_t i = 0; i < out.size(); i += 1 + rng() % 40)
        out[i].channels |= Other;
    return out;
}

// Random CAN traffic at a whole number of ticks per bit: frames of both formats with any length
// code, unacknowledged, cut short or left unstuffed, dominant bursts, jitter, short pulses and
// changes on a channel the decoder does not read.
Transitions RandomCanTraffic(uint32_t seed, int64_t bit, int frames)
{
    std::mt19937 rng(seed);
    CanEncoder e(bit);
    e.Recessive(12);
    for (int n = 0; n < frames; ++n) {
        CanFrame f;
        f.extended = rng() % 2 == 0;
        f.id = uint32_t(rng()) & (f.extended ? 0x1FFFFFFF : 0x7FF);
        f.remote = rng() % 8 == 0;
        f.dlc = uint8_t(rng() % 16);
        for (int i = 0; i < 8; ++i)
            f.data.push_back(uint8_t(rng() % 3 == 0 ? 0 : rng()));
        f.acked = rng() % 5 != 0;
        f.stuffId = rng() % 10 != 0;
        e.Frame(f, rng() % 6 == 0 ? int64_t(rng() % 60) : -1, rng() % 4 != 0);
        if (rng() % 6 == 0)
            e.Dominant(1 + int64_t(rng() % 14));
        e.Recessive(int64_t(rng() % 14));
    }
    Transitions out;
    for (const Transition &x : e.Finish()) {
        const uint32_t k = rng() % 10;
        int64_t t = x.time + (k == 0 ? int64_t(rng() % uint64_t(bit / 4)) - bit / 8 : 0);
        t = out.empty() ? t : std::max(t, out.back().time + 1);
        out.push_back({t, x.channels});
        if (k == 1) { // a pulse against the level
            const int64_t width = 1 + int64_t(rng() % uint64_t(bit / 5));
            out.push_back({t + width, x.channels ^ 1});
            out.push_back({t + 2 * width, x.channels});
        } else if (k == 2) {
            out.push_back({t + 1, x.channels | 2});
        }
    }
    for (size_t i = 1; i < out.size(); ++i) // a pulse may run into the next change
        out[i].time = std::max(out[i].time, out[i - 1].time + 1);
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
        if (QLatin1String(name) != QLatin1String("RAW")) {
            ASSERT_GT(expected.size(), 20u) << name;
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << name << " span " << c.span << " max " << c.max
                                            << (c.withBase ? " base" : ""));
            std::unique_ptr<Tbaseparser> dec = CreateParser(QString::fromLatin1(name));
            EXPECT_EQ(DecodeBySpans(*dec, traffic, c.span, c.max, c.withBase), expected);
        }
    }
}

// The I2C decoder's span loop decides most changes on its own; over random traffic and option
// sets it gives what its per-transition stages give.
TEST(DecoderSpans, I2CGivesThePerTransitionRecordsOverRandomTraffic)
{
    struct Option
    {
        int32_t row;
        uint32_t value;
    };
    // Rows: 0 SCL (value 0 inverts), 2 glitch filter, 3 skip bits, 4 CBUS, 7 HS master,
    // 9 truncated fields, 10 show ACKs, 11 raw addresses, 12 show idles.
    const std::vector<std::vector<Option>> sets = {
        {},
        {{2, 10}},
        {{2, 0}, {9, 1}, {10, 1}},
        {{2, 10}, {3, 3}, {9, 1}, {12, 1}},
        {{3, 8}, {9, 2}, {11, 1}, {4, 1}, {7, 1}},
        {{0, 1}, {2, 10}, {9, 1}},
    };
    for (const uint32_t seed : {1u, 2u, 3u}) {
        const Transitions traffic = RandomI2CTraffic(seed, 300);
        for (size_t o = 0; o < sets.size(); ++o) {
            const auto make = [&] {
                std::unique_ptr<Tbaseparser> p = CreateParser(QStringLiteral("I2C"));
                for (const Option &opt : sets[o])
                    SetOptionValues(*p, opt.row, {opt.value});
                return p;
            };
            SCOPED_TRACE(testing::Message() << "seed " << seed << " options " << o);
            ExpectSpansGiveThePerTransitionRecords(make, traffic, 500);
        }
    }
}

// The SPI decoder's span loop takes the samples of a field on its own; over random traffic and
// option sets it gives what its per-transition stages give.
TEST(DecoderSpans, SPIGivesThePerTransitionRecordsOverRandomTraffic)
{
    struct Option
    {
        int32_t row;
        uint32_t value;
    };
    // Rows: 1 MOSI (1 inverts), 3 SS (1: not used), 4 and 5 the MOSI and MISO edges, 6 SS level, 7
    // field time-out, 8 skip bits, 9 field length, 10 bit order, 12 show partial fields, 14 frame
    // length, 15 frame time-out, 16 frame on SS.
    const std::vector<std::vector<Option>> sets = {
        {},
        {{4, 1}, {5, 1}},
        {{4, 1}, {5, 0}, {9, 5}, {8, 3}},
        {{4, 0}, {5, 1}, {10, 1}, {9, 24}, {7, 700}},
        {{4, 1}, {5, 1}, {8, 5}, {9, 3}, {7, 250}, {12, 0}},
        {{3, 1}, {4, 1}, {5, 1}, {7, 900}, {14, 3}},
        {{6, 1}, {1, 1}, {10, 1}, {15, 1500}, {16, 1}},
    };
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        const Transitions traffic = RandomSpiTraffic(seed, 400);
        for (size_t o = 0; o < sets.size(); ++o) {
            const auto make = [&] {
                std::unique_ptr<Tbaseparser> p = CreateParser(QStringLiteral("SPI"));
                for (const Option &opt : sets[o])
                    SetOptionValues(*p, opt.row, {opt.value});
                return p;
            };
            SCOPED_TRACE(testing::Message() << "seed " << seed << " options " << o);
            ExpectSpansGiveThePerTransitionRecords(make, traffic, 100);
        }
    }
}

// The CAN decoder's span loop takes each field's bits a run at a time and gives the frame
// records at once; over random traffic and option sets, with bit times in whole ticks and not,
// it gives what its per-transition stages give.
TEST(DecoderSpans, CANGivesThePerTransitionRecordsOverRandomTraffic)
{
    struct Set
    {
        int64_t lineBit;            // ticks per bit on the line
        std::vector<uint32_t> rate; // option row 4: number, -, unit
        uint32_t samplePoint, jump, glitch;
        bool invert, details;
    };
    const Set sets[] = {
        {2000, {500, 0, 4}, 50, 8, 5, false, false},
        {2000, {500, 0, 4}, 87, 16, 10, true, true},
        {20, {50, 0, 5}, 50, 8, 5, false, true},
        {20, {49, 0, 5}, 63, 1, 0, false, false}, // 20.4 ticks per bit
        {333, {3, 0, 5}, 50, 8, 5, false, true},  // 333.3 ticks per bit
        {1999, {2, 0, 1}, 5, 16, 0, true, false},
    };
    for (const uint32_t seed : {1u, 2u}) {
        for (size_t o = 0; o < std::size(sets); ++o) {
            const Set &set = sets[o];
            Transitions traffic = RandomCanTraffic(seed, set.lineBit, 60);
            if (set.invert) {
                for (Transition &x : traffic)
                    x.channels ^= 1;
            }
            const auto make = [&] {
                std::unique_ptr<Tbaseparser> p = CreateParser(QStringLiteral("CAN"));
                SetOptionValues(*p, 0, {set.invert ? 1u : 0u, 1, 0});
                SetOptionValues(*p, 1, {set.samplePoint});
                SetOptionValues(*p, 2, {set.jump});
                SetOptionValues(*p, 3, {set.glitch});
                SetOptionValues(*p, 4, {set.rate[0], set.rate[1], set.rate[2]});
                for (const int32_t row : {5, 6, 7})
                    SetOptionValues(*p, row, {set.details ? 1u : 0u});
                return p;
            };
            SCOPED_TRACE(testing::Message() << "seed " << seed << " options " << o);
            ExpectSpansGiveThePerTransitionRecords(make, traffic, 300);
        }
    }
}

// Long spans of I2C traffic decode as the per-transition stages do: traffic in which every run
// changes a line and traffic with runs that change neither, the lines on other channels (one
// beyond the low 32, one inverted, one read from two channels), gaps beyond 32 bits of ticks,
// and spans that cross the decoder's blocks of runs anywhere.
TEST(DecoderSpans, I2CGivesThePerTransitionRecordsOverLongSpans)
{
    struct Case
    {
        const char *name;
        int64_t scl;     // channel the clock is on
        int64_t sda;     // channel the data is on
        int64_t sdaMask; // channels the decoder reads as data
        bool invertScl;
        bool others; // keep the changes on the channel the decoder does not read
        std::vector<std::pair<int32_t, std::vector<uint32_t>>> options;
    };
    const int64_t high = int64_t(1) << 40;
    const Case cases[] = {
        {"lines only", 1, 2, 2, false, false, {{2, {10}}}},
        {"with others", 1, 2, 2, false, true, {{2, {10}}, {9, {1}}}},
        {"high channels", high, 8, 8, false, false, {{2, {0}}, {10, {1}}}},
        {"inverted clock", 1, 2, 2, true, false, {{2, {10}}, {12, {1}}}},
        {"two-channel data", 1, 8, 2 | 8, false, false, {{2, {50}}, {3, {5}}, {9, {2}}}},
    };
    const Transitions plain = RandomI2CTraffic(7, 400);
    for (const Case &c : cases) {
        Transitions traffic;
        for (size_t k = 0; k < plain.size(); ++k) {
            const int64_t ch = plain[k].channels;
            const int64_t out = (((ch & 1) != 0) != c.invertScl ? c.scl : 0) |
                                ((ch & 2) != 0 ? c.sda : 0) | (c.others ? ch & 4 : 0);
            // Every 700th run comes 2^33 ticks later.
            const int64_t time = plain[k].time + (int64_t(k / 700) << 33);
            if (traffic.empty() || traffic.back().channels != out)
                traffic.push_back({time, out});
        }
        const auto make = [&] {
            std::unique_ptr<Tbaseparser> p = CreateParser(QStringLiteral("I2C"));
            SetOptionValues(*p, 0, {c.invertScl ? 1u : 0u, uint32_t(c.scl), uint32_t(c.scl >> 32)});
            SetOptionValues(*p, 1, {0, uint32_t(c.sdaMask), uint32_t(c.sdaMask >> 32)});
            for (const auto &[row, values] : c.options) {
                int32_t i = 0;
                for (uint32_t v : values)
                    p->SetOption(row, i++, v, 2, 0, 2);
            }
            return p;
        };
        const std::vector<Rec> expected = Recs(RunDecoder(*make(), traffic).frames);
        ASSERT_GT(expected.size(), 1000u) << c.name;
        for (const int32_t span : {1000, 1024, 1500, 5000, int32_t(traffic.size())}) {
            SCOPED_TRACE(testing::Message() << c.name << " span " << span);
            EXPECT_EQ(DecodeBySpans(*make(), traffic, span, PARSE_SPAN_RECORDS, false), expected);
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
