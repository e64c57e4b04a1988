#pragma once

#include "core/tcolor.h"
#include "core/themes.h"

#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

namespace kel::test {

// Start-up theme with the work bitmaps created, restored after each test.
class ThemedPaintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetThemes();
        CreateThemeBitmaps();
    }
    void TearDown() override { ResetThemes(); }
};

// An opaque image filled with one colour.
inline QImage FilledImage(int w, int h, TColor fill)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(ToQColor(fill));
    return image;
}

inline TColor Pixel(const QImage &image, int x, int y)
{
    return FromQColor(image.pixelColor(x, y));
}

// Bounding box of the pixels inside area that differ from background (empty if none).
inline QRect InkBounds(const QImage &image, const QRect &area, TColor background)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Pixel(image, x, y) != background)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// True when no pixel outside area differs from reference.
inline bool UnchangedOutside(const QImage &image, const QImage &reference, const QRect &area)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!area.contains(x, y) && image.pixel(x, y) != reference.pixel(x, y))
                return false;
    return true;
}

} // namespace kel::test
