/*
 * Tests the writing and reading of project files against a golden file, streams built by hand and
 * damaged copies. A file is a run of NUL-ended text lines, header first and then named sections,
 * closed by an empty line and followed by binary capture records. The fixture writes in that order
 * and commits; reading takes the text first, loads the LABuffer section into store for its count
 * and trigger, and then restores the records. The tests of a fixture share no capture, but within
 * a test both directions use the same store, so it is filled or cleared before use.
 */
#include "app/projectcapture.h"
#include "app/projectfile.h"
#include "common/test_main.h"
#include "core/LAData.h"
#include "core/utils_bits.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace kel::test {

namespace {

// Channels 0 to 8 and 31, ten bits in all. It equals the three signal masks of the SigMan section
// together: 1 + 510 + 2147483648 = 2147484159, the Cmask in the golden header.
constexpr int64_t SmallMask = 0x1FF | (int64_t(1) << 31);

// One named section with its lines in file order; used both to write the small project and to
// check what was read.
struct TSection
{
    QString Name;
    QStringList Lines;
};

// The sections of tests/data/project/small.kmdat.
std::vector<TSection> smallSections()
{
    QStringList labuffer;
    for (int ch = 0; ch < 36; ++ch)
        labuffer << QStringLiteral("CHMode%1=65535").arg(ch);
    labuffer << "SampleCount=4"
             << "TriggerSample=1"
             << "FetchDate=45000000";
    // The order is that of the golden file and must stay so: the writer's output is compared byte
    // for byte, and one test takes Markers by its index 5.
    return {
        {"Linkman1", {"CT=0", "AMI=1"}},
        {"Linkman2", {"CT=250", "AMI=0"}},
        {"Linkman3", {"CT=0", "AMI=0"}},
        {"Linkman4", {"CT=0", "AMI=0"}},
        {"SigMan",
         {"TRGMODE=0", "WF0name=CLK", "WF0bitmask=1", "WF1name=Bus", "WF1bitmask=510",
          QString::fromUtf8("WF2name=Ch 32 \u00b5s"), "WF2bitmask=2147483648"}},
        {"Markers", {"Count=2", "M0time=-40", "M1time=40"}},
        {"Wavegrid1", {"ZoomIndex=10", "centertime=0"}},
        {"Wavegrid2", {"ZoomIndex=12", "centertime=500"}},
        {"LABuffer", labuffer},
    };
}

Tcfg cfgOf(const QStringList &Lines)
{
    Tcfg cfg;
    for (const QString &l : Lines)
        cfg.AddLine(l);
    return cfg;
}

// Gives an empty array when the file cannot be opened, so callers that compare against the golden
// file should first check that it is not empty.
QByteArray readAll(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A literal with its NUL bytes.
template <size_t N> QByteArray bytesOf(const char (&Text)[N])
{
    // N counts the literal's closing NUL, which is dropped here. The plain const char *
    // constructor would stop at the first NUL inside the text.
    return QByteArray(Text, N - 1);
}

// Opening with WriteOnly empties an existing file first, so no old bytes stay behind the new ones.
void writeAll(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

class ProjectFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Brings the capture globals back to their defaults before the buffer is made, so that one
        // test's settings do not reach the next.
        ResetCaptureValues();
        store = data.CreateBuffer(DeviceIdKMCFirst);
        store->SetCapacity(1024);
    }

    // The capture of small.kmdat: trigger at entry 1.
    void fillSmallCapture()
    {
        store->Clear();
        // The span is 69995 - (-5) = 70000, above 65535 and below 131072, so times need 17 bits.
        // With ten channel bits a record has 27 bits and takes 4 bytes.
        const int64_t times[] = {-5, 0, 995, 69995};
        const int64_t states[] = {0x1, 0x80000003, 0x1FF, 0x80000100};
        for (int i = 0; i < 4; ++i)
            store->Append(times[i], states[i]);
        store->FinishCapture(1, 4);
    }

    // Writes the whole small project from what store holds now. The writer is gone when the path
    // is returned, so the caller can read the finished file.
    QString writeSmall(const QString &Name, int32_t BlockBytes, bool Durable = true)
    {
        const QString path = dir.filePath(Name);
        TProjectFileWriter w(BlockBytes);
        QString error;
        EXPECT_TRUE(w.Open(path, error, Durable)) << error.toStdString();
        // The fields are worked out before the header is written, because the header carries them
        // and the records after it must be packed with the same mask and widths.
        const TCaptureFields fields = TCaptureFields::For(store, SmallMask);
        w.WriteHeader(TProjectHeader::ForProject(DeviceIdKMCFirst, 1, fields));
        for (const TSection &s : smallSections())
            w.WriteSection(s.Name, cfgOf(s.Lines));
        // The empty line tells the reader where text ends, so it has to stand between the last
        // section and the first record.
        w.WriteSeparator();
        EXPECT_TRUE(EmbedCapture(w.Output(), store, fields));
        EXPECT_TRUE(w.Commit(error)) << error.toStdString();
        return path;
    }

    // Reads Path's text and capture; the restore result.
    TCaptureRestore readProject(const QString &Path, TProjectFileReader &r, QString &error)
    {
        EXPECT_TRUE(r.Open(Path, error));
        // Reading the text also takes the input past the separator, which leaves it at the first
        // record for RestoreCapture.
        r.ReadText();
        const Tcfg header = r.Section("LABuffer");
        // Loading LABuffer sets the Count and TriggerIndex that are handed to RestoreCapture
        // below; without it the restore would not know how many records to expect.
        store->LoadFromCfg(header);
        return RestoreCapture(r.Input(), *store, r.Layout(), r.Fields(), store->Count,
                              store->TriggerIndex, error);
    }

    QTemporaryDir dir;
    TLAData data{uint64_t(1) << 22};
    TLADataBuff *store = nullptr;
};

} // namespace

