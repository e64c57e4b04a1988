#include "decoding/parseasync.h"
#include "decoding/parsei2c.h"
#include "decoding/parsestate.h"
#include "encoders.h"

#include <gtest/gtest.h>

#include <random>

using namespace kel;
using namespace kel::test;

namespace {

// The record store's rules for frame-stage output: known types, a code inside the field
// formats, times never going back, and never two field records at one time.
void ExpectStoreAccepts(Tbaseparser &p, const Transitions &list, uint32_t timeScale = 1)
{
    QStringList formats;
    p.GetFieldFormats(formats);
    const std::vector<Rec> out = Recs(RunDecoder(p, list, timeScale).frames);
    ASSERT_FALSE(out.empty());
    const Rec *lastField = nullptr;
    for (size_t i = 0; i < out.size(); ++i) {
        const Rec &r = out[i];
        SCOPED_TRACE(testing::Message() << "record " << i << " " << r);
        const bool field = r.type == PREC_FIELD || r.type == PREC_FRAMESTART;
        EXPECT_TRUE(field || r.type == PREC_FIELDIDLE || r.type == PREC_FRAMEIDLE);
        if (field) {
            EXPECT_LT(r.code, formats.size());
            if (lastField != nullptr) {
                EXPECT_GT(r.time, lastField->time);
            }
            lastField = &r;
        }
        if (i > 0) {
            EXPECT_GE(r.time, out[i - 1].time);
        }
    }
}

} // namespace

TEST(DecoderOutput, RandomTrafficWithEveryIdleShownKeepsTheStoreRules)
{
    std::mt19937 rng(7);
    {
        I2CEncoder e;
        for (int t = 0; t < 40; ++t) {
            e.Start();
            e.Byte(uint8_t(rng()));
            for (int i = int(rng() % 4); i > 0; --i) {
                e.Byte(uint8_t(rng()), rng() % 5 == 0);
            }
            if (rng() % 3 == 0) {
                e.Bit(true); // a byte cut short
            }
            e.Stop();
        }
        TI2Cparser dec;
        for (int row : {10, 12}) {
            SetOptionValues(dec, row, {1});
        }
        SetOptionValues(dec, 9, {1});
        ExpectStoreAccepts(dec, e.Finish());
    }
    {
        UartEncoder e(1e9 / 115200.0, {8, 2, false});
        for (int i = 0; i < 200; ++i) {
            const uint32_t r = rng();
            if (r % 17 == 0) {
                e.Break(12 + r % 5);
            } else {
                e.Char(r & 0xFF, r % 11 == 0 ? 1 : -1, r % 13 != 0);
            }
            e.Idle((r >> 8) % 40 == 0 ? 30 : (r >> 8) % 3);
        }
        TAsyncParser dec;
        SetOptionValues(dec, 4, {2});
        SetOptionValues(dec, 8, {3});
        SetOptionValues(dec, 9, {50000, 0});
        SetOptionValues(dec, 11, {1});
        ExpectStoreAccepts(dec, e.Finish());
    }
    {
        StateEncoder e;
        for (int i = 0; i < 200; ++i) {
            const uint32_t r = rng();
            if (r % 7 == 0) {
                e.Set(0x40, (r >> 4) & 1);
            }
            if (r % 29 == 0) {
                e.Wait(3000);
            }
            e.State(0x3E, int64_t(r) & 0x3E);
        }
        Tstateparser dec;
        SetOptionValues(dec, 1, {0, 0x1E, 0});
        SetOptionValues(dec, 3, {0, 0x40, 0});
        SetOptionValues(dec, 6, {5});
        SetOptionValues(dec, 7, {3});
        SetOptionValues(dec, 8, {1000, 0});
        SetOptionValues(dec, 9, {1});
        SetOptionValues(dec, 10, {1});
        ExpectStoreAccepts(dec, e.Finish());
    }
}

// Time-outs come from project files as any 64-bit nanosecond value; converted to ticks they
// must neither overflow nor, when negative, close fields before what was already output.
TEST(DecoderOutput, TimeOutsOfAnyValueKeepTheStoreRules)
{
    struct Case
    {
        const char *decoder;
        int32_t row;
    };
    const Case cases[] = {{"STATE", 8}, {"ASYNC", 9}, {"SYNC", 11},
                          {"SYNC", 12}, {"SPI", 7},   {"SPI", 15}};
    const Transitions traffic = RandomLineTraffic(11, 400, 12000);
    for (const Case &c : cases) {
        for (const int64_t ns : {INT64_MAX, int64_t(-1), int64_t(-3000), INT64_MIN}) {
            SCOPED_TRACE(testing::Message() << c.decoder << " row " << c.row << " time-out " << ns);
            std::unique_ptr<Tbaseparser> dec = CreateParser(QString::fromLatin1(c.decoder));
            ASSERT_TRUE(dec);
            SetOptionValues(*dec, c.row, {uint32_t(ns), uint32_t(uint64_t(ns) >> 32)});
            ExpectStoreAccepts(*dec, traffic, 2);
        }
    }
}
