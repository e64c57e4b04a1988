#include "core/themebutton.h"

#include "core/statustheme.h"
#include "core/themes.h"

#include <QMouseEvent>
#include <QPainter>

namespace kel {

TOurPaintBox::TOurPaintBox(QWidget *Parent) : QWidget(Parent) {}

void TOurPaintBox::SetEnabled(bool Value)
{
    if (Value == isEnabled())
        return;
    setEnabled(Value);
    repaint();
}

TthemeButton::TthemeButton(QWidget *Parent) : TOurPaintBox(Parent)
{
    resize(25, 25);
    setCursor(Qt::PointingHandCursor);
}

void TthemeButton::SetButtonCaption(const QString &Caption)
{
    m_caption = Caption;
    if (Caption != accessibleName()) {
        setAccessibleName(Caption);
        update();
    }
}

void TthemeButton::SetSelected(bool Value)
{
    if (Value != m_selected) {
        m_selected = Value;
        update();
    }
}

void TthemeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool down = m_pressed || m_selected;
    const QColor fill = ToQColor(ThemeColors[down ? tciFrameText : tciTitle]);
    const QColor text = ToQColor(ThemeColors[down ? tciFrame : tciTitleText]);
    p.fillRect(rect(), fill);
    p.setPen(text);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!isEnabled())
        p.fillRect(rect(), QColor(128, 128, 128, 96));
    p.drawText(rect(), Qt::AlignCenter, m_caption);
}

void TthemeButton::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        Event->accept();
        return;
    }
    TOurPaintBox::mousePressEvent(Event);
}

void TthemeButton::mouseReleaseEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        update();
        Event->accept();
        if (rect().contains(Event->position().toPoint()) && OnClick)
            OnClick();
        return;
    }
    TOurPaintBox::mouseReleaseEvent(Event);
}

Tthemeclosex::Tthemeclosex(QWidget *Parent) : TthemeButton(Parent)
{
    setToolTip(QStringLiteral("Close"));
}

void Tthemeclosex::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), pressed() ? QColor(0xC0, 0, 0) : QColor(0xE0, 0x20, 0x20));
    p.setPen(ToQColor(ThemeColors[tciFrameText]));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("X"));
}

} // namespace kel