// Also a file that is not durable (written in place) over a longer one.
TEST_F(ProjectFileTest, WriterMatchesTheGoldenBytesWhateverTheBlockSize)
{
    fillSmallCapture();
    const QByteArray golden = readAll(dataPath("project/small.kmdat"));
    // Without this a missing golden file would read as empty and could be taken for a match.
    ASSERT_FALSE(golden.isEmpty());
    // Blocks of 7 bytes and 1 byte make lines and records straddle the writer's block ends, which
    // must not change a byte of the file.
    for (const bool durable : {true, false})
        for (int32_t block : {ProjectBlockBytes, 7, 1}) {
            const QString name = QStringLiteral("b%1-%2.kmdat").arg(block).arg(durable);
            QFile longer(dir.filePath(name));
            ASSERT_TRUE(longer.open(QIODevice::WriteOnly));
            // The old content is three times as long, so a write in place that did not cut the
            // file off would leave x bytes at its end.
            longer.write(QByteArray(golden.size() * 3, 'x'));
            longer.close();
            EXPECT_EQ(readAll(writeSmall(name, block, durable)), golden)
                << "block " << block << " durable " << durable;
        }
}

TEST_F(ProjectFileTest, ReaderRestoresTheGoldenProjectSectionBySection)
{
    // A block of 5 bytes is no multiple of the 4-byte records, so records lie across two reads.
    for (int32_t block : {ProjectBlockBytes, 5}) {
        TProjectFileReader r(block);
        QString error;
        ASSERT_EQ(readProject(dataPath("project/small.kmdat"), r, error), TCaptureRestore::Restored)
            << error.toStdString();
        EXPECT_EQ(r.Product(), "$5A3C1001");
        EXPECT_EQ(ProductRefusal(r.Product()), QString());
        EXPECT_EQ(r.Format(), 6);
        EXPECT_EQ(r.HeaderText("smode", "$01"), "$01");
        EXPECT_EQ(r.Fields().Cmask, SmallMask);
        EXPECT_EQ(r.Fields().TF, 17);
        EXPECT_EQ(r.Fields().DF, 10);
        for (const TSection &s : smallSections())
            EXPECT_EQ(r.Section(s.Name).Lines(), s.Lines) << s.Name.toStdString();
        // A section that the file does not have comes back empty and is no error.
        EXPECT_EQ(r.Section("Searches").Count(), 0);
        EXPECT_TRUE(r.Input().AtEnd());

        ASSERT_EQ(store->Count, 4);
        EXPECT_TRUE(store->Valid);
        EXPECT_EQ(store->TriggerIndex, 1);
        // The file counts time from the first entry: 0, 5, 1000, 70000. Taking off the trigger's 5
        // gives back the negative time before it.
        const int64_t times[] = {-5, 0, 995, 69995};
        const int64_t states[] = {0x1, 0x80000003, 0x1FF, 0x80000100};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(store->GetTime(i), times[i]);
            EXPECT_EQ(store->GetState(i), states[i]);
        }
    }
}

