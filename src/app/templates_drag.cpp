#include "app/templates_drag.h"

#include <QMouseEvent>
#include <QWidget>

namespace kel {

TFormDragger::TFormDragger(QWidget *Form) : QObject(Form), m_form(Form) {}

void TFormDragger::Watch(QWidget *Handle)
{
    Handle->installEventFilter(this);
}

bool TFormDragger::eventFilter(QObject *Watched, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(Event);
        if (e->button() == Qt::LeftButton)
            m_anchor = e->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(Event);
        if ((e->buttons() & Qt::LeftButton) && m_anchor != QPoint(-1, -1)) {
            const QPoint now = e->globalPosition().toPoint();
            m_form->move(m_form->pos() + (now - m_anchor));
            m_anchor = now;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_anchor = QPoint(-1, -1);
        break;
    default:
        break;
    }
    return QObject::eventFilter(Watched, Event);
}

} // namespace kel
