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

} // namespace
} // namespace kel::test
