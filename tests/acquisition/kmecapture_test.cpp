// Whole captures of the fifth generation: the capture controller drives the driver against the
// simulated analyser, and the store ends up holding the stimulus the analyser was given.

#include "acquisition/kmefixture.h"

#include <gtest/gtest.h>

namespace kel::test {
namespace {

class KmeCapture : public KmeFixture
{
protected:
    // Analyser, driver and controller; ticks until the driver has connected.
    TSimKmeAnalyser &Attach(bool Kme18, int32_t Mode, uint32_t WaitMs = 1000)
    {
        sim = Plug(Kme18 ? "KME18" : "KME09");
        // One block per step: a capture takes several ticks.
        sim->SetTransferBytes(4096);
        sim->SetWindow(131072);
        TKME &d = Kme18 ? static_cast<TKME &>(MakeDriver<TKME18>(Mode, WaitMs))
                        : static_cast<TKME &>(MakeDriver<TKME09>(Mode, WaitMs));
        d.OnStateChanged = [this](uint16_t, uint8_t State) { states.push_back(State); };
        MakeController();
        for (int i = 0; i < 40 && driver->State != HWS_HALTED; ++i)
            tick(*sim);
        EXPECT_EQ(driver->State, HWS_HALTED);
        states.clear();
        events.clear();
        return *sim;
    }
    // Ticks until the run has finished (bounded).
    void RunToEnd(int Limit = 400)
    {
        for (int i = 0; i < Limit && !finished(); ++i)
            tick(*sim);
        ASSERT_TRUE(finished());
    }
    bool finished() const
    {
        for (const auto &e : events)
            if (e.first == RUNEV_FINISHED)
                return true;
        return false;
    }
    std::vector<uint8_t> runEvents() const
    {
        std::vector<uint8_t> out;
        for (const auto &e : events)
            if (e.first != RUNEV_STATECHANGED)
                out.push_back(e.first);
        return out;
    }
    // Whether Wanted appear in States in this order.
    static bool inOrder(const std::vector<uint8_t> &States, const std::vector<uint8_t> &Wanted)
    {
        size_t at = 0;
        for (uint8_t s : States)
            if (at < Wanted.size() && s == Wanted[at])
                ++at;
        return at == Wanted.size();
    }

    // The characters of the serial line on Channel (32 samples per bit, 8N1) in the store.
    std::string serialText(int Channel, int64_t Period) const
    {
        std::string text;
        const int64_t bit = 32 * Period;
        const int64_t mask = int64_t(1) << Channel;
        int64_t t = store->FirstTime;
        while (t < store->LastTime) {
            // The next falling edge is a start bit.
            const int64_t start = store->NextEdgeTime(mask, t);
            if (start <= t || start + 10 * bit > store->LastTime)
                break;
            if (store->StateAt(start) & mask) {
                t = start;
                continue;
            }
            int value = 0;
            for (int b = 0; b < 8; ++b)
                if (store->StateAt(start + bit * (2 * b + 3) / 2) & mask)
                    value |= 1 << b;
            text.push_back(char(value));
            t = start + bit * 19 / 2;
        }
        return text;
    }

