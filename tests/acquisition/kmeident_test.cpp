#include "acquisition/kmeident.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kel;

namespace {
// A block with the revision and serial, balanced to a zero sum in byte 0.
void makeBlock(uint8_t (&B)[KMEChipConfigSize], uint8_t Revision, uint64_t Serial)
{
    std::memset(B, 0, sizeof B);
    B[125] = Revision;
    for (int i = 0; i < 6; ++i)
        B[126 + i] = uint8_t(Serial >> (8 * i));
    uint8_t sum = 0;
    for (int i = 1; i < int(KMEChipConfigSize); ++i)
        sum = uint8_t(sum + B[i]);
    B[0] = uint8_t(-sum);
}
} // namespace

TEST(KmeIdent, ChipConfigurationIsCheckedBeforeItsIdentityIsTaken)
{
    uint8_t b[KMEChipConfigSize];
    QString rev;
    uint64_t serial = 1;
    makeBlock(b, 0x0B, 0xA1B2C3D4E5F6ULL);
    EXPECT_TRUE(KMEChipIdentity(b, rev, serial));
    EXPECT_EQ(rev, "0B");
    EXPECT_EQ(serial, 0xA1B2C3D4E5F6ULL);

    b[10] ^= 1; // bad sum
    EXPECT_FALSE(KMEChipIdentity(b, rev, serial));
    EXPECT_EQ(rev, "0");
    EXPECT_EQ(serial, 0u);

    makeBlock(b, 0, 0x1234);
    EXPECT_FALSE(KMEChipIdentity(b, rev, serial));
    makeBlock(b, 0x10, 0);
    EXPECT_FALSE(KMEChipIdentity(b, rev, serial));
    EXPECT_EQ(rev, "10");
}

TEST(KmeIdent, FirmwareVersionText)
{
    EXPECT_EQ(KMEFirmwareText(0x010A), "1.0A");
    EXPECT_EQ(KMEFirmwareText(0x0005), "0.05");
    EXPECT_EQ(KMEFirmwareText(0x1CFF), "1C.FF");
}
