#include "acquisition/capturefile.h"
#include "caphistfixture.h"

#include "core/beep.h"
#include "core/utils_bits.h"

#include <QBuffer>
#include <QFile>
#include <random>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

QByteArray packed(int32_t TF, int32_t DF, uint64_t T, uint64_t S, int32_t Block = 3)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TCapFileWriter w(out, Block);
    w.PutRecord(TF, DF, T, S);
    EXPECT_TRUE(w.Flush());
    return out.data();
}

using CaptureFile = CapHistoryFixture;

} // namespace

TEST(CaptureRecords, BitLayout)
{
    // T in the low TF bits, S above, least significant byte first, top bits zero.
    EXPECT_EQ(packed(10, 3, 0x2AB, 0x5), QByteArray::fromHex("ab16"));
    EXPECT_EQ(packed(16, 9, 0x1234, 0x1A5), QByteArray::fromHex("3412a501"));
    EXPECT_EQ(packed(0, 4, 0, 0xF), QByteArray::fromHex("0f"));
    EXPECT_EQ(packed(64, 64, ~0ull, 0x8000000000000001ull),
              QByteArray::fromHex("ffffffffffffffff0100000000000080"));

    QBuffer in;
    in.setData(packed(13, 7, 0x1ABC, 0x55));
    in.open(QIODevice::ReadOnly);
    TCapFileReader r(in, 2);
    uint64_t t = 0, s = 0;
    r.GetRecord(13, 7, t, s);
    EXPECT_EQ(t, 0x1ABCu);
    EXPECT_EQ(s, 0x55u);
    EXPECT_FALSE(r.Short());
    r.GetRecord(13, 7, t, s);
    EXPECT_TRUE(r.Short());
}

TEST(CaptureRecords, WrittenTextAndRecordsReadBackAcrossBlockEnds)
{
    const std::pair<int32_t, int32_t> fields[] = {{34, 6}, {64, 64}, {1, 1}, {60, 4}, {0, 9}};
    for (const int32_t block : {1, 5, 64}) {
        for (const auto &[tf, df] : fields) {
            SCOPED_TRACE(testing::Message() << tf << "+" << df << ", block " << block);
            std::mt19937_64 rng(uint64_t(block * 131 + tf));
            const auto low = [](uint64_t V, int32_t Bits) {
                return Bits >= 64 ? V : V & ((uint64_t(1) << Bits) - 1);
            };
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            TCapFileWriter w(out, block);
            w.PutText("TF=" + QByteArray::number(tf));
            std::vector<std::pair<uint64_t, uint64_t>> put;
            for (int32_t i = 0; i < 200; ++i) {
                put.emplace_back(low(rng(), tf), low(rng(), df));
                w.PutRecord(tf, df, put.back().first, put.back().second);
            }
            w.PutByte(0x5A);
            ASSERT_TRUE(w.Flush());
            ASSERT_EQ(out.data().size(),
                      3 + QByteArray::number(tf).size() + 1 + 200 * CapRecordBytes(tf, df) + 1);

            QBuffer in(&out.buffer());
            in.open(QIODevice::ReadOnly);
            TCapFileReader r(in, 7);
            QByteArray text;
            ASSERT_TRUE(r.GetText(text, 100));
            EXPECT_EQ(text, "TF=" + QByteArray::number(tf));
            for (const auto &[t, st] : put) {
                uint64_t gotT = 0, gotS = 0;
                r.GetRecord(tf, df, gotT, gotS);
                ASSERT_EQ(gotT, t);
                ASSERT_EQ(gotS, st);
            }
            EXPECT_EQ(r.GetByte(), 0x5A);
        }
    }
}