    std::shared_ptr<TSimKmeAnalyser> sim;
    std::vector<uint8_t> states;
};

TEST_F(KmeCapture, RunOnceHoldsTheStimulusInEveryMode)
{
    struct Case
    {
        bool Kme18;
        int32_t Mode;
        int64_t Period;
    };
    for (const Case &c : {Case{true, 1, 4}, Case{true, 2, 2}, Case{true, 3, 1}, Case{false, 1, 2},
                          Case{false, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << (c.Kme18 ? "KME18" : "KME09") << " mode " << c.Mode);
        TSimKmeAnalyser &s = Attach(c.Kme18, c.Mode);
        controller->Command(RUNCMD_RUNONCE);
        RunToEnd();

        EXPECT_EQ(runEvents(),
                  (std::vector<uint8_t>{RUNEV_STARTED, RUNEV_NEWDATA, RUNEV_FINISHED}));
        EXPECT_TRUE(inOrder(states, {HWS_WAITTRIGGER, HWS_POSTFILLING, HWS_FULL, HWS_TRANSFERRING,
                                     HWS_UPDATINGDISPLAY, HWS_HALTED}));
        EXPECT_EQ(controller->RunState(), RUN_IDLE);
        EXPECT_FALSE(controller->InRun());
        EXPECT_EQ(driver->State, HWS_HALTED);
        ASSERT_GE(s.CaptureTrigger(), 0);
        EXPECT_EQ(StoreEntries(),
                  Expected(s.CaptureSamples(), size_t(s.CaptureTrigger()), c.Period));
        EXPECT_EQ(store->TriggerIndex, s.CaptureTrigger());
        EXPECT_TRUE(CaptureDataValid);
        // The serial line carries decodable text.
        EXPECT_NE(serialText(s.Channels() == 4 ? 3 : 8, c.Period).find("Kelmorat\r\nKelmorat"),
                  std::string::npos);
        controller.reset();
        lib.RemoveDevice(s.Serial());
    }
}

// The prefill of the configuration sets the share of the window before the trigger: the
// trigger is the first change from that sample on.
TEST_F(KmeCapture, ThePrefillSetsTheSamplesBeforeTheTrigger)
{
    for (const int prefill : {50, 20, 90}) {
        SCOPED_TRACE(prefill);
        TSimKmeAnalyser &s = Attach(true, 1);
        driver->Config->Prefill = uint8_t(prefill);
        controller->Command(RUNCMD_RUNONCE);
        RunToEnd();
        ASSERT_GE(s.CaptureTrigger(), 1);
        const TKMESamples samples = s.CaptureSamples();
        // Sample times of the stream, of 32,768 samples.
        const int64_t step = samples.back().Time / 32767;
        const int64_t from = 32768 * prefill / 100 * step;
        const size_t t = size_t(s.CaptureTrigger());
        EXPECT_GE(samples[t].Time, from);
        EXPECT_LT(samples[t - 1].Time, from) << "the first change from it";
        EXPECT_EQ(StoreEntries(), Expected(samples, t, 4)) << "the store holds them";
        controller.reset();
        lib.RemoveDevice(s.Serial());
    }
}

// The buffer allocation sets how many transitions a capture holds and the prefill how many of
// them lie before the trigger: with a store smaller than the window, the window's first
// transitions, the trigger the first change after the prefill share of them.
TEST_F(KmeCapture, TheBufferAllocationSetsTheCapturedTransitions)
{
    struct Case
    {
        int32_t Goal;
        uint8_t Prefill;
        int32_t Count, Before; // -1: the whole window
    };
    // Store capacity C = goal + (7 goal + 7) / 8, depth A = (C - 8) / 8, prefill B = A x
    // prefill / 100 (1 for 0, A - 2 for 100): 8 (A + 1) transitions, 8 (A + 1) B / A before.
    const Case cases[] = {
        {int32_t(TKME::DefaultBufferGoal), 50, -1, -1},
        {1000, 50, 1872, 931},
        {1000, 20, 1872, 369},
        {2000, 0, 3744, 8},
        {1000, 100, 1872, 1855},
    };
    TKMESamples full;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Goal << " transitions, prefill " << int(c.Prefill));
        TSimKmeAnalyser &s = Attach(true, 1);
        driver->Config->Prefill = c.Prefill;
        driver->Option<ThwoMemBuffRec>(0, 0)->Goal = c.Goal;
        controller->Command(RUNCMD_RUNONCE);
        RunToEnd();
        ASSERT_GE(s.CaptureTrigger(), 0);
        const TKMESamples got = s.CaptureSamples();
        const auto trigger = size_t(s.CaptureTrigger());
        if (c.Count < 0) {
            full = got;
            EXPECT_EQ(got, SimKmeSamples(131072, 18)) << "the whole window";
        } else {
            ASSERT_GT(full.size(), size_t(c.Count));
            EXPECT_EQ(got, TKMESamples(full.begin(), full.begin() + c.Count));
            EXPECT_EQ(trigger, size_t(c.Before));
        }
        EXPECT_EQ(StoreEntries(), Expected(got, trigger, 4)) << "the store holds them";
        EXPECT_EQ(store->TriggerIndex, int32_t(trigger));
        EXPECT_TRUE(driver->CaptureNote.isEmpty()) << qPrintable(driver->CaptureNote);
        controller.reset();
        lib.RemoveDevice(s.Serial());
    }
}

TEST_F(KmeCapture, AStopUploadsACaptureWithoutTrigger)
{
    for (const bool kme18 : {true, false}) {
        SCOPED_TRACE(kme18 ? "KME18" : "KME09");
        TSimKmeAnalyser &s = Attach(kme18, 1);
        s.SetNeverTrigger(true);
        controller->Command(RUNCMD_RUNONCE);
        for (int i = 0; i < 30; ++i)
            tick(s);
        EXPECT_EQ(driver->State, HWS_WAITTRIGGER);
        EXPECT_TRUE(runEvents() == std::vector<uint8_t>{RUNEV_STARTED});
        controller->Command(RUNCMD_STOP);
        RunToEnd();

        EXPECT_EQ(runEvents(),
                  (std::vector<uint8_t>{RUNEV_STARTED, RUNEV_NEWDATA, RUNEV_FINISHED}));
        EXPECT_EQ(s.CaptureTrigger(), -1);
        // Without a trigger the newest sample is time 0.
        const TKMESamples samples = s.CaptureSamples();
        EXPECT_EQ(StoreEntries(), Expected(samples, samples.size() - 1, kme18 ? 4 : 2));
        controller.reset();
        lib.RemoveDevice(s.Serial());
    }
}

// Abort ends a run anywhere without a capture; Stop discards before the trigger is armed and
// uploads what arrived once it is. A command given before the run started is only consumed.
TEST_F(KmeCapture, StopAndAbortInEveryStateEndCleanly)
{
    struct Case
    {
        uint8_t Command;
        uint8_t During; // the driver state it comes in; 0: before the run started
        bool Uploads;
    };
    const Case cases[] = {
        {RUNCMD_ABORT, 0, false},
        {RUNCMD_ABORT, HWS_WAITTRIGGER, false},
        {RUNCMD_ABORT, HWS_POSTFILLING, false},
        {RUNCMD_STOP, 0, false},
        {RUNCMD_STOP, HWS_WAITTRIGGER, true},
        {RUNCMD_STOP, HWS_POSTFILLING, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Command) << " in " << int(c.During));
        TSimKmeAnalyser &s = Attach(true, 1);
        controller->Command(RUNCMD_RUNONCE);
        for (int i = 0; i < 40 && c.During && driver->State != c.During; ++i)
            tick(s);
        ASSERT_EQ(driver->State, c.During ? c.During : uint8_t(HWS_HALTED));
        controller->Command(c.Command);
        for (int i = 0; i < 40 && !finished(); ++i)
            tick(s);
        const std::vector<uint8_t> want =
            !c.During   ? std::vector<uint8_t>{}
            : c.Uploads ? std::vector<uint8_t>{RUNEV_STARTED, RUNEV_NEWDATA, RUNEV_FINISHED}
                        : std::vector<uint8_t>{RUNEV_STARTED, RUNEV_FINISHED};
        EXPECT_EQ(runEvents(), want);
        EXPECT_EQ(controller->RunState(), RUN_IDLE);
        EXPECT_FALSE(controller->InRun());
        EXPECT_EQ(driver->State, HWS_HALTED);
        EXPECT_EQ(driver->Idle, 1);
        // The device is usable afterwards: a full capture follows.
        events.clear();
        controller->Command(RUNCMD_RUNONCE);
        RunToEnd();
        EXPECT_EQ(StoreEntries(), Expected(s.CaptureSamples(), size_t(s.CaptureTrigger()), 4));
        controller.reset();
        lib.RemoveDevice(s.Serial());
    }
}

