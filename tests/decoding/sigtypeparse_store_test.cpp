#include "core/shellglobals.h"
#include "decoding/sigtypeparse_store.h"

#include <gtest/gtest.h>

using namespace kel;

namespace {

struct StoreFixture : testing::Test
{
    void SetUp() override
    {
        store.FormatCount = 4;
        store.Budget = int64_t(1) << 40;
    }
    bool Put(uint8_t type, int64_t time, uint64_t value = 0, uint8_t code = 0)
    {
        return store.Store(TParsedRecord::Make(value, code, type, time), error);
    }
    std::vector<std::pair<int64_t, int>> Flags() const
    {
        std::vector<std::pair<int64_t, int>> out;
        for (int32_t n = 0; n < store.RecordCount; ++n)
            out.emplace_back(store.Record(n).time, store.Record(n).Type());
        return out;
    }

    TParsedStore store;
    QString error;
};

using Seq = std::vector<std::pair<int64_t, int>>;

} // namespace

TEST_F(StoreFixture, IdlesMergeAndFieldsTakeOverIdles)
{
    EXPECT_TRUE(Put(PREC_FRAMEIDLE, 10));
    EXPECT_TRUE(Put(PREC_FIELDIDLE, 10)); // merged into the seed
    EXPECT_EQ(Flags(), (Seq{{10, 3}}));

    EXPECT_TRUE(Put(PREC_FIELD, 10, 0x55, 2)); // replaces the idle and starts frame 0
    EXPECT_EQ(Flags(), (Seq{{10, PRF_FRAMESTART}}));
    EXPECT_EQ(store.Record(0).Value(), 0x55u);
    EXPECT_EQ(store.Record(0).Code(), 2);
    ASSERT_EQ(store.FrameCount, 1);
    EXPECT_EQ(store.FrameRecord(0), 0);

    EXPECT_TRUE(Put(PREC_FRAMEIDLE, 20));
    EXPECT_TRUE(Put(PREC_FIELDIDLE, 30)); // dropped after a frame idle
    EXPECT_TRUE(Put(PREC_FIELD, 40));
    EXPECT_TRUE(Put(PREC_FIELDIDLE, 50));
    EXPECT_TRUE(Put(PREC_FIELDIDLE, 60)); // dropped after a field idle
    EXPECT_TRUE(Put(PREC_FRAMESTART, 70));
    EXPECT_TRUE(Put(PREC_END, 80));
    EXPECT_TRUE(Put(PREC_END, 5)); // earlier than the last record: ignored
    EXPECT_EQ(Flags(), (Seq{{10, 8}, {20, 2}, {40, 4}, {50, 3}, {70, 8}, {80, 0}}));
    EXPECT_EQ(store.Record(5).Code(), PREC_NOFORMAT);
    EXPECT_EQ(store.FrameCount, 2); // the end marker is no frame
    store.Trim();
    EXPECT_EQ(store.RecordStep, 4);
    EXPECT_EQ(store.FrameStep, 2);
}

TEST_F(StoreFixture, BadRecordsEndTheRunWithTheirText)
{
    struct Case
    {
        uint8_t type;
        int64_t time;
        uint8_t code;
        const char *text;
    };
    const Case cases[] = {
        {0x99, 20, 0, "Unknown field type: 153 in field #1"},
        {PREC_FIELD, 20, 4, "Invalid field format number: 4 in field #1"},
        {PREC_FIELDIDLE, 20, 200, "Invalid field format number: 200 in field #1"},
        {PREC_FIELD, 9, 0, "Current time (9) < previous time (10) in field #1"},
        {PREC_FIELD, 10, 0, "Current time (10) = previous time (10) in field #1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        store.Clear();
        error.clear();
        ASSERT_TRUE(Put(PREC_FIELD, 10));
        EXPECT_FALSE(Put(c.type, c.time, 0, c.code));
        EXPECT_EQ(error.toStdString(), c.text);
        EXPECT_EQ(store.RecordCount, 1);
    }
}

TEST_F(StoreFixture, ControlRecordsSetRunRequestsAndAreNotStored)
{
    StopCaptureRequested = DiscardCaptureRequested = KeepCaptureRequested = false;
    for (uint8_t code : {0, 1, 2, 9})
        EXPECT_TRUE(Put(PREC_CONTROL, 1, 0, code));
    EXPECT_TRUE(StopCaptureRequested && DiscardCaptureRequested && KeepCaptureRequested);
    EXPECT_EQ(store.RecordCount, 0);
    StopCaptureRequested = DiscardCaptureRequested = KeepCaptureRequested = false;
}

TEST_F(StoreFixture, ChunksFillTheBudgetAndTrim)
{
    for (int64_t t = 0; t < PSTORE_CHUNK_RECORDS; ++t)
        ASSERT_TRUE(Put(PREC_FIELD, t));
    EXPECT_EQ(store.RecordChunkCount(), 1);
    store.Trim();
    EXPECT_EQ(store.ChunkSize(0), PSTORE_CHUNK_RECORDS);
    EXPECT_EQ(store.RecordStep, PSTORE_CHUNK_RECORDS);

    ASSERT_TRUE(Put(PREC_FIELD, PSTORE_CHUNK_RECORDS));
    EXPECT_EQ(store.RecordChunkCount(), 2);
    store.Trim();
    EXPECT_EQ(store.ChunkSize(1), 1);

    // A budget below one chunk stops the run at the next chunk.
    store.Clear();
    store.Budget = PSTORE_RECORD_CHUNK_BYTES - 1;
    EXPECT_THROW(Put(PREC_FIELD, 1), EParseOutOfMemory);
    // A frame start needs a frame-index chunk as well.
    store.Budget = PSTORE_RECORD_CHUNK_BYTES;
    EXPECT_THROW(Put(PREC_FRAMESTART, 1), EParseOutOfMemory);
    store.Budget = PSTORE_FRAME_CHUNK_BYTES;
    ASSERT_TRUE(Put(PREC_FRAMESTART, 1));
    EXPECT_EQ(store.RecordChunkCount(), 1);
    EXPECT_EQ(store.FrameRecord(0), 0);
}

TEST_F(StoreFixture, PreviewLimitEndsTheRunWithoutError)
{
    store.RecordLimit = 2;
    EXPECT_TRUE(Put(PREC_FIELD, 1));
    EXPECT_TRUE(Put(PREC_FIELD, 2));
    EXPECT_FALSE(Put(PREC_FIELD, 3));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(store.RecordCount, 3);
}