TEST_F(ProjectFileTest, PackedRecordsRoundTripForEveryFieldWidth)
{
    struct TCase
    {
        int32_t TF;
        int64_t Cmask;
        int32_t Bytes;
    };
    // The time bits come first, then the bits of the masked channels, rounded up to whole bytes.
    // For TF 20 and mask 0x1FF that is 20 + 9 = 29 bits, or 4 bytes; the third byte holds the last
    // four time bits and the first four channel bits.
    const TCase cases[] = {
        {8, 0xFF, 2},                           // r = 0: no shared byte
        {16, 0x7, 3},                           // state on a byte boundary
        {20, 0x1FF, 4},                         // 2 time, shared, 1 state byte
        {20, 0xF, 3},                           // state fits in the shared byte
        {1, 0x1, 1},                            // one bit each
        {7, 0x1, 1},                            // shared byte exactly full
        {17, SmallMask, 4},                     // channel 32 (bit 31)
        {33, int64_t(0xFFFFFFFF), 9},           // 4 time, shared, 4 state bytes
        {63, int64_t(1) << 63, 8},              // bit 63
        {64, -1, 16},                           // full widths
        {5, int64_t(0x8000000000000001ULL), 1}, // bits 0 and 63 in the shared byte
    };
    for (const TCase &c : cases) {
        TCaptureFields f{c.Cmask, c.TF, CountBits(c.Cmask)};
        ASSERT_TRUE(f.Valid());
        EXPECT_EQ(f.RecordBytes(), c.Bytes) << "TF " << c.TF << " mask " << c.Cmask;
        // A shift by 64 is undefined in C++, so the full width gets its own branch.
        const uint64_t maxTime = c.TF == 64 ? ~uint64_t(0) : (uint64_t(1) << c.TF) - 1;
        // A third of the largest time gives alternating bits, 0x55 for TF 8 and 0x2A for TF 7,
        // which shows up swapped or lost bits that all zeros or all ones would hide.
        for (uint64_t t : {uint64_t(0), maxTime, maxTime / 3})
            for (int64_t state : {int64_t(0), int64_t(-1), int64_t(0x5555555555555555)}) {
                // One byte more than the record needs, filled with 0xEE, to notice a write past
                // the record's end.
                std::vector<uint8_t> rec(size_t(f.RecordBytes()) + 1, 0xEE);
                PackCaptureRecord(f, t, state, rec.data());
                EXPECT_EQ(rec.back(), 0xEE) << "record overruns its length";
                uint64_t t2 = 0;
                int64_t s2 = 0;
                UnpackCaptureRecord(f, rec.data(), t2, s2);
                EXPECT_EQ(t2, t) << "TF " << c.TF;
                // Channels outside the mask are not stored and read back as 0.
                EXPECT_EQ(s2, state & c.Cmask) << "TF " << c.TF << " mask " << c.Cmask;
            }
    }
}