TEST_F(KmeCapture, ADeviceThatStopsAnsweringIsClosedAndFoundAgain)
{
    TSimKmeAnalyser &s = Attach(true, 1, 20);
    controller->Command(RUNCMD_RUNONCE);
    tick(s);
    tick(s);
    EXPECT_EQ(driver->State, HWS_WAITTRIGGER);
    s.SetSilent(true);
    RunToEnd(40);
    EXPECT_EQ(runEvents(), (std::vector<uint8_t>{RUNEV_STARTED, RUNEV_FINISHED}));
    EXPECT_EQ(driver->State, HWS_NODEVICE);
    EXPECT_FALSE(controller->InRun());
    EXPECT_FALSE(lib.IsOpen(s.Serial()));
    s.SetSilent(false);
    for (int i = 0; i < 40 && driver->State != HWS_HALTED; ++i)
        tick(s);
    EXPECT_EQ(driver->State, HWS_HALTED);
}

// A write that fails during a run closes the device while the analyser goes on and finishes
// its capture; once the device is found again, the first run captures (the end of the old
// capture does not count as the end of the new one).
TEST_F(KmeCapture, AfterAFailedWriteTheFirstRunOnTheReconnectedDeviceCaptures)
{
    TSimKmeAnalyser &s = Attach(true, 1);
    controller->Command(RUNCMD_RUNONCE);
    tick(s);
    tick(s);
    EXPECT_EQ(driver->State, HWS_WAITTRIGGER);
    lib.FailWrites(s.Serial(), d3xx::FT_IO_ERROR);
    RunToEnd(40);
    EXPECT_EQ(driver->State, HWS_NODEVICE);
    lib.FailWrites(s.Serial(), d3xx::FT_OK);
    for (int i = 0; i < 40 && driver->State != HWS_HALTED; ++i)
        tick(s);
    ASSERT_EQ(driver->State, HWS_HALTED);
    events.clear();
    controller->Command(RUNCMD_RUNONCE);
    RunToEnd();
    EXPECT_EQ(runEvents(), (std::vector<uint8_t>{RUNEV_STARTED, RUNEV_NEWDATA, RUNEV_FINISHED}));
    ASSERT_GE(s.CaptureTrigger(), 0);
    EXPECT_EQ(StoreEntries(), Expected(s.CaptureSamples(), size_t(s.CaptureTrigger()), 4));
    EXPECT_TRUE(CaptureDataValid);
}

