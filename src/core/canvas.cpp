/*
 * Draws shapes, text and images through a QPainter while brush, pen, font and text colour stay
 * plain fields that callers may change at any time. The fields reach the painter only when an
 * operation applies them, so the painter's own pen, brush and font change from call to call.
 * MoveTo and LineTo share a current position that the painter does not know. CopyRect and PutImage
 * work as a pair in device pixels, one reading them and the other writing them back.
 */
#include "core/canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <cstdlib>

namespace kel {

QString MapFontName(const QString &name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("arial"))
        return QStringLiteral("Liberation Sans");
    if (lower == QLatin1String("courier") || lower == QLatin1String("courier new"))
        return QStringLiteral("Liberation Mono");
    if (lower == QLatin1String("webdings"))
        return QStringLiteral("DejaVu Sans");
    return name;
}

QFont MakeFont(const QString &name, int pointSize, bool bold)
{
    QFont font(MapFontName(name));
    // Qt rejects point sizes of 0 or less, so these become 1.
    font.setPointSize(pointSize > 0 ? pointSize : 1);
    font.setBold(bold);
    return font;
}

TCanvas::TCanvas(QPainter *painter) : m_painter(painter) {}

// m_own is declared before m_painter, so the painter exists when its pointer is taken. The image
// must outlive the canvas.
TCanvas::TCanvas(QImage *image) : m_own(std::make_unique<QPainter>(image)), m_painter(m_own.get())
{}

// Defined here because the header only declares QPainter, and unique_ptr needs the complete type
// to delete it.
TCanvas::~TCanvas() = default;

void TCanvas::ApplyPen() const
{
    if (Pen.Style == Qt::NoPen) {
        m_painter->setPen(Qt::NoPen);
        return;
    }
    QPen pen(ToQColor(Pen.Color));
    // Qt treats width 0 as a cosmetic pen that ignores scaling, so it is raised to 1.
    pen.setWidth(Pen.Width > 0 ? Pen.Width : 1);
    pen.setStyle(Pen.Style);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter->setPen(pen);
}

void TCanvas::ApplyBrush() const
{
    if (Brush.Clear)
        m_painter->setBrush(Qt::NoBrush);
    else
        m_painter->setBrush(ToQColor(Brush.Color));
}

void TCanvas::FillRect(const QRect &r)
{
    if (!Brush.Clear && r.width() > 0 && r.height() > 0)
        m_painter->fillRect(r, ToQColor(Brush.Color));
}

void TCanvas::Rectangle(const QRect &r)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    FillRect(r);
    if (Pen.Style == Qt::NoPen)
        return;
    ApplyPen();
    m_painter->setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the size given: 10 by 6 is passed
    // as 9 by 5 and paints columns 0 to 9. A side of 1 would shrink to 0, so that case is filled
    // in the pen colour.
    if (r.width() == 1 || r.height() == 1)
        m_painter->fillRect(r, ToQColor(Pen.Color));
    else
        m_painter->drawRect(QRect(r.x(), r.y(), r.width() - 1, r.height() - 1));
}

void TCanvas::MoveTo(int x, int y)
{
    m_penPos = QPoint(x, y);
}

void TCanvas::LineTo(int x, int y)
{
    const QPoint to(x, y);
    if (Pen.Style == Qt::NoPen || to == m_penPos) {
        m_penPos = to;
        return;
    }
    if (Pen.Style != Qt::SolidLine || Pen.Width > 1) {
        ApplyPen();
        m_painter->drawLine(m_penPos, to);
        m_penPos = to;
        return;
    }
    // Thin solid lines are plotted here: the raster engine's caps drop the first pixel instead
    // of the last on lines drawn right to left.
    QList<QPoint> points;
    int x0 = m_penPos.x(), y0 = m_penPos.y();
    const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    // Bresenham steps, stopping before the end point. From (0,0) to (3,1), dx is 3, dy is -1 and
    // err starts at 2; the points are (0,0), (1,0) and (2,1). Both tests use the same e2, which
    // allows a diagonal step.
    while (x0 != x || y0 != y) {
        points.append(QPoint(x0, y0));
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    QPen pen(ToQColor(Pen.Color));
    pen.setWidth(1);
    m_painter->setPen(pen);
    m_painter->drawPoints(points.data(), static_cast<int>(points.size()));
    m_penPos = to;
}

void TCanvas::Polygon(const QList<QPoint> &points)
{
    ApplyPen();
    ApplyBrush();
    m_painter->drawPolygon(points.data(), static_cast<int>(points.size()));
}

void TCanvas::TextOut(int x, int y, const QString &text)
{
    const QFontMetrics fm(Font, m_painter->device());
    if (!Brush.Clear)
        m_painter->fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()),
                            ToQColor(Brush.Color));
    m_painter->setFont(Font);
    m_painter->setPen(ToQColor(FontColor));
    // drawText expects the baseline, so the ascent is added: y 20 with an ascent of 12 draws at
    // 32.
    m_painter->drawText(QPoint(x, y + fm.ascent()), text);
}