TEST(CaptureRecords, RecordsPutTogetherGiveTheBytesOfRecordsPutOneByOne)
{
    // Field bits above their width, times below the first, records across block ends.
    const std::pair<int32_t, int32_t> fields[] = {{34, 6},  {0, 4},   {64, 0},  {60, 4}, {1, 1},
                                                  {40, 24}, {17, 64}, {64, 64}, {0, 0}};
    std::mt19937_64 rng(11);
    for (const auto &[tf, df] : fields) {
        for (const int32_t block : {1, 7, 64, 4096}) {
            SCOPED_TRACE(testing::Message() << tf << "+" << df << ", block " << block);
            const int32_t n = 500;
            const uint64_t first = rng();
            std::vector<int64_t> times;
            std::vector<uint64_t> states;
            for (int32_t i = 0; i < n; ++i) {
                times.push_back(int64_t(rng()));
                states.push_back(rng());
            }
            QBuffer one, together;
            one.open(QIODevice::WriteOnly);
            together.open(QIODevice::WriteOnly);
            TCapFileWriter a(one, block), b(together, block);
            a.PutText("x");
            b.PutText("x");
            for (int32_t i = 0; i < n; ++i)
                a.PutRecord(tf, df, uint64_t(times[size_t(i)]) - first, states[size_t(i)]);
            b.PutRecords(tf, df, 3, times.data(), first, states.data());
            b.PutRecords(tf, df, n - 3, times.data() + 3, first, states.data() + 3);
            ASSERT_TRUE(a.Flush());
            ASSERT_TRUE(b.Flush());
            EXPECT_EQ(together.data(), one.data());
        }
    }
}

TEST(CaptureRecords, BlockReadsGiveWhatRecordReadsGive)
{
    // Every record width, records across block ends, and a file whose last record is cut.
    const std::pair<int32_t, int32_t> fields[] = {{0, 4},  {3, 5},   {10, 3},  {34, 6},  {40, 24},
                                                  {64, 0}, {60, 12}, {64, 64}, {17, 64}, {1, 1}};
    std::mt19937_64 rng(3);
    for (const auto &[tf, df] : fields) {
        for (const int32_t block : {1, 7, 4096}) {
            SCOPED_TRACE(testing::Message() << tf << "+" << df << ", block " << block);
            const int32_t n = 300;
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            TCapFileWriter w(out, 64);
            for (int32_t i = 0; i < n; ++i)
                w.PutRecord(tf, df, rng(), rng());
            ASSERT_TRUE(w.Flush());
            const QByteArray bytes = out.data().chopped(1);

            std::vector<uint64_t> wantT, wantS;
            QBuffer one(const_cast<QByteArray *>(&bytes));
            one.open(QIODevice::ReadOnly);
            TCapFileReader byRecord(one, block);
            for (;;) {
                uint64_t t = 0, s = 0;
                byRecord.GetRecord(tf, df, t, s);
                if (byRecord.Short())
                    break;
                wantT.push_back(t);
                wantS.push_back(s);
            }
            ASSERT_EQ(wantT.size(), size_t(n - 1));

            QBuffer many(const_cast<QByteArray *>(&bytes));
            many.open(QIODevice::ReadOnly);
            TCapFileReader byBlock(many, block);
            std::vector<int64_t> times(size_t(n), -1), states(size_t(n), -1);
            int32_t got = byBlock.GetRecords(tf, df, 100, times.data(), states.data());
            ASSERT_EQ(got, 100);
            EXPECT_EQ(byBlock.Position(), 100 * CapRecordBytes(tf, df));
            got += byBlock.GetRecords(tf, df, n - 100, times.data() + 100, states.data() + 100);
            EXPECT_TRUE(byBlock.Short());
            ASSERT_EQ(size_t(got), wantT.size());
            for (int32_t i = 0; i < got; ++i) {
                ASSERT_EQ(uint64_t(times[size_t(i)]), wantT[size_t(i)]) << i;
                ASSERT_EQ(uint64_t(states[size_t(i)]), wantS[size_t(i)]) << i;
            }
        }
    }
}