TEST_F(KmeCapture, ShortAndDamagedStreamsGivePartialOrEmptyCaptures)
{
    struct Case
    {
        const char *Name;
        int64_t Limit;
        int64_t Damage;
    };
    for (const Case &c : {Case{"empty", 0, -1}, Case{"short", 1000, -1}, Case{"cut", 4099, -1},
                          Case{"damaged", -1, 3000}, Case{"garbage", -1, 0}}) {
        SCOPED_TRACE(c.Name);
        TSimKmeAnalyser &s = Attach(true, 1);
        s.SetStreamLimit(c.Limit);
        s.DamageStream(c.Damage);
        controller->Command(RUNCMD_RUNONCE);
        RunToEnd();
        EXPECT_EQ(runEvents(),
                  (std::vector<uint8_t>{RUNEV_STARTED, RUNEV_NEWDATA, RUNEV_FINISHED}));
        EXPECT_EQ(driver->State, HWS_HALTED);
        EXPECT_LE(store->Count, store->Capacity());
        EXPECT_EQ(CaptureDataValid, store->Count > 1);
        if (c.Limit == 0) {
            EXPECT_EQ(store->Count, 0);
        }
        controller.reset();
        lib.RemoveDevice(s.Serial());
    }
}

TEST_F(KmeCapture, UnpluggingDuringTheUploadEndsTheRun)
{
    TSimKmeAnalyser &s = Attach(true, 1);
    controller->Command(RUNCMD_RUNONCE);
    // Everything has arrived: the next tick uploads.
    for (int i = 0; i < 200 && driver->State != HWS_FULL; ++i) {
        s.Step();
        settle(s);
        if (!driver->PollStatus())
            break;
        if (driver->State != HWS_FULL)
            controller->PollTimer();
    }
    ASSERT_EQ(driver->State, HWS_FULL);
    lib.RemoveDevice(s.Serial());
    for (int i = 0; i < 10 && !finished(); ++i)
        controller->PollTimer();
    ASSERT_TRUE(finished());
    EXPECT_EQ(driver->State, HWS_NODEVICE);
    EXPECT_FALSE(controller->InRun());
    EXPECT_EQ(controller->RunState(), RUN_IDLE);
    // The upload stopped at its first failed command: no capture, and none claimed.
    EXPECT_EQ(store->Count, 0);
    EXPECT_FALSE(CaptureDataValid);
    // Nothing to reconnect to.
    for (int i = 0; i < 30; ++i)
        controller->PollTimer();
    EXPECT_EQ(driver->State, HWS_NODEVICE);
}

// A 4-channel stream whose older part is long idle gaps (above 7 stream bytes per entry)
// behind a dense newest part. With the store sized for the stream alone, the expansion ran
// into the bytes it had not read yet and dropped the oldest samples; the driver keeps the
// goal's entries above the stream ring, so a stream that fits comes back whole.
TEST_F(KmeCapture, AStreamThatFitsItsGoalIsExpandedWhole)
{
    TKMESamples samples;
    int64_t t = 0;
    for (uint32_t i = 0; i < 364; ++i) {
        samples.push_back({t, i & 15});
        t += i < 200 ? (int64_t(16) << 26) + 4 * int64_t(i) : 4;
    }
    const int32_t trigger = 100;
    const std::vector<uint8_t> stream = EncodeKMEStream4(samples, trigger);
    ASSERT_GT(stream.size(), 7 * samples.size());
    const auto goal = int32_t(std::max(samples.size() + 16, stream.size() / 7 + 16));

    TSimKmeAnalyser &s = Attach(true, 3);
    s.SetCapture(samples, trigger);
    auto *buffer = driver->Option<ThwoMemBuffRec>(0, 0);
    ASSERT_NE(buffer, nullptr);
    buffer->Goal = goal;
    controller->Command(RUNCMD_RUNONCE);
    RunToEnd();
    ASSERT_EQ(store->Count, int32_t(samples.size()));
    EXPECT_EQ(StoreEntries(), Expected(samples, size_t(trigger), 1));
}

