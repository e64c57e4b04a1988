#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>

namespace kel {

// A panel filled with a theme colour (TThemeColorIndex), or with a gradient picture stretched
// over it while the theme draws gradients.
class TThemePanel : public QWidget
{
public:
    TThemePanel(QWidget *Parent, int32_t ColorIndex, const QImage *Gradient = nullptr);

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    int32_t m_color;
    const QImage *m_gradient;
};

} // namespace kel
