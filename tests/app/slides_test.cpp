/*
 * Checks the slide window from its layout arithmetic up to its life inside the main form, then the
 * About box. The Slides fixture writes pictures and a slides.ini under the test's own root; the
 * tests load that folder into a catalogue, drive a free-standing window, or let the form open one.
 * The folder has to be filled before any of these start. Where the form owns the window, Tick lets
 * outstanding work run before the tests look at the window pointer, and Prefs or KM.ini shows
 * which slide was remembered.
 */
#include "appfixture.h"
#include "simkmcfixture.h"

#include "app/aboutbox.h"
#include "app/slides.h"
#include "core/canvas.h"
#include "core/inifile.h"
#include "coreui/themebutton.h"
#include "windows/WinManClass.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <limits>

namespace kel {
namespace {

TEST(SlideParts, LayoutAndHitTest)
{
    // The window adds 80 to the image width and 72 to its height: 480 by 200 gives 560 by 272,
    // with the image at (40, 34). The 20-pixel arrow buttons are centred on the image: 34 + 200 /
    // 2 - 10 = 124.
    const TSlideParts p = SlideLayout(480, 200);
    EXPECT_EQ(p[spWindow], QRect(0, 0, 560, 272));
    EXPECT_EQ(p[spClose], RectLTRB(538, 2, 558, 22));
    EXPECT_EQ(p[spImage], RectLTRB(40, 34, 520, 234));
    EXPECT_EQ(p[spPrevious], RectLTRB(10, 124, 30, 144));
    EXPECT_EQ(p[spNext], RectLTRB(530, 124, 550, 144));
    EXPECT_EQ(SlideLayout(480, 201)[spNext].top(), 124); // half the height toward zero
    struct Case
    {
        int X, Y, Part;
    };
    // Right and bottom edges are exclusive: the next button spans 124 to 144, so y = 144 already
    // misses it, and x = 560 lies outside a window 560 wide. One pixel left of the close button,
    // at 537, the title takes over.
    const Case cases[] = {
        {540, 10, spClose}, {537, 10, spTitle}, {5, 0, spTitle},    {20, 130, spPrevious},
        {540, 130, spNext}, {540, 144, spNone}, {20, 250, spCheck}, {559, 261, spCheck},
        {200, 100, spNone}, {5, 268, spNone},   {560, 10, spNone},  {-1, 5, spNone},
        {100, 272, spNone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SlideHitTest(p, c.X, c.Y), c.Part) << c.X << "," << c.Y;
}

// A slide folder made in the test: coloured pictures and a catalogue.
class Slides : public test::AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The windows in these tests are never handed a folder, so ProgramFolder has to point into
        // the test root before one starts.
        ProgramFolder = root + "/opt/kel/";
        folder = ProgramFolder + "helpslides/";
        QDir().mkpath(folder);
    }
    void picture(const QString &Name, QColor Colour)
    {
        // The picture has the same 48 by 20 size that catalogue() announces, so the pixels read
        // back from a rendered window can be compared with the fill colour.
        QImage img(48, 20, QImage::Format_RGB888);
        img.fill(Colour);
        ASSERT_TRUE(img.save(folder + Name, "jpeg", 100));
    }
    // Titles may hold fewer entries than Count; the slides left over have no title key, which is
    // how untitled slides are tested. Each call starts from a fresh IniFile, so no key of an
    // earlier catalogue survives.
    void catalogue(int Count, int64_t LastIndex, const QStringList &Titles)
    {
        IniFile ini;
        ini.WriteString("init", "subject", "Hints");
        ini.WriteInteger("init", "slidewidth", 48);
        ini.WriteInteger("init", "slideheight", 20);
        ini.WriteInteger("init", "slidecount", Count);
        // A stored -1 is a case of its own, so only values below it leave the key out.
        if (LastIndex >= -1)
            ini.WriteInteger("init", "lastindex", LastIndex);
        for (int i = 0; i < Titles.size(); ++i)
            ini.WriteString("slide", QString::number(i), Titles[i]);
        ASSERT_TRUE(ini.Save(folder + "slides.ini"));
    }
    // The three-slide folder: the middle picture is missing.
    void threeSlides(int LastIndex)
    {
        picture("slide[0].jpg", Qt::red);
        picture("slide[2].jpg", Qt::blue);
        picture("noslide.jpg", Qt::green);
        catalogue(3, LastIndex, {"Red", "Middle", "Blue"});
    }
    QImage render(Tsplashnote &W)
    {
        // Painting goes straight into an image the size of the window part, so the coordinates of
        // Parts can be used as pixel positions without reading the screen.
        QImage img(W.Parts[spWindow].size(), QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        W.PaintNote(p);
        return img;
    }
    void click(Tsplashnote &W, int Part)
    {
        QTest::mouseMove(W.notebox, W.Parts[size_t(Part)].center());
        QTest::mouseClick(W.notebox, Qt::LeftButton, {}, W.Parts[size_t(Part)].center());
    }
    static bool near(QRgb A, QColor B)
    {
        // JPEG is lossy, so each channel may be off by up to 15; alpha is ignored.
        return std::abs(qRed(A) - B.red()) < 16 && std::abs(qGreen(A) - B.green()) < 16 &&
               std::abs(qBlue(A) - B.blue()) < 16;
    }
    QString folder;
};

TEST_F(Slides, CatalogueReplacesMissingSlidesAndPicksItsStartSlide)
{
    threeSlides(2);
    TSlideCatalogue c;
    c.Load(folder);
    EXPECT_EQ(c.Subject, "Hints");
    EXPECT_FALSE(c.ImagesMissing);
    ASSERT_EQ(c.Pages.size(), 3);
    EXPECT_EQ(c.Pages[0].File, "slide[0].jpg");
    EXPECT_EQ(c.Pages[1].File, "noslide.jpg");
    EXPECT_EQ(c.Pages[1].Title, "Middle (1)");
    // With three slides, the stored 2 steps to 3 and wraps to 0; the stored 0 below steps to 1.
    EXPECT_EQ(c.StartSlide, 0); // the one after the last shown, wrapping
    catalogue(3, 0, {"Red", "Middle", "Blue"});
    c.Load(folder);
    EXPECT_EQ(c.StartSlide, 1);
    catalogue(3, -2, {"Red"}); // no "lastindex": the count, so slide 0; untitled slides
    c.Load(folder);
    EXPECT_EQ(c.StartSlide, 0);
    EXPECT_EQ(c.Pages[2].Title, "noslide.jpg");
    // Stored indexes at the ends of their range start at slide 0.
    for (const int64_t last : {std::numeric_limits<int64_t>::max(), int64_t(2), int64_t(-1)}) {
        // 2 and -1 reach 0 by plain stepping, but the int64 maximum cannot be stepped without
        // overflowing, so it has to be caught before the addition.
        catalogue(3, last, {"Red"});
        c.Load(folder);
        EXPECT_EQ(c.StartSlide, 0) << last;
    }
    // With no slides the stored index 5 has no meaning, and -1 marks that there is nothing to
    // show.
    catalogue(0, 5, {});
    c.Load(folder);
    EXPECT_EQ(c.StartSlide, -1);
    EXPECT_TRUE(c.Pages.isEmpty());
}

TEST_F(Slides, StartIndexTimerAndButtons)
{
    threeSlides(2);
    Tsplashnote w;
    w.Start(5); // at or past the count
    EXPECT_EQ(w.CurrentIndex, 0);
    EXPECT_EQ(w.windowTitle(), "Hints");
    EXPECT_TRUE(w.Slidetimer.isActive());
    EXPECT_EQ(w.Slidetimer.interval(), 10000);
    // Calling the handler directly stands in for the ten-second wait.
    w.SlidetimerTimer();
    EXPECT_EQ(w.CurrentIndex, 1);
    EXPECT_EQ(w.Title, "Middle (1)");
    w.Start(-1); // the catalogue's own start slide
    EXPECT_EQ(w.CurrentIndex, 0);
    w.Start(2);
    // The sampled point lies inside the 48 by 20 picture, so it reads the blue of slide 2 and not
    // the frame.
    EXPECT_TRUE(near(render(w).pixel(w.Parts[spImage].topLeft() + QPoint(10, 10)), Qt::blue));
    click(w, spNext); // past the last slide: the first, and no more automatic advance
    EXPECT_EQ(w.CurrentIndex, 0);
    EXPECT_FALSE(w.Slidetimer.isActive());
    click(w, spPrevious);
    EXPECT_EQ(w.CurrentIndex, 2);
    EXPECT_TRUE(w.isVisible());
    // The catalogue's 48 by 20 plus the fixed margins of 80 and 72.
    EXPECT_EQ(w.size(), QSize(128, 92));
}

TEST_F(Slides, WithoutSlidesOrPicturesTheWindowSaysSo)
{
    catalogue(0, 0, {});
    Tsplashnote w;
    w.Start(0);
    EXPECT_EQ(w.CurrentIndex, -1);
    EXPECT_EQ(w.Title, "No Slides");
    EXPECT_FALSE(w.PreviousEnabled);
    EXPECT_FALSE(w.NextEnabled);
    click(w, spNext); // nothing to page through
    EXPECT_EQ(w.CurrentIndex, -1);
    // No noslide.jpg either: the image area is the notice on the frame colour.
    EXPECT_TRUE(w.ImagesMissing);
    const QImage img = render(w);
    const QColor frame = ToQColor(GetThemeColor(tciFrame));
    // Three pixels from the corner the background shows, clear of the notice itself.
    EXPECT_TRUE(near(img.pixel(w.Parts[spImage].topLeft() + QPoint(3, 3)), frame));
    EXPECT_TRUE(near(img.pixel(w.Parts[spPrevious].center()), frame)); // no arrow buttons
}

TEST_F(Slides, ClosingKeepsTheSlideAndTheCheckBoxInThePreferences)
{
    threeSlides(2);
    Form();
    // Prefs is filled after the form exists, so nothing done while building the form can replace
    // these values.
    Prefs.SlideStart = true;
    // The catalogue's own start would be slide 0, after the stored 2, so seeing slide 1 proves
    // that the preference wins.
    Prefs.SlideIndex = 1; // as read from the preferences
    Form().ShowSlides();
    // A QPointer turns null when its object is destroyed, which lets the test see the deletion
    // further down.
    QPointer<Tsplashnote> w = Form().SlidesWindow;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CurrentIndex, 1);
    EXPECT_EQ(w->CheckCaption, "Show when application starts");
    EXPECT_TRUE(Form().WinMan()->IsRegistered(w));
    w->SlidetimerTimer();
    click(*w, spCheck);
    EXPECT_FALSE(w->ShowAtStart);
    EXPECT_FALSE(Prefs.SlideStart); // stored at once
    QTest::keyClick(w->notebox, Qt::Key_Escape);
    // Escape only marks the window closed and stops its timer. The object is still readable here;
    // it is gone after the ticks, and the slide reached by the timer step, 2, is then in Prefs.
    EXPECT_TRUE(w->Closed);
    EXPECT_FALSE(w->Slidetimer.isActive());
    Tick(2);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(Form().SlidesWindow, nullptr);
    EXPECT_EQ(Prefs.SlideIndex, 2);
    EXPECT_FALSE(Prefs.SlideStart);
}

TEST_F(Slides, OpenByThemselvesOncePerRunAndFromTheHelpMenuAgain)
{
    threeSlides(2);
    Prefs.SlideStart = true;
    Form().ShowSlidesAtStart(); // the end of a project load
    ASSERT_NE(Form().SlidesWindow, nullptr);
    click(*Form().SlidesWindow, spClose);
    Tick(2);
    ASSERT_EQ(Form().SlidesWindow, nullptr);
    EXPECT_EQ(Prefs.SlideIndex, 0);
    // The test never clears SlideStart, so it is the once-per-run rule that keeps the window shut
    // here.
    Form().ShowSlidesAtStart(); // a second load
    EXPECT_EQ(Form().SlidesWindow, nullptr);
    // Emitting the signal by hand stands in for opening the menu, so anything refreshed at that
    // moment is current before the item is read.
    Form().SubMenu("Help1")->aboutToShow();
    QAction *hints = Form().MenuItem("GettingStarted1");
    ASSERT_TRUE(hints->isEnabled());
    hints->trigger();
    ASSERT_NE(Form().SlidesWindow, nullptr);
    hints->trigger(); // an open window is only raised
    int notes = 0;
    // Entries of the window list can be null. The first cast yields null for those and ends the
    // test early, and each slide window adds one.
    for (const QPointer<QWidget> &w : Form().WinMan()->Windows())
        notes += qobject_cast<QWidget *>(w.data()) && dynamic_cast<Tsplashnote *>(w.data());
    EXPECT_EQ(notes, 1);
    // Closed by anything else, it leaves the window list.
    QPointer<Tsplashnote> w = Form().SlidesWindow;
    // Plain close() bypasses CloseSlides, and the window must leave the list at once, without a
    // tick.
    w->close();
    EXPECT_FALSE(Form().WinMan()->IsRegistered(w));
}

TEST_F(Slides, StartupShowsThemOnceAndClosingTheProgramKeepsTheirPlace)
{
    threeSlides(2);
    Form().FormShow(); // no KM.ini yet: the slides show at start
    QPointer<Tsplashnote> w = Form().SlidesWindow;
    ASSERT_NE(w, nullptr);
    // Runs the queued requests of the project load, with a bound so that a request that never
    // finishes cannot hang the test.
    for (int i = 0; i < 100 && RequestCount > 0; ++i)
        Tick();
    EXPECT_EQ(Form().SlidesWindow, w); // the load's own call only raised it
    w->CloseSlides();
    Tick(2);
    EXPECT_EQ(w, nullptr);
    Form().ProjectLoaded(); // another load in the same run
    for (int i = 0; i < 100 && RequestCount > 0; ++i)
        Tick();
    EXPECT_EQ(Form().SlidesWindow, nullptr);

    Form().GettingStarted1Click();
    ASSERT_NE(Form().SlidesWindow, nullptr);
    // The window is still open when FormCloseQuery runs, so closing the program has to store its
    // place by itself.
    Form().SlidesWindow->SlidetimerTimer();
    EXPECT_TRUE(Form().FormCloseQuery());
    IniFile ini;
    ASSERT_TRUE(ini.Load(root + "/.config/Quorbanix/Kelmorat/8.0/KM.ini"));
    // The defaults -1 and false differ from the expected values, so a missing key fails the test.
    EXPECT_EQ(ini.ReadInteger("Misc", "slidendx", -1), 1);
    EXPECT_TRUE(ini.ReadBool("prefs", "SlideStart", false));
}

// Help > About, with and without an analyser's driver.
class AboutBox : public test::SimKmcFixture
{
protected:
    // Triggers the menu item and returns the lines of the dialog it opens. The replaced
    // ModalRunner reads the dialog instead of showing it; the list stays empty if no About box was
    // run. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    QStringList aboutLines()
    {
        QStringList lines;
        Form().Animan()->ModalRunner = [&lines](QDialog &D) {
            auto *about = dynamic_cast<Tfhelp *>(&D);
            EXPECT_NE(about, nullptr);
            if (about) {
                EXPECT_EQ(about->windowTitle(), "About");
                lines = about->DeviceLines();
            }
            return int(QDialog::Accepted);
        };
        Form().SubMenu("Help1")->aboutToShow();
        QAction *item = Form().MenuItem("About1");
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        return lines;
    }
};

TEST_F(AboutBox, LinesWithoutADriver)
{
    HardwareReady = false;
    EXPECT_EQ(aboutLines(),
              (QStringList{"Device:        Not Available", "Serial Number: Not Available",
                           "Firmware ID:   Not Available", "Hardware Rev:  Not Available"}));
}

TEST_F(AboutBox, LinesOfTheConnectedAnalyser)
{
    connectKmc();
    const TKMHW *d = driver();
    ASSERT_FALSE(d->SerialNumber.isEmpty());
    EXPECT_EQ(aboutLines(),
              (QStringList{"Device: \t\t" + d->ProductName, "Serial Number: \t" + d->SerialNumber,
                           "Firmware ID: \t" + d->FirmwareRevision,
                           "Hardware Rev: \t" + d->HardwareRevision}));
    // Both sides of the comparison above come from the driver, so this check and the one on the
    // serial number make sure that real values were compared, not defaults.
    EXPECT_NE(d->ProductName, "No Device");
}

} // namespace
} // namespace kel