// Restores of captures longer than a read chunk give what was embedded, for masks of
// neighbouring channels (low, shifted, all) and scattered ones; a time out of order is found
// at its record also just after a chunk's end. Records of every size up to a word on
// neighbouring channels are split four at a time and one at a time; with small input blocks a
// record lies across two reads and the time before a block is carried into its check.
TEST_F(ProjectFileTest, RestoredCapturesGiveWhatWasEmbedded)
{
    constexpr int32_t n = 20000;
    store->SetCapacity(n);
    const std::pair<int32_t, int64_t> cases[] = {{20, 0x1FF},
                                                 {12, 0xF0},
                                                 {33, int64_t(0xFFFFFFFF)},
                                                 {24, 0x0F0F},
                                                 {17, (int64_t(1) << 31) | 1},
                                                 {5, int64_t(0x8000000000000001ULL)},
                                                 {62, -1},
                                                 {5, 0x6},
                                                 {14, 0x3F00},
                                                 {30, 0x3FF},
                                                 {40, 0xFF00},
                                                 {50, 0x3F},
                                                 {40, int64_t(0xFFFFFF0000000000ULL)}};
    // A fixed seed gives the same states on each run, so a failure can be repeated.
    std::mt19937_64 rng(5);
    // The split mode is a global that the loops change; its first value is kept to be put back.
    const bool vectors = CaptureVectorSplit;
    for (const auto &[tf, cmask] : cases)
        for (const bool vector : {true, false})
            for (const int32_t block : {ProjectBlockBytes, 4096})
                for (const int32_t disorder : {-1, 8192, 12345, 12347}) {
                    SCOPED_TRACE(testing::Message()
                                 << "TF " << tf << " mask " << cmask << " disorder " << disorder
                                 << " vector " << vector << " block " << block);
                    CaptureVectorSplit = vector;
                    const int64_t maxTime = int64_t((uint64_t(1) << tf) - 1);
                    std::vector<int64_t> times, states;
                    store->Clear();
                    for (int32_t i = 0; i < n; ++i) {
                        // The product can pass 64 bits, as with 19999 * (2^62 - 1), hence the
                        // wider type. With TF 5 the times run only from 0 to 30 over 20000
                        // entries, so equal neighbours are common and must be accepted.
                        times.push_back(int64_t(__int128(i) * maxTime / n));
                        states.push_back(int64_t(rng()));
                        store->Append(times.back(), states.back());
                    }
                    store->FinishCapture(n / 2, n);
                    // Built by hand and not from the capture, so the mask and time width are the
                    // ones of the case whatever the random states hold.
                    const TCaptureFields f{cmask, tf, CountBits(cmask)};
                    QBuffer buf;
                    buf.open(QIODevice::WriteOnly);
                    TProjectOutput out(buf);
                    ASSERT_TRUE(EmbedCapture(out, store, f));
                    // Output still held in the block reaches the buffer here; the bytes copied
                    // next would otherwise be incomplete.
                    out.Flush();
                    QByteArray bytes = buf.data();
                    if (disorder >= 0) // the record gets the time of the one before less one
                        PackCaptureRecord(f, uint64_t(times[size_t(disorder) - 1] - 1), 0,
                                          reinterpret_cast<uint8_t *>(bytes.data()) +
                                              disorder * f.RecordBytes());

                    QBuffer in(&bytes);
                    in.open(QIODevice::ReadOnly);
                    TProjectInput input(in, block);
                    QString error;
                    const TCaptureRestore got =
                        RestoreCapture(input, *store, TCaptureLayout::Packed, f, n, n / 2, error);
                    // Put back before the checks, because a failing ASSERT leaves the test at
                    // once.
                    CaptureVectorSplit = vectors;
                    if (disorder >= 0) {
                        EXPECT_EQ(got, TCaptureRestore::Refused);
                        // The blank after the number keeps a longer record number with the same
                        // first digits from matching.
                        EXPECT_TRUE(error.contains(QStringLiteral("record %1 ").arg(disorder)))
                            << error.toStdString();
                        continue;
                    }
                    ASSERT_EQ(got, TCaptureRestore::Restored) << error.toStdString();
                    ASSERT_EQ(store->Count, n);
                    for (int32_t i = 0; i < n; ++i) {
                        // Restored times are relative to the trigger at n / 2, while the embedded
                        // ones start at 0, so both are compared as distances from their first
                        // entry.
                        ASSERT_EQ(store->GetTime(i) - store->GetTime(0), times[size_t(i)]) << i;
                        ASSERT_EQ(store->GetState(i), states[size_t(i)] & cmask) << i;
                    }
                }
}

