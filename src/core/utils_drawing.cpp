#include "core/utils_drawing.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace kel {

namespace {

constexpr int kGripSize = 40;

QPen solidPen(TColor Color, int Width = 1)
{
    QPen pen(ToQColor(Color));
    pen.setWidth(Width);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// A filled box with a 1-pixel outline, covering exactly Box (exclusive right and bottom).
void outlinedBox(QPainter &Canvas, const QRect &Box, TColor Outline, TColor Fill)
{
    Canvas.fillRect(Box, ToQColor(Outline));
    Canvas.fillRect(Box.adjusted(1, 1, -1, -1), ToQColor(Fill));
}

} // namespace

void DrawSplitterGrip(QPainter &Canvas, TAlign Splitter, const QRect &Rect, TColor Color,
                      TColor GripColor)
{
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.fillRect(Rect, ToQColor(Color));

    const bool horizontalBar =
        Splitter == TAlign::alTop || Splitter == TAlign::alBottom || Splitter == TAlign::alClient;
    QPen dotted = solidPen(Color);
    dotted.setStyle(Qt::DotLine);
    dotted.setCapStyle(Qt::FlatCap);
    if (horizontalBar) {
        const int left = Rect.x() + (Rect.width() - kGripSize) / 2;
        outlinedBox(Canvas, QRect(left, Rect.y(), kGripSize, Rect.height()), Color, GripColor);
        const int mid = Rect.y() + Rect.height() / 2;
        Canvas.setPen(dotted);
        Canvas.drawLine(left, mid, left + kGripSize - 1, mid);
    } else {
        const int top = Rect.y() + (Rect.height() - kGripSize) / 2;
        outlinedBox(Canvas, QRect(Rect.x(), top, Rect.width(), kGripSize), Color, GripColor);
        const int mid = Rect.x() + Rect.width() / 2;
        Canvas.setPen(dotted);
        Canvas.drawLine(mid, top, mid, top + kGripSize - 1);
    }
    Canvas.restore();
}

void DrawDashedFrame(const QRect &Rect, TColor PenColor, TColor BrushColor, bool Dashed,
                     QPainter &Canvas)
{
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    QPen pen = solidPen(PenColor);
    pen.setStyle(Dashed ? Qt::DashLine : Qt::DotLine);
    pen.setCapStyle(Qt::FlatCap);
    Canvas.setPen(pen);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setBackgroundMode(Qt::OpaqueMode);
    Canvas.setBackground(ToQColor(BrushColor));
    const int left = Rect.x() + 1;
    const int top = Rect.y() + 1;
    const int right = Rect.x() + Rect.width() - 1;
    const int bottom = Rect.y() + Rect.height() - 1;
    const QPolygon corners(
        {QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom)});
    Canvas.drawPolygon(corners);
    Canvas.restore();
}

void DrawBevelFrame(int Width, const QRect &Rect, TColor TopLeftColor, QRect &Inner, bool Draw,
                    QPainter &Canvas, TColor BottomRightColor)
{
    const int width = std::max(Width, 1);
    if (Draw) {
        Canvas.save();
        Canvas.setRenderHint(QPainter::Antialiasing, false);
        const int left = Rect.x();
        const int top = Rect.y();
        const int right = Rect.x() + Rect.width() - 1;
        const int bottom = Rect.y() + Rect.height() - 1;
        Canvas.setPen(solidPen(TopLeftColor, width));
        Canvas.drawPolyline(
            QPolygon({QPoint(left, bottom), QPoint(left, top), QPoint(right, top)}));
        Canvas.setPen(solidPen(BottomRightColor, width));
        Canvas.drawPolyline(
            QPolygon({QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom)}));
        Canvas.restore();
    }
    Inner = Rect.adjusted(width, width, -(width + 1), -(width + 1));
}

} // namespace kel
