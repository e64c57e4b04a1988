#include "acquisition/kmefixture.h"

#include "acquisition/kmewords.h"
#include "core/dialogtypes.h"

#include <gtest/gtest.h>

namespace kel::test {
namespace {

using KmeDriver = KmeFixture;

TEST_F(KmeDriver, ConnectLoadsTheModeImageAndDownloadsTheConfiguration)
{
    struct Case
    {
        bool Kme18;
        int32_t Mode;
        uint8_t Image;
        int Channels;
        int Words;
    };
    const Case cases[] = {
        {true, 1, 1, 18, 507}, {true, 2, 2, 9, 489},  {true, 3, 3, 4, 477},
        {false, 1, 4, 9, 489}, {false, 2, 5, 4, 477},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.Kme18 ? "KME18" : "KME09") << " mode " << c.Mode);
        const QString serial = QStringLiteral("S%1%2").arg(c.Kme18 ? 18 : 9).arg(c.Mode);
        auto sim = Plug(c.Kme18 ? "KME18" : "KME09", qPrintable(serial));
        TKME &d = c.Kme18 ? static_cast<TKME &>(MakeDriver<TKME18>(c.Mode))
                          : static_cast<TKME &>(MakeDriver<TKME09>(c.Mode));
        ASSERT_TRUE(d.Connect()) << qPrintable(d.LastLogicError());
        settle(*sim);
        EXPECT_EQ(sim->RunningImage(), c.Image);
        EXPECT_EQ(sim->Channels(), c.Channels);
        EXPECT_EQ(d.State, HWS_HALTED);
        EXPECT_EQ(d.ConfigDirty, 0);
        EXPECT_EQ(d.SerialNumber, serial);
        EXPECT_EQ(d.ProductName, QStringLiteral("Kelmorat ") + (c.Kme18 ? "KME18" : "KME09"));
        EXPECT_EQ(d.HardwareRevision, "01");
        EXPECT_EQ(d.FirmwareRevision, "1.0A");
        EXPECT_NE(d.SerialValue, 0u);
        EXPECT_EQ(d.DeviceId, d.GetDeviceId());
        EXPECT_EQ(lib.SuspendTimeout(serial), 0u);
        // The bits the analyser collected are the compiled words.
        const std::vector<uint16_t> words = sim->ConfigWords();
        ASSERT_EQ(int(words.size()), c.Words);
        for (int i = 0; i < c.Words; ++i)
            ASSERT_EQ(words[size_t(i)], d.Config->Fifo[i]) << i;
        ASSERT_FALSE(sim->DacCodes().empty());
        EXPECT_EQ(sim->DacCodes().back(), KMEDacCode(d.Config->Dac1));

