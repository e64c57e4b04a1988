/*
 * Draws two progress indicators, a horizontal bar and a pie, from a position and a maximum set by
 * the caller. The setters store the numbers unchecked and ask for a repaint; the paint events turn
 * them into a pixel width or an angle. Because the range is handled only while drawing, maximum
 * and position can be set in either order.
 */
#include "coreui/kmprogress.h"

#include "core/themes.h"

#include <QPainter>
#include <cmath>

namespace kel {

namespace {

// The filled part of a bar: the frame-text gradient bitmap stretched over it.
void paintGradient(QPainter &Painter, const QRect &R)
{
    if (GradientFrameText.isNull())
        CreateThemeBitmaps();
    Painter.drawImage(R, GradientFrameText);
}

} // namespace

TkmProgressBox::TkmProgressBox(QWidget *Parent) : QWidget(Parent)
{
    // Qt does not erase the background now, so paintEvent has to cover the whole rectangle, which
    // its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TkmProgressBox::SetMaximum(int32_t Max)
{
    if (Max != m_max) {
        m_max = Max;
        update();
    }
}

void TkmProgressBox::SetPosition(int32_t Pos)
{
    if (Pos != m_pos) {
        m_pos = Pos;
        update();
    }
}

void TkmProgressBox::Clear()
{
    SetPosition(0);
}

int TkmProgressBox::FilledWidth() const
{
    if (m_pos <= 0 || m_max <= 0)
        return 0;
    // The double arithmetic keeps the product from overflowing: width 200, maximum 30 and position
    // 10 give 66.67, so 67 pixels. A position beyond the maximum fills the whole box.
    const double w = std::nearbyint(double(width()) / m_max * m_pos);
    return static_cast<int>(qBound(0.0, w, double(width())));
}

void TkmProgressBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(ThemeColors[tciFrame]));
    const int w = FilledWidth();
    if (w > 0)
        paintGradient(p, QRect(0, 0, w, height()));
}

TkmPieGauge::TkmPieGauge(QWidget *Parent) : QWidget(Parent)
{
    m_back = ThemeColors[tciTitle];
    m_fore = ThemeColors[tciTitleText];
}

void TkmPieGauge::SetMaximum(int32_t Max)
{
    m_max = Max;
    update();
}

void TkmPieGauge::SetProgress(int32_t Progress)
{
    if (Progress != m_progress) {
        m_progress = Progress;
        update();
    }
}

void TkmPieGauge::SetColors(TColor Back, TColor Fore)
{
    m_back = Back;
    m_fore = Fore;
    update();
}

void TkmPieGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(ToQColor(m_fore));
    p.setBrush(ToQColor(m_back));
    p.drawEllipse(r);
    if (m_max > 0 && m_progress > 0) {
        // Qt counts pie angles in sixteenths of a degree, counter-clockwise, so the negative span
        // runs clockwise from the top. Progress 25 of 100 gives -1440, a quarter turn.
        const int span = static_cast<int>(std::lround(-360.0 * 16 * m_progress / m_max));
        p.setBrush(ToQColor(m_fore));
        p.drawPie(r, 90 * 16, span);
    }
}

} // namespace kel
