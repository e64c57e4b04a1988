#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/cfgclass.h"
#include "core/channelmodes.h"
#include "core/memutils.h"

#include <QDateTime>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <vector>

using namespace kel;

namespace {

constexpr uint64_t SmallBlock = 2000000; // 250,000 entries per array

class CaptureStore : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetCaptureValues();
        ResetCaptureScale();
        CaptureChannelModes.fill(0);
    }
    void TearDown() override { SetUp(); }

    TLADataBuff &make(uint32_t id = DeviceIdKMCFirst)
    {
        TLADataBuff *buff = data.CreateBuffer(id);
        EXPECT_NE(buff, nullptr);
        return *buff;
    }
    static void fill(TLADataBuff &b, const std::vector<int64_t> &times,
                     const std::vector<int64_t> &states)
    {
        b.Clear();
        for (size_t i = 0; i < times.size(); ++i)
            b.Append(times[i], states[i]);
        b.Count = int32_t(times.size());
    }

    TLAData data{SmallBlock};
};

} // namespace

TEST_F(CaptureStore, CreateBufferPicksTheKindByHardwareId)
{
    EXPECT_NE(dynamic_cast<TLADataKMA *>(data.CreateBuffer(0x5A3C1000)), nullptr);
    EXPECT_NE(dynamic_cast<TLADataKMC *>(data.CreateBuffer(0x5A3C1001)), nullptr);
    EXPECT_NE(dynamic_cast<TLADataKMC *>(data.CreateBuffer(0x5A3C1007)), nullptr);
    EXPECT_NE(dynamic_cast<TLADataKME *>(data.CreateBuffer(0x5A3C1008)), nullptr);
    TLADataBuff *kme = data.CreateBuffer(0x5A3C1009);
    ASSERT_NE(dynamic_cast<TLADataKME *>(kme), nullptr);
    EXPECT_EQ(kme->Capacity(), 0);
    EXPECT_EQ(kme->ReservedSize(), SmallBlock);
    EXPECT_EQ(data.CreateBuffer(0x5A3C100A), nullptr);
    EXPECT_EQ(data.Buffer(), nullptr);
}

TEST_F(CaptureStore, CapacityIsClampedAndRaisedToTheMinimum)
{
    TLADataBuff &b = make();
    EXPECT_EQ(b.SetCapacity(1), 512);
    EXPECT_EQ(b.SearchStep(), 512);
    EXPECT_EQ(b.SetCapacity(1000), 1000);
    EXPECT_EQ(b.SearchStep(), 512);
    EXPECT_EQ(b.SetCapacity(int64_t(1) << 40), int32_t(SmallBlock / 8));
    EXPECT_EQ(b.SetCapacity(0), 0);
    EXPECT_EQ(b.SearchStep(), 0);
    EXPECT_EQ(b.SetCapacity(-5), 0);
}

TEST_F(CaptureStore, LargeCaptureAboveTwoMillionEntries)
{
    TLAData big(17000000);
    TLADataBuff *b = big.CreateBuffer(DeviceIdKMEFirst);
    b->SetCapacity(2000000);
    EXPECT_FALSE(LargeCapture);
    b->SetCapacity(2000001);
    EXPECT_TRUE(LargeCapture);
    b->SetCapacity(0);
    EXPECT_FALSE(LargeCapture);
}

TEST_F(CaptureStore, WithoutReservedMemoryEveryCapacityIsZero)
{
    SetReservationLimit(1000000);
    TLAData none(SmallBlock);
    SetReservationLimit(0);
    TLADataBuff *b = none.CreateBuffer(DeviceIdKMCFirst);
    for (int64_t request : {1, 512, 100000}) {
        EXPECT_EQ(b->SetCapacity(request), 0);
        EXPECT_EQ(b->SearchStep(), 0);
    }
    b->Append(1, 2);
    EXPECT_EQ(b->Cursor, 0);
    EXPECT_EQ(b->GetStateAtCursor(), NoValue);
    b->TouchPages();
    b->FinishCapture(0, 1);
    EXPECT_FALSE(b->Valid);
    EXPECT_EQ(b->Count, 0);
}

