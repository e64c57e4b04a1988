/*
 * Checks the numbered mouse cursors: the name that belongs to each number, and the bitmaps handed
 * out once LoadScreenCursors has run. Names are compared with a table, while the drawings are
 * judged by size, ink, hot spot and difference from one another.
 */
#include "coreui/screencursors.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace kel::test {
namespace {

TEST(ScreenCursors, NamesFollowTheNumbering)
{
    // The M names come in blocks of six, tested at both ends of each block: 1 to 6 end in L, 7 to
    // 12 in R, 13 to 18 in UP, 19 to 24 in DOWN and 32 to 37 in CDOWN. Numbers outside 1 to 37
    // give an empty name.
    const std::pair<int, const char *> cases[] = {
        {1, "M1L"},      {6, "M6L"},           {7, "M1R"},      {12, "M6R"},     {13, "M1UP"},
        {18, "M6UP"},    {19, "M1DOWN"},       {24, "M6DOWN"},  {25, "HANDXY"},  {26, "HANDX"},
        {27, "HANDY"},   {28, "SCROLLCENTER"}, {29, "MOVEROW"}, {30, "POINTUP"}, {31, "ZOOM"},
        {32, "M1CDOWN"}, {37, "M6CDOWN"},      {0, ""},         {38, ""},        {-1, ""},
    };
    for (const auto &[index, name] : cases)
        EXPECT_EQ(ScreenCursorName(index), QString::fromLatin1(name)) << index;
}

// Every cursor is a drawing of its own with its hot spot on the drawing; outside the table
// the arrow stands in.
TEST(ScreenCursors, EveryCursorIsItsOwnBitmapWithItsHotSpotOnIt)
{
    LoadScreenCursors();
    std::vector<QImage> images;
    for (int i = 1; i <= ScreenCursorCount; ++i) {
        SCOPED_TRACE(ScreenCursorName(i).toStdString());
        const QCursor &c = ScreenCursor(i);
        ASSERT_EQ(c.shape(), Qt::BitmapCursor);
        const QImage img = c.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(img.size(), QSize(32, 32));
        const QPoint hot = c.hotSpot();
        ASSERT_TRUE(img.rect().contains(hot));
        // Black and white ink both, and some drawing within 3 pixels of the hot spot.
        int black = 0, white = 0, nearHot = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QColor p = img.pixelColor(x, y);
                // Mostly transparent pixels are not part of the drawing. Greys between the two
                // lightness limits count as neither black nor white, but still as drawing near the
                // hot spot.
                if (p.alpha() < 128)
                    continue;
                black += p.lightness() < 64;
                white += p.lightness() > 192;
                nearHot += std::abs(x - hot.x()) <= 3 && std::abs(y - hot.y()) <= 3;
            }
        EXPECT_GT(black, 10);
        EXPECT_GT(white, 10);
        EXPECT_GT(nearHot, 0);
        // Comparing with the earlier images covers each pair once. Cursors count from 1 and the
        // vector from 0, hence j + 1 in the message.
        for (size_t j = 0; j < images.size(); ++j)
            EXPECT_NE(img, images[j])
                << "same drawing as " << ScreenCursorName(int(j) + 1).toStdString();
        images.push_back(img);
    }
    for (int i : {0, 38, 100})
        EXPECT_EQ(ScreenCursor(i).shape(), Qt::ArrowCursor) << i;
}

} // namespace
} // namespace kel::test
