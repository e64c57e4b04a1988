#include "core/kmframeline.h"

#include "core/statustheme.h"

#include <QPainter>

namespace kel {

TkmFrameLine::TkmFrameLine(QWidget *Parent) : QWidget(Parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TkmFrameLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    PaintStatusFrameLine(p, rect());
}

} // namespace kel