TEST_F(CaptureStore, ResizeHooksRunAroundTheChange)
{
    TLADataBuff &b = make();
    std::vector<int32_t> seen;
    b.OnBeforeResize = [&](TLADataBuff &x) { seen.push_back(x.Capacity()); };
    b.OnAfterResize = [&](TLADataBuff &x) { seen.push_back(x.Capacity()); };
    b.SetCapacity(2000);
    b.SetCapacity(600);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 2000, 2000, 600}));
    EXPECT_EQ(b.RingEnd, reinterpret_cast<uint8_t *>(b.Times() + 600));
    EXPECT_EQ(b.RingWritePos, reinterpret_cast<uint8_t *>(b.Times()));
}

TEST_F(CaptureStore, ShrinkKeepsEntriesBelowTheNewCapacityAndClampsTheCount)
{
    TLADataBuff &b = make();
    const int32_t n = 200000; // many pages, so the shrink releases memory
    b.SetCapacity(n);
    b.Clear();
    for (int32_t i = 0; i < n; ++i)
        b.Append(i * 10, i);
    b.FinishCapture(n - 1, n);
    ASSERT_TRUE(b.Valid);

    EXPECT_EQ(b.SetCapacity(700), 700);
    EXPECT_EQ(b.Count, 700);
    EXPECT_EQ(b.Cursor, 700);
    EXPECT_EQ(b.TriggerIndex, 699);
    // Reads stay inside the committed memory (a read of a released page would fault).
    EXPECT_EQ(b.GetState(n - 1), 699);
    EXPECT_EQ(b.IndexOfTime(TimeAfterData), 699);
    EXPECT_EQ(b.GetStateAtCursor(), NoValue);

    b.SetCapacity(n);
    for (int32_t i = 0; i < 700; ++i)
        ASSERT_EQ(b.States()[i], i);
    b.SetCapacity(1);
    EXPECT_EQ(b.Count, 512);
    EXPECT_EQ(b.SetCapacity(0), 0);
    EXPECT_EQ(b.Count, 0);
    EXPECT_FALSE(b.Valid);
}

// Pages of [Block, Block + Bytes) that hold physical memory.
size_t residentPages(const void *Block, uint64_t Bytes)
{
    const uint64_t page = MemoryInfo.PageSize;
    std::vector<unsigned char> in(size_t((Bytes + page - 1) / page));
    if (Bytes == 0 || mincore(const_cast<void *>(Block), Bytes, in.data()) != 0)
        return 0;
    return size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
}

// A store made anew (a project load, another analyser) keeps the memory of the one before, out
// of reach at capacity 0: its first capacity finds the pages it takes in memory (no page faults
// to take them again) and gives back the rest, all of it for a capacity of 0.
TEST_F(CaptureStore, ANewStoreKeepsTheMemoryOfTheOneBeforeForItsFirstCapacity)
{
    constexpr int32_t n = 200000; // 1.6 MB an array
    const uint64_t page = MemoryInfo.PageSize;
    const auto pagesOf = [page](int64_t Entries) {
        return size_t((uint64_t(Entries) * 8 + page - 1) / page);
    };
    struct TCase
    {
        int32_t Next; // the new store's first capacity
        bool Freed;   // the store before was freed first, as a change of analyser does
    };
    for (const TCase c : {TCase{100000, true}, TCase{n, false}, TCase{240000, false},
                          TCase{0, true}, TCase{600, false}}) {
        SCOPED_TRACE(testing::Message() << "next " << c.Next << " freed " << c.Freed);
        TLADataBuff &before = make();
        before.SetCapacity(n);
        for (int32_t i = 0; i < n; ++i)
            before.Times()[i] = before.States()[i] = i;
        if (c.Freed)
            data.FreeBuffer();
        TLADataBuff &b = make(c.Freed ? DeviceIdKMCLast : DeviceIdKMCFirst);
        EXPECT_EQ(b.Capacity(), 0);
        EXPECT_EQ(b.Count, 0);
        EXPECT_FALSE(b.Valid);
        for (const int64_t *block : {data.TimesBlock(), data.StatesBlock()})
            EXPECT_GE(residentPages(block, uint64_t(n) * 8), pagesOf(n));

        EXPECT_EQ(b.SetCapacity(c.Next), c.Next);
        const int64_t taken = std::min(c.Next, n);
        for (const int64_t *block : {data.TimesBlock(), data.StatesBlock()}) {
            EXPECT_EQ(residentPages(block, uint64_t(taken) * 8), pagesOf(taken));
            const uint64_t past = (uint64_t(taken) * 8 + 2 * page) / page * page;
            if (past < uint64_t(n) * 8) {
                EXPECT_EQ(residentPages(reinterpret_cast<const char *>(block) + past,
                                        uint64_t(n) * 8 - past),
                          size_t(0));
            }
        }
        // The new store writes and reads its capacity as any other.
        for (int32_t i = 0; i < c.Next; ++i)
            b.Append(i, -i);
        b.FinishCapture(0, c.Next);
        EXPECT_EQ(b.Count, c.Next);
        if (c.Next > 0) {
            EXPECT_EQ(b.GetState(c.Next - 1), 1 - c.Next);
        }
        b.SetCapacity(0);
    }
}

