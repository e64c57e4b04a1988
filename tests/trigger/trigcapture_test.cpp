// Captures end to end with a compiled trigger: the master programs the driver's configuration,
// the capture controller sends it to a simulated analyser, and the capture's trigger lies where
// the trigger condition holds.

#include "acquisition/kmcfixture.h"
#include "acquisition/kmefixture.h"
#include "core/dialogtypes.h"
#include "coreui/animateman.h"
#include "trigger/bitsel.h"
#include "trigger/compile_fixture.h"
#include "trigger/matcheditframes.h"
#include "trigger/matchedittree.h"
#include "trigger/triggermatcheditor.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace kel::test {
namespace {

// Bus (channels 0-7) = 0x42 as a pattern: bits 1 and 6 high, the others low.
Tcfg busPattern()
{
    // The masks split the eight bits: 189 = 0xBD marks those that must be low, 66 = 0x42 those
    // that must be high. Together they cover 0xFF, so no bit of the bus is left open.
    return directUnit({"Style=8", "mask1=189", "mask2=66"});
}

// Match 1 of Master defined as the user does it: the pattern style from the match menu, then in
// the editor the bus added, all its bits set to 0 and bits 6 and 1 clicked to 1 (0x42).
void editBusPattern(TtrigMaster &Master)
{
    // The unit is found under the master's own name, which lets both hardware types share this
    // helper. A failed ASSERT returns to the calling test without ending it.
    auto *unit = dynamic_cast<TtrigMatchMaster *>(Master.FindInTree(Master.Name + "MGM0"));
    ASSERT_NE(unit, nullptr);
    unit->SetStyle(matchstyle::Pattern);
    TAniman animan;
    // The runner takes the place of the modal loop: it gets the dialog, works its controls and
    // returns, so no user input is awaited.
    animan.ModalRunner = [](QDialog &D) {
        auto &e = dynamic_cast<Ttrigmatcheditor &>(D);
        e.SigView1->setCurrentItem(e.SigView1->topLevelItem(0));
        // Adding the selected signal creates the frame that is fetched next, so the click has to
        // come first.
        e.AddButton->click();
        auto *frame = dynamic_cast<TMSEbits *>(e.Page()->Frame(0));
        frame->SetAllButton(1)->click(); // "Zero"
        // Zeroing must precede these clicks, as it would clear bits already set. The two clicks
        // move bits 6 and 1 from the low mask to the high mask, giving 0xBD and 0x42.
        for (int bit : {6, 1})
            QTest::mouseClick(frame->Grid(), Qt::LeftButton, {}, frame->Grid()->CellRect(bit).center());
        QTest::mouseClick(e.CloseButton, Qt::LeftButton);
        // The result does not undo the edit: the masks checked below hold the new pattern although
        // mrCancel is returned.
        return int(mrCancel);
    };
    ASSERT_TRUE(unit->OnOpenDialogEditor);
    unit->OnOpenDialogEditor(nullptr);
    EXPECT_EQ(unit->Mask1, 0xBDu);
    EXPECT_EQ(unit->Mask2, 0x42u);

    // Reopening shows the same conditions.
    animan.ModalRunner = [](QDialog &D) {
        // The frame is not touched this time, so what it shows was rebuilt from the masks stored
        // in the unit.
        auto &e = dynamic_cast<Ttrigmatcheditor &>(D);
        EXPECT_EQ(e.Page()->FrameCount(), 1);
        EXPECT_EQ(e.Page()->Frame(0)->U1, 0xBD);
        EXPECT_EQ(e.Page()->Frame(0)->U2, 0x42);
        e.CloseEditor();
        return int(mrCancel);
    };
    unit->OnOpenDialogEditor(nullptr);
}

// A master of HardwareId programming the driver of Controller.
struct Trigger
{
    // The controller and frame are set before the restore, so they are in place while the
    // schematic is built. The controller is only pointed to, not owned.
    Trigger(uint32_t HardwareId, TKMobj &Controller, const Tcfg &Section)
        : master(CreateTriggerMaster(HardwareId))
    {
        master->Capture = &Controller;
        master->Frame = &frame;
        master->AttachAndRestore(nullptr, master->Name, nullptr, Section);
    }
    // Declared before master, which keeps a pointer to it, so that it is destroyed later.
    FrameSpy frame;
    std::unique_ptr<TtrigMaster> master;
};

class KmcTriggerCapture : public KmcFixture
{
protected:
    // Brings the simulated analyser and its driver to the halted state, from which a test can
    // start a run.
    void SetUp() override
    {
        KmcFixture::SetUp();
        device = Plug("KMC40");
        device->TriggerFromConfig = true;
        auto driver = Driver<TKMC40>(1);
        // Taken before the move, which leaves the local pointer empty. The controller owns the
        // driver, so drv is valid only until ctl is reset.
        drv = driver.get();
        ctl = std::make_unique<TKMobj>(false);
        // Waiting does nothing here, so the tests advance by polling and not by elapsed time.
        ctl->Wait = [](int32_t) {};
        ctl->Terminating = [] { return false; };
        ctl->OnRunStateChanged = [this](uint8_t Event, uint8_t) { events.push_back(Event); };
        ctl->SetDriver(std::move(driver));
        // The limit turns a driver that never halts into a failed ASSERT instead of an endless
        // loop.
        for (int i = 0; i < 40 && drv->State != HWS_HALTED; ++i)
            ctl->PollTimer();
        ASSERT_EQ(drv->State, HWS_HALTED);
    }
    void TearDown() override
    {
        // The controller goes first, together with its driver and the callback that writes to
        // events.
        ctl.reset();
        KmcFixture::TearDown();
    }
    bool finished() const
    {
        return std::find(events.begin(), events.end(), RUNEV_FINISHED) != events.end();
    }