        d.Disconnect();
        EXPECT_EQ(lib.SuspendTimeout(serial), 10u);
        EXPECT_FALSE(lib.IsOpen(serial));
        EXPECT_EQ(d.State, HWS_NODEVICE);
        EXPECT_EQ(d.ProductName, "No Device");
        lib.RemoveDevice(serial);
    }
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

using namespace d3xx;

TEST_F(KmeDriver, RefusedDeviceListEntriesAreNeverKeptOpen)
{
    enum Fault
    {
        OpenElsewhere,
        OtherModel,
        BadSum,
        NoRevision,
        NoSerial,
        OtherProductString,
    };
    for (const Fault f :
         {OpenElsewhere, OtherModel, BadSum, NoRevision, NoSerial, OtherProductString}) {
        SCOPED_TRACE(int(f));
        const QString serial = QStringLiteral("F%1").arg(int(f));
        auto sim = Plug(f == OtherModel ? "KME09" : "KME18", qPrintable(serial));
        TSimD3XXInfo info = lib.DeviceInfo(serial);
        switch (f) {
        case OpenElsewhere:
            lib.SetOpenElsewhere(serial, true);
            break;
        case BadSum:
            ++info.ChipConfig[10];
            break;
        case NoRevision:
            info.ChipConfig[0] = uint8_t(info.ChipConfig[0] + info.ChipConfig[125]);
            info.ChipConfig[125] = 0;
            break;
        case NoSerial:
            for (int i = 126; i < 132; ++i) {
                info.ChipConfig[0] = uint8_t(info.ChipConfig[0] + info.ChipConfig[size_t(i)]);
                info.ChipConfig[size_t(i)] = 0;
            }
            break;
        case OtherProductString:
            lib.AddDevice(serial, {QStringLiteral("Kelmorat KME19"), serial});
            break;
        default:
            break;
        }
        lib.SetDeviceInfo(serial, info);
        TKME &d = MakeDriver<TKME18>(1);
        EXPECT_FALSE(d.Connect());
        EXPECT_FALSE(lib.IsOpen(serial));
        EXPECT_EQ(d.State, HWS_NODEVICE);
        EXPECT_EQ(d.Handle(), 0u);
        EXPECT_EQ(sim->Loads(), 0u);
        lib.RemoveDevice(serial);
    }
}

TEST_F(KmeDriver, SecondFailureCyclesThePortAndTheFourthAsks)
{
    auto sim = Plug("KME18");
    TSimD3XXInfo info = lib.DeviceInfo(sim->Serial());
    ++info.ChipConfig[3];
    lib.SetDeviceInfo(sim->Serial(), info);
    TKME &d = MakeDriver<TKME18>(1);
    int boxes = 0;
    int answer = mrRetry;
    bool terminated = false;
    d.CommunicationErrorBox = [&](const QString &Text) {
        ++boxes;
        EXPECT_TRUE(Text.startsWith("Kelmorat Communications Error: \r"));
        return answer;
    };
    d.TerminateApplication = [&] { terminated = true; };
    const uint32_t cycles[] = {0, 1, 1, 2};
    for (uint32_t attempt = 1; attempt <= 4; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_FALSE(d.Connect());
        EXPECT_EQ(lib.CycleCount(sim->Serial()), cycles[attempt - 1]);
        EXPECT_EQ(boxes, attempt == 4 ? 1 : 0);
    }
    // Retry started the count again.
    EXPECT_EQ(d.RetryCount, 0u);
    EXPECT_FALSE(terminated);
    answer = mrAbort;
    for (int i = 0; i < 4; ++i)
        d.Connect();
    EXPECT_TRUE(terminated);
    // A connection that works clears the count.
    info.ChipConfig[3] = uint8_t(info.ChipConfig[3] - 1);
    lib.SetDeviceInfo(sim->Serial(), info);
    EXPECT_TRUE(d.Connect());
    EXPECT_EQ(d.RetryCount, 0u);
}

TEST_F(KmeDriver, FailedLogicLoadsNameTheirStep)
{
    struct Case
    {
        const char *Name;
        std::function<void(KmeDriver &, TSimKmeAnalyser &)> Fault;
        const char *Message;
    };
    const Case cases[] = {
        {"stuck", [](KmeDriver &, TSimKmeAnalyser &S) { S.SetGpioStuck(true); },
         "Wait for PRG state timed out."},
        {"wrong images",
         [](KmeDriver &F, TSimKmeAnalyser &) { F.WriteLogicFile(BuildSimKmeLogicFile(4096)); },
         "PRG DONE timed out: 0"},
        {"no file",
         [](KmeDriver &, TSimKmeAnalyser &) { QFile::remove(ProgramFolder + "kml2.bin"); },
         "logic file"},
        {"silent", [](KmeDriver &, TSimKmeAnalyser &S) { S.SetSilent(true); },
         "Logic is not sending status"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        WriteLogicFile(BuildSimKmeLogicFile(ImageLength));
        auto sim = Plug("KME18", c.Name);
        c.Fault(*this, *sim);
        TKME &d = MakeDriver<TKME18>(1, 20);
        EXPECT_FALSE(d.Connect());
        EXPECT_EQ(d.LastLogicError(), c.Message);
        EXPECT_EQ(d.State, HWS_NODEVICE);
        EXPECT_FALSE(lib.IsOpen(sim->Serial()));
        lib.RemoveDevice(sim->Serial());
    }
}

TEST_F(KmeDriver, TransfersCarryTheStatusAndWholeDataWords)
{
    TKME &d = MakeDriver<TKME18>(1);
    store->SetCapacity(100000);
    store->Clear();
    auto *start = reinterpret_cast<uint8_t *>(store->Times());
    auto transfer = [](uint32_t Size, uint8_t Flags) {
        std::vector<uint8_t> t(Size, 0x5A);
        if (Size >= 8)
            t[0] = Flags;
        return t;
    };
    struct Case
    {
        uint32_t Size;
        uint8_t Idle;
        int64_t Appended;
    };
    for (const Case &c :
         {Case{7, 0, 0}, Case{8, 0, 0}, Case{9, 0, 0}, Case{11, 0, 0}, Case{12, 0, 4},
          Case{4100, 0, 4088}, Case{8192 + 15, 0, 4088 * 2 + 4}, Case{4100, 1, 0}}) {
        SCOPED_TRACE(c.Size);
        store->Clear();
        d.Idle = c.Idle;
        d.Watchdog = -2;
        const auto t = transfer(c.Size, 0x29);
        d.OnReadData(t.data(), c.Size);
        EXPECT_EQ(store->RingWritePos - start, c.Appended);
        EXPECT_EQ(d.Watchdog, c.Size < 8 ? -2 : 0);
    }
    // The end of the capture in a pure status packet: the data is done, further data dropped.
    d.Idle = 0;
    d.Opened = 1;
    d.State = HWS_POSTFILLING;
    const auto done = transfer(9, 0x26);
    d.OnReadData(done.data(), 9);
    EXPECT_EQ(d.Idle, 1);
    ASSERT_TRUE(d.PollStatus());
    EXPECT_EQ(d.State, HWS_FULL);
}

TEST_F(KmeDriver, NoStatusForMoreThanTwentyTicksDisconnects)
{
    auto sim = Plug("KME18");
    TKME &d = MakeDriver<TKME18>(1);
    ASSERT_TRUE(d.Connect());
    settle(*sim);
    EXPECT_TRUE(d.PollStatus());
    for (int i = 0; i < 20; ++i)
        d.Tick();
    EXPECT_EQ(d.State, HWS_HALTED);
    sim->Step(); // a status packet restarts the count
    settle(*sim);
    for (int i = 0; i < 20; ++i)
        d.Tick();
    EXPECT_EQ(d.State, HWS_HALTED);
    d.Tick();
    EXPECT_EQ(d.State, HWS_NODEVICE);
    EXPECT_FALSE(lib.IsOpen(sim->Serial()));
    EXPECT_FALSE(d.PollStatus());
}

TEST_F(KmeDriver, FailedWritesAbortThePipeAndRaise)
{
    auto sim = Plug("KME18");
    TKME &d = MakeDriver<TKME18>(1);
    ASSERT_TRUE(d.Connect());
    lib.FailWrites(sim->Serial(), FT_IO_ERROR);
    struct Case
    {
        const char *Message;
        std::function<void()> Call;
    };
    const Case cases[] = {
        {"STOP CMD ERROR: 4", [&] { d.Stop(); }},
        {"CLEAR CMD ERROR", [&] { d.Clear(); }},
        {"RUN CMD ERROR: 4", [&] { d.Run(); }},
        {"ARM CMD ERROR: 4", [&] { d.Arm(false); }},
        {"WT thresholds ERROR: 4", [&] { d.SendThresholds(100, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Message);
        d.ConfigDirty = 0;
        try {
            c.Call();
            ADD_FAILURE() << "no exception";
        } catch (const EFTDI &e) {
            EXPECT_EQ(e.message(), c.Message);
        }
    }
    d.ConfigDirty = 1;
    try {
        d.SendConfig();
        ADD_FAILURE() << "no exception";
    } catch (const EFTDI &e) {
        EXPECT_EQ(e.message(), "WT thresholds ERROR: 4");
    }
    EXPECT_EQ(d.ConfigDirty, 1);
    // A device that does not answer the commands.
    lib.FailWrites(sim->Serial(), FT_OK);
    sim->SetSilent(true);
    d.WaitEvent = [](TFTEvent &Event, uint32_t) { return Event.Wait(10); };
    EXPECT_THROW(d.Clear(), EFTDI);
    d.ConfigDirty = 0;
    try {
        d.Arm(false);
        ADD_FAILURE() << "no exception";
    } catch (const EFTDI &e) {
        EXPECT_EQ(e.message(), "HW failed to ARM");
    }
    EXPECT_EQ(d.ConfigDirty, 1);
}

// A status wait takes only what arrives after its command: an older packet of the kind it waits
// for, delivered late by a slow host, does not make a silent device answer.
TEST_F(KmeDriver, AStatusWaitIgnoresPacketsSentBeforeItsCommand)
{
    auto sim = Plug("KME18");
    TKME &d = MakeDriver<TKME18>(1);
    ASSERT_TRUE(d.Connect());
    settle(*sim);
    struct Case
    {
        const char *Message;
        uint8_t StaleFlags;
        std::function<void()> Call;
    };
    const Case cases[] = {
        {"HW failed to CLEAR", 0x10, [&] { d.Clear(); }},
        {"HW failed to RUN", 0x20, [&] { d.Run(); }},
        {"HW failed to ARM", 0x29, [&] { d.Arm(false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Message);
        sim->SetSilent(false);
        d.ConfigDirty = 0;
        // The packet has reached the host, but the reader has not yet been woken for it.
        const uint64_t handled = d.TransfersHandled();
        lib.HoldCompletionSignals(sim->Serial(), true);
        ASSERT_TRUE(lib.Feed(sim->Serial(), KMEStatusTransfer(c.StaleFlags, 0, 0)));
        sim->SetSilent(true);
        d.WaitEvent = [&](TFTEvent &Event, uint32_t) {
            lib.HoldCompletionSignals(sim->Serial(), false);
            for (int i = 0; i < 2000000 && d.TransfersHandled() <= handled; ++i)
                std::this_thread::yield();
            return Event.Wait(0);
        };
        try {
            c.Call();
            ADD_FAILURE() << "no exception";
        } catch (const EFTDI &e) {
            EXPECT_EQ(e.message(), c.Message);
        }
        EXPECT_GT(d.TransfersHandled(), handled);
    }
}

// The fill level follows the stream count: of the analyser's ring once it wrapped, else of the
// store; a wrapped capture keeps at most 4,194,284 words of stream.
TEST_F(KmeDriver, FillLevelAndKeptStreamFollowTheWrap)
{
    TKME &d = MakeDriver<TKME18>(1, 0);
    store->SetCapacity(1010);
    d.Opened = 1;
    d.State = HWS_POSTFILLING;
    d.Idle = 0;
    struct Case
    {
        uint8_t Flags;
        uint32_t Count;
        uint8_t Fill;
        int64_t Keep;
    };
    for (const Case &c :
         {Case{0x22, 500, 50, 1010 * 7}, Case{0x22, 5000, 100, 1010 * 7},
          Case{0xA2, 2097152, 50, 2097152LL * 4}, Case{0xA2, 0x7FFFFFF, 100, 4194284LL * 4}}) {
        SCOPED_TRACE(c.Count);
        std::vector<uint8_t> t = KMEStatusTransfer(c.Flags, c.Count, 0);
        t.resize(12, 0xFF);
        d.Idle = 0;
        d.OnReadData(t.data(), uint32_t(t.size()));
        ASSERT_TRUE(d.PollStatus());
        EXPECT_EQ(d.FillLevel, c.Fill);
        EXPECT_EQ(d.State, HWS_POSTFILLING);
        d.FetchCapture();
        EXPECT_EQ(store->StreamKeepBytes, c.Keep);
        EXPECT_EQ(d.State, HWS_UPDATINGDISPLAY);
        d.State = HWS_POSTFILLING;
    }
}

} // namespace
} // namespace kel::test
