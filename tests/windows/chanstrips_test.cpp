#include "windows/GraphicBox.h"
#include "windows/gridutil.h"

#include "acquisition/hwif.h"
#include "core/canvas.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace kel {
namespace {

QImage paint(TChanInfoGrid &G)
{
    QImage image(G.width(), G.height(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    G.Paint(p);
    return image;
}

TEST(ChannelStrips, ColumnsShareTheBandExactly)
{
    for (int count : {1, 7, 18, 36}) {
        const int right = 17 * count + 1;
        EXPECT_EQ(ChannelColumnLeft(right, count, count - 1), 0) << count;
        for (int i = 1; i < count; ++i)
            EXPECT_LT(ChannelColumnLeft(right, count, i), ChannelColumnLeft(right, count, i - 1));
    }
    EXPECT_EQ(ProbeColors[9 % 9], RGBColor(128, 64, 64)); // column 9 is brown again
}

TEST(ChannelStrips, InfoGridLayoutAndLevels)
{
    TChanInfoGrid g;
    const QSize before = g.size();
    g.Relayout(); // no channels: nothing is laid out and the size stays
    EXPECT_FALSE(g.LaidOut());
    EXPECT_EQ(g.size(), before);

    g.ChannelCount = 18;
    g.FirstChannel = 9;
    g.Relayout();
    ASSERT_TRUE(g.LaidOut());
    EXPECT_EQ(g.width(), g.ColWidth * 18 + 1);
    EXPECT_EQ(g.LevelBand.bottom() + 1, g.height() - 1);
    g.SetLevelMask(int64_t(1) << 9); // channel 9 is the rightmost column
    EXPECT_EQ(g.LevelMask, 1);
    const QImage image = paint(g);
    if (const QString path = qEnvironmentVariable("KEL_CHANSTRIP_PNG"); !path.isEmpty())
        image.save(path);
    // The rightmost column's arrow points up: arrow pixels at the upper anchor, none at the
    // lower one; the next column shows a down arrow.
    const int x0 = g.width() - g.ColWidth / 2 - 1;
    const int x1 = x0 - g.ColWidth;
    const QRgb arrow = ToQColor(ClBtnShadow).rgb();
    EXPECT_EQ(image.pixel(x0, g.UpperAnchor + 1), arrow);
    EXPECT_NE(image.pixel(x0, g.LowerAnchor - 1), arrow);
    EXPECT_EQ(image.pixel(x1, g.LowerAnchor - 1), arrow);
    // Colour band: column 0 brown, column 1 red.
    const int cy = g.ColorBand.top() + g.ColorBand.height() / 2;
    EXPECT_EQ(image.pixel(x0, cy), ToQColor(ProbeColors[0]).rgb());
    EXPECT_EQ(image.pixel(x1, cy), ToQColor(ProbeColors[1]).rgb());
}

TEST(ChannelStrips, SelectionStripCellsAndKeys)
{
    TChanSelGrid s;
    s.ChannelCount = 8;
    s.Relayout();
    ASSERT_GT(s.CellWidth, 0);
    EXPECT_EQ(s.width(), 8 * s.CellWidth);
    EXPECT_EQ(s.CellAt(s.width() - 1), 0);
    EXPECT_EQ(s.CellAt(-500), 7); // beyond the left end: the last cell
    EXPECT_EQ(s.CellAt(s.width() + 40), 0);

    int key = Qt::Key_Down;
    s.NavigateKeyDown(key); // no focus cell yet: ignored
    EXPECT_EQ(key, int(Qt::Key_Down));
    s.FocusCell = 0;
    key = Qt::Key_Right; // already at cell 0: passes on
    s.NavigateKeyDown(key);
    EXPECT_EQ(key, int(Qt::Key_Right));
    key = Qt::Key_Left;
    s.NavigateKeyDown(key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(s.FocusCell, 1);
    EXPECT_EQ(s.ClickedCell, 1);
    key = Qt::Key_Home;
    s.NavigateKeyDown(key);
    EXPECT_EQ(s.FocusCell, 7);
    key = Qt::Key_Up; // at the last cell: passes on
    s.NavigateKeyDown(key);
    EXPECT_EQ(key, int(Qt::Key_Up));
    key = Qt::Key_End;
    s.NavigateKeyDown(key);
    EXPECT_EQ(s.FocusCell, 0);

    // A click beyond the left end picks the last cell, a release right of it cell 0.
    s.show();
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(2, 3));
    EXPECT_EQ(s.ClickedCell, 7);
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(s.width() - 1, 3));
    EXPECT_EQ(s.ClickedCell, 0);

    s.SetChannels(false, 0xFF, 0x01);
    QImage image(s.size(), QImage::Format_RGB32);
    QPainter p(&image);
    s.Paint(p);
    p.end();
    const QPoint c0(s.width() - s.CellWidth / 2 - 1, s.height() / 2);
    EXPECT_EQ(image.pixel(c0), ToQColor(RGBColor(96, 144, 238)).rgb()); // selected: blue box
    EXPECT_EQ(image.pixel(c0.x() - s.CellWidth, c0.y()), ToQColor(clGray).rgb()); // a dash
    s.SetChannels(true, 0xFF, 0x01);
    EXPECT_FALSE(s.isEnabled());
}

TEST(ChannelStrips, NumbersFollowTheChannelBase)
{
    TChanInfoGrid g;
    g.ChannelCount = 18;
    g.Relayout();
    const bool saved = ChannelNumbersFromZero;
    ChannelNumbersFromZero = false;
    const QImage one = paint(g);
    ChannelNumbersFromZero = true;
    const QImage zero = paint(g);
    ChannelNumbersFromZero = saved;
    EXPECT_NE(one.copy(g.NumberBand), zero.copy(g.NumberBand));
    EXPECT_EQ(one.copy(g.ColorBand), zero.copy(g.ColorBand));
}

TEST(ChannelStrips, CellPainters)
{
    EXPECT_EQ(CenterRect(QRect(10, 10, 40, 30), 22, 22), QRect(19, 14, 22, 22));
    QImage image(40, 20, QImage::Format_RGB32);
    QPainter p(&image);
    DrawChanSelCell(p, 3, 0, -1, QRect(0, 0, 40, 20), clWhite, false, true);
    p.end();
    EXPECT_EQ(image.pixel(20, 10), ToQColor(clSilver).rgb()); // read-only and selected
    EXPECT_EQ(image.pixel(0, 10), ToQColor(clSilver).rgb());  // the separator
}

} // namespace
} // namespace kel