TEST_F(CaptureFile, FileStartsWithTheTextPart)
{
    Capture(3, 1);
    Mask = 0x5;
    ASSERT_FALSE(Save());
    QFile f(FileOf(1));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const int32_t tf = SignificantBits(buff->GetTime(2) - buff->GetTime(0));
    const QByteArray nul(1, '\0');
    const QByteArray head = "Cmask=5" + nul + "TF=" + QByteArray::number(tf) + nul + "DF=2" + nul +
                            "[LABuffer]" + nul + "CHMode0=";
    EXPECT_TRUE(bytes.startsWith(head));
    EXPECT_TRUE(bytes.contains(nul + "SampleCount=3" + nul));
    const qsizetype end = bytes.indexOf(QByteArray("\0\0", 2));
    ASSERT_GT(end, 0);
    EXPECT_EQ(bytes.size() - (end + 2), 3 * CapRecordBytes(tf, 2));
}

TEST_F(CaptureFile, RoundTripsCapturesExactly)
{
    struct Case
    {
        int64_t mask;
        int64_t maxStep;
    } cases[] = {{0x1, 3},
                 {0x5, 1000},
                 {0xFFFF, 1 << 20},
                 {int64_t(0x8000000000000001ull), int64_t(1) << 40},
                 {-1, int64_t(1) << 50}};
    int64_t id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask);
        Mask = c.mask;
        Capture(2000, uint64_t(c.maxStep), c.maxStep);
        std::vector<int64_t> times, states;
        for (int32_t i = 0; i < buff->Count; ++i) {
            times.push_back(buff->GetTime(i));
            states.push_back(buff->GetState(i) & c.mask);
        }
        const int32_t trigger = buff->TriggerIndex;
        ASSERT_FALSE(Save());
        ++id;
        Capture(600, 99);
        ASSERT_TRUE(man.LoadCapture(false, id));
        ASSERT_EQ(buff->Count, int32_t(times.size()));
        EXPECT_EQ(buff->TriggerIndex, trigger);
        for (int32_t i = 0; i < buff->Count; ++i) {
            ASSERT_EQ(buff->GetTime(i), times[size_t(i)]) << i;
            ASSERT_EQ(buff->GetState(i), states[size_t(i)]) << i;
        }
        EXPECT_EQ(man.CurrentId, id);
        EXPECT_EQ(man.Position, id);
        EXPECT_TRUE(buff->Valid);
        EXPECT_TRUE(CaptureDataValid);
    }
    EXPECT_TRUE(status.Messages.isEmpty());
}

TEST_F(CaptureFile, ACaptureLargerThanTheStoreIsCutAndTheUserTold)
{
    // The smallest store holds 250,000 entries.
    constexpr int32_t entries = 250100;
    Capture(entries, 7, 3);
    std::vector<int64_t> times;
    for (int32_t i = 0; i < buff->Count; ++i)
        times.push_back(buff->GetTime(i));
    ASSERT_FALSE(Save());

    TLAData small(2000000);
    TLADataBuff *smallBuff = small.CreateBuffer(DeviceIdKMCFirst);
    const int32_t capacity = smallBuff->SetCapacity(entries);
    ASSERT_GT(capacity, 1);
    ASSERT_LT(capacity, entries);
    man.CaptureData = &small;
    ASSERT_TRUE(man.LoadCapture(false, 1));
    EXPECT_EQ(smallBuff->Count, capacity);
    EXPECT_EQ(smallBuff->GetTime(capacity - 1) - smallBuff->GetTime(0),
              times[size_t(capacity - 1)] - times[0]);
    ASSERT_EQ(status.Messages.size(), 1);
    EXPECT_EQ(status.Messages[0],
              "Capture too large for the memory: \r" + FileOf(1) +
                  QString("\r\rOnly the first %1 of %2 transitions were loaded.")
                      .arg(capacity)
                      .arg(entries));

    // A capture that fits says nothing.
    man.CaptureData = &data;
    ASSERT_TRUE(man.LoadCapture(false, 1));
    EXPECT_EQ(buff->Count, entries);
    EXPECT_EQ(status.Messages.size(), 1);
}

