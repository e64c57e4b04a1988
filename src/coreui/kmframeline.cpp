/*
 * Paints a window outline to the widget's current size, so the owning window has to resize it
 * along with itself.
 */
#include "coreui/kmframeline.h"

#include "core/canvas.h"
#include "core/themebuttons.h"

#include <QPainter>

namespace kel {

TkmFrameLine::TkmFrameLine(QWidget *Parent) : QWidget(Parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TkmFrameLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    TCanvas canvas(&p);
    DrawWindowFrameLine(&canvas, size(), QPoint(), false);
}

} // namespace kel