// Every read lands at its file offset's place in a cache line (the kernel's copy to another
// place runs far slower), whatever the block size and where the text ends; the units taken
// after the text are the file's bytes, also where a unit lies across two reads.
TEST_F(ProjectFileTest, InputReadsLandAtTheirFileOffsetsPlaceInACacheLine)
{
    // Notes for each read how far the target address and the file offset differ modulo 64. A 0
    // means that both have the same place in a cache line.
    class TRecordingBuffer : public QBuffer
    {
    public:
        using QBuffer::QBuffer;
        std::vector<uintptr_t> Places;

    protected:
        qint64 readData(char *Data, qint64 Max) override
        {
            Places.push_back((reinterpret_cast<uintptr_t>(Data) - uintptr_t(FOffset)) % 64);
            const qint64 n = QBuffer::readData(Data, Max);
            // A failed read returns -1 and must not move the offset back.
            FOffset += std::max<qint64>(n, 0);
            return n;
        }

    private:
        qint64 FOffset = 0;
    };
    std::mt19937 rng(3);
    // 300001 is one more than a multiple of both 5 and 16, so either unit leaves one byte that
    // does not fill a unit.
    QByteArray records(300001, Qt::Uninitialized);
    for (char &c : records)
        c = char(rng());
    for (const int32_t block : {ProjectBlockBytes, 4096, 1000, 7})
        for (const int32_t unit : {5, 16}) {
            SCOPED_TRACE(testing::Message() << "block " << block << " unit " << unit);
            // The text takes 8 + 1 + 1 = 10 bytes, so the records start at an offset that is on no
            // cache line boundary.
            QByteArray bytes = QByteArray("Format=6") + '\0' + '\0' + records;
            TRecordingBuffer in(&bytes);
            // Without Unbuffered, QIODevice could read into a buffer of its own, and the places
            // noted would be that buffer's and not those of the input.
            in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            TProjectInput input(in, block);
            EXPECT_EQ(input.ReadLine(), "Format=6");
            EXPECT_EQ(input.ReadLine(), "");
            QByteArray taken;
            int64_t got = 0;
            // Take gives whole units up to the asked length and a null pointer once less than a
            // unit is left. The bytes are copied out before the next call.
            while (const uint8_t *p = input.Take(65536, unit, got)) {
                ASSERT_EQ(got % unit, 0);
                taken.append(reinterpret_cast<const char *>(p), qsizetype(got));
            }
            EXPECT_EQ(taken, records.left(records.size() / unit * unit));
            EXPECT_EQ(input.BytesLeft(), records.size() % unit);
            ASSERT_GT(in.Places.size(), size_t(1));
            EXPECT_EQ(std::count(in.Places.begin(), in.Places.end(), uintptr_t(0)),
                      qsizetype(in.Places.size()));
        }
}

TEST_F(ProjectFileTest, FieldsKeepEveryChannelHighInTheCaptureWhatTheSignalsCover)
{
    fillSmallCapture();
    // The channels that are high somewhere in the small capture: its four states combined by OR
    // give 0x800001FF.
    constexpr int64_t high = 0x1FF | (int64_t(1) << 31);
    constexpr int64_t neverHigh = int64_t(1) << 35;
    struct TCase
    {
        int64_t Used;
        int64_t Cmask;
    };
    // The stored mask is the signals' mask combined with the channels that are high in the
    // capture, so data without a signal is not lost when the project is saved.
    const TCase cases[] = {
        {0, high},                     // no signal at all
        {0x1, high},                   // a signal on one channel only
        {neverHigh, high | neverHigh}, // a covered channel is kept though always low
    };
    for (const TCase &c : cases) {
        const TCaptureFields f = TCaptureFields::For(store, c.Used);
        EXPECT_EQ(f.Cmask, c.Cmask) << "used " << c.Used;
        EXPECT_EQ(f.DF, CountBits(c.Cmask)) << "used " << c.Used;

        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        TProjectOutput out(buf);
        EXPECT_TRUE(EmbedCapture(out, store, f));
        out.Flush();
        for (int i = 0; i < store->Count; ++i) {
            uint64_t t = 0;
            int64_t state = 0;
            UnpackCaptureRecord(
                f, reinterpret_cast<const uint8_t *>(buf.data().constData()) + i * f.RecordBytes(),
                t, state);
            // Compared with the full state and not a masked one: a channel left out of Cmask would
            // come back as 0 and fail here.
            EXPECT_EQ(state, store->GetState(i)) << "used " << c.Used << " record " << i;
        }
    }
    // With no entries to look at, the mask is just what the signals cover.
    store->Clear();
    EXPECT_EQ(TCaptureFields::For(store, 0x5).Cmask, 0x5);
}