TEST_F(CaptureStore, AppendStopsAtTheCapacityAndCursorReadsAreBounded)
{
    TLADataBuff &b = make();
    b.SetCapacity(512);
    b.Clear();
    for (int i = 0; i < 600; ++i)
        b.Append(i, i + 1000);
    EXPECT_EQ(b.Cursor, 512);
    EXPECT_EQ(b.GetStateAtCursor(), NoValue);
    EXPECT_EQ(b.GetTimeAtCursor(), NoValue); // count still 0
    b.Count = 512;
    b.Cursor = 511;
    EXPECT_EQ(b.GetTimeAtCursor(), 511);
    EXPECT_EQ(b.CursorTime, 511);
    EXPECT_EQ(b.GetStateAtCursor(), 1511);
    EXPECT_EQ(b.CursorState, 1511);
    b.Cursor = -1;
    EXPECT_EQ(b.GetTimeAtCursor(), NoValue);
    EXPECT_EQ(b.GetStateAtCursor(), NoValue);
}

TEST_F(CaptureStore, TouchPagesZeroesTheFirstWordOfEveryPage)
{
    TLADataBuff &b = make();
    b.SetCapacity(5000);
    const int32_t perPage = int32_t(MemoryInfo.PageSize / 8);
    b.Times()[0] = b.States()[perPage] = -1;
    b.Times()[1] = 7;
    b.TouchPages();
    EXPECT_EQ(b.Times()[0], int64_t(0xFFFFFFFF00000000ull));
    EXPECT_EQ(b.States()[perPage], int64_t(0xFFFFFFFF00000000ull));
    EXPECT_EQ(b.Times()[1], 7);
}

TEST_F(CaptureStore, GetTimeAndGetStateAtTheEnds)
{
    TLADataBuff &b = make();
    b.SetCapacity(512);
    EXPECT_EQ(b.GetTime(3), 0);
    EXPECT_EQ(b.GetState(3), NoValue);
    fill(b, {10, 20, 30}, {1, 2, 3});
    EXPECT_EQ(b.GetTime(-1), 10);
    EXPECT_EQ(b.GetTime(1), 20);
    EXPECT_EQ(b.GetTime(9), 30);
    EXPECT_EQ(b.GetState(-1), NoValue);
    EXPECT_EQ(b.GetState(0), 1);
    EXPECT_EQ(b.GetState(3), 3);
}

TEST_F(CaptureStore, ReadEntryWalksAndWrapsAround)
{
    TLADataBuff &b = make();
    b.SetCapacity(512);
    fill(b, {10, 20}, {1, 2});
    int32_t index = 0;
    int64_t t = 0, s = 0;
    std::vector<int64_t> got;
    for (int k = 0; k < 3; ++k) {
        b.ReadEntry(index, t, s);
        got.push_back(t + s);
    }
    EXPECT_EQ(got, (std::vector<int64_t>{11, 22, 11}));
    EXPECT_EQ(index, 1);
}

TEST_F(CaptureStore, FinishRebasesOnTheTrigger)
{
    for (uint32_t id : {DeviceIdKMCFirst, DeviceIdKMEFirst}) {
        SCOPED_TRACE(id);
        TLADataBuff &b = make(id);
        b.SetCapacity(512);
        b.Clear();
        for (int i = 1; i <= 10; ++i)
            b.Append(i * 100, i);
        int changed = 0;
        b.OnChanged = [&](TLADataBuff &) { ++changed; };
        b.FinishCapture(5, 10);
        EXPECT_EQ(b.GetTime(0), -500);
        EXPECT_EQ(b.GetTime(5), 0);
        EXPECT_EQ(b.GetTime(9), 400);
        EXPECT_EQ(b.FirstTime, -500);
        EXPECT_EQ(b.LastTime, 400);
        EXPECT_EQ(CaptureFirstTime, -500);
        EXPECT_EQ(CaptureLastTime, 400);
        EXPECT_EQ(CaptureSpan, 90); // 900 ticks of 10 per sample
        EXPECT_EQ(b.TriggerIndex, 5);
        EXPECT_EQ(b.Count, 10);
        EXPECT_TRUE(b.Valid);
        EXPECT_EQ(changed, 1);

        b.FinishCapture(0, 1);
        EXPECT_EQ(b.Count, 1);
        EXPECT_FALSE(b.Valid);
        for (int32_t bad : {0, -1, 513}) {
            b.Count = 1;
            b.FinishCapture(0, bad);
            EXPECT_EQ(b.Count, 0);
            EXPECT_EQ(CaptureSpan, 0);
            EXPECT_FALSE(b.Valid);
        }
    }
}

