/*
 * Gives a frameless dialog its theme colours, a title bar with a close control, and dragging by
 * that bar. One TFormDragger watches the bar and the title label as an event filter and moves the
 * form by the steps of the cursor. Everything created here is owned by the form and ends with it,
 * but the caller still has to put Bar into its own layout.
 */
#include "app/templates_drag.h"

#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/themebutton.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

namespace kel {

TThemedTitleBar BuildThemedTitleBar(QDialog &Form, const QString &Title)
{
    Form.setWindowTitle(Title);
    Form.setAutoFillBackground(true);
    QPalette pal = Form.palette();
    pal.setColor(QPalette::Window, ToQColor(GetThemeColor(tciFrame)));
    pal.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFrameText)));
    Form.setPalette(pal);

    TThemedTitleBar t;
    t.Bar = new QWidget(&Form);
    t.Bar->setFixedHeight(26);
    auto *row = new QHBoxLayout(t.Bar);
    row->setContentsMargins(0, 0, 0, 0);
    t.Title = new QLabel(QStringLiteral("  ") + Title, t.Bar);
    t.Close = new Tthemeclosex(t.Bar);
    t.Close->setFixedSize(20, 20);
    // The captured reference stays valid because the control is a descendant of the form.
    t.Close->OnClick = [&Form] { Form.reject(); };
    row->addWidget(t.Title, 1);
    row->addWidget(t.Close);
    auto *drag = new TFormDragger(&Form);
    drag->Watch(t.Bar);
    drag->Watch(t.Title);
    return t;
}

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
        // (-1, -1) means that no drag is under way, so moving with a button pressed elsewhere does
        // not shift the form.
        if ((e->buttons() & Qt::LeftButton) && m_anchor != QPoint(-1, -1)) {
            const QPoint now = e->globalPosition().toPoint();
            m_form->move(m_form->pos() + (now - m_anchor));
            // Moving the anchor along makes the steps relative: from (100, 100) to (105, 102) the
            // form moves by (5, 2), and the same event seen again through the parent bar moves it
            // by 0.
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