TEST_F(ProjectFileTest, EmptyCaptureEndsWithTheSeparator)
{
    store->Clear();
    const TCaptureFields fields = TCaptureFields::For(store, SmallMask);
    EXPECT_EQ(fields.TF, 0);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    TProjectOutput out(buf);
    // Stands for the separator that the file writer puts before the records. An empty line is a
    // lone NUL, and embedding an empty capture succeeds without adding to it.
    out.WriteLine(QString());
    EXPECT_TRUE(EmbedCapture(out, store, fields));
    out.Flush();
    EXPECT_EQ(buf.data(), QByteArray(1, '\0'));
}

TEST_F(ProjectFileTest, CaptureWithBadFieldsIsRefusedAndTheSectionsStillLoad)
{
    fillSmallCapture();
    const QByteArray golden = readAll(dataPath("project/small.kmdat"));
    struct TCase
    {
        const char *From;
        const char *To;
        TCaptureRestore Result;
    };
    // Each case changes one field of the golden file. Some replacements alter the text's length,
    // which does no harm because lines end at their NUL. Five samples of 4 bytes need 20 bytes
    // where the file has 16.
    const TCase cases[] = {
        {"TF=17", "TF=65", TCaptureRestore::Refused},
        {"TF=17", "TF=-3", TCaptureRestore::Refused},
        {"DF=10", "DF=11", TCaptureRestore::Refused}, // not the bits of Cmask
        {"DF=10", "DF=99", TCaptureRestore::Refused},
        {"TF=17", "TF=0", TCaptureRestore::None}, // one time: the writer stores no records
        // An empty field the writer never leaves beside the records: damage, not "none".
        {"DF=10", "DF=0", TCaptureRestore::Refused},
        {"Cmask=2147484159", "Cmask=0", TCaptureRestore::Refused},
        {"SampleCount=4", "SampleCount=5", TCaptureRestore::Refused}, // more than the bytes
    };
    for (const TCase &c : cases) {
        QByteArray bytes = golden;
        bytes.replace(c.From, c.To);
        const QString path = dir.filePath("bad.kmdat");
        writeAll(path, bytes);
        TProjectFileReader r;
        QString error;
        EXPECT_EQ(readProject(path, r, error), c.Result) << c.To;
        // Loading LABuffer had already set a count, so the restore has to bring it back to 0 when
        // no records are taken.
        EXPECT_EQ(store->Count, 0) << c.To;
        EXPECT_FALSE(store->Valid);
        if (c.Result == TCaptureRestore::Refused) {
            EXPECT_TRUE(error.startsWith("The capture was not restored")) << c.To;
        }
        EXPECT_EQ(r.Section("Markers").Lines(), smallSections()[5].Lines) << c.To;
    }
}

TEST_F(ProjectFileTest, TimesThatDoNotAscendAreRefused)
{
    QByteArray bytes = readAll(dataPath("project/small.kmdat"));
    // Record 2 (time 1000 = E8 03) gets time 1.
    const qsizetype rec = bytes.size() - 8;
    bytes[rec] = 1;
    bytes[rec + 1] = 0;
    const QString path = dir.filePath("order.kmdat");
    writeAll(path, bytes);
    TProjectFileReader r;
    QString error;
    EXPECT_EQ(readProject(path, r, error), TCaptureRestore::Refused);
    EXPECT_TRUE(error.contains("do not ascend"));
    EXPECT_EQ(store->Count, 0);
}

TEST_F(ProjectFileTest, RandomTruncationsNeverRestoreAShortCapture)
{
    const QByteArray golden = readAll(dataPath("project/small.kmdat"));
    std::mt19937 rng(25);
    const QString path = dir.filePath("cut.kmdat");
    for (int i = 0; i < 60; ++i) {
        // The first twenty cuts take 1 to 20 bytes off the end: through the 16 record bytes, the
        // separator and into the last text line. The others fall anywhere in the file; the
        // remainder stays below the size, so at least one byte is missing.
        const qsizetype cut = i < 20 ? golden.size() - 1 - i : qsizetype(rng() % golden.size());
        writeAll(path, golden.left(cut));
        TProjectFileReader r;
        QString error;
        const TCaptureRestore result = readProject(path, r, error);
        EXPECT_NE(result, TCaptureRestore::Restored) << "cut at " << cut;
        EXPECT_EQ(store->Count, 0);
    }
}