    std::shared_ptr<TSimKmcAnalyser> device;
    TKMC40 *drv = nullptr;
    std::unique_ptr<TKMobj> ctl;
    std::vector<uint8_t> events;
};

TEST_F(KmcTriggerCapture, APatternTriggerLiesWhereThePatternHolds)
{
    Trigger trigger(0x5A3C1001, *ctl, busPattern());
    ASSERT_EQ(trigger.master->ProgramAdvancedTrigger(0x1FF), 0);
    // Marks the configuration just programmed as changed, so that the run sends it to the
    // analyser.
    drv->ConfigDirty = 1;
    ctl->Command(RUNCMD_RUNONCE);
    for (int i = 0; i < 20 && !finished(); ++i)
        ctl->PollTimer();
    ASSERT_TRUE(finished());
    ASSERT_TRUE(store->Valid);
    const int32_t t = store->TriggerIndex;
    // An index above 0 is needed because the sample before the trigger is read below.
    ASSERT_GT(t, 0);
    // Times count from the trigger, so the first sample's time is negative and the last check
    // measures the span before the trigger. It must exceed 256 * 16 * 5 = 20480.
    EXPECT_EQ(store->GetTime(t), 0);
    EXPECT_EQ(store->GetState(t) & 0xFF, 0x42);
    EXPECT_NE(store->GetState(t - 1) & 0xFF, 0x42) << "the first time the pattern holds";
    // The trigger lies after the prefill: the counter passed 0x42 once before it.
    EXPECT_GT(store->GetTime(t) - store->GetTime(0), int64_t(256 * 16 * 5));
}

TEST_F(KmcTriggerCapture, AnEditedPatternTriggersWhereItHolds)
{
    ProjectSignals signalList;
    // The section is empty, so the pattern can come only from the editor.
    Trigger trigger(0x5A3C1001, *ctl, Tcfg());
    editBusPattern(*trigger.master);
    ASSERT_EQ(trigger.master->ProgramAdvancedTrigger(0x1FF), 0);
    drv->ConfigDirty = 1;
    ctl->Command(RUNCMD_RUNONCE);
    for (int i = 0; i < 20 && !finished(); ++i)
        ctl->PollTimer();
    ASSERT_TRUE(finished());
    const int32_t t = store->TriggerIndex;
    ASSERT_GT(t, 0);
    EXPECT_EQ(store->GetState(t) & 0xFF, 0x42);
    EXPECT_NE(store->GetState(t - 1) & 0xFF, 0x42);
}

TEST_F(KmcTriggerCapture, TheNeverTriggerWaitsUntilStopped)
{
    Trigger trigger(0x5A3C1001, *ctl, Tcfg());
    ASSERT_EQ(trigger.master->ProgramNeverTrigger(0x1FF), 0);
    drv->ConfigDirty = 1;
    ctl->Command(RUNCMD_RUNONCE);
    // All 20 polls are made, with no early exit, to show that the run is still waiting after them.
    for (int i = 0; i < 20; ++i)
        ctl->PollTimer();
    EXPECT_TRUE(ctl->InRun());
    EXPECT_EQ(drv->State, HWS_WAITTRIGGER);
    ctl->Command(RUNCMD_STOP);
    for (int i = 0; i < 20 && !finished(); ++i)
        ctl->PollTimer();
    EXPECT_TRUE(finished());
    // Stopping also reports a finished run, so this flag is what tells it from a triggered one.
    EXPECT_FALSE(drv->Triggered);
}

class KmeTriggerCapture : public KmeFixture
{
protected:
    // Called by each test in place of a SetUp. The returned reference stays valid as long as sim
    // holds the analyser.
    TSimKmeAnalyser &Attach()
    {
        sim = Plug("KME18");
        sim->SetTransferBytes(4096);
        sim->SetWindow(131072);
        sim->SetTriggerFromConfig(true);
        MakeDriver<TKME18>(1);
        MakeController();
        for (int i = 0; i < 40 && driver->State != HWS_HALTED; ++i)
            tick(*sim);
        // An EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(driver->State, HWS_HALTED);
        // Drops what was recorded while connecting, so finished() sees only events of the run to
        // come.
        events.clear();
        return *sim;
    }
    bool finished() const
    {
        for (const auto &e : events)
            if (e.first == RUNEV_FINISHED)
                return true;
        return false;
    }
    std::shared_ptr<TSimKmeAnalyser> sim;
};

TEST_F(KmeTriggerCapture, APatternTriggerLiesWhereThePatternHolds)
{
    TSimKmeAnalyser &s = Attach();
    Trigger trigger(0x5A3C1009, *controller, busPattern());
    ASSERT_EQ(trigger.master->ProgramAdvancedTrigger(0x1FF), 0);
    driver->ConfigDirty = 1;
    controller->Command(RUNCMD_RUNONCE);
    for (int i = 0; i < 400 && !finished(); ++i)
        tick(s);
    ASSERT_TRUE(finished());
    // The position comes from the simulated analyser itself and is later compared with the store,
    // which checks the transfer as well as the trigger.
    const int32_t t = s.CaptureTrigger();
    ASSERT_GT(t, 0);
    // Samples are 16 time units apart. As 4096 is a multiple of 256, the low byte is 0 there and
    // reaches 0x42 after 66 more samples: (4096 + 66) * 16 = 66592.
    const TKMESamples samples = s.CaptureSamples();
    EXPECT_EQ(samples[size_t(t)].State & 0xFF, 0x42u);
    EXPECT_EQ(samples[size_t(t)].Time, (4096 + 0x42) * 16) << "the first 0x42 after the middle";
    EXPECT_EQ(store->TriggerIndex, t);
    EXPECT_EQ(store->States()[t] & 0xFF, 0x42);
    controller.reset();
}

TEST_F(KmeTriggerCapture, AnEditedPatternTriggersWhereItHolds)
{
    ProjectSignals signalList;
    TSimKmeAnalyser &s = Attach();
    Trigger trigger(0x5A3C1009, *controller, Tcfg());
    editBusPattern(*trigger.master);
    ASSERT_EQ(trigger.master->ProgramAdvancedTrigger(0x1FF), 0);
    driver->ConfigDirty = 1;
    controller->Command(RUNCMD_RUNONCE);
    for (int i = 0; i < 400 && !finished(); ++i)
        tick(s);
    ASSERT_TRUE(finished());
    const int32_t t = s.CaptureTrigger();
    ASSERT_GT(t, 0);
    // The same time as with the stored pattern, so the edited masks act exactly like the loaded
    // ones.
    EXPECT_EQ(s.CaptureSamples()[size_t(t)].Time, (4096 + 0x42) * 16);
    controller.reset();
}

} // namespace
} // namespace kel::test
