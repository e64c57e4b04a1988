#include "decoding/parserman.h"
#include "encoders.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

// Rows outside a decoder's option list, for any configuration version, change nothing (CAN
// keeps the same rows for every version).
TEST(DecoderOptions, RowsADecoderDoesNotHaveAreIgnored)
{
    const Transitions traffic = RandomLineTraffic(3, 600, 9000);
    for (const char *name : {"STATE", "I2C", "SYNC", "ASYNC", "SPI", "I2S", "CAN"}) {
        for (const int32_t cfgVersion : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << name << " version " << cfgVersion);
            const bool sameRows = QLatin1String(name) == QLatin1String("CAN");
            std::unique_ptr<Tbaseparser> plain = CreateParser(QString::fromLatin1(name));
            std::unique_ptr<Tbaseparser> dec = CreateParser(QString::fromLatin1(name));
            ASSERT_TRUE(plain && dec);
            QStringList rows;
            dec->GetSampleOptions(rows, sameRows ? 2 : cfgVersion, 0, 2);
            dec->GetFrameOptions(rows, sameRows ? 2 : cfgVersion, 0, 2);
            for (const int32_t row : {-3, -2, -1, int32_t(rows.size()), int32_t(rows.size()) + 1}) {
                SetOptionValues(*dec, row, {1, 1, 1, 1}, cfgVersion);
            }
            const std::vector<Rec> expected = Recs(RunDecoder(*plain, traffic).frames);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(Recs(RunDecoder(*dec, traffic).frames), expected);
        }
    }
}