TEST_F(CaptureStore, SpanCountsSamplesOfFractionalTicks)
{
    SamplePeriod = 5;
    TimeScale = 2; // 2.5 ns samples
    TLADataBuff &b = make();
    b.SetCapacity(512);
    fill(b, {0, 11}, {0, 1});
    b.FinishCapture(99, 2); // trigger clamped to the last entry
    EXPECT_EQ(b.TriggerIndex, 1);
    EXPECT_EQ(b.GetTime(0), -11);
    EXPECT_EQ(CaptureSpan, 4); // 11 / 2.5 = 4.4
}

TEST_F(CaptureStore, StoredTimesSpanningTheWholeRangeFinishWithoutOverflow)
{
    // A damaged capture file may hold times from near the minimum to near the maximum.
    SamplePeriod = 10;
    const struct
    {
        uint32_t id;
        int32_t trigger;
    } cases[] = {
        {DeviceIdKMCFirst, 1}, {DeviceIdKMEFirst, 1}, {DeviceIdKMA, 1}, {DeviceIdKMCFirst, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " trigger " << c.trigger);
        TLADataBuff &b = make(c.id);
        b.SetCapacity(512);
        fill(b, {INT64_MIN + 5, 0, INT64_MAX - 5}, {0, 1, 2});
        b.FinishCapture(c.trigger, 3);
        ASSERT_EQ(b.Count, 3);
        EXPECT_EQ(b.GetTime(c.trigger), 0);
        if (c.trigger == 1) {
            EXPECT_NEAR(double(CaptureSpan), 1.8446744073709552e18, 1e4);
        }
    }
}

TEST_F(CaptureStore, ThirdGenerationUploadIsReversed)
{
    TLADataBuff &b = make(DeviceIdKMCFirst);
    b.SetCapacity(512);
    fill(b, {30, 20, 10}, {3, 2, 1});
    b.ConvertRaw();
    EXPECT_EQ(b.GetTime(0), 10);
    EXPECT_EQ(b.GetState(0), 1);
    EXPECT_EQ(b.GetTime(2), 30);
    EXPECT_EQ(b.GetState(2), 3);
}

TEST_F(CaptureStore, FirstGenerationCounterWrapsAndCompaction)
{
    TLADataBuff &b = make(DeviceIdKMA);
    b.SetCapacity(512);
    SamplePeriod = 10;
    fill(b, {100, 200, 0, 50}, {0, 0, 0, 0});
    b.ConvertRaw();
    EXPECT_EQ(b.GetTime(0), 1000);
    EXPECT_EQ(b.GetTime(1), 2000);
    EXPECT_EQ(b.GetTime(2), (int64_t(1) << 18) * 10);
    EXPECT_EQ(b.GetTime(3), ((int64_t(1) << 18) | 50) * 10);

    // States A, A, B, B, B with the trigger at 2: kept are 0, 2 and 4; bits above 17 drop.
    const int64_t A = 0x1, B = 0x2 | (int64_t(1) << 18);
    fill(b, {10, 20, 30, 40, 55}, {A, A, B, B, B});
    b.FinishCapture(2, 5);
    EXPECT_EQ(b.Count, 3);
    EXPECT_EQ(b.TriggerIndex, 1);
    EXPECT_EQ(b.GetTime(0), -20);
    EXPECT_EQ(b.GetTime(1), 0);
    EXPECT_EQ(b.GetTime(2), 25);
    EXPECT_EQ(b.GetState(1), 0x2);
    EXPECT_EQ(b.GetState(2), 0x2);
    EXPECT_EQ(CaptureSpan, 4); // 45 / 10, truncated
    EXPECT_TRUE(b.Valid);

    // A trigger entry that is merged away leaves the trigger inside the kept entries.
    fill(b, {10, 20, 30, 40, 50}, {A, B, B, B, B});
    b.FinishCapture(3, 5);
    EXPECT_EQ(b.Count, 3);
    EXPECT_LT(b.TriggerIndex, b.Count);
}

