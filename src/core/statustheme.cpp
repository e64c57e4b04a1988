#include "core/statustheme.h"

#include "core/themes.h"

#include <QPainter>

namespace kel {

void PaintStatusGradient(QPainter &Painter, const QRect &R)
{
    if (GradientFrameText.isNull())
        CreateThemeBitmaps();
    Painter.drawImage(R, GradientFrameText);
}

void PaintStatusFrameLine(QPainter &Painter, const QRect &Box)
{
    const QRect r = Box.adjusted(0, 0, -1, -1);
    Painter.setPen(ToQColor(ThemeColors[tciMarkerText]));
    Painter.drawLine(r.topLeft(), r.topRight());
    Painter.drawLine(r.topLeft(), r.bottomLeft());
    Painter.setPen(ToQColor(ThemeColors[tciMarker]));
    Painter.drawLine(r.topRight(), r.bottomRight());
    Painter.drawLine(r.bottomLeft(), r.bottomRight());
}

} // namespace kel
