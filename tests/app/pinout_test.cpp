/*
 * Checks the cable pin-out from its plain functions up to its window: pin counts and labels, then
 * the geometry made from a cell size, a pod count and a channel count, then the rendered picture
 * and the window that shows it. The picture is seven cells high, so the later tests get the cell
 * size back as height / 7 and build the same geometry again to know where to look.
 */
#include "app/pinout.h"

#include "acquisition/hwif.h"
#include "core/channelmodes.h"
#include "coreui/themebutton.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(Pinout, PinsAndLabelsPerMode)
{
    struct Case
    {
        int32_t Pod, Channels;
        bool FromZero;
        int32_t Pins;
        const char *First; // first labels
        const char *Last;  // last label
    };
    // In pod 1 with 18 channels, grounds at positions 0 and 10 make 20 pins. Labels go on from the
    // pod before, so they start at 1 * 18 + 1 = 19, or at 18 when counting from zero.
    const Case cases[] = {
        {0, 18, false, 20, "G,1,2", "18"},  {1, 18, false, 20, "G,19,20", "36"},
        {1, 18, true, 20, "G,18,19", "35"}, {0, 4, false, 5, "G,1,2", "4"},
        {0, 16, false, 18, "G,1,2", "16"},  {1, 9, false, 10, "G,10,11", "18"},
        {0, 0, false, 1, "G", "G"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Pod << "/" << c.Channels << "/" << c.FromZero);
        const QStringList labels = PodPinLabels(c.Pod, c.Channels, c.FromZero);
        EXPECT_EQ(PinsPerPod(c.Channels), c.Pins);
        ASSERT_EQ(labels.size(), c.Pins);
        const QStringList first = QString::fromLatin1(c.First).split(',');
        EXPECT_EQ(labels.mid(0, first.size()), first);
        EXPECT_EQ(labels.last(), QString::fromLatin1(c.Last));
        // One ground for each nine channels begun: 4 give 12 / 9 = 1 and 16 give 24 / 9 = 2. With
        // no channels one ground still remains, which the formula would miss.
        EXPECT_EQ(labels.count(QStringLiteral("G")), c.Channels == 0 ? 1 : (c.Channels + 8) / 9);
        for (int32_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ(labels[i] == QLatin1String("G"), i % 10 == 0) << i;
    }
}

TEST(Pinout, GeometryColumnsAndPinColumns)
{
    const auto big = TPinoutGeometry::Make(16, 2, 18);
    EXPECT_EQ(big.Columns, 21);
    // Each pod takes its 21 columns and two more cells, so two pods at 16 pixels are 736 wide.
    EXPECT_EQ(big.Width, 16 * 23 * 2);
    EXPECT_EQ(big.Height, 7 * 16);
    EXPECT_EQ(TPinoutGeometry::Make(16, 1, 4).Columns, 10);
    // A top pin and the following bottom pin share a column; all pins lie inside the body.
    EXPECT_EQ(big.PinOrigin(1, 0).x(), big.PinOrigin(1, 1).x());
    EXPECT_LT(big.PinOrigin(1, 0).y(), big.PinOrigin(1, 1).y());
    // Pins run from right to left: pin 2 lies one pin column, or two cells, to the left of pin 0.
    EXPECT_EQ(big.PinOrigin(1, 0).x() - big.PinOrigin(1, 2).x(), 32);
    for (int32_t k = 1; k <= 2; ++k) {
        const QRect body(big.PodOrigin(k), QSize(big.PodWidth, big.PodHeight));
        for (int32_t i = 0; i < big.Pins; ++i)
            EXPECT_TRUE(body.contains(QRect(big.PinOrigin(k, i), QSize(16, 16)))) << k << i;
    }
    EXPECT_GE(big.PodOrigin(2).x(), 0);
}

TEST(Pinout, RenderShowsBackgroundBodiesAndColourCode)
{
    const QImage img = RenderPinout(2, 18, false);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixelColor(3, 3), ToQColor(0xEAF4F7));
    // The left edge is light and the right edge dark, as on a raised panel.
    EXPECT_EQ(img.pixelColor(0, 3), ToQColor(clSilver));
    EXPECT_EQ(img.pixelColor(img.width() - 1, 3), ToQColor(clBlack));
    const int32_t cell = img.height() / 7;
    const auto g = TPinoutGeometry::Make(cell, 2, 18);
    ASSERT_EQ(g.Width, img.width());
    // Pin 1 (position 1) is ringed brown at the middle of its left edge; the ground in black.
    const QPoint p1 = g.PinOrigin(1, 1);
    // Four pixels are searched, so the test does not hang on the exact inset of the ring. The
    // colour has red in its low byte: 0x004080 is red 0x80, green 0x40.
    bool brown = false;
    for (int dx = 0; dx < 4; ++dx)
        brown |= img.pixelColor(p1.x() + dx, p1.y() + cell / 2) == ToQColor(0x004080);
    EXPECT_TRUE(brown);
    EXPECT_EQ(PinPositionColor(0), clBlack);
    EXPECT_EQ(PinPositionColor(3), TColor(0x0080FF));
    EXPECT_EQ(PinPositionColor(19), clWhite);
}

TEST(Pinout, WindowReopensWithTheNewMode)
{
    // The modes are globals, so they are reset here and again at the end to keep other tests from
    // seeing two pods.
    ResetChannelModes();
    ChannelNumbersFromZero = false;
    QWidget owner;
    Tfpinout *w = ShowPinoutWindow(&owner);
    ASSERT_EQ(PinoutWindow(), w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Data Cable PIN-OUT"));
    EXPECT_EQ(w->PodsText(), QStringLiteral("1"));
    EXPECT_EQ(w->ProbesText(), QStringLiteral("18"));
    EXPECT_EQ(ShowPinoutWindow(&owner), w); // one window
    EXPECT_GE(w->width(), 340);
    // QRect::right() is the last pixel inside, hence the + 1; the button keeps six pixels from the
    // window's edge.
    EXPECT_EQ(w->CloseButton()->geometry().right() + 1, w->width() - 6);

    QTest::mouseClick(w->CloseButton(), Qt::LeftButton);
    EXPECT_EQ(PinoutWindow(), nullptr);
    // No event loop runs in the test, so posted deletions are delivered by hand before the window
    // is opened again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    PodCount = 2;
    ProbesPerPod = 9;
    Tfpinout *again = ShowPinoutWindow(&owner);
    EXPECT_EQ(again->PodsText(), QStringLiteral("2"));
    EXPECT_EQ(again->ProbesText(), QStringLiteral("9"));
    EXPECT_EQ(again->Bitmap().width(),
              TPinoutGeometry::Make(again->Bitmap().height() / 7, 2, 9).Width);
    again->close();
    ResetChannelModes();
}

} // namespace
} // namespace kel
