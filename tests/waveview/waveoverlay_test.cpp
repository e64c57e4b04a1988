/*
 * Checks what is drawn over the waveform rows: the preview of a dragged marker and the zoom band.
 * Each test sets the model's drag or band fields, paints into an image and compares single pixels
 * with the expected colour or with an earlier picture.
 */
#include "wavefixture.h"

#include "core/canvas.h"
#include "core/shellglobals.h"

#include <QPainter>

namespace kel {
namespace {

class WaveOverlayTest : public test::WaveViewFixture
{};

TEST_F(WaveOverlayTest, DraggedActiveMarkerShowsWhereItWouldGoInItsRowOnly)
{
    // The marker itself stays at -2500, so red found at 1230 can come only from the drag preview.
    TMarker *m = markers.GetMarker(2);
    m->enabled = true;
    m->time = -2500;
    m->color = 0x000000FF;
    m->wf = model.Signals()->GetSignal(0);
    model.ActiveMarkerIndex = 2;
    const int32_t bandTop = rowTop(0) + (UseGutter ? GutterHeight : 0);
    const QRgb red = rgb(0x000000FF);
    EXPECT_NE(render().pixel(x(1230), bandTop), red); // not dragged
    model.DraggedMarker = 2;
    model.DragTime = 1230;
    const QImage image = render();
    EXPECT_EQ(image.pixel(x(1230) - 2, bandTop + 5), red);
    EXPECT_EQ(image.pixel(x(1230), bandTop), red);
    EXPECT_NE(image.pixel(x(1230) - 2, rowTop(1) + GutterHeight + 5), red); // another row
    model.DragTime = 9000;                                                  // beyond the view
    EXPECT_NE(render().pixel(x(4999) - 2, bandTop + 5), red);
}

// The band runs from 400 to 600 although its start is the larger number. Pixel 500 lies inside and
// must darken in the row but not in the header at y = 20, while 650 lies outside and must match a
// fresh picture.
TEST_F(WaveOverlayTest, ZoomBandDarkensTheRowsBetweenItsEnds)
{
    QImage image = render();
    const QRgb row = image.pixel(500, rowTop(0) + 30);
    const QRgb header = image.pixel(500, 20);
    model.ZoomBandShown = true;
    model.ZoomBandStart = 600;
    model.ZoomBandEnd = 400; // dragged leftwards
    {
        QPainter p(&image);
        TCanvas canvas(&p);
        painter.PaintZoomBand(canvas, image.rect());
    }
    EXPECT_LT(qGray(image.pixel(500, rowTop(0) + 30)), qGray(row));
    EXPECT_EQ(image.pixel(500, 20), header);
    EXPECT_EQ(image.pixel(650, rowTop(0) + 30), render().pixel(650, rowTop(0) + 30));
}

} // namespace
} // namespace kel