// A capture that is not what was asked for says so beside the hardware state: a transfer lost on
// the way, an upload whose end never comes, a ring too small for the transitions asked for.
TEST_F(KmeCapture, AnIncompleteCaptureSaysSo)
{
    {
        TSimKmeAnalyser &s = Attach(true, 1);
        controller->Command(RUNCMD_RUNONCE);
        RunToEnd();
        EXPECT_TRUE(driver->CaptureNote.isEmpty()) << qPrintable(driver->CaptureNote);
        s.LoseTransfers(1);
        events.clear();
        controller->Command(RUNCMD_RUNONCE);
        RunToEnd();
        EXPECT_TRUE(driver->CaptureNote.startsWith("Stream ended short: "))
            << qPrintable(driver->CaptureNote);
        controller.reset();
        lib.RemoveDevice(s.Serial());
    }
    {
        TSimKmeAnalyser &s = Attach(true, 1, 20);
        controller->Command(RUNCMD_RUNONCE);
        tick(s);
        tick(s);
        ASSERT_EQ(driver->State, HWS_WAITTRIGGER);
        s.SetSilent(true);
        controller->Command(RUNCMD_STOP);
        RunToEnd(40);
        EXPECT_EQ(driver->CaptureNote, "Upload stalled: the capture may be incomplete");
        controller.reset();
        lib.RemoveDevice(s.Serial());
    }
    // Long quiet gaps take more than 7 stream bytes a transition.
    TKMESamples samples;
    int64_t t = 0;
    for (uint32_t i = 0; i < 3000; ++i) {
        samples.push_back({t, i & 15});
        t += (int64_t(16) << 26) + 4 * int64_t(i);
    }
    ASSERT_GT(EncodeKMEStream4(samples, 2900).size(), 7 * samples.size());
    TSimKmeAnalyser &s = Attach(true, 3);
    s.SetCapture(samples, 2900);
    auto *buffer = driver->Option<ThwoMemBuffRec>(0, 0);
    ASSERT_NE(buffer, nullptr);
    buffer->Goal = 2000;
    controller->Command(RUNCMD_RUNONCE);
    RunToEnd();
    const int32_t asked = KMERingEntries(int32_t(KMECapacityFor(2000)));
    ASSERT_LT(store->Count, asked);
    EXPECT_EQ(
        driver->CaptureNote,
        QStringLiteral("Kept %1 of the %2 transitions asked for").arg(store->Count).arg(asked));
}

TEST_F(KmeCapture, PreviewShowsTheNewestStimulusUntilStopped)
{
    TSimKmeAnalyser &s = Attach(true, 1);
    s.SetWindow(32768);
    s.SetTransferBytes(64 * 1024);
    controller->Command(RUNCMD_PREVIEW);
    for (int i = 0; i < 3; ++i)
        tick(s);
    controller->Command(RUNCMD_STOP);
    RunToEnd();
    const std::vector<uint8_t> got = runEvents();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front(), RUNEV_STARTED);
    EXPECT_EQ(got.back(), RUNEV_FINISHED);
    for (size_t i = 1; i + 1 < got.size(); ++i)
        EXPECT_EQ(got[i], RUNEV_NEWDATA);
    EXPECT_EQ(driver->Config->Preview, 0);
    EXPECT_EQ(driver->State, HWS_HALTED);
    // The preview's window around its middle time, from the newest part of the stimulus.
    ASSERT_GT(store->Count, 100);
    EXPECT_LE(store->Count, 1001);
    const Entries e = StoreEntries();
    for (size_t i = 1; i < e.size(); ++i)
        ASSERT_LE(e[i - 1].first, e[i].first) << i;
    EXPECT_EQ(e[size_t(store->TriggerIndex)].first, 0);
}

} // namespace
} // namespace kel::test
