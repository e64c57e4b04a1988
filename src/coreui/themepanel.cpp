#include "coreui/themepanel.h"

#include "core/themes.h"

#include <QPainter>

namespace kel {

TThemePanel::TThemePanel(QWidget *Parent, int32_t ColorIndex, const QImage *Gradient)
    : QWidget(Parent), m_color(ColorIndex), m_gradient(Gradient)
{}

void TThemePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_gradient && GradientMode == 0 && !m_gradient->isNull())
        p.drawImage(rect(), *m_gradient);
    else
        p.fillRect(rect(), ToQColor(GetThemeColor(m_color)));
}

} // namespace kel