TEST_F(CaptureStore, FetchDateInMillisecondsSinceTheDateEpoch)
{
    TLADataBuff &b = make();
    b.SetFetchDate(1.5);
    EXPECT_EQ(b.FetchDate, 129600000);
    EXPECT_EQ(CaptureFetchDate, 129600000);
}

TEST_F(CaptureStore, HeaderRoundTrip)
{
    TLADataBuff &b = make();
    b.SetCapacity(1000);
    fill(b, std::vector<int64_t>(700, 0), std::vector<int64_t>(700, 0));
    b.TriggerIndex = 123;
    b.FetchDate = 3900000000000;
    for (int ch = 0; ch < kModeChannels; ++ch)
        CaptureChannelModes[ch] = uint16_t(ch * 1000 + 1);
    const TChannelModes modes = CaptureChannelModes;
    Tcfg cfg;
    b.SaveToCfg(cfg);
    ASSERT_EQ(cfg.Count(), 39);
    EXPECT_EQ(cfg.Lines()[0], QStringLiteral("CHMode0=1"));
    EXPECT_EQ(cfg.Lines()[35], QStringLiteral("CHMode35=35001"));
    EXPECT_EQ(cfg.Lines()[36], QStringLiteral("SampleCount=700"));
    EXPECT_EQ(cfg.Lines()[37], QStringLiteral("TriggerSample=123"));
    EXPECT_EQ(cfg.Lines()[38], QStringLiteral("FetchDate=3900000000000"));

    CaptureChannelModes.fill(0);
    TLADataBuff &c = make(DeviceIdKMEFirst);
    EXPECT_TRUE(c.LoadFromCfg(cfg));
    EXPECT_FALSE(c.Truncated());
    EXPECT_EQ(CaptureChannelModes, modes);
    EXPECT_EQ(c.Count, 700);
    EXPECT_EQ(c.Capacity(), 700);
    EXPECT_EQ(c.TriggerIndex, 123);
    EXPECT_EQ(c.FetchDate, 3900000000000);
    EXPECT_EQ(CaptureFetchDate, 3900000000000);
}

TEST_F(CaptureStore, HeaderDefaultsAndClamps)
{
    TLADataBuff &b = make();
    Tcfg cfg;
    for (int ch = 0; ch < kModeChannels; ++ch)
        if (ch != 7)
            cfg.AddInt64(QStringLiteral("CHMode%1").arg(ch), 0x10000 + 5); // kept to 16 bits
    cfg.AddInt64(QStringLiteral("SampleCount"), 20);
    cfg.AddInt64(QStringLiteral("TriggerSample"), 40);
    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_TRUE(b.LoadFromCfg(cfg));
    EXPECT_EQ(CaptureChannelModes[7], 0xFFFF);
    EXPECT_EQ(CaptureChannelModes[8], 5);
    EXPECT_EQ(b.Count, 20);
    EXPECT_EQ(b.Capacity(), 512);
    EXPECT_EQ(b.TriggerIndex, 19);
    // No fetch date: now, in local time.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    const int64_t expected = epoch.msecsTo(before) + int64_t(before.offsetFromUtc()) * 1000;
    EXPECT_NEAR(double(b.FetchDate), double(expected), 60000.0);
}

TEST_F(CaptureStore, LoadingMoreThanTheMemoryTakesIsReported)
{
    TLADataBuff &b = make();
    Tcfg cfg;
    cfg.AddInt64(QStringLiteral("SampleCount"), 1000000);
    cfg.AddInt64(QStringLiteral("TriggerSample"), 900000);
    EXPECT_FALSE(b.LoadFromCfg(cfg));
    EXPECT_TRUE(b.Truncated());
    EXPECT_EQ(b.Count, int32_t(SmallBlock / 8));
    EXPECT_EQ(b.TriggerIndex, b.Count - 1);

    Tcfg small;
    small.AddInt64(QStringLiteral("SampleCount"), 10);
    EXPECT_TRUE(b.LoadFromCfg(small));
    EXPECT_FALSE(b.Truncated());
}