QString StripMnemonic(const QString &Caption)
{
    QString out;
    out.reserve(Caption.size());
    for (qsizetype i = 0; i < Caption.size(); ++i) {
        if (Caption[i] == QLatin1Char('&')) {
            // Both characters of a pair are consumed, so "R&&&D" gives "R&D". A single ampersand
            // at the end is dropped.
            if (i + 1 < Caption.size() && Caption[i + 1] == QLatin1Char('&'))
                out += QLatin1Char('&'), ++i;
            continue;
        }
        out += Caption[i];
    }
    return out;
}

void TCanvas::TextRect(const QRect &r, const QString &text, uint32_t format)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    int flags = Qt::AlignLeft | Qt::AlignTop;
    // tfCenter wins when tfRight is set as well.
    if (format & tfCenter)
        flags = (flags & ~Qt::AlignLeft) | Qt::AlignHCenter;
    else if (format & tfRight)
        flags = (flags & ~Qt::AlignLeft) | Qt::AlignRight;
    if (format & tfVCenter)
        flags = (flags & ~Qt::AlignTop) | Qt::AlignVCenter;
    if (format & tfSingleLine)
        flags |= Qt::TextSingleLine;
    else
        flags |= Qt::TextWordWrap;
    if (format & tfShowPrefix)
        flags |= Qt::TextShowMnemonic;
    QString shown = text;
    if (format & tfEndEllipsis) {
        const QFontMetrics fm(Font, m_painter->device());
        // The mnemonic flag keeps marker ampersands out of the measured width.
        shown = fm.elidedText(text, Qt::ElideRight, r.width(), flags & Qt::TextShowMnemonic);
    }
    m_painter->save();
    // Intersecting respects a clip the caller has set; restore then brings back the caller's clip,
    // font and pen.
    m_painter->setClipRect(r, Qt::IntersectClip);
    m_painter->setFont(Font);
    m_painter->setPen(ToQColor(FontColor));
    m_painter->drawText(r, flags, shown);
    m_painter->restore();
}

int TCanvas::TextWidth(const QString &text) const
{
    return QFontMetrics(Font, m_painter->device()).horizontalAdvance(text);
}

// The height of one line in the current font, whatever the text holds.
int TCanvas::TextHeight(const QString &text) const
{
    return QFontMetrics(Font, m_painter->device()).height();
}

void TCanvas::Draw(int x, int y, const QImage &image)
{
    if (!image.isNull())
        m_painter->drawImage(QPoint(x, y), image);
}

QImage TCanvas::CopyRect(const QRect &r, QPoint *offset) const
{
    QPaintDevice *device = m_painter->device();
    if (!device || r.width() <= 0 || r.height() <= 0)
        return {};
    // Pixels are read in device coordinates: under a scale of 2, a 10 by 5 rectangle at (3,4)
    // becomes 20 by 10 at (6,8).
    const QRect onDevice = m_painter->deviceTransform().mapRect(r);
    QRect part;
    QImage copy;
    if (device->devType() == QInternal::Image) {
        const auto *image = static_cast<const QImage *>(device);
        part = onDevice.intersected(image->rect());
        if (!part.isEmpty())
            copy = image->copy(part);
    } else if (device->devType() == QInternal::Pixmap) {
        const auto *pixmap = static_cast<const QPixmap *>(device);
        part = onDevice.intersected(pixmap->rect());
        if (!part.isEmpty())
            copy = pixmap->copy(part).toImage();
    }
    if (copy.isNull())
        return {};
    // Counted in device pixels: a rectangle starting at device x -4 gives an offset of 4. It stays
    // untouched when a null image is returned.
    if (offset)
        *offset = part.topLeft() - onDevice.topLeft();
    return copy.convertToFormat(QImage::Format_RGB888);
}

void TCanvas::PutImage(const QPoint &pos, const QImage &image)
{
    if (image.isNull())
        return;
    m_painter->save();
    // pos is already in device pixels, so the painter's transform must not be applied to it again.
    m_painter->resetTransform();
    m_painter->setCompositionMode(QPainter::CompositionMode_Source);
    m_painter->drawImage(pos, image);
    m_painter->restore();
}

} // namespace kel