TEST_F(ProjectFileTest, OlderCaptureLayouts)
{
    // Format 2: state in bits 0..17, time above; format 3: time word, then state word.
    auto word = [](uint64_t w) {
        QByteArray b;
        for (int i = 0; i < 8; ++i)
            b.append(char(w >> (8 * i)));
        return b;
    };
    struct TCase
    {
        int Format;
        QByteArray Records;
    };
    // Both cases hold the same two entries, times 10 and 20. State 0x20001 sets bits 0 and 17, the
    // lowest and highest of format 2's state field, so a wrong split between state and time would
    // show.
    const TCase cases[] = {
        {2, word(10ULL << 18 | 0x3) + word(20ULL << 18 | 0x20001)},
        {3, word(10) + word(0x3) + word(20) + word(0x20001)},
    };
    for (const TCase &c : cases) {
        QByteArray file;
        for (const char *l : {"Product=KMC40-B", "Version=1.0", "Date=03/19/13"})
            file += QByteArray(l) + '\0';
        file += "Format=" + QByteArray::number(c.Format) + '\0';
        file += QByteArray("[LABuffer]") + '\0' + "SampleCount=2" + '\0' + "TriggerSample=0" +
                '\0' + '\0' + c.Records;
        const QString path = dir.filePath("old.kmdat");
        writeAll(path, file);
        TProjectFileReader r;
        QString error;
        ASSERT_EQ(readProject(path, r, error), TCaptureRestore::Restored) << c.Format;
        EXPECT_EQ(r.Product(), "$5A3C1001");
        // The trigger is entry 0 at time 10, so the second entry's 20 becomes 10.
        EXPECT_EQ(store->GetTime(1), 10);
        EXPECT_EQ(store->GetState(0), 0x3);
        EXPECT_EQ(store->GetState(1), 0x20001);
    }
}

TEST(ProjectProduct, MigrationAndRefusal)
{
    struct TCase
    {
        const char *Text;
        const char *Migrated;
        const char *Refusal; // start of the message; "" accepted
    };
    // Old model names are turned into product codes before the check; text that is not known
    // passes unchanged. The codes ending in 1001 to 1009 are accepted. The check is exact:
    // lower-case hex digits or one digit too many are refused.
    const TCase cases[] = {
        {"KMC-200", "$5A3C1001", ""},
        {"KMC40-A", "$5A3C1001", ""},
        {"KMC10", "$5A3C1002", ""},
        {"KMC20", "$5A3C1003", ""},
        {"KMC49", "$5A3C1004", ""},
        {"KMC29", "$5A3C1005", ""},
        {"KMC19", "$5A3C1006", ""},
        {"KMC5", "$5A3C1007", ""},
        {"KME09", "$5A3C1008", ""},
        {"KME18", "$5A3C1009", ""},
        {"$5A3C1009", "$5A3C1009", ""},
        {"KMA-100", "$5A3C1000", "Unsupported Quorbanix product file: $5A3C1000"},
        {"$5a3c1001", "$5a3c1001", "File does not contain a valid Quorbanix Product ID."},
        {"Unknown Model", "Unknown Model", "File does not contain a valid Quorbanix Product"},
        {"$5A3C100A", "$5A3C100A", "Unknown Quorbanix product file: $5A3C100A"},
        {"$5A3C10010", "$5A3C10010", "Unknown Quorbanix product file"},
    };
    for (const TCase &c : cases) {
        const QString migrated = MigrateProductText(c.Text);
        EXPECT_EQ(migrated, c.Migrated);
        const QString refusal = ProductRefusal(migrated);
        if (*c.Refusal == 0) {
            EXPECT_TRUE(refusal.isEmpty()) << c.Text;
            continue;
        }
        // The table may give just the beginning of a message, so the texts are compared by their
        // start.
        EXPECT_TRUE(refusal.startsWith(c.Refusal)) << c.Text << ": " << refusal.toStdString();
    }
}

