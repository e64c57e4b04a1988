/*
 * Takes the main form from FormShow to closing over a simulated USB bus. Each test installs a
 * local backend, then builds the form in an inner scope with its timers and automatic showing
 * switched off, so the program advances only when the test calls FormShow, Timer1Timer or
 * PollTimer. The inner scope also fixes the order at the end: the form is destroyed first, then
 * the backend is withdrawn, and only then does the backend itself go.
 */
#include "appfixture.h"

#include "acquisition/hwif_controller.h"
#include "acquisition/kmcif.h"
#include "app/hwLEDobj.h"
#include "core/inifile.h"
#include "platform/sim/kmcsim.h"
#include "platform/sim/kmlimage.h"
#include "platform/usb/simusb.h"
#include "platform/usb/usbbackend.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

namespace kel::test {
namespace {

using StartupTest = AppFixture;

// The program's road from showing the form to closing it, with simulated analysers.
TEST_F(StartupTest, StartsWithTheAttachedAnalyserAndClosesCleanly)
{
    TSimUsbBackend backend;
    SetUsbBackends({&backend});
    // Plugged in before the form exists, so the detection at start finds it.
    backend.Plug(std::make_shared<TSimKmcAnalyser>(*SimKmcModel("KMC50")));
    {
        TForm1::TOptions o;
        o.StartTimers = false;
        o.AutoFormShow = false;
        TForm1 f(o);
        // Answers any modal dialog at once, since nobody is there to close it.
        f.Animan()->ModalRunner = [](QDialog &) { return int(mrNo); };
        f.FormShow();
        EXPECT_EQ(AttachedAnalyzerCounts[6], 1);
        EXPECT_TRUE(HardwareReady);
        EXPECT_EQ(CurrentHardwareId, 0x5A3C1007u);
        EXPECT_TRUE(f.LabConfigType->text().startsWith("KMC50 ("))
            << f.LabConfigType->text().toStdString();
        // The model is already known from the attached device, but no poll has run yet, so the
        // status still shows no connection.
        EXPECT_EQ(f.Label1->text(), " No Device");
        EXPECT_EQ(f.LedBar->findChildren<THWled *>().size(), static_cast<qsizetype>(HWLedCount));
        // The start-up hold and the open's polling suspension are released once the
        // requests of the start-up (the load's finishing turns included) have run.
        for (int i = 0; i < 100 && RequestCount > 0; ++i)
            f.Timer1Timer();
        // A negative result means that no such request is queued.
        EXPECT_LT(FindRequest(REQ_HOLD), 0);
        EXPECT_EQ(f.KMobj()->SuspendCount(), 0);
        f.resize(MainFormMinWidth, MainFormMinHeight);
        // Saves a picture of the form only when the variable names a file; the outcome of the test
        // does not depend on it.
        if (!qEnvironmentVariableIsEmpty("KEL_GRAB"))
            f.grab().save(qEnvironmentVariable("KEL_GRAB"));
        EXPECT_TRUE(f.FormCloseQuery());
        EXPECT_TRUE(AppClosing);
        // The preferences were written on closing.
        EXPECT_TRUE(QFile::exists(root + "/.config/Quorbanix/Kelmorat/8.0/KM.ini"));
    }
    SetUsbBackends({});
}

TEST_F(StartupTest, WithoutAnAnalyserTheDefaultModelIsUnconnected)
{
    TSimUsbBackend backend;
    SetUsbBackends({&backend});
    {
        TForm1::TOptions o;
        o.StartTimers = false;
        o.AutoFormShow = false;
        TForm1 f(o);
        f.FormShow();
        EXPECT_EQ(FirstAttachedId(), 0u);
        // HardwareReady goes with a chosen model, not with a device on the bus: it is true here
        // although no analyser is attached.
        EXPECT_TRUE(HardwareReady);
        EXPECT_EQ(CurrentHardwareId, HWID_KMC20);
        EXPECT_EQ(f.Label1->text(), " No Device");
        // Polling for a device that is not there stays quiet.
        for (int i = 0; i < 5; ++i)
            f.KMobj()->PollTimer();
        EXPECT_EQ(f.Label1->text(), " No Device");
    }
    SetUsbBackends({});
}

// Files that killed saves of an earlier run left are removed at start; a save that may
// still be running in another instance (a fresh file) and files not ours are kept.
TEST_F(StartupTest, LeftoversOfInterruptedSavesAreRemoved)
{
    const QString prefs = root + "/.config/Quorbanix/Kelmorat/8.0/";
    const QString temp = root + "/Documents/Quorbanix/Kelmorat/Tempfiles/";
    const QString templates = root + "/opt/kel/Templates/";
    // Redirected into the test root before InitDefaultFolders runs. userTemplates has to lie under
    // this same path for its leftovers to be found.
    folders[26] = root + "/.local/share";
    InitDefaultFolders();
    const QString userTemplates = root + "/.local/share/Quorbanix/Kelmorat/Templates/";
    const QString project = root + "/Documents/projects/";
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    const auto make = [](const QString &Path, const QDateTime &Time) {
        QDir().mkpath(QFileInfo(Path).path());
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        // Without the flush, the buffered byte would be written when the file closes, after
        // setFileTime, and would make an old file look fresh.
        f.flush();
        f.setFileTime(Time, QFileDevice::FileModificationTime);
    };
    // Apart from tmp.jpg, each name is a file the program saves followed by a dot and six
    // characters, the form an unfinished save leaves behind. They are spread over the preferences,
    // both template folders, the temporary folder and the project with its subfolder.
    const QStringList gone{prefs + "KM.ini.Ab12Cd",
                           templates + "tmp.jpg",
                           templates + "Mine.jpg.k9Lm0P",
                           temp + "new.kmdat.Qw12Er",
                           project + "p.kmdat.Zx34Cv",
                           project + "p/{$5A3C1003-$01}.7.Rt56Yu",
                           userTemplates + "Mine.kmdat.Gh78Jk",
                           userTemplates + "Mine.jpg.k9Lm0P",
                           userTemplates + "templates.ini.Po09Iu"};
    // Each entry fails a different condition: the first has the suffix but is fresh, the second
    // has it on a file that is not the program's, and the last two are finished files without a
    // suffix.
    const QStringList kept{prefs + "KM.ini.Fr3shA", project + "notes.txt.Ab12Cd",
                           project + "p/{$5A3C1003-$01}.7", userTemplates + "Mine.kmdat"};
    for (const QString &p : gone)
        make(p, old);
    // Only the first entry gets the current time, so the order of the list above matters.
    make(kept[0], QDateTime::currentDateTime());
    make(kept[1], old);
    make(kept[2], old);
    make(kept[3], old);
    {
        IniFile ini;
        // The project folder is not a standard one; this stored path is what leads the start-up to
        // it. The test never creates p.kmdat itself, so its leftovers must go even without a
        // project to open.
        ini.WriteString("prefs", "openpath", project + "p.kmdat");
        ASSERT_TRUE(ini.Save(prefs + "KM.ini"));
    }
    TSimUsbBackend backend;
    SetUsbBackends({&backend});
    {
        TForm1::TOptions o;
        o.StartTimers = false;
        o.AutoFormShow = false;
        TForm1 f(o);
        f.Animan()->ModalRunner = [](QDialog &) { return int(mrNo); };
        // No request turns follow, so the clean-up cannot depend on the timer.
        f.FormShow();
    }
    SetUsbBackends({});
    for (const QString &p : gone)
        EXPECT_FALSE(QFile::exists(p)) << p.toStdString();
    for (const QString &p : kept)
        EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
}

// The simulated analyser connects through the controller's polling: the status reads its
// state and the power LED lights.
TEST_F(StartupTest, TheSimulatedAnalyserConnectsAndLightsItsLeds)
{
    TSimUsbBackend backend;
    SetUsbBackends({&backend});
    backend.Plug(std::make_shared<TSimKmcAnalyser>(*SimKmcModel("KMC20")));
    {
        TForm1::TOptions o;
        o.StartTimers = false;
        o.AutoFormShow = false;
        TForm1 f(o);
        f.FormShow();
        // Polling stays suspended until the start-up requests have run, so this comes before the
        // PollTimer loop.
        for (int i = 0; i < 100 && RequestCount > 0; ++i)
            f.Timer1Timer();
        QFile logic(ProgramFolder + "kml.bin");
        ASSERT_TRUE(logic.open(QIODevice::WriteOnly));
        logic.write(BuildSimLogicFile());
        // QFile buffers its writes; closing puts the whole image on disk before the driver's first
        // poll.
        logic.close();
        auto *driver = dynamic_cast<TKMC *>(f.KMobj()->Driver());
        ASSERT_NE(driver, nullptr);
        // Drops the driver's real waits, so the poll loop takes no noticeable time.
        driver->Pause = [](int32_t) {};
        // The states are ordered, so any state from HWS_IDLE up counts as connected; 40 polls
        // bound the attempt.
        for (int i = 0; i < 40 && driver->State < HWS_IDLE; ++i)
            f.KMobj()->PollTimer();
        EXPECT_GE(driver->State, HWS_IDLE);
        EXPECT_NE(f.Label1->text(), " No Device");
        THWled *power = nullptr;
        // The LEDs are told apart by their tool tips alone; if none matches, power stays null and
        // the assertion stops the test before it is used.
        for (THWled *led : f.LedBar->findChildren<THWled *>())
            if (led->toolTip() == "Power")
                power = led;
        ASSERT_NE(power, nullptr);
        EXPECT_TRUE(power->On());
        EXPECT_TRUE(f.FormCloseQuery());
        // The form, and with it the driver, still exists here: the disconnect comes from
        // FormCloseQuery, not from destruction.
        EXPECT_EQ(driver->State, HWS_NODEVICE); // disconnected on closing
    }
    SetUsbBackends({});
}

} // namespace
} // namespace kel::test
