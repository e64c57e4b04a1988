#include "core/themebutton.h"

#include "core/canvas.h"
#include "core/themebuttons.h"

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
    // Painted into an image first: the shading reads back the face's pixels.
    QImage face(size(), QImage::Format_RGB888);
    {
        TCanvas canvas(&face);
        const bool down = m_pressed || m_selected;
        DrawSmallButtonFace(&canvas, face.rect(), isEnabled(), underMouse(), down);
        canvas.TextRect(face.rect(), m_caption, tfCenter | tfVCenter | tfSingleLine);
        ShadeSmallButton(&canvas, face.rect(), isEnabled(), underMouse(), down);
    }
    QPainter(this).drawImage(0, 0, face);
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
    QImage face(size(), QImage::Format_RGB888);
    {
        TCanvas canvas(&face);
        DrawCloseButton(&canvas, face.rect(), pressed());
    }
    QPainter(this).drawImage(0, 0, face);
}

} // namespace kel