TEST_F(ProjectFileTest, MinimalHeaderOnlyProjectAndTemplate)
{
    const QByteArray minimal = bytesOf("Product=$5A3C1001\0Format=6\0Version=1.0\0Date=03/19/13\0"
                                       "Smode=$01\0Cmask=0\0TF=0\0DF=0\0\0");
    const QString path = dir.filePath("min.kmdat");
    writeAll(path, minimal);
    TProjectFileReader r;
    QString error;
    // No LABuffer section and empty fields mean a project without a capture, which is reported as
    // None and not as damage.
    EXPECT_EQ(readProject(path, r, error), TCaptureRestore::None);
    // The eight header lines; the empty line that ends the text is not counted.
    EXPECT_EQ(r.Lines().size(), 8);
    EXPECT_EQ(r.Format(), 6);
    EXPECT_TRUE(r.Fields().Empty());

    // A template: the reduced header and no separator; written and read back.
    const QString tpl = dir.filePath("t.kmdat");
    TProjectFileWriter w;
    ASSERT_TRUE(w.Open(tpl, error));
    w.WriteHeader(TProjectHeader::ForTemplate());
    w.WriteSection("WBDockSite", cfgOf({"panelwidth=0"}));
    ASSERT_TRUE(w.Commit(error));
    const QByteArray bytes = readAll(tpl);
    EXPECT_TRUE(bytes.startsWith(bytesOf("Product=UNSPECIFIED\0Format=6\0")));
    EXPECT_TRUE(bytes.contains(bytesOf("Smode=$00\0Cmask=0\0TF=0\0DF=0\0")));
    // The file ends with the section's last line and its NUL. A project would have the separator's
    // second NUL here.
    EXPECT_TRUE(bytes.endsWith(bytesOf("panelwidth=0\0")));
    TProjectFileReader rt;
    ASSERT_TRUE(rt.Open(tpl, error));
    // Here the text ends with the file and not with an empty line, and the reader has to accept
    // that as well.
    rt.ReadText();
    EXPECT_EQ(rt.Product(), TemplateProduct);
    EXPECT_EQ(rt.Section("WBDockSite").Lines(), QStringList{"panelwidth=0"});
}

TEST_F(ProjectFileTest, FailedSaveLeavesThePreviousFileAsItWas)
{
    const QString path = dir.filePath("keep.kmdat");
    writeAll(path, "old project");
    {
        // A manager's save raises midway: the writer is dropped without a commit.
        TProjectFileWriter w(4);
        QString error;
        ASSERT_TRUE(w.Open(path, error));
        // The block of 4 bytes is far smaller than this header, so the text cannot all be waiting
        // in one block when the exception comes.
        w.WriteHeader(TProjectHeader::ForProject(DeviceIdKMCFirst, 1, {}));
        EXPECT_THROW(
            {
                w.WriteSection("SigMan", cfgOf({"WF0name=A"}));
                throw EProjectFileError("manager failed");
            },
            EProjectFileError);
    }
    EXPECT_EQ(readAll(path), "old project");
    // Checks the folder as well as the content, since a dropped writer must not leave a partly
    // written file next to the old one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.kmdat"});

    TProjectFileWriter w;
    QString error;
    // Missing folders are not created: opening fails and gives an error text.
    EXPECT_FALSE(w.Open(dir.filePath("no/such/folder/x.kmdat"), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ProjectFileTest, TextIsUtf8WithAWindows1252Fallback)
{
    // 0xB5 on its own is not valid UTF-8, where it can only continue a character, but in
    // Windows-1252 it is the micro sign.
    QByteArray file = bytesOf("Product=$5A3C1001\0Format=6\0[SigMan]\0WF0name=\xb5s\0\0");
    const QString path = dir.filePath("cp.kmdat");
    writeAll(path, file);
    TProjectFileReader r;
    QString error;
    ASSERT_TRUE(r.Open(path, error));
    r.ReadText();
    EXPECT_EQ(r.Section("SigMan").Lines(), QStringList{QString::fromUtf8("WF0name=\u00b5s")});
}

} // namespace kel::test
