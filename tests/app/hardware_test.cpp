/*
 * Opens analyser models on the main form by id and mode, and checks the state this leaves in the
 * driver, the capture store, the status labels and the LED bar. Further tests feed the form
 * arrivals and removals of USB devices, first by direct calls and then through a simulated
 * backend, and follow the per-model counters and the id of the other attached model. That state is
 * global, so the order of calls inside a test decides the expected numbers. The last test works on
 * LED widgets alone, without an open driver.
 */
#include "appfixture.h"

#include "acquisition/U_Usb.h"
#include "acquisition/hwif_controller.h"
#include "app/hwLEDobj.h"
#include "core/LAData.h"
#include "platform/sim/kmcsim.h"
#include "platform/usb/simusb.h"
#include "platform/usb/usbbackend.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>

namespace kel::test {
namespace {

using HardwareTest = AppFixture;

TEST_F(HardwareTest, DriverClassByHardwareId)
{
    struct Case
    {
        const char *id;
        const char *mode;
        const char *model;
    };
    // The last id is written in decimal: 1513885696 is 0x5A3C1000, so both notations have to be
    // accepted. Its row must stay last, because the checks after the loop read what it leaves
    // behind. It asks for mode 3, yet mode 1 is the result.
    const Case cases[] = {
        {"$5A3C1001", "1", "KMC40"},    {"$5A3C1002", "1", "KMC10"}, {"$5A3C1003", "1", "KMC20"},
        {"$5A3C1004", "1", "KMC49"},    {"$5A3C1005", "1", "KMC29"}, {"$5A3C1006", "1", "KMC19"},
        {"$5A3C1007", "1", "KMC50"},    {"$5A3C1008", "1", "KME09"}, {"$5A3C1009", "2", "KME18"},
        {"1513885696", "3", "KMA-100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(Form().CreateHardware(c.id, c.mode));
        TKMHW *d = Form().KMobj()->Driver();
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(HardwareReady);
        EXPECT_EQ(CurrentHardwareId, d->GetDeviceId());
        QString model;
        d->GetModelName(model);
        EXPECT_TRUE(model.startsWith(c.model)) << model.toStdString();
        EXPECT_EQ(Form().LabConfigType->text(), HardwareLabel);
        EXPECT_TRUE(HardwareLabel.startsWith(model + " (")) << HardwareLabel.toStdString();
        EXPECT_NE(Form().LAData()->Buffer(), nullptr);
        // The driver has to fill the same buffer object that the form's store hands out, otherwise
        // captured data would not reach the display.
        EXPECT_EQ(d->LADataBuff, Form().LAData()->Buffer());
    }
    // The first generation is always created in mode 1.
    EXPECT_EQ(CurrentHwMode, 1);
    EXPECT_EQ(HardwareLabel, "KMA-100 (100 Mhz / 18 Channels)");
    // Without a device the status reads " No Device" and the LEDs are built.
    EXPECT_EQ(Form().Label1->text(), " No Device");
    EXPECT_EQ(Form().LedBar->findChildren<THWled *>().size(), static_cast<qsizetype>(HWLedCount));
}

TEST_F(HardwareTest, AnUnknownIdLeavesNoDriverButAnEmptyCaptureStore)
{
    // A working model is opened first, so the failed call has to take down an existing driver and
    // its LEDs.
    ASSERT_TRUE(Form().CreateHardware("$5A3C1003", "1"));
    EXPECT_FALSE(Form().CreateHardware("$12345678", "1"));
    EXPECT_FALSE(HardwareReady);
    EXPECT_EQ(Form().KMobj()->Driver(), nullptr);
    EXPECT_EQ(Form().LabConfigType->text(), "Error");
    ASSERT_NE(Form().LAData()->Buffer(), nullptr);
    EXPECT_EQ(Form().LAData()->Buffer()->Count, 0);
    EXPECT_TRUE(Form().LedBar->findChildren<THWled *>().isEmpty());
}

TEST_F(HardwareTest, ArrivalAndRemovalKeepTheOtherModel)
{
    struct Step
    {
        bool arrive;
        uint32_t id;
        uint32_t otherAfter;
    };
    // The open model is the KMC20 (0x5A3C1003).
    const Step steps[] = {
        {true, 0x5A3C1003, 0},                                  // a second unit of the open model
        {true, 0x5A3C1007, 0x5A3C1007},                         // another model
        {true, 0x12345678, 0x5A3C1007},                         // a foreign device forgets nothing
        {true, 0x5A3C1003, 0x5A3C1007}, {false, 0x5A3C1007, 0}, // its last unit went
        {false, 0x5A3C1009, 0}, // a counter already at 0 stays there
        {true, 0x5A3C1009, 0x5A3C1009},
    };
    ASSERT_TRUE(Form().CreateHardware("$5A3C1003", "1"));
    for (const Step &s : steps) {
        SCOPED_TRACE(s.id);
        if (s.arrive)
            Form().USBArrival(s.id);
        else
            Form().USBRemoval(s.id);
        EXPECT_EQ(OtherModelId, s.otherAfter);
    }
    // A model's counter sits at its id minus 0x5A3C1001, so 0x5A3C1003 is slot 2 and 0x5A3C1009 is
    // slot 8.
    EXPECT_EQ(AttachedAnalyzerCounts[2], 2);
    EXPECT_EQ(AttachedAnalyzerCounts[8], 1);
    EXPECT_EQ(FirstAttachedId(), 0x5A3C1003u);
    // Three removals meet a count of two. The third must leave the counter at 0, and the first
    // attached id then moves on to 0x5A3C1009.
    AnalyzerRemoved(0x5A3C1003, 0);
    AnalyzerRemoved(0x5A3C1003, 0);
    AnalyzerRemoved(0x5A3C1003, 0);
    EXPECT_EQ(AttachedAnalyzerCounts[2], 0);
    EXPECT_EQ(FirstAttachedId(), 0x5A3C1009u);
}

TEST_F(HardwareTest, SimulatedAnalysersArriveAndLeaveThroughTheUsbWatcher)
{
    // The backend is declared outside the form's block, so it outlives the form that watches it.
    // The list of backends holds its address and is emptied once the form is gone.
    TSimUsbBackend backend;
    SetUsbBackends({&backend});
    {
        TForm1::TOptions o;
        o.StartTimers = false;
        o.AutoFormShow = false;
        TForm1 f(o);
        ASSERT_TRUE(f.CreateHardware("$5A3C1003", "1"));
        auto kmc50 = std::make_shared<TSimKmcAnalyser>(*SimKmcModel("KMC50"));
        backend.Plug(kmc50);
        // Pending Qt events are run before the counters are read, so that a queued notice of the
        // plug has been delivered.
        QCoreApplication::processEvents();
        EXPECT_EQ(AttachedAnalyzerCounts[6], 1);
        EXPECT_EQ(OtherModelId, 0x5A3C1007u);
        EXPECT_EQ(f.USBWatcher()->CountDevices(0x5A3C1007), 1);
        backend.Unplug(kmc50);
        QCoreApplication::processEvents();
        EXPECT_EQ(AttachedAnalyzerCounts[6], 0);
        EXPECT_EQ(OtherModelId, 0u);
    }
    SetUsbBackends({});
}

TEST_F(HardwareTest, LedLightsOnlyWithEveryBitOfItsMask)
{
    QWidget panel;
    ASSERT_TRUE(CreateLed(&panel, "X", "Transfering Compressed Data", 0x8000));
    ASSERT_TRUE(CreateLed(&panel, "", "", 0));
    const auto leds = panel.findChildren<THWled *>();
    // The order of the children is not relied on; the widget made with mask 0 is found by asking
    // for the spacer.
    THWled *lamp = leds[0]->Spacer() ? leds[1] : leds[0];
    THWled *spacer = leds[0]->Spacer() ? leds[0] : leds[1];
    EXPECT_TRUE(lamp->toolTip() == "Transfering Compressed Data");
    EXPECT_TRUE(spacer->toolTip().isEmpty());
    // With mask 0x8000, the value 0x0001 has no bit in common and 0x8001 contains the whole mask.
    // Going on to 0x0040 must switch the lamp off again.
    lamp->SetBits(0x0001);
    EXPECT_FALSE(lamp->On());
    lamp->SetBits(0x8001);
    EXPECT_TRUE(lamp->On());
    lamp->SetBits(0x0040);
    EXPECT_FALSE(lamp->On());
    // Any value satisfies a mask of 0, so a spacer needs a rule of its own to stay dark.
    spacer->SetBits(0xFFFF);
    EXPECT_FALSE(spacer->On());

    // Lit: the lamp is filled with the frame-text colour.
    lamp->SetBits(0x8000);
    lamp->resize(20, 30);
    // The black ground ensures that the colour read below was put there by Paint.
    QImage img(20, 30, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    lamp->Paint(p);
    p.end();
    EXPECT_EQ(img.pixelColor(10, 24), ToQColor(GetThemeColor(tciFrameText)));
}

} // namespace
} // namespace kel::test
