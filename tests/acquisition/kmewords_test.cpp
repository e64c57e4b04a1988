#include "acquisition/kmewords.h"
#include "platform/d3xx/simd3xx.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::d3xx;

namespace {
std::vector<uint32_t> words(const std::vector<uint8_t> &Bytes)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 3 < Bytes.size(); i += 4)
        out.push_back(uint32_t(Bytes[i]) | uint32_t(Bytes[i + 1]) << 8 |
                      uint32_t(Bytes[i + 2]) << 16 | uint32_t(Bytes[i + 3]) << 24);
    return out;
}

// Fails every write to the out pipe and counts the aborts.
class TFailingD3XX : public TSimD3XX
{
public:
    int Aborts = 0;
    FT_STATUS FT_WritePipe(FT_HANDLE, uint8_t, const uint8_t *, uint32_t, uint32_t &) override
    {
        return FT_IO_ERROR;
    }
    FT_STATUS FT_AbortPipe(FT_HANDLE, uint8_t Pipe) override
    {
        Aborts += Pipe == KMEOutPipe;
        return FT_OK;
    }
};

class KmeWordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib.AddDevice("1");
        ASSERT_EQ(lib.FT_Create("1", h), FT_OK);
    }
    TSimD3XX lib;
    FT_HANDLE h = 0;
};
} // namespace

TEST_F(KmeWordsTest, BitSerialWordsOfConfigurationAndLogic)
{
    TKMEWordBuffer buf(lib, h);
    buf.AddConfigWord(0x8000, "CFG - Sendbits ERROR");
    buf.AddLogicByte(0x01, "Sendbits failed: ");
    buf.Flush("CFG - Flush ERROR");
    const std::vector<uint32_t> got = words(lib.Written("1", KMEOutPipe));
    ASSERT_EQ(got.size(), 16u * 4 + 8 * 3);
    EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.begin() + 8),
              (std::vector<uint32_t>{0x40000002, 0xC0000002, 0xC0000002, 0x40000002, 0x00000002,
                                     0x80000002, 0x80000002, 0x00000002}));
    EXPECT_EQ(std::vector<uint32_t>(got.end() - 6, got.end()),
              (std::vector<uint32_t>{0, 0x80000000, 0, 0x40000000, 0xC0000000, 0x40000000}));
}

TEST_F(KmeWordsTest, FullBufferIsWrittenInOnePiece)
{
    TKMEWordBuffer buf(lib, h);
    for (uint32_t i = 0; i < TKMEWordBuffer::Words + 1; ++i)
        buf.Add(i, "full");
    EXPECT_EQ(lib.Written("1", KMEOutPipe).size(), TKMEWordBuffer::Words * 4);
    EXPECT_EQ(buf.Position(), 4u);
    buf.Flush("flush");
    EXPECT_EQ(words(lib.Written("1", KMEOutPipe)).back(), TKMEWordBuffer::Words);
    KMEWriteWord(lib, h, 0x600, "ARM CMD ERROR: ");
    EXPECT_EQ(words(lib.Written("1", KMEOutPipe)).back(), 0x600u);
}

TEST(KmeWords, FailedWriteAbortsThePipeAndNamesTheWrite)
{
    TFailingD3XX lib;
    try {
        KMEWriteWord(lib, 1, 0x200, "RUN CMD ERROR: ");
        FAIL();
    } catch (const EFTDI &e) {
        EXPECT_EQ(e.message(), "RUN CMD ERROR: 4");
    }
    TKMEWordBuffer buf(lib, 1);
    buf.Add(0, "full");
    try {
        buf.Flush("CLEAR CMD ERROR");
        FAIL();
    } catch (const EFTDI &e) {
        EXPECT_EQ(e.message(), "CLEAR CMD ERROR");
    }
    EXPECT_EQ(lib.Aborts, 2);
    EXPECT_EQ(buf.Position(), 0u);
}