TEST_F(CaptureFile, MaskZeroKeepsTheHeaderOnly)
{
    Mask = 0;
    Capture(100, 4);
    ASSERT_FALSE(Save());
    ASSERT_TRUE(man.LoadCapture(false, 1));
    EXPECT_EQ(buff->Count, 0);
    EXPECT_FALSE(buff->Valid);
}

TEST_F(CaptureFile, DamagedFilesAreRefusedAndTheStoreKept)
{
    Capture(1000, 5);
    ASSERT_FALSE(Save());
    const QString path = FileOf(1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray whole = f.readAll();
    f.close();

    const QByteArray cases[] = {
        whole.left(whole.size() - 3),                // truncated records
        whole.left(40),                              // truncated text part
        QByteArray("Cmask=zz\0TF=1\0DF=1\0\0", 21),  // not a number
        QByteArray("Cmask=1\0TF=200\0DF=1\0\0", 21), // impossible width
        QByteArray("Cmask=1\0TF=1\0DF=1\0[LABuffer]\0SampleCount=q\0\0", 45),
        QByteArray(100000, 'A'), // no text lines at all
        // Records the header cannot describe: an empty capture would be shown.
        QByteArray(whole).replace("DF=8", "DF=0"),
        QByteArray(whole).replace("SampleCount=1000", "SampleCount=-1000"),
    };
    Capture(700, 6);
    const int64_t t5 = buff->GetTime(5);
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.left(20).toStdString());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        status.Messages.clear();
        EXPECT_FALSE(man.LoadCapture(false, 1));
        ASSERT_EQ(status.Messages.size(), 1);
        EXPECT_TRUE(status.Messages[0].startsWith("Error reading from: \r" + path));
        EXPECT_EQ(buff->Count, 700);
        EXPECT_EQ(buff->GetTime(5), t5);
    }
}

TEST_F(CaptureFile, DiscardedCaptureNeverChangesTheIndex)
{
    Capture(100, 7);
    ASSERT_FALSE(Save());
    Capture(50, 8);
    ASSERT_FALSE(Save(false));
    EXPECT_TRUE(QFile::exists(FileOf(-1)));
    EXPECT_EQ(man.DB.StoredCount, 1);
    EXPECT_EQ(man.LastId, 1);
    EXPECT_TRUE(man.Veto);
    EXPECT_TRUE(man.DiscardExists);
    ASSERT_TRUE(man.LoadCapture(false, 1));
    EXPECT_EQ(buff->Count, 100);
    ASSERT_TRUE(man.LoadCapture(false, -1));
    EXPECT_EQ(buff->Count, 50);
    EXPECT_TRUE(man.Veto);
    EXPECT_EQ(man.Position, 1);
}

TEST_F(CaptureFile, FailedSaveLeavesIndexAndIdsAlone)
{
    Capture(100, 9);
    ASSERT_FALSE(Save());
    ASSERT_TRUE(QDir().mkpath(FileOf(2))); // a folder where the next file should go
    Capture(100, 10);
    EXPECT_TRUE(Save());
    EXPECT_EQ(man.DB.StoredCount, 1);
    EXPECT_EQ(man.LastId, 1);
    EXPECT_EQ(man.CurrentId, 1);
    ASSERT_EQ(status.Messages.size(), 1);
    EXPECT_TRUE(status.Messages[0].startsWith("Error Saving Capture File: \r" + FileOf(2)));
}

TEST_F(CaptureFile, LoadingTheDisplayedCaptureAgainBeeps)
{
    int beeps = 0;
    SetBeepHandler([&beeps] { ++beeps; });
    Capture(100, 11);
    ASSERT_FALSE(Save());
    EXPECT_TRUE(man.LoadCapture(true, 1));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(buff->Count, 100);
    SetBeepHandler({});
}
