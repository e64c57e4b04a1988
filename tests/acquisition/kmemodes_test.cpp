#include "acquisition/kmemodes.h"

#include <gtest/gtest.h>

using namespace kel;

TEST(KmeModes, GeometryImagesAndFlagsPerModel)
{
    ASSERT_EQ(KMEModes(KME18Id).size(), 3u);
    ASSERT_EQ(KMEModes(KME09Id).size(), 2u);
    EXPECT_TRUE(KMEModes(0x5A3C1007).empty());
    EXPECT_EQ(KMEModelName(KME18Id), "KME18");
    EXPECT_EQ(KMEModelName(KME09Id), "KME09");

    struct Case
    {
        uint32_t Id;
        uint8_t Mode;
        const char *Name;
        uint8_t Pods, PerPod;
        uint32_t Period;
        uint8_t Channels, First, Second, Image;
    } cases[] = {
        {KME18Id, 1, "250 Msps / 18 Channels", 2, 9, 4, 18, 0, 0, 1},
        {KME18Id, 2, "500 Msps / 9 Channels", 1, 9, 2, 9, 1, 0, 2},
        {KME18Id, 3, "1 Gsps / 4 Channels", 1, 4, 1, 4, 0, 1, 3},
        {KME09Id, 1, "500 Msps / 9 Channels", 1, 9, 2, 9, 0, 0, 4},
        {KME09Id, 2, "1 Gsps / 4 Channels", 1, 4, 1, 4, 1, 0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const TKmeMode *m = KMEMode(c.Id, c.Mode);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Name, c.Name);
        EXPECT_EQ(m->Pods, c.Pods);
        EXPECT_EQ(m->ChannelsPerPod, c.PerPod);
        EXPECT_EQ(m->PeriodNum, c.Period);
        EXPECT_EQ(m->Channels, c.Channels);
        EXPECT_EQ(m->FirstFlag, c.First);
        EXPECT_EQ(m->SecondFlag, c.Second);
        EXPECT_EQ(m->Image, c.Image);
    }
    EXPECT_EQ(KMEMode(KME18Id, 0), nullptr);
    EXPECT_EQ(KMEMode(KME09Id, 3), nullptr);
}

TEST(KmeModes, InfoLinesOfAMode)
{
    QStringList lines = {"kept"};
    EXPECT_EQ(KMEInfoLines(KMEMode(KME09Id, 2), lines, 14), 6);
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], "kept");
    EXPECT_TRUE(lines[1].startsWith("Channels:"));
    EXPECT_TRUE(lines[1].endsWith("- 4"));
    EXPECT_EQ(lines[2], " ");
    EXPECT_TRUE(lines[3].endsWith("- 1 Gsps"));
    EXPECT_EQ(lines[5], "Compression:");
    EXPECT_EQ(lines[6], QString(26, '-'));
    EXPECT_EQ(lines[7],
              " Real-time in hardware, Multi-mode, Dynamic cycle-by-cycle mode selection");

    QStringList none;
    EXPECT_EQ(KMEInfoLines(nullptr, none, 14), -1);
    EXPECT_TRUE(none.isEmpty());
}
